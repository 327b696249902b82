#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/presentation/IAdorner.h"

#include <memory>

namespace Tovalin {

// The system focus visual: two rings around a control that took focus from
// the keyboard, drawn from the control's focus-visual properties. It lives in
// an adorner layer, which removes it before its element leaves the tree.
class FocusAdorner final : public Control, public IAdorner {
public:
    explicit FocusAdorner(Control& adornedElement);

    Control* GetAdornedElement() const noexcept;
    // A templated control may hand the ring to a part of its template.
    static Control& GetFocusVisualTarget(Control& element);
    // The ring's outer rectangle in the element's own space.
    static Rect GetFocusRect(const Control& element);

    Rect GetAdornerRect(Visual* adornedElement, const Visual& adornerLayer) const override;
    void Render(DrawingContext& context) override;
    bool HitTestCore(Point point) override;

protected:
    Size MeasureOverride(Size constraint) override;

private:
    // The adorned element while it may show the ring, else null.
    Control* GetShowingElement() const;

    Control* m_adornedElement;
    std::weak_ptr<void> m_adornedLifetime;
};

} // namespace Tovalin
