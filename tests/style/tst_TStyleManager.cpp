/*
 * Exercises TStyleManager through its static calls: finding the one embedded style by name in any
 * case, refusing unknown names with or without an error dialog, changing nothing when the active
 * style is requested again, reporting embedded styles that fail to load, and how the applied style
 * draws working controls, self-filled panels and keyboard focus. init() resets the manager before
 * each test function, so every test starts from the system style with an activation count of zero.
 * Modal dialogs that TrySetStyle may open are answered by a CloseAnswerer, which polls on a timer
 * and records their texts. Drawing is checked by grabbing widgets into images and sampling chosen
 * pixels against the style's colours.
 */
#include "base/Errors.h"
#include "style/TStyleManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResource>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Answers the next modal dialog with its "Fer&mer" button and keeps the texts it showed.
class CloseAnswerer : public QObject {
public:
    // Polls every 10 ms rather than checking once, because a dialog only becomes the active modal
    // widget after the call under test opens it, so the answerer must be constructed before that
    // call.
    CloseAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start(10);
    }
    bool shown() const { return m_shown; }
    QStringList texts() const { return m_texts; }
    bool pressedClose() const { return m_pressedClose; }

private:
    void answer()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        // No modal dialog yet: the timer keeps running, and a test that never opens one leaves
        // shown() false.
        if (!dialog)
            return;
        // Stopped before acting, so only the first modal dialog seen is answered.
        m_timer.stop();
        m_shown = true;
        // Labels with no text, such as one holding only an icon, add no empty entries to texts().
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                m_texts << label->text();
        }
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // The comparison includes the '&' shortcut marker, so the button's text must match
            // exactly, marker and all.
            if (button->text() == QStringLiteral("Fer&mer")) {
                m_pressedClose = true;
                button->click();
                return;
            }
        }
        // With no such button the dialog is closed anyway, and pressedClose() stays false.
        dialog->close();
    }

    QTimer m_timer;
    bool m_shown = false;
    bool m_pressedClose = false;
    QStringList m_texts;
};

// Counts paint events without drawing anything, so a test can tell whether a style change made the
// window repaint.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Sum of the absolute red, green and blue differences, ignoring alpha; for example
// (0x1f,0x6f,0xd1) against (0x20,0x70,0xd0) gives 1+1+1 = 3. Callers compare it with a tolerance
// of 60 or 40 to allow for antialiased edges.
int distance(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// Pixels of the first text line that are close to the given colour.
int pixelsNear(const QImage& image, QColor color, int lineHeight)
{
    int count = 0;
    // Samples rows 2 to 2+lineHeight-1 and columns 2 up to half the width, a strip just inside the
    // border where the start of the first text line lies; with lineHeight 14 on a 160-wide image
    // that is 14 × 78 = 1092 pixels.
    for (int y = 2; y < 2 + lineHeight; ++y) {
        for (int x = 2; x < image.width() / 2; ++x) {
            if (distance(image.pixelColor(x, y), color) < 60)
                ++count;
        }
    }
    return count;
}

} // namespace

// Test functions run in declaration order with init() before each, and every function with a _data
// partner runs once per row of that table.
class TestTStyleManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void discoversTheEmbeddedStyle();
    void findsTheStyleIgnoringCase_data();
    void findsTheStyleIgnoringCase();
    void unknownNameKeepsSystemStyle_data();
    void unknownNameKeepsSystemStyle();
    void requestingTheActiveStyleRedrawsNothing();
    void brokenEmbeddedStylesAreReported_data();
    void brokenEmbeddedStylesAreReported();
    void workingControlsKeepTheirColours_data();
    void workingControlsKeepTheirColours();
    void selfPaintedWidgetsAreLeftAlone();
    void focusIsClearlyDrawn_data();
    void focusIsClearlyDrawn();
};

void TestTStyleManager::initTestCase()
{
    // Redirects QStandardPaths to test-only locations, so nothing the code under test stores there
    // lands in the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
}

void TestTStyleManager::init()
{
    // Tests such as findsTheStyleIgnoringCase rely on this reset, since they expect
    // activationCount() to be exactly 1 after their own single call.
    TStyleManager::resetForTesting();
}

void TestTStyleManager::cleanupTestCase()
{
    // Leaves the application on the system style once all tests have run.
    TStyleManager::resetForTesting();
}

void TestTStyleManager::discoversTheEmbeddedStyle()
{
    // Checked before any TrySetStyle call, relying on init() having reset the manager.
    QVERIFY(TStyleManager::isSystemStyleActive());
    QCOMPARE(TStyleManager::activeStyleName(), TStyleManager::systemStyleName());
    QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Blue"), true));
    // Exactly one style must be discovered, so any further embedded style would make this
    // comparison fail.
    QCOMPARE(TStyleManager::styleNames(), QStringList{QStringLiteral("Metropolis UI Blue")});
    // The embedded resource must be present at this path in the test binary.
    QVERIFY(QFile::exists(QStringLiteral(":/VCLSTYLE/METROPOLISUIBLUE")));
}

