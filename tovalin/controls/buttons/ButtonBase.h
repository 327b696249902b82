#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/PointerClickTracker.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/tree/RoutedEvent.h"

namespace Tovalin {

class PointerEventArgs;
class RoutedEventArgs;

// The base of buttons: a content control that raises "ButtonBase.Click" when
// it is invoked, by code or by a left press and release over it.
class ButtonBase : public ContentControl, public IClickableControl {
public:
    ButtonBase();
    ~ButtonBase() override;

    static RoutedEvent<IClickableControl, RoutedEventArgs>* ClickEvent();

    void PerformClick() override;

    // Raises "ButtonBase.Click" from this button.
    void RaiseClick();
    bool IsPressed() const noexcept { return m_click.IsPressed(); }

protected:
    ControlThemeKey GetStyleKey() const override;

private:
    static void RegisterClassHandlers();

    PointerClickTracker m_click;
};

} // namespace Tovalin
