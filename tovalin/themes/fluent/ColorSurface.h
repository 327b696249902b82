#pragma once

#include "tovalin/controls/Border.h"
#include "tovalin/library/pickers/ColorSpectrum.h"
#include "tovalin/library/pickers/HsvColor.h"
#include "tovalin/runtime/Color.h"

#include <cstdint>
#include <memory>

namespace Tovalin::Themes::Fluent {

// Which picture a colour surface draws; fixed for the surface's life.
enum class ColorSurfaceMode : std::int32_t {
    // The two-dimensional plane of a spectrum with its position marker.
    Spectrum = 0,
    // The colour slider's track: a value ramp or a hue rainbow.
    Channel = 1,
    // The alpha slider's track over a checkerboard.
    Alpha = 2,
    // A solid colour over a checkerboard.
    Swatch = 3,
};

// The one drawing element of the colour picker's templates: a border that,
// instead of a background, paints a colour picture into its rounded bounds
// and then its own border ring on top. Only the colour-picker family's
// templates make it.
class ColorSurface : public Border {
public:
    explicit ColorSurface(ColorSurfaceMode mode);
    ~ColorSurface() override;

    static const StyledProperty<Color>& SwatchProperty();
    static const StyledProperty<HsvColor>& HsvProperty();
    static const StyledProperty<ColorSpectrumComponents>& ComponentsProperty();

    ColorSurfaceMode GetMode() const noexcept { return m_mode; }

    void Render(DrawingContext& context) override;
    // Rows of 8-pixel squares from the element's own origin, white first.
    static void DrawCheckerboard(DrawingContext& context, const Rect& rect);

private:
    void DrawSpectrum(DrawingContext& context, const Rect& bounds, const HsvColor& hsv,
        ColorSpectrumComponents components);
    void DrawChannel(DrawingContext& context, const Rect& bounds, const HsvColor& hsv,
        ColorSpectrumComponents components);
    void DrawAlpha(DrawingContext& context, const Rect& bounds, const HsvColor& hsv);

    ColorSurfaceMode m_mode;
    Color m_cachedColor;
    // The alpha track's gradient, kept while its opaque colour stays the same.
    std::shared_ptr<Brush> m_cachedGradient;
};

} // namespace Tovalin::Themes::Fluent
