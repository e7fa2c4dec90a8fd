#include "OwnTrash.h"
#include "ScanRecorder.h"
#include "ScanTexts.h"

#include "scan/ScanEngine.h"
#include "support/ScratchMount.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

// Faults made for real while a scan runs, in the folder it walks: files rewritten, removed or
// replaced by a FIFO, the folder itself taken away, files grown past what the loader reads. The
// engine alone, with a recorder where the window would be.
namespace {

const QByteArray kMail = "From: a@example.org\r\nSubject: Réunion\r\n\r\nÀ demain.\r\n";
const QByteArray kOther = "From: b@example.org\r\nSubject: Autre\r\n\r\nRien du tout.\r\n";

constexpr off_t kTwoGiB = off_t(2) * 1024 * 1024 * 1024;

// Runs a callback once, inside the scan, the first time it counts a duplicate: after that file
// was compared and before it is moved, and before any later reference is loaded.
void atFirstFound(ScanRecorder& recorder, std::function<void()> action)
{
    auto fired = std::make_shared<bool>(false);
    recorder.onFound = [=] {
        if (!std::exchange(*fired, true))
            action();
    };
}

bool rewrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The name given to a FIFO: opening it for reading would wait for a writer that never comes.
bool replaceByFifo(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    return ::unlink(local.constData()) == 0 && ::mkfifo(local.constData(), 0644) == 0;
}

bool isFifo(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Whether this file system keeps a sparse file of 2 GiB (some tmpfs are smaller).
bool canHoldTwoGiB(const QString& folder)
{
    const QString probe = folder + "/.sparse-probe";
    QFile file(probe);
    const bool ok = file.open(QIODevice::WriteOnly) && file.resize(kTwoGiB);
    file.remove();
    return ok;
}

bool growToTwoGiB(const QString& path)
{
    return ::truncate(QFile::encodeName(path).constData(), kTwoGiB) == 0;
}

// Regular files only, as the window's list shows them (no FIFO).
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString notMovedStart(const QString& path)
{
    return ScanRecorder::notMovedLine(path, QString());
}

// The engine, its recorder and a trash of the case's own.
struct Scan {
    Scan() : engine(recorder) { recorder.setEngine(&engine); }
    QStringList run(const QString& folder, const QStringList& names)
    {
        return recorder.run(engine, folder, names);
    }
    OwnTrash trash;
    ScanRecorder recorder;
    ScanEngine engine;
};

} // namespace

class TestScanFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void fileChangesWhileQuestionIsOpen_data();
    void fileChangesWhileQuestionIsOpen();
    void fileChangesBetweenFingerprintAndComparison_data();
    void fileChangesBetweenFingerprintAndComparison();
    void fileChangesBetweenComparisonAndMove_data();
    void fileChangesBetweenComparisonAndMove();
    void folderTakenAwayDuringScan_data();
    void folderTakenAwayDuringScan();
    void laterCandidateOfThePassChanges_data();
    void laterCandidateOfThePassChanges();
    void referenceGrownPastTwoGiBDuringScan();
    void candidateGrownPastTwoGiBDuringScan();
    void refusalOfTheWholeFolderToldOnce_data();
    void refusalOfTheWholeFolderToldOnce();
};

