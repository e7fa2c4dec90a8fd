/*
 * Drives the folder field through its button, Alt+Down, drops and typing. The folder dialog is
 * replaced by a function that records where it would open and returns a set answer. Each test gets
 * a fresh window with a plain line edit above the field, a temporary folder holding A, B and
 * A/file.eml, and a slot that records the field's text at each OnChange. cleanup resets the picker
 * and deletes both. The focus starts on the other edit, so tests can see when the field takes it.
 */
#include "base/Errors.h"
#include "support/DialogAnswerer.h"
#include "support/TempFolder.h"
#include "widgets/TJvDirectoryEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

class TestDirectoryEdit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void changeNotification_data();
    void changeNotification();
    void buttonConfirmedNotifiesTwice();
    void buttonCancelledChangesNothing();
    void altDownWithoutSelectionNotifiesOnce();
    void startFolder_data();
    void startFolder();
    void handlerErrorDoesNotStopTheChoice();
    void drop_data();
    void drop();
    void folderWithLineBreakRefused_data();
    void folderWithLineBreakRefused();
    void readOnlyButCopyable();
    void buttonInsideTheRightEnd();
    void buttonReachedByTabAndPressedBySpace();

private:
    QToolButton* button() const { return m_edit->findChild<QToolButton*>(); }
    void answerPicker(std::optional<QString> answer);
    void dropPath(const QString& path);

    QWidget* m_window = nullptr;
    TJvDirectoryEdit* m_edit = nullptr;
    QLineEdit* m_other = nullptr;
    // The field's text at each OnChange, in order, so that the empty text passed through during a
    // choice is seen too.
    QStringList m_notified;
    // The start folder passed to the test picker, one entry per call.
    QStringList m_starts;
    TempFolder* m_folder = nullptr;
};

void TestDirectoryEdit::init()
{
    m_folder = new TempFolder;
    QDir(m_folder->path()).mkdir("A");
    QDir(m_folder->path()).mkdir("B");
    m_folder->write("A/file.eml", "x");
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_other = new QLineEdit(m_window);
    m_edit = new TJvDirectoryEdit(m_window);
    layout->addWidget(m_other);
    layout->addWidget(m_edit);
    m_window->resize(400, 80);
    m_window->show();
    m_window->activateWindow();
    // Waits for activation so that the later focus checks and key clicks reach the widgets.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // The other edit holds the focus at first, so a test can tell whether the button or a choice
    // moves it to the field and whether a drop leaves it.
    m_other->setFocus();
    m_notified.clear();
    m_starts.clear();
    // The slot reads the text when the signal comes, so it records what the field shows at that
    // moment.
    connect(m_edit, &TJvDirectoryEdit::OnChange, this, [this] { m_notified << m_edit->text(); });
}

void TestDirectoryEdit::cleanup()
{
    // The picker is set for the whole class, so it is reset here to keep one test's answer from
    // reaching the next.
    TJvDirectoryEdit::setFolderPicker({});
    // The window owns the field and the other edit, which go with it.
    delete m_window;
    delete m_folder;
}

void TestDirectoryEdit::answerPicker(std::optional<QString> answer)
{
    // Each call logs its start folder into m_starts and returns answer. A nullopt answer plays a
    // cancelled dialog.
    TJvDirectoryEdit::setFolderPicker([this, answer](QWidget*, const QString& start) {
        m_starts << start;
        return answer;
    });
}

void TestDirectoryEdit::changeNotification_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("notified");
    // Setting the text already shown emits no OnChange.
    QTest::newRow("same text notifies nothing") << "/start" << QStringList();
    QTest::newRow("new text notifies once") << "/other" << QStringList{"/other"};
    // Every expected text follows one rule: cut before the first LF, then cut what is left before
    // its first CR. So "/a\rb\nc" becomes "/a\rb" and then "/a".
    QTest::newRow("cut before LF") << "/a\nb" << QStringList{"/a"};
    QTest::newRow("cut before CR without LF") << "/a\rb" << QStringList{"/a"};
    QTest::newRow("cut before LF then before CR") << "/a\r\nb" << QStringList{"/a"};
    QTest::newRow("LF first even after a CR") << "/a\rb\nc" << QStringList{"/a"};
}

