#pragma once

#include "tovalin/library/ranges/RangeBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {

class ButtonBase;
class KeyboardEventArgs;
class TextBox;

// A range control that shows Value as editable text with a fixed number of
// decimal places and two spin buttons. Typed text is parsed back into Value
// on Enter, when the text box loses focus or before a spin; text that does
// not parse is kept and flagged through HasInvalidText ("invalidinput").
class NumericUpDown : public RangeBase {
public:
    NumericUpDown();
    ~NumericUpDown() override;

    static const StyledProperty<std::int32_t>& DecimalPlacesProperty();
    static const StyledProperty<std::string>& TextProperty();
    static const StyledProperty<std::string>& PlaceholderTextProperty();
    static const StyledProperty<bool>& IsReadOnlyProperty();
    static const StyledProperty<bool>& HasInvalidTextProperty();

    std::int32_t GetDecimalPlaces() const;
    std::string GetText() const;
    std::string GetPlaceholderText() const;
    bool GetIsReadOnly() const;
    bool GetHasInvalidText() const;
    void SetDecimalPlaces(std::int32_t value);

    // Parses Text into Value; false (and the text flagged) when it does not parse.
    bool CommitText();
    void UpdateTextFromValue();
    void Increase();
    void Decrease();

    // Fixed-point text with exactly `decimalPlaces` digits after the point.
    static std::string FormatValue(double value, std::int32_t decimalPlaces);

    const std::shared_ptr<TextBox>& GetTextBoxPart() const noexcept { return m_textBox; }

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
    void OnValueChanged(RangeValueChangedEventArgs& args) override;

private:
    static void RegisterClassHandlers();

    void OnKeyDown(KeyboardEventArgs& args);
    void Step(double direction);
    void SetHasInvalidText(bool value);
    void PushTextToTextBox();
    void ApplyReadOnlyState();
    void SubscribeTemplateParts();
    bool TakeOwnTextWrite(const ValueBox& newText);

    std::shared_ptr<TextBox> m_textBox;
    std::shared_ptr<ButtonBase> m_increaseButton;
    std::shared_ptr<ButtonBase> m_decreaseButton;
    bool m_updatingText = false;
    bool m_textPending = false;
    // The text the control last wrote, until its change is announced.
    std::optional<std::string> m_ownTextWrite;
};

} // namespace Tovalin
