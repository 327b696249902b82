#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/library/pickers/HsvColor.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class KeyboardEventArgs;
class PointerEventArgs;

// The two components a spectrum shows: the horizontal axis runs left to
// right, the vertical axis bottom to top.
enum class ColorSpectrumComponents : std::int32_t {
    // Hue 0 to 360 across, saturation 0 to 1 up.
    HueSaturation = 0,
    // Saturation 0 to 1 across, value 0 to 1 up.
    SaturationValue = 1,
};

// The two-dimensional plane of a colour picker. Its template's "PART_Surface"
// draws the plane; a press or drag on the surface, or the arrow keys, move
// the two shown components of "HsvColor" while the third and alpha stay.
// The horizontal axis mirrors for right-to-left flow.
class ColorSpectrum : public TemplatedControl {
public:
    ColorSpectrum();
    ~ColorSpectrum() override;

    // Valid colours only; two-way by default.
    static const StyledProperty<HsvColor>& HsvColorProperty();
    static const StyledProperty<ColorSpectrumComponents>& ComponentsProperty();
    static const TemplatePartKey& SurfacePartName();

    HsvColor GetHsvColor() const;
    void SetHsvColor(const HsvColor& value);
    ColorSpectrumComponents GetComponents() const;
    void SetComponents(ColorSpectrumComponents value);

    // Maps a point in surface coordinates to the two shown components. With
    // requireInside, a point off the surface (edges count as on) changes
    // nothing; otherwise it pins to the nearest edge.
    void UpdateFromPoint(Point point, bool requireInside);

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    static void RegisterClassHandlers();

    void OnPointerPressed(PointerEventArgs& args);
    void OnPointerMoved(PointerEventArgs& args);
    void OnPointerReleased(PointerEventArgs& args);
    void OnKeyDown(KeyboardEventArgs& args);
    // The surface while it is alive and visible and the spectrum is enabled.
    std::shared_ptr<Control> UsableSurface() const;

    // The template owns the surface.
    std::weak_ptr<Control> m_surface;
};

} // namespace Tovalin
