#pragma once

#include "tovalin/controls/Border.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/library/buttons/RadioButton.h"

#include <functional>
#include <memory>
#include <string_view>

namespace Scrivlet {

// A control that reports when the pointer enters or leaves it. The toolbar
// opens and closes its flyouts from these reports, which follow the
// framework's own "pointerover" state rather than raw pointer events, so a
// pointer captured by a child or leaving through a popup is seen the same way.
template <typename T>
class PointerOverAwareControl final : public T {
public:
    PointerOverAwareControl() = default;
    ~PointerOverAwareControl() override { PointerOverChanged = nullptr; }

    // True when the control gains "pointerover", false when it loses it.
    std::function<void(bool)> PointerOverChanged;

protected:
    void OnPseudoClassChanged(std::string_view name, bool isSet) override
    {
        T::OnPseudoClassChanged(name, isSet);
        if (name == "pointerover" && PointerOverChanged)
            PointerOverChanged(isSet);
    }
};

std::shared_ptr<PointerOverAwareControl<Tovalin::Border>> MakePointerOverAwareBorder();
std::shared_ptr<PointerOverAwareControl<Tovalin::CommandBarButton>> MakePointerOverAwareCommandBarButton();
std::shared_ptr<PointerOverAwareControl<Tovalin::CommandBarToggleButton>> MakePointerOverAwareCommandBarToggleButton();
std::shared_ptr<PointerOverAwareControl<Tovalin::RadioButton>> MakePointerOverAwareRadioButton();

} // namespace Scrivlet
