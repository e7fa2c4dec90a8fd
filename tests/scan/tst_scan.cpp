/*
 * End-to-end tests of the duplicate scan window. Each test writes files through ScanFixture, sets
 * its options and starts the form, then queues the answers to the dialogs the scan will show
 * before fx.scan() runs it. Afterwards it checks the folder, the trash, the duplicates listed, the
 * summary and the window's state. atFirstCandidates lets a test act from inside a running scan,
 * and FileAccessProbe hooks count or hold the engine's opens to see which thread opens files and
 * how stopping behaves while a read waits. randomFolders builds random copies, near-copies and
 * links, and checks invariants against the keys of ScanModel.
 */
#include "ScanFixture.h"
#include "ScanModel.h"
#include "support/ScratchMount.h"
#include "support/TempFolder.h"

#include "app/ScanRun.h"
#include "base/AppTitle.h"
#include "base/FileAccessProbe.h"
#include "dialogs/SystemSound.h"
#include "dialogs/TMessageForm.h"
#include "dialogs/TMessageLabel.h"
#include "scan/TextCodec.h"
#include "settings/SettingsHelpers.h"
#include "widgets/TGauge.h"
#include "widgets/TJvDirectoryEdit.h"
#include "widgets/TJvFileListBox.h"
#include "widgets/TMemo.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two different texts; kMail has non-ASCII letters and CR LF line breaks, and is the one most
// tests copy to make duplicates.
const QByteArray kMail = "From: a@example.org\r\nSubject: Réunion\r\n\r\nÀ demain.\r\n";
const QByteArray kOther = "From: b@example.org\r\nSubject: Autre\r\n\r\nRien.\r\n";

// Runs a callback once, from the event loop, the first time the scan chooses candidates.
void atFirstCandidates(TForm1& form, std::function<void()> action)
{
    auto fired = std::make_shared<bool>(false);
    // OnChange fires for each new reference. The shared flag lets the action run only once, and
    // the isRunning check ignores changes made outside a scan.
    QObject::connect(form.JvFileListBox2(), &TJvFileListBox::OnChange, &form, [=, &form] {
        if (*fired || !form.scan()->isRunning())
            return;
        *fired = true;
        // Deferred to the event loop, so the action runs after the list's change handler returns
        // rather than inside it.
        QTimer::singleShot(0, &form, action);
    });
}

// Opens of the scan's files, its folder and the trash, by the thread that made them.
std::atomic<int> g_opensOnWindowThread{0};
// Atomic because the engine's thread increments the counters while the window thread resets and
// reads them.
std::atomic<int> g_opensElsewhere{0};

void countOpen(const char*)
{
    // The application object's thread is the window thread; any other thread counts as the
    // engine's.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        ++g_opensOnWindowThread;
    else
        ++g_opensElsewhere;
}

// The engine's next open waits until released, as a read from a slow disk would.
std::atomic<bool> g_blockNextOpen{false};
QSemaphore g_openBlocked;
QSemaphore g_openReleased;

// Holds only the first open made off the window thread after g_blockNextOpen is set: exchange
// clears the flag, so later opens pass freely. It signals g_openBlocked and then waits at most 30
// s for g_openReleased, so a failing test cannot hold the engine forever.
void blockOpen(const char*)
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return;
    if (g_blockNextOpen.exchange(false)) {
        g_openBlocked.release();
        g_openReleased.tryAcquire(1, 30000);
    }
}

} // namespace

class TestScan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void exampleOfThreeFiles_data();
    void exampleOfThreeFiles();
    void windowThreadOpensNoFileOfTheScan_data() { exampleOfThreeFiles_data(); }
    void windowThreadOpensNoFileOfTheScan();
    void manualAnswers_data();
    void manualAnswers();
    void questionTextIsExact();
    void namesWithAmpersandShownAndCopiedAsTheyAre();
    void anotherFolderClearsPanesAndCaption();
    void beepKinds_data();
    void beepKinds();
    void emptyMainList();
    void cancelAtFirstQuestionChangesNothing();
    void gaugeAndPositionWalkBackwards();
    void duplicatesListedAlphabetically();
    void escapeStopsScan();
    void escapeWhileTheEngineWaitsOnADisk();
    void closeDuringScanStopsThenSecondCloseSaves();
    void buttonDuringScanOnlyStops();
    void newMaskDuringScanStopsCleanly_data();
    void newMaskDuringScanStopsCleanly();
    void referenceLoadFailureReportedAndScanGoesOn();
    void trashFailureReportedAndFileKept();
    void textTooLongForPane_data();
    void textTooLongForPane();
    void textTooLongForPaneBySize_data() { textTooLongForPane_data(); }
    void textTooLongForPaneBySize();
    void referenceLinkedToCandidateIsNotTrashed();
    void clickOnCandidateDuringScanDoesNotChangeReference();
    void randomFolders_data();
    void randomFolders();
};

void TestScan::initTestCase()
{
    // Test mode sends QStandardPaths to test locations, so settings and the trash stay out of the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
    SetSoundRecorder([](unsigned) {});
}

void TestScan::cleanup()
{
    // Reset after every test: beepKinds installs a recorder that captures a local list by
    // reference, which is gone once that test returns.
    SetSoundRecorder([](unsigned) {});
}

void TestScan::exampleOfThreeFiles_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("manual, answered yes") << false;
    QTest::newRow("automatic") << true;
}

