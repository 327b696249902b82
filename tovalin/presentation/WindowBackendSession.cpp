/*
 * Runs the life of a window's native backend in three steps and takes it apart again. Attach hands
 * the backend to the window and pushes the requested state into it, Commit installs the callbacks
 * and stores what the backend reports, and Publish restores focus and raises the changes held back
 * until then. Session flags guard this order, and the staged values, the pending input state and
 * the remembered focus carry data from one step to the next. Teardown goes through a step runner
 * that decides whether to go on after each step, and Detach supplies one that swallows every
 * failure.
 */
#include "tovalin/presentation/WindowBackendSession.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/input/IWindowAppearanceBackendFeatures.h"
#include "tovalin/platform/IWindowAutomationBackendFeature.h"
#include "tovalin/rendering/IWindowBackend.h"
#include "tovalin/input/IWindowDragDropBackendFeature.h"
#include "tovalin/platform/IWindowFrameClockBackendFeature.h"
#include "tovalin/properties/IWindowNonClientBackendFeatures.h"
#include "tovalin/properties/IWindowPlacementBackendFeatures.h"
#include "tovalin/platform/IWindowPointerCaptureBackendFeature.h"
#include "tovalin/platform/IWindowStateFlagBackendFeatures.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/IWindowSessionHost.h"
#include "tovalin/presentation/NativePointerCaptureTracker.h"
#include "tovalin/rendering/IRenderDevice.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

constexpr WindowInputState InactiveWindowInputState{0, WindowInputState::FocusElsewhere};
// Focus that comes back to a window after it was realised counts as programmatic.
constexpr std::int32_t RestoredFocusNavigationMethod = 1;

// Optional abilities are separate interfaces that a backend object may also implement. The result
// is null when the backend is null or lacks the interface, so callers test it before use. The
// pointer is borrowed and dies with the backend.
template <class Feature>
Feature* FindBackendFeature(IWindowBackend* backend) noexcept
{
    return dynamic_cast<Feature*>(backend);
}

// Exact comparison with no tolerance, so a difference on one axis is enough: (1.25, 1.25) against
// (1.25, 1.5) counts as a change.
bool DpiScalesDiffer(DpiScale a, DpiScale b) noexcept
{
    return a.x != b.x || a.y != b.y;
}

} // namespace

// Must run on the dispatcher's thread, with no backend attached yet. A null window backend is
// rejected, while a null text input backend is accepted and later skipped by the teardown. False
// is returned only when the render device yields no target.
bool WindowBackendSession::Attach(std::unique_ptr<IWindowBackend> backend,
    std::unique_ptr<ITextInputMethodBackend> textInputBackend, IRenderDevice& renderDevice, std::int32_t frameTheme)
{
    VerifyOwnerThread(m_window->GetWindowDispatcher());
    if (m_window->GetBackend() != nullptr)
        throw std::logic_error("Window backend has already been attached.");
    if (backend == nullptr)
        throw std::invalid_argument("Window requires a window backend.");

    // The reference is taken before the move empties the pointer. The object itself stays where it
    // is, owned by the window from the next line on.
    IWindowBackend& attached = *backend;
    m_window->SetBackend(std::move(backend));
    m_window->SetRenderCapability(renderDevice.GetCapabilities().reserved != 0);
    attached.SetDispatchObserver(m_window->GetDispatchObserver());
    m_window->SetTextInputBackend(std::move(textInputBackend));
    DeactivateDomain();
    PushRequestedState(frameTheme);

    std::unique_ptr<IRenderTarget> target = renderDevice.CreateRenderTarget(&attached);
    // Detach undoes the setup above, including the window's hold on the backend, so a later Attach
    // passes the check for an existing backend.
    if (target == nullptr) {
        Detach();
        return false;
    }
    // The kind has to be read before the target moves into the backend, since the local pointer is
    // null afterwards.
    m_window->SetRenderTargetFlags(target->GetKind());
    attached.SetFrameSource(std::move(target));
    return true;
}

