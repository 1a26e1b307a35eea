#include "components/TGauge.h"

#include "components/GaugeAccessible.h"
#include "components/QtConvert.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

class GaugeWidget : public QWidget {
public:
    GaugeWidget(QWidget* parent, const TGauge& gauge) : QWidget(parent), FGauge(gauge) {}
    const TGauge& Gauge() const noexcept { return FGauge; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The frame as a filled rectangle under the bar area, not a stroked outline: at any
        // pixel density it is one pixel wide and meets the bar with no gap between them.
        const QRect area = rect().adjusted(1, 1, -1, -1);
        painter.fillRect(rect(), Qt::black);
        const int percent = FGauge.PercentDone();
        QRect bar = area;
        bar.setWidth(area.width() * percent / 100);
        QRect rest = area;
        rest.setLeft(bar.right() + 1);
        painter.fillRect(rest, ToQColor(FGauge.BackColor()));
        painter.fillRect(bar, ToQColor(FGauge.ForeColor()));
        if (!FGauge.ShowText()) {
            return;
        }
        // Each text pixel is the inverse of what lies beneath: drawn once clipped to the bar
        // and once to the rest, without antialiasing so that every pixel is exact.
        QFont textFont = font();
        textFont.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(textFont);
        const QString text = QString::asprintf("%d%%", percent);
        const auto DrawOver = [&](const QRect& clip, TColor under) {
            if (clip.isEmpty()) {
                return;
            }
            painter.setClipRect(clip);
            painter.setPen(ToQColor(InverseColor(under)));
            painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text);
        };
        DrawOver(bar, FGauge.ForeColor());
        DrawOver(rest, FGauge.BackColor());
    }

private:
    const TGauge& FGauge;
};

QAccessibleInterface* GaugeAccessibleFactory(const QString&, QObject* object) {
    auto* widget = dynamic_cast<GaugeWidget*>(object);
    return widget ? new GaugeAccessible(widget, widget->Gauge()) : nullptr;
}

// Before the first gauge widget exists: Qt keeps the first interface it makes for a widget,
// and may make one as the widget is created.
QWidget* NewGaugeWidget(QWidget* parent, const TGauge& gauge) {
    static const bool installed = [] {
        QAccessible::installFactory(GaugeAccessibleFactory);
        return true;
    }();
    (void)installed;
    return new GaugeWidget(parent, gauge);
}

}  // namespace

TGauge::TGauge(QWidget* parent) : TControl(NewGaugeWidget(parent, *this)) {}

void TGauge::SetProgress(int progress) {
    const int clamped = std::clamp(progress, FMinValue, FMaxValue);
    if (clamped != FProgress) {
        FProgress = clamped;
        Widget()->update();
        // Only while a screen reader listens: the tracker sets this on every tick.
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(Widget(), FProgress);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TGauge::SetForeColor(TColor color) {
    if (color != FForeColor) {
        FForeColor = color;
        Widget()->update();
    }
}

int TGauge::PercentDone() const noexcept {
    const long long range = static_cast<long long>(FMaxValue) - FMinValue;
    if (range <= 0) {
        return 0;
    }
    return static_cast<int>((static_cast<long long>(FProgress) - FMinValue) * 100 / range);
}
