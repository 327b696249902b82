#pragma once

#include "tovalin/input/ICommand.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/properties/AttachedProperty.h"
#include "tovalin/tree/ElementReference.h"

#include <cstddef>
#include <memory>

namespace Tovalin {

class Control;

// Gives every control an attached "HotKey" gesture. While the control sits in
// a window, the gesture clicks it (or runs its command) through a key binding
// that this manager places on the window's content control. Registrations
// hold element references, so a control torn down without its detach
// callback leaves an entry that is skipped and pruned, never touched.
// UI thread only.
class HotKeyManager {
public:
    struct Registration {
        ElementReference target;
        ElementReference anchor;
        ElementReference rootControl;
        std::shared_ptr<ICommand> command;
    };

    HotKeyManager() = delete;

    static const AttachedProperty<HotKeyManager, Control, KeyGesture>& HotKeyProperty();
    static KeyGesture GetHotKey(const Control& control);
    static void SetHotKey(Control& control, const KeyGesture& gesture);
    static void ClearHotKey(Control& control);

    // The anchor's window decides where the binding goes and gates the
    // command; for ordinary controls it is the target itself.
    static void Register(Control& target, Control& anchor);
    static void RegisterControl(Control& control);
    static void RemoveRegistration(Control& target, Control& anchor);
    static void UpdateRegistration(Control& target, Control& anchor);
    static void OnHotKeyChanged(Control& control);
    static void RemoveAllForTarget(Control& control);

    // Live and not yet pruned registrations, for diagnostics.
    static std::size_t GetRegistrationCount();
};

} // namespace Tovalin
