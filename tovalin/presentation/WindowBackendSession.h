#pragma once

#include "tovalin/platform/WindowDecorations.h"
#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/platform/DpiScale.h"
#include "tovalin/tree/ElementReference.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tovalin {

class IRenderDevice;
class ITextInputMethodBackend;
class IWindowBackend;
class IWindowSessionHost;

// Runs one teardown step and answers whether the teardown may go on.
using WindowBackendStepRunner = std::function<bool(const std::function<void()>&)>;

// Joins a window to its native window in a fixed order: Attach pushes the
// window's requested state down, Commit installs the backend callbacks and
// stores what the backend reports meanwhile, Publish makes that state visible
// and opens the input callbacks, ReleaseBackend takes everything down again.
// A window is never seen half-attached: state reported while callbacks are
// being installed is staged here and applied in one piece. Holds no owning
// references; UI thread only.
class WindowBackendSession {
public:
    enum ReleaseMode : std::int32_t {
        FinalRelease = 0,
        ReleaseForReattachment = 1,
    };

    explicit WindowBackendSession(IWindowSessionHost& window) noexcept : m_window(&window) {}

    WindowBackendSession(const WindowBackendSession&) = delete;
    WindowBackendSession& operator=(const WindowBackendSession&) = delete;

    // True when a render target was made and installed.
    bool Attach(std::unique_ptr<IWindowBackend> backend, std::unique_ptr<ITextInputMethodBackend> textInputBackend,
        IRenderDevice& renderDevice, std::int32_t frameTheme);
    void Commit();
    void Publish();
    // False when the runner refused a step; the remaining steps did not run.
    bool ReleaseBackend(const WindowBackendStepRunner& runner, std::int32_t mode);
    // Undoes Attach on a failure path.
    void Detach() noexcept;
    // Closes the callbacks gated on commit; the backend stays installed.
    void ClearCommitted() noexcept { m_committed = false; }
    // 0 armed, 1 no backend or no frame clock, 2 not committed, 3 timer failure.
    std::int32_t RequestFrameTick();

    bool IsCommitted() const noexcept { return m_committed; }
    bool IsPublished() const noexcept { return m_published; }
    bool IsCommitting() const noexcept { return m_committing; }
    bool IsPublishing() const noexcept { return m_publishing; }

private:
    struct StagedState {
        std::optional<DpiScale> dpi;
        std::optional<WindowInputState> inputState;
        std::optional<WindowTransparencyLevel> transparencyLevel;
        std::optional<PlatformWindowDecorationState> decorationState;
    };

    void PushRequestedState(std::int32_t frameTheme);
    void PushPosition(IWindowBackend& backend);
    void DeactivateDomain();
    void InstallCallbacks();
    void AddBackendCallbacks(IWindowBackend& backend, std::vector<std::function<void()>>& steps);
    void AddFeatureCallbacks(IWindowBackend& backend, std::vector<std::function<void()>>& steps);
    void AddTextInputCallbacks(ITextInputMethodBackend& textInput, std::vector<std::function<void()>>& steps);
    void StoreCommittedState();
    void RestoreFocus();
    void RaiseCommittedDpiChange();
    void ClearSessionState() noexcept;
    bool RunTextInputTeardown(const WindowBackendStepRunner& runner);
    bool RunBackendTeardown(const WindowBackendStepRunner& runner);
    void ResetPlatformDerivedState();

    // The backend callbacks.
    void OnDpiChanged(DpiScale scale);
    void OnInputStateChanged(WindowInputState state);
    void OnTransparencyChanged(WindowTransparencyLevel level);
    void OnDecorationStateChanged(const PlatformWindowDecorationState& state);
    bool OnPointerActivation();
    bool CanActivateByPointer() const;
    void RaisePointerActivation();

    IWindowSessionHost* m_window;
    bool m_committed = false;
    bool m_published = false;
    bool m_committing = false;
    bool m_publishing = false;
    StagedState m_staged;
    bool m_collecting = false;
    DpiScale m_previousDpi;
    bool m_dpiChanged = false;
    std::optional<WindowInputState> m_pendingInputState;
    ElementReference m_focusedElement;
    std::uint64_t m_focusGeneration = 0;
};

} // namespace Tovalin
