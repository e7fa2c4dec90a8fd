/*
 * Drives the main window by keyboard only and checks the tooltips and accessible names its
 * controls expose. Each test gets a fresh window from init(), which sets up two temporary folders,
 * a FakeOpener, two .eml files, a folder option pointing at them and a fixed work area, then waits
 * until the window is active. cleanup() destroys the window before clearing the path and work-area
 * overrides. The tabs() helper presses Tab or Backtab on whatever holds focus and records where
 * focus lands, so most tests compare that list of object names with an expected order.
 */
#include "app/TForm1.h"
#include "desktop/FormGeometry.h"
#include "settings/SettingsHelpers.h"
#include "support/FakeOpener.h"
#include "support/TempFolder.h"
#include "widgets/TJvDirectoryEdit.h"
#include "widgets/TJvFileListBox.h"
#include "widgets/TMemo.h"
#include "widgets/TStatusBar.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

// The main window from the keyboard, and the hints its controls give.
class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabVisitsEveryControlInReadingOrder();
    void shiftTabGoesBack();
    void radioGroupEntersAtCheckedButton_data();
    void radioGroupEntersAtCheckedButton();
    void arrowsMoveInsideRadioGroup();
    void panesStayEditable();
    void hints_data();
    void hints();
    void everyTabStopHasAName();
    void ctrlQQuits();

private:
    // Name of the focused control; a radio button answers with its own name.
    static QString focusName();
    // Presses Tab count times, or Backtab when Shift is in modifiers (the modifiers are passed
    // along too), on the current focus widget. After each press it records the new focus name. If
    // nothing has focus it stops early and returns a shorter list, so a QCOMPARE fails on length
    // instead of crashing on a null widget.
    QStringList tabs(int count, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    std::unique_ptr<TempFolder> m_home;
    std::unique_ptr<TempFolder> m_mails;
    std::unique_ptr<FakeOpener> m_opener;
    // Declared last, so the implicit destructor destroys the window before the folders; cleanup()
    // also resets it explicitly.
    std::unique_ptr<TForm1> m_form;
};

void TestKeyboard::initTestCase()
{
    // In test mode QStandardPaths returns test-specific locations, so settings and data the window
    // writes stay out of the user's real ones.
    QStandardPaths::setTestModeEnabled(true);
}

