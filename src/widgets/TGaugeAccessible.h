#pragma once

#include <QAccessibleWidget>

class TGauge;

// The gauge as assistive technology reads it: a progress bar whose value is the progress
// within the gauge's range, and whose text value is the percentage the bar shows.
class TGaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TGaugeAccessible(TGauge* gauge);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    // The gauge belongs to the scan: a reader cannot move it.
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TGauge* gauge() const;
};