void TestScanFaults::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestScanFaults::fileChangesWhileQuestionIsOpen_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("remaining");
    // The code a report gives to programs.
    QTest::addColumn<QString>("code");
    const QString changed = QStringLiteral("a changé depuis la comparaison.");
    const QString cannotOpen = QStringLiteral("Impossible d'ouvrir le fichier");
    // x2 is the first reference and x1 its duplicate; a1 and a2 are a pair handled after.
    QTest::newRow("the candidate is rewritten")
        << "candidate rewritten" << changed << QStringList{"a2.txt", "x1.txt", "x2.txt"}
        << "changed";
    QTest::newRow("the reference is rewritten")
        << "reference rewritten" << changed << QStringList{"a2.txt", "x1.txt", "x2.txt"}
        << "reference-changed";
    QTest::newRow("the candidate is deleted")
        << "candidate deleted" << cannotOpen << QStringList{"a2.txt", "x2.txt"} << "unreadable";
    QTest::newRow("the reference is deleted")
        << "reference deleted" << QStringLiteral("Le fichier de référence ne peut plus être lu")
        << QStringList{"a2.txt", "x1.txt"} << "reference-unreadable";
    // QDir lists no FIFO: x1 is checked apart.
    QTest::newRow("the candidate is replaced by a FIFO")
        << "candidate FIFO" << QStringLiteral("Ce n'est pas un fichier ordinaire.")
        << QStringList{"a2.txt", "x2.txt"} << "unreadable";
}

void TestScanFaults::fileChangesWhileQuestionIsOpen()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QFETCH(QStringList, remaining);
    QFETCH(QString, code);
    TempFolder mails;
    const QString x1 = mails.write("x1.txt", kMail);
    const QString x2 = mails.write("x2.txt", kMail);
    mails.write("a1.txt", kOther);
    mails.write("a2.txt", kOther);
    Scan scan;
    scan.recorder.automaticValue = false;
    scan.recorder.answers = {ScanModel::Yes, ScanModel::Yes};
    bool asked = false;
    scan.recorder.onAsk = [&] {
        if (std::exchange(asked, true))
            return;
        if (fault == "candidate rewritten")
            QVERIFY(rewrite(x1, "Tout autre chose.\r\n"));
        else if (fault == "reference rewritten")
            QVERIFY(rewrite(x2, "Tout autre chose.\r\n"));
        else if (fault == "candidate deleted")
            QVERIFY(QFile::remove(x1));
        else if (fault == "reference deleted")
            QVERIFY(QFile::remove(x2));
        else if (fault == "candidate FIFO")
            QVERIFY(replaceByFifo(x1));
    };
    const QStringList dialogs = scan.run(mails.path(), {"a1.txt", "a2.txt", "x1.txt", "x2.txt"});

    QCOMPARE(dialogs.size(), 5);
    QCOMPARE(dialogs[1], ScanTexts::question("x2.txt", "x1.txt"));
    QVERIFY2(dialogs[2].startsWith(notMovedStart(x1)), qPrintable(dialogs[2]));
    QVERIFY2(dialogs[2].contains(reason), qPrintable(dialogs[2]));
    QCOMPARE(scan.recorder.reasons, QStringList{code});
    QCOMPARE(dialogs[3], ScanTexts::question("a2.txt", "a1.txt"));
    // The duplicate found counts, though it stayed; the scan went on to the next pair.
    QCOMPARE(dialogs[4], ScanTexts::summary(4, 2, 1));
    QCOMPARE(scan.engine.duplicates(), 2);
    QCOMPARE(scan.recorder.found, 2);

    QCOMPARE(filesIn(mails.path()), remaining);
    QCOMPARE(filesIn(scan.trash.files()), QStringList{"a1.txt"});
    QCOMPARE(scan.engine.view().moved, QStringList{"a1.txt"});
    if (fault == "candidate FIFO")
        QVERIFY(isFifo(x1));
    if (fault == "candidate rewritten")
        QCOMPARE(contentOf(x1), QByteArray("Tout autre chose.\r\n"));
    if (fault == "reference rewritten")
        QCOMPARE(contentOf(x1), kMail);
}

