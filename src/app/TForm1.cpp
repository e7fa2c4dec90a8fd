/*
 * Main window of the duplicate-mail finder. The constructor creates the actions, then the
 * controls, then hands groups of controls to helper objects (ReferenceLoader, WindowPersistence,
 * RestoreLastScan, ScanRun). The window creates these with new and deletes them itself.
 * User-triggered handlers are wrapped in RunHandler, and most of them only forward to one of those
 * helpers. The scan object talks to the window through signals in both directions: the window
 * pushes mode, options, caption and the main list's contents, and the scan answers with status
 * texts, gauge steps, pane texts and found duplicates. The construction order is load-bearing,
 * because each step uses controls or actions that an earlier step created.
 */
#include "app/TForm1.h"

#include "app/AccessibleNames.h"
#include "app/HandlerGuard.h"
#include "app/ReferenceLoader.h"
#include "app/RestoreLastScan.h"
#include "app/ScanRun.h"
#include "app/TAboutBox.h"
#include "base/AppTitle.h"
#include "base/Errors.h"
#include "base/PathRules.h"
#include "desktop/ShellOpen.h"
#include "desktop/WindowPersistence.h"
#include "dialogs/SystemSound.h"
#include "dialogs/VectorImage.h"
#include "scan/ScanRules.h"
#include "widgets/TGauge.h"
#include "widgets/TJvCaptionPanel.h"
#include "widgets/TJvDirectoryEdit.h"
#include "widgets/TJvFileListBox.h"
#include "widgets/TMemo.h"
#include "widgets/TSplitter.h"
#include "widgets/TStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCollator>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

// Defined outside the anonymous namespace because Q_INIT_RESOURCE cannot be used inside a
// namespace. Both the constructor and ImageList16 call it, so the "app" resources are registered
// before any picture is loaded.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace {

// Background of the candidate list and of the duplicates list, both drawn with white text.
const QColor kOrange(255, 128, 0);
// The side columns' widths before the user widens them.
constexpr int kListeWidth = 297;
constexpr int kDoublonsWidth = 185;
// Background of the lower text pane, Memo2.
const QColor kLightOrange(255, 128, 64);