void TestDirectoryEdit::changeNotification()
{
    QFETCH(QString, text);
    QFETCH(QStringList, notified);
    // Starts from a known text, whose own notification is cleared before the text under test is
    // set.
    m_edit->setDirectory("/start");
    m_notified.clear();
    m_edit->setText(text);
    QCOMPARE(m_notified, notified);
    // Without a notification the directory stays /start. Otherwise it is the last notified text,
    // so the stored directory is the cut one.
    QCOMPARE(m_edit->directory(), notified.isEmpty() ? QStringLiteral("/start") : notified.last());
}

void TestDirectoryEdit::buttonConfirmedNotifiesTwice()
{
    const QString a = m_folder->filePath("A");
    const QString b = m_folder->filePath("B");
    m_edit->setDirectory(a);
    m_notified.clear();
    answerPicker(b);
    QTest::mouseClick(button(), Qt::LeftButton);
    // The picker opens on the folder shown in the field.
    QCOMPARE(m_starts, QStringList{a});
    // A choice first empties the field and then sets the chosen folder, so OnChange sees "" and
    // then b. The chosen folder also becomes initialDir.
    QCOMPARE(m_notified, (QStringList{"", b}));
    QCOMPARE(m_edit->directory(), b);
    QCOMPARE(m_edit->initialDir(), b);
    QVERIFY(m_edit->hasFocus());

    // The folder already shown notifies twice as well.
    m_other->setFocus();
    m_notified.clear();
    QTest::mouseClick(button(), Qt::LeftButton);
    // Choosing the folder already shown still gives both notifications, unlike setText with an
    // unchanged text.
    QCOMPARE(m_notified, (QStringList{"", b}));
}

void TestDirectoryEdit::buttonCancelledChangesNothing()
{
    const QString a = m_folder->filePath("A");
    m_edit->setDirectory(a);
    m_notified.clear();
    answerPicker(std::nullopt);
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(m_starts.size(), 1);
    QCOMPARE(m_notified, QStringList());
    QCOMPARE(m_edit->directory(), a);
    // initialDir stays empty: only a confirmed choice sets it. The cancel still moves the focus to
    // the field.
    QCOMPARE(m_edit->initialDir(), QString());
    QVERIFY(m_edit->hasFocus());
}

void TestDirectoryEdit::altDownWithoutSelectionNotifiesOnce()
{
    const QString a = m_folder->filePath("A");
    const QString b = m_folder->filePath("B");
    m_edit->setDirectory(a);
    // A click into the field places the cursor without selecting.
    QTest::mouseClick(m_edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, m_edit->height() / 2));
    QVERIFY(m_edit->hasFocus());
    // The click may still leave a selection, so it is cleared to test the case without one.
    m_edit->deselect();
    m_notified.clear();
    answerPicker(b);
    QTest::keyClick(m_edit, Qt::Key_Down, Qt::AltModifier);
    // With nothing selected there is no emptying step, so the chosen folder comes in with a single
    // OnChange.
    QCOMPARE(m_notified, QStringList{b});
}

void TestDirectoryEdit::startFolder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("initialDir");
    QTest::addColumn<QString>("start");
    QTest::newRow("existing folder in the text") << "%A"
                                                 << "%B"
                                                 << "%A";
    // An empty text falls back to initialDir. When both are empty, the picker opens at home.
    QTest::newRow("empty text takes the initial folder") << ""
                                                         << "%B"
                                                         << "%B";
    QTest::newRow("empty text and no initial folder start at home") << ""
                                                                    << ""
                                                                    << "~";
    QTest::newRow("folder since removed starts at its parent") << "%A/gone"
                                                               << "%B"
                                                               << "%A";
    // A missing path climbs to its nearest existing parent: "%A/gone/deeper/" gives up deeper and
    // gone and stops at A, trailing slash or not.
    QTest::newRow("several levels removed start at the nearest parent") << "%A/gone/deeper/"
                                                                        << ""
                                                                        << "%A";
    QTest::newRow("removed initial folder starts at its parent") << ""
                                                                 << "%B/gone"
                                                                 << "%B";
    QTest::newRow("a file starts at its folder") << "%A/file.eml"
                                                 << ""
                                                 << "%A";
    // Climbing from this path reaches only "/", which then gives home. A text that is "/" itself
    // opens on "/".
    QTest::newRow("nothing left but the root starts at home") << "/no-such-top/twindrop"
                                                              << ""
                                                              << "~";
    QTest::newRow("the root itself stays the root") << "/"
                                                    << ""
                                                    << "/";
    // A relative text is not resolved against any folder: it opens at home.
    QTest::newRow("a relative text starts at home") << "courrier/2019"
                                                    << ""
                                                    << "~";
}