void TestScan::exampleOfThreeFiles()
{
    QFETCH(bool, automatic);
    ScanFixture fx;
    fx.write("a1.txt", kMail);
    fx.write("a2.txt", kOther);
    fx.write("a3.txt", kMail);
    fx.setOption("AUTO", automatic ? "1" : "0");
    TForm1& form = fx.start();
    fx.answers.press(Qt::Key_Return); // Comparer 3 fichiers ?
    if (!automatic)
        fx.answers.press(Qt::Key_O);  // the pass of a3 finds a1
    fx.answers.press(Qt::Key_Return); // summary
    fx.scan();

    // a3 is the reference first, finds a1 equal, and a1 goes to the trash; a3 stays, so a1's later
    // pass finds nothing.
    QCOMPARE(fx.filesInFolder(), (QStringList{"a2.txt", "a3.txt"}));
    QCOMPARE(fx.filesInTrash(), QStringList{"a1.txt"});
    QCOMPARE(fx.duplicatesListed(), QStringList{"a1.txt"});
    QCOMPARE(form.scan()->summary().found, 1);
    QCOMPARE(fx.answers.texts().first(), QStringLiteral("Comparer 3 fichiers ?"));
    QCOMPARE(ScanTexts::withoutTime(fx.answers.texts().last()), ScanTexts::summary(3, 1));
    // After a scan has run the button reads "Comparer", whereas
    // cancelAtFirstQuestionChangesNothing expects "COMPARER" kept when no scan began.
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button1"))->text(),
             QStringLiteral("Comparer"));
    QVERIFY(!form.findChild<QWidget*>(QStringLiteral("Panel_GAUGE"))->isVisible());
    // The caption keeps the last reference's name.
    QCOMPARE(form.windowTitle(), QStringLiteral("a1.txt"));
}

void TestScan::windowThreadOpensNoFileOfTheScan()
{
    QFETCH(bool, automatic);
    ScanFixture fx;
    fx.write("a1.txt", kMail);
    fx.write("a2.txt", kOther);
    fx.write("a3.txt", kMail);
    fx.setOption("AUTO", automatic ? "1" : "0");
    TForm1& form = fx.start();
    // As the user runs it: the engine does not wait for the window between steps.
    form.scan()->setLockstep(false);
    fx.answers.press(Qt::Key_Return);
    if (!automatic)
        fx.answers.press(Qt::Key_O);
    fx.answers.press(Qt::Key_Return);
    // Reset before installing the probe, so opens made while the fixture set up are not counted.
    g_opensOnWindowThread = 0;
    g_opensElsewhere = 0;
    FileAccessProbe::install(countOpen);
    // Removes the probe even if a check below returns early, so later tests run unhooked.
    const auto uninstall = qScopeGuard([] { FileAccessProbe::install(nullptr); });
    fx.scan();
    FileAccessProbe::install(nullptr);

    QCOMPARE(fx.filesInTrash(), QStringList{"a1.txt"});
    QCOMPARE(g_opensOnWindowThread.load(), 0);
    // A count above zero proves the probe saw the scan's opens at all, so a zero on the window
    // thread means something.
    QVERIFY(g_opensElsewhere.load() > 0);
}

void TestScan::manualAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("found");
    QTest::addColumn<QString>("summary");
    const QStringList all{"m1.txt", "m2.txt", "m3.txt"};
    // The summary tells what is in the trash; a scan ended at the first question analysed none.
    const QString ended =
        QStringLiteral("Analyse arrêtée : 0 fichiers analysés sur 3 en 00:00:00\r\n\r\n"
                       "1 doublons trouvés, dont 0 placés dans la corbeille\r\n"
                       "1 doublons laissés en place à l'arrêt de l'analyse");
    // m3 is the first reference; its candidates are walked m2 then m1.
    QTest::newRow("Oui moves both copies")
        << "o" << QStringList{"m3.txt"} << QStringList{"m1.txt", "m2.txt"} << 2 << 2
        << QStringLiteral("3 fichiers analysés en 00:00:00\r\n\r\n"
                          "2 doublons trouvés et placés dans la corbeille");
    // Each of the three files, as reference, finds the other two: 3 × 2 = 6 questions, each
    // counted as found.
    QTest::newRow("Non keeps every copy and counts them")
        << "n" << all << QStringList{} << 6 << 6
        << QStringLiteral("3 fichiers analysés en 00:00:00\r\n\r\n"
                          "6 doublons trouvés, dont 0 placés dans la corbeille\r\n"
                          "6 doublons gardés à votre demande");
    QTest::newRow("Annuler ends the scan at once")
        << "Annuler" << all << QStringList{} << 1 << 1 << ended;
    QTest::newRow("Escape ends the scan at once")
        << "Escape" << all << QStringList{} << 1 << 1 << ended;
    QTest::newRow("the close box ends the scan at once")
        << "close box" << all << QStringList{} << 1 << 1 << ended;
    // Traced: m3 finds m2 (Oui, trashed), m3 finds m1 (Non), then m1 finds m3 (Non). That is three
    // questions, one moved and two kept.
    QTest::newRow("Oui then Non: the kept copies on a line of their own")
        << "onn" << QStringList{"m1.txt", "m3.txt"} << QStringList{"m2.txt"} << 3 << 3
        << QStringLiteral("3 fichiers analysés en 00:00:00\r\n\r\n"
                          "3 doublons trouvés, dont 1 placés dans la corbeille\r\n"
                          "2 doublons gardés à votre demande");
}

void TestScan::manualAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, remaining);
    QFETCH(QStringList, listed);
    QFETCH(int, questions);
    QFETCH(int, found);
    QFETCH(QString, summary);
    ScanFixture fx;
    for (const char* name : {"m1.txt", "m2.txt", "m3.txt"})
        fx.write(name, kMail);
    TForm1& form = fx.start();
    fx.answers.press(Qt::Key_Return);
    for (int i = 0; i < questions; ++i) {
        if (answer == "Annuler")
            fx.answers.click(answer);
        else if (answer == "Escape")
            fx.answers.press(Qt::Key_Escape);
        else if (answer == "close box")
            fx.answers.closeBox();
        else
            fx.answers.type(answer.at(i % answer.size()).toLatin1());
    }
    fx.answers.press(Qt::Key_Return);
    fx.scan();

    QCOMPARE(fx.filesInFolder(), remaining);
    QCOMPARE(fx.duplicatesListed(), listed);
    QCOMPARE(form.scan()->summary().found, found);
    QCOMPARE(form.statusText(3), QString::number(found));
    // Besides the questions, there is the opening "Comparer N fichiers ?" dialog and the summary.
    QCOMPARE(fx.answers.texts().size(), questions + 2);
    QCOMPARE(ScanTexts::withoutTime(fx.answers.texts().last()), summary);
}