// Pixel sizes rather than point sizes, so the text keeps the same pixel height on any screen
// density. When Tahoma is absent the toolkit substitutes another font, and labelWidth allows for
// that.
QFont tahoma(int pixelSize, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QWidget* panel(QWidget* parent, const QString& name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

QVBoxLayout* column(QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QHBoxLayout* row(QWidget* owner)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The width given for Tahoma; a substitute font that runs wider still shows the whole text.
int labelWidth(const QLabel* label, int width)
{
    // The two spare pixels keep the last glyph from being clipped. Example: with a given width of
    // 45 and text measuring 50 pixels, the label becomes 52 pixels wide.
    return qMax(width, label->fontMetrics().horizontalAdvance(label->text()) + 2);
}

void setColours(QWidget* w, const QColor& background, const QColor& text)
{
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, background);
        pal.setColor(group, QPalette::Window, background);
        pal.setColor(group, QPalette::Text, text);
    }
    w->setPalette(pal);
    // Without automatic fill, the Window colour set above would not be painted behind the widget.
    w->setAutoFillBackground(true);
    // The style draws only the border and scroll bars of controls that keep their own colours.
    w->setProperty("keepColors", true);
}

// For the eye only: a pane that cannot take the text keeps what it had, as after a failed load.
void showPaneText(TMemo* pane, const QString& text)
{
    // setText is skipped when the pane already shows exactly this text. A base::Exception from the
    // pane is swallowed, because the scan must not stop over something only displayed.
    try {
        if (pane->text() != text)
            pane->setText(text);
    } catch (const base::Exception&) {
    }
}

void clearPane(TMemo* pane)
{
    // As showPaneText: a pane that fails to clear keeps its old text and the scan carries on.
    try {
        pane->clearText();
    } catch (const base::Exception&) {
    }
}

// Alphabetical order ignoring case, as a sorted list box inserts.
void insertSorted(QListWidget* list, const QCollator& collator, const QString& name)
{
    // A binary search for the insertion row; it goes past every existing name that compares equal.
    // Example: with "alpha" and "Beta" listed, inserting "beta" compares equal to "Beta", and
    // "beta" < "Beta" is false, so low becomes 2 and the new name goes last.
    int low = 0;
    int high = list->count();
    while (low < high) {
        const int middle = (low + high) / 2;
        const QString other = list->item(middle)->text();
        const int order = collator.compare(name, other);
        // Names that are equal apart from case are ordered by QString's code-unit comparison. A
        // name identical to an existing one lands after it.
        if (order < 0 || (order == 0 && name < other))
            high = middle;
        else
            low = middle + 1;
    }
    list->insertItem(low, name);
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    initAppResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(ApplicationTitle());
    setFont(tahoma(11));

    // Made first: it only keeps a reference to the window, and the menu action that runs it is
    // wired in buildMenus.
    m_restore = new RestoreLastScan(*this);

    buildActions();
    buildControls();
    // Must come after buildControls, because the loader is handed both file lists, the upper pane
    // and the mode button group.
    m_loader = new ReferenceLoader({m_JvFileListBox1, m_JvFileListBox2, m_Memo1, m_radioButtons});
    // Not wrapped in RunHandler: it only writes the count into status field 0.
    connect(m_loader, &ReferenceLoader::mainListCounted, this,
            [this](int count) { setStatusText(0, QString::number(count)); });
    // The persistence object is given the window, the folder field, the mask field, the
    // automatic-mode box and the three splitters. All of them must exist by this point.
    m_persistence = new WindowPersistence(*this, {this, m_JvDirectoryEdit1, m_Edit1, m_chk_AUTO,
                                                  m_Splitter1, m_Splitter2, m_Splitter3});
    // Needs the actions from buildActions, and it attaches the pop-up menus to m_JvFileListBox1
    // and m_ListBox1 from buildControls.
    buildMenus();
    m_scan = new ScanRun;
    // Must follow buildMenus: it connects the m_chk_BEEP action, which buildMenus creates.
    wireScan();
    // The colours must be set while the columns are still children of the client area, before
    // joinColumns moves them into the splitter.
    applyOwnColours();
    joinColumns();
    // Each list filled itself before its handler was connected.
    setStatusText(0, QString::number(m_JvFileListBox1->itemCount()));
    // Called directly, because the candidate list's OnChange handler was not yet connected when
    // the list filled; this puts its count in field 1.
    JvFileListBox2Change();
    // Needs every control and the three mode buttons, so it runs after they are all built.
    buildTabOrder();
    buildHints();
    NameControls(*this);

    // Key preview: the window sees every key press before the focused control does.
    qApp->installEventFilter(this);

    // 895×486 is the client area; the menu bar's height is added on top, so the client area keeps
    // that size.
    resize(895, 486 + menuBar()->sizeHint().height());

    // Runs last, once every control, helper and connection exists, so that the settings restored
    // by FormCreate meet a fully wired window.
    RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // The application-wide filter is removed first, so no event reaches this window while its
    // members are being torn down.
    qApp->removeEventFilter(this);
    // The helpers were made with new and no parent, so the window deletes them here. The child
    // widgets are deleted later by the QMainWindow destructor.
    delete m_restore;
    delete m_persistence;
    delete m_loader;
    delete m_scan;
}

QPixmap TForm1::ImageList16(int index, qreal devicePixelRatio)
{
    initAppResources();
    // The index picks the file name: index 4 loads ":/ImageList16/4.svg", drawn at 16×16 logical
    // pixels times devicePixelRatio.
    return VectorPixmap(QStringLiteral(":/ImageList16/%1.svg").arg(index), QSize(16, 16),
                        devicePixelRatio);
}

void TForm1::buildActions()
{
    // Every action made here is filed under the "Fichier" category. A picture of -1 leaves the
    // action without an icon.
    auto make = [this](const QString& name, const QString& caption, int picture) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        action->setProperty("category", QStringLiteral("Fichier"));
        if (picture >= 0)
            action->setIcon(QIcon(ImageList16(picture)));
        return action;
    };
    m_COMPARER = make(QStringLiteral("COMPARER"), QStringLiteral("COMPARER"), 4);
    m_CHARGE1 = make(QStringLiteral("CHARGE1"), QStringLiteral("CHARGE Mémo 1"), -1);
    m_CHARGE2 = make(QStringLiteral("CHARGE2"), QStringLiteral("CHARGE2"), -1);
    m_INI_SAVE =
        make(QStringLiteral("INI_SAVE"), QStringLiteral("Enregistrer la configuration"), 2);
    m_FichierFileExit1 = make(QStringLiteral("FichierFileExit1"), QStringLiteral("&Quitter"), 9);

    connect(m_COMPARER, &QAction::triggered, this,
            [this] { RunHandler([this] { COMPARERExecute(); }); });
    connect(m_CHARGE1, &QAction::triggered, this,
            [this] { RunHandler([this] { CHARGE1Execute(); }); });
    connect(m_CHARGE2, &QAction::triggered, this,
            [this] { RunHandler([this] { CHARGE2Execute(); }); });
    connect(m_INI_SAVE, &QAction::triggered, this,
            [this] { RunHandler([this] { INI_SAVEExecute(); }); });
    connect(m_FichierFileExit1, &QAction::triggered, this,
            [this] { RunHandler([this] { FichierFileExit1Execute(); }); });
}