// A window is realised inactive; activation arrives with the backend's input state.
void WindowBackendSession::DeactivateDomain()
{
    if (!m_window->OwnsPresentationDomain())
        return;
    // Both steps share one failure slot that is rethrown only at the end, so a failure in text
    // input does not keep the focus manager active.
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { m_window->SetTextInputWindowActive(false); });
    Internal::CollectFirstException(failure, [&] {
        if (FocusManager* focus = m_window->GetDomainFocusManager())
            focus->SetIsActive(false);
    });
    Internal::RethrowIfFailed(failure);
}

// Sends the state the application asked for to a freshly attached backend. A missing optional
// feature is passed over silently, except that PushPosition throws when an explicit position
// cannot be honoured.
void WindowBackendSession::PushRequestedState(std::int32_t frameTheme)
{
    IWindowBackend& backend = *m_window->GetBackend();
    const WindowPlatformState& state = m_window->GetPlatformState();
    m_window->ApplyCursor();
    backend.SetSizeLimits(state.minSize, state.maxSize);
    backend.SetClientSize(state.clientSize);
    backend.SetCanResize(state.canResize);
    backend.SetCanMinimize(state.canMinimize);
    backend.SetCanMaximize(state.canMaximize);

    if (auto* taskbar = FindBackendFeature<IWindowTaskbarBackendFeature>(&backend))
        taskbar->SetShowInTaskbar(state.showInTaskbar);
    if (auto* topmost = FindBackendFeature<IWindowTopmostBackendFeature>(&backend))
        topmost->SetTopmost(state.topmost);
    if (auto* overlay = FindBackendFeature<IWindowDesktopOverlayBackendFeature>(&backend))
        overlay->SetDesktopOverlay(state.desktopOverlay);
    if (auto* passthrough = FindBackendFeature<IWindowInputPassthroughBackendFeature>(&backend))
        passthrough->SetInputPassthrough(state.inputPassthrough);
    if (auto* activation = FindBackendFeature<IWindowActivationBackendFeature>(&backend))
        activation->SetActivatable(state.activatable);
    if (auto* icon = FindBackendFeature<IWindowIconBackendFeature>(&backend))
        icon->SetIcon(state.icon);
    if (auto* menu = FindBackendFeature<IWindowNativeMenuBackendFeature>(&backend))
        menu->SetNativeMenu(m_window->GetNativeMenu());

    PushPosition(backend);
    m_window->ApplyDecorationState();

    // Levels are requests, so the level the backend settled on is read back and stored. Without
    // the feature the window reports None, whatever was hinted.
    if (auto* transparency = FindBackendFeature<IWindowTransparencyBackendFeature>(&backend)) {
        transparency->SetTransparencyLevels(m_window->GetTransparencyLevelHints());
        m_window->SetActualTransparencyLevel(transparency->GetTransparencyLevel());
    } else {
        m_window->SetActualTransparencyLevel(WindowTransparencyLevel::None);
    }

    backend.SetWindowState(m_window->GetRequestedWindowState());
    if (auto* theme = FindBackendFeature<IWindowFrameThemeBackendFeature>(&backend))
        theme->SetFrameTheme(static_cast<FrameTheme>(frameTheme));
}

// An explicit position is the application's wish and must be honoured; a
// position derived from the startup location is only a hint.
void WindowBackendSession::PushPosition(IWindowBackend& backend)
{
    const WindowPlatformState& state = m_window->GetPlatformState();
    auto* positioning = FindBackendFeature<IWindowPositioningBackendFeature>(&backend);
    // The early return keeps the startup position from replacing an explicit one when both are
    // set.
    if (state.position) {
        if (positioning == nullptr)
            throw std::logic_error("The active window backend does not support explicit positioning.");
        positioning->SetPosition(*state.position);
        return;
    }
    if (state.startupPosition && positioning != nullptr)
        positioning->SetPosition(*state.startupPosition);
}

