/*
 * Checks how ApplicationTitleFor turns an executable path into the title. It keeps only the file
 * name, cuts it before its first dot, and leaves the first character as it is while lowering the
 * rest.
 */
#include "base/AppTitle.h"

#include <QStandardPaths>
#include <QTest>

class TestAppTitle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void title_data()
    {
        QTest::addColumn<QString>("exePath");
        QTest::addColumn<QString>("title");
        // "MYTOOL.EXE" loses ".EXE" at the dot, keeps "M" and lowers "YTOOL".
        QTest::newRow("upper case name with extension") << "/opt/MYTOOL.EXE"
                                                        << "Mytool";
        QTest::newRow("cut before the first dot") << "/home/u/my.tool.exe"
                                                  << "my";
        QTest::newRow("linux executable unchanged") << "/usr/bin/twindrop"
                                                    << "twindrop";
        QTest::newRow("first character kept, rest lowered") << "/usr/bin/TwinDrop"
                                                            << "Twindrop";
        QTest::newRow("dots in the folder do not count") << "/home/a.b/TOOL"
                                                         << "Tool";
        // Lowering is not limited to ASCII: "ÉCRAN" gives "Écran".
        QTest::newRow("accented letters lowered") << "/x/ÉCRAN.EXE"
                                                  << "Écran";
        // The first character is kept, not raised, so "eDIT" gives "edit".
        QTest::newRow("lower first character stays lower") << "/x/eDIT"
                                                           << "edit";
        // The first dot is at the start of the name, so nothing is left before it.
        QTest::newRow("name beginning with a dot") << "/x/.hidden"
                                                   << "";
        QTest::newRow("no folder") << "OUTIL"
                                   << "Outil";
        QTest::newRow("empty") << ""
                               << "";
    }
    void title()
    {
        QFETCH(QString, exePath);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitleFor(exePath), title);
    }
};

QTEST_GUILESS_MAIN(TestAppTitle)
#include "tst_apptitle.moc"
