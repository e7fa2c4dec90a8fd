/*
 * Checks what happens when a file in the main list is chosen. Its text fills the reference pane
 * (Memo1), the candidate list's mask is built from its name according to the scan mode, and the
 * reference is taken out of the candidates. Each test builds its own ScanFixture folder, writes
 * files and calls fx.start() before setting a mode or clicking. userSelects() clicks an item's
 * rectangle as a user would. Status field 0 counts the main list; field 1 counts the files
 * matching the mask.
 */
#include "ScanFixture.h"

#include "widgets/TJvFileListBox.h"
#include "widgets/TMemo.h"

#include <QStandardPaths>
#include <QtTest>

namespace {

// Returns items in display order, which some tests compare directly.
QStringList itemsOf(const TJvFileListBox* list)
{
    QStringList items;
    for (int i = 0; i < list->itemCount(); ++i)
        items << list->itemText(i);
    return items;
}

// Clicks the centre of the first item whose text equals name, in viewport coordinates. An absent
// name fails the test instead of silently selecting nothing.
void userSelects(TJvFileListBox* list, const QString& name)
{
    for (int i = 0; i < list->itemCount(); ++i) {
        if (list->itemText(i) == name) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(i).center());
            return;
        }
    }
    QFAIL(qPrintable("no item " + name));
}

} // namespace

// Selecting a file makes it the reference and chooses its candidates by the scan mode.
class TestReferenceLoader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void candidatesByMode_data();
    void candidatesByMode();
    void referenceRemovedButCaseVariantKept();
    void deletedReferenceKeepsPaneAndStillFillsCandidates();
    void clickOnCandidateFillsReferencePane();
    void emptyMainListLoadsNothing();
};

void TestReferenceLoader::candidatesByMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("field1");
    // The reference is "Le Monde 12.eml".
    QTest::newRow("mode 0: leading letters after LE")
        << 0 << "Le Monde*" << QStringList{"LE MONDE 3.eml"} << "2";
    // Mode 1 keeps only the first character, giving L*. Four files match, the reference included;
    // éclair and zeta do not.
    QTest::newRow("mode 1: first character")
        << 1 << "L*" << QStringList{"LE MONDE 3.eml", "le mondial.eml", "Lettre.eml"} << "4";
    QTest::newRow("mode 2: every file")
        << 2 << "*"
        << QStringList{"éclair.eml", "LE MONDE 3.eml", "le mondial.eml", "Lettre.eml", "zeta.eml"}
        << "6";
    // Mode -1 uses the whole name plus *, so only the reference matches, and once it is removed no
    // candidate is left.
    QTest::newRow("no mode: the whole name") << -1 << "Le Monde 12.eml*" << QStringList{} << "1";
}

void TestReferenceLoader::candidatesByMode()
{
    QFETCH(int, mode);
    QFETCH(QString, mask);
    QFETCH(QStringList, candidates);
    QFETCH(QString, field1);
    ScanFixture fx;
    for (const char* name : {"Le Monde 12.eml", "LE MONDE 3.eml", "le mondial.eml", "Lettre.eml",
                             "zeta.eml", "éclair.eml"})
        fx.write(QString::fromUtf8(name), QByteArray(name));
    TForm1& form = fx.start();
    form.setRadioGroupIndex(mode);
    userSelects(form.JvFileListBox1(), "Le Monde 12.eml");
    QCOMPARE(form.Memo1()->text(), QStringLiteral("Le Monde 12.eml"));
    QCOMPARE(form.JvFileListBox2()->mask(), mask);
    // The order is the locale's; which files are candidates is the point here.
    QStringList items = itemsOf(form.JvFileListBox2());
    items.sort();
    candidates.sort();
    QCOMPARE(items, candidates);
    // The count includes the reference, removed only afterwards.
    QCOMPARE(form.statusText(1), field1);
    // Field 0 counts all six files of the main list, whatever the mode.
    QCOMPARE(form.statusText(0), QStringLiteral("6"));
}

void TestReferenceLoader::referenceRemovedButCaseVariantKept()
{
    ScanFixture fx;
    fx.write("abc.eml", "1");
    fx.write("ABC.eml", "2");
    fx.write("abd.eml", "3");
    TForm1& form = fx.start();
    form.setRadioGroupIndex(1);
    userSelects(form.JvFileListBox1(), "abc.eml");
    // abc.eml and ABC.eml both match the case-insensitive mask a*. Only the entry spelled exactly
    // like the reference is removed, so its case variant stays a candidate.
    QCOMPARE(itemsOf(form.JvFileListBox2()), (QStringList{"ABC.eml", "abd.eml"}));
}

void TestReferenceLoader::deletedReferenceKeepsPaneAndStillFillsCandidates()
{
    ScanFixture fx;
    fx.write("abc1.eml", "first");
    fx.write("abc2.eml", "second");
    fx.write("abc3.eml", "third");
    TForm1& form = fx.start();
    // On start, the first file is already the reference.
    QCOMPARE(form.Memo1()->text(), QStringLiteral("first"));
    // The file is deleted without the list knowing, so the list still shows it.
    QVERIFY(QFile::remove(fx.folder() + "/abc2.eml"));
    userSelects(form.JvFileListBox1(), "abc2.eml");
    // Selecting a file that cannot be read leaves the previous text in the pane. The candidate
    // list is still rebuilt with the selected name removed.
    QCOMPARE(form.Memo1()->text(), QStringLiteral("first"));
    QCOMPARE(itemsOf(form.JvFileListBox2()), (QStringList{"abc1.eml", "abc3.eml"}));
}

void TestReferenceLoader::clickOnCandidateFillsReferencePane()
{
    ScanFixture fx;
    fx.write("abc1.eml", "first");
    fx.write("abc2.eml", "second");
    TForm1& form = fx.start();
    const QString candidatePane = form.Memo2()->text();
    // A click in the candidate list loads that file into the reference pane and leaves the
    // candidate pane as it was.
    userSelects(form.JvFileListBox2(), "abc2.eml");
    QCOMPARE(form.Memo1()->text(), QStringLiteral("second"));
    QCOMPARE(form.Memo2()->text(), candidatePane);
}

void TestReferenceLoader::emptyMainListLoadsNothing()
{
    ScanFixture fx;
    TForm1& form = fx.start();
    QCOMPARE(form.JvFileListBox1()->itemCount(), 0);
    // With no file, the reference pane holds a single CR LF and the mask is a*.*.
    QCOMPARE(form.Memo1()->text(), QStringLiteral("\r\n"));
    QCOMPARE(form.JvFileListBox2()->mask(), QStringLiteral("a*.*"));
    QCOMPARE(form.statusText(0), QStringLiteral("0"));
}

QTEST_MAIN(TestReferenceLoader)
#include "tst_referenceloader.moc"
