/*
 * Runs the whole program through RunTwindrop and checks what it leaves behind: its exit code, the
 * dialogs it raised, the style and icon of the window, and the settings file. Each test that needs
 * the window queues a zero-delay timer before the run; the timer fires once the message loop is
 * going, reads the visible TForm1 and closes it. The executable path is pointed into a temporary
 * folder, so the settings file is written there. init and cleanup reset the style manager, so no
 * test inherits another test's style.
 */
#include "app/StartUp.h"
#include "app/TForm1.h"
#include "base/AppTitle.h"
#include "settings/SettingsHelpers.h"
#include "style/TStyleManager.h"
#include "support/DialogAnswerer.h"
#include "support/TempFolder.h"
#include "widgets/TJvDirectoryEdit.h"
#include "widgets/TJvFileListBox.h"

#include <QApplication>
#include <QResource>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

// The program's start from the application object to the end of its message loop.
class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Reset before and after each test, so a style loaded by one run does not carry over to the
    // next.
    void init() { TStyleManager::resetForTesting(); }
    void cleanup()
    {
        TStyleManager::resetForTesting();
        SetExecutablePathForTesting(QString());
    }

    void brokenStyleIsReportedAndEndsBeforeTheWindow();
    void startsStyledAndEndsWithTheWindow();
    void startsOnTheFolderGiven_data();
    void startsOnTheFolderGiven();
};

void TestStartUp::brokenStyleIsReportedAndEndsBeforeTheWindow()
{
    // The resource file holds a style that fails to load. The run must report it in one dialog,
    // answered with Return, exit with 1 and never create the main window.
    const QString rcc = QStringLiteral(TEST_RCC_FOLDER "/one_broken.rcc");
    QVERIFY(QResource::registerResource(rcc));
    const auto unregister = qScopeGuard([&] { QResource::unregisterResource(rcc); });
    DialogAnswerer answers;
    answers.press(Qt::Key_Return);

    QCOMPARE(RunTwindrop(), 1);
    QCOMPARE(answers.texts(),
             QStringList{QStringLiteral("Impossible de charger le style 'BROKEN1'")});
    QCOMPARE(answers.captions(), QStringList{ApplicationTitle()});
    QCOMPARE(answers.pending(), 0);
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TForm1*>(window));
}

void TestStartUp::startsStyledAndEndsWithTheWindow()
{
    TempFolder home;
    SetExecutablePathForTesting(home.filePath(QStringLiteral("twindrop")));
    bool styledWhenShown = false;
    // Fires only once the message loop inside RunTwindrop has started and the window is shown.
    // Closing the window is what lets the run end, so it can return 0.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<TForm1*>(window); form && form->isVisible()) {
                styledWhenShown = !TStyleManager::isSystemStyleActive();
                form->close();
            }
        }
    });
    QCOMPARE(RunTwindrop(), 0);
    QVERIFY(styledWhenShown);
    // Docks and task bars match the window to its menu entry, and show the program's icon.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("io.github.twindrop.Twindrop"));
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(!icon.availableSizes().isEmpty());
    const QImage image = icon.pixmap(48, 48).toImage();
    QCOMPARE(image.size(), QSize(48, 48));
    QVERIFY2(image.pixelColor(24, 24).alpha() > 0, "the icon is blank");
    // The close saved the settings beside the executable.
    QVERIFY(QFile::exists(home.filePath(QStringLiteral("twindrop.INI"))));
}

void TestStartUp::startsOnTheFolderGiven_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("relative");
    QTest::newRow("a folder, as a file manager passes it") << QString() << false;
    QTest::newRow("a folder relative to the current folder") << QString() << true;
    QTest::newRow("a file stands for its folder") << QStringLiteral("b.eml") << false;
}

void TestStartUp::startsOnTheFolderGiven()
{
    QFETCH(QString, given);
    QFETCH(bool, relative);
    TempFolder home;
    TempFolder mails;
    mails.write(QStringLiteral("a.eml"), "Bonjour\r\n");
    mails.write(QStringLiteral("b.eml"), "Salut\r\n");
    SetExecutablePathForTesting(home.filePath(QStringLiteral("twindrop")));
    const QString ini = home.filePath(QStringLiteral("twindrop.INI"));
    // The stored folder is the home folder, not the mails folder, so a match later shows that the
    // argument took precedence over the settings.
    const QByteArray stored = "[OPTIONS]\r\nDOSSIER=" + QFile::encodeName(home.path()) + "\r\n";
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
    }
    // For the file row the argument is mails/b.eml, and the window must still show the mails
    // folder itself.
    QString argument = given.isEmpty() ? mails.path() : mails.filePath(given);
    const QString before = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    if (relative) {
        // The current folder becomes the parent of the mails folder, and the argument becomes only
        // its last name: for example "/tmp/x/mails" gives the current folder "/tmp/x" and the
        // argument "mails".
        QDir::setCurrent(QFileInfo(mails.path()).path());
        argument = QFileInfo(mails.path()).fileName();
    }
    QString shownFolder;
    QStringList listed;
    QByteArray iniWhileOpen;
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<TForm1*>(window); form && form->isVisible()) {
                shownFolder = form->JvDirectoryEdit1()->directory();
                for (int i = 0; i < form->JvFileListBox1()->itemCount(); ++i)
                    listed << form->JvFileListBox1()->itemText(i);
                QFile file(ini);
                if (file.open(QIODevice::ReadOnly))
                    iniWhileOpen = file.readAll();
                form->close();
            }
        }
    });
    QCOMPARE(RunTwindrop(argument), 0);
    QCOMPARE(shownFolder, mails.path());
    QCOMPARE(listed, (QStringList{QStringLiteral("a.eml"), QStringLiteral("b.eml")}));
    // The settings file changes at the close, as ever, and not before.
    QCOMPARE(iniWhileOpen, stored);
    // After the close, the given folder replaces the stored one.
    QCOMPARE(IniReadString(QStringLiteral("OPTIONS"), QStringLiteral("DOSSIER"), QString(), ini),
             mails.path());
}

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
