#pragma once

#include "tovalin/controls/Decorator.h"
#include "tovalin/rendering/Stretch.h"

namespace Tovalin {

// Scales its one child to the space it is given. The child is measured and
// arranged at its natural size; only its placement transform changes with
// the viewbox's size, so the child's own layout never sees the scaled size.
// What overflows (as under UniformToFill) is clipped.
class Viewbox : public Decorator {
public:
    // Where the scaled child goes inside a space.
    struct Layout {
        Size childSize;
        Size scaledSize;
        double scaleX = 1.0;
        double scaleY = 1.0;
        double offsetX = 0.0;
        double offsetY = 0.0;
    };

    Viewbox();
    ~Viewbox() override;

    static const StyledProperty<Tovalin::Stretch>& StretchProperty();
    static const StyledProperty<Tovalin::StretchDirection>& StretchDirectionProperty();

    void SetStretch(Tovalin::Stretch value);

    // The child of the given desired size in the given space; an infinite or
    // NaN dimension of the space scales by 1 and is not centred in.
    static Layout ComputeLayout(Size space, Size child, Tovalin::Stretch stretch, Tovalin::StretchDirection direction) noexcept;

    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    Layout ComputeLayout(Size space, Size child) const;
};

} // namespace Tovalin
