/*
 * Checks what TForm1 restores from its settings file when it is created and what it writes on the
 * INI_SAVE action and on close. Each test gets two fresh folders. The first holds the executable
 * path, so its twindrop.INI is the default settings file; the second stands for a mail folder
 * holding a single a.txt. start() builds and shows the form, which reads the settings then, so
 * tests write the file first and start the form afterwards. write() replaces the default file, and
 * cleanup destroys the form before clearing the overrides.
 */
#include "app/TForm1.h"
#include "desktop/FormGeometry.h"
#include "settings/SettingsHelpers.h"
#include "support/DialogAnswerer.h"
#include "support/TempFolder.h"
#include "widgets/TJvDirectoryEdit.h"
#include "widgets/TJvFileListBox.h"
#include "widgets/TMemo.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

namespace {
// Empty when the file cannot be opened, so a missing file fails the comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// What the window restores when it is created and saves when asked and when it closes.
class TestPersistence : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noFileGivesDefaultsAndCreatesNothing();
    void readOnlyExecutableFolder_data();
    void readOnlyExecutableFolder();
    void firstSaveLayout();
    void secondSaveWritesSameBytes();
    void saveKeepsForeignLines();
    void restoredMode_data();
    void restoredMode();
    void restoredAuto_data();
    void restoredAuto();
    void restoredMask_data();
    void restoredMask();
    void missingFolderReportedAndRestoreGoesOn();
    void heightsAreBounded_data();
    void heightsAreBounded();
    void unwritableFileReportedAndWindowStillCloses_data();
    void unwritableFileReportedAndWindowStillCloses();

private:
    // The default settings file, beside the executable path set in init.
    QString iniPath() const { return m_home->filePath(QStringLiteral("twindrop.INI")); }
    TForm1& start();
    void write(const QByteArray& content);

    std::unique_ptr<TempFolder> m_home;
    std::unique_ptr<TempFolder> m_mails;
    std::unique_ptr<TForm1> m_form;
};