void TestScanFaults::fileChangesBetweenFingerprintAndComparison_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QStringList>("trashed");
    // Every file is fingerprinted before the first reference, z2, whose pass finds z1: the fault
    // comes then. y4 is the next reference; its candidates are walked y3, y2, y1, all fingerprinted
    // equal to it.
    QTest::newRow("a candidate becomes different: it stays")
        << "y2 rewritten" << QStringList{"y2.txt", "y4.txt", "z2.txt"}
        << QStringList{"y1.txt", "y3.txt", "z1.txt"};
    QTest::newRow("a candidate vanishes: it is passed over")
        << "y3 deleted" << QStringList{"y4.txt", "z2.txt"}
        << QStringList{"y1.txt", "y2.txt", "z1.txt"};
    // y4's pass finds nothing; y3's pass then finds y2 and y1 (y4 no longer equals them).
    QTest::newRow("the reference becomes different: it finds none")
        << "y4 rewritten" << QStringList{"y3.txt", "y4.txt", "z2.txt"}
        << QStringList{"y1.txt", "y2.txt", "z1.txt"};
    QTest::newRow("the reference vanishes: no pass")
        << "y4 deleted" << QStringList{"y3.txt", "z2.txt"}
        << QStringList{"y1.txt", "y2.txt", "z1.txt"};
}

void TestScanFaults::fileChangesBetweenFingerprintAndComparison()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, remaining);
    QFETCH(QStringList, trashed);
    TempFolder mails;
    for (const char* name : {"y1.txt", "y2.txt", "y3.txt", "y4.txt"})
        mails.write(name, kMail);
    mails.write("z1.txt", kOther);
    mails.write("z2.txt", kOther);
    Scan scan;
    const QStringList words = fault.split(' ');
    const QString who = mails.filePath(words[0] + ".txt");
    atFirstFound(scan.recorder, [&] {
        if (words[1] == "rewritten")
            QVERIFY(rewrite(who, "Un autre texte.\r\n"));
        else
            QVERIFY(QFile::remove(who));
    });
    const QStringList dialogs = scan.run(mails.path(), filesIn(mails.path()));

    QCOMPARE(dialogs,
             (QStringList{"Comparer 6 fichiers ?", ScanTexts::summary(6, int(trashed.size()))}));
    QCOMPARE(filesIn(mails.path()), remaining);
    QCOMPARE(filesIn(scan.trash.files()), trashed);
    QStringList listed = scan.engine.view().moved;
    listed.sort();
    QCOMPARE(listed, trashed);
    QCOMPARE(scan.engine.duplicates(), trashed.size());
    // Only copies of an unchanged text were moved, each with an equal copy still in the folder.
    for (const QString& name : trashed)
        QCOMPARE(contentOf(scan.trash.files() + "/" + name), name[0] == 'z' ? kOther : kMail);
}

void TestScanFaults::fileChangesBetweenComparisonAndMove_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("warned");
    QTest::addColumn<int>("found");
    QTest::addColumn<QStringList>("remaining");
    // z3 is the first reference and z2 the first duplicate it finds; the fault comes when z2 is
    // counted, after the comparison and before the move. z1 is moved by z3's pass, or by z2's.
    const QString changed = QStringLiteral("a changé depuis la comparaison.");
    QTest::newRow("the candidate is rewritten")
        << "candidate rewritten" << changed << QStringList{"z2.txt"} << 2
        << QStringList{"z2.txt", "z3.txt"};
    QTest::newRow("the candidate is deleted")
        << "candidate deleted" << QStringLiteral("Impossible d'ouvrir le fichier")
        << QStringList{"z2.txt"} << 2 << QStringList{"z3.txt"};
    QTest::newRow("the candidate is replaced by a FIFO")
        << "candidate FIFO" << QStringLiteral("Ce n'est pas un fichier ordinaire.")
        << QStringList{"z2.txt"} << 2 << QStringList{"z3.txt"};
    // z3 now holds another text: its pass ends there, and z2's pass moves z1.
    QTest::newRow("the reference is rewritten")
        << "reference rewritten" << changed << QStringList{"z2.txt"} << 2
        << QStringList{"z2.txt", "z3.txt"};
}

