/*
 * Checks how a form's frame geometry is read from and written to a settings file, and how it is
 * kept inside the work area. Each test starts with a fresh temporary folder that holds the
 * executable path, a fixed 1920 x 1040 work area and an unshown widget named Form1 at kStart. The
 * stored value is "left:top:width:height" under the [twindrop] section, with the widget's object
 * name as the key. The restore rows trace the clamping arithmetic and what is applied before a bad
 * piece raises. The shown-window tests check that the platform's frame ends inside the area, and
 * FitIntoWorkArea is checked directly against one or two screens.
 */
#include "base/Errors.h"
#include "desktop/FormGeometry.h"
#include "settings/SettingsHelpers.h"
#include "support/TempFolder.h"

#include <memory>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison rather than an error.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The geometry set before each test. Rows where restoring stops early expect the pieces not yet
// applied to still hold these values, and its 911 x 545 size is what gets centred when nothing is
// stored.
const QRect kStart(100, 120, 911, 545);

} // namespace

class TestFormGeometry : public QObject {
    Q_OBJECT
private slots:
    // Test mode sends the standard locations to test-only folders, so the user's real
    // configuration is neither read nor written.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void restore_data();
    void restore();
    void storedGeometryOffScreen_data();
    void storedGeometryOffScreen();
    void frameFitsWhereverTheWindowManagerPutsIt();
    void fitIntoWorkArea_data();
    void fitIntoWorkArea();
    void firstStartFitsAndCentres_data();
    void firstStartFitsAndCentres();
    void saveWritesFrameGeometry();
    void saveAfterRestoreWritesSameBytes();
    void refusedSaveRaises();

private:
    std::unique_ptr<TempFolder> m_folder;
    std::unique_ptr<QWidget> m_form;
};

void TestFormGeometry::init()
{
    // A new folder for each test, so each one starts without a settings file. With the executable
    // path inside it, this folder holds the default settings file.
    m_folder = std::make_unique<TempFolder>();
    SetExecutablePathForTesting(m_folder->filePath("twindrop"));
    // A fixed work area, so the expected rectangles below do not depend on the screen the tests
    // run on.
    SetWorkAreaForTesting(QRect(0, 0, 1920, 1040));
    m_form = std::make_unique<QWidget>();
    m_form->setObjectName("Form1");
    m_form->setGeometry(kStart);
}

void TestFormGeometry::cleanup()
{
    // Undone in the reverse order of init: the widget goes first, then the test overrides, and the
    // folder with its files last.
    m_form.reset();
    SetWorkAreaForTesting(std::nullopt);
    SetExecutablePathForTesting(QString());
    m_folder.reset();
}

void TestFormGeometry::restore_data()
{
    // "stored" is the raw text after "Form1=", "expected" is the frame after restoring, and
    // "error" is the message of the EConvertError raised, empty when none is.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<QString>("error");

    QTest::newRow("plain value applied") << "120:80:800:600" << QRect(120, 80, 800, 600) << "";
    // The left 5000 lies past the 1920-pixel width and is expected to be moved in while the width
    // is still kStart's 911, giving 1920 - 911 = 1009. The stored width 800 then fits from there,
    // and the top -20 becomes 0.
    QTest::newRow("left beyond the work-area width, negative top")
        << "5000:-20:800:600" << QRect(1920 - 911, 0, 800, 600) << "";
    QTest::newRow("width above the work-area width: cut and moved to the left edge")
        << "120:80:3000:545" << QRect(0, 80, 1920, 545) << "";
    QTest::newRow("height above the work-area height: cut and moved to the top")
        << "120:80:800:2000" << QRect(120, 0, 800, 1040) << "";
    QTest::newRow("negative left moved in") << "-50:80:800:600" << QRect(0, 80, 800, 600) << "";
    // Unlike the row above, the expected left is 1920 - 800 = 1120, measured with the stored
    // width, so a left exactly equal to the width is only brought in once the new size is known.
    QTest::newRow("left equal to the work-area width moved in")
        << "1920:80:800:600" << QRect(1120, 80, 800, 600) << "";
    // Moved so that the right and bottom edges meet the work area: 1920 - 895 = 1025 and 1040 -
    // 510 = 530.
    QTest::newRow("right and bottom beyond the work area moved in")
        << "1500:900:895:510" << QRect(1025, 530, 895, 510) << "";
    // "$10" and "0x20" are both read as hexadecimal, giving 16 and 32, and the blank before 800 is
    // skipped.
    QTest::newRow("hexadecimal and blanks accepted")
        << "$10:0x20: 800:600" << QRect(16, 32, 800, 600) << "";
    QTest::newRow("extra pieces ignored") << "1:2:800:600:9" << QRect(1, 2, 800, 600) << "";
    // Pieces are applied from left to right and the first bad one raises. The rows below therefore
    // expect every piece before it to be applied and every piece from it on to stay at kStart.
    QTest::newRow("bad left raises before anything is applied")
        << "abc:0:800:600" << kStart << "''abc'' n'est pas une valeur entière valide";
    QTest::newRow("bad top leaves the left applied")
        << "10:abc:800:600" << QRect(10, kStart.y(), kStart.width(), kStart.height())
        << "''abc'' n'est pas une valeur entière valide";
    QTest::newRow("empty width piece raises after left and top")
        << "10:20::600" << QRect(10, 20, kStart.width(), kStart.height())
        << "'''' n'est pas une valeur entière valide";
    QTest::newRow("bad height leaves the others applied")
        << "10:20:800:6OO" << QRect(10, 20, 800, kStart.height())
        << "''6OO'' n'est pas une valeur entière valide";
    // The left -400 is brought to 0 before the bad height raises.
    QTest::newRow("bad height after a left off the screen: still moved in")
        << "-400:20:800:6OO" << QRect(0, 20, 800, kStart.height())
        << "''6OO'' n'est pas une valeur entière valide";
    // Missing: kept size, centred on the 1920 x 1040 work area.
    QTest::newRow("three pieces count as missing")
        << "10:20:800" << QRect(504, 247, 911, 545) << "";
    // An empty value gives the same result as a missing key: (1920 - 911) / 2 = 504.5 and (1040 -
    // 545) / 2 = 247.5, both rounded down.
    QTest::newRow("empty value counts as missing") << "" << QRect(504, 247, 911, 545) << "";
}

