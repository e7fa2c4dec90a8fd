/*
 * Checks what a screen reader gets from the message dialog: the accessible names of TMessageLabel,
 * of the form's caption and of its buttons. The label's text() keeps the raw string with its
 * ampersands. Its accessible name turns "&&" into a single "&", drops single ampersands and reads
 * markup as typed.
 */
#include "dialogs/TMessageForm.h"
#include "dialogs/TMessageLabel.h"

#include <QAccessible>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

// The message dialog as a screen reader reads it: what is drawn, without accelerator marks.
class TestDialogAccessible : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void messageIsReadAsDrawn_data();
    void messageIsReadAsDrawn();
    void buttonsAndCaptionAreReadWithoutMarks();
};

void TestDialogAccessible::messageIsReadAsDrawn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read");
    QTest::newRow("a doubled ampersand between two names is one") << "a.eml\r\n&&\r\nb.eml"
                                                                  << "a.eml\r\n&\r\nb.eml";
    QTest::newRow("a name with an ampersand keeps one") << "R&&D.eml"
                                                        << "R&D.eml";
    // A single ampersand only marks the accelerator and is dropped from what is read.
    QTest::newRow("a lone ampersand only underlines") << "&Supprimer ?"
                                                      << "Supprimer ?";
    // With nothing after it, the ampersand is still dropped, leaving the space.
    QTest::newRow("a final lone ampersand is not read") << "fin &"
                                                        << "fin ";
    QTest::newRow("markup is read as text") << "<b>x</b>.eml"
                                            << "<b>x</b>.eml";
}

void TestDialogAccessible::messageIsReadAsDrawn()
{
    QFETCH(QString, text);
    QFETCH(QString, read);
    // The label's accessible name is checked on its own, without a dialog around it.
    TMessageLabel label(text);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&label);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::StaticText);
    QCOMPARE(face->text(QAccessible::Name), read);
    // The displayed text keeps the raw string; only what is read changes.
    QCOMPARE(label.text(), text);
}

void TestDialogAccessible::buttonsAndCaptionAreReadWithoutMarks()
{
    TMessageForm form(QStringLiteral("Confirmer"), QStringLiteral("Supprimer R&&D.eml ?"),
                      mtConfirmation, mbYes | mbNo | mbCancel, mbYes);
    QCOMPARE(QAccessible::queryAccessibleInterface(&form)->text(QAccessible::Name),
             QStringLiteral("Confirmer"));
    QStringList names;
    for (QPushButton* b : form.buttons())
        names << QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
    // The buttons are expected in the order Yes, No, Cancel.
    QCOMPARE(names, (QStringList{"Oui", "Non", "Annuler"}));
    QCOMPARE(QAccessible::queryAccessibleInterface(form.messageLabel())->text(QAccessible::Name),
             QStringLiteral("Supprimer R&D.eml ?"));
}

QTEST_MAIN(TestDialogAccessible)
#include "tst_dialogaccessible.moc"
