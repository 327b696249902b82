/*
 * Wires a native window's backend and its text input backend to the window, and decides what
 * happens to a report that arrives before the window is ready for it. InstallCallbacks gathers a
 * list of install steps from the three Add methods and then runs them in order, which needs
 * m_collecting to be set beforehand. The handlers read the session flags when they are called, so
 * the same handlers serve before commit, between commit and publication, and afterwards. Depending
 * on those flags a report is dropped, kept in m_staged or m_pendingInputState, or passed to the
 * window.
 */
#include "tovalin/presentation/WindowBackendSession.h"

#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/rendering/IWindowBackend.h"
#include "tovalin/input/IWindowDragDropBackendFeature.h"
#include "tovalin/platform/IWindowFrameClockBackendFeature.h"
#include "tovalin/properties/IWindowNonClientBackendFeatures.h"
#include "tovalin/input/IWindowAppearanceBackendFeatures.h"
#include "tovalin/properties/IWindowPlacementBackendFeatures.h"
#include "tovalin/presentation/IWindowSessionHost.h"

#include <stdexcept>
#include <vector>

namespace Tovalin {

// Every callback captures only the session and, except the render pair,
// runs inside a dispatch scope, which keeps the window alive for the call and
// defers close and dispose work until the outermost callback has returned.
// Each tests one gate: input waits for publication, window state for commit,
// and DPI, input state, transparency and decoration are staged while a
// commit collects them.
void WindowBackendSession::InstallCallbacks()
{
    // The window must already hold its backend here, since the pointer is dereferenced without a
    // test.
    IWindowBackend* backend = m_window->GetBackend();
    std::vector<std::function<void()>> steps;
    // At most 29 steps are queued: 13 from the backend, 9 from optional features, 5 from text
    // input and the 2 added here. The reserve thus avoids moving the function objects while the
    // list grows; it is no upper limit.
    steps.reserve(32);
    AddBackendCallbacks(*backend, steps);
    AddFeatureCallbacks(*backend, steps);
    steps.emplace_back([this] { m_window->ApplyOutsidePointerPressHandler(); });
    steps.emplace_back([this, backend] {
        backend->SetRenderHandler(WindowRenderHandler{
            [this](const RenderTargetFrameInfo& info) {
                // The backend needs a return value even before commit, so it gets a default frame
                // and the window is not asked to prepare anything.
                if (!m_committed)
                    return PreparedPresentationFrame{};
                return m_window->PrepareRenderFrame(info);
            },
            [this](DrawingContext& context, PreparedPresentationFrame& frame) {
                // Tested again because preparing and rendering are separate calls, and the session
                // may have left the committed state between them.
                if (!m_committed)
                    return PresentationTransaction{};
                return m_window->RenderFrame(context, frame);
            },
        });
    });
    // Text input is optional. Its steps come last, so the window's own callbacks are in place
    // before text input can report.
    if (ITextInputMethodBackend* textInput = m_window->GetTextInputBackend())
        AddTextInputCallbacks(*textInput, steps);

    // A callback fires as soon as it is installed and may tear the session
    // down; the backend may be gone then, so nothing more is installed.
    for (const std::function<void()>& step : steps) {
        // The flag is read before each step rather than once. If the handler installed by step 5
        // fires at once and ends the collection, step 5 still finishes but step 6 and the rest do
        // not run.
        if (!m_collecting)
            return;
        step();
    }
}

// Queues the steps for the handlers that a backend must support, plus drag input where it is
// implemented. Nothing is installed until InstallCallbacks runs the list, so adding a handler here
// also makes it subject to the stop test between steps.
void WindowBackendSession::AddBackendCallbacks(IWindowBackend& backend, std::vector<std::function<void()>>& steps)
{
    // Capturing the reference parameter by reference refers to the backend object itself, so the
    // step stays valid after this method returns, for as long as the backend lives. The inner
    // handler captures just the session.
    steps.emplace_back([this, &backend] {
        backend.SetPointerInputHandler([this](const PointerInputFrame& frame) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            // The gate is tested after the scope is opened and at call time. Input that arrives
            // before publication is dropped rather than queued, and publishing needs no second
            // installation.
            if (m_published)
                m_window->OnPlatformPointerInput(frame);
        });
    });
    steps.emplace_back([this, &backend] {
        backend.SetScrollInputHandler([this](const ScrollInputEvent& input) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            if (m_published)
                m_window->OnPlatformScrollInput(input);
        });
    });
    steps.emplace_back([this, &backend] {
        backend.SetNativeGestureInputHandler([this](const NativeGestureInputEvent& input) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            if (m_published)
                m_window->OnPlatformNativeGestureInput(input);
        });
    });
    steps.emplace_back([this, &backend] {
        backend.SetInputDevicesChangedHandler([this] {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            if (m_published)
                m_window->OnPlatformInputDevicesChanged();
        });
    });
    // Backends without drag support yield null here and simply get no step.
    if (auto* drag = dynamic_cast<IWindowDragDropBackendFeature*>(&backend)) {
        steps.emplace_back([this, drag] {
            drag->SetDragHandler([this](DragInputEvent& input) {
                WindowDispatchScope scope(m_window->GetDispatchObserver());
                if (m_published)
                    m_window->OnPlatformDragInput(input);
            });
        });
    }
    // An unpublished window leaves the key to the platform's default handling.
    steps.emplace_back([this, &backend] {
        backend.SetKeyboardInputHandler([this](const KeyboardInputEvent& input) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            if (!m_published)
                return InputDispatchResult{};
            return m_window->OnPlatformKeyboardInput(input);
        });
    });
    steps.emplace_back([this, &backend] {
        backend.SetCloseRequestedHandler([this] {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            // Closing waits for commit and not for publication, so a close request made between
            // the two still reaches the window.
            if (m_committed)
                m_window->OnPlatformCloseRequested();
        });
    });
    // The loss of the native window is news in every state.
    steps.emplace_back([this, &backend] {
        backend.SetNativeWindowDestroyedHandler([this] {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            m_window->OnPlatformWindowDestroyed();
        });
    });
    steps.emplace_back([this, &backend] {
        backend.SetUserResizingHandler([this] {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            // A resize reported before publication leaves the window's fit setting as it is.
            if (m_published)
                m_window->SetFitToContent(0);
        });
    });
    steps.emplace_back([this, &backend] {
        backend.SetDpiChangedHandler([this](DpiScale scale) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            // There is no gate here because OnDpiChanged itself chooses between forwarding,
            // storing, staging and dropping. The input state handler below works the same way.
            OnDpiChanged(scale);
        });
    });
    steps.emplace_back([this, &backend] {
        backend.SetInputStateHandler([this](WindowInputState state) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            OnInputStateChanged(state);
        });
    });
    steps.emplace_back([this, &backend] {
        backend.SetWindowStateHandler([this](WindowState state) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            if (m_committed)
                m_window->OnPlatformWindowStateChanged(state);
        });
    });
    steps.emplace_back([this, &backend] {
        backend.SetWindowStateRequestFailedHandler([this](WindowStateRequestFailure failure) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            if (m_committed)
                m_window->OnPlatformWindowStateRequestFailed(failure);
        });
    });
}

