#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/tree/RoutedEvent.h"

namespace Tovalin {

class PointerEventArgs;
class RoutedEventArgs;

// The base of buttons: a content control that raises "ButtonBase.Click" when
// it is invoked, by code or by a left press and release over it.
class ButtonBase : public ContentControl {
public:
    ButtonBase();
    ~ButtonBase() override;

    static RoutedEvent<ButtonBase, RoutedEventArgs>* ClickEvent();

    // Raises "ButtonBase.Click" from this button.
    void RaiseClick();
    bool IsPressed() const noexcept { return m_isPressed; }

protected:
    ControlThemeKey GetStyleKey() const override;

private:
    static void RegisterClassHandlers();
    void OnPointerPressed(PointerEventArgs& args);
    void OnPointerReleased(PointerEventArgs& args);

    bool m_isPressed = false;
};

} // namespace Tovalin