// Needs an attached backend and works once per session, as a second call throws until
// ClearSessionState has run. It also throws when entered again from a callback during the commit.
void WindowBackendSession::Commit()
{
    if (m_window->GetBackend() == nullptr || m_committed)
        throw std::logic_error("Window backend session is not prepared for commit.");
    if (m_committing)
        throw std::logic_error("Window backend session is already active.");

    // Values staged by an earlier session must not leak into this one, and ClearSessionState
    // leaves them alone.
    m_staged = {};
    m_collecting = true;
    m_committing = true;

    if (auto* automation = FindBackendFeature<IWindowAutomationBackendFeature>(m_window->GetBackend()))
        automation->SetAutomationRoot(m_window->GetAutomationPeer());
    InstallCallbacks();
    if (m_window->OwnsPresentationDomain())
        m_window->SetTextInputMethodBackend(m_window->GetTextInputBackend());

    // ClearSessionState drops this flag, so a Detach that happens while the callbacks are being
    // installed is noticed here, before StoreCommittedState dereferences the backend.
    if (!m_collecting)
        throw std::logic_error("Window backend session has no pending commit state.");
    StoreCommittedState();

    m_committed = true;
    m_collecting = false;
    m_committing = false;
}

// Merges staged values with values read from the backend, a staged value winning over the window's
// own. All backend queries come before the first store, so a query that throws leaves the window's
// values as they were. Without an exposure feature, platform visibility stands in for exposure.
void WindowBackendSession::StoreCommittedState()
{
    IWindowBackend& backend = *m_window->GetBackend();
    const WindowState windowState = backend.GetWindowState();
    auto* exposure = FindBackendFeature<IWindowExposureBackendFeature>(&backend);
    const bool exposed = exposure != nullptr ? exposure->IsExposed() : m_window->GetIsPlatformVisible();
    auto* display = FindBackendFeature<IWindowDisplayAssociationBackendFeature>(&backend);
    std::optional<std::string> displayId = display != nullptr ? display->GetDisplayId() : std::nullopt;

    if (m_staged.decorationState)
        m_window->StoreNegotiatedDecorationState(*m_staged.decorationState);
    const WindowInputState inputState = m_staged.inputState.value_or(m_window->GetInputState());

    const DpiScale dpi = m_staged.dpi.value_or(m_window->GetRenderScale()).Sanitized();
    const DpiScale current = m_window->GetDpiScale();
    // The new scale is stored now, but the event waits for Publish. Going from 1.0 to 1.5 sets the
    // window to 1.5 and keeps 1.0 as the previous scale for the event.
    if (DpiScalesDiffer(dpi, current)) {
        m_previousDpi = current;
        m_dpiChanged = true;
        m_window->SetDpiScale(dpi);
    } else {
        m_dpiChanged = false;
    }

    m_window->SetActualWindowState(windowState);
    m_window->SetIsPlatformExposed(exposed);
    m_window->SetDisplayId(std::move(displayId));
    if (m_staged.transparencyLevel)
        m_window->SetActualTransparencyLevel(*m_staged.transparencyLevel);
    // Only parked here; Publish hands it to the window after focus has been restored.
    m_pendingInputState = inputState;

    if (!m_window->OwnsPresentationDomain())
        return;
    // The generation is saved with the element so that RestoreFocus can tell whether focus moved
    // in between. With 7 saved here, finding 8 later means the remembered element is ignored.
    if (FocusManager* focus = m_window->GetDomainFocusManager()) {
        m_focusedElement = ElementReference(focus->GetRememberedFocus(m_window->GetFocusScope()));
        m_focusGeneration = focus->GetFocusChangeGeneration();
    }
}

// Throws before Commit and does nothing once the session is published. Focus is restored first,
// then the scale change is raised, and the input state is applied last.
void WindowBackendSession::Publish()
{
    if (!m_committed)
        throw std::logic_error("Window backend session must be committed before publication.");
    if (m_published)
        return;

    m_publishing = true;
    m_window->SyncClientDecoration();
    RestoreFocus();
    m_focusedElement.Reset();
    m_focusGeneration = 0;

    // The pending value is taken and cleared before the scale change is raised, because handlers
    // run there. If nothing is pending, the window's current input state is used.
    const WindowInputState inputState = m_pendingInputState.value_or(m_window->GetInputState());
    m_pendingInputState.reset();
    RaiseCommittedDpiChange();

    if (m_window->OwnsPresentationDomain())
        m_window->ApplyInputState(inputState, false);
    else
        m_window->SetInputState(inputState);
    m_publishing = false;
}

