#include "app/ScanRun.h"
#include "ScanFixture.h"

#include "dialogs/SystemSound.h"
#include "shell/RecycleBin.h"

#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

// The warnings the window shows when the trash does not take a duplicate: their words, their
// buttons, what each button does, and the window as it is once the scan is over.
class TestScanWarnings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fileNotMovedIsNamedWithItsReason();
    void unwritableTrash_data();
    void unwritableTrash();
};

namespace {

const QByteArray kMail = "From: a@example.org\r\nSubject: Réunion\r\n\r\nÀ demain.\r\n";

bool rewrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

void TestScanWarnings::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    SetSoundRecorder([](unsigned) {});
}

void TestScanWarnings::cleanup()
{
    RecycleBinSeam::trashOpened = {};
}

void TestScanWarnings::fileNotMovedIsNamedWithItsReason()
{
    ScanFixture fx;
    const QString x1 = fx.write("x1.txt", kMail);
    fx.write("x2.txt", kMail);
    fx.setOption("MODE", "0");
    fx.setOption("AUTO", "1");
    TForm1& form = fx.start();
    // The candidate is replaced by another file once the trash is ready, just before the rename.
    bool fired = false;
    RecycleBinSeam::trashOpened = [&](const QString&) {
        if (std::exchange(fired, true))
            return;
        QVERIFY(QFile::remove(x1));
        QVERIFY(rewrite(x1, "Un autre message.\r\n"));
    };
    fx.answers.setDefaultKeys({Qt::Key_Return}, 1);
    fx.scan();

    QVERIFY(fired);
    const QStringList texts = fx.answers.texts();
    QVERIFY2(texts.size() >= 3, qPrintable(texts.join("\n---\n")));
    QVERIFY2(texts[1].startsWith(
                 QStringLiteral("Impossible de placer le fichier \"%1\" dans la corbeille.\r\n")
                     .arg(x1)),
             qPrintable(texts[1]));
    QVERIFY2(texts[1].contains(QStringLiteral("remplacé")), qPrintable(texts[1]));
    QVERIFY2(texts[1].endsWith(QStringLiteral("\r\nLe fichier reste à sa place.")),
             qPrintable(texts[1]));
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button1"))->text(),
             QStringLiteral("Comparer"));
}

void TestScanWarnings::unwritableTrash_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("analysed");
    // Two pairs; each duplicate is found from both sides. No trash can be had for any of them:
    // that is told once.
    QTest::newRow("OK on the warning goes on to the end") << int(Qt::Key_Return) << 4 << 4;
    // y2's pass, the first, was through when its one duplicate was refused.
    QTest::newRow("Escape on the warning ends the scan") << int(Qt::Key_Escape) << 1 << 1;
}

void TestScanWarnings::unwritableTrash()
{
    QFETCH(int, key);
    QFETCH(int, found);
    QFETCH(int, analysed);
    ScanFixture fx;
    fx.write("x1.txt", kMail);
    fx.write("x2.txt", kMail);
    fx.write("y1.txt", "Autre chose.\r\n");
    fx.write("y2.txt", "Autre chose.\r\n");
    // A file where the trash should be: it can never be created.
    QVERIFY(rewrite(fx.dataHome() + "/Trash", "pas un dossier"));
    fx.setOption("MODE", "0");
    fx.setOption("AUTO", "1");
    TForm1& form = fx.start();
    fx.answers.press(Qt::Key_Return); // Comparer 4 fichiers ?
    fx.answers.press(key);
    fx.answers.press(Qt::Key_Return); // summary
    fx.answers.setDefaultKeys({Qt::Key_Escape}, 1);
    fx.scan();

    const QStringList texts = fx.answers.texts();
    QCOMPARE(texts.size(), 3);
    QVERIFY2(
        texts[1].startsWith("Aucun doublon de ce dossier ne peut être placé dans la corbeille."),
        qPrintable(texts[1]));
    QCOMPARE(fx.answers.buttons()[1], (QStringList{"OK", "Annuler"}));
    QCOMPARE(ScanTexts::withoutTime(texts.last()),
             (ScanTexts::Summary{4, analysed, 0, 0, 0, found}.text()));
    QCOMPARE(form.scan()->summary().found, found);
    QCOMPARE(fx.filesInFolder(), (QStringList{"x1.txt", "x2.txt", "y1.txt", "y2.txt"}));
    QCOMPARE(fx.duplicatesListed(), QStringList());
}

QTEST_MAIN(TestScanWarnings)
#include "tst_scanwarnings.moc"