void TestScan::questionTextIsExact()
{
    ScanFixture fx;
    fx.write("abc.txt", kMail);
    fx.write("abc2.txt", kMail);
    fx.setOption("MODE", "1");
    fx.start();
    fx.answers.press(Qt::Key_Return);
    // The reference comes from the end of the list, so abc2.txt asks first.
    fx.answers.press(Qt::Key_N); // abc2 as reference finds abc
    fx.answers.press(Qt::Key_N); // abc as reference finds abc2
    fx.answers.press(Qt::Key_Return);
    fx.scan();
    QCOMPARE(fx.answers.texts().size(), 4);
    QCOMPARE(fx.answers.texts()[1], ScanTexts::question("abc2.txt", "abc.txt"));
    QCOMPARE(fx.answers.texts()[2], ScanTexts::question("abc.txt", "abc2.txt"));
    QCOMPARE(fx.answers.captions()[1], QStringLiteral("Confirmer"));
}

void TestScan::namesWithAmpersandShownAndCopiedAsTheyAre()
{
    ScanFixture fx;
    fx.write("a&b.txt", kMail);
    fx.write("a&b2.txt", kMail);
    // Refused by the loader (sparse, 2 GiB): the scan's notice names it.
    const QString big = fx.write("z&z.txt", QByteArray());
    // A sparse file of 2 GiB takes no disk space but still makes the loader refuse it. As the last
    // name in the list it is the first reference, so its notice comes before the question.
    QVERIFY(::truncate(QFile::encodeName(big).constData(), off_t(2) * 1024 * 1024 * 1024) == 0);
    fx.start();
    QStringList labels;
    const auto label = [&](QDialog* dialog) {
        labels << static_cast<TMessageForm*>(dialog)->messageLabel()->text();
    };
    fx.answers.press(Qt::Key_Return);
    fx.answers.inspect(label);
    // Copies the dialog's text as the scan wrote it, without the escaping a label needs.
    fx.answers.copyText();
    fx.answers.press(Qt::Key_Return); // the notice for z&z
    fx.answers.inspect(label);
    fx.answers.copyText();
    fx.answers.press(Qt::Key_O); // a&b2 finds a&b
    fx.answers.press(Qt::Key_Return);
    fx.scan();

    QCOMPARE(fx.filesInTrash(), QStringList{"a&b.txt"});
    QCOMPARE(labels.size(), 2);
    // In a dialog's text "&&" shows one "&"; a copy holds the names as they are written.
    const QString shownBig = QString(big).replace("&", "&&");
    QVERIFY2(labels[0].contains("\"" + shownBig + "\""), qPrintable(labels[0]));
    // The question shows the reference, a line holding a single "&", then the candidate, each with
    // its "&" doubled for the label.
    QVERIFY2(labels[1].contains("\r\na&&b2.txt\r\n&&\r\na&&b.txt\r\n"), qPrintable(labels[1]));
    const QStringList copied = fx.answers.copiedTexts();
    QCOMPARE(copied.size(), 2);
    QVERIFY2(copied[0].contains("\"" + big + "\""), qPrintable(copied[0]));
    QVERIFY2(copied[1].contains("\r\na&b2.txt\r\n&\r\na&b.txt\r\n"), qPrintable(copied[1]));
    QVERIFY(!copied[0].contains("&&") && !copied[1].contains("&&"));
}

void TestScan::anotherFolderClearsPanesAndCaption()
{
    ScanFixture fx;
    fx.write("b1.txt", kMail);
    fx.write("b2.txt", kMail);
    TForm1& form = fx.start();
    fx.answers.press(Qt::Key_Return);
    fx.answers.press(Qt::Key_N); // b2 finds b1, kept
    fx.answers.press(Qt::Key_N); // b1 finds b2, kept
    fx.answers.press(Qt::Key_Return);
    fx.scan();
    // Kept duplicates leave both panes and the caption on the last pair.
    QCOMPARE(form.windowTitle(), QStringLiteral("b1.txt"));
    // Both panes still hold text after the scan, so the emptiness checked below is the work of the
    // folder change.
    QVERIFY(!form.Memo1()->text().isEmpty());
    QVERIFY(!form.Memo2()->text().isEmpty());

    TempFolder empty;
    // Changing the directory re-reads the file list, which must clear the panes and give the
    // caption back its default.
    form.JvDirectoryEdit1()->setDirectory(empty.path());
    QCOMPARE(form.JvFileListBox1()->directory(), empty.path());
    QCOMPARE(form.Memo1()->text(), QString());
    QCOMPARE(form.Memo2()->text(), QString());
    QCOMPARE(form.windowTitle(), ApplicationTitle());
}

void TestScan::beepKinds_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("beep");
    QTest::addColumn<QList<unsigned>>("sounds");
    QTest::newRow("automatic, beep on") << true << true << QList<unsigned>{64, 64};
    QTest::newRow("automatic, beep off") << true << false << QList<unsigned>{};
    QTest::newRow("manual, beep on") << false << true << QList<unsigned>{48, 48};
    QTest::newRow("manual, beep off") << false << false << QList<unsigned>{};
}