void TestKeyboard::init()
{
    m_home = std::make_unique<TempFolder>();
    m_mails = std::make_unique<TempFolder>();
    m_opener = std::make_unique<FakeOpener>();
    // Both names start with abc, so after loading, one file is the reference and the other is a
    // candidate. Memo1 therefore starts non-empty, which the tab-order test checks.
    m_mails->write(QStringLiteral("abc1.eml"), QByteArray("Bonjour\r\nA bient\xC3\xB4t\r\n"));
    m_mails->write(QStringLiteral("abc2.eml"), QByteArray("Autre\r\n"));
    SetExecutablePathForTesting(m_home->filePath(QStringLiteral("twindrop")));
    // A fixed work area makes window geometry independent of the screen the test runs on.
    SetWorkAreaForTesting(QRect(0, 0, 1920, 1040));
    // Written before TForm1 is constructed, so the new window starts on the mail folder.
    IniWriteString(QStringLiteral("OPTIONS"), QStringLiteral("DOSSIER"), m_mails->path());
    m_form = std::make_unique<TForm1>();
    m_form->show();
    m_form->activateWindow();
    // Key clicks go to the focus widget, which exists only once the window is active. Without this
    // wait the first focusName() could return (none).
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestKeyboard::cleanup()
{
    // The window is destroyed first, while the test overrides are still in place.
    m_form.reset();
    SetExecutablePathForTesting(QString());
    SetWorkAreaForTesting(std::nullopt);
}

QString TestKeyboard::focusName()
{
    QWidget* w = QApplication::focusWidget();
    // (none) keeps failure messages readable when focus has left the window, for example after
    // Ctrl+Q has closed it.
    return w ? w->objectName() : QStringLiteral("(none)");
}

QStringList TestKeyboard::tabs(int count, Qt::KeyboardModifiers modifiers)
{
    QStringList seen;
    for (int i = 0; i < count; ++i) {
        QWidget* w = QApplication::focusWidget();
        if (!w)
            break;
        QTest::keyClick(w, modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                        modifiers);
        seen.append(focusName());
    }
    return seen;
}

void TestKeyboard::tabVisitsEveryControlInReadingOrder()
{
    // Both panes are captured so the test also proves that tabbing through them inserts no tab
    // characters.
    const QString reference = m_form->Memo1()->text();
    const QString candidate = m_form->Memo2()->text();
    QVERIFY(!reference.isEmpty());
    QCOMPARE(focusName(), QStringLiteral("JvDirectoryEdit1"));

    // Twelve presses, the last wrapping back to the start. The radio group counts as one stop, its
    // checked button (Item0 here), matching the twelve stops counted in everyTabStopHasAName.
    const QStringList expected{"browseButton",   "Edit1",   "Button2",  "JvFileListBox1",
                               "JvFileListBox2", "Memo1",   "Memo2",    "RadioGroup1Item0",
                               "chk_AUTO",       "Button1", "ListBox1", "JvDirectoryEdit1"};
    QCOMPARE(tabs(int(expected.size())), expected);
    QCOMPARE(m_form->Memo1()->text(), reference);
    QCOMPARE(m_form->Memo2()->text(), candidate);
}

void TestKeyboard::shiftTabGoesBack()
{
    m_form->findChild<QPushButton*>(QStringLiteral("Button1"))->setFocus(Qt::OtherFocusReason);
    // Going backwards from Button1 gives the same order reversed, again through a single radio
    // button.
    const QStringList expected{"chk_AUTO", "RadioGroup1Item0", "Memo2", "Memo1", "JvFileListBox2"};
    QCOMPARE(tabs(int(expected.size()), Qt::ShiftModifier), expected);
}

void TestKeyboard::radioGroupEntersAtCheckedButton_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("entered");
    QTest::newRow("Rapide checked") << 0 << "RadioGroup1Item0";
    QTest::newRow("Approfondi checked") << 2 << "RadioGroup1Item2";
    // Index -1 leaves no button checked; the group is then entered at its first button.
    QTest::newRow("no mode checked: the first button") << -1 << "RadioGroup1Item0";
}

void TestKeyboard::radioGroupEntersAtCheckedButton()
{
    QFETCH(int, index);
    QFETCH(QString, entered);
    m_form->setRadioGroupIndex(index);
    m_form->Memo2()->setFocus(Qt::OtherFocusReason);
    // From Memo2, one Tab enters the group and a second leaves it. Backtab twice returns through
    // the same button, so the group is a single stop in both directions.
    QCOMPARE(tabs(2), (QStringList{entered, "chk_AUTO"}));
    QCOMPARE(tabs(2, Qt::ShiftModifier), (QStringList{entered, "Memo2"}));
}

void TestKeyboard::arrowsMoveInsideRadioGroup()
{
    m_form->Memo2()->setFocus(Qt::OtherFocusReason);
    QCOMPARE(tabs(1), QStringList{"RadioGroup1Item0"});
    // Down moves focus and the check together: focus becomes Item1 and radioGroupIndex() becomes
    // 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(focusName(), QStringLiteral("RadioGroup1Item1"));
    QCOMPARE(m_form->radioGroupIndex(), 1);
    // Leaving and coming back lands on the mode now checked.
    QCOMPARE(tabs(1), QStringList{"chk_AUTO"});
    QCOMPARE(tabs(1, Qt::ShiftModifier), QStringList{"RadioGroup1Item1"});
}

void TestKeyboard::panesStayEditable()
{
    // Typing Z at the start of each pane must make it the first character; a read-only pane would
    // fail the startsWith check.
    for (TMemo* memo : {m_form->Memo1(), m_form->Memo2()}) {
        QVERIFY(!memo->isReadOnly());
        memo->setFocus(Qt::OtherFocusReason);
        memo->moveCursor(QTextCursor::Start);
        QTest::keyClicks(memo, QStringLiteral("Z"));
        QVERIFY(memo->text().startsWith(QLatin1Char('Z')));
    }
}

