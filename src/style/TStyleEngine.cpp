/*
 * Draws push buttons, focus frames and check and radio indicators itself, and hands everything
 * else to a Fusion base style. drawPrimitive routes each element: keepsOwnColors decides whether a
 * widget is left to Fusion, and flatButton narrows that to push buttons. The private draw helpers
 * then paint from the option's palette, with Highlight as the accent. After Fusion draws a panel,
 * a focused push or tool button gets an extra ring, and drawControl recolours the label of a
 * default flat button so it reads on the accent fill.
 */
#include "style/TStyleEngine.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

namespace {
// Linear blend per channel: t = 0 gives a, t = 1 gives b; e.g. red 1.0 towards red 0.0 with t =
// 0.22 gives 0.78. Alpha is not blended, so the result is opaque.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// A disabled widget under the mouse counts as not hovered, so its panel and indicators keep their
// resting look.
bool hovered(const QStyleOption* option)
{
    return (option->state & QStyle::State_MouseOver) && (option->state & QStyle::State_Enabled);
}
} // namespace

// The proxy draws over a Fusion base made by QStyleFactory; keepColors lists the object names
// whose controls are drawn by Fusion alone.
TStyleEngine::TStyleEngine(const QStringList& keepColors)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_keepColors(keepColors)
{
}

// A null widget never keeps its colours, so an element drawn without a widget gets the flat look.
// The empty-name test keeps an unnamed widget from matching an empty entry of the list.
bool TStyleEngine::keepsOwnColors(const QWidget* widget) const
{
    return widget &&
           (widget->property("keepColors").toBool() ||
            (!widget->objectName().isEmpty() && m_keepColors.contains(widget->objectName())));
}

// Only QPushButton instances qualify; a null widget or any other class fails the cast.
bool TStyleEngine::flatButton(const QWidget* widget) const
{
    return qobject_cast<const QPushButton*>(widget) && !keepsOwnColors(widget);
}

// Each handled case either draws the element itself and returns, or breaks out so Fusion draws it
// below.
void TStyleEngine::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_PanelButtonCommand:
        if (flatButton(widget)) {
            const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            // The default-button flag selects the accent fill in drawButtonPanel.
            drawButtonPanel(option, painter,
                            button && (button->features & QStyleOptionButton::DefaultButton));
            return;
        }
        break;
    // Fusion's extra frame around a default button is dropped for flat buttons, whose accent fill
    // already marks them.
    case PE_FrameDefaultButton:
        if (flatButton(widget))
            return;
        break;
    // This case returns on every path, so Fusion's own focus rectangle is never drawn, for any
    // widget.
    case PE_FrameFocusRect:
        // A flat button shows its focus by its accent border.
        if (!flatButton(widget))
            drawFocusFrame(option, painter);
        return;
    case PE_IndicatorCheckBox:
        // Unlike the panels, the indicators are not limited to buttons: any widget, or none, gets
        // the flat box unless it keeps its own colours.
        if (!keepsOwnColors(widget)) {
            drawCheckIndicator(option, painter);
            return;
        }
        break;
    case PE_IndicatorRadioButton:
        if (!keepsOwnColors(widget)) {
            drawRadioIndicator(option, painter);
            return;
        }
        break;
    default:
        break;
    }
    // Reached only by elements not drawn above, such as panels of push buttons that keep their
    // colours and every tool button panel.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // A platform button (one that keeps its own colours) and a tool button get the same clear
    // ring as the flat buttons.
    const bool ringed =
        (element == PE_PanelButtonCommand && qobject_cast<const QPushButton*>(widget)) ||
        (element == PE_PanelButtonTool && qobject_cast<const QToolButton*>(widget));
    // Flat push buttons returned earlier, so the ring lands only on Fusion-drawn panels. It is
    // inset one pixel so the two-pixel pen stays inside the rect.
    if (ringed && (option->state & State_HasFocus) && (option->state & State_Enabled)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 3, 3);
        painter->restore();
    }
}

// Paints a one-pixel rectangle in the accent colour, over the underlying item background when one
// is given.
void TStyleEngine::drawFocusFrame(const QStyleOption* option, QPainter* painter) const
{
    // Fusion's frame is a faint tint shown only after a key; this one is solid, and stands out
    // from a selected item's highlight too.
    const QColor accent = option->palette.color(QPalette::Highlight);
    QColor pen = accent;
    if (const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option)) {
        const QColor under = focus->backgroundColor;
        // When the background is too close to the accent to see the line, black or white is used
        // instead. E.g. accent lightness 120, background 100: the gap 20 is under 60 and 100 is
        // under 128, so the pen is white.
        if (under.isValid() && qAbs(under.lightness() - accent.lightness()) < 60)
            pen = under.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    }
    painter->save();
    // Without antialiasing, and one pixel short on the right and bottom, the line falls on whole
    // pixels inside the rect.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(pen, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

