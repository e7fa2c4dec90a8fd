#include "app/ScanRun.h"
#include "ScanFixture.h"

#include "app/TwindropApplication.h"
#include "base/AppTitle.h"
#include "dialogs/SystemSound.h"
#include "shell/RecycleBin.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

// The warnings the window shows when the trash does not take a duplicate or a file cannot be
// loaded: their words, captions and buttons, what each button does, and the window as it is once
// the scan is over.
class TestScanWarnings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fileNotMovedIsNamedWithItsReason();
    void warningAfterTheQuestion();
    void errorThatEndsTheScan();
    void unwritableTrash_data();
    void unwritableTrash();
};

namespace {

const QByteArray kMail = "From: a@example.org\r\nSubject: Réunion\r\n\r\nÀ demain.\r\n";
constexpr qint64 kTwoGiB = qint64(2) * 1024 * 1024 * 1024;

bool rewrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Runs a callback once, inside the scan, the first time it counts a duplicate (with its beep).
void atFirstBeep(TForm1& form, std::function<void()> action)
{
    auto fired = std::make_shared<bool>(false);
    SetSoundRecorder([=](unsigned) {
        if (!std::exchange(*fired, true))
            action();
    });
    form.findChild<QAction*>(QStringLiteral("chk_BEEP"))->setChecked(true);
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
    SetSoundRecorder([](unsigned) {});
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

// The question shows both names on lines of their own; the warning that follows it names the
// file and its reason, and the scan goes on to the next question.
void TestScanWarnings::warningAfterTheQuestion()
{
    ScanFixture fx;
    const QString x1 = fx.write("x1.txt", kMail);
    fx.write("x2.txt", kMail);
    fx.write("a1.txt", "Autre chose.\r\n");
    fx.write("a2.txt", "Autre chose.\r\n");
    fx.setOption("MODE", "0");
    fx.setOption("AUTO", "0");
    TForm1& form = fx.start();
    fx.answers.press(Qt::Key_Return); // Comparer 4 fichiers ?
    fx.answers.inspect([&](QDialog*) { QVERIFY(QFile::remove(x1)); });
    fx.answers.press(Qt::Key_O);      // x2 finds x1: "&Oui"
    fx.answers.press(Qt::Key_Return); // the warning
    fx.answers.press(Qt::Key_O);      // a2 finds a1: "&Oui"
    fx.answers.press(Qt::Key_Return); // summary
    fx.answers.setDefaultKeys({Qt::Key_Escape}, 1);
    fx.scan();

    QStringList texts = fx.answers.texts();
    QCOMPARE(texts.size(), 5);
    QVERIFY2(texts[1].contains("x2.txt\r\n&&\r\nx1.txt"), qPrintable(texts[1]));
    QVERIFY2(texts[2].startsWith(
                 QStringLiteral("Impossible de placer le fichier \"%1\" dans la corbeille.\r\n"
                                "Impossible d'ouvrir le fichier")
                     .arg(x1)),
             qPrintable(texts[2]));
    QVERIFY2(texts[2].endsWith(QStringLiteral("\r\nLe fichier reste à sa place.")),
             qPrintable(texts[2]));
    QCOMPARE(fx.answers.captions()[2], QStringLiteral("Avertissement"));
    QCOMPARE(fx.answers.buttons()[2], (QStringList{"OK", "Annuler"}));
    QVERIFY2(texts[3].contains("a2.txt\r\n&&\r\na1.txt"), qPrintable(texts[3]));
    QCOMPARE(ScanTexts::withoutTime(texts[4]), ScanTexts::summary(4, 2, 1));
    QCOMPARE(form.statusText(3), QStringLiteral("2"));
    QCOMPARE(fx.duplicatesListed(), QStringList{"a1.txt"});
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button1"))->text(),
             QStringLiteral("Comparer"));
}

// A file grown past what the loader reads ends the scan through the general error report, with
// no summary, and the window is ready for another scan.
void TestScanWarnings::errorThatEndsTheScan()
{
    ScanFixture fx;
    for (const char* name : {"k1.txt", "k2.txt", "k3.txt", "k4.txt"})
        fx.write(name, kMail);
    const QString big = fx.folder() + "/k2.txt";
    {
        QFile probe(fx.folder() + "/.sparse-probe");
        const bool ok = probe.open(QIODevice::WriteOnly) && probe.resize(kTwoGiB);
        probe.remove();
        if (!ok)
            QSKIP("The temporary folder's file system cannot hold a sparse file of 2 GiB.");
    }
    fx.setOption("MODE", "0");
    fx.setOption("AUTO", "1");
    TForm1& form = fx.start();
    // k4's pass finds k3 first; k2 has grown when its turn comes.
    atFirstBeep(form, [&] { QVERIFY(QFile::resize(big, kTwoGiB)); });
    fx.answers.setDefaultKeys({Qt::Key_Return}, 1);
    fx.scan();

    QCOMPARE(fx.answers.texts(),
             (QStringList{"Comparer 4 fichiers ?", "Impossible d'ouvrir le fichier \"" + big +
                                                       "\". Le fichier fait 2 Go ou plus."}));
    QCOMPARE(fx.answers.captions().last(), ApplicationTitle());
    QCOMPARE(fx.duplicatesListed(), QStringList{"k3.txt"});
    QCOMPARE(form.statusText(3), QStringLiteral("1"));
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button1"))->text(),
             QStringLiteral("Comparer"));
    QVERIFY(!form.findChild<QWidget*>(QStringLiteral("Panel_GAUGE"))->isVisible());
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
    // y2's pass comes first and finds y1.
    QVERIFY2(texts[1].endsWith(QStringLiteral("\r\nLes doublons restent à leur place, à commencer "
                                              "par \"%1/y1.txt\" ; l'analyse continue sans le "
                                              "signaler de nouveau.")
                                   .arg(fx.folder())),
             qPrintable(texts[1]));
    QCOMPARE(fx.answers.buttons()[1], (QStringList{"OK", "Annuler"}));
    QCOMPARE(ScanTexts::withoutTime(texts.last()),
             (ScanTexts::Summary{4, analysed, 0, 0, 0, found}.text()));
    QCOMPARE(form.scan()->summary().found, found);
    QCOMPARE(fx.filesInFolder(), (QStringList{"x1.txt", "x2.txt", "y1.txt", "y2.txt"}));
    QCOMPARE(fx.duplicatesListed(), QStringList());
}

int main(int argc, char** argv)
{
    // The application's own, so that an error leaving the scan reaches the general error report.
    TwindropApplication app(argc, argv);
    TestScanWarnings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_scanwarnings.moc"
