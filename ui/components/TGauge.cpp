#include "ui/components/TGauge.h"

#include "ui/components/GaugeAccessible.h"
#include "ui/components/QtConvert.h"

#include <QAccessible>
#include <QEvent>
#include <QFont>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStaticText>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <array>
#include <optional>

namespace {

class GaugeWidget : public QWidget {
public:
    GaugeWidget(QWidget* parent, const TGauge& gauge) : QWidget(parent), FGauge(gauge) {
        // Every pixel is painted below: nothing beneath needs painting first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    const TGauge& Gauge() const noexcept { return FGauge; }

    // The width of the bar at a percentage, in pixels of the area inside the frame.
    int BarWidth(int percent) const { return std::max(0, width() - 2) * percent / 100; }

    // Repaints what a change of percentage changes: the bar between its two ends, and the
    // text's place (centred, as wide as the widest text).
    void PercentChanged(int from, int to) {
        const int left = 1 + BarWidth(std::min(from, to));
        const int right = 1 + BarWidth(std::max(from, to));
        QRegion changed(left, 1, right - left, height() - 2);
        if (FGauge.ShowText()) {
            if (!FTextWidth) {
                FTextWidth = fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4;
            }
            changed += QRect((width() - *FTextWidth) / 2, 1, *FTextWidth, height() - 2);
        }
        update(changed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The frame as a filled rectangle under the bar area, not a stroked outline: at any
        // pixel density it is one pixel wide and meets the bar with no gap between them.
        const QRect area = rect().adjusted(1, 1, -1, -1);
        // A repaint of part of the gauge fills only that part.
        painter.fillRect(rect(), Qt::black);
        const int percent = FGauge.PercentDone();
        QRect bar = area;
        bar.setWidth(BarWidth(percent));
        QRect rest = area;
        rest.setLeft(bar.right() + 1);
        painter.fillRect(rest, ToQColor(FGauge.BackColor()));
        painter.fillRect(bar, ToQColor(FGauge.ForeColor()));
        if (!FGauge.ShowText()) {
            return;
        }
        // Each text pixel is the inverse of what lies beneath: white XOR the colour there,
        // in one pass, without antialiasing so that every pixel is exact. The texts are
        // laid out once each, not on every repaint.
        const QStaticText& text = Text(percent);
        const QSize size = text.size().toSize();
        painter.setFont(*FTextFont);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(Qt::white);
        painter.drawStaticText(area.x() + (area.width() - size.width()) / 2,
                               area.y() + (area.height() - size.height()) / 2, text);
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) {
            FTextFont.reset();
            FTextWidth.reset();
            FTexts = {};
        }
        QWidget::changeEvent(event);
    }

private:
    const QStaticText& Text(int percent) {
        if (!FTextFont) {
            FTextFont = font();
            FTextFont->setStyleStrategy(QFont::NoAntialias);
        }
        std::optional<QStaticText>& text =
            FTexts[static_cast<std::size_t>(std::clamp(percent, 0, 100))];
        if (!text) {
            text.emplace(QString::asprintf("%d%%", percent));
            text->setTextFormat(Qt::PlainText);
            text->prepare(QTransform(), *FTextFont);
        }
        return *text;
    }

    const TGauge& FGauge;
    std::optional<QFont> FTextFont;
    std::optional<int> FTextWidth;
    std::array<std::optional<QStaticText>, 101> FTexts;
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
    if (clamped == FProgress) {
        return;
    }
    const int shown = PercentDone();
    FProgress = clamped;
    // Only a change of the bar or the text is worth a repaint.
    if (PercentDone() != shown) {
        static_cast<GaugeWidget*>(Widget())->PercentChanged(shown, PercentDone());
        // Only while a screen reader listens: the tracker sets this on every tick.
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(Widget(), FProgress);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TGauge::SetForeColor(TColor color) {
    if (color == FForeColor) {
        return;
    }
    FForeColor = color;
    // Without a bar the fore colour shows nowhere.
    if (static_cast<const GaugeWidget*>(Widget())->BarWidth(PercentDone()) > 0) {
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
