#pragma once

#include "tovalin/tree/Brush.h"

#include <memory>

namespace Tovalin {

// A brush of one colour. Made only through Create, in one allocation with
// its reference count.
class SolidColorBrush final : public Brush {
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

public:
    static std::shared_ptr<SolidColorBrush> Create(Color color, const BrushProperties& properties = {});

    SolidColorBrush(ConstructionKey, Color color, const BrushProperties& properties);

    // Always true: the colour with its alpha scaled by the brush opacity,
    // red, green and blue untouched.
    bool TryGetSolidColor(Color& color) const override;

    Color GetColor() const noexcept { return m_color; }

private:
    Color m_color;
};

} // namespace Tovalin