void TForm1::buildMenus()
{
    // Menu items are bound to actions: they take the action's caption and picture and run it.
    auto bound = [this](QMenu* menu, const QString& name, QAction* action) {
        // The menu item copies the action's icon and text at creation, so a later change to the
        // action's caption does not reach the item. Triggering the item triggers the action, whose
        // handler then runs.
        auto* item = menu->addAction(action->icon(), action->text());
        item->setObjectName(name);
        connect(item, &QAction::triggered, action, &QAction::trigger);
        return item;
    };

    QMenu* fichier = menuBar()->addMenu(QStringLiteral("Fichier"));
    fichier->setObjectName(QStringLiteral("Fi1"));
    bound(fichier, QStringLiteral("Quitter1"), m_COMPARER);
    fichier->addSeparator()->setObjectName(QStringLiteral("N2"));
    // Undoes the last scan that moved files, from its journal; also in the duplicates' menu.
    m_Restaurerladerniereanalyse1 =
        new QAction(QStringLiteral("&Restaurer la dernière analyse"), this);
    m_Restaurerladerniereanalyse1->setObjectName(QStringLiteral("Restaurerladerniereanalyse1"));
    connect(m_Restaurerladerniereanalyse1, &QAction::triggered, this,
            [this] { RunHandler([this] { RestaurerladerniereanalyseClick(); }); });
    fichier->addAction(m_Restaurerladerniereanalyse1);
    // The desktop's quit key, whatever platform theme (or none) maps QKeySequence::Quit.
    bound(fichier, QStringLiteral("Quitter2"), m_FichierFileExit1)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("Options1"));
    // Checked by default; wireScan reads this initial state and passes it to the scan.
    m_chk_BEEP = options->addAction(QStringLiteral("Activer le BIP"));
    m_chk_BEEP->setObjectName(QStringLiteral("chk_BEEP"));
    m_chk_BEEP->setCheckable(true);
    m_chk_BEEP->setChecked(true);
    options->addSeparator()->setObjectName(QStringLiteral("N1"));
    bound(options, QStringLiteral("Enregistrerlaconfiguration1"), m_INI_SAVE);

    QMenu* aide = menuBar()->addMenu(QStringLiteral("&Aide"));
    aide->setObjectName(QStringLiteral("Aide1"));
    QAction* about = aide->addAction(QStringLiteral("À propos de twindrop"));
    about->setObjectName(QStringLiteral("Aproposdetwindrop1"));
    connect(about, &QAction::triggered, this,
            [this] { RunHandler([this] { ShowAboutBox(this); }); });

    m_PopupMenu1 = new QMenu(this);
    m_PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    m_Raffraichirlaliste2 =
        m_PopupMenu1->addAction(QIcon(ImageList16(5)), QStringLiteral("Raffraichir la liste"));
    m_Raffraichirlaliste2->setObjectName(QStringLiteral("Raffraichirlaliste2"));
    m_Raffraichirlaliste2->setShortcut(QKeySequence(Qt::Key_F5));
    m_PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N6"));
    m_Explorerdossier2 =
        m_PopupMenu1->addAction(QIcon(ImageList16(6)), QStringLiteral("Explorer le dossier"));
    m_Explorerdossier2->setObjectName(QStringLiteral("Explorerdossier2"));
    m_Explorerdossier2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // The pop-up menu's shortcuts act only while the main list (or a control inside it) has focus.
    for (QAction* a : {m_Raffraichirlaliste2, m_Explorerdossier2}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Adding the actions to the list widget is what makes their shortcuts live, within the
        // context set on the line above.
        m_JvFileListBox1->addAction(a);
    }
    connect(m_Raffraichirlaliste2, &QAction::triggered, this,
            [this] { RunHandler([this] { Raffraichirlaliste2Click(); }); });
    connect(m_Explorerdossier2, &QAction::triggered, this,
            [this] { RunHandler([this] { Explorerdossier2Click(); }); });
    m_JvFileListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_JvFileListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                // The request's position is given in viewport coordinates for an item view, so it
                // is mapped from the viewport, not from the list itself.
                m_PopupMenu1->popup(m_JvFileListBox1->viewport()->mapToGlobal(pos));
            });

    m_PopupMenu2 = new QMenu(this);
    m_PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    m_MenuItem5 =
        m_PopupMenu2->addAction(QIcon(ImageList16(6)), QStringLiteral("Ouvrir la corbeille"));
    m_MenuItem5->setObjectName(QStringLiteral("MenuItem5"));
    connect(m_MenuItem5, &QAction::triggered, this,
            [this] { RunHandler([this] { OuvrirlacorbeilleClick(); }); });
    m_PopupMenu2->addSeparator()->setObjectName(QStringLiteral("N7"));
    // The same restore action appears in both the Fichier menu and this pop-up, so one handler and
    // one enabled state serve both.
    m_PopupMenu2->addAction(m_Restaurerladerniereanalyse1);
    m_ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        m_PopupMenu2->popup(m_ListBox1->viewport()->mapToGlobal(pos));
    });
}

