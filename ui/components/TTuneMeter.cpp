/*
 * Paints the tuning panel and presents it to screen readers as a read-only slider. TTuneMeter
 * holds the state; the widget and its accessible interface keep references to the meter and read
 * it when Qt asks, so neither holds a copy that could go stale. SetFace feeds the painted side and
 * SetSpoken the spoken side, independently of each other. The bar's geometry lives in the widget,
 * and NeedleX turns it into a pixel column used both for painting and for deciding whether a
 * repaint is needed.
 */
#include "ui/components/TTuneMeter.h"

#include "ui/components/QtConvert.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr TColor DarkBlue = 0x00B30000;
constexpr TColor Pink = 0x00FF80FF;
const TFont NoteFont{QStringLiteral("MS Sans Serif"), 19, false, Pink};
const TFont FigureFont{QStringLiteral("MS Sans Serif"), 11, true, clYellow};

// The panel's rows, in its own pixels.
constexpr int Margin = 8;
constexpr QRect NoteRow{Margin, 2, 279, 26};
constexpr int BarTop = 30;
constexpr int BarHeight = 16;
constexpr QRect FigureRow{Margin, 50, 279, 18};
constexpr int NeedleWidth = 3;

class MeterWidget : public QWidget {
public:
    // Called while the TTuneMeter is still being constructed, before its FFace exists: here the
    // meter may be bound to the reference but not read.
    MeterWidget(QWidget* parent, const TTuneMeter& meter) : QWidget(parent), FMeter(meter) {
        // Qt skips erasing the background because of this attribute, so paintEvent must begin by
        // filling the whole rect.
        setAttribute(Qt::WA_OpaquePaintEvent);
        FNoteFont = ToQFont(NoteFont);
        FFigureFont = ToQFont(FigureFont);
    }
    const TTuneMeter& Meter() const noexcept { return FMeter; }

    // The bar with its frame. It follows the widget's width, whereas the text rows are fixed at
    // 279 pixels: a width of 295 (279 plus two margins) lines them up.
    QRect Bar() const { return {Margin, BarTop, width() - 2 * Margin, BarHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const TMeterFace& face = FMeter.Face();
        painter.fillRect(rect(), ToQColor(DarkBlue));

        painter.setFont(FNoteFont);
        painter.setPen(ToQColor(Pink));
        painter.drawText(NoteRow, Qt::AlignLeft | Qt::AlignVCenter, face.Note);
        painter.setFont(FFigureFont);
        painter.setPen(ToQColor(clYellow));
        painter.drawText(NoteRow, Qt::AlignRight | Qt::AlignVCenter, face.Target);

        // The bar: a black frame, white inside (green in tune), ticks every 10 cent, the
        // centre mark, and the needle.
        const QRect bar = Bar();
        // Black over the full bar, then the inside one pixel smaller on each side: what stays
        // black is the frame.
        painter.fillRect(bar, Qt::black);
        const QRect inside = bar.adjusted(1, 1, -1, -1);
        painter.fillRect(inside, face.InTune ? ToQColor(clLime) : ToQColor(clWhite));
        for (int tick = -40; tick <= 40; tick += 10) {
            const int x = FMeter.NeedleX(tick);
            const int length = tick == 0 ? inside.height() : 4;
            // Ticks stand on the inside's bottom row. With the inside at rows 31 to 44, a 4-pixel
            // tick starts at 44 - 4 + 1 = 41, and the centre mark, 14 high, at 31. The centre mark
            // is 2 pixels wide and takes the column left of x as well.
            painter.fillRect(x - (tick == 0 ? 1 : 0), inside.bottom() - length + 1,
                             tick == 0 ? 2 : 1, length, Qt::black);
        }
        if (face.NeedleCents) {
            const int x = FMeter.NeedleX(*face.NeedleCents);
            // Painted after the ticks, so the needle covers them. Three pixels wide, from x - 1 to
            // x + 1.
            painter.fillRect(x - NeedleWidth / 2, inside.top(), NeedleWidth, inside.height(),
                             ToQColor(DarkBlue));
        }

        painter.setPen(ToQColor(clYellow));
        painter.drawText(FigureRow, Qt::AlignLeft | Qt::AlignVCenter, face.Cents);
        painter.drawText(FigureRow, Qt::AlignRight | Qt::AlignVCenter, face.Frequency);
        if (face.InTune) {
            painter.setPen(ToQColor(clLime));
            painter.drawText(FigureRow, Qt::AlignHCenter | Qt::AlignVCenter, face.Mark);
        }
    }

private:
    const TTuneMeter& FMeter;
    QFont FNoteFont;
    QFont FFigureFont;
};

class MeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    MeterAccessible(QWidget* widget, const TTuneMeter& meter)
        : QAccessibleWidget(widget, QAccessible::Slider), FMeter(meter) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            // The cast matters: the caller takes the void pointer for a QAccessibleValueInterface,
            // which with two base classes need not lie at the start of this object.
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Together with the empty setCurrentValue: the value is a measurement, which assistive
        // tools can read but not move.
        s.readOnly = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            // The worded reading in place of a bare number, the same text that SetSpoken stores as
            // the description.
            return widget()->accessibleDescription();
        }
        return QAccessibleWidget::text(t);
    }
    // No reading is given as 0.0, the same as a string exactly in tune; the description is what
    // tells them apart.
    QVariant currentValue() const override { return FMeter.SpokenCents().value_or(0.0); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return TTuneMeter::RangeCents; }
    QVariant minimumValue() const override { return -TTuneMeter::RangeCents; }
    QVariant minimumStepSize() const override { return 0.1; }