// Any focus change in the window since commit wins over the remembered element.
void WindowBackendSession::RestoreFocus()
{
    if (!m_window->OwnsPresentationDomain() || m_focusedElement.IsEmpty())
        return;
    FocusManager* focus = m_window->GetDomainFocusManager();
    if (focus == nullptr || focus->GetFocusChangeGeneration() != m_focusGeneration)
        return;
    // The element may have died since commit or may not be a Control; either way the cast gives
    // null and focus stays as it is. CanFocus then covers a control that is alive but can no
    // longer take focus.
    auto* control = dynamic_cast<Control*>(m_focusedElement.ResolveIfAlive());
    if (control == nullptr || !focus->CanFocus(control))
        return;
    focus->Focus(control, RestoredFocusNavigationMethod, 0);
}

// The published flag goes up before the change is raised, so a handler that
// reads the window sees it fully published.
void WindowBackendSession::RaiseCommittedDpiChange()
{
    // Both values are copied and the flag is cleared before any handler runs, so the same change
    // cannot be raised twice.
    const DpiScale previous = m_previousDpi;
    const bool changed = m_dpiChanged;
    m_dpiChanged = false;
    m_published = true;
    const DpiScale current = m_window->GetDpiScale();
    // The scale is compared again because it may have moved since commit. If it went from 1.0 to
    // 1.5 and back to 1.0, there is nothing to report.
    if (!changed || !DpiScalesDiffer(current, previous))
        return;
    // The measure request is made before the handlers run, so it does not depend on them returning
    // normally.
    m_window->RequestFrame(FrameInvalidationKind::Measure);
    m_window->RaiseDpiScaleChanged(previous, current);
}

// Puts the session back to its state before commit: Publish throws again, and RequestFrameTick
// reports NotPresentable while a backend is still attached. The previous scale can stay, since it
// counts only when the change flag is set.
void WindowBackendSession::ClearSessionState() noexcept
{
    m_committed = false;
    m_published = false;
    m_committing = false;
    m_publishing = false;
    m_collecting = false;
    m_dpiChanged = false;
    m_pendingInputState.reset();
    m_focusedElement.Reset();
    m_focusGeneration = 0;
}

// Each teardown step goes through the runner, and a false result stops the release and is passed
// on. The backend then remains attached and a later call can try again from the first step; text
// input that was already released is skipped. The session flags are cleared in every case, even
// when the release stops early.
bool WindowBackendSession::ReleaseBackend(const WindowBackendStepRunner& runner, std::int32_t mode)
{
    ClearSessionState();
    if (!RunTextInputTeardown(runner))
        return false;
    if (!RunBackendTeardown(runner))
        return false;
    ResetPlatformDerivedState();
    // Only a window that may get another backend needs its negotiated values reset and its client
    // decoration brought in line with them.
    if (mode != ReleaseForReattachment)
        return true;

    m_window->SetActualTransparencyLevel(WindowTransparencyLevel::None);
    m_window->SetRenderCapability(true);
    m_window->ResetNegotiatedDecorationState();
    return runner([this] { m_window->SyncClientDecoration(); });
}

bool WindowBackendSession::RunTextInputTeardown(const WindowBackendStepRunner& runner)
{
    ITextInputMethodBackend* textInput = m_window->GetTextInputBackend();
    if (textInput == nullptr)
        return true;
    // The handlers are emptied while the window still holds the backend. The raw pointer in these
    // steps is valid only until SetTextInputBackend(nullptr) below.
    const std::function<void()> steps[] = {
        [textInput] { textInput->SetChangedHandler({}); },
        [textInput] { textInput->SetTextInputHandler({}); },
        [textInput] { textInput->SetCompositionHandler({}); },
        [textInput] { textInput->SetTransactionHandler({}); },
        [textInput] { textInput->SetCandidateHandler({}); },
    };
    for (const std::function<void()>& step : steps) {
        if (!runner(step))
            return false;
    }
    m_window->SetTextInputBackend(nullptr);
    return true;
}

