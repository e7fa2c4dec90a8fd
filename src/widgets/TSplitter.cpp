/*
 * Provides a thin horizontal bar that resizes the control beneath it when dragged. setControls
 * names the neighbour above and the control below. A press records the start, and each move sets
 * the lower control's fixed height through boundedHeight. boundedHeight clamps the height between
 * m_minimum and the room the parent's layout leaves. rebound applies that clamp again to the
 * current height once the layout's room is known.
 */
#include "widgets/TSplitter.h"

#include "widgets/WidgetAccessibility.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

TSplitter::TSplitter(QWidget* parent) : QWidget(parent)
{
    InstallWidgetAccessibility();
    setFixedHeight(9);
    setCursor(Qt::SplitVCursor);
}

void TSplitter::setControls(QWidget* above, QWidget* below)
{
    m_above = above;
    m_control = below;
}

int TSplitter::maximumControlHeight() const
{
    const QWidget* parent = m_control ? m_control->parentWidget() : nullptr;
    // A result of -1 means the room is unknown, and boundedHeight reads it as no upper bound; this
    // happens with no control, no layout, or a hidden parent.
    if (!parent || !parent->layout() || !parent->isVisible())
        return -1;
    // What the column holds besides the two neighbours keeps its height.
    int used = 0;
    const QLayout* layout = parent->layout();
    for (int i = 0; i < layout->count(); ++i) {
        const QWidget* w = layout->itemAt(i)->widget();
        if (!w || w == m_above || w == m_control || w->isHidden())
            continue;
        // A widget with a fixed height counts at its real height; any other counts at its minimum
        // size hint, the least it can be squeezed to.
        used +=
            w->minimumHeight() == w->maximumHeight() ? w->height() : w->minimumSizeHint().height();
    }
    // The neighbour above is not counted in used, so subtracting m_minimum leaves it at least that
    // much. For example, 500 of content, 120 used and an m_minimum of 30 allow at most 350.
    return parent->contentsRect().height() - used - m_minimum;
}

int TSplitter::boundedHeight(int height) const
{
    // Before the first layout the room is unknown; rebound() applies it once it is known.
    const int maximum = maximumControlHeight();
    if (maximum >= 0)
        height = qMin(height, maximum);
    // The floor is applied after the ceiling, so m_minimum wins when the room is smaller: a
    // maximum of 20 with m_minimum 40 still gives 40.
    return qMax(m_minimum, height);
}

void TSplitter::setControlHeight(int height)
{
    if (m_control)
        m_control->setFixedHeight(boundedHeight(height));
}

void TSplitter::rebound()
{
    // The height is set only when the clamp would change it, so an in-range control is left alone.
    if (m_control && boundedHeight(m_control->height()) != m_control->height())
        setControlHeight(m_control->height());
}

void TSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_control)
        return;
    m_dragging = true;
    // The y position is taken in global coordinates, which stay put while the bar itself moves
    // with the layout during the drag.
    m_pressY = event->globalPosition().toPoint().y();
    m_pressHeight = m_control->height();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // Moving up grows the control: a press at y 400 with height 160, then a move to y 350, asks
    // for 210.
    setControlHeight(m_pressHeight - (event->globalPosition().toPoint().y() - m_pressY));
}

void TSplitter::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void TSplitter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int cy = height() / 2;
    p.setPen(palette().mid().color());
    // Seven dots, 4 px apart, centred on the bar's middle row.
    for (int x = width() / 2 - 12; x <= width() / 2 + 12; x += 4)
        p.drawPoint(x, cy);
}