private:
    const TTuneMeter& FMeter;
};

QAccessibleInterface* MeterAccessibleFactory(const QString&, QObject* object) {
    // MeterWidget has no Q_OBJECT macro, so Qt's class name cannot identify it and qobject_cast
    // would not do. For other objects the null result lets Qt go on to its other factories.
    auto* widget = dynamic_cast<MeterWidget*>(object);
    return widget ? new MeterAccessible(widget, widget->Meter()) : nullptr;
}

// Before the first meter widget exists: Qt keeps the first interface it makes for a widget.
QWidget* NewMeterWidget(QWidget* parent, const TTuneMeter& meter) {
    static const bool installed = [] {
        QAccessible::installFactory(MeterAccessibleFactory);
        return true;
    }();
    (void)installed;
    return new MeterWidget(parent, meter);
}

}  // namespace

TTuneMeter::TTuneMeter(QWidget* parent) : TControl(NewMeterWidget(parent, *this)) {}

int TTuneMeter::NeedleX(double cents) const {
    // The cast holds because the constructor gives TControl a MeterWidget. The needle moves inside
    // the frame, hence the same adjustment as in paintEvent.
    const QRect bar = static_cast<const MeterWidget*>(Widget())->Bar().adjusted(1, 1, -1, -1);
    const double share =
        (std::clamp(cents, -RangeCents, RangeCents) + RangeCents) / (2 * RangeCents);
    // Width - 1, so that +50 falls on the last inside column. In a widget 295 wide the inside
    // spans columns 9 to 285: -50 gives 9, 0 gives 9 + 138 = 147, and 80 is clamped to 50 and
    // gives 285.
    return bar.left() + static_cast<int>(std::lround(share * (bar.width() - 1)));
}

void TTuneMeter::SetFace(const TMeterFace& face) {
    const auto column = [this](const std::optional<double>& cents) {
        // -1 stands for a hidden needle; it cannot match a real column, as the bar starts at
        // Margin.
        return cents ? NeedleX(*cents) : -1;
    };
    // Compared before FFace is overwritten. The needle counts by column: at a width of 295, 3.1
    // and 3.2 cents both land on 156 and cause no repaint. A new field in TMeterFace that is
    // painted must be added here too.
    const bool same = face.Note == FFace.Note && face.Target == FFace.Target &&
                      face.Cents == FFace.Cents && face.Frequency == FFace.Frequency &&
                      face.InTune == FFace.InTune && face.Mark == FFace.Mark &&
                      column(face.NeedleCents) == column(FFace.NeedleCents);
    // Stored even when nothing visible changed, so Face() returns the exact cents.
    FFace = face;
    if (!same) {
        Widget()->update();
    }
}

void TTuneMeter::SetSpoken(std::optional<double> cents, const QString& description) {
    const bool valueChanged = cents != FSpokenCents;
    const bool textChanged = description != Widget()->accessibleDescription();
    // Set before any notification goes out, since a screen reader may answer one by asking
    // currentValue at once.
    FSpokenCents = cents;
    if (textChanged) {
        // Qt tells the bus of a changed description itself.
        Widget()->setAccessibleDescription(description);
    }
    // Skipped while no assistive tool is listening. A change between no reading and 0.0 does send
    // an event, though both carry 0.0.
    if (valueChanged && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(Widget(), cents.value_or(0.0));
        QAccessible::updateAccessibility(&event);
    }
}
