/*
 * Table-driven checks of two ScanRules predicates, run with no GUI. foldersAgree_data gives the
 * folders the two lists show and the field's current text, and foldersAgree works out from that
 * text what the field is taken to have chosen before it calls the rule. listChanged_data gives the
 * folder and names read now, and listChanged compares them against one fixed earlier reading of /m
 * holding a.txt, b.txt and c.txt.
 */
#include "scan/ScanRules.h"

#include <QtTest>

// When a scan may start and when it must end, without a window.
class TestScanRules : public QObject {
    Q_OBJECT

private slots:
    void foldersAgree_data();
    void foldersAgree();
    void listChanged_data();
    void listChanged();
};

void TestScanRules::foldersAgree_data()
{
    QTest::addColumn<QString>("mainFolder");
    QTest::addColumn<QString>("candidateFolder");
    QTest::addColumn<QString>("fieldText");
    QTest::addColumn<bool>("agree");
    // The field chose /m through the text "/m/" (a trailing separator resolves to the same).
    QTest::newRow("both lists show the folder the field chose") << "/m"
                                                                << "/m"
                                                                << "/m/" << true;
    // The remembered text stays "/m/" while the field now reads "/n", so the row expects no
    // agreement even though both lists still show /m.
    QTest::newRow("the field was edited since it chose") << "/m"
                                                         << "/m"
                                                         << "/n" << false;
    QTest::newRow("the main list shows another folder") << "/n"
                                                        << "/m"
                                                        << "/m/" << false;
    QTest::newRow("the candidate list shows another folder") << "/m"
                                                             << "/n"
                                                             << "/m/" << false;
    // An empty main folder makes the test pass an empty chosen folder too, so only the field's
    // text still points at /m.
    QTest::newRow("the main list shows no folder") << ""
                                                   << ""
                                                   << "/m/" << false;
    // Nothing was ever chosen (a stored folder gone, an empty field): the lists show the working
    // folder, which is no choice of the user's.
    QTest::newRow("no folder chosen, both lists on the working folder") << "/w"
                                                                        << "/w"
                                                                        << "" << false;
}

void TestScanRules::foldersAgree()
{
    QFETCH(QString, mainFolder);
    QFETCH(QString, candidateFolder);
    QFETCH(QString, fieldText);
    QFETCH(bool, agree);
    // An empty field means nothing was chosen: no text, no folder.
    const bool chosen = !fieldText.isEmpty();
    // A non-empty field stands for the text "/m/" having chosen /m. An empty field leaves both the
    // text and the folder empty, as in the working-folder row.
    const QString chosenText = chosen ? QStringLiteral("/m/") : QString();
    // The chosen folder is also left empty when the main list shows none, which is what the "main
    // list shows no folder" row relies on.
    const QString chosenFolder = mainFolder.isEmpty() || !chosen ? QString() : QStringLiteral("/m");
    QCOMPARE(
        ScanRules::foldersAgree(mainFolder, candidateFolder, fieldText, chosenText, chosenFolder),
        agree);
}

void TestScanRules::listChanged_data()
{
    QTest::addColumn<QString>("folderNow");
    QTest::addColumn<QStringList>("namesNow");
    QTest::addColumn<bool>("changed");
    const QStringList names{"a.txt", "b.txt", "c.txt"};
    QTest::newRow("read again to the same names") << "/m" << names << false;
    QTest::newRow("another folder with the same names") << "/n" << names << true;
    QTest::newRow("a name fewer") << "/m" << QStringList{"a.txt", "c.txt"} << true;
    QTest::newRow("a name more") << "/m" << (names + QStringList{"d.txt"}) << true;
    // Only the letter case differs from b.txt, and the row still expects a change, so names count
    // as different when their case differs.
    QTest::newRow("the same count, one name differs")
        << "/m" << QStringList{"a.txt", "B.txt", "c.txt"} << true;
    // An empty reading of the same folder still counts as changed, so a failed read is never taken
    // for an unchanged list.
    QTest::newRow("a failed read left it empty") << "/m" << QStringList() << true;
}

void TestScanRules::listChanged()
{
    QFETCH(QString, folderNow);
    QFETCH(QStringList, namesNow);
    QFETCH(bool, changed);
    QCOMPARE(ScanRules::listChanged(QStringLiteral("/m"), {"a.txt", "b.txt", "c.txt"}, folderNow,
                                    namesNow),
             changed);
}

QTEST_GUILESS_MAIN(TestScanRules)
#include "tst_scanrules.moc"