// Builds the whole list before running any of it, so the features are looked up while the backend
// is certain to exist. The steps hold raw pointers into the backend, which is why the window lets
// go of it only after the last one. Any handler added to the backend elsewhere needs a matching
// step here.
bool WindowBackendSession::RunBackendTeardown(const WindowBackendStepRunner& runner)
{
    IWindowBackend* backend = m_window->GetBackend();
    if (backend == nullptr)
        return true;
    std::vector<std::function<void()>> steps;
    // At most 28 steps are added below, so the vector does not reallocate while it is filled.
    steps.reserve(40);

    // Captures are released first, while the input handlers are still installed, and only when the
    // tracker has work at this moment.
    if (auto* capture = FindBackendFeature<IWindowPointerCaptureBackendFeature>(backend)) {
        if (m_window->GetPointerCaptureTracker().HasWork())
            steps.emplace_back([this, capture] { m_window->GetPointerCaptureTracker().ReleaseAll(*capture); });
    }
    steps.emplace_back([backend] { backend->SetRenderHandler({}); });
    if (auto* automation = FindBackendFeature<IWindowAutomationBackendFeature>(backend))
        steps.emplace_back([automation] { automation->SetAutomationRoot(nullptr); });
    steps.emplace_back([backend] { backend->SetPointerInputHandler({}); });
    steps.emplace_back([backend] { backend->SetScrollInputHandler({}); });
    steps.emplace_back([backend] { backend->SetNativeGestureInputHandler({}); });
    steps.emplace_back([backend] { backend->SetInputDevicesChangedHandler({}); });
    if (auto* drag = FindBackendFeature<IWindowDragDropBackendFeature>(backend))
        steps.emplace_back([drag] { drag->SetDragHandler({}); });
    steps.emplace_back([backend] { backend->SetKeyboardInputHandler({}); });
    steps.emplace_back([backend] { backend->SetCloseRequestedHandler({}); });
    steps.emplace_back([backend] { backend->SetUserResizingHandler({}); });
    steps.emplace_back([backend] { backend->SetDpiChangedHandler({}); });
    steps.emplace_back([backend] { backend->SetInputStateHandler({}); });
    steps.emplace_back([backend] { backend->SetWindowStateHandler({}); });
    steps.emplace_back([backend] { backend->SetWindowStateRequestFailedHandler({}); });
    if (auto* exposure = FindBackendFeature<IWindowExposureBackendFeature>(backend))
        steps.emplace_back([exposure] { exposure->SetExposureChangedHandler({}); });
    if (auto* display = FindBackendFeature<IWindowDisplayAssociationBackendFeature>(backend))
        steps.emplace_back([display] { display->SetDisplayChangedHandler({}); });
    if (auto* positioning = FindBackendFeature<IWindowPositioningBackendFeature>(backend))
        steps.emplace_back([positioning] { positioning->SetPositionChangedHandler({}); });
    if (auto* transparency = FindBackendFeature<IWindowTransparencyBackendFeature>(backend))
        steps.emplace_back([transparency] { transparency->SetTransparencyChangedHandler({}); });
    if (auto* hitTest = FindBackendFeature<IWindowNonClientHitTestBackendFeature>(backend))
        steps.emplace_back([hitTest] { hitTest->SetNonClientHitTestHandler({}); });
    if (auto* activation = FindBackendFeature<IWindowPointerActivationObserverBackendFeature>(backend))
        steps.emplace_back([activation] { activation->SetPointerActivationObserver({}); });
    if (auto* press = FindBackendFeature<IWindowNonClientPointerPressBackendFeature>(backend))
        steps.emplace_back([press] { press->SetNonClientPointerPressHandler({}); });
    if (auto* decoration = FindBackendFeature<IWindowDecorationNegotiationBackendFeature>(backend))
        steps.emplace_back([decoration] { decoration->SetDecorationStateHandler({}); });
    if (auto* clock = FindBackendFeature<IWindowFrameClockBackendFeature>(backend)) {
        // The clock is stopped before its tick handler is removed, so it is not left running
        // without one.
        steps.emplace_back([clock] { clock->StopFrameClock(); });
        steps.emplace_back([clock] { clock->SetFrameTickHandler({}); });
    }
    if (auto* outside = FindBackendFeature<IWindowOutsidePointerPressBackendFeature>(backend))
        steps.emplace_back([outside] { outside->SetOutsidePointerPressHandler({}); });
    // The destroyed handler goes last: the native window may still go away
    // while the other handlers are being removed.
    steps.emplace_back([backend] { backend->SetNativeWindowDestroyedHandler({}); });
    // Attach sets this observer before any other state reaches the backend, and it is the last
    // thing taken away.
    steps.emplace_back([backend] { backend->SetDispatchObserver(nullptr); });

    // Stopping early leaves the backend in place with some handlers already gone. Setting an empty
    // handler again is part of a repeated run.
    for (const std::function<void()>& step : steps) {
        if (!runner(step))
            return false;
    }
    m_window->SetBackend(nullptr);
    return true;
}

