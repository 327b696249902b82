#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/library/pickers/ColorChangedEventArgs.h"
#include "tovalin/library/pickers/ColorModel.h"
#include "tovalin/library/pickers/ColorSpectrum.h"
#include "tovalin/library/pickers/HsvColor.h"
#include "tovalin/properties/ReadOnlyPropertyKey.h"
#include "tovalin/tree/RoutedEvent.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace Tovalin {

class ButtonBase;
class ComboBox;
class KeyboardEventArgs;
class NumericUpDown;
class RoutedEventArgs;
class Slider;
class TextBox;

// Edits one colour, "Color", through the parts of its template: a spectrum,
// a hue-or-value slider, an alpha slider, an RGB/HSV model selector, three
// component inputs and an alpha input, a hexadecimal text input and a button
// that restores "PreviousColor". Every part is optional. The read-only
// "HsvColor" follows Color and keeps the hue and saturation that RGB cannot
// express (of greys and black). Raises "ColorChanged" after every change of
// the effective Color, before the parts show it. Owner thread only.
class ColorPicker : public TemplatedControl {
public:
    // The parts of the applied template; each is empty when its part is absent.
    struct Parts {
        std::shared_ptr<ColorSpectrum> Spectrum;
        std::shared_ptr<Slider> ColorSlider;
        std::shared_ptr<Slider> AlphaSlider;
        std::shared_ptr<ComboBox> ColorModelSelector;
        // Red/hue, green/saturation, blue/value, then alpha.
        std::array<std::shared_ptr<NumericUpDown>, 4> ComponentInputs;
        std::shared_ptr<TextBox> HexInput;
        std::shared_ptr<ButtonBase> PreviousColorButton;
    };

    ColorPicker();
    ~ColorPicker() override;

    static const StyledProperty<Color>& ColorProperty();
    static const StyledProperty<ColorModel>& ColorModelProperty();
    static const StyledProperty<HsvColor>& HsvColorProperty();
    static const StyledProperty<std::optional<Color>>& PreviousColorProperty();
    static const StyledProperty<bool>& IsAlphaEnabledProperty();
    static const StyledProperty<bool>& IsColorChannelTextInputVisibleProperty();
    static const StyledProperty<bool>& IsColorPreviewVisibleProperty();
    static const StyledProperty<bool>& IsColorSliderVisibleProperty();
    static const StyledProperty<bool>& IsColorSpectrumVisibleProperty();
    static const StyledProperty<bool>& IsHexInputVisibleProperty();
    static const StyledProperty<ColorSpectrumComponents>& SpectrumComponentsProperty();
    static RoutedEvent<ColorPicker, ColorChangedEventArgs>* ColorChangedEvent();

    static const TemplatePartKey& SpectrumPartName();
    static const TemplatePartKey& ColorSliderPartName();
    static const TemplatePartKey& AlphaSliderPartName();
    static const TemplatePartKey& ColorModelSelectorPartName();
    static const TemplatePartKey& Component1InputPartName();
    static const TemplatePartKey& Component2InputPartName();
    static const TemplatePartKey& Component3InputPartName();
    static const TemplatePartKey& AlphaInputPartName();
    static const TemplatePartKey& HexInputPartName();
    static const TemplatePartKey& PreviousColorButtonPartName();

    Color GetColor() const;
    void SetColor(Color value);
    HsvColor GetHsvColor() const;
    bool GetIsAlphaEnabled() const;
    void SetIsAlphaEnabled(bool value);
    std::optional<Color> GetPreviousColor() const;
    void SetPreviousColor(std::optional<Color> value);
    ColorModel GetColorModel() const;
    ColorSpectrumComponents GetSpectrumComponents() const;

    // Applies the hex input's text; false, with "hexinvalid" set and the text
    // kept as typed, when it names no colour. False without a hex input or
    // while the picker is disabled.
    bool CommitHexInput();
    // "#RRGGBB" or "#AARRGGBB" (the "#" optional); false when the text names
    // no colour or the picker is disabled.
    bool TryApplyHexText(std::string_view text);

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    static const ReadOnlyPropertyKey<HsvColor>& HsvColorPropertyKey();
    static Color CoerceColor(const PropertyObject& object, Color value);

    // The one path from an HSV edit to Color.
    void ApplyHsvColor(const HsvColor& hsv);
    void SyncParts();
    void SyncComponentInputs(const Parts& parts);

    // Template wiring; the model selector's lives apart because it needs the
    // combo box.
    void SubscribeParts(const Parts& parts);
    void SubscribeColorModelSelector(const Parts& parts);
    static std::shared_ptr<ComboBox> FindColorModelSelector(const NameScope& scope);
    static void SyncColorModelSelector(ComboBox& selector, ColorModel model);

    void OnSpectrumHsvColorChanged(const HsvColor& value);
    void OnColorSliderValueChanged(double value);
    void OnAlphaSliderValueChanged(double value);
    void OnComponentInputValueChanged(std::size_t index, double value);
    void OnColorModelSelectionChanged(RoutedEventArgs& args);
    void OnPreviousColorClick(RoutedEventArgs& args);
    void OnHexInputKeyDown(KeyboardEventArgs& args);
    void OnHexInputLostFocus();
    // Whether a part's value notification may reach Color now.
    bool AcceptsPartEdit() const;

    std::shared_ptr<Parts> m_parts;
    // The HSV that ApplyHsvColor is writing, so the change of Color keeps it.
    const HsvColor* m_pendingHsv = nullptr;
    // Set while SyncParts writes, so the parts' echoes are ignored.
    bool m_updatingParts = false;
};

} // namespace Tovalin