void TestScan::beepKinds()
{
    QFETCH(bool, automatic);
    QFETCH(bool, beep);
    QFETCH(QList<unsigned>, sounds);
    QList<unsigned> played;
    // Collects each sound kind the scan plays, in order. With beep off the list must stay empty in
    // both modes.
    SetSoundRecorder([&](unsigned kind) { played << kind; });
    ScanFixture fx;
    for (const char* name : {"b1.txt", "b2.txt", "b3.txt"})
        fx.write(name, kMail);
    fx.setOption("AUTO", automatic ? "1" : "0");
    TForm1& form = fx.start();
    form.findChild<QAction*>(QStringLiteral("chk_BEEP"))->setChecked(beep);
    fx.answers.press(Qt::Key_Return);
    if (!automatic)
        fx.answers.press(Qt::Key_O).press(Qt::Key_O);
    fx.answers.press(Qt::Key_Return);
    fx.scan();
    QCOMPARE(played, sounds);
    QCOMPARE(fx.filesInFolder(), QStringList{"b3.txt"});
}

void TestScan::emptyMainList()
{
    ScanFixture fx;
    TForm1& form = fx.start();
    // One Return confirms the empty scan, the other closes its summary.
    fx.answers.press(Qt::Key_Return).press(Qt::Key_Return);
    fx.scan();
    QCOMPARE(fx.answers.texts().first(), QStringLiteral("Comparer 0 fichiers ?"));
    QCOMPARE(ScanTexts::withoutTime(fx.answers.texts().last()), ScanTexts::summary(0, 0));
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button1"))->text(),
             QStringLiteral("Comparer"));
}

void TestScan::cancelAtFirstQuestionChangesNothing()
{
    ScanFixture fx;
    fx.write("c1.txt", kMail);
    fx.write("c2.txt", kMail);
    TForm1& form = fx.start();
    // A value that a scan would reset, so its survival shows the scan never started.
    form.setStatusText(3, QStringLiteral("5"));
    const QString caption = form.windowTitle();
    fx.answers.press(Qt::Key_Escape);
    fx.scan();
    QCOMPARE(fx.answers.texts().size(), 1);
    QCOMPARE(fx.filesInFolder().size(), 2);
    QCOMPARE(form.statusText(3), QStringLiteral("5"));
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button1"))->text(),
             QStringLiteral("COMPARER"));
    QCOMPARE(form.windowTitle(), caption);
}

void TestScan::gaugeAndPositionWalkBackwards()
{
    // Equal but for letter case, so that each pane's text tells which file it shows.
    ScanFixture fx;
    const QStringList names{"g1.txt", "h2.txt", "i3.txt", "j4.txt"};
    // Each pane's text is checked against the texts list, so the index tells which file was
    // loaded.
    const QStringList texts{"Abcd", "aBcd", "abCd", "abcD"};
    for (int i = 0; i < names.size(); ++i)
        fx.write(names[i], texts[i].toLatin1());
    fx.setOption("MODE", "2");
    TForm1& form = fx.start();
    struct Seen {
        int progress;
        QString position, found, reference, candidate, selected, caption;
    };
    QList<Seen> seen;
    fx.answers.press(Qt::Key_Return);
    // Four files in this mode give 4 × 3 = 12 pairs, all answered Non, so every file remains a
    // reference in turn.
    for (int q = 0; q < 12; ++q) {
        fx.answers.inspect([&](QDialog*) {
            QVERIFY(form.findChild<QWidget*>(QStringLiteral("Panel_GAUGE"))->isVisible());
            QCOMPARE(form.gauge1()->maxValue(), 4);
            TJvFileListBox* candidates = form.JvFileListBox2();
            // Captured while each question is open, so it records the window exactly as the user
            // sees it during that question.
            seen.append({form.gauge1()->progress(), form.statusText(2), form.statusText(3),
                         form.Memo1()->text(), form.Memo2()->text(),
                         candidates->itemIndex() < 0
                             ? QString()
                             : candidates->itemText(candidates->itemIndex()),
                         form.windowTitle()});
            QCOMPARE(form.statusText(1), QStringLiteral("4"));
            QCOMPARE(candidates->itemCount(), 3);
        });
        fx.answers.type('n');
    }
    fx.answers.press(Qt::Key_Return);
    fx.scan();
    QCOMPARE(seen.size(), 12);
    // At every question the window shows exactly where the scan is.
    int q = 0;
    // The first question is reference j4.txt (index 3) with candidate i3.txt: progress 4, position
    // "3", found "1", since q has already been incremented to count this question.
    for (int reference = 3; reference >= 0; --reference) {
        for (int candidate = 3; candidate >= 0; --candidate) {
            if (candidate == reference)
                continue;
            const Seen& s = seen[q++];
            QCOMPARE(s.progress, reference + 1);
            QCOMPARE(s.position, QString::number(reference));
            QCOMPARE(s.found, QString::number(q));
            QCOMPARE(s.reference, texts[reference]);
            QCOMPARE(s.candidate, texts[candidate]);
            QCOMPARE(s.selected, names[candidate]);
            QCOMPARE(s.caption, names[reference]);
        }
    }
}

void TestScan::duplicatesListedAlphabetically()
{
    ScanFixture fx;
    for (const char* name : {"a.txt", "B.txt", "C.txt", "z.txt"})
        fx.write(name, kMail);
    fx.setOption("AUTO", "1");
    fx.setOption("MODE", "2");
    TForm1& form = fx.start();
    fx.answers.press(Qt::Key_Return).press(Qt::Key_Return);
    fx.scan();
    // z.txt is the first reference and moves the other three. The listing sorts without regard to
    // case, putting "a" before "B".
    QCOMPARE(fx.duplicatesListed(), (QStringList{"a.txt", "B.txt", "C.txt"}));
    QCOMPARE(fx.filesInFolder(), QStringList{"z.txt"});
    QCOMPARE(form.scan()->summary().found, 3);
}