void TestFormGeometry::restore()
{
    QFETCH(QString, stored);
    QFETCH(QRect, expected);
    QFETCH(QString, error);

    // The stored text is written as is after the key named like the widget in init.
    const QString path = m_folder->write("t.INI", "[twindrop]\nForm1=" + stored.toUtf8() + "\n");
    QString message;
    try {
        RestoreFormGeometry(m_form.get(), path);
    } catch (const base::EConvertError& e) {
        message = e.message();
    }
    // An empty expected error passes only when nothing was thrown, since the message then stays
    // empty.
    QCOMPARE(message, error);
    // Compared even after an exception, to pin down which pieces were applied before it.
    QCOMPARE(m_form->frameGeometry(), expected);
}

void TestFormGeometry::storedGeometryOffScreen_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QRect>("expected");

    // The moves 1600 - 895 = 705 and 960 - 510 = 450 bring the window wholly onto a 1600 x 960
    // work area.
    QTest::newRow("1600 x 1000, bottom right corner only on the screen")
        << QRect(0, 0, 1600, 960) << "1500:900:895:510" << QRect(705, 450, 895, 510);
    // A 1600 x 1000 screen at scale 2 offers an 800 x 476 work area, smaller than the stored 895 x
    // 510 both ways, so the frame is cut to the whole area.
    QTest::newRow("1600 x 1000 at scale 2, stored at scale 1: shrunk into the work area")
        << QRect(0, 0, 800, 476) << "300:200:895:510" << QRect(0, 0, 800, 476);
    // Moved back by size: 1920 - 1500 = 420 and 1040 - 900 = 140.
    QTest::newRow("3840 x 2160 at scale 2, stored far off: moved in")
        << QRect(0, 0, 1920, 1040) << "3000:1900:1500:900" << QRect(420, 140, 1500, 900);
    // This work area starts at y = 32, so the stored top 0 becomes 32.
    QTest::newRow("work area below a top bar: top bar left free")
        << QRect(0, 32, 1366, 736) << "100:0:911:545" << QRect(100, 32, 911, 545);
}

// The window itself, shown and framed by the platform, ends where the user can reach it.
void TestFormGeometry::storedGeometryOffScreen()
{
    QFETCH(QRect, area);
    QFETCH(QString, stored);
    QFETCH(QRect, expected);
    // Replaces the work area set in init; cleanup clears the override afterwards.
    SetWorkAreaForTesting(area);

    const QString path = m_folder->write("t.INI", "[twindrop]\nForm1=" + stored.toUtf8() + "\n");
    RestoreFormGeometry(m_form.get(), path);
    // Before the widget is shown, its frame geometry is exactly what the restore set.
    QCOMPARE(m_form->frameGeometry(), expected);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // QTRY retries until the platform has framed and placed the window. On failure, the message
    // gives the frame actually reached.
    QTRY_VERIFY2(area.contains(m_form->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(m_form->frameGeometry().x())
                                .arg(m_form->frameGeometry().y())
                                .arg(m_form->frameGeometry().width())
                                .arg(m_form->frameGeometry().height())));
}