void TestDirectoryEdit::startFolder()
{
    QFETCH(QString, text);
    QFETCH(QString, initialDir);
    QFETCH(QString, start);
    // Turns "~" into the home path and replaces %A and %B with the paths of the temporary A and B,
    // so the rows can name folders created for this test.
    const auto expand = [this](QString value) {
        if (value == QLatin1String("~"))
            return QDir::homePath();
        return value.replace("%A", m_folder->filePath("A")).replace("%B", m_folder->filePath("B"));
    };
    m_edit->setDirectory(expand(text));
    m_edit->setInitialDir(expand(initialDir));
    // The cancel answer keeps the test to where the picker starts.
    answerPicker(std::nullopt);
    m_edit->setFocus();
    // Alt+Down opens the picker just as the button does.
    QTest::keyClick(m_edit, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(m_starts, QStringList{expand(start)});
}

void TestDirectoryEdit::handlerErrorDoesNotStopTheChoice()
{
    const QString b = m_folder->filePath("B");
    m_edit->setDirectory(m_folder->filePath("A"));
    // A second handler, connected after the recording slot, throws while the field is empty during
    // the choice.
    connect(m_edit, &TJvDirectoryEdit::OnChange, this, [this] {
        if (m_edit->text().isEmpty())
            throw base::Exception(QStringLiteral("Dossier vide"));
    });
    m_notified.clear();
    answerPicker(b);
    DialogAnswerer answerer;
    // The answerer presses Return on the next dialog, which shows the exception's message with a
    // full stop added.
    answerer.press(Qt::Key_Return);
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.texts(), QStringList{"Dossier vide."});
    // Both texts are still recorded: the error is shown, and the choice goes on to b.
    QCOMPARE(m_notified, (QStringList{"", b}));
    QCOMPARE(m_edit->directory(), b);
}

void TestDirectoryEdit::drop_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("text");
    // "/" followed by 299 'm' makes 300 characters, and a drop keeps the first 255.
    const QString longPath = "/" + QString(299, QLatin1Char('m'));
    // A file gives its folder, and a folder stays itself with one trailing slash removed. Of
    // several URLs the first is used, and a missing path is taken as it is. A URL that is not a
    // local file leaves /start.
    QTest::newRow("a file gives its folder") << QStringList{"%A/file.eml"} << "%A";
    QTest::newRow("a folder") << QStringList{"%B"} << "%B";
    QTest::newRow("one trailing slash removed") << QStringList{"%B/"} << "%B";
    QTest::newRow("several items use the first") << QStringList{"%A/file.eml", "%B"} << "%A";
    QTest::newRow("missing path taken as it is") << QStringList{"/no/such/x"} << "/no/such/x";
    QTest::newRow("root stays the root") << QStringList{"/"} << "/";
    QTest::newRow("300 characters cut to 255") << QStringList{longPath} << longPath.left(255);
    QTest::newRow("not a local file is refused")
        << QStringList{"https://example.org/a"} << "/start";
}

void TestDirectoryEdit::drop()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    const auto expand = [this](QString value) {
        return value.replace("%A", m_folder->filePath("A")).replace("%B", m_folder->filePath("B"));
    };
    m_edit->setDirectory("/start");
    m_notified.clear();
    QList<QUrl> list;
    for (const QString& url : urls)
        list << (url.contains("://") ? QUrl(url) : QUrl::fromLocalFile(expand(url)));
    QMimeData data;
    data.setUrls(list);
    const QPointF at(10, 5);
    // The drag-enter goes first, as in a real drag, and its acceptance is checked below.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_edit, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_edit, &dropped);
    const QString expected = expand(text);
    QCOMPARE(m_edit->directory(), expected);
    // A refused drop leaves /start, emits nothing and declines the drag-enter. Every accepted drop
    // notifies once, with the new text.
    QCOMPARE(m_notified, expected == "/start" ? QStringList() : QStringList{expected});
    QCOMPARE(enter.isAccepted(), expected != "/start");
    // Unlike the button, a drop leaves the focus where it was.
    QVERIFY(m_other->hasFocus());
}

void TestDirectoryEdit::dropPath(const QString& path)
{
    // The same drag-enter and drop pair as in drop(), for one local path, with no checks.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPointF at(10, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_edit, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_edit, &dropped);
}

