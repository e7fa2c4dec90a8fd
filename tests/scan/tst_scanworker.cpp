/*
 * Drives ScanWorker in its own QThread the way any front end would, and watches its signals with
 * QSignalSpy. init gives each test a fresh data home, a folder to scan, a thread and a worker.
 * start configures the worker and queues run on that thread, so it returns at once. The test then
 * waits with QTRY macros, whose event loop also delivers the queued signals. cleanup stops the
 * worker before it ends the thread.
 */
#include "scan/ScanWorker.h"
#include "support/TempFolder.h"

#include <QStandardPaths>
#include <QThread>
#include <QtTest>

// The scan in its own thread as any front meets it: values through queued signals, a question
// that waits for its answer, and a stop that ends the wait.
class TestScanWorker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stopEndsTheWaitForAnAnswer();
    void answeredQuestionMovesTheDuplicate();
    void progressIsCoalesced();

private:
    void start(const QStringList& names, bool automatic);

    TempFolder* m_home = nullptr;
    TempFolder* m_folder = nullptr;
    QThread* m_thread = nullptr;
    ScanWorker* m_worker = nullptr;
};

namespace {

const QByteArray kMail = "From: a@example.org\r\nSubject: Mot\r\n\r\nTexte.\r\n";

} // namespace

void TestScanWorker::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestScanWorker::init()
{
    m_home = new TempFolder;
    // Each test gets its own data home, the folder under which the trash is kept, and that folder
    // is deleted in cleanup.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path()));
    m_folder = new TempFolder;
    m_thread = new QThread;
    m_worker = new ScanWorker;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

void TestScanWorker::cleanup()
{
    // The stop comes first: a run still waiting for an answer keeps the thread from reaching its
    // event loop, so quit would take no effect and wait would not return.
    m_worker->requestStop();
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
    delete m_folder;
    delete m_home;
}

void TestScanWorker::start(const QStringList& names, bool automatic)
{
    m_worker->prepare();
    m_worker->setMode(2);
    m_worker->setAutomatic(automatic);
    m_worker->setCapacities(1 << 20, 1 << 20);
    // The worker is the context object, so the lambda runs in the worker's thread. The folder and
    // names are captured by value because the lambda runs after start has returned.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, folder = m_folder->path(), names] {
            worker->run(1, folder, names, int(base::FolderListing::ftNormal));
        },
        Qt::QueuedConnection);
}

void TestScanWorker::stopEndsTheWaitForAnAnswer()
{
    m_folder->write("a.txt", kMail);
    m_folder->write("b.txt", kMail);
    QSignalSpy asked(m_worker, &ScanWorker::questionAsked);
    QSignalSpy finished(m_worker, &ScanWorker::finished);
    start({"a.txt", "b.txt"}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), 10000);
    QVERIFY(m_worker->isBusy());
    // Never answered: the stop alone ends the wait, and the duplicate in hand stays.
    m_worker->requestStop();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    // The summary is the second argument of finished. The two identical files give one duplicate
    // found, and it is left in place because the stop came before any answer.
    const auto summary = finished.first().at(1).value<ScanSummary>();
    QCOMPARE(summary.found, 1);
    QCOMPARE(summary.left, 1);
    QCOMPARE(summary.moved, 0);
    QVERIFY(summary.stopped);
    QVERIFY(!m_worker->isBusy());
    QVERIFY(QFile::exists(m_folder->filePath("a.txt")));
}

void TestScanWorker::answeredQuestionMovesTheDuplicate()
{
    m_folder->write("a.txt", kMail);
    m_folder->write("b.txt", kMail);
    QSignalSpy moved(m_worker, &ScanWorker::duplicateMoved);
    QSignalSpy finished(m_worker, &ScanWorker::finished);
    connect(m_worker, &ScanWorker::questionAsked, this,
            [this] { m_worker->answer(int(ScanListener::Answer::Move)); });
    start({"a.txt", "b.txt"}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.first().at(1).toString(), QStringLiteral("a.txt"));
    QVERIFY(!QFile::exists(m_folder->filePath("a.txt")));
}

void TestScanWorker::progressIsCoalesced()
{
    // Enough files that the scan takes a while; every pair is a duplicate moved.
    QStringList names;
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("m%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        // Files i and i+1 for even i share the suffix i/2: m0000 and m0001 both end in 0. That
        // gives 200 pairs and so 200 moves.
        m_folder->write(name, kMail + QByteArray::number(i / 2));
        names << name;
    }
    QSignalSpy progress(m_worker, &ScanWorker::progressed);
    QSignalSpy finished(m_worker, &ScanWorker::finished);
    QElapsedTimer clock;
    clock.start();
    start(names, true);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
    // The elapsed time sets the bound on progress signals: at one per 33 ms, a 3300 ms scan allows
    // at most 100, plus 3.
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(finished.first().at(1).value<ScanSummary>().moved, 200);
    // About thirty a second at most, plus the first and the last.
    QVERIFY2(progress.size() <= elapsed / 33 + 3,
             qPrintable(QStringLiteral("%1 in %2 ms").arg(progress.size()).arg(elapsed)));
    QVERIFY(progress.size() >= 1);
}

QTEST_GUILESS_MAIN(TestScanWorker)
#include "tst_scanworker.moc"
