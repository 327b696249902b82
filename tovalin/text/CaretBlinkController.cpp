/*
 * Alternates a caret visibility flag on a dispatcher timer and calls the owner back to show it.
 * Start stores the settings, shows the caret, calls back and then arms the timer; each tick flips
 * the flag and calls back again. When the platform interval is used, a subscription restarts the
 * phase whenever the text settings change. Stop undoes all of this. Callbacks may reenter the
 * controller, so state is written before they run and checked again afterwards.
 */
#include "tovalin/text/CaretBlinkController.h"

#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/input/TextInputMethodManager.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

std::shared_ptr<IPlatformSettings> FindCaretBlinkPlatformSettings(Visual& owner)
{
    ITextInputHost* host = FindTextInputHost(&owner);
    return host != nullptr ? host->GetPlatformSettings() : nullptr;
}

// Null when the owner is outside a tree or its top level has no presentation
// services: the caret then stays visible.
const DispatcherHandle* FindCaretBlinkDispatcher(Visual& owner)
{
    IVisualRoot* root = owner.GetVisualRoot();
    if (root == nullptr)
        return nullptr;
    // A logic_error from the root is treated like a missing dispatcher, so starting the blink does
    // not fail for the owner.
    try {
        return root->GetDispatcher();
    } catch (const std::logic_error&) {
        return nullptr;
    }
}

} // namespace

CaretBlinkController::CaretBlinkController(DispatcherTimer::DelayedCallbackScheduler scheduler)
    : m_scheduler(std::move(scheduler))
{
}

CaretBlinkController::~CaretBlinkController()
{
    DestroyTimer();
    ForgetPlatformSettings();
}

void CaretBlinkController::Start(Visual* owner, bool enabled, std::int32_t intervalMs, bool usePlatformInterval,
    ElementReference ownerReference, std::function<void()> callback)
{
    // Stopped but not destroyed, so RestartTimer can reuse it when the dispatcher is the same.
    if (m_timer != nullptr)
        m_timer->Stop();
    m_owner = owner;
    m_ownerReference = std::move(ownerReference);
    m_callback = std::move(callback);
    m_interval = intervalMs;
    m_enabled = enabled;
    m_usePlatformInterval = usePlatformInterval;
    m_caretVisible = true;

    std::shared_ptr<IPlatformSettings> settings;
    if (enabled && usePlatformInterval && owner != nullptr)
        settings = FindCaretBlinkPlatformSettings(*owner);
    // Without platform settings, including when the owner's own interval is wanted, any earlier
    // subscription is dropped so it cannot restart the blink.
    if (settings != nullptr)
        FollowPlatformSettings(settings);
    else
        ForgetPlatformSettings();

    CallBackIfOwnerAlive();
    // Tested after the callback, which may have stopped the controller or ended the owner's life.
    if (m_enabled && IsOwnerAlive())
        ApplyInterval();
    else
        DestroyTimer();
}

void CaretBlinkController::Stop()
{
    DestroyTimer();
    ForgetPlatformSettings();
    m_enabled = false;
    m_caretVisible = true;
    // Must come before the owner, its reference and the callback are cleared, or the owner would
    // not be told that the caret is visible again.
    CallBackIfOwnerAlive();
    m_owner = nullptr;
    m_ownerReference.Reset();
    m_callback = nullptr;
}

bool CaretBlinkController::IsOwnerAlive() const noexcept
{
    // The raw pointer is used only while the reference still resolves, since it cannot tell by
    // itself that the owner is gone.
    return m_owner != nullptr && m_ownerReference.ResolveIfAlive() != nullptr;
}

void CaretBlinkController::CallBackIfOwnerAlive()
{
    if (!m_callback || !IsOwnerAlive())
        return;
    // A copy, so a callback that restarts or stops the controller does not
    // destroy the callable while it runs.
    const std::function<void()> callback = m_callback;
    callback();
}

std::int64_t CaretBlinkController::GetEffectiveInterval() const
{
    if (m_usePlatformInterval) {
        // The settings are held weakly; once they are gone, the owner's own interval applies.
        if (const std::shared_ptr<IPlatformSettings> settings = m_platformSettings.lock()) {
            constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
            // Limits the platform value to 0 through the largest 32-bit integer. A value of -5
            // becomes 0, which ApplyInterval treats as a steady caret.
            return std::clamp<std::int64_t>(settings->GetTextSettings().CaretBlinkInterval, 0, largest);
        }
    }
    return m_interval;
}

void CaretBlinkController::FollowPlatformSettings(const std::shared_ptr<IPlatformSettings>& settings)
{
    // Restarting with the same settings keeps the live subscription instead of connecting again.
    if (m_platformSettings.lock() == settings && !m_settingsSubscription.IsEmpty())
        return;
    m_settingsSubscription.Reset();
    m_platformSettings = settings;
    m_settingsSubscription = settings->ConnectTextSettingsChanged([this] { OnTextSettingsChanged(); });
}

void CaretBlinkController::ForgetPlatformSettings() noexcept
{
    m_settingsSubscription.Reset();
    m_platformSettings.reset();
}

// A non-positive interval means a steady caret: no timer at all.
void CaretBlinkController::ApplyInterval()
{
    const std::int64_t interval = GetEffectiveInterval();
    if (interval <= 0) {
        DestroyTimer();
        return;
    }
    RestartTimer(interval);
}

void CaretBlinkController::RestartTimer(std::int64_t intervalMs)
{
    const DispatcherHandle* dispatcher = m_owner != nullptr ? FindCaretBlinkDispatcher(*m_owner) : nullptr;
    if (dispatcher == nullptr)
        return;
    // Reuses the timer on the same dispatcher; its callback is already set, so only the interval
    // and the phase change.
    if (m_timer != nullptr && m_timer->IsOn(*dispatcher)) {
        m_timer->SetInterval(intervalMs);
        m_timer->Start();
        return;
    }
    DestroyTimer();
    m_timer = std::make_unique<DispatcherTimer>(*dispatcher, m_scheduler);
    m_timer->SetCallback([this] { OnTick(); });
    m_timer->SetInterval(intervalMs);
    m_timer->Start();
}

void CaretBlinkController::DestroyTimer() noexcept
{
    // The member is emptied first, so the controller no longer refers to the timer while it is
    // being stopped and destroyed.
    std::unique_ptr<DispatcherTimer> timer = std::move(m_timer);
    if (timer != nullptr)
        timer->Stop();
}

void CaretBlinkController::OnTick()
{
    if (!IsOwnerAlive()) {
        // Nobody is left to show the caret to.
        if (m_timer != nullptr)
            m_timer->Stop();
        return;
    }
    if (m_enabled)
        m_caretVisible = !m_caretVisible;
    CallBackIfOwnerAlive();
}

void CaretBlinkController::OnTextSettingsChanged()
{
    if (!m_enabled || !IsOwnerAlive())
        return;
    if (m_timer != nullptr)
        m_timer->Stop();
    // A settings change begins a new phase with the caret shown, as Start does, so it is not left
    // hidden if the new interval turns blinking off.
    m_caretVisible = true;
    CallBackIfOwnerAlive();
    ApplyInterval();
}

} // namespace Tovalin