// Only the label of a flat button is touched here; everything else goes straight to Fusion.
void TStyleEngine::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const
{
    if (element == CE_PushButtonLabel && flatButton(widget)) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (button && (button->features & QStyleOptionButton::DefaultButton) &&
            (button->state & State_Enabled)) {
            // The colour is changed on a copy so the caller's option is left as it was.
            // HighlightedText is the text colour meant to sit on the Highlight fill that
            // drawButtonPanel gives default buttons.
            QStyleOptionButton copy(*button);
            copy.palette.setColor(QPalette::ButtonText,
                                  copy.palette.color(QPalette::HighlightedText));
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Colours are chosen from the state first; the shape is the same rounded rectangle in every state.
void TStyleEngine::drawButtonPanel(const QStyleOption* option, QPainter* painter,
                                   bool isDefault) const
{
    const QPalette& pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    const bool down = option->state & (State_Sunken | State_On);
    const QColor accent = pal.color(QPalette::Highlight);
    QColor fill = pal.color(QPalette::Button);
    QColor border = pal.color(QPalette::Mid);
    const bool focused = enabled && (option->state & State_HasFocus);
    // A disabled button keeps the plain Button fill and only lightens its border, ignoring press,
    // hover and focus.
    if (!enabled) {
        border = pal.color(QPalette::Midlight);
    } else if (isDefault) {
        // Default buttons are filled with the accent itself: 18% darker when pressed, 12% lighter
        // when hovered. Their border is always a shade darker than the fill.
        fill = down ? accent.darker(118) : hovered(option) ? accent.lighter(112) : accent;
        border = fill.darker(108);
    } else {
        // Other buttons are tinted towards the accent: 22% when pressed, 9% when hovered.
        if (down)
            fill = mix(fill, accent, 0.22);
        else if (hovered(option))
            fill = mix(fill, accent, 0.09);
        if (focused || hovered(option))
            border = accent;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The focus is a border two pixels wide, well apart from the one-pixel hover.
    const qreal width = focused && !isDefault ? 2 : 1;
    // The rect is inset by half the pen width so the whole stroke stays inside the option rect; a
    // width of 2 insets one pixel on each side.
    const QRectF r = QRectF(option->rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter->setPen(QPen(border, width));
    painter->setBrush(fill);
    painter->drawRoundedRect(r, 3, 3);
    // A focused default button keeps its one-pixel border and gets an inner line in
    // HighlightedText instead, since an accent border would vanish on its accent fill.
    if (enabled && isDefault && (option->state & State_HasFocus)) {
        painter->setPen(QPen(pal.color(QPalette::HighlightedText), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
    }
    painter->restore();
}

void TStyleEngine::drawCheckIndicator(const QStyleOption* option, QPainter* painter) const
{
    const QPalette& pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    const bool on = option->state & State_On;
    const bool partial = option->state & State_NoChange;
    const QColor accent = enabled ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    // The box is the largest square centred in the rect; e.g. 20 by 16 gives side 16, moved 2
    // pixels right.
    const qreal side = qMin(option->rect.width(), option->rect.height());
    // The half-pixel shrink puts the one-pixel antialiased border on pixel centres, giving a crisp
    // edge.
    const QRectF box = QRectF(option->rect.x() + (option->rect.width() - side) / 2,
                              option->rect.y() + (option->rect.height() - side) / 2, side, side)
                           .adjusted(0.5, 0.5, -0.5, -0.5);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Checked and partial boxes are filled with the accent, which turns grey (Mid) when disabled.
    if (on || partial) {
        painter->setPen(QPen(accent, 1));
        painter->setBrush(accent);
    } else {
        const bool focus = (option->state & State_HasFocus) || hovered(option);
        // An unchecked box shows the accent border only while enabled and focused or hovered;
        // otherwise it uses Dark.
        painter->setPen(QPen(focus && enabled ? accent : pal.color(QPalette::Dark), 1));
        painter->setBrush(enabled ? pal.color(QPalette::Base) : pal.color(QPalette::Window));
    }
    painter->drawRoundedRect(box, 2.5, 2.5);
    if (on || partial) {
        // The mark's width grows with the box but is never under 1.5: a side of 16 gives 2.
        QPen mark(pal.color(QPalette::HighlightedText), qMax<qreal>(1.5, side / 8), Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(mark);
        painter->setBrush(Qt::NoBrush);
        const qreal x = box.x();
        const qreal y = box.y();
        const qreal w = box.width();
        // A partial box that is not also on gets a horizontal dash; otherwise a tick is drawn.
        // Both are placed as fractions of the width, which also serves for heights since the box
        // is square.
        if (partial && !on) {
            painter->drawLine(QPointF(x + w * 0.27, y + w * 0.5),
                              QPointF(x + w * 0.73, y + w * 0.5));
        } else {
            QPainterPath tick;
            tick.moveTo(x + w * 0.24, y + w * 0.52);
            tick.lineTo(x + w * 0.42, y + w * 0.70);
            tick.lineTo(x + w * 0.77, y + w * 0.32);
            painter->drawPath(tick);
        }
    }
    painter->restore();
}

void TStyleEngine::drawRadioIndicator(const QStyleOption* option, QPainter* painter) const
{
    const QPalette& pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    const bool on = option->state & State_On;
    const QColor accent = enabled ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    // Same centred square as the check box, shrunk half a pixel for a crisp one-pixel ring.
    const qreal side = qMin(option->rect.width(), option->rect.height());
    const QRectF circle = QRectF(option->rect.x() + (option->rect.width() - side) / 2,
                                 option->rect.y() + (option->rect.height() - side) / 2, side, side)
                              .adjusted(0.5, 0.5, -0.5, -0.5);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const bool focus = (option->state & State_HasFocus) || hovered(option);
    // A selected button always shows the accent ring, even without focus or hover.
    painter->setPen(QPen(on || (focus && enabled) ? accent : pal.color(QPalette::Dark), 1));
    painter->setBrush(enabled ? pal.color(QPalette::Base) : pal.color(QPalette::Window));
    painter->drawEllipse(circle);
    if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        // The dot is inset 27% of the side on each edge; side 16 gives an inset of 4.32 and a dot
        // about 6.4 pixels across within the 15-pixel circle.
        const qreal inset = side * 0.27;
        painter->drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    }
    painter->restore();
}

// Forced on for every widget and option; every other hint is Fusion's.
int TStyleEngine::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const
{
    // Alt alone selects the menu bar, so the menus are reachable from the keyboard although
    // their captions carry no accelerator.
    if (hint == SH_MenuBar_AltKeyNavigation)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
