/*
 * Exposes a gauge to assistive technology as a progress bar. The value queries read the gauge's
 * progress and bounds directly at each call, and the Value text is its whole percentage followed
 * by a percent sign.
 */
#include "widgets/TGaugeAccessible.h"

#include "widgets/TGauge.h"

TGaugeAccessible::TGaugeAccessible(TGauge* gauge)
    : QAccessibleWidget(gauge, QAccessible::ProgressBar)
{
}

TGauge* TGaugeAccessible::gauge() const
{
    return static_cast<TGauge*>(widget());
}

void* TGaugeAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Handing out this object as the value interface is what lets clients reach currentValue and
    // the bounds; other types go to the base.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TGaugeAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return QStringLiteral("%1 %").arg(gauge()->PercentDone());
    return QAccessibleWidget::text(t);
}

QVariant TGaugeAccessible::currentValue() const
{
    return gauge()->progress();
}

// Writes from a reader are ignored.
void TGaugeAccessible::setCurrentValue(const QVariant&) {}

QVariant TGaugeAccessible::maximumValue() const
{
    return gauge()->maxValue();
}

QVariant TGaugeAccessible::minimumValue() const
{
    return gauge()->minValue();
}

QVariant TGaugeAccessible::minimumStepSize() const
{
    return 1;
}
