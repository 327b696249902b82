#pragma once

#include "tovalin/runtime/DispatcherTimer.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/ElementReference.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin {

class IPlatformSettings;
class Visual;

// Makes an editing control's caret blink: one visibility flag alternates on a
// timer of the owner's dispatcher, and the owner is called back on every
// change. The interval is the owner's or the platform's caret blink interval,
// whose changes it follows. UI thread only.
class CaretBlinkController {
public:
    // The scheduler arms the blink timer's ticks; the default posts to the
    // owner's dispatcher.
    explicit CaretBlinkController(DispatcherTimer::DelayedCallbackScheduler scheduler = {});
    CaretBlinkController(const CaretBlinkController&) = delete;
    CaretBlinkController& operator=(const CaretBlinkController&) = delete;
    ~CaretBlinkController();

    // Shows the caret at once and (re)starts the blinking phase.
    void Start(Visual* owner, bool enabled, std::int32_t intervalMs, bool usePlatformInterval,
        ElementReference ownerReference, std::function<void()> callback);
    void Stop();
    bool IsCaretVisible() const noexcept { return m_caretVisible; }

    // The timer while one exists; for tests that check it is reused.
    const DispatcherTimer* GetTimer() const noexcept { return m_timer.get(); }

private:
    bool IsOwnerAlive() const noexcept;
    void CallBackIfOwnerAlive();
    std::int64_t GetEffectiveInterval() const;
    void FollowPlatformSettings(const std::shared_ptr<IPlatformSettings>& settings);
    void ForgetPlatformSettings() noexcept;
    void ApplyInterval();
    void RestartTimer(std::int64_t intervalMs);
    void DestroyTimer() noexcept;
    void OnTick();
    void OnTextSettingsChanged();

    DispatcherTimer::DelayedCallbackScheduler m_scheduler;
    Visual* m_owner = nullptr;
    ElementReference m_ownerReference;
    std::function<void()> m_callback;
    std::unique_ptr<DispatcherTimer> m_timer;
    Subscription m_settingsSubscription;
    std::weak_ptr<IPlatformSettings> m_platformSettings;
    std::int32_t m_interval = 0;
    bool m_usePlatformInterval = false;
    bool m_enabled = false;
    bool m_caretVisible = true;
};

} // namespace Tovalin