void TestTStyleManager::findsTheStyleIgnoringCase_data()
{
    QTest::addColumn<QString>("name");
    // The rows differ only in case; each must resolve to the same style.
    QTest::newRow("name as written") << QStringLiteral("Metropolis UI Blue");
    QTest::newRow("lower case") << QStringLiteral("metropolis ui blue");
    QTest::newRow("upper case") << QStringLiteral("METROPOLIS UI BLUE");
}

void TestTStyleManager::findsTheStyleIgnoringCase()
{
    QFETCH(QString, name);
    CloseAnswerer answerer;
    // Even with showErrorDialog true, a successful lookup must open no dialog.
    QVERIFY(TStyleManager::TrySetStyle(name, true));
    QVERIFY(!answerer.shown());
    QVERIFY(!TStyleManager::isSystemStyleActive());
    // The stored name comes back, not the one passed: 'metropolis ui blue' yields 'Metropolis UI
    // Blue'.
    QCOMPARE(TStyleManager::activeStyleName(), QStringLiteral("Metropolis UI Blue"));
    QCOMPARE(TStyleManager::activationCount(), 1);
    // A default button is drawn flat in the accent colour.
    QPushButton button(QStringLiteral("OK"));
    button.setDefault(true);
    button.resize(80, 26);
    // Pixel (6,13) lies near the left edge at mid height of the 80×26 button, well clear of the
    // centred 'OK', so it samples the flat fill.
    QCOMPARE(button.grab().toImage().pixelColor(6, 13), QColor(0x1f, 0x6f, 0xd1));
    // The style acts both through an application style sheet and through the palette, whose
    // highlight is the same accent as the button fill.
    QVERIFY(!qApp->styleSheet().isEmpty());
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0x1f, 0x6f, 0xd1));
}

void TestTStyleManager::unknownNameKeepsSystemStyle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("showErrorDialog");
    QTest::newRow("unknown name, reported") << QStringLiteral("Carbon") << true;
    // A prefix of an existing name must not count as a match.
    QTest::newRow("part of the name is not the name") << QStringLiteral("Metropolis") << true;
    QTest::newRow("unknown name, silent") << QStringLiteral("Carbon") << false;
}

void TestTStyleManager::unknownNameKeepsSystemStyle()
{
    QFETCH(QString, name);
    QFETCH(bool, showErrorDialog);
    // Captured before the call, so the test can show that the failed attempt left QApplication's
    // style untouched.
    const QString systemLook = QApplication::style()->name();

    CloseAnswerer answerer;
    QVERIFY(!TStyleManager::TrySetStyle(name, showErrorDialog));
    // A dialog appears exactly when showErrorDialog is true; in the silent row the answerer must
    // never see one.
    QCOMPARE(answerer.shown(), showErrorDialog);
    if (showErrorDialog) {
        // The message repeats the requested name, e.g. 'Carbon'; on a mismatch every label text
        // seen is printed, joined by '|'.
        QVERIFY2(answerer.texts().contains(QStringLiteral("Style '%1' non trouvé").arg(name)),
                 qPrintable(answerer.texts().join(QLatin1Char('|'))));
        QVERIFY(answerer.pressedClose());
    }
    QVERIFY(TStyleManager::isSystemStyleActive());
    QCOMPARE(TStyleManager::activeStyleName(), TStyleManager::systemStyleName());
    // A failed attempt does not count as an activation.
    QCOMPARE(TStyleManager::activationCount(), 0);
    QCOMPARE(QApplication::style()->name(), systemLook);
    QVERIFY(qApp->styleSheet().isEmpty());
}

void TestTStyleManager::requestingTheActiveStyleRedrawsNothing()
{
    PaintCounter window;
    window.resize(100, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Waits for the first paint, so the counter has a baseline before the style changes.
    QTRY_VERIFY(window.paints > 0);

    // The first activation redraws the window: the counter sees redraws.
    int before = window.paints;
    QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Blue"), true));
    QTRY_VERIFY(window.paints > before);
    QCOMPARE(TStyleManager::activationCount(), 1);

    // Flushes paints still queued from the first activation, so they are not counted against the
    // second request.
    QCoreApplication::processEvents();
    before = window.paints;
    const QString sheet = qApp->styleSheet();
    QStyle* style = QApplication::style();
    // Differing only in case, this names the active style and must change nothing.
    QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("metropolis ui blue"), true));
    // Posted events are delivered before the comparison, so any repaint this request scheduled
    // would show up in the counter.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(window.paints, before);
    QCOMPARE(TStyleManager::activationCount(), 1);
    // The same QStyle object, not just an equal one, and an identical sheet string: nothing was
    // reapplied.
    QCOMPARE(QApplication::style(), style);
    QCOMPARE(qApp->styleSheet(), sheet);
}

