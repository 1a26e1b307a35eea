#pragma once

#include <QAccessibleWidget>

class TGauge;

// What a screen reader sees of a gauge: a progress bar named by its hint, its value the
// gauge's Progress within MinValue..MaxValue, read out as the text the gauge shows.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    GaugeAccessible(QWidget* widget, const TGauge& gauge);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;  // read-only: ignored
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    const TGauge& FGauge;
};