void TestScanFaults::fileChangesBetweenComparisonAndMove()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QFETCH(QStringList, warned);
    QFETCH(int, found);
    QFETCH(QStringList, remaining);
    TempFolder mails;
    for (const char* name : {"z1.txt", "z2.txt", "z3.txt"})
        mails.write(name, kMail);
    const QString z2 = mails.filePath("z2.txt");
    const QString z3 = mails.filePath("z3.txt");
    Scan scan;
    atFirstFound(scan.recorder, [&] {
        if (fault == "candidate rewritten")
            QVERIFY(rewrite(z2, "Tout autre chose.\r\n"));
        else if (fault == "candidate deleted")
            QVERIFY(QFile::remove(z2));
        else if (fault == "candidate FIFO")
            QVERIFY(replaceByFifo(z2));
        else if (fault == "reference rewritten")
            QVERIFY(rewrite(z3, "Tout autre chose.\r\n"));
    });
    const QStringList dialogs = scan.run(mails.path(), {"z1.txt", "z2.txt", "z3.txt"});

    QCOMPARE(dialogs.size(), warned.size() + 2);
    for (int i = 0; i < warned.size(); ++i) {
        const QString& text = dialogs[i + 1];
        QVERIFY2(text.startsWith(notMovedStart(mails.filePath(warned[i]))), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
    }
    // Every duplicate found is counted, moved or not.
    QCOMPARE(dialogs.last(), ScanTexts::summary(3, found, int(warned.size())));
    QCOMPARE(scan.engine.duplicates(), found);
    QCOMPARE(filesIn(mails.path()), remaining);
    QCOMPARE(filesIn(scan.trash.files()), QStringList{"z1.txt"});
    QCOMPARE(scan.engine.view().moved, QStringList{"z1.txt"});
    QCOMPARE(contentOf(scan.trash.files() + "/z1.txt"), kMail);
    if (fault == "candidate FIFO")
        QVERIFY(isFifo(z2));
}

void TestScanFaults::folderTakenAwayDuringScan_data()
{
    QTest::addColumn<bool>("renamed");
    QTest::newRow("renamed away") << true;
    QTest::newRow("removed with its files") << false;
}

void TestScanFaults::folderTakenAwayDuringScan()
{
    QFETCH(bool, renamed);
    TempFolder place;
    const QString folder = place.filePath("mails");
    QVERIFY(QDir().mkpath(folder));
    QMap<QString, QByteArray> written;
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "g1.txt", "g2.txt"}) {
        const QByteArray bytes = name[0] == 'f' ? kMail : kOther;
        QVERIFY(rewrite(folder + "/" + name, bytes));
        written.insert(name, bytes);
    }
    Scan scan;
    TempFolder elsewhere;
    const QString away = elsewhere.path() + "/away";
    // g2 is the first reference: the folder goes while g1, its duplicate, is about to be moved.
    atFirstFound(scan.recorder, [&] {
        if (renamed)
            QVERIFY(QDir().rename(folder, away));
        else
            QVERIFY(QDir(folder).removeRecursively());
    });
    const QStringList dialogs = scan.run(folder, written.keys());

    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(dialogs.first(), QStringLiteral("Comparer 5 fichiers ?"));
    if (renamed) {
        // The scan works in the folder it opened, under whatever name: the duplicates there go
        // to the trash, each record naming where the file now really was, and one copy of each
        // text stays.
        QCOMPARE(dialogs.size(), 2);
        QCOMPARE(dialogs.last(), ScanTexts::summary(5, 3));
        QCOMPARE(filesIn(scan.trash.files()), (QStringList{"f1.txt", "f2.txt", "g1.txt"}));
        QCOMPARE(filesIn(away), (QStringList{"f3.txt", "g2.txt"}));
        QFile record(scan.trash.info() + "/g1.txt.trashinfo");
        QVERIFY(record.open(QIODevice::ReadOnly));
        QVERIFY(
            record.readAll().contains("Path=" + QUrl::toPercentEncoding(away, "/") + "/g1.txt"));
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            const QString where = QFileInfo::exists(away + "/" + it.key())
                                      ? away + "/" + it.key()
                                      : scan.trash.files() + "/" + it.key();
            QCOMPARE(contentOf(where), it.value());
        }
        return;
    }
    // g1 was found, but the folder had gone when it was to be moved; every later reference is
    // gone with it, and candidates are looked for in a folder that cannot be read: none.
    QCOMPARE(dialogs.size(), 3);
    QVERIFY2(
        dialogs[1].startsWith(notMovedStart(folder + "/g1.txt") + "Impossible d'ouvrir le fichier"),
        qPrintable(dialogs[1]));
    QCOMPARE(dialogs.last(), ScanTexts::summary(5, 1, 1));
    QVERIFY(filesIn(scan.trash.files()).isEmpty());
}

