/*
 * Each generated row builds a folder and its model, runs the model first to get the expected
 * trace, then starts the window with the same mode, automatic flag and mask. It queues the model's
 * keys as dialog answers and scans. The dialog texts, trash contents, files left, listed
 * duplicates and found count are each compared with that trace. modelSelfChecks first pins the
 * model's own content key, mask matching and name prefix on fixed cases.
 */
#include "GeneratedFolder.h"
#include "ScanFixture.h"
#include "ScanModel.h"

#include "app/ScanRun.h"
#include "dialogs/SystemSound.h"
#include "support/ScratchMount.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <dirent.h>
#include <unistd.h>

// The whole window against a small independent model of the scan, on many generated folders:
// every dialog in order with its text, the files moved, the duplicates listed and counted.
class TestScanDiff : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void modelSelfChecks_data();
    void modelSelfChecks();
    void sameAsModel_data();
    void sameAsModel();
};

void TestScanDiff::initTestCase()
{
    // Test mode sends standard writable locations to test-only folders, away from the user's real
    // ones.
    QStandardPaths::setTestModeEnabled(true);
    // Sound requests go to a recorder that drops them.
    SetSoundRecorder([](unsigned) {});
}

void TestScanDiff::modelSelfChecks_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("case and line breaks") << QByteArray("ABC\r\n") << QByteArray("abc\n") << true;
    QTest::newRow("utf-8 mark and windows-1252")
        << QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9") << QByteArray("\xE9t\xE9") << true;
    // UTF-16 with each byte order mark, one little-endian lowercase and one big-endian uppercase,
    // must give the same key.
    QTest::newRow("utf-16 both orders") << QByteArray("\xFF\xFE"
                                                      "a\0",
                                                      4)
                                        << QByteArray("\xFE\xFF\0A", 4) << true;
    QTest::newRow("final line break counts") << QByteArray("abc") << QByteArray("abc\n") << false;
    // After the two-byte mark, five bytes leave one odd byte, and the rows differ only there, so
    // that byte must count.
    QTest::newRow("odd byte counts") << QByteArray("\xFF\xFE"
                                                   "A\0B",
                                                   5)
                                     << QByteArray("\xFF\xFE"
                                                   "A\0C",
                                                   5)
                                     << false;
}

void TestScanDiff::modelSelfChecks()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, equal);
    QCOMPARE(ScanModel::key(a) == ScanModel::key(b), equal);
    QVERIFY(ScanModel::maskMatches("A*", "ABC"));
    QVERIFY(!ScanModel::maskMatches("*?X", "AXX"));
    QCOMPARE(ScanModel::prefix("Le Monde 12.txt", 0), QStringLiteral("Le Monde"));
    QCOMPARE(ScanModel::prefix("LE 123.txt", 0), QStringLiteral("LE"));
    QCOMPARE(ScanModel::prefix("éclair.txt", 0), QStringLiteral("éclair.txt"));
}

void TestScanDiff::sameAsModel_data()
{
    GeneratedFolder::addRows(6, 7919u);
}

void TestScanDiff::sameAsModel()
{
    QFETCH(int, mode);
    QFETCH(bool, automatic);
    QFETCH(quint32, seed);
    ScanFixture fx;
    GeneratedFolder generated(fx.folder(), seed, mode, automatic);
    // A folder that cannot be generated on this machine skips the row rather than failing it.
    if (!generated.skipped.isEmpty())
        QSKIP(qPrintable(generated.skipped));
    const ScanModel& model = generated.model;
    const ScanModel::Trace expected = model.run();

    // Taken before the scan so the expected remainder is this list with each moved name removed
    // once.
    const QStringList before = GeneratedFolder::entriesOf(fx.folder());
    fx.setOption("MODE", QString::number(mode));
    fx.setOption("AUTO", automatic ? "1" : "0");
    fx.setOption("MASQUE", model.mainMask);
    TForm1& form = fx.start();
    // Each press answers the next dialog in the model's order.
    for (int key : expected.keys)
        fx.answers.press(key);
    // Should the window show more dialogs than the model, they are answered and told apart.
    fx.answers.setDefaultKeys({Qt::Key_Escape}, 1);
    fx.scan();

    QStringList texts = fx.answers.texts();
    for (QString& text : texts)
        text = ScanTexts::withoutTime(text);
    QCOMPARE(texts, expected.dialogs);
    QStringList moved = GeneratedFolder::entriesOf(fx.trashFolder());
    QCOMPARE(moved, expected.moved);
    QStringList left = before;
    for (const QString& name : expected.moved)
        left.removeOne(name);
    QCOMPARE(GeneratedFolder::entriesOf(fx.folder()), left);
    QCOMPARE(fx.duplicatesListed(), expected.listed);
    QCOMPARE(form.scan()->summary().found, expected.found);
    // Status panel 3 must show the same count as the summary.
    QCOMPARE(form.statusText(3), QString::number(expected.found));
}

QTEST_MAIN(TestScanDiff)
#include "tst_scandiff.moc"
