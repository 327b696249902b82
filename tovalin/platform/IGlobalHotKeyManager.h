#pragma once

#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {

// A system-wide shortcut the application asks for.
struct GlobalHotKeyRequest {
    // Logical key in the numbering of KeyGesture keys.
    std::uint32_t Key = 0;
    // KeyGesture modifier bits: 1 Shift, 2 Control, 4 Alt, 8 Meta.
    std::uint8_t Modifiers = 0;
    // Whether the hot key fires again while it is held.
    bool AllowRepeat = false;
    // The application's name for the shortcut and a title to show for it.
    std::string Name;
    std::string Title;
};

// A live hot key: destroying it gives the combination back.
class IGlobalHotKeyRegistration {
public:
    virtual ~IGlobalHotKeyRegistration() = default;

    virtual bool IsRegistered() = 0;
    // Registrations that can change (be taken away by the system) call back here.
    virtual Subscription SubscribeChanged(std::function<void()> callback) = 0;
};

struct GlobalHotKeyRegistrationResult {
    std::unique_ptr<IGlobalHotKeyRegistration> Registration; // only with status 0
    // 0 registered, 2 no hot-key window, 3 empty callback, 4 the key cannot be
    // a hot key, 5 another application holds the combination, 6 access
    // denied, 7 any other failure.
    std::int32_t Status = 0;
};

class IGlobalHotKeyManager {
public:
    virtual ~IGlobalHotKeyManager() = default;

    // 0 available, 3 not available now.
    virtual std::int32_t GetAvailability() = 0;
    // The callback runs on the UI thread each time the hot key is pressed.
    virtual GlobalHotKeyRegistrationResult Register(
        const GlobalHotKeyRequest& request, std::function<void()> callback) = 0;
};

} // namespace Tovalin