void TestScanFaults::laterCandidateOfThePassChanges_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("remaining");
    // A FIFO is no mail: like a file gone, it is passed over, and never opened (that would wait).
    QTest::newRow("replaced by a FIFO: passed over") << "FIFO" << QStringList{"p4.txt"};
    QTest::newRow("deleted: passed over") << "deleted" << QStringList{"p4.txt"};
    QTest::newRow("rewritten: it stays") << "rewritten" << QStringList{"p2.txt", "p4.txt"};
}

void TestScanFaults::laterCandidateOfThePassChanges()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, remaining);
    TempFolder mails;
    for (const char* name : {"p1.txt", "p2.txt", "p3.txt", "p4.txt"})
        mails.write(name, kMail);
    const QString p2 = mails.filePath("p2.txt");
    Scan scan;
    // p4's pass finds p3 first; p2, fingerprinted equal, has changed when its turn comes.
    atFirstFound(scan.recorder, [&] {
        if (fault == "FIFO")
            QVERIFY(replaceByFifo(p2));
        else if (fault == "deleted")
            QVERIFY(QFile::remove(p2));
        else
            QVERIFY(rewrite(p2, "Tout autre chose.\r\n"));
    });
    const QStringList dialogs = scan.run(mails.path(), {"p1.txt", "p2.txt", "p3.txt", "p4.txt"});

    QCOMPARE(dialogs, (QStringList{"Comparer 4 fichiers ?", ScanTexts::summary(4, 2)}));
    if (fault == "FIFO")
        QVERIFY(isFifo(p2));
    QCOMPARE(filesIn(mails.path()), remaining);
    QCOMPARE(filesIn(scan.trash.files()), (QStringList{"p1.txt", "p3.txt"}));
    QStringList listed = scan.engine.view().moved;
    listed.sort();
    QCOMPARE(listed, (QStringList{"p1.txt", "p3.txt"}));
    QCOMPARE(scan.engine.duplicates(), 2);
}

void TestScanFaults::referenceGrownPastTwoGiBDuringScan()
{
    TempFolder mails;
    if (!canHoldTwoGiB(mails.path()))
        QSKIP("The temporary folder's file system cannot hold a sparse file of 2 GiB.");
    mails.write("a1.txt", kOther);
    mails.write("a2.txt", kOther);
    const QString big = mails.write("g.txt", kMail);
    mails.write("h1.txt", kMail);
    mails.write("h2.txt", kMail);
    Scan scan;
    // While h2 is the reference, g (fingerprinted small) grows.
    atFirstFound(scan.recorder, [&] { QVERIFY(growToTwoGiB(big)); });
    const QStringList dialogs = scan.run(mails.path(), filesIn(mails.path()));

    QCOMPARE(dialogs,
             (QStringList{"Comparer 5 fichiers ?",
                          "ERREUR 346 COMPARERExecute : Appel de Charge1\r\nImpossible d'ouvrir le "
                          "fichier \"" +
                              big + "\". Le fichier fait 2 Go ou plus.",
                          ScanTexts::summary(5, 2)}));
    // The scan went on after g: a2's pass moved a1.
    QCOMPARE(filesIn(mails.path()), (QStringList{"a2.txt", "g.txt", "h2.txt"}));
    QCOMPARE(filesIn(scan.trash.files()), (QStringList{"a1.txt", "h1.txt"}));
    QCOMPARE(QFileInfo(big).size(), qint64(kTwoGiB));
    QCOMPARE(scan.engine.duplicates(), 2);
}