void TestPersistence::initTestCase()
{
    // Standard locations point to test folders, so the configuration location the tests probe and
    // clear is not the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestPersistence::init()
{
    m_home = std::make_unique<TempFolder>();
    m_mails = std::make_unique<TempFolder>();
    m_mails->write(QStringLiteral("a.txt"), "x");
    SetExecutablePathForTesting(m_home->filePath(QStringLiteral("twindrop")));
    SetWorkAreaForTesting(QRect(0, 0, 1920, 1040));
}

void TestPersistence::cleanup()
{
    m_form.reset();
    SetExecutablePathForTesting(QString());
    SetWorkAreaForTesting(std::nullopt);
}

TForm1& TestPersistence::start()
{
    m_form = std::make_unique<TForm1>();
    m_form->show();
    // A window that is not exposed only raises a warning; the test goes on with the form as it is.
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        qWarning("window not exposed");
    return *m_form;
}

void TestPersistence::write(const QByteArray& content)
{
    m_home->write(QStringLiteral("twindrop.INI"), content);
}

void TestPersistence::noFileGivesDefaultsAndCreatesNothing()
{
    // The default folder is the executable's: it holds nothing matching "*.*" but the test files.
    TForm1& form = start();
    // With no file, the folder is the executable's, here the temporary home folder.
    QCOMPARE(form.JvDirectoryEdit1()->text(), m_home->path());
    QCOMPARE(form.JvFileListBox1()->directory(), m_home->path());
    QCOMPARE(form.Edit1()->text(), QStringLiteral("*.*"));
    // The list's mask is the edit text with "*" appended, so "*.*" becomes "*.**".
    QCOMPARE(form.JvFileListBox1()->mask(), QStringLiteral("*.**"));
    QVERIFY(!form.findChild<QCheckBox*>(QStringLiteral("chk_AUTO"))->isChecked());
    QCOMPARE(form.radioGroupIndex(), 0);
    // 160 is the default height of each lower control, the same value a first save writes under
    // [HAUTEUR].
    QCOMPARE(form.JvFileListBox2()->height(), 160);
    QCOMPARE(form.Memo2()->height(), 160);
    QCOMPARE(form.ListBox1()->height(), 160);
    // Reading the defaults must not create the file.
    QVERIFY(!QFile::exists(iniPath()));
}

void TestPersistence::readOnlyExecutableFolder_data()
{
    QTest::addColumn<bool>("fileBeside");
    QTest::newRow("no settings file beside it starts in the home folder") << false;
    QTest::newRow("a settings file beside it keeps the executable's folder") << true;
}

// The executable's folder cannot be written (an installed twindrop); the settings file names
// no folder.
void TestPersistence::readOnlyExecutableFolder()
{
    QFETCH(bool, fileBeside);
    // bin stands for an installed program's folder, and programme.txt leaves a file in it.
    const QString bin = m_home->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkdir(bin));
    m_home->write(QStringLiteral("bin/programme.txt"), "x");
    if (fileBeside)
        m_home->write(QStringLiteral("bin/twindrop.INI"), "[OPTIONS]\nAUTO=0\n");
    SetExecutablePathForTesting(bin + QStringLiteral("/twindrop"));
    // Read and execute only, so no file can be created in bin. The guard gives write permission
    // back so that the temporary folder can be removed.
    QVERIFY(QFile::setPermissions(bin, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto reopen = qScopeGuard([&] {
        QFile::setPermissions(bin, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    });
    const QByteArray home = qgetenv("HOME");
    const auto homeBack = qScopeGuard([&] { qputenv("HOME", home); });
    // HOME is moved to the mail folder, so the home folder the test expects is one it controls;
    // the guard restores the old value.
    qputenv("HOME", QFile::encodeName(m_mails->path()));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Clears any configuration left by an earlier row, so only a file beside the program can be
    // found.
    QDir(config).removeRecursively();
    // The settings path lies in bin only when a file exists there.
    QCOMPARE(IniFilePath().startsWith(bin), fileBeside);

    TForm1& form = start();
    // Without a file beside the program, the form starts in HOME, here the mail folder, rather
    // than in the unwritable program folder.
    const QString folder = fileBeside ? bin : m_mails->path();
    QCOMPARE(form.JvDirectoryEdit1()->text(), folder);
    QCOMPARE(form.JvFileListBox1()->directory(), fileBeside ? bin : m_mails->path());
}

void TestPersistence::firstSaveLayout()
{
    TForm1& form = start();
    form.JvDirectoryEdit1()->setDirectory(m_mails->path());
    // The window's save action, triggered as the user would trigger it.
    form.findChild<QAction*>(QStringLiteral("INI_SAVE"))->trigger();
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Two lines for the geometry section plus nine for the options and heights; the split skips
    // empty lines.
    QCOMPARE(lines.size(), 11);
    QCOMPARE(lines[0], QStringLiteral("[twindrop]"));
    QVERIFY(lines[1].startsWith("Form1="));
    // The frame values depend on the platform, so only the four pieces are counted.
    QCOMPARE(lines[1].mid(6).split(':').size(), 4);
    QCOMPARE(lines.mid(2),
             (QStringList{"[OPTIONS]", "DOSSIER=" + m_mails->path(), "MASQUE=*.*", "AUTO=0",
                          "MODE=0", "[HAUTEUR]", "LISTE=160", "MEMO=160", "DOUBLON=160"}));
}

void TestPersistence::secondSaveWritesSameBytes()
{
    // Written to the default file before the form starts, so the form opens on the mail folder.
    IniWriteString("OPTIONS", "DOSSIER", m_mails->path());
    TForm1& form = start();
    form.findChild<QAction*>(QStringLiteral("INI_SAVE"))->trigger();
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();
    form.findChild<QAction*>(QStringLiteral("INI_SAVE"))->trigger();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A second save over the file from the first must leave every byte the same.
    QCOMPARE(file.readAll(), first);
}

void TestPersistence::saveKeepsForeignLines()
{
    // A comment, an unknown section and an unknown key in a known section, all of which the save
    // must keep.
    write("; notes of mine\n[Autre]\ncle=valeur\n[OPTIONS]\nDOSSIER=" + m_mails->path().toUtf8() +
          "\nINCONNU=42\n");
    TForm1& form = start();
    form.findChild<QAction*>(QStringLiteral("INI_SAVE"))->trigger();
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The lines before the rewritten values stay at the top, in their order.
    QVERIFY(text.startsWith("; notes of mine\n[Autre]\ncle=valeur\n[OPTIONS]\n"));
    QVERIFY(text.contains("INCONNU=42\n"));
    QVERIFY(text.contains("MASQUE=*.*"));
}

void TestPersistence::restoredMode_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("index");
    // A value above the range selects the last of the modes, index 2.
    QTest::newRow("7 selects the last mode") << QByteArray("7") << 2;
    // A negative value gives -1, with no button checked.
    QTest::newRow("-5 selects no mode") << QByteArray("-5") << -1;
    // A non-number leaves the default mode, 0.
    QTest::newRow("abc keeps the current mode") << QByteArray("abc") << 0;
    QTest::newRow("1 selects mode 1") << QByteArray("1") << 1;
}

void TestPersistence::restoredMode()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, index);
    write("[OPTIONS]\nDOSSIER=" + m_mails->path().toUtf8() + "\nMODE=" + stored + "\n");
    QCOMPARE(start().radioGroupIndex(), index);
}

