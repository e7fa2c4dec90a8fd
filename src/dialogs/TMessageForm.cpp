/*
 * Builds and runs one message dialog. The constructor measures the font, sizes a fixed window to
 * fit the wrapped text, an optional 32-pixel icon and a centred row of buttons, and places each
 * child by hand. An event filter on the dialog and on each button catches Return, Escape, the
 * arrow keys, Ctrl+C and accelerator letters before the buttons' own shortcuts do, and handleKey
 * routes them to press, which focuses a button and clicks it. A click closes the dialog with that
 * button's result, and m_buttons, filled once in the constructor, is the list every key handler
 * walks.
 */
#include "dialogs/TMessageForm.h"

#include "dialogs/DialogResources.h"
#include "dialogs/SystemSound.h"
#include "dialogs/TMessageLabel.h"
#include "dialogs/VectorImage.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>

#include <cmath>

namespace {

// Windows' MulDiv for the non-negative values used here: rounds to nearest, halves upwards.
int mulDiv(int number, int numerator, int denominator)
{
    // The denominator / 2 added before the division rounds to nearest: mulDiv(10, 7, 4) is (70 +
    // 2) / 4 = 18 where the exact value is 17.5.
    return int((qint64(number) * numerator + denominator / 2) / denominator);
}

// Caption width + 8 per button kind, measured the first time the kind is shown in the run.
int captionWidth(TMsgDlgBtn kind, const QFontMetrics& metrics)
{
    // Static, so it is shared by every dialog for the run and keyed by kind only; once a kind is
    // stored, later metrics are not consulted.
    static QHash<int, int> widths;
    const auto found = widths.constFind(int(kind));
    if (found != widths.constEnd())
        return *found;
    // TextShowMnemonic measures the caption as drawn, without its accelerator "&".
    const int width =
        metrics
            .boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, ButtonCaption(kind))
            .width() +
        8;
    widths.insert(int(kind), width);
    return width;
}

QChar acceleratorOf(const QString& caption)
{
    // Returns the character after the first lone "&" and skips each "&&" pair: "A&bandonner" gives
    // 'b', "Non &pour tout" gives 'p', and "OK" gives a null QChar, so that button has no
    // accelerator.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] != QLatin1Char('&'))
            return caption[i + 1];
        ++i;
    }
    return QChar();
}

std::optional<QStyle::StandardPixmap> iconOf(TMsgDlgType kind)
{
    switch (kind) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    case mtConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    case mtCustom:
        break;
    }
    return std::nullopt;
}

// The widest run of the text without a blank, as drawn (with fractional advances).
int widestWord(const QString& text, const QFont& font)
{
    // The text is split at runs of whitespace and each piece is measured with fractional advances;
    // the widest is rounded up, so 123.2 becomes 124.
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString& line :
         text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return int(std::ceil(widest));
}

// Added to the widest word before it is compared with the room, and to the measured text width
// before that is clamped to the wrap width.
constexpr int kWrapSlack = 2;

// The rule of 27 dashes and the CRLF line ends framing the clipboard text.
const QString kDashes = QString(27, QLatin1Char('-'));
const QString kCrlf = QStringLiteral("\r\n");

} // namespace

