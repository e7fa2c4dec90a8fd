/*
 * Tests the help menu and the about box. One test checks that "&Aide" comes last on the menu bar
 * and that its single action opens a dialog with the expected caption, which one Return press
 * accepts. The other checks the box's lines: name, version, licence, and the journal and
 * fingerprint cache locations. It uses a state folder whose name holds "&" and markup, which must
 * be shown and read verbatim. Each test redirects either the settings location or XDG_STATE_HOME,
 * and cleanup undoes both.
 */
#include "app/TAboutBox.h"
#include "app/TForm1.h"
#include "scan/FingerprintIndex.h"
#include "settings/SettingsHelpers.h"
#include "shell/MoveJournal.h"
#include "support/DialogAnswerer.h"
#include "support/TempFolder.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QtTest>

// "À propos de twindrop", from the menu "Aide".
class TestAboutBox : public QObject {
    Q_OBJECT
private slots:
    // Test mode points the standard paths at test locations rather than the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();
    void helpMenuComesAfterOptionsAndOpensTheBox();
    void showsVersionLicenceAndWhereThingsLive();
};

void TestAboutBox::cleanup()
{
    SetExecutablePathForTesting(QString());
    qunsetenv("XDG_STATE_HOME");
}

void TestAboutBox::helpMenuComesAfterOptionsAndOpensTheBox()
{
    TempFolder home;
    // The settings file lives beside the executable path, so it goes to the scratch folder.
    SetExecutablePathForTesting(home.filePath(QStringLiteral("twindrop")));
    TForm1 form;
    QStringList menus;
    for (QAction* a : form.menuBar()->actions())
        menus.append(a->text());
    QCOMPARE(menus, (QStringList{"Fichier", "Options", "&Aide"}));
    QMenu* aide = form.menuBar()->actions().last()->menu();
    QCOMPARE(aide->actions().size(), 1);
    QCOMPARE(aide->actions().first()->text(), QStringLiteral("À propos de twindrop"));

    DialogAnswerer answers;
    // The Return press is queued before the action runs, so it is ready when the box appears; a
    // pending count of 0 afterwards shows it was used.
    answers.press(Qt::Key_Return);
    aide->actions().first()->trigger();
    QCOMPARE(answers.pending(), 0);
    QCOMPARE(answers.captions(), QStringList{QStringLiteral("À propos de twindrop")});
    QCOMPARE(answers.results(), QList<int>{QDialog::Accepted});
}

void TestAboutBox::showsVersionLicenceAndWhereThingsLive()
{
    // A folder name with "&" and markup, to be shown as it is.
    TempFolder state;
    const QString odd = state.filePath(QStringLiteral("R&D <b>état</b>"));
    QVERIFY(QDir().mkpath(odd));
    // Set before the box is built, so the journal folder it lists derives from this odd name.
    qputenv("XDG_STATE_HOME", QFile::encodeName(odd));

    TAboutBox box;
    const QStringList lines = box.lines();
    QCOMPARE(lines.value(0), QStringLiteral("twindrop"));
    // EXPECTED_VERSION is a string literal joined to "Version " at compile time.
    QCOMPARE(lines.value(1), QStringLiteral("Version " EXPECTED_VERSION));
    QVERIFY(lines.value(3).startsWith(QStringLiteral("Licence : ")));
    const QString journal = QStringLiteral("Journal des déplacements : ") + odd + "/twindrop";
    QCOMPARE(lines.value(4), journal);
    // The journal folder is the state home plus "/twindrop", the same path the box prints.
    QCOMPARE(MoveJournal::folder(), odd + "/twindrop");
    QCOMPARE(lines.value(5),
             QStringLiteral("Cache des empreintes : ") + FingerprintIndex::cachePath());
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() != journal)
            continue;
        // The label is plain text, so "<b>" shows literally instead of turning bold.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Read by a screen reader as shown: the "&" stays.
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), journal);
        // The first label showing the journal line ends the test; reaching the end without one
        // fails it.
        return;
    }
    QFAIL("no label shows the journal folder");
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