// A window manager may place the framed window elsewhere than asked (here 15 pixels lower, as
// it maps it): once the frame is known, the whole frame is brought into the work area.
void TestFormGeometry::frameFitsWhereverTheWindowManagerPutsIt()
{
    const QRect area(0, 0, 1600, 1000);
    SetWorkAreaForTesting(area);
    // A 1700 x 1100 frame does not fit in 1600 x 1000, so the restore gives the whole work area,
    // which leaves no slack to absorb the 15-pixel shift.
    const QString path = m_folder->write("t.INI", "[twindrop]\nForm1=0:0:1700:1100\n");
    RestoreFormGeometry(m_form.get(), path);

    class WindowManager : public QObject {
    public:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // The simulated move happens once, at the first Show, as a window manager would move
            // the window when mapping it.
            if (event->type() == QEvent::Show && !m_placed) {
                m_placed = true;
                auto* form = static_cast<QWidget*>(watched);
                form->move(form->frameGeometry().topLeft() + QPoint(0, 15));
            }
            // Returning false lets the Show event go on to the widget.
            return false;
        }

    private:
        bool m_placed = false;
    } windowManager;
    // Installed last, it sees the window's events first.
    m_form->installEventFilter(&windowManager);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The frame must differ from the client geometry, so the comparison below checks the framed
    // window and not just the inner widget.
    QVERIFY(m_form->frameGeometry() != m_form->geometry());
    // The frame is brought back from its shifted position to exactly the work area.
    QTRY_COMPARE(m_form->frameGeometry(), area);
    // Removed before windowManager goes out of scope at the end of the function.
    m_form->removeEventFilter(&windowManager);
}

void TestFormGeometry::fitIntoWorkArea_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QRect>("expected");

    const QRect one(0, 0, 1600, 960);
    // Two screens side by side, the second one at scale 2 (its work area half its pixels).
    const QList<QRect> two{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 720)};
    QTest::newRow("inside: unchanged")
        << QRect(10, 10, 800, 600) << QList<QRect>{one} << QRect(10, 10, 800, 600);
    // Right and bottom edges pulled in: 1600 - 895 = 705 and 960 - 510 = 450.
    QTest::newRow("beyond right and bottom: moved back")
        << QRect(1500, 900, 895, 510) << QList<QRect>{one} << QRect(705, 450, 895, 510);
    QTest::newRow("beyond left and top: moved back")
        << QRect(-300, -40, 800, 600) << QList<QRect>{one} << QRect(0, 0, 800, 600);
    QTest::newRow("larger than the work area: shrunk to it")
        << QRect(100, 100, 2000, 1200) << QList<QRect>{one} << one;
    // The frame's whole width, x 2000 to 2900, lies on the second screen. Its bottom at 900 is
    // pulled up to 720, so the top becomes 720 - 600 = 120.
    QTest::newRow("mostly on the second screen: fitted into it")
        << QRect(2000, 300, 900, 600) << two << QRect(2000, 120, 900, 600);
    // 520 of its 900 pixels of width lie on the first screen and 380 on the second, so it is
    // fitted into the first: 1920 - 900 = 1020.
    QTest::newRow("mostly on the first screen: stays there")
        << QRect(1400, 100, 900, 600) << two << QRect(1020, 100, 900, 600);
    QTest::newRow("scale 1 size on the scale 2 screen: shrunk into it")
        << QRect(2300, 100, 1500, 900) << two << QRect(1920, 0, 1280, 720);
    // The frame lies to the right of both screens. The second is nearer, so the frame's right edge
    // is set to 3200: 3200 - 400 = 2800.
    QTest::newRow("on no screen: into the nearest")
        << QRect(3500, 50, 400, 300) << two << QRect(2800, 50, 400, 300);
    // Only the first screen spans x 100 to 500, so the frame goes to its bottom: 1040 - 300 = 740.
    QTest::newRow("far below the first screen: into it")
        << QRect(100, 5000, 400, 300) << two << QRect(100, 740, 400, 300);
    // With no work area to fit into, even an off-screen frame is returned as given.
    QTest::newRow("no screen known: unchanged")
        << QRect(-5000, 10, 400, 300) << QList<QRect>{} << QRect(-5000, 10, 400, 300);
}

