#include "ui/components/TShape.h"

#include "ui/components/QtConvert.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace {

class ShapeWidget : public QWidget {
public:
    ShapeWidget(QWidget* parent, const TShape& shape) : QWidget(parent), FShape(shape) {
        // Fills all of itself: the picture beneath need not be painted first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ToQColor(FShape.Brush().Color()));
        // A 1-pixel outline along the control's outermost pixels.
        painter.setPen(QPen(ToQColor(FShape.Pen().Color()), 0));
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }

private:
    const TShape& FShape;
};

}  // namespace

void TBrush::SetColor(TColor color) {
    if (color != FColor) {
        FColor = color;
        FOwner.Changed();
    }
}

void TPen::SetColor(TColor color) {
    if (color != FColor) {
        FColor = color;
        FOwner.Changed();
    }
}

TShape::TShape(QWidget* parent) : TControl(new ShapeWidget(parent, *this)) {
    // A shape has no text and no action: to a screen reader it would be an unnamed filler.
    Widget()->setProperty(DecorativeProperty, true);
}

void TShape::Changed() {
    // A deferred repaint: only the final colours of a handler's changes are painted.
    Widget()->update();
}
