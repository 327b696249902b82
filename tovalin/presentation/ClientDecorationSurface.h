#pragma once

#include "tovalin/controls/Border.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"

#include <cstdint>

namespace Tovalin {

// The root of a client-drawn window frame: reserves the frame's insets
// around its child, draws the drop shadow and the rounded background, and
// clips the child to the rounded frame.
class ClientDecorationSurface final : public Border {
public:
    ClientDecorationSurface() = default;
    ~ClientDecorationSurface() override = default;

    void SetDecorationMetrics(std::int32_t style, const Thickness& insets, const CornerRadius& cornerRadius);
    std::int32_t GetDecorationStyle() const noexcept { return m_style; }
    const Thickness& GetInsets() const noexcept { return m_insets; }
    const CornerRadius& GetDecorationCornerRadius() const noexcept { return m_cornerRadius; }

    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    // Only a shadowed frame has rounded corners.
    bool IsShadowed() const noexcept;
    Rect GetInnerRect() const;

    std::int32_t m_style = 0;
    Thickness m_insets;
    CornerRadius m_cornerRadius;
};

} // namespace Tovalin
