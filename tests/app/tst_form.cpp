/*
 * Tests the main window TForm1, building a fresh instance for each test. init writes four mail
 * files into a scratch folder, stores that folder as the working folder in settings kept beside a
 * scratch executable path, fixes the work area and shows the form; cleanup destroys the form and
 * clears the overrides. The tests cover the layout and captions, the menu actions, the mask field
 * rule, and the key and mouse handlers (F5, Ctrl+E, Escape, double-click). They also cover the
 * status counts, quitting, column widening, the status band's painting and the report for a
 * removed folder. FakeOpener records the URLs the form asks to open.
 */
#include "app/ScanRun.h"
#include "app/TForm1.h"
#include "desktop/FormGeometry.h"
#include "settings/SettingsHelpers.h"
#include "style/TStyleManager.h"
#include "support/DialogAnswerer.h"
#include "support/FakeOpener.h"
#include "support/TempFolder.h"
#include "widgets/TGauge.h"
#include "widgets/TJvCaptionPanel.h"
#include "widgets/TJvDirectoryEdit.h"
#include "widgets/TJvFileListBox.h"
#include "widgets/TMemo.h"
#include "widgets/TStatusBar.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QtTest>

// The main window as the user meets it: its composition and the small handlers that wire
// controls together.
class TestForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void composition();
    void menusAndActions();
    void maskFieldRule_data();
    void maskFieldRule();
    void clearButtonOnEmptyFieldDoesNothing();
    void popupShortcutsOnlyOnMainList_data();
    void popupShortcutsOnlyOnMainList();
    void escapeSetsStopWhicheverControlHasFocus_data();
    void escapeSetsStopWhicheverControlHasFocus();
    void escapeForTheMenusDoesNotStop_data();
    void escapeForTheMenusDoesNotStop();
    void doubleClickOnEmptyDuplicatesListOpensTrash();
    void onlyLeftDoubleClickOpensTrash_data();
    void onlyLeftDoubleClickOpensTrash();
    void statusCountsFromFirstShow_data();
    void statusCountsFromFirstShow();
    void quitClosesOutsideScan();
    void sideColumnsCanBeWidened();
    void statusBandHasOneBackground();
    void refreshOfRemovedFolderIsReported_data();
    void refreshOfRemovedFolderIsReported();

private:
    std::unique_ptr<TempFolder> m_home;
    std::unique_ptr<TempFolder> m_mails;
    std::unique_ptr<FakeOpener> m_opener;
    // Declared last so it is destroyed first, before the folders it reads.
    std::unique_ptr<TForm1> m_form;
};