void TestPersistence::restoredAuto_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("checked");
    // Any nonzero integer, negative ones included, checks the box.
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("2") << QByteArray("2") << true;
    QTest::newRow("-1") << QByteArray("-1") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    // A value that is not a number leaves the box unchecked, as 0 does.
    QTest::newRow("abc") << QByteArray("abc") << false;
}

void TestPersistence::restoredAuto()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, checked);
    write("[OPTIONS]\nDOSSIER=" + m_mails->path().toUtf8() + "\nAUTO=" + stored + "\n");
    QCOMPARE(start().findChild<QCheckBox*>(QStringLiteral("chk_AUTO"))->isChecked(), checked);
}

void TestPersistence::restoredMask_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("mask");
    // The stored text goes into the edit, and the list mask is that text with "*" appended.
    QTest::newRow("the initial text") << QByteArray("*.*") << "*.**";
    QTest::newRow("a year") << QByteArray("2019") << "2019*";
}

void TestPersistence::restoredMask()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, mask);
    write("[OPTIONS]\nDOSSIER=" + m_mails->path().toUtf8() + "\nMASQUE=" + stored + "\n");
    QCOMPARE(start().JvFileListBox1()->mask(), mask);
}

void TestPersistence::missingFolderReportedAndRestoreGoesOn()
{
    const QString gone = m_mails->path() + "/parti";
    write("[OPTIONS]\nDOSSIER=" + gone.toUtf8() +
          "\nMASQUE=2019\nAUTO=1\nMODE=2\n[HAUTEUR]\nMEMO=120\n");
    DialogAnswerer answers;
    // The error dialog raised at start is answered with Return, so the test can go on.
    answers.press(Qt::Key_Return);
    TForm1& form = start();
    QTRY_COMPARE(answers.texts().size(), 1);
    // Exactly one message, the system's file-not-found text.
    QCOMPARE(answers.texts()[0], QStringLiteral("Impossible de trouver le fichier spécifié."));
    // The missing folder stays in the edit and is not replaced by a default.
    QCOMPARE(form.JvDirectoryEdit1()->text(), gone);
    // The other values were restored all the same.
    QCOMPARE(form.Edit1()->text(), QStringLiteral("2019"));
    QVERIFY(form.findChild<QCheckBox*>(QStringLiteral("chk_AUTO"))->isChecked());
    QCOMPARE(form.radioGroupIndex(), 2);
    QCOMPARE(form.Memo2()->height(), 120);
}

void TestPersistence::heightsAreBounded_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("fits");
    // Each row stores the same height for all three lower controls, and the layout must still keep
    // every control within bounds.
    QTest::newRow("zero") << 0 << true;
    QTest::newRow("negative") << -40 << true;
    QTest::newRow("huge") << 100000 << true;
    QTest::newRow("ordinary") << 200 << true;
}