void TestScan::escapeStopsScan()
{
    ScanFixture fx;
    for (const char* name : {"e1.txt", "f2.txt", "g3.txt", "h4.txt"})
        fx.write(name, QByteArray(name));
    TForm1& form = fx.start();
    atFirstCandidates(form, [&] {
        // The key goes to the focused widget when there is one, as a real key press would, or else
        // to the form.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        QTest::keyClick(target, Qt::Key_Escape);
    });
    fx.answers.press(Qt::Key_Return).press(Qt::Key_Return);
    fx.scan();
    // Only the first reference (the last file) was handled, and the summary says so.
    QCOMPARE(form.windowTitle(), QStringLiteral("h4.txt"));
    QCOMPARE(ScanTexts::withoutTime(fx.answers.texts().last()),
             QStringLiteral("Analyse arrêtée : 1 fichiers analysés sur 4 en 00:00:00\r\n\r\n"
                            "0 doublons trouvés et placés dans la corbeille"));
    QVERIFY(form.isVisible());
}

void TestScan::escapeWhileTheEngineWaitsOnADisk()
{
    ScanFixture fx;
    for (const char* name : {"q1.txt", "q2.txt", "q3.txt"})
        fx.write(name, kMail);
    TForm1& form = fx.start();
    form.scan()->setLockstep(false);
    fx.answers.press(Qt::Key_Return).press(Qt::Key_Return);
    // Drains any permits left over, so the wait below only sees the block made by this scan.
    g_openBlocked.acquire(g_openBlocked.available());
    g_blockNextOpen = true;
    FileAccessProbe::install(blockOpen);
    // Releases the held engine even if a check fails, so it does not wait for the full 30 s.
    const auto uninstall = qScopeGuard([] {
        FileAccessProbe::install(nullptr);
        g_openReleased.release();
    });
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    // The engine is now stuck in an open, as on a slow disk, before Escape is sent.
    QTRY_VERIFY(g_openBlocked.available() > 0);

    QElapsedTimer clock;
    qint64 endedAfter = -1;
    connect(form.scan(), &ScanRun::ended, &form, [&] { endedAfter = clock.elapsed(); });
    clock.start();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                    Qt::Key_Escape);
    QTRY_VERIFY(endedAfter >= 0);
    // The window must end the scan within 100 ms without waiting for the blocked engine.
    QVERIFY2(endedAfter < 100, qPrintable(QString::number(endedAfter)));
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button1"))->text(),
             QStringLiteral("Comparer"));
    QTRY_COMPARE(fx.answers.texts().size(), 2);
    QVERIFY(fx.answers.texts().last().startsWith(QStringLiteral("Analyse arrêtée")));
    // The window has ended the scan while the engine is still stuck in its open.
    QVERIFY(form.scan()->isEngineBusy());

    // The engine then ends on its own, having moved nothing.
    FileAccessProbe::install(nullptr);
    g_openReleased.release();
    // Released, the engine finishes on its own; the folder is checked afterwards to show it moved
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!form.scan()->isActive(), 30000);
    QCOMPARE(fx.filesInFolder(), (QStringList{"q1.txt", "q2.txt", "q3.txt"}));
}

void TestScan::closeDuringScanStopsThenSecondCloseSaves()
{
    ScanFixture fx;
    for (const char* name : {"k1.txt", "l2.txt", "m3.txt"})
        fx.write(name, QByteArray(name));
    TForm1& form = fx.start();
    // A mask that the test later looks for in the settings, to tell when they were saved.
    form.Edit1()->setText(QStringLiteral("*.t"));
    atFirstCandidates(form, [&] { form.close(); });
    fx.answers.press(Qt::Key_Return).press(Qt::Key_Return);
    fx.scan();
    QVERIFY(form.isVisible());
    QCOMPARE(form.windowTitle(), QStringLiteral("m3.txt"));
    // The close was refused and only stopped the scan, whose summary counts 3 files walked and 1
    // analysed.
    QCOMPARE(ScanTexts::withoutTime(fx.answers.texts().last()), (ScanTexts::Summary{3, 1}.text()));
    // Nothing was saved by the refused close.
    QCOMPARE(IniReadString("OPTIONS", "MASQUE", "none"), QStringLiteral("none"));
    form.close();
    QVERIFY(!form.isVisible());
    QCOMPARE(IniReadString("OPTIONS", "MASQUE", "none"), QStringLiteral("*.t"));
}

void TestScan::buttonDuringScanOnlyStops()
{
    ScanFixture fx;
    for (const char* name : {"n1.txt", "o2.txt", "p3.txt"})
        fx.write(name, QByteArray(name));
    TForm1& form = fx.start();
    atFirstCandidates(form, [&] {
        QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button1"))->text(),
                 QStringLiteral("STOP"));
        // While a scan runs the button reads "STOP", and clicking it must only stop, not start a
        // scan of its own.
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    });
    fx.answers.press(Qt::Key_Return).press(Qt::Key_Return);
    fx.scan();
    // One question, one summary: no second scan was nested in the first.
    QCOMPARE(fx.answers.texts().size(), 2);
    QCOMPARE(form.windowTitle(), QStringLiteral("p3.txt"));
}

void TestScan::newMaskDuringScanStopsCleanly_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<int>("listed");
    // A mask that still reads back without error: no report comes between the question and the
    // summary, and field 0 shows one name listed.
    QTest::newRow("a narrower mask") << "q" << QStringList{} << 1;
    // A re-read that fails half-way has emptied the list all the same.
    const QStringList blank{QStringLiteral("Search string cannot be blank.")};
    // Field 0 keeps its last count: no change was signalled.
    QTest::newRow("a mask that is only a separator") << ";" << blank << 4;
    QTest::newRow("an empty pattern between two") << "a;;b" << blank << 4;
}