void TestForm::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestForm::init()
{
    m_home = std::make_unique<TempFolder>();
    m_mails = std::make_unique<TempFolder>();
    m_opener = std::make_unique<FakeOpener>();
    // Three names have a dot and "noext" has none; every file holds "Bonjour\r\n".
    for (const char* name : {"abc1.txt", "abc2.txt", "noext", "zeta.eml"})
        m_mails->write(QString::fromLatin1(name), QByteArray("Bonjour\r\n"));
    // The settings file lives beside the executable: keep it in a scratch folder.
    SetExecutablePathForTesting(m_home->filePath(QStringLiteral("twindrop")));
    // A fixed work area keeps the window geometry checked in composition independent of the
    // screen.
    SetWorkAreaForTesting(QRect(0, 0, 1920, 1040));
    // Written before the form is built so that it opens on the scratch folder.
    IniWriteString(QStringLiteral("OPTIONS"), QStringLiteral("DOSSIER"), m_mails->path());
    m_form = std::make_unique<TForm1>();
    m_form->show();
    // Some state is only set once the window shows, such as the first file becoming the reference.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestForm::cleanup()
{
    // The form goes first, while the overrides it was built with still hold.
    m_form.reset();
    SetExecutablePathForTesting(QString());
    SetWorkAreaForTesting(std::nullopt);
}

void TestForm::composition()
{
    TForm1& f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("tst_form"));
    QCOMPARE(f.findChild<TJvCaptionPanel*>(QStringLiteral("PANEL_LISTE"))->caption(),
             QStringLiteral("Liste"));
    QCOMPARE(f.findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel2"))->caption(),
             QStringLiteral("Texte"));
    QCOMPARE(f.findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel1"))->caption(),
             QStringLiteral("Doublons traités"));
    QCOMPARE(f.findChild<TJvCaptionPanel*>(QStringLiteral("PANEL_LISTE"))->width(), 297);
    QCOMPARE(f.findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel1"))->width(), 185);
    // Left column, middle column, right column.
    QVERIFY(f.findChild<TJvCaptionPanel*>(QStringLiteral("PANEL_LISTE"))->x() <
            f.findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel2"))->x());
    QVERIFY(f.findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel2"))->x() <
            f.findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel1"))->x());
    // This size holds under the fixed 1920 by 1040 work area.
    QCOMPARE(f.centralWidget()->size(), QSize(895, 486));
    QCOMPARE(f.Memo1()->mapTo(&f, QPoint()).y() - f.centralWidget()->y(),
             f.findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel2"))->clientRect().top() +
                 26);

    QCOMPARE(f.Edit1()->text(), QStringLiteral("*.*"));
    // The field's "*.*" gets one asterisk appended, giving "*.**".
    QCOMPARE(f.JvFileListBox1()->mask(), QStringLiteral("*.**"));
    QCOMPARE(f.JvDirectoryEdit1()->text(), m_mails->path());
    QVERIFY(f.JvDirectoryEdit1()->isReadOnly());
    QCOMPARE(f.Button2()->text(), QStringLiteral("X"));
    QCOMPARE(f.findChild<QPushButton*>(QStringLiteral("Button1"))->text(),
             QStringLiteral("COMPARER"));
    QVERIFY(f.findChild<QPushButton*>(QStringLiteral("Button1"))->font().bold());
    QCOMPARE(f.findChild<QGroupBox*>(QStringLiteral("RadioGroup1"))->title(),
             QStringLiteral("Mode Scan"));
    QCOMPARE(f.radioGroupIndex(), 0);
    const auto radios =
        f.findChild<QGroupBox*>(QStringLiteral("RadioGroup1"))->findChildren<QRadioButton*>();
    QCOMPARE(radios.size(), 3);
    QCOMPARE(radios[0]->text(), QStringLiteral("Rapide (Nom...)"));
    QCOMPARE(radios[1]->text(), QStringLiteral("Modéré (ABC...)"));
    QCOMPARE(radios[2]->text(), QStringLiteral("Approfondi (...)"));
    QCOMPARE(f.findChild<QCheckBox*>(QStringLiteral("chk_AUTO"))->text(),
             QStringLiteral("Mode automatique"));
    QVERIFY(!f.findChild<QCheckBox*>(QStringLiteral("chk_AUTO"))->isChecked());
    QCOMPARE(f.JvFileListBox2()->height(), 160);
    QCOMPARE(f.Memo2()->height(), 160);
    QCOMPARE(f.ListBox1()->height(), 160);
    QVERIFY(!f.findChild<QWidget*>(QStringLiteral("Panel_GAUGE"))->isVisible());
    QCOMPARE(f.gauge1()->progress(), 0);
    QCOMPARE(f.StatusBar1()->fieldCount(), 4);
    QCOMPARE(f.StatusBar1()->width(), 303);
    // The first file is the reference once the window shows; "noext" has no dot.
    QCOMPARE(f.statusText(0), QStringLiteral("3"));
    QCOMPARE(f.JvFileListBox1()->itemIndex(), 0);
    QCOMPARE(f.Memo1()->text(), QStringLiteral("Bonjour\r\n"));
    QCOMPARE(f.ListBox1()->palette().color(QPalette::Base), QColor(255, 128, 0));
    QCOMPARE(f.Memo2()->palette().color(QPalette::Base), QColor(255, 128, 64));
}

void TestForm::menusAndActions()
{
    TForm1& f = *m_form;
    const QList<QAction*> menus = f.menuBar()->actions();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus[0]->text(), QStringLiteral("Fichier"));
    QCOMPARE(menus[1]->text(), QStringLiteral("Options"));
    QCOMPARE(menus[2]->text(), QStringLiteral("&Aide"));
    QStringList fichier;
    for (QAction* a : menus[0]->menu()->actions())
        fichier << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(fichier, (QStringList{"COMPARER", "-", "&Restaurer la dernière analyse", "&Quitter"}));
    QVERIFY(f.findChild<QAction*>(QStringLiteral("chk_BEEP"))->isCheckable());
    QVERIFY(f.findChild<QAction*>(QStringLiteral("chk_BEEP"))->isChecked());
    QCOMPARE(f.findChild<QAction*>(QStringLiteral("chk_BEEP"))->text(),
             QStringLiteral("Activer le BIP"));
    for (QAction* a : {f.findChild<QAction*>(QStringLiteral("COMPARER")),
                       f.findChild<QAction*>(QStringLiteral("CHARGE1")),
                       f.findChild<QAction*>(QStringLiteral("CHARGE2")),
                       f.findChild<QAction*>(QStringLiteral("INI_SAVE")),
                       f.findChild<QAction*>(QStringLiteral("FichierFileExit1"))}) {
        QCOMPARE(a->property("category").toString(), QStringLiteral("Fichier"));
        QVERIFY(a->isEnabled());
        QVERIFY(a->shortcut().isEmpty());
    }
    QCOMPARE(f.findChild<QAction*>(QStringLiteral("INI_SAVE"))->text(),
             QStringLiteral("Enregistrer la configuration"));
    QCOMPARE(f.findChild<QAction*>(QStringLiteral("CHARGE1"))->text(),
             QStringLiteral("CHARGE Mémo 1"));
    // The scale-2 image has 32 by 32 pixels but keeps a device-independent size of 16 by 16.
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(TForm1::ImageList16(i, 1).size(), QSize(16, 16));
        QCOMPARE(TForm1::ImageList16(i, 2).size(), QSize(32, 32));
        QCOMPARE(TForm1::ImageList16(i, 2).deviceIndependentSize(), QSizeF(16, 16));
    }
}

void TestForm::maskFieldRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("listed");
    // "*" lists all four files, "abc*" matches abc1.txt and abc2.txt, and in "zeta*;noext*" only
    // the last pattern gets the asterisk, matching zeta.eml and noext.
    QTest::newRow("empty field lists every file") << QString() << "*" << 4;
    QTest::newRow("initial text ends in two asterisks") << "*.*"
                                                        << "*.**" << 3;
    QTest::newRow("text gets one asterisk") << "abc"
                                            << "abc*" << 2;
    QTest::newRow("semicolon passed on unchanged") << "zeta*;noext"
                                                   << "zeta*;noext*" << 2;
}