void TestTStyleManager::brokenEmbeddedStylesAreReported_data()
{
    QTest::addColumn<QString>("rcc");
    QTest::addColumn<QString>("message");
    QTest::newRow("one style that cannot be loaded")
        << QStringLiteral("one_broken.rcc")
        << QStringLiteral("Impossible de charger le style 'BROKEN1'");
    QTest::newRow("two styles that cannot be loaded")
        << QStringLiteral("two_broken.rcc")
        << QStringLiteral("Impossible de charger les styles : BROKEN1, BROKEN2");
}

void TestTStyleManager::brokenEmbeddedStylesAreReported()
{
    QFETCH(QString, rcc);
    QFETCH(QString, message);
    // TEST_RCC_FOLDER is a string-literal macro fixed at compile time, joined here to the bundle
    // name.
    const QString path = QStringLiteral(TEST_RCC_FOLDER "/") + rcc;
    QVERIFY(QResource::registerResource(path));
    // Unregisters on every way out, including a failed QCOMPARE, so later tests never see the
    // broken styles.
    const auto unregister = qScopeGuard([&] { QResource::unregisterResource(path); });

    // Stays empty if no base::Exception is thrown, which then fails the comparison with the
    // expected message.
    QString thrown;
    try {
        TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Blue"), true);
    } catch (const base::Exception& e) {
        thrown = e.message();
    }
    // One broken style gives the singular message with its name quoted; two give the plural form
    // listing both names, comma-separated.
    QCOMPARE(thrown, message);
    QVERIFY(TStyleManager::isSystemStyleActive());

    // Discovery is over: the good style is found without a second error.
    QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Blue"), true));
    // A second throw would abort the test, so the call above also shows that broken styles are not
    // reported twice; they are left out of the usable names.
    QCOMPARE(TStyleManager::styleNames(), QStringList{QStringLiteral("Metropolis UI Blue")});
}

void TestTStyleManager::workingControlsKeepTheirColours_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    // styleFirst chooses the order: true applies the style before the control exists, false
    // applies it to a control already shown, so both paths are covered.
    QTest::addColumn<bool>("styleFirst");

    const QColor orange(255, 128, 0);
    const QColor memo2(255, 128, 64);
    // Each row gives a control kind, its object name and the Base and Text colours its palette
    // gets before it is shown.
    QTest::newRow("ListBox1 orange, created under the style")
        << "list"
        << "ListBox1" << orange << QColor(Qt::white) << true;
    QTest::newRow("ListBox1 orange, style applied to a shown window")
        << "list"
        << "ListBox1" << orange << QColor(Qt::white) << false;
    QTest::newRow("JvFileListBox2 orange")
        << "list"
        << "JvFileListBox2" << orange << QColor(Qt::white) << true;
    QTest::newRow("Memo2 orange-red, created under the style")
        << "memo"
        << "Memo2" << memo2 << QColor(Qt::white) << true;
    QTest::newRow("Memo2 orange-red, style applied to a shown window")
        << "memo"
        << "Memo2" << memo2 << QColor(Qt::white) << false;
    QTest::newRow("Memo1 white with black text")
        << "memo"
        << "Memo1" << QColor(Qt::white) << QColor(Qt::black) << true;
}

void TestTStyleManager::workingControlsKeepTheirColours()
{
    QFETCH(QString, kind);
    QFETCH(QString, objectName);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QFETCH(bool, styleFirst);

    // Passes false for showErrorDialog, so no answerer is needed here.
    if (styleFirst)
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Blue"), false));

    std::unique_ptr<QWidget> control;
    // 'list' builds a QListWidget and any other kind a QPlainTextEdit, each a top-level window
    // owned by the unique_ptr.
    if (kind == "list") {
        auto* list = new QListWidget;
        // Wide letters give the first text line enough pixels for pixelsNear to find.
        list->addItems({QStringLiteral("WWWWWWWW.eml"), QStringLiteral("MMMMMMMM.eml")});
        control.reset(list);
    } else {
        auto* memo = new QPlainTextEdit;
        memo->setPlainText(QStringLiteral("WWWWWWWWWWWW\nMMMMMMMMMMMM"));
        control.reset(memo);
    }
    control->setObjectName(objectName);
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
    control->setPalette(palette);
    // The 11-pixel font keeps the first text line inside the 14-pixel strip that pixelsNear
    // samples.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    control->setFont(font);
    control->resize(160, 120);
    control->show();
    QVERIFY(QTest::qWaitForWindowExposed(control.get()));

    if (!styleFirst)
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Blue"), false));
    // Lets the style change and any repaint it triggered take effect before the grab.
    QCoreApplication::processEvents();

    const QImage image = control->grab().toImage();
    // Sampled at the horizontal centre, 12 pixels above the bottom and below both text lines, so
    // it reads the Base colour set above; for the 160×120 control that is pixel (80,108).
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 12), background);
    // More than 20 pixels of the first text line must be near the control's own text colour: white
    // on orange, or black on white.
    QVERIFY2(pixelsNear(image, text, 14) > 20, "the text is not drawn in the control's colour");
    // The border is the style's: its plain colour, or its accent while the control has focus.
    const QColor border = image.pixelColor(0, image.height() / 2);
    QVERIFY2(border == QColor(0xc2, 0xcb, 0xd5) || border == QColor(0x1f, 0x6f, 0xd1),
             qPrintable(border.name()));
}