// Queues one step for each optional interface the backend object also implements; a failed cast
// adds nothing. The cast pointers refer to the same backend object and so share its lifetime.
// These handlers depend on commit, not publication, with transparency and decoration reports going
// through their own methods so that they can be staged.
void WindowBackendSession::AddFeatureCallbacks(IWindowBackend& backend, std::vector<std::function<void()>>& steps)
{
    if (auto* exposure = dynamic_cast<IWindowExposureBackendFeature*>(&backend)) {
        steps.emplace_back([this, exposure] {
            exposure->SetExposureChangedHandler([this](bool exposed) {
                WindowDispatchScope scope(m_window->GetDispatchObserver());
                if (m_committed)
                    m_window->OnPlatformExposureChanged(exposed);
            });
        });
    }
    if (auto* display = dynamic_cast<IWindowDisplayAssociationBackendFeature*>(&backend)) {
        steps.emplace_back([this, display] {
            display->SetDisplayChangedHandler([this](std::optional<std::string> displayId) {
                WindowDispatchScope scope(m_window->GetDispatchObserver());
                if (m_committed)
                    m_window->OnPlatformDisplayChanged(std::move(displayId));
            });
        });
    }
    if (auto* transparency = dynamic_cast<IWindowTransparencyBackendFeature*>(&backend)) {
        steps.emplace_back([this, transparency] {
            transparency->SetTransparencyChangedHandler([this](WindowTransparencyLevel level) {
                WindowDispatchScope scope(m_window->GetDispatchObserver());
                OnTransparencyChanged(level);
            });
        });
    }
    if (auto* positioning = dynamic_cast<IWindowPositioningBackendFeature*>(&backend)) {
        steps.emplace_back([this, positioning] {
            positioning->SetPositionChangedHandler([this](ScreenPoint position) {
                WindowDispatchScope scope(m_window->GetDispatchObserver());
                if (m_committed)
                    m_window->OnPlatformPositionChanged(std::move(position));
            });
        });
    }
    if (auto* hitTest = dynamic_cast<IWindowNonClientHitTestBackendFeature*>(&backend)) {
        steps.emplace_back([this, hitTest] {
            hitTest->SetNonClientHitTestHandler([this](Point point) {
                WindowDispatchScope scope(m_window->GetDispatchObserver());
                // The platform expects an answer at once, so before commit the point counts as
                // ordinary client area and the window's tree is not searched.
                if (!m_committed)
                    return WindowChromeHitTest::Client;
                return m_window->HitTestNonClient(point);
            });
        });
    }
    if (auto* activation = dynamic_cast<IWindowPointerActivationObserverBackendFeature*>(&backend)) {
        steps.emplace_back([this, activation] {
            activation->SetPointerActivationObserver([this] {
                WindowDispatchScope scope(m_window->GetDispatchObserver());
                // The return value is computed while the scope is still open, so the window
                // outlives both the signal and the check that follows it.
                return OnPointerActivation();
            });
        });
    }
    if (auto* press = dynamic_cast<IWindowNonClientPointerPressBackendFeature*>(&backend)) {
        steps.emplace_back([this, press] {
            press->SetNonClientPointerPressHandler([this] {
                WindowDispatchScope scope(m_window->GetDispatchObserver());
                if (m_committed)
                    m_window->OnPlatformNonClientPointerPress();
            });
        });
    }
    if (auto* decoration = dynamic_cast<IWindowDecorationNegotiationBackendFeature*>(&backend)) {
        steps.emplace_back([this, decoration] {
            decoration->SetDecorationStateHandler([this](PlatformWindowDecorationState state) {
                WindowDispatchScope scope(m_window->GetDispatchObserver());
                OnDecorationStateChanged(state);
            });
        });
    }
    if (auto* clock = dynamic_cast<IWindowFrameClockBackendFeature*>(&backend)) {
        steps.emplace_back([this, clock] {
            clock->SetFrameTickHandler([this](const FrameTick& tick) {
                WindowDispatchScope scope(m_window->GetDispatchObserver());
                if (m_committed)
                    m_window->OnFrameTick(tick);
            });
        });
    }
}