void TestForm::maskFieldRule()
{
    QFETCH(QString, text);
    QFETCH(QString, mask);
    QFETCH(int, listed);
    // Changing the text first ensures the next setText is a real change, even for the row equal to
    // the initial "*.*".
    m_form->Edit1()->setText(QStringLiteral("something else"));
    m_form->Edit1()->setText(text);
    QCOMPARE(m_form->JvFileListBox1()->mask(), mask);
    QCOMPARE(m_form->JvFileListBox1()->itemCount(), listed);
    // Status field 0 shows how many files the main list holds.
    QCOMPARE(m_form->statusText(0), QString::number(listed));
}

void TestForm::clearButtonOnEmptyFieldDoesNothing()
{
    // The first click empties the field and the mask becomes "*". The spy starts only afterwards,
    // so it watches the second click alone.
    QTest::mouseClick(m_form->Button2(), Qt::LeftButton);
    QCOMPARE(m_form->Edit1()->text(), QString());
    QCOMPARE(m_form->JvFileListBox1()->mask(), QStringLiteral("*"));
    QSignalSpy changes(m_form->JvFileListBox1(), &TJvFileListBox::OnChange);
    QTest::mouseClick(m_form->Button2(), Qt::LeftButton);
    QCOMPARE(changes.count(), 0);
}

void TestForm::popupShortcutsOnlyOnMainList_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("acts");
    QTest::newRow("main list") << "JvFileListBox1" << true;
    QTest::newRow("candidate list") << "JvFileListBox2" << false;
    QTest::newRow("mask field") << "Edit1" << false;
    QTest::newRow("reference pane") << "Memo1" << false;
}

