#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/runtime/DispatcherTimer.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin {

class Control;
class FocusEventArgs;
class IOverlayHost;
class LogicalObject;
class Popup;
class PointerEventArgs;
class RoutedEventArgs;
class ToolTip;
class Visual;

// The tooltips of one window's presentation domain: at most one shows at a
// time, in a tooltip popup of the window's overlay host. Process-wide class
// handlers on Control route pointer, focus and unloading events here; the
// service arms a show delay, opens the popup, and closes it after the show
// duration, on exit, on a press, on focus loss or when the owner unloads.
// UI thread only.
class ToolTipService {
public:
    using DelayedCallbackScheduler = DispatcherTimer::DelayedCallbackScheduler;

    explicit ToolTipService(IOverlayHost& host);
    ~ToolTipService();

    ToolTipService(const ToolTipService&) = delete;
    ToolTipService& operator=(const ToolTipService&) = delete;

    IOverlayHost& GetHost() const noexcept { return *m_host; }

    // Closes any tooltip and cancels what is pending. The popup manager calls
    // it whenever another kind of popup opens.
    void Hide();
    // Before the owning window destroys the service: every outstanding timer
    // callback and handler becomes inert.
    void Detach();

    // The element itself or its nearest visual ancestor that is a control
    // with a tip; null when there is none.
    static Control* FindTipOwner(Visual* element);
    // Registers the class handlers once per process.
    static void EnsureClassHandlers();

    // Delays and durations are armed through the scheduler; the default posts
    // to the host's dispatcher, tests pass one driven by a manual clock.
    void SetDelayedCallbackScheduler(DelayedCallbackScheduler scheduler);

    // The control whose tip is pending or shown; null when idle.
    Control* GetOwner() const noexcept;
    bool IsShowPending() const noexcept;
    bool IsShown() const noexcept;
    // Null until the first tooltip opened.
    std::shared_ptr<Popup> GetPopup() const noexcept;
    std::shared_ptr<ToolTip> GetToolTip() const noexcept;

private:
    struct State;

    static ToolTipService* ServiceOf(Visual& element);
    static void OnPointerEnteredClass(Control& element, PointerEventArgs& args);
    static void OnPointerExitedClass(Control& element, PointerEventArgs& args);
    static void OnPointerPressedClass(Control& element, PointerEventArgs& args);
    static void OnGotFocusClass(Control& element, FocusEventArgs& args);
    static void OnLostFocusClass(Control& element, FocusEventArgs& args);
    static void OnUnloadedClass(Control& element, RoutedEventArgs& args);

    void BeginShow(Control& control, bool fromHover);
    void Open(Control& control);
    void OnPointerEntered(Control& owner, PointerEventArgs& args);
    void OnPointerExited(Control& owner, PointerEventArgs& args);
    void OnPointerPressed(Visual& element);
    void OnUnloaded(Control& element);
    void ResetHover();
    bool IsSuppressed(Control& control);
    bool IsHeldBack(Control& control);
    void ClearSuppression(Control& control);

    void OnDelayElapsed(std::uint64_t generation);
    void OnDurationElapsed(std::uint64_t generation);
    void OnHoverMoved(Control& control, PointerEventArgs& args);
    void EnsurePopup();
    Point ComputePointerAnchor(Control& control) const;
    Subscription Schedule(std::int64_t delayMs, std::function<void()> callback);

    IOverlayHost* m_host;
    std::shared_ptr<int> m_lifetime;
    std::unique_ptr<State> m_state;
    DelayedCallbackScheduler m_scheduler;
};

} // namespace Tovalin