void TForm1::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);
    QVBoxLayout* clientLayout = column(client);

    // The side columns keep their width when the window grows, and the user may widen them.
    m_columns = new QSplitter(Qt::Horizontal, client);
    m_columns->setObjectName(QStringLiteral("Columns"));
    m_columns->setChildrenCollapsible(false);
    m_columns->setHandleWidth(4);
    clientLayout->addWidget(m_columns, 1);
    // The columns join the splitter once their controls have their own colours (joinColumns):
    // the splitter polishes what it holds, and the style sheet would keep the colours of then.
    QWidget* columns = client;

    const QFont captionFont = tahoma(13, true);
    auto captionPanel = [&](const QString& name, const QString& caption) {
        auto* p = new TJvCaptionPanel(columns);
        p->setObjectName(name);
        p->setCaption(caption);
        p->setCaptionFont(captionFont);
        p->setIcon(TJvCaptionPanel::builtinIcon(caption));
        return p;
    };

    // Left column "Liste".
    m_PANEL_LISTE = captionPanel(QStringLiteral("PANEL_LISTE"), QStringLiteral("Liste"));
    m_PANEL_LISTE->setMinimumWidth(kListeWidth);
    QVBoxLayout* liste = column(m_PANEL_LISTE);

    QWidget* panel3 = panel(m_PANEL_LISTE, QStringLiteral("Panel3"));
    panel3->setFixedHeight(25);
    QHBoxLayout* panel3Layout = row(panel3);
    m_Label2 = new QLabel(QStringLiteral("Dossier : "), panel3);
    m_Label2->setObjectName(QStringLiteral("Label2"));
    // 45 pixels is the width for Tahoma; a wider substitute font gets the measured width instead.
    m_Label2->setFixedWidth(labelWidth(m_Label2, 45));
    m_Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_JvDirectoryEdit1 = new TJvDirectoryEdit(panel3);
    m_JvDirectoryEdit1->setObjectName(QStringLiteral("JvDirectoryEdit1"));
    m_JvDirectoryEdit1->setToolTip(QStringLiteral("Dossier des EMAILS à analyser"));
    panel3Layout->addWidget(m_Label2);
    panel3Layout->addWidget(m_JvDirectoryEdit1, 1);
    liste->addWidget(panel3);

    QWidget* panel1 = panel(m_PANEL_LISTE, QStringLiteral("Panel1"));
    panel1->setFixedHeight(22);
    QHBoxLayout* panel1Layout = row(panel1);
    m_Label1 = new QLabel(QStringLiteral("Masque : "), panel1);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->setFixedWidth(labelWidth(m_Label1, 47));
    m_Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_Edit1 = new QLineEdit(QStringLiteral("*.*"), panel1);
    m_Edit1->setObjectName(QStringLiteral("Edit1"));
    m_Button2 = new QPushButton(QStringLiteral("X"), panel1);
    m_Button2->setObjectName(QStringLiteral("Button2"));
    m_Button2->setFixedSize(25, 20);
    panel1Layout->addWidget(m_Label1);
    panel1Layout->addWidget(m_Edit1, 1);
    panel1Layout->addWidget(m_Button2);
    liste->addWidget(panel1);

    m_JvFileListBox1 = new TJvFileListBox(m_PANEL_LISTE);
    m_JvFileListBox1->setObjectName(QStringLiteral("JvFileListBox1"));
    m_JvFileListBox1->setShowGlyphs(true);
    // The same rule as Edit1Change: the mask field's text with "*" appended. The initial "*.*"
    // becomes "*.**", and "fac" becomes "fac*".
    m_JvFileListBox1->setMask(m_Edit1->text() + QLatin1Char('*'));
    liste->addWidget(m_JvFileListBox1, 1);
    m_Splitter1 = new TSplitter(m_PANEL_LISTE);
    m_Splitter1->setObjectName(QStringLiteral("Splitter1"));
    liste->addWidget(m_Splitter1);
    m_JvFileListBox2 = new TJvFileListBox(m_PANEL_LISTE);
    m_JvFileListBox2->setObjectName(QStringLiteral("JvFileListBox2"));
    m_JvFileListBox2->setMask(QStringLiteral("a*.*"));
    m_JvFileListBox2->setFixedHeight(160);
    liste->addWidget(m_JvFileListBox2);
    m_Splitter1->setControls(m_JvFileListBox1, m_JvFileListBox2);

    // Middle column "Texte".
    m_JvCaptionPanel2 = captionPanel(QStringLiteral("JvCaptionPanel2"), QStringLiteral("Texte"));
    QVBoxLayout* texte = column(m_JvCaptionPanel2);
    m_Memo1 = new TMemo(m_JvCaptionPanel2);
    m_Memo1->setObjectName(QStringLiteral("Memo1"));
    texte->addWidget(m_Memo1, 1);
    m_Splitter2 = new TSplitter(m_JvCaptionPanel2);
    m_Splitter2->setObjectName(QStringLiteral("Splitter2"));
    texte->addWidget(m_Splitter2);
    m_Memo2 = new TMemo(m_JvCaptionPanel2);
    m_Memo2->setObjectName(QStringLiteral("Memo2"));
    m_Memo2->setFixedHeight(160);
    texte->addWidget(m_Memo2);
    m_Splitter2->setControls(m_Memo1, m_Memo2);

    // Right column "Doublons traités".
    m_JvCaptionPanel1 =
        captionPanel(QStringLiteral("JvCaptionPanel1"), QStringLiteral("Doublons traités"));
    m_JvCaptionPanel1->setMinimumWidth(kDoublonsWidth);
    QVBoxLayout* doublons = column(m_JvCaptionPanel1);
    QWidget* panel4 = panel(m_JvCaptionPanel1, QStringLiteral("Panel4"));
    panel4->setFixedHeight(111);
    QVBoxLayout* panel4Layout = column(panel4);
    m_RadioGroup1 = new QGroupBox(QStringLiteral("Mode Scan"), panel4);
    m_RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto* radioLayout = new QVBoxLayout(m_RadioGroup1);
    radioLayout->setContentsMargins(8, 4, 8, 4);
    radioLayout->setSpacing(2);
    // Button ids equal their row index (0 to 2), so checkedId(), and so radioGroupIndex, returns
    // the row, or -1 when no mode is checked.
    m_radioButtons = new QButtonGroup(m_RadioGroup1);
    const QStringList items{QStringLiteral("Rapide (Nom...)"), QStringLiteral("Modéré (ABC...)"),
                            QStringLiteral("Approfondi (...)")};
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], m_RadioGroup1);
        button->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        m_radioButtons->addButton(button, i);
        m_radioItems.append(button);
        radioLayout->addWidget(button);
    }
    // The first mode is checked before the group's signal is connected, so no handler runs during
    // construction.
    m_radioItems[0]->setChecked(true);
    // idToggled fires once for the button losing the check and once for the one gaining it. Only
    // the gaining one runs the handler, so it runs once per change.
    connect(m_radioButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            RunHandler([this] { RadioGroup1Click(); });
    });
    panel4Layout->addWidget(m_RadioGroup1, 1);
    auto* autoRow = new QWidget(panel4);
    autoRow->setFixedHeight(20);
    QHBoxLayout* autoLayout = row(autoRow);
    autoLayout->setContentsMargins(12, 0, 12, 0);
    m_chk_AUTO = new QCheckBox(QStringLiteral("Mode automatique"), autoRow);
    m_chk_AUTO->setObjectName(QStringLiteral("chk_AUTO"));
    // The text stands to the left of the box.
    m_chk_AUTO->setLayoutDirection(Qt::RightToLeft);
    autoLayout->addWidget(m_chk_AUTO);
    panel4Layout->addWidget(autoRow);
    doublons->addWidget(panel4);

    // The button takes the action's caption and triggers the action when clicked. While a scan
    // runs, runningChanged relabels it "STOP", and when the scan ends it shows "Comparer".
    m_Button1 = new QPushButton(m_COMPARER->text(), m_JvCaptionPanel1);
    m_Button1->setObjectName(QStringLiteral("Button1"));
    m_Button1->setFont(tahoma(11, true));
    m_Button1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_Button1->setMinimumHeight(25);
    connect(m_Button1, &QPushButton::clicked, m_COMPARER, &QAction::trigger);
    doublons->addWidget(m_Button1, 1);
    m_Splitter3 = new TSplitter(m_JvCaptionPanel1);
    m_Splitter3->setObjectName(QStringLiteral("Splitter3"));
    doublons->addWidget(m_Splitter3);
    m_ListBox1 = new QListWidget(m_JvCaptionPanel1);
    m_ListBox1->setObjectName(QStringLiteral("ListBox1"));
    m_ListBox1->setFixedHeight(160);
    // One line of one font per name: rows are laid out without measuring each name again.
    m_ListBox1->setUniformItemSizes(true);
    // An item view receives its mouse events on the viewport, so the double-click filter goes
    // there (see eventFilter).
    m_ListBox1->viewport()->installEventFilter(this);
    doublons->addWidget(m_ListBox1);
    m_Splitter3->setControls(m_Button1, m_ListBox1);

    // Bottom bands.
    m_Panel_GAUGE = panel(client, QStringLiteral("Panel_GAUGE"));
    m_Panel_GAUGE->setFixedHeight(33);
    QHBoxLayout* gaugeLayout = row(m_Panel_GAUGE);
    gaugeLayout->setContentsMargins(3, 3, 3, 3);
    m_gauge1 = new TGauge(m_Panel_GAUGE);
    m_gauge1->setObjectName(QStringLiteral("gauge1"));
    m_gauge1->setForeColor(Qt::red);
    gaugeLayout->addWidget(m_gauge1);
    // Hidden until a scan starts; runningChanged shows and hides it.
    m_Panel_GAUGE->hide();
    clientLayout->addWidget(m_Panel_GAUGE);

    QWidget* panel2 = panel(client, QStringLiteral("Panel2"));
    panel2->setFixedHeight(22);
    QHBoxLayout* panel2Layout = row(panel2);
    // setStatusText addresses fields 0 to 3: the main list's count, the candidates' count, the
    // current position and the duplicates found, as buildHints describes.
    m_StatusBar1 = new TStatusBar(4, 50, panel2);
    m_StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    m_StatusBar1->setFixedWidth(303);
    panel2Layout->addWidget(m_StatusBar1);
    panel2Layout->addStretch(1);
    clientLayout->addWidget(panel2);

    // These handlers are connected only once every control exists, so anything a control did while
    // being built ran no handler.
    connect(m_Edit1, &QLineEdit::textChanged, this,
            [this] { RunHandler([this] { Edit1Change(); }); });
    connect(m_Button2, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button2Click(); }); });
    connect(m_JvDirectoryEdit1, &TJvDirectoryEdit::OnChange, this,
            [this] { RunHandler([this] { JvDirectoryEdit1Change(); }); });
    connect(m_JvFileListBox1, &TJvFileListBox::OnChange, this,
            [this] { RunHandler([this] { JvFileListBox1Change(); }); });
    connect(m_JvFileListBox2, &TJvFileListBox::OnChange, this,
            [this] { RunHandler([this] { JvFileListBox2Change(); }); });
    connect(m_JvFileListBox2, &TJvFileListBox::OnClick, this,
            [this] { RunHandler([this] { JvFileListBox2Click(); }); });
}