void TestKeyboard::hints_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("hint");
    // Each row names a control by objectName and gives the exact tooltip it must carry. For button
    // rows, hints() also checks the caption.
    QTest::newRow("Rapide") << "RadioGroup1Item0"
                            << "Candidats : les fichiers dont le nom commence par les mêmes "
                               "lettres que la référence (ex. « facture12.eml » et "
                               "« facture-mars.eml »).";
    QTest::newRow("Modéré") << "RadioGroup1Item1"
                            << "Candidats : les fichiers dont le nom commence par le même "
                               "caractère que la référence (ex. « facture12.eml » et "
                               "« fiche.eml »).";
    QTest::newRow("Approfondi") << "RadioGroup1Item2"
                                << "Candidats : tous les fichiers du dossier ; chaque fichier est "
                                   "comparé à tous les autres (plus lent).";
    QTest::newRow("Mode automatique")
        << "chk_AUTO"
        << "Coché : chaque doublon trouvé part à la corbeille sans question.";
    // Status fields are found with findChild like any other control, so each is a child widget
    // with its own tooltip.
    QTest::newRow("field 0") << "StatusField0"
                             << "Nombre de fichiers de la liste principale";
    QTest::newRow("field 1")
        << "StatusField1"
        << "Nombre de fichiers qui répondent au masque des candidats, la référence comprise";
    QTest::newRow("field 2")
        << "StatusField2"
        << "Position du fichier en cours dans la liste pendant une comparaison";
    QTest::newRow("field 3") << "StatusField3"
                             << "Nombre de doublons trouvés par la comparaison en cours";
}

void TestKeyboard::hints()
{
    QFETCH(QString, control);
    QFETCH(QString, hint);
    // findChild searches recursively, so controls nested in the group box or the status bar are
    // found too.
    auto* widget = m_form->findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(widget->toolTip(), hint);
    // Captions are unchanged.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QVERIFY(!button->text().contains(QStringLiteral("Candidats")));
}

void TestKeyboard::everyTabStopHasAName()
{
    // Matches names made only of whitespace, digits and the characters % . , : — so a control read
    // as 165 or 45% counts as unnamed.
    const QRegularExpression bareNumber(QStringLiteral("^[\\s\\d%.,:]*$"));
    int stops = 0;
    for (QWidget* w : m_form->findChildren<QWidget*>()) {
        // A tab stop is a widget visible within the window whose focus policy includes Tab focus.
        // Hidden children and click-only widgets are skipped.
        if (!w->isVisibleTo(m_form.get()) || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        ++stops;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        QVERIFY(face);
        const QString name = face->text(QAccessible::Name);
        // A name needs at least two characters and some text beyond numbers and punctuation. The
        // failure message gives the widget and what a screen reader would read.
        QVERIFY2(name.size() > 1 && !bareNumber.match(name).hasMatch(),
                 qPrintable(w->objectName() + QStringLiteral(" is read as \"") + name + '"'));
    }
    // Matches the twelve stops in the tab-order test.
    QCOMPARE(stops, 12);
    // The status fields are read with what they count.
    m_form->setStatusText(0, QStringLiteral("165"));
    auto* field = m_form->findChild<QWidget*>(QStringLiteral("StatusField0"));
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
             QStringLiteral("Fichiers dans la liste : 165"));
}

void TestKeyboard::ctrlQQuits()
{
    auto* quit = m_form->findChild<QAction*>(QStringLiteral("Quitter2"));
    QVERIFY(quit);
    // Checks the binding before pressing it, so a failure tells a missing shortcut apart from one
    // that does not close the window.
    QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_form->Memo1()->setFocus(Qt::OtherFocusReason);
    // The key is sent while Memo1 has focus, showing the shortcut works even from a text pane.
    QTest::keyClick(m_form->Memo1(), Qt::Key_Q, Qt::ControlModifier);
    // QTRY_VERIFY polls, because the window may hide only after the key event has returned.
    QTRY_VERIFY(!m_form->isVisible());
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