void TestForm::popupShortcutsOnlyOnMainList()
{
    QFETCH(QString, focus);
    QFETCH(bool, acts);
    auto* target = m_form->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    // Focus may arrive through the event loop, so the check retries.
    QTRY_VERIFY(target->hasFocus());
    m_form->setStatusText(2, QStringLiteral("7"));
    // Fields 2 and 3 get nonzero values so that a reset to "0" is visible.
    m_form->setStatusText(3, QStringLiteral("9"));
    QSignalSpy rereads(m_form->JvFileListBox1(), &TJvFileListBox::OnChange);

    // F5 rereads the main list and zeroes both counters, but only when the main list has focus.
    QTest::keyClick(target, Qt::Key_F5);
    QCOMPARE(rereads.count(), acts ? 1 : 0);
    QCOMPARE(m_form->statusText(2), acts ? QStringLiteral("0") : QStringLiteral("7"));
    QCOMPARE(m_form->statusText(3), acts ? QStringLiteral("0") : QStringLiteral("9"));

    // Ctrl+E asks the opener for the working folder as a file URL; the request may come later,
    // hence the retrying check.
    QTest::keyClick(target, Qt::Key_E, Qt::ControlModifier);
    if (acts)
        QTRY_COMPARE(m_opener->requests(),
                     QStringList{QUrl::fromLocalFile(m_mails->path()).toString()});
    else
        QVERIFY(m_opener->requests().isEmpty());
}

void TestForm::escapeSetsStopWhicheverControlHasFocus_data()
{
    QTest::addColumn<QString>("focus");
    // One row per control that can take focus.
    for (const char* name : {"JvFileListBox1", "JvFileListBox2", "Edit1", "Memo1", "Memo2",
                             "ListBox1", "Button1", "chk_AUTO", "JvDirectoryEdit1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestForm::escapeSetsStopWhicheverControlHasFocus()
{
    QFETCH(QString, focus);
    auto* target = m_form->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QSignalSpy stops(m_form->scan(), &ScanRun::stopRequested);
    const QString memoText = m_form->Memo1()->text();
    // The key goes to whatever holds focus, which is where a real key press would land.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Exactly one stop request per Escape, whichever control has focus.
    QCOMPARE(stops.size(), 1);
    // Outside a scan nothing visible changes.
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_form->Memo1()->text(), memoText);
}

void TestForm::escapeForTheMenusDoesNotStop_data()
{
    QTest::addColumn<bool>("openMenu");
    QTest::newRow("Alt then Escape leaves the menu bar") << false;
    QTest::newRow("Escape closes a menu, then leaves the menu bar") << true;
}

void TestForm::escapeForTheMenusDoesNotStop()
{
    QFETCH(bool, openMenu);
    // The application style is the one that lets Alt alone select the menu bar.
    QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Blue"), false));
    // The guard restores the style even when a failed check leaves the test early.
    const auto systemStyle = qScopeGuard([] { TStyleManager::resetForTesting(); });
    m_form->activateWindow();
    m_form->JvFileListBox1()->setFocus();
    QTRY_VERIFY(m_form->JvFileListBox1()->hasFocus());
    QSignalSpy stops(m_form->scan(), &ScanRun::stopRequested);
    QMenuBar* bar = m_form->menuBar();

    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
    // Pressing and releasing Alt alone gives focus to the menu bar under this style.
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
    QTRY_VERIFY(bar->hasFocus());
    if (openMenu) {
        QTest::keyClick(bar, Qt::Key_Down);
        QTRY_VERIFY(QApplication::activePopupWidget());
        // The first Escape only closes the open menu; the bar keeps focus.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(bar->hasFocus());
    }
    // This Escape leaves the menu bar and returns focus to the list, and neither Escape counts as
    // a stop.
    QTest::keyClick(bar, Qt::Key_Escape);
    QTRY_VERIFY(m_form->JvFileListBox1()->hasFocus());
    QCOMPARE(stops.size(), 0);

    // Back on the window, Escape is the scan's again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(stops.size(), 1);
}

void TestForm::doubleClickOnEmptyDuplicatesListOpensTrash()
{
    QCOMPARE(m_form->ListBox1()->count(), 0);
    // The duplicates list is empty, so the double-click lands on the bare viewport and asks for
    // the trash.
    QTest::mouseDClick(m_form->ListBox1()->viewport(), Qt::LeftButton);
    QTRY_COMPARE(m_opener->requests(), QStringList{QStringLiteral("trash:///")});
}

void TestForm::onlyLeftDoubleClickOpensTrash_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right button") << Qt::RightButton;
    QTest::newRow("middle button") << Qt::MiddleButton;
}

void TestForm::onlyLeftDoubleClickOpensTrash()
{
    QFETCH(Qt::MouseButton, button);
    QTest::mouseDClick(m_form->ListBox1()->viewport(), button);
    // Closes PopupMenu2 in case the click opened it, so the next double-click reaches the list.
    m_form->findChild<QMenu*>(QStringLiteral("PopupMenu2"))->close();
    // The left button's request comes second: had the other button made one, it would be
    // recorded before it.
    QTest::mouseDClick(m_form->ListBox1()->viewport(), Qt::LeftButton);
    QTRY_COMPARE(m_opener->requests(), QStringList{QStringLiteral("trash:///")});
}

void TestForm::statusCountsFromFirstShow_data()
{
    QTest::addColumn<bool>("withFiles");
    QTest::addColumn<QString>("mainCount");
    QTest::addColumn<QString>("candidateCount");
    // "abc1.txt" is the reference; its candidates are the names beginning with "abc".
    QTest::newRow("current folder with mails") << true << "3"
                                               << "2";
    QTest::newRow("empty current folder") << false << "0"
                                          << "0";
}

void TestForm::statusCountsFromFirstShow()
{
    QFETCH(bool, withFiles);
    QFETCH(QString, mainCount);
    QFETCH(QString, candidateCount);
    // The form from init is dropped so that a new one is built under the chosen current folder.
    m_form.reset();
    TempFolder empty;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(withFiles ? m_mails->path() : empty.path()));
    const auto backToPrevious = qScopeGuard([&] { QDir::setCurrent(previous); });
    // An empty stored folder: the restore points the lists at no folder, so they keep what they
    // read when they were made.
    IniWriteString(QStringLiteral("OPTIONS"), QStringLiteral("DOSSIER"), QString());
    m_form = std::make_unique<TForm1>();
    // With no stored folder the lists keep the current folder, and the count is already set before
    // the first show.
    QCOMPARE(m_form->JvFileListBox1()->directory(), QDir::currentPath());
    QCOMPARE(m_form->statusText(0), mainCount);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Showing the window leaves that count unchanged.
    QCOMPARE(m_form->statusText(0), mainCount);
    QCOMPARE(m_form->statusText(1), candidateCount);
}