// Queues the text input handlers, which all wait for publication because they deliver user input.
// The backend is a separate object from the window backend, and the steps hold a reference to it,
// so it has to live until they have run.
void WindowBackendSession::AddTextInputCallbacks(
    ITextInputMethodBackend& textInput, std::vector<std::function<void()>>& steps)
{
    steps.emplace_back([this, &textInput] {
        textInput.SetChangedHandler([this] {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            // A change in the text input backend is reported to the window through the same method
            // as a change of input devices.
            if (m_published)
                m_window->OnPlatformInputDevicesChanged();
        });
    });
    steps.emplace_back([this, &textInput] {
        textInput.SetTextInputHandler([this](const PlatformTextInputEvent& input) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            if (m_published)
                m_window->OnPlatformTextInput(input);
        });
    });
    steps.emplace_back([this, &textInput] {
        textInput.SetCompositionHandler([this](const PlatformTextCompositionEvent& input) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            if (m_published)
                m_window->OnPlatformTextComposition(input);
        });
    });
    steps.emplace_back([this, &textInput] {
        textInput.SetTransactionHandler([this](const PlatformTextInputTransaction& input) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            if (m_published)
                m_window->OnPlatformTextInputTransaction(input);
        });
    });
    steps.emplace_back([this, &textInput] {
        textInput.SetCandidateHandler([this](const TextCandidateEvent& input) {
            WindowDispatchScope scope(m_window->GetDispatchObserver());
            if (m_published)
                m_window->OnPlatformTextCandidate(input);
        });
    });
}