// Cut at its line break, a chosen folder's name would silently become another folder ("A").
void TestDirectoryEdit::folderWithLineBreakRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("dropped");
    // The message shows each LF as U+240A and each CR as U+240D, the Unicode pictures of those
    // characters, so the name stays on one line.
    QTest::newRow("LF through the picker") << "A\nB"
                                           << "A\u240AB" << false;
    QTest::newRow("CR through the picker") << "A\rB"
                                           << "A\u240DB" << false;
    QTest::newRow("CR LF through the picker") << "A\r\n"
                                              << "A\u240D\u240A" << false;
    QTest::newRow("LF dropped") << "A\nB"
                                << "A\u240AB" << true;
    QTest::newRow("CR dropped") << "A\rB"
                                << "A\u240DB" << true;
}

void TestDirectoryEdit::folderWithLineBreakRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(bool, dropped);
    // The folder with the line break is really created, so the picker and the drop both name an
    // existing folder.
    QVERIFY(QDir(m_folder->path()).mkdir(name));
    const QString b = m_folder->filePath("B");
    m_edit->setDirectory(b);
    m_notified.clear();
    DialogAnswerer answerer;
    answerer.press(Qt::Key_Return);
    if (dropped) {
        dropPath(m_folder->filePath(name));
    } else {
        answerPicker(m_folder->filePath(name));
        QTest::mouseClick(button(), Qt::LeftButton);
    }
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.texts(),
             QStringList{"Le dossier \"" + m_folder->filePath(shown) +
                         "\" ne peut pas être affiché dans le champ Dossier : son nom contient un "
                         "saut de ligne.\r\nLe dossier n'est pas changé. Renommez ce dossier ou "
                         "choisissez-en un autre."});
    // Refused: the directory, the notifications and initialDir all stay as they were.
    QCOMPARE(m_edit->directory(), b);
    QCOMPARE(m_notified, QStringList());
    QCOMPARE(m_edit->initialDir(), QString());
}

void TestDirectoryEdit::readOnlyButCopyable()
{
    const QString a = m_folder->filePath("A");
    m_edit->setDirectory(a);
    m_notified.clear();
    m_edit->setFocus();
    // Typing, Backspace, Delete, paste and cut are each tried below. None of them changes the text
    // or emits OnChange.
    QTest::keyClicks(m_edit, "abc");
    QTest::keyClick(m_edit, Qt::Key_Backspace);
    m_edit->selectAll();
    QTest::keyClick(m_edit, Qt::Key_Delete);
    QGuiApplication::clipboard()->setText("pasted");
    QTest::keyClick(m_edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(m_edit, Qt::Key_X, Qt::ControlModifier);
    // The cut copied nothing: the clipboard still holds "pasted".
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
    QCOMPARE(m_edit->directory(), a);
    // The selection made by selectAll survives the refused edits, so Ctrl+C copies the whole path.
    QVERIFY(m_edit->hasSelectedText());
    QTest::keyClick(m_edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), a);
    QCOMPARE(m_notified, QStringList());
}

void TestDirectoryEdit::buttonInsideTheRightEnd()
{
    QToolButton* b = button();
    QVERIFY(b);
    QCOMPARE(b->width(), TJvDirectoryEdit::ButtonWidth);
    QVERIFY(m_edit->rect().contains(b->geometry()));
    // The button's right edge lies within the field's last few pixels.
    QVERIFY(b->geometry().right() >= m_edit->width() - 4);
    QVERIFY(!b->icon().isNull());
    // A click leaves the focus to the field.
    QCOMPARE(b->focusPolicy(), Qt::TabFocus);
}

void TestDirectoryEdit::buttonReachedByTabAndPressedBySpace()
{
    const QString a = m_folder->filePath("A");
    const QString b = m_folder->filePath("B");
    m_edit->setDirectory(a);
    m_notified.clear();
    answerPicker(b);
    // Tab from the field moves to the button, which its TabFocus policy allows.
    m_edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_edit, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button());
    QCOMPARE(button()->accessibleName(), QStringLiteral("Choisir le dossier"));
    // Space presses the focused button, which opens the picker on the field's folder.
    QTest::keyClick(button(), Qt::Key_Space);
    QCOMPARE(m_starts, QStringList{a});
    // As from a click: the field takes the focus and its selected text is replaced.
    QCOMPARE(m_notified, (QStringList{"", b}));
    QCOMPARE(m_edit->directory(), b);
    QVERIFY(m_edit->hasFocus());
}

QTEST_MAIN(TestDirectoryEdit)
#include "tst_directoryedit.moc"