void TForm1::joinColumns()
{
    // addWidget reparents each panel from the client area into the splitter.
    for (QWidget* column :
         {static_cast<QWidget*>(m_PANEL_LISTE), static_cast<QWidget*>(m_JvCaptionPanel2),
          static_cast<QWidget*>(m_JvCaptionPanel1)})
        m_columns->addWidget(column);
    // Only the middle column takes extra width when the window grows.
    m_columns->setStretchFactor(0, 0);
    m_columns->setStretchFactor(1, 1);
    m_columns->setStretchFactor(2, 0);
    // QSplitter spreads the available width in proportion to these sizes, so the side columns come
    // out smaller than their minimum widths. Those minimums then hold them at 297 and 185 pixels,
    // and the middle column takes the rest.
    m_columns->setSizes({kListeWidth, 10000, kDoublonsWidth});
}

void TForm1::applyOwnColours()
{
    // The main file list keeps the window's ordinary text colour on a white ground.
    const QColor windowText = palette().color(QPalette::WindowText);
    setColours(m_JvFileListBox1, Qt::white, windowText);
    setColours(m_JvFileListBox2, kOrange, Qt::white);
    m_JvFileListBox2->setFont(tahoma(11));
    setColours(m_Memo1, Qt::white, Qt::black);
    m_Memo1->setFont(tahoma(11));
    setColours(m_Memo2, kLightOrange, Qt::white);
    m_Memo2->setFont(tahoma(11));
    setColours(m_ListBox1, kOrange, Qt::white);
    m_ListBox1->setFont(tahoma(11));
    // Button1 keeps the style's own palette but is flagged like the coloured controls, so the
    // style treats it as one.
    m_Button1->setProperty("keepColors", true);
}

