#pragma once

#include "tovalin/controls/Panel.h"
#include "tovalin/properties/AttachedProperty.h"

namespace Tovalin {

// A panel that places each child at its own desired size, at an offset from
// one of its edges given by the attached Left, Top, Right and Bottom (NaN:
// not set; Left wins over Right, Top over Bottom). It asks for no space.
class Canvas : public Panel {
public:
    Canvas();
    ~Canvas() override;

    static const AttachedProperty<Canvas, Visual, double>& LeftProperty();
    static const AttachedProperty<Canvas, Visual, double>& TopProperty();
    static const AttachedProperty<Canvas, Visual, double>& RightProperty();
    static const AttachedProperty<Canvas, Visual, double>& BottomProperty();

    static double GetLeft(const Visual& element);
    static void SetLeft(Visual& element, double value);
    static double GetTop(const Visual& element);
    static void SetTop(Visual& element, double value);
    static double GetRight(const Visual& element);
    static void SetRight(Visual& element, double value);
    static double GetBottom(const Visual& element);
    static void SetBottom(Visual& element, double value);

protected:
    // Children measure at their natural size; the canvas wants (0, 0).
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;
};

} // namespace Tovalin
