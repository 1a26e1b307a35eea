/*
 * Answers accessibility queries by asking the gauge afresh on each call, so no value is cached
 * here. The gauge is held by reference and must outlive this object.
 */
#include "ui/components/GaugeAccessible.h"

#include "ui/components/TGauge.h"

GaugeAccessible::GaugeAccessible(QWidget* widget, const TGauge& gauge)
    : QAccessibleWidget(widget, QAccessible::ProgressBar), FGauge(gauge) {}

// The value interface is a second base class, so its pointer needs this typed cast before it
// becomes void*.
void* GaugeAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface) {
        return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

// Gives the percentage, whereas currentValue gives the raw Progress.
QString GaugeAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) {
        return QString::asprintf("%d%%", FGauge.PercentDone());
    }
    return QAccessibleWidget::text(t);
}

QVariant GaugeAccessible::currentValue() const {
    return FGauge.Progress();
}

void GaugeAccessible::setCurrentValue(const QVariant&) {}

QVariant GaugeAccessible::maximumValue() const {
    return FGauge.MaxValue();
}

QVariant GaugeAccessible::minimumValue() const {
    return FGauge.MinValue();
}

QVariant GaugeAccessible::minimumStepSize() const {
    return 1;
}