void TestFormGeometry::fitIntoWorkArea()
{
    QFETCH(QRect, frame);
    QFETCH(QList<QRect>, areas);
    QFETCH(QRect, expected);
    // FitIntoWorkArea is given the frame and the work areas directly, with no widget or settings
    // file involved.
    QCOMPARE(FitIntoWorkArea(frame, areas), expected);
}

void TestFormGeometry::firstStartFitsAndCentres_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("room enough: size kept, centred")
        << QRect(0, 0, 1920, 1040) << QSize(911, 545) << QRect(504, 247, 911, 545);
    // Centred inside the offset area: 64 + (1000 - 911) / 2 = 108 and 30 + (700 - 545) / 2 = 107,
    // with the halves dropped.
    QTest::newRow("work area beside a panel, below a bar")
        << QRect(64, 30, 1000, 700) << QSize(911, 545) << QRect(108, 107, 911, 545);
    // 895 x 510 is larger than 800 x 476 both ways, so the frame becomes the work area itself.
    QTest::newRow("1600 x 1000 at scale factor 2: cut to the work area")
        << QRect(0, 0, 800, 476) << QSize(895, 510) << QRect(0, 0, 800, 476);
    // The width is cut to 800 at x 0, while the height fits and is centred: (1000 - 545) / 2 =
    // 227.
    QTest::newRow("only too wide")
        << QRect(0, 0, 800, 1000) << QSize(911, 545) << QRect(0, 227, 800, 545);
}

void TestFormGeometry::firstStartFitsAndCentres()
{
    QFETCH(QRect, area);
    QFETCH(QSize, size);
    QFETCH(QRect, expected);
    SetWorkAreaForTesting(area);
    // This size is the one kept and centred when nothing is stored for the window.
    m_form->resize(size);
    // No key for this window, then no file at all.
    const QString path = m_folder->write("t.INI", "[twindrop]\nForm2=1:2:300:400\n");
    RestoreFormGeometry(m_form.get(), path);
    QCOMPARE(m_form->frameGeometry(), expected);
    // The form is put back to its starting state, so the second restore is checked on its own.
    m_form->setGeometry(kStart);
    m_form->resize(size);
    // A path to a file that does not exist must give the same result as a missing key.
    RestoreFormGeometry(m_form.get(), m_folder->filePath("none.INI"));
    QCOMPARE(m_form->frameGeometry(), expected);
    // Restoring does not create the file it failed to find.
    QVERIFY(!QFile::exists(m_folder->filePath("none.INI")));

    // Still inside the work area once shown with whatever frame the platform gives.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTRY_VERIFY(area.contains(m_form->frameGeometry()));
}

void TestFormGeometry::saveWritesFrameGeometry()
{
    // With no path given, the settings file beside the executable path from init is written.
    SaveFormGeometry(m_form.get(), QString());
    // The widget is not yet shown, so its frame geometry is kStart itself.
    QCOMPARE(readBytes(m_folder->filePath("twindrop.INI")),
             QByteArray("[twindrop]\nForm1=100:120:911:545\n"));
}

void TestFormGeometry::saveAfterRestoreWritesSameBytes()
{
    const QString path = m_folder->write("t.INI", "[twindrop]\nForm1=30:40:700:500\n");
    // As at start-up: restored before the window is first shown.
    RestoreFormGeometry(m_form.get(), path);
    // Once shown, the window has a platform frame, and saving must still write the restored frame
    // values.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    SaveFormGeometry(m_form.get(), path);
    QCOMPARE(readBytes(path), QByteArray("[twindrop]\nForm1=30:40:700:500\n"));
    // A second round while shown must give the same bytes too, so repeated restore-and-save cycles
    // do not move the window.
    RestoreFormGeometry(m_form.get(), path);
    SaveFormGeometry(m_form.get(), path);
    QCOMPARE(readBytes(path), QByteArray("[twindrop]\nForm1=30:40:700:500\n"));
}

void TestFormGeometry::refusedSaveRaises()
{
    const QString path = m_folder->write("t.INI", "[twindrop]\nForm1=1:2:3:4\n");
    // Only read permission is left, so writing the file must fail.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    QString message;
    try {
        SaveFormGeometry(m_form.get(), path);
    } catch (const base::EIniFileException& e) {
        message = e.message();
    }
    // The expected message is the write-failure text followed by the file's path.
    QCOMPARE(message, QString::fromUtf8("Impossible d'\xC3\xA9"
                                        "crire dans ") +
                          path);
}

QTEST_MAIN(TestFormGeometry)
#include "tst_formgeometry.moc"