void TestForm::quitClosesOutsideScan()
{
    m_form->findChild<QAction*>(QStringLiteral("FichierFileExit1"))->trigger();
    // With no scan running, Quit closes the window at once.
    QVERIFY(!m_form->isVisible());
    // Closing saved the settings.
    QCOMPARE(IniReadString(QStringLiteral("OPTIONS"), QStringLiteral("MASQUE"), QString()),
             QStringLiteral("*.*"));
}

// Dragging the bar beside a side column widens it; the column keeps that width when the window
// grows, the middle column taking the rest.
void TestForm::sideColumnsCanBeWidened()
{
    auto* columns = m_form->findChild<QSplitter*>(QStringLiteral("Columns"));
    QVERIFY(columns);
    // Three columns; QSplitter's handle 0 is never used, so handles 1 and 2 are the two bars
    // between them.
    QCOMPARE(columns->count(), 3);
    QSplitterHandle* left = columns->handle(1);
    QSplitterHandle* right = columns->handle(2);
    const int listeBefore =
        m_form->findChild<TJvCaptionPanel*>(QStringLiteral("PANEL_LISTE"))->width();
    const int doublonsBefore =
        m_form->findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel1"))->width();

    // Each drag presses at the handle's centre, sends a move with the left button held and an
    // explicit global position, and releases at the end point.
    auto drag = [](QWidget* handle, int dx) {
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx, 0)),
                         handle->mapToGlobal(QPointF(from + QPoint(dx, 0))), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(dx, 0));
    };
    drag(left, 80);
    // Moving the left bar 80 to the right widens the left column by 80; moving the right bar 60 to
    // the left widens the right column by 60.
    drag(right, -60);
    QCOMPARE(m_form->findChild<TJvCaptionPanel*>(QStringLiteral("PANEL_LISTE"))->width(),
             listeBefore + 80);
    QCOMPARE(m_form->findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel1"))->width(),
             doublonsBefore + 60);

    const int middle =
        m_form->findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel2"))->width();
    // All 100 extra pixels of window width go to the middle column.
    m_form->resize(m_form->width() + 100, m_form->height());
    QTRY_COMPARE(m_form->findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel2"))->width(),
                 middle + 100);
    QCOMPARE(m_form->findChild<TJvCaptionPanel*>(QStringLiteral("PANEL_LISTE"))->width(),
             listeBefore + 80);
    QCOMPARE(m_form->findChild<TJvCaptionPanel*>(QStringLiteral("JvCaptionPanel1"))->width(),
             doublonsBefore + 60);
}