// Between commit and publication the window holds the newest value without
// notification, and publication raises one change from the value before the
// first of them.
void WindowBackendSession::OnDpiChanged(DpiScale scale)
{
    // After publication the scale is passed on as reported; the cleaning below applies to the
    // stored values.
    if (m_published) {
        m_window->OnPlatformDpiChanged(scale);
        return;
    }
    // With neither a commit under way nor a finished one there is nothing to apply the value to,
    // so it is dropped.
    if (!m_committing && !m_committed)
        return;
    // Done before staging and comparing, so that the staged value and the change test both work on
    // the sanitized scale.
    scale = scale.Sanitized();
    if (m_collecting) {
        m_staged.dpi = scale;
        return;
    }
    // Reached when a commit is running but has stopped collecting. Throwing keeps the report from
    // being lost silently.
    if (!m_committed)
        throw std::logic_error("Window backend session is not collecting staged DPI state.");
    // Must be read before SetDpiScale overwrites it. For a window at scale 1 that gets 1.25 and
    // then 1.5, the first report stores 1 as the previous value, the second leaves it alone, and
    // the window ends at 1.5.
    const DpiScale current = m_window->GetDpiScale();
    if (!m_dpiChanged && scale != current) {
        m_previousDpi = current;
        m_dpiChanged = true;
    }
    m_window->SetDpiScale(scale);
}

void WindowBackendSession::OnInputStateChanged(WindowInputState state)
{
    // Unlike the DPI, an input state that arrives between commit and publication is not set on the
    // window but held in m_pendingInputState, where a later report replaces an earlier one.
    if (m_published) {
        m_window->OnPlatformInputStateChanged(state);
        return;
    }
    if (!m_committing && !m_committed)
        return;
    if (m_collecting) {
        m_staged.inputState = state;
        return;
    }
    if (!m_committed)
        throw std::logic_error("Window backend session is not collecting staged input state.");
    m_pendingInputState = state;
}

void WindowBackendSession::OnTransparencyChanged(WindowTransparencyLevel level)
{
    // Commit is enough here, so there is no pending stage as for DPI and input state. During
    // collection the newest level replaces the one staged before it.
    if (m_committed) {
        m_window->OnPlatformTransparencyChanged(level);
        return;
    }
    if (!m_committing)
        return;
    if (!m_collecting)
        throw std::logic_error("Window backend session is not collecting staged state.");
    m_staged.transparencyLevel = level;
}

void WindowBackendSession::OnDecorationStateChanged(const PlatformWindowDecorationState& state)
{
    // Follows the same rule as transparency: forwarded once committed, staged while collecting,
    // dropped when no commit is running. Staging copies the state, so the reference need not
    // outlive the call.
    if (m_committed) {
        m_window->OnPlatformDecorationStateChanged(state);
        return;
    }
    if (!m_committing)
        return;
    if (!m_collecting)
        throw std::logic_error("Window backend session is not collecting staged state.");
    m_staged.decorationState = state;
}

bool WindowBackendSession::OnPointerActivation()
{
    if (!m_committed)
        return false;
    // The signal goes first because its subscribers can change the answer. If one of them hides
    // the window, the check afterwards returns false although it would have returned true before.
    RaisePointerActivation();
    return CanActivateByPointer();
}

bool WindowBackendSession::CanActivateByPointer() const
{
    // The session's own flag and the disposed and closed tests come first, so the short-circuit
    // skips the remaining window queries once one of them fails.
    return m_committed && !m_window->IsDisposed() && !m_window->IsClosed() && !m_window->IsClosePending()
        && m_window->GetIsPlatformVisible() && m_window->IsEnabled() && m_window->GetActivatable()
        && !m_window->GetInputPassthrough();
}

// A subscriber may close or hide the window; the rest are then not asked.
void WindowBackendSession::RaisePointerActivation()
{
    // Uses the same condition as the final answer in OnPointerActivation, and reads the live state
    // whenever it is evaluated.
    m_window->GetPointerActivationSignal().EmitWhile([this] { return CanActivateByPointer(); }, *m_window);
}

} // namespace Tovalin