// These values described the backend that is gone. The next commit compares its scale with this
// default to decide whether a change must be raised.
void WindowBackendSession::ResetPlatformDerivedState()
{
    m_window->SetDpiScale(DpiScale{});
    m_window->SetDisplayId(std::nullopt);
    m_window->SetRenderTargetFlags(RenderTargetKind{0, 0, 0});
}

// Runs on failure paths, so nothing may escape: a failing step is dropped and
// the next one still runs.
void WindowBackendSession::Detach() noexcept
{
    ClearSessionState();
    // The runner reports success even after an exception, so ReleaseBackend never stops early when
    // called from here.
    const auto runDropping = [](const std::function<void()>& step) noexcept {
        try {
            step();
        } catch (...) {
        }
        return true;
    };
    // Input is made inactive before the backend is released. A window that owns its domain also
    // shuts down text input and focus there, while another window only has its own input state
    // set.
    if (m_window->OwnsPresentationDomain()) {
        runDropping([this] { m_window->ApplyInputState(InactiveWindowInputState, false); });
        runDropping([this] { m_window->SetTextInputWindowActive(false); });
        runDropping([this] {
            if (FocusManager* focus = m_window->GetDomainFocusManager())
                focus->SetIsActive(false);
        });
        runDropping([this] { m_window->SetTextInputMethodBackend(nullptr); });
    } else {
        runDropping([this] { m_window->SetInputState(InactiveWindowInputState); });
    }
    // The outer guard is needed because ReleaseBackend does work outside its steps, such as
    // allocating the step list. An exception leaving this noexcept function would end the process.
    runDropping([&] { ReleaseBackend(runDropping, ReleaseForReattachment); });
}

// Must run on the dispatcher's thread. A missing backend or clock feature gives TimingUnavailable,
// and an attached but uncommitted session gives NotPresentable. Publication is not required, so
// ticks can be requested between Commit and Publish.
std::int32_t WindowBackendSession::RequestFrameTick()
{
    VerifyOwnerThread(m_window->GetWindowDispatcher());
    IWindowBackend* backend = m_window->GetBackend();
    if (backend == nullptr)
        return IWindowFrameClockBackendFeature::TimingUnavailable;
    if (!m_committed)
        return IWindowFrameClockBackendFeature::NotPresentable;
    auto* clock = FindBackendFeature<IWindowFrameClockBackendFeature>(backend);
    if (clock == nullptr)
        return IWindowFrameClockBackendFeature::TimingUnavailable;
    return clock->RequestFrameTick();
}

} // namespace Tovalin
