#pragma once

#include "ui/components/Colors.h"
#include "ui/components/TControl.h"

class QWidget;
class TShape;

// Fill of a shape.
class TBrush {
public:
    TColor Color() const noexcept { return FColor; }
    void SetColor(TColor color);

private:
    friend class TShape;
    explicit TBrush(TShape& owner) : FOwner(owner) {}
    TShape& FOwner;
    TColor FColor = clWhite;
};

// Outline of a shape, 1 pixel wide and solid.
class TPen {
public:
    TColor Color() const noexcept { return FColor; }
    void SetColor(TColor color);
    int Width() const noexcept { return 1; }

private:
    friend class TShape;
    explicit TPen(TShape& owner) : FOwner(owner) {}
    TShape& FOwner;
    TColor FColor = clBlack;
};

// A rectangle drawn with its pen and brush. Colour changes are painted together at the
// next repaint, so changes made within one handler show only in their final state.
class TShape : public TControl {
public:
    explicit TShape(QWidget* parent);
    TBrush& Brush() noexcept { return FBrush; }
    TPen& Pen() noexcept { return FPen; }
    const TBrush& Brush() const noexcept { return FBrush; }
    const TPen& Pen() const noexcept { return FPen; }

private:
    friend class TBrush;
    friend class TPen;
    void Changed();
    TBrush FBrush{*this};
    TPen FPen{*this};
};