void TForm1::buildTabOrder()
{
    const QList<QWidget*> order{m_JvDirectoryEdit1, m_Edit1,         m_Button2,  m_JvFileListBox1,
                                m_JvFileListBox2,   m_Memo1,         m_Memo2,    m_radioItems[0],
                                m_radioItems[1],    m_radioItems[2], m_chk_AUTO, m_Button1,
                                m_ListBox1};
    // Chains each pair of neighbours, from the folder field through to the duplicates list.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The folder field's button is a stop of its own, right after the field.
    QWidget::setTabOrder(m_JvDirectoryEdit1, m_JvDirectoryEdit1->browseButton());
    QWidget::setTabOrder(m_JvDirectoryEdit1->browseButton(), m_Edit1);

    // Only the checked mode (the first when none is) is a tab stop; the arrows move between modes.
    auto updateModeStops = [this] {
        // checkedId() is -1 when no mode is checked, and qMax turns that into the first mode.
        const int checked = qMax(0, radioGroupIndex());
        for (qsizetype i = 0; i < m_radioItems.size(); ++i)
            m_radioItems[i]->setFocusPolicy(i == checked ? Qt::StrongFocus : Qt::ClickFocus);
    };
    // Runs on every toggle, so the tab stop follows the checked mode.
    connect(m_radioButtons, &QButtonGroup::idToggled, this, updateModeStops);
    updateModeStops();
}

void TForm1::buildHints()
{
    const QStringList modes{
        QStringLiteral("Candidats : les fichiers dont le nom commence par les mêmes lettres que la "
                       "référence (ex. « facture12.eml » et « facture-mars.eml »)."),
        QStringLiteral("Candidats : les fichiers dont le nom commence par le même caractère que "
                       "la référence (ex. « facture12.eml » et « fiche.eml »)."),
        QStringLiteral("Candidats : tous les fichiers du dossier ; chaque fichier est comparé à "
                       "tous les autres (plus lent)."),
    };
    for (qsizetype i = 0; i < m_radioItems.size(); ++i)
        m_radioItems[i]->setToolTip(modes.value(i));
    m_chk_AUTO->setToolTip(
        QStringLiteral("Coché : chaque doublon trouvé part à la corbeille sans question."));
    const QStringList fields{
        QStringLiteral("Nombre de fichiers de la liste principale"),
        QStringLiteral("Nombre de fichiers qui répondent au masque des candidats, la référence "
                       "comprise"),
        QStringLiteral("Position du fichier en cours dans la liste pendant une comparaison"),
        QStringLiteral("Nombre de doublons trouvés par la comparaison en cours"),
    };
    for (qsizetype i = 0; i < fields.size(); ++i)
        m_StatusBar1->setFieldHint(int(i), fields[i]);
}

int TForm1::radioGroupIndex() const
{
    return m_radioButtons->checkedId();
}

void TForm1::setRadioGroupIndex(int index)
{
    // Values outside the range are clamped: 5 becomes 2, and -3 becomes -1, which means no mode.
    index = qBound(-1, index, 2);
    // Leaving early avoids toggling the buttons, and so running the mode handlers, when nothing
    // changes.
    if (index == radioGroupIndex())
        return;
    if (index == -1) {
        // An exclusive group cannot be emptied while exclusive.
        m_radioButtons->setExclusive(false);
        // With the group exclusive again afterwards, the next setChecked once more unchecks the
        // others.
        for (QRadioButton* b : m_radioItems)
            b->setChecked(false);
        m_radioButtons->setExclusive(true);
        return;
    }
    // In an exclusive group, checking this button unchecks the previous one; RadioGroup1Click and
    // the scan's setMode follow from the toggles.
    m_radioItems[index]->setChecked(true);
}

QString TForm1::statusText(int field) const
{
    return m_StatusBar1->fieldText(field);
}

void TForm1::setStatusText(int field, const QString& text)
{
    m_StatusBar1->setFieldText(field, text);
}

void TForm1::restoreFailed(const std::exception& error)
{
    ReportException(error);
}

void TForm1::FormCreate()
{
    m_persistence->Restore();
}

void TForm1::FormShow()
{
    m_loader->FormShow();
}

void TForm1::Edit1Change()
{
    m_JvFileListBox1->setMask(m_Edit1->text() + QLatin1Char('*'));
}

void TForm1::Button2Click()
{
    m_Edit1->setText(QString());
}