// Under the application style the band of the status bar is one surface: the status bar, on
// its left part, shows no background or edge of its own.
void TestForm::statusBandHasOneBackground()
{
    QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Blue"), false));
    const auto systemStyle = qScopeGuard([] { TStyleManager::resetForTesting(); });
    auto* band = m_form->findChild<QWidget*>(QStringLiteral("Panel2"));
    QVERIFY(band);
    const QImage image = band->grab().toImage();
    // The image is in device pixels, so logical positions are scaled before sampling.
    const qreal scale = image.devicePixelRatio();
    const int statusWidth = m_form->StatusBar1()->width();
    // The margin guarantees that the sample 10 px right of the status bar still falls on the band.
    QVERIFY(band->width() > statusWidth + 20);
    // Right of the four fields, on the status bar, and right of the status bar, on the band.
    const int fieldsEnd =
        m_form->StatusBar1()->findChild<QLabel*>("StatusField3")->geometry().right();
    for (int y = 0; y < band->height(); ++y) {
        // Per row, the band's colour just right of the status bar is the reference.
        const QColor beyond = image.pixelColor(int((statusWidth + 10) * scale), int(y * scale));
        // Two points must match that colour: 8 px past the last field and 2 px inside the status
        // bar's right edge.
        for (int x : {fieldsEnd + 8, statusWidth - 2})
            QCOMPARE(image.pixelColor(int(x * scale), int(y * scale)), beyond);
    }
}

void TestForm::refreshOfRemovedFolderIsReported_data()
{
    QTest::addColumn<bool>("parentToo");
    QTest::newRow("folder removed") << false;
    QTest::newRow("folder and its parent removed") << true;
}

// F5 on a folder removed since: the list empties and the user is told, in the words the folder
// field uses for a missing folder.
void TestForm::refreshOfRemovedFolderIsReported()
{
    QFETCH(bool, parentToo);
    TempFolder outer;
    // The folder is nested so that its parent can be removed as well.
    const QString folder = outer.filePath(QStringLiteral("boite/mails"));
    QVERIFY(QDir().mkpath(folder));
    outer.write(QStringLiteral("boite/mails/a.eml"), "Bonjour\r\n");
    m_form->JvDirectoryEdit1()->setDirectory(folder);
    QCOMPARE(m_form->JvFileListBox1()->itemCount(), 1);
    QVERIFY(QDir(parentToo ? outer.filePath(QStringLiteral("boite")) : folder).removeRecursively());

    QStringList messages;
    {
        DialogAnswerer answerer;
        answerer.press(Qt::Key_Return);
        m_form->JvFileListBox1()->setFocus();
        QTRY_VERIFY(m_form->JvFileListBox1()->hasFocus());
        QTest::keyClick(m_form->JvFileListBox1(), Qt::Key_F5);
        // One message box, answered by the queued Return.
        QTRY_COMPARE(answerer.results(), QList<int>{1});
        messages << answerer.texts();
    }
    QCOMPARE(m_form->JvFileListBox1()->itemCount(), 0);
    QCOMPARE(m_form->statusText(0), QStringLiteral("0"));
    {
        DialogAnswerer answerer;
        answerer.press(Qt::Key_Return);
        m_form->JvDirectoryEdit1()->setDirectory(m_mails->path());
        // Switching away and back makes the folder field report the missing folder itself.
        m_form->JvDirectoryEdit1()->setDirectory(folder);
        QTRY_COMPARE(answerer.results(), QList<int>{1});
        messages << answerer.texts();
    }
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0], messages[1]);
    // A removed folder alone and a removed parent give different texts, and each must match what
    // the folder field says.
    QCOMPARE(messages[0], parentToo ? QStringLiteral("Impossible de trouver le chemin d'accès "
                                                     "spécifié.")
                                    : QStringLiteral("Impossible de trouver le fichier "
                                                     "spécifié."));
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