void TestPersistence::heightsAreBounded()
{
    QFETCH(int, stored);
    write("[OPTIONS]\nDOSSIER=" + m_mails->path().toUtf8() + "\n[HAUTEUR]\nLISTE=" +
          QByteArray::number(stored) + "\nMEMO=" + QByteArray::number(stored) +
          "\nDOUBLON=" + QByteArray::number(stored) + "\n");
    TForm1& form = start();
    // Each lower control must keep at least 30 pixels and end inside its column.
    for (QWidget* lower :
         {static_cast<QWidget*>(form.JvFileListBox2()), static_cast<QWidget*>(form.Memo2()),
          static_cast<QWidget*>(form.ListBox1())}) {
        QVERIFY2(lower->height() >= 30, qPrintable(lower->objectName()));
        const QWidget* column = lower->parentWidget();
        QVERIFY2(lower->geometry().bottom() <= column->rect().bottom(),
                 qPrintable(lower->objectName()));
    }
    // The controls above keep room too.
    QVERIFY(form.JvFileListBox1()->height() >= 30);
    QVERIFY(form.Memo1()->height() >= 30);
    QVERIFY(form.findChild<QPushButton*>(QStringLiteral("Button1"))->height() >= 25);
    // An ordinary value is kept exactly.
    if (stored == 200)
        QCOMPARE(form.Memo2()->height(), 200);
}

void TestPersistence::unwritableFileReportedAndWindowStillCloses_data()
{
    QTest::addColumn<bool>("configWritable");
    QTest::newRow("saved to the configuration folder instead, read from there next time") << true;
    QTest::newRow("configuration folder unwritable too: reported, the window still closes")
        << false;
}

// A settings file beside the program that cannot be written (a shared copy).
void TestPersistence::unwritableFileReportedAndWindowStillCloses()
{
    QFETCH(bool, configWritable);
    // The shared file, which must still hold these bytes after the window closes.
    const QByteArray shared = "[OPTIONS]\nDOSSIER=" + m_mails->path().toUtf8() + "\n";
    write(shared);
    // Read-only for owner and group, so the save beside the program fails.
    QVERIFY(QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::ReadGroup));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir(config).removeRecursively();
    // The configuration path may be a file or a folder left by the previous row; both are removed
    // now and again after the test.
    QFile::remove(config);
    const auto clean = qScopeGuard([&] {
        QFile::remove(config);
        QDir(config).removeRecursively();
    });
    if (!configWritable) {
        // A file where the folder would go.
        QVERIFY(QDir().mkpath(QFileInfo(config).absolutePath()));
        QFile blocker(config);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QString copy = config + QStringLiteral("/twindrop.INI");

    TForm1& form = start();
    QCOMPARE(form.JvDirectoryEdit1()->text(), m_mails->path());
    DialogAnswerer answers;
    // Dialogs raised during close are answered with Return.
    answers.setDefaultKeys({Qt::Key_Return}, 1);
    form.Edit1()->setText(QStringLiteral("*.eml"));
    form.close();
    QVERIFY(!form.isVisible());
    // The read-only file is left untouched in both cases.
    QCOMPARE(readAll(iniPath()), shared);
    if (!configWritable) {
        // The reported path is the configuration copy, so the copy is tried after the save beside
        // the program fails.
        QCOMPARE(answers.texts(), QStringList{"Impossible d'écrire dans " + copy + "."});
        return;
    }
    QCOMPARE(answers.texts(), QStringList());
    // The configuration copy is now the settings file, so the next start reads from there.
    QCOMPARE(IniFilePath(), copy);
    QCOMPARE(IniReadString(QStringLiteral("OPTIONS"), QStringLiteral("DOSSIER"), QString()),
             m_mails->path());
    // The copy holds the folder from the shared file and the mask changed just before close.
    QCOMPARE(IniReadString(QStringLiteral("OPTIONS"), QStringLiteral("MASQUE"), QString()),
             QStringLiteral("*.eml"));
}

QTEST_MAIN(TestPersistence)
#include "tst_persistence.moc"