void TForm1::JvDirectoryEdit1Change()
{
    // Nothing of the former folder stays on show as if it were of the new one.
    if (!m_fieldText.isEmpty()) {
        m_Memo1->clearText();
        m_Memo2->clearText();
        setWindowTitle(ApplicationTitle());
    }
    m_fieldText = m_JvDirectoryEdit1->directory();
    // Cleared before the empty-text check, so FoldersAgree never compares against a folder from an
    // earlier text.
    m_fieldFolder.clear();
    // The lists ignore an empty folder.
    if (m_fieldText.isEmpty())
        return;
    // Resolved once: the first list moves the process's current folder, against which a relative
    // text would name another folder for the second.
    m_fieldFolder = base::PathRules::resolveFolder(m_fieldText);
    std::exception_ptr error;
    try {
        // An exception is held rather than thrown, so both lists can still be brought into a
        // consistent state; it is rethrown at the end.
        m_JvFileListBox1->setDirectory(m_fieldFolder);
    } catch (...) {
        error = std::current_exception();
    }
    // The candidate list follows the main list into the folder even when the main list's re-read
    // failed after entering it (a bad mask): the scan reads the folder from either.
    if (!error || m_JvFileListBox1->directory() == m_fieldFolder) {
        try {
            m_JvFileListBox2->setDirectory(m_fieldFolder);
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    const QString folder = m_JvFileListBox1->directory();
    // Once true, the flag is not reset anywhere in this window: from then on, lists that agree
    // with each other are left showing their folder.
    if (folder == m_fieldFolder && m_JvFileListBox2->directory() == folder)
        m_listsFollowField = true;
    // Lists that name two folders, or still the working folder, show nothing rather than files
    // of a folder the user did not choose.
    if (folder != m_JvFileListBox2->directory() || !m_listsFollowField) {
        m_JvFileListBox1->clearDirectory();
        m_JvFileListBox2->clearDirectory();
    }
    // Rethrown only after the lists are settled, so the wrapping RunHandler receives the first
    // failure.
    if (error)
        std::rethrow_exception(error);
}

bool TForm1::FoldersAgree() const
{
    // ScanRun::begin receives the result when a scan is requested (see startWanted in wireScan).
    return ScanRules::foldersAgree(m_JvFileListBox1->directory(), m_JvFileListBox2->directory(),
                                   m_JvDirectoryEdit1->directory(), m_fieldText, m_fieldFolder);
}

void TForm1::JvFileListBox1Change()
{
    m_loader->JvFileListBox1Change();
}

void TForm1::JvFileListBox2Change()
{
    // Field 1 shows how many files match the candidate mask.
    setStatusText(1, QString::number(m_JvFileListBox2->itemCount()));
}

void TForm1::JvFileListBox2Click()
{
    m_loader->JvFileListBox2Click();
}

void TForm1::RadioGroup1Click()
{
    m_loader->RadioGroup1Click();
}

void TForm1::Raffraichirlaliste2Click()
{
    // A folder removed since is reported as the folder field reports it.
    const auto counts = qScopeGuard([this] {
        setStatusText(2, QStringLiteral("0"));
        setStatusText(3, QStringLiteral("0"));
    });
    // The guard resets fields 2 and 3 to "0" when this function ends, whether Refresh returns or
    // throws.
    m_JvFileListBox1->Refresh();
}

void TForm1::Explorerdossier2Click()
{
    // Opens the folder field's text, not a list's folder.
    OpenFolderInFileManager(m_JvDirectoryEdit1->directory());
}

void TForm1::OuvrirlacorbeilleClick()
{
    OpenRecycleBin();
}

void TForm1::RestaurerladerniereanalyseClick()
{
    m_restore->Execute();
}

void TForm1::COMPARERExecute()
{
    // The same action serves both start and stop; ScanRun decides which it means.
    m_scan->COMPARERExecute();
}

void TForm1::CHARGE1Execute()
{
    m_loader->CHARGE1Execute();
}

void TForm1::CHARGE2Execute()
{
    m_loader->CHARGE2Execute();
}

void TForm1::INI_SAVEExecute()
{
    m_persistence->Save();
}

void TForm1::FichierFileExit1Execute()
{
    // Goes through closeEvent, so FormClose can still refuse.
    close();
}

void TForm1::wireScan()
{
    ScanRun* scan = m_scan;
    // Each button's own signal comes before the group's, whose handler may open a dialog.
    for (QRadioButton* button : m_radioItems)
        connect(button, &QAbstractButton::toggled, scan,
                [this, scan] { scan->setMode(radioGroupIndex()); });
    connect(m_chk_AUTO, &QCheckBox::toggled, scan, &ScanRun::setAutomatic);
    connect(m_chk_BEEP, &QAction::toggled, scan, &ScanRun::setBeep);
    connect(this, &QWidget::windowTitleChanged, scan, &ScanRun::setCaption);
    // The connections above report only changes, so the current values are pushed once here.
    scan->setMode(radioGroupIndex());
    scan->setAutomatic(m_chk_AUTO->isChecked());
    scan->setBeep(m_chk_BEEP->isChecked());
    scan->setCaption(windowTitle());

    const auto tellMainList = [this, scan] {
        TJvFileListBox* list = m_JvFileListBox1;
        // readCount tells whether the list has been read again since the last report; an unchanged
        // count sends nothing.
        if (list->readCount() == m_mainListReadsTold)
            return;
        m_mainListReadsTold = list->readCount();
        QStringList names;
        names.reserve(list->itemCount());
        for (int i = 0; i < list->itemCount(); ++i)
            names.append(list->itemText(i));
        scan->mainListRead(list->directory(), names);
    };
    // Told once now, then after each read.
    m_mainListReadsTold = m_JvFileListBox1->readCount() - 1;
    tellMainList();
    connect(m_JvFileListBox1, &TJvFileListBox::OnChange, scan, tellMainList);
    // The scan can ask for the main list when it needs it; the read counter keeps that from
    // re-sending an unchanged list.
    connect(scan, &ScanRun::mainListCheckDue, this, tellMainList);
    connect(scan, &ScanRun::startWanted, this, [this, scan] {
        // The folder check, both panes' capacities and the candidate list's file type are all read
        // at the moment the scan is requested.
        scan->begin(FoldersAgree(), m_Memo1->capacity(), m_Memo2->capacity(),
                    int(m_JvFileListBox2->fileType()));
    });

    connect(scan, &ScanRun::runningChanged, this, [this](bool running) {
        m_Panel_GAUGE->setVisible(running);
        m_Button1->setText(running ? QStringLiteral("STOP") : QStringLiteral("Comparer"));
    });
    connect(scan, &ScanRun::statusTextChanged, this, &TForm1::setStatusText);
    connect(scan, &ScanRun::captionChanged, this, &QWidget::setWindowTitle);
    connect(scan, &ScanRun::gaugeMaxChanged, m_gauge1, &TGauge::setMaxValue);
    connect(scan, &ScanRun::gaugeProgressed, m_gauge1, &TGauge::setProgress);
    connect(scan, &ScanRun::positionShown, this, [this](int row) {
        TJvFileListBox* list = m_JvFileListBox1;
        // Rows beyond the list's end are ignored, and the current row is not reselected.
        if (row < list->itemCount() && list->itemIndex() != row) {
            list->setItemSelected(row, true);
            list->scrollTo(list->model()->index(row, 0));
        }
    });
    connect(scan, &ScanRun::referencePaneShown, this,
            [this](const QString& text) { showPaneText(m_Memo1, text); });
    connect(scan, &ScanRun::referencePaneCleared, this, [this] { clearPane(m_Memo1); });
    connect(scan, &ScanRun::candidatePaneShown, this,
            [this](const QString& text) { showPaneText(m_Memo2, text); });
    connect(scan, &ScanRun::candidatePaneCleared, this, [this] { clearPane(m_Memo2); });
    connect(scan, &ScanRun::candidatesListed, m_JvFileListBox2, &TJvFileListBox::showListing);
    connect(scan, &ScanRun::candidateRowShown, this, [this](int row) {
        TJvFileListBox* list = m_JvFileListBox2;
        // A negative row clears the candidate selection instead of selecting a row.
        if (row < 0) {
            list->setItemIndex(-1);
            return;
        }
        list->setItemSelected(row, true);
        list->scrollTo(list->model()->index(row, 0));
    });
    connect(scan, &ScanRun::duplicatesCleared, m_ListBox1, &QListWidget::clear);
    // Captured by value into the lambda, so it outlives this function.
    QCollator caseless;
    caseless.setCaseSensitivity(Qt::CaseInsensitive);
    connect(scan, &ScanRun::duplicateListed, this,
            [this, caseless](const QString& name) { insertSorted(m_ListBox1, caseless, name); });
    connect(scan, &ScanRun::beepRequested, this, [](unsigned kind) { MessageBeep(kind); });
}

bool TForm1::FormClose()
{
    // When the scan object declines, the window stays open and the settings are not saved.
    if (!m_scan->FormClose())
        return false;
    // A save that fails is reported by the action's handler; the window closes all the same, so
    // that an unwritable settings file never keeps the tool from ending.
    m_INI_SAVE->trigger();
    return true;
}

void TForm1::FormKeyPress(QKeyEvent* event)
{
    // Escape asks the scan to stop; the key is not consumed, so the focused control still gets it.
    if (event->key() == Qt::Key_Escape)
        m_scan->requestStop();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // As an application-wide filter, this sees every key press at each object it is delivered to,
    // including parents that the key propagates to.
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // A key for the menu bar or an open menu (Escape leaving them) is theirs alone.
        if (qobject_cast<QMenuBar*>(widget) || qobject_cast<QMenu*>(widget))
            return QMainWindow::eventFilter(watched, event);
        // Once per key: the press is seen where it is first delivered, the focused control.
        if (widget && widget->window() == this && widget == QApplication::focusWidget())
            FormKeyPress(static_cast<QKeyEvent*>(event));
        else if (widget == this && !QApplication::focusWidget())
            FormKeyPress(static_cast<QKeyEvent*>(event));
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == m_ListBox1->viewport() &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        RunHandler([this] { OuvrirlacorbeilleClick(); });
        return true;
    }
    // Key presses are never consumed here, so controls still get every key.
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Starts true, so the window stays open only if FormClose sets this to false.
    bool close = true;
    RunHandler([&] { close = FormClose(); });
    if (close)
        event->accept();
    else
        event->ignore();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window receives a show event every time it is shown again, as after being minimised;
    // FormShow is meant to run on the first one only.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    RunHandler([this] { FormShow(); });
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Each splitter is told after the base class has taken the new size.
    for (TSplitter* s : {m_Splitter1, m_Splitter2, m_Splitter3})
        s->rebound();
}