void TestScanFaults::candidateGrownPastTwoGiBDuringScan()
{
    TempFolder mails;
    if (!canHoldTwoGiB(mails.path()))
        QSKIP("The temporary folder's file system cannot hold a sparse file of 2 GiB.");
    for (const char* name : {"k1.txt", "k2.txt", "k3.txt", "k4.txt"})
        mails.write(name, kMail);
    const QString big = mails.filePath("k2.txt");
    Scan scan;
    // k4's pass finds k3 first; k2 has grown when its turn comes.
    atFirstFound(scan.recorder, [&] { QVERIFY(growToTwoGiB(big)); });
    const QStringList dialogs = scan.run(mails.path(), {"k1.txt", "k2.txt", "k3.txt", "k4.txt"});

    // k4's pass moves k3, then k2 cannot be loaded: that error ends the scan, without summary.
    QCOMPARE(dialogs,
             (QStringList{"Comparer 4 fichiers ?", "Impossible d'ouvrir le fichier \"" + big +
                                                       "\". Le fichier fait 2 Go ou plus."}));
    QCOMPARE(filesIn(mails.path()), (QStringList{"k1.txt", "k2.txt", "k4.txt"}));
    QCOMPARE(filesIn(scan.trash.files()), QStringList{"k3.txt"});
    QCOMPARE(scan.engine.view().moved, QStringList{"k3.txt"});
    QCOMPARE(scan.engine.duplicates(), 1);
}

void TestScanFaults::refusalOfTheWholeFolderToldOnce_data()
{
    QTest::addColumn<bool>("bind");
    QTest::addColumn<QString>("reason");
    // The trash would be made at the top of the read-only file system.
    QTest::newRow("a read-only file system")
        << false
        << QStringLiteral("Impossible de créer la corbeille : Le système de fichiers est en "
                          "lecture seule.");
    // The home trash is on the same device, but no rename leaves a read-only bind mount.
    QTest::newRow("a folder seen through a read-only bind mount")
        << true << QStringLiteral("La corbeille se trouve sur un autre système de fichiers.");
}

void TestScanFaults::refusalOfTheWholeFolderToldOnce()
{
    QFETCH(bool, bind);
    QFETCH(QString, reason);
    TempFolder mails;
    TempFolder scratch;
    ScratchMount mount(bind ? scratch.path() + "/disk" : mails.path(), 256);
    if (!mount.isMounted())
        QSKIP(qPrintable("needs a tmpfs in a mount namespace of its own (run as root): " +
                         mount.error()));
    for (const char* name : {"r1.txt", "r2.txt", "r3.txt"})
        mails.write(name, kMail);
    QVERIFY(bind ? mount.bindReadOnly(mails.path()) : mount.remountReadOnly());
    Scan scan;
    scan.recorder.modeValue = 2;
    const QStringList dialogs = scan.run(mails.path(), {"r1.txt", "r2.txt", "r3.txt"});

    // Each file finds the two others: six refusals for one reason, told once.
    QCOMPARE(dialogs.size(), 3);
    QCOMPARE(dialogs[1], ScanRecorder::notMovedLine(mails.filePath("r2.txt"), reason));
    QCOMPARE(scan.recorder.refusals, QList<TrashRefusal>{TrashRefusal::Folder});
    QCOMPARE(dialogs[2], ScanTexts::summary(3, 6, 6));
    QCOMPARE(scan.engine.duplicates(), 6);
    QCOMPARE(filesIn(mails.path()), (QStringList{"r1.txt", "r2.txt", "r3.txt"}));
    QVERIFY(scan.engine.view().moved.isEmpty());
}

QTEST_MAIN(TestScanFaults)
#include "tst_scanfaults.moc"