void TestScan::newMaskDuringScanStopsCleanly()
{
    QFETCH(QString, mask);
    QFETCH(QStringList, reports);
    QFETCH(int, listed);
    ScanFixture fx;
    for (const char* name : {"q1.txt", "r2.txt", "s3.txt", "t4.txt"})
        fx.write(name, QByteArray(name));
    TForm1& form = fx.start();
    // The main list is read again under the running loop.
    atFirstCandidates(form, [&] { form.Edit1()->setText(mask); });
    // Return answers every dialog, the first question included, so the number of reports does not
    // need to be known in advance.
    fx.answers.setDefaultKeys({Qt::Key_Return}, 1);
    fx.scan();
    const QStringList texts = fx.answers.texts();
    // Everything between the opening question and the summary must be exactly the expected
    // reports.
    QCOMPARE(texts.mid(1, texts.size() - 2), reports);
    // The scan ended before its first file's pass: none of the four it walked was analysed.
    QCOMPARE(ScanTexts::withoutTime(texts.last()), (ScanTexts::Summary{4, 0}.text()));
    QCOMPARE(form.statusText(0), QString::number(listed));
    QCOMPARE(fx.filesInFolder().size(), 4);
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button1"))->text(),
             QStringLiteral("Comparer"));
}

void TestScan::referenceLoadFailureReportedAndScanGoesOn()
{
    ScanFixture fx;
    fx.write("u1.txt", kMail);
    fx.write("u2.txt", kMail);
    // A file of 2 GiB is refused by the loader (sparse: it takes no room).
    const QString big = fx.write("zz.txt", QByteArray());
    QVERIFY(::truncate(QFile::encodeName(big).constData(), off_t(2) * 1024 * 1024 * 1024) == 0);
    fx.setOption("AUTO", "1");
    TForm1& form = fx.start();
    // Three dialogs: the opening question, the notice for zz.txt (the first reference) and the
    // summary.
    fx.answers.press(Qt::Key_Return).press(Qt::Key_Return).press(Qt::Key_Return);
    fx.scan();
    QCOMPARE(fx.answers.texts().size(), 3);
    QVERIFY2(
        fx.answers.texts()[1].startsWith(
            "ERREUR 346 COMPARERExecute : Appel de Charge1\r\nImpossible d'ouvrir le fichier \"" +
            big + "\". "),
        qPrintable(fx.answers.texts()[1]));
    QCOMPARE(fx.answers.captions()[1], QStringLiteral("tst_scan"));
    // The scan went on: u2's pass moved u1.
    QCOMPARE(fx.filesInFolder(), (QStringList{"u2.txt", "zz.txt"}));
    QCOMPARE(form.scan()->summary().found, 1);
}

void TestScan::trashFailureReportedAndFileKept()
{
    ScanFixture fx;
    fx.write("v1.txt", kMail);
    fx.write("v2.txt", kMail);
    fx.setOption("AUTO", "1");
    // The home trash cannot be made under a plain file.
    TempFolder blocker;
    const QString plain = blocker.write("plain", "x");
    // The trash is made under XDG_DATA_HOME. Pointing it below a plain file makes every directory
    // it needs impossible to create.
    qputenv("XDG_DATA_HOME", QFile::encodeName(plain + "/data"));
    TForm1& form = fx.start();
    // Each file in turn finds the other: two failures, told once since no trash can be had.
    fx.answers.press(Qt::Key_Return).press(Qt::Key_Return).press(Qt::Key_Return);
    fx.scan();
    QCOMPARE(fx.filesInFolder(), (QStringList{"v1.txt", "v2.txt"}));
    QVERIFY(fx.duplicatesListed().isEmpty());
    QCOMPARE(form.scan()->summary().found, 2);
    QCOMPARE(fx.answers.texts().size(), 3);
    QVERIFY2(fx.answers.texts()[1].startsWith(
                 QStringLiteral("Aucun doublon de ce dossier ne peut être placé dans la "
                                "corbeille.\r\nImpossible de créer la corbeille : ")),
             qPrintable(fx.answers.texts()[1]));
    // The notice names the file that could not be moved, with its full path.
    QVERIFY2(fx.answers.texts()[1].contains(fx.folder() + "/v1.txt"),
             qPrintable(fx.answers.texts()[1]));
    // Two files walked, two found, and both left in place.
    QCOMPARE(ScanTexts::withoutTime(fx.answers.texts().last()), ScanTexts::summary(2, 2, 2));
}

void TestScan::textTooLongForPane_data()
{
    QTest::addColumn<QString>("longName");
    QTest::addColumn<QStringList>("expected");
    const QString error = QStringLiteral("Le texte dépasse la capacité du mémo");
    // y3 is the first reference: as a candidate of it, y1 ends the scan.
    QTest::newRow("a candidate ends the scan") << "y1.txt" << QStringList{error + "."};
    // As the first reference, y3 gets the numbered notice and no pass; then, a candidate of y2,
    // it ends the scan.
    QTest::newRow("a reference is reported, then ends the scan as a candidate")
        << "y3.txt"
        << QStringList{"ERREUR 346 COMPARERExecute : Appel de Charge1\r\n" + error, error + "."};
}

void TestScan::textTooLongForPane()
{
    QFETCH(QString, longName);
    QFETCH(QStringList, expected);
    ScanFixture fx;
    // Line breaks made CR LF take the text past the panes' 100 characters; its bytes do not.
    const QByteArray longText = QByteArray("x\n").repeated(45) + "end";
    for (const char* name : {"y1.txt", "y2.txt", "y3.txt"})
        fx.write(name, name == longName ? longText : kMail);
    fx.setOption("AUTO", "1");
    TForm1& form = fx.start();
    form.Memo1()->setCapacity(100);
    form.Memo2()->setCapacity(100);
    fx.answers.setDefaultKeys({Qt::Key_Return}, 1);
    fx.scan();
    QStringList texts = fx.answers.texts();
    for (QString& text : texts)
        text = ScanTexts::withoutTime(text);
    QCOMPARE(texts.mid(1), expected);
}