void TestTStyleManager::selfPaintedWidgetsAreLeftAlone()
{
    // Uses the same style as the other drawing tests, with no dialog on failure.
    QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Blue"), false));
    // A panel filled from its own palette, as the caption panels and the gauge are.
    QFrame frame;
    // autoFillBackground makes Qt paint the frame with its palette's Window colour, which the
    // style must not replace.
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, QColor(10, 36, 106));
    frame.setPalette(palette);
    frame.resize(80, 40);
    const QImage image = frame.grab().toImage();
    // Both the centre and the corner must keep the colour, so the style draws neither a background
    // nor a border over the frame.
    QCOMPARE(image.pixelColor(40, 20), QColor(10, 36, 106));
    QCOMPARE(image.pixelColor(0, 0), QColor(10, 36, 106));
}

void TestTStyleManager::focusIsClearlyDrawn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a field's border is two accent pixels wide") << "field";
    QTest::newRow("a list's border is two accent pixels wide") << "list";
    QTest::newRow("a flat button's border is two accent pixels wide") << "button";
    QTest::newRow("a button that keeps its colours gets a two-pixel ring") << "own button";
    QTest::newRow("a tool button gets a two-pixel ring") << "tool button";
    QTest::newRow("a check box's label is framed in solid accent") << "check box";
}

void TestTStyleManager::focusIsClearlyDrawn()
{
    QFETCH(QString, kind);
    QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Blue"), false));
    const QColor accent(0x1f, 0x6f, 0xd1);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // This line edit comes first in the layout and takes focus, so Tab moves focus into the
    // control under test with a tab reason, as a keyboard user would reach it.
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    QWidget* control = nullptr;
    if (kind == "field") {
        control = new QLineEdit(QStringLiteral("texte"), &window);
    } else if (kind == "list") {
        auto* list = new QListWidget(&window);
        list->addItem(QStringLiteral("a.eml"));
        control = list;
    } else if (kind == "tool button") {
        auto* tool = new QToolButton(&window);
        tool->setText(QStringLiteral("..."));
        // Sets tab focus explicitly, since the test reaches every control by Tab.
        tool->setFocusPolicy(Qt::TabFocus);
        control = tool;
    } else if (kind == "check box") {
        control = new QCheckBox(QStringLiteral("Mode automatique"), &window);
    } else {
        control = new QPushButton(QStringLiteral("Bouton"), &window);
        // Both button rows build a QPushButton: 'own button' sets the keepColors property to true,
        // 'button' sets it to false.
        control->setProperty("keepColors", kind == "own button");
    }
    // Lists are 80 pixels high and the rest 28, so mid height is row 40 or row 14.
    control->setFixedSize(160, kind == "list" ? 80 : 28);
    layout->addWidget(control);
    window.show();
    window.activateWindow();
    // Key clicks reach a widget only once its window is active, so activation is awaited before
    // the Tab.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus(Qt::TabFocusReason);
    QTest::keyClick(other, Qt::Key_Tab);
    // Fails if Tab went elsewhere, which would make the grab below meaningless.
    QVERIFY(control->hasFocus());
    const QImage image = control->grab().toImage();
    // A tighter tolerance (40) than pixelsNear's 60, since focus must be drawn in the accent
    // itself.
    auto isAccent = [&](int x, int y) { return distance(image.pixelColor(x, y), accent) < 40; };

    if (kind == "check box") {
        // Past the indicator, around the label.
        int framed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 24; x < image.width(); ++x)
                framed += isAccent(x, y);
        QVERIFY2(framed > 40, qPrintable(QString::number(framed)));
        return;
    }
    // Scans columns 0 to 3 at mid height; accent at x=0 and x=1, for example, gives wide = 2,
    // which passes as a two-pixel border.
    const int y = image.height() / 2;
    int wide = 0;
    for (int x = 0; x < 4; ++x)
        wide += isAccent(x, y);
    QVERIFY2(wide >= 2, qPrintable(image.pixelColor(1, y).name()));
}

QTEST_MAIN(TestTStyleManager)
#include "tst_TStyleManager.moc"
