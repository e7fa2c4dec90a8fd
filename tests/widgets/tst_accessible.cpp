/*
 * Checks what Qt's accessibility layer reports for the gauge, the caption panel, the splitters and
 * a status bar field. Each test builds its widget alone, asks QAccessible for its interface and
 * compares its role, texts and values. No window is shown: the interfaces are read straight from
 * the widgets.
 */
#include "widgets/TGauge.h"
#include "widgets/TJvCaptionPanel.h"
#include "widgets/TSplitter.h"
#include "widgets/TStatusBar.h"

#include <QAccessible>
#include <QLabel>
#include <QSplitter>
#include <QStandardPaths>
#include <QtTest>

// The self-painted widgets as assistive technology reads them (the bus itself: e2e_a11y).
class TestAccessible : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void gaugeIsAProgressBarWithItsValue();
    void captionPanelIsAGroupNamedByItsCaption();
    void splittersAreSeparators();
    void statusFieldIsReadAsALabelledCount_data();
    void statusFieldIsReadAsALabelledCount();
};

void TestAccessible::gaugeIsAProgressBarWithItsValue()
{
    TGauge gauge;
    gauge.setMaxValue(3);
    gauge.setProgress(1);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&gauge);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = face->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 1);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 3);
    // The value 1 in a range of 0 to 3 is read out as a percentage, 33 %.
    QCOMPARE(face->text(QAccessible::Value), QStringLiteral("33 %"));
    // A reader cannot move the scan's gauge.
    value->setCurrentValue(3);
    QCOMPARE(gauge.progress(), 1);
}

void TestAccessible::captionPanelIsAGroupNamedByItsCaption()
{
    TJvCaptionPanel panel;
    panel.setCaption(QStringLiteral("Doublons traités"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&panel);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Grouping);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Doublons traités"));
    // The same interface follows a later caption change, so the name is read from the panel at
    // each call.
    panel.setCaption(QStringLiteral("Liste"));
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Liste"));
}

void TestAccessible::splittersAreSeparators()
{
    TSplitter splitter;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&splitter);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Separator);
    // The bars between the window's columns too (once the factory is in, as the window has it).
    QSplitter columns;
    columns.addWidget(new QWidget);
    columns.addWidget(new QWidget);
    // handle(1) is the bar between the first and second widgets.
    face = QAccessible::queryAccessibleInterface(columns.handle(1));
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Separator);
}

void TestAccessible::statusFieldIsReadAsALabelledCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("a count is read after its label") << "165"
                                                     << "Fichiers dans la liste : 165";
    QTest::newRow("an empty field is read as its label alone") << ""
                                                               << "Fichiers dans la liste";
}

void TestAccessible::statusFieldIsReadAsALabelledCount()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    TStatusBar bar(4, 50);
    // The field gets a text, then a label, then the row's text, so the name must follow the last
    // text and keep the label set before it.
    bar.setFieldText(0, QStringLiteral("7"));
    bar.setFieldLabel(0, QStringLiteral("Fichiers dans la liste"));
    bar.setFieldText(0, text);
    auto* field = bar.findChild<QLabel*>(QStringLiteral("StatusField0"));
    QVERIFY(field);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::StaticText);
    // For "165" the name is the label, " : ", then the count. For an empty text it is the label
    // alone, with no separator.
    QCOMPARE(face->text(QAccessible::Name), name);
    // The label does not leak into the field's own text.
    QCOMPARE(bar.fieldText(0), text);
}

QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