void TestScan::textTooLongForPaneBySize()
{
    QFETCH(QString, longName);
    QFETCH(QStringList, expected);
    ScanFixture fx;
    for (const char* name : {"y1.txt", "y2.txt", "y3.txt"})
        fx.write(name, kMail);
    // Its size alone shows that its text cannot fit a pane: the scan stops where it would for
    // a text read through, and never holds it.
    if (::truncate(QFile::encodeName(fx.folder() + "/" + longName).constData(),
                   off_t(700) * 1000 * 1000) != 0)
        QSKIP("the scan folder's file system cannot hold a sparse file of 700 MB");
    fx.setOption("AUTO", "1");
    fx.answers.setDefaultKeys({Qt::Key_Return}, 1);
    fx.start();
    fx.scan();
    QStringList texts = fx.answers.texts();
    for (QString& text : texts)
        text = ScanTexts::withoutTime(text);
    // Opening the window may already have refused it, as the list's first file.
    while (!texts.isEmpty() && !texts.first().startsWith(QStringLiteral("Comparer")))
        texts.removeFirst();
    QCOMPARE(texts.mid(1), expected);
}

void TestScan::referenceLinkedToCandidateIsNotTrashed()
{
    ScanFixture fx;
    fx.write("w1.txt", kMail);
    // A symbolic link makes w2 the same file as w1, and so trivially equal to it in the automatic
    // scan.
    QVERIFY(QFile::link(fx.folder() + "/w1.txt", fx.folder() + "/w2.txt"));
    fx.setOption("AUTO", "1");
    fx.start();
    fx.answers.press(Qt::Key_Return).press(Qt::Key_Return);
    fx.scan();
    // w2 is w1 itself: moving w1 would leave no copy of the message.
    QCOMPARE(fx.filesInFolder(), (QStringList{"w1.txt", "w2.txt"}));
    QVERIFY(fx.filesInTrash().isEmpty());
}

void TestScan::clickOnCandidateDuringScanDoesNotChangeReference()
{
    ScanFixture fx;
    fx.write("x1.txt", kOther);
    fx.write("x2.txt", kMail);
    fx.write("x3.txt", kMail);
    fx.setOption("AUTO", "1");
    TForm1& form = fx.start();
    // While x3 is the reference, x1 is loaded into the reference pane by a click.
    atFirstCandidates(form, [&] {
        TJvFileListBox* list = form.JvFileListBox2();
        for (int i = 0; i < list->itemCount(); ++i) {
            // The click loads x1 into the reference pane, and the pane is then edited. The scan
            // must still compare against x3's file, so x2 is trashed and x1 kept.
            if (list->itemText(i) == "x1.txt")
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(i).center());
        }
        form.Memo1()->setPlainText(QStringLiteral("edited"));
    });
    fx.answers.press(Qt::Key_Return).press(Qt::Key_Return);
    fx.scan();
    QCOMPARE(fx.filesInFolder(), (QStringList{"x1.txt", "x3.txt"}));
    QCOMPARE(fx.filesInTrash(), QStringList{"x2.txt"});
}

void TestScan::randomFolders_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<quint32>("seed");
    // 3 modes × 2 answer styles × 3 seeds give 18 rows, each rebuilding the same folder from its
    // seed.
    for (int mode : {0, 1, 2}) {
        for (bool automatic : {true, false}) {
            for (quint32 seed : {11u, 23u, 37u}) {
                const QByteArray name = QStringLiteral("mode %1, %2, seed %3")
                                            .arg(mode)
                                            .arg(automatic ? "automatic" : "random manual answers")
                                            .arg(seed)
                                            .toLatin1();
                QTest::newRow(name.constData()) << mode << automatic << seed;
            }
        }
    }
}