TMessageForm::TMessageForm(const QString& caption, const QString& text, TMsgDlgType kind,
                           TMsgDlgButtons buttons, std::optional<TMsgDlgBtn> defaultButton,
                           QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_text(text)
{
    setModal(true);
    setFont(QApplication::font());
    setLayoutDirection(QApplication::layoutDirection());
    setWindowTitle(caption);
    installEventFilter(this);

    const QFontMetrics metrics(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The advance of the 52 letters divided by 52 and truncated; this is the horizontal unit for
    // all the spacing below.
    const int averageWidth = metrics.horizontalAdvance(letters) / 52;
    const int charHeight = metrics.height();
    // Horizontal sizes are in quarters of the average width, vertical ones in eighths of the line
    // height. With an average width of 7 and a height of 16: hMargin 14, vMargin 16, hSpacing 18,
    // vSpacing 20, buttonHeight 28, buttonSpacing 7.
    const int hMargin = mulDiv(8, averageWidth, 4);
    const int vMargin = mulDiv(8, charHeight, 8);
    const int hSpacing = mulDiv(10, averageWidth, 4);
    const int vSpacing = mulDiv(10, charHeight, 8);
    const int buttonHeight = mulDiv(14, charHeight, 8);
    const int buttonSpacing = mulDiv(4, averageWidth, 4);

    QList<TMsgDlgBtn> kinds;
    // Kinds are collected in enumeration order, which is their left-to-right order in the row.
    for (int b = mbYes; b <= mbClose; ++b) {
        if (buttons & buttonBit(TMsgDlgBtn(b)))
            kinds.append(TMsgDlgBtn(b));
    }
    // Every button gets the same width: at least 50 units (88 pixels for an average width of 7),
    // or the widest caption if that is wider.
    int buttonWidth = mulDiv(50, averageWidth, 4);
    for (TMsgDlgBtn b : kinds)
        buttonWidth = std::max(buttonWidth, captionWidth(b, metrics));

    const auto icon = iconOf(kind);
    const int iconExtra = icon ? hSpacing + 32 : 0;

    // Half the primary screen, but never more than the work area of the screen the dialog shows
    // on leaves for the text, so that a word too long for it is broken rather than cut off.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QScreen* shownOn = owner && owner->screen() ? owner->screen() : primary;
    // Half the primary screen, capped by the room on the dialog's screen. For example, a
    // 1920-pixel primary gives 960, and a 1280-pixel work area with margins of 14 and an icon
    // extra of 50 leaves 1202, so 960 is kept.
    int wrapWidth = primary ? primary->geometry().width() / 2 : 0;
    if (shownOn)
        wrapWidth =
            std::min(wrapWidth, shownOn->availableGeometry().width() - 2 * hMargin - iconExtra);
    // A line without a blank (a rule of "=") is never wrapped where the screen has room for it.
    // Glyph advances rounded at another scale may make it a pixel or two wider than measured.
    const int room =
        shownOn ? shownOn->availableGeometry().width() - 2 * hMargin - iconExtra : wrapWidth;
    // A word of 1000 pixels becomes 1002 with the slack; since that fits the 1202 of room, the
    // wrap width is widened to 1002. A word wider than the room is left for breakableText to
    // split.
    const int widest = widestWord(text, font()) + kWrapSlack;
    if (widest <= room)
        wrapWidth = std::max(wrapWidth, widest);
    // A floor of one average width keeps the width positive even when no primary screen was found
    // and it started at 0.
    wrapWidth = std::max(wrapWidth, averageWidth);
    // breakableText inserts zero-width spaces only into blank-free pieces wider than wrapWidth, so
    // word wrapping can break them.
    const QString shown = TMessageLabel::breakableText(text, metrics, wrapWidth);
    const QRect textRect =
        metrics.boundingRect(QRect(0, 0, wrapWidth, 0), TMessageLabel::textFlags, shown);
    // The measured width plus slack, never beyond the wrap width the text was laid out in.
    const int textWidth = std::min(textRect.width() + kWrapSlack, wrapWidth);
    const int textHeight = textRect.height();

    int iconTextWidth = textWidth;
    int iconTextHeight = textHeight;
    if (icon) {
        iconTextWidth += iconExtra;
        // The icon needs at least 32 pixels of height even for a single line of text.
        iconTextHeight = std::max(iconTextHeight, 32);
    }
    const int n = int(kinds.size());
    // For example, two buttons of 88 with a spacing of 7 make a row of 183.
    const int rowWidth = n > 0 ? n * buttonWidth + (n - 1) * buttonSpacing : 0;
    const int clientWidth = std::max(iconTextWidth, rowWidth) + 2 * hMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;
    setFixedSize(clientWidth, clientHeight);

    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    // Mirrors a left edge for right-to-left layouts: in a 400-wide dialog, left 14 and width 32
    // become 354.
    auto placed = [&](int left, int width) { return mirrored ? clientWidth - left - width : left; };
    if (icon) {
        m_icon = new QLabel(this);
        m_icon->setObjectName(QStringLiteral("Image"));
        m_icon->setPixmap(kindIcon(kind, devicePixelRatioF()));
        m_icon->setGeometry(placed(hMargin, 32), vMargin, 32, 32);
    }
    m_message = new TMessageLabel(text, this);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setShownText(shown);
    // The text starts after the icon column, or at the left margin when there is no icon.
    m_message->setGeometry(placed(iconTextWidth - textWidth + hMargin, textWidth), vMargin,
                           textWidth, textHeight);

    // A requested default that is not in the set is dropped, so the dialog then has no default
    // button.
    m_default = defaultButton && (buttons & buttonBit(*defaultButton))
                    ? defaultButton
                    : std::optional<TMsgDlgBtn>();
    // Escape's button is Cancel, else No, else OK; for example, {mbYes, mbNo} gives No. When OK is
    // also absent, m_cancel stays empty and Escape does nothing.
    const TMsgDlgBtn cancel = (buttons & buttonBit(mbCancel)) ? mbCancel
                              : (buttons & buttonBit(mbNo))   ? mbNo
                                                              : mbOK;
    if (buttons & buttonBit(cancel))
        m_cancel = cancel;

    int left = (clientWidth - rowWidth) / 2;
    const int top = iconTextHeight + vMargin + vSpacing;
    for (TMsgDlgBtn b : kinds) {
        auto* widget = new QPushButton(ButtonCaption(b), this);
        // With auto-default off, focus alone never makes a button the default; Return is handled
        // in handleKey for whichever button has the focus.
        widget->setAutoDefault(false);
        widget->setGeometry(left, top, buttonWidth, buttonHeight);
        // Key events go first to the focused button, so each button is filtered as well as the
        // dialog.
        widget->installEventFilter(this);
        const int result = ButtonResult(b);
        // Help, whose result is mrNone, gets no handler and leaves the dialog open.
        if (result != mrNone)
            connect(widget, &QPushButton::clicked, this, [this, result] { done(result); });
        m_buttons.append({b, widget, acceleratorOf(ButtonCaption(b))});
        left += buttonWidth + buttonSpacing;
    }
    // The default button takes both the default mark and the initial focus.
    if (QPushButton* initial = m_default ? button(*m_default) : nullptr) {
        initial->setDefault(true);
        initial->setFocus(Qt::OtherFocusReason);
    } else if (!m_buttons.isEmpty()) {
        // Without a default the first button in tab order has the focus, as the toolkit gives it.
        m_buttons.first().widget->setFocus(Qt::OtherFocusReason);
    }
}

// Draws the SVG for the kind from the resources at 32×32 and the given device pixel ratio, and
// falls back to the style's standard icon when that pixmap is null. mtCustom has no icon and gives
// a null pixmap.
QPixmap TMessageForm::kindIcon(TMsgDlgType kind, qreal devicePixelRatio)
{
    const auto icon = iconOf(kind);
    if (!icon)
        return QPixmap();
    // Runs before the ":/icons" path below is read.
    InitDialogResources();
    const char* name = *icon == QStyle::SP_MessageBoxWarning    ? "warning"
                       : *icon == QStyle::SP_MessageBoxCritical ? "error"
                       : *icon == QStyle::SP_MessageBoxQuestion ? "question"
                                                                : "information";
    const QPixmap drawn =
        VectorPixmap(QStringLiteral(":/icons/message-%1.svg").arg(QLatin1String(name)),
                     QSize(32, 32), devicePixelRatio);
    if (!drawn.isNull())
        return drawn;
    return QApplication::style()->standardIcon(*icon).pixmap(QSize(32, 32), devicePixelRatio);
}

QList<QPushButton*> TMessageForm::buttons() const
{
    QList<QPushButton*> result;
    for (const Button& b : m_buttons)
        result.append(b.widget);
    return result;
}

QPushButton* TMessageForm::button(TMsgDlgBtn kind) const
{
    for (const Button& b : m_buttons) {
        if (b.kind == kind)
            return b.widget;
    }
    return nullptr;
}

// Builds the clipboard text in this order: a rule, the title, a rule, the message with each "&&"
// as one "&", a rule, the captions without "&" each followed by three spaces (for example "OK
// Annuler   "), and a closing rule, all with CRLF line ends.
QString TMessageForm::clipboardText() const
{
    QString buttonLine;
    for (const Button& b : m_buttons)
        buttonLine +=
            QString(ButtonCaption(b.kind)).remove(QLatin1Char('&')) + QStringLiteral("   ");
    return kDashes + kCrlf + windowTitle() + kCrlf + kDashes + kCrlf + ShownDialogText(m_text) +
           kCrlf + kDashes + kCrlf + buttonLine + kCrlf + kDashes + kCrlf;
}

void TMessageForm::reject()
{
    // Reached from the close box (title bar, Alt+F4); Escape is handled before the dialog sees it.
    done(mrCancel);
}

bool TMessageForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isOwnKey(key)) {
            // Accepting the override keeps the buttons' own Alt shortcuts and any application
            // shortcut from taking the key.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                handleKey(key);
            // Both the override and the press are consumed, but handleKey runs only on the
            // KeyPress, so a key acts once.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TMessageForm::isOwnKey(const QKeyEvent* key) const
{
    // The keypad flag is ignored so that the keypad's Enter counts like Return.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // These keys are claimed only with no modifier, so for example Shift+Left reaches the
        // default handling.
        return mods == Qt::NoModifier;
    case Qt::Key_C:
        if (mods == Qt::ControlModifier)
            return true;
        break;
    default:
        break;
    }
    // Any other key is claimed only when it matches a button's accelerator.
    return acceleratorButton(key) != nullptr;
}

const TMessageForm::Button* TMessageForm::acceleratorButton(const QKeyEvent* key) const
{
    // Shift and Alt are ignored, so "b", "B" and Alt+B all match "A&bandonner"; Ctrl or Meta
    // prevents any match.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (mods != Qt::NoModifier)
        return nullptr;
    for (const Button& b : m_buttons) {
        if (b.accelerator.isNull())
            continue;
        const QChar upper = b.accelerator.toUpper();
        // With Alt the event may carry no text: the key code names the letter.
        if ((upper.unicode() < 0x80 && key->key() == upper.unicode()) ||
            key->text().compare(QString(b.accelerator), Qt::CaseInsensitive) == 0)
            return &b;
    }
    return nullptr;
}

void TMessageForm::handleKey(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return presses only the focused button; with the focus elsewhere it does nothing.
        for (const Button& b : m_buttons) {
            if (b.widget == focusWidget()) {
                press(b);
                return;
            }
        }
        return;
    case Qt::Key_Escape:
        // Escape presses the button chosen in the constructor, and does nothing when none was
        // chosen.
        for (const Button& b : m_buttons) {
            if (m_cancel && b.kind == *m_cancel) {
                press(b);
                return;
            }
        }
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveFocus(-1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveFocus(1);
        return;
    default:
        break;
    }
    if (key->key() == Qt::Key_C &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        // The sound comes first, then the text is copied.
        MessageBeep(MB_OK);
        QGuiApplication::clipboard()->setText(clipboardText());
        return;
    }
    if (const Button* b = acceleratorButton(key))
        press(*b);
}

void TMessageForm::moveFocus(int step)
{
    const int n = int(m_buttons.size());
    if (n == 0)
        return;
    int current = -1;
    for (int i = 0; i < n; ++i) {
        if (m_buttons[i].widget == focusWidget())
            current = i;
    }
    // Wraps around the row. With three buttons and the focus on the first, a step of -1 gives (0 -
    // 1 + 3) % 3 = 2; with no button focused, the first button is chosen.
    const int next = current < 0 ? 0 : (current + step + n) % n;
    m_buttons[next].widget->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void TMessageForm::press(const Button& button)
{
    // Focus moves first so the button shows as the one pressed. click then emits clicked, whose
    // handler ends the dialog with the button's result, except for Help.
    button.widget->setFocus(Qt::ShortcutFocusReason);
    button.widget->click();
}