namespace {

bool matchesPrefix(const QString& name, const QString& prefix)
{
    return name.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

void TestScan::randomFolders()
{
    QFETCH(int, mode);
    QFETCH(bool, automatic);
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    ScanFixture fx;
    const QStringList stems{"alpha", "Alpine", "beta", "LE monde", "Le mot", "zulu", "a", "b"};
    QSet<QString> used;
    QMap<QString, QString> textOf; // name -> comparison key by the independent model
    // Between 2 and 5 groups. Each holds 1 to 4 exact copies plus two near-copies, which must
    // never count as duplicates.
    const int groups = 2 + int(rng.bounded(4));
    for (int g = 0; g < groups; ++g) {
        const QString base =
            QStringLiteral("From: g%1@example.org\r\nSubject: Été %1\r\n\r\nCorps %2\r\n")
                .arg(g)
                .arg(rng.bounded(1000));
        const int copies = 1 + int(rng.bounded(4));
        for (int c = 0; c < copies + 2; ++c) {
            QString text = base;
            if (c >= copies) {
                // Near-duplicates: one character more, or one line break fewer.
                text = (c == copies) ? base + "x" : base.left(base.size() - 2);
            }
            QString name;
            // Redraws until the name is unused, so no file is written over and textOf keeps one
            // entry per file.
            do {
                name = stems[rng.bounded(int(stems.size()))] + QString::number(rng.bounded(100)) +
                       ".eml";
            } while (used.contains(name));
            used.insert(name);
            const QByteArray bytes = ScanTexts::randomEncoding(text, rng);
            fx.write(name, bytes);
            // The key comes from the bytes as encoded, so the model judges them as the scan would.
            textOf[name] = ScanModel::key(bytes);
        }
    }
    // Second names: symbolic links (some through a bind mount of the folder inside itself) and
    // hard links. A link is never the last copy of a text; two names of one file are one file.
    const QStringList plain = textOf.keys();
    QSet<QString> links;
    TempFolder scratchPlace;
    ScratchMount scratch(scratchPlace.path() + "/tmp", 64);
    const bool viewed = QDir(fx.folder()).mkdir("view") && scratch.isMounted() &&
                        scratch.bind(fx.folder(), fx.folder() + "/view");
    for (int l = int(rng.bounded(4)); l > 0; --l) {
        const QString to = plain[rng.bounded(int(plain.size()))];
        const QString name = "lien" + QString::number(l) + ".eml";
        const QString target =
            viewed && rng.bounded(2) ? fx.folder() + "/view/" + to : fx.folder() + "/" + to;
        QVERIFY(QFile::link(target, fx.folder() + "/" + name));
        textOf[name] = textOf[to];
        links.insert(name);
    }
    // Links to a copy outside the folder, named to come before or after the file they copy.
    TempFolder outside;
    for (int l = 1 + int(rng.bounded(2)); l > 0; --l) {
        const QString of = plain[rng.bounded(int(plain.size()))];
        // Names starting "a-" or "zulu-" sort before or after the files they copy, so the link
        // meets the real file both as reference and as candidate.
        const QString name =
            (rng.bounded(2) ? "a-copie" : "zulu-copie") + QString::number(l) + ".eml";
        // A copy of the bytes, left empty if the file cannot be opened.
        const QByteArray copied = [&] {
            QFile original(fx.folder() + "/" + of);
            return original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
        }();
        QVERIFY(QFile::link(outside.write("o" + QString::number(l) + ".eml", copied),
                            fx.folder() + "/" + name));
        textOf[name] = textOf[of];
        links.insert(name);
    }
    for (int h = int(rng.bounded(3)); h > 0; --h) {
        const QString to = plain[rng.bounded(int(plain.size()))];
        // Hard links are not added to links: as second names of a real file, they count as real
        // files themselves.
        const QString name = "alpha-second" + QString::number(h) + ".eml";
        QCOMPARE(::link(QFile::encodeName(fx.folder() + "/" + to).constData(),
                        QFile::encodeName(fx.folder() + "/" + name).constData()),
                 0);
        textOf[name] = textOf[to];
    }
    // stat follows symbolic links, so a link and its target compare as the same file by device and
    // inode.
    auto sameFile = [&](const QString& a, const QString& b) {
        struct stat sa;
        struct stat sb;
        return ::stat(QFile::encodeName(fx.folder() + "/" + a).constData(), &sa) == 0 &&
               ::stat(QFile::encodeName(fx.folder() + "/" + b).constData(), &sb) == 0 &&
               sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    };
    QSet<QString> realTexts;
    // Only names that are not symbolic links give the texts the folder must still hold once the
    // scan is done.
    for (auto it = textOf.cbegin(); it != textOf.cend(); ++it) {
        if (!links.contains(it.key()))
            realTexts.insert(it.value());
    }

    fx.setOption("MODE", QString::number(mode));
    fx.setOption("AUTO", automatic ? "1" : "0");
    TForm1& form = fx.start();
    fx.answers.press(Qt::Key_Return);
    // Manual questions get a random mix of "&Oui" and "&Non"; Return also closes the summary.
    fx.answers.setDefaultKeys(automatic ? QList<int>{Qt::Key_Return}
                                        : QList<int>{Qt::Key_O, Qt::Key_N, Qt::Key_Return},
                              seed);
    fx.scan();

    // Links count by name, whether they still lead anywhere or not.
    const QStringList remaining =
        QDir(fx.folder()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    const QStringList trashed =
        QDir(fx.trashFolder()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    // No name may vanish or be duplicated: each one is either still in the folder or in the trash.
    QCOMPARE(remaining.size() + trashed.size(), textOf.size());
    // Everything listed as a duplicate must be exactly what went to the trash.
    QCOMPARE(fx.duplicatesListed().size(), trashed.size());
    // Every file moved to the trash has an equal text still in the folder.
    for (const QString& t : trashed) {
        const QString text = textOf[t];
        QVERIFY2(std::any_of(remaining.begin(), remaining.end(),
                             [&](const QString& r) { return text == textOf[r]; }),
                 qPrintable(t));
    }
    // Every text a real file held is still held by a real file, never by a link alone.
    for (const QString& text : realTexts) {
        QVERIFY(std::any_of(remaining.begin(), remaining.end(), [&](const QString& r) {
            return !links.contains(r) && textOf[r] == text;
        }));
    }
    // Manual answers may keep duplicates at will, so only an automatic scan can be checked for
    // none remaining.
    if (!automatic)
        return;
    // After a full automatic scan no remaining candidate equals its reference.
    for (const QString& r : remaining) {
        // In mode 1 a candidate shares the reference's first letter. Mode 2's empty prefix matches
        // every name, and mode 0's prefix is computed below.
        const QString prefix = mode == 2 ? QString() : mode == 1 ? r.left(1) : QString();
        for (const QString& c : remaining) {
            // A real file is never the copy that goes beside a link.
            if (c == r || sameFile(c, r) || (links.contains(r) && !links.contains(c)))
                continue;
            const bool candidate = mode == 0 ? true : matchesPrefix(c, prefix);
            if (mode == 0) {
                // The fast mode's prefix is the letters at the start of the name.
                QRegularExpression re(QStringLiteral("^(LE )?([a-z]+)"),
                                      QRegularExpression::CaseInsensitiveOption);
                // For "LE monde12.eml", for example, the match is "LE monde", so only names
                // starting with that, in any case, are its candidates.
                const auto m = re.match(r);
                const QString p = m.hasMatch() ? m.captured(0) : r;
                if (!matchesPrefix(c, p))
                    continue;
            }
            if (candidate)
                QVERIFY2(textOf[r] != textOf[c], qPrintable(r + " ~ " + c));
        }
    }
    Q_UNUSED(form);
}

QTEST_MAIN(TestScan)
#include "tst_scan.moc"
