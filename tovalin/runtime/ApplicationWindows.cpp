/*
 * Registers, realizes, shows and removes the application's windows, and disables other windows
 * while a modal one is open. ShowWindows prepares each window, opens its modal scope if it needs
 * one and registers it, which creates the native window; only then does it show the whole group.
 * Disabling is counted per window in m_disabledWindows, so overlapping scopes can end in any
 * order. A registration whose window is null stands for a window that has left, and code working
 * on a copied list relies on that.
 */
#include "tovalin/runtime/ApplicationBase.h"

#include "tovalin/platform/IPlatformBackend.h"
#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/rendering/IWindowBackend.h"
#include "tovalin/presentation/IWindowSurfaceBackendFeatures.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/rendering/IRenderDevice.h"
#include "tovalin/runtime/ApplicationTheme.h"
#include "tovalin/runtime/CollectFirstException.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {

// One open modal window and the windows it disabled. The owner is held through its registration, which
// tells whether it is still registered when the scope ends.
struct ApplicationBase::ModalScope {
    ApplicationBase* application = nullptr; // null once ended
    // Null when the modal window had no registered owner as the scope opened.
    std::shared_ptr<WindowRegistration> owner;
    Window* window = nullptr;
    // Each entry added one to its window's count in m_disabledWindows; EndScope takes it off again
    // while the window is still registered.
    std::vector<std::shared_ptr<WindowRegistration>> disabled;
};

namespace {

constexpr std::int32_t CpuPresentation = 0;
constexpr std::int32_t GpuPresentation = 1;

// Whether `window` is `ancestor` or owned by it, directly or through owners.
bool IsWithinOwnerChain(Window& window, const Window& ancestor)
{
    for (Window* current = &window; current; current = current->GetOwner()) {
        if (current == &ancestor)
            return true;
    }
    return false;
}

} // namespace

std::shared_ptr<ApplicationLifetime::WindowRegistration> ApplicationBase::FindRegistration(const Window& window) const
{
    for (const auto& registration : m_lifetime.Registrations()) {
        if (registration->window == &window)
            return registration;
    }
    return nullptr;
}

void ApplicationBase::VerifyOwnerIsRegistered(const Window& window) const
{
    Window* owner = window.GetOwner();
    if (!owner)
        return;
    // A window without an owner passes. An owned one needs its owner registered and realized
    // first, because CreateNativeWindow hands the owner's backend to the platform.
    if (!FindRegistration(*owner))
        throw std::logic_error("Window owner must belong to the same application.");
    if (!owner->GetBackend())
        throw std::logic_error("Window owner must have a platform backend.");
}

// May be called again for a registered window, as ShowWindows does on each show: no second
// registration is added, and the window is realized only if it is not already.
void ApplicationBase::RegisterWindow(Window& window)
{
    VerifyAccess();
    VerifyOwnerIsRegistered(window);

    auto& registrations = m_lifetime.Registrations();
    std::shared_ptr<WindowRegistration> registration = FindRegistration(window);
    const bool isNew = !registration;
    if (isNew) {
        registration = std::make_shared<WindowRegistration>();
        registration->window = &window;
        // Appending below must not fail once the window has a native window.
        registrations.reserve(registrations.size() + 1);
    }
    // Realizing comes before the window enters the list, so a failure here has no registration or
    // main window to undo.
    const bool realizedHere = !window.IsRealized();
    if (realizedHere)
        RealizeWithCompatibleMode(window);

    // The first window that is not a popup root becomes the main window.
    const bool makesMain = !m_lifetime.MainWindow() && window.GetKind() != WindowKind::PopupRoot;
    try {
        if (isNew)
            registrations.push_back(registration);
        if (makesMain)
            m_lifetime.SetMainWindow(&window);
        if (realizedHere)
            window.CommitBackendSession();
    } catch (...) {
        // Undoes only what this call did: a null registration means the window was registered
        // before and stays so.
        UndoRegistration(window, isNew ? registration : nullptr, makesMain, realizedHere);
        throw;
    }
    // Publishing is outside the try, so from here on an exception no longer takes the registration
    // back.
    window.PublishBackendSession();
    window.RequestFrame(0);
}

void ApplicationBase::UndoRegistration(Window& window, const std::shared_ptr<WindowRegistration>& registration,
    bool madeMain, bool realized) noexcept
{
    if (madeMain && m_lifetime.MainWindow() == &window)
        m_lifetime.SetMainWindow(nullptr);
    if (registration) {
        // A ForEachWindow further up the stack may hold a copy of the list; the null tells it to
        // skip this window, which erasing alone would not.
        registration->window = nullptr;
        std::erase(m_lifetime.Registrations(), registration);
    }
    if (realized)
        window.DetachBackend();
}

// With GPU preferred and fallback allowed, mode 1 is tried and then mode 0; with CPU preferred
// there is one attempt. Only a false result leads to the fallback: an exception from the first
// attempt goes straight to the caller.
void ApplicationBase::RealizeWithCompatibleMode(Window& window)
{
    if (!m_renderDevice)
        throw std::logic_error("ApplicationBase requires a render device to create a window.");
    RequirePlatformBackend();
    const RenderDeviceCapabilities capabilities = m_renderDevice->GetCapabilities();
    const std::int32_t preferred = capabilities.preferredPresentationMode;
    if (RealizeWindow(window, preferred))
        return;
    if (preferred == GpuPresentation && capabilities.allowsCpuFallback && RealizeWindow(window, CpuPresentation))
        return;
    throw std::logic_error("No compatible native window presentation mode is available.");
}

bool ApplicationBase::RealizeWindow(Window& window, std::int32_t presentationMode)
{
    std::unique_ptr<IWindowBackend> backend = CreateNativeWindow(window, presentationMode);
    if (!backend)
        return false;
    if (auto* gpuOptions = dynamic_cast<IWindowGpuOptionsBackendFeature*>(backend.get()))
        gpuOptions->SetGpuOptions(m_rendererOptions);
    // Made while `backend` is still held here, since AttachBackend takes over both.
    std::unique_ptr<ITextInputMethodBackend> textInput = m_platformBackend->CreateTextInputMethodBackend(*backend);
    // A window realized after a theme change missed its notification passes, so it gets the
    // current variant here and the frame theme on attaching.
    if (PresentationServices* presentation = window.GetOwnedPresentationServices()) {
        presentation->SetRendererOptions(m_rendererOptions);
        presentation->ApplyPlatformThemeVariant(m_theme->ActualVariant());
    }
    return window.AttachBackend(std::move(backend), std::move(textInput), *m_renderDevice,
        static_cast<std::int32_t>(m_theme->GetFrameTheme()));
}

// A popup root gets its native window from its owner when the owner's backend makes popup surfaces; when
// that fails, or for any other window, the platform makes an ordinary one.
std::unique_ptr<IWindowBackend> ApplicationBase::CreateNativeWindow(Window& window, std::int32_t presentationMode)
{
    Window* owner = window.GetOwner();
    IWindowBackend* ownerBackend = owner ? owner->GetBackend() : nullptr;
    if (window.GetKind() == WindowKind::PopupRoot) {
        // The cast of a null owner backend gives null, so a popup root without a realized owner
        // falls through to an ordinary window.
        if (auto* surfaces = dynamic_cast<IWindowPopupSurfaceBackendFeature*>(ownerBackend)) {
            if (std::unique_ptr<IWindowBackend> surface = surfaces->CreatePopupSurface(window.DescribePopupSurface()))
                return surface;
        }
    }
    return m_platformBackend->CreateWindowBackend(window.GetPlatformState(),
        window.GetDecorationController().GetRequest(), static_cast<std::uint8_t>(presentationMode),
        ownerBackend);
}

// Every step is attempted even if an earlier one threw, so a failing window still leaves the
// lists; the first error is rethrown at the end.
void ApplicationBase::UnregisterWindow(Window& window)
{
    VerifyAccess();
    std::exception_ptr firstError;
    // A modal window must give back the windows it disabled before it goes, or they would stay
    // disabled with no scope left to end.
    Internal::CollectFirstException(firstError, [&] { EndModalScope(window); });

    const std::shared_ptr<WindowRegistration> registration = FindRegistration(window);
    if (registration) {
        registration->window = nullptr;
        std::erase_if(m_lifetime.Registrations(), [](const auto& entry) { return !entry->window; });
    }
    // Drops the whole count, however many scopes disabled the window. Those scopes later find a
    // null registration and skip it.
    const bool wasDisabled = ForgetDisabledWindow(window);
    const bool wasMainWindow = m_lifetime.MainWindow() == &window;
    if (wasMainWindow)
        m_lifetime.SetMainWindow(nullptr);
    if (wasDisabled)
        Internal::CollectFirstException(firstError, [&] { window.SetPlatformEnabled(true); });

    // A window the application never held ends nothing.
    if (registration && ShouldExitAfterUnregistering(wasMainWindow))
        Internal::CollectFirstException(firstError, [&] { RequestExit(m_exitCode, true); });
    Internal::RethrowIfFailed(firstError);
}

// `wasMainWindow` is passed in because the caller has already cleared the main window. An exit
// already requested is not requested again, and a mode other than the two tested here does not
// exit on a window's leaving.
bool ApplicationBase::ShouldExitAfterUnregistering(bool wasMainWindow) const
{
    if (m_exitRequested)
        return false;
    const std::int32_t mode = m_lifetime.ShutdownMode();
    if (mode == ApplicationLifetime::ShutdownOnLastWindowClose)
        return !HasNonPopupWindow();
    return mode == ApplicationLifetime::ShutdownOnMainWindowClose && wasMainWindow;
}

void ApplicationBase::ForEachWindow(const std::function<void(Window&)>& callback)
{
    VerifyAccess();
    // Iterating a copy lets a callback register or unregister windows; one registered meanwhile is
    // not visited.
    const auto registrations = m_lifetime.Registrations();
    std::exception_ptr firstError;
    for (const auto& registration : registrations) {
        // A callback may unregister a later window; its registration then holds null.
        if (Window* window = registration->window)
            Internal::CollectFirstException(firstError, [&] { callback(*window); });
    }
    Internal::RethrowIfFailed(firstError);
}

// Shows the windows as a group, skipping null entries. Every window is prepared and registered
// before the first is shown, so a failure in the loop comes before any ShowBackend call. On
// failure the modal scopes opened here are ended, but windows already registered stay registered.
void ApplicationBase::ShowWindows(const std::vector<Window*>& windows, Window* activate)
{
    VerifyAccess();
    std::vector<Window*> withNewScope;
    try {
        std::vector<Window*> prepared;
        for (Window* window : windows) {
            if (!window)
                continue;
            window->PrepareForShow();
            window->SetActivateOnShow(window == activate);
            const bool modal = window->GetModality() != WindowModality::Modeless;
            // A modal window shown again keeps the scope it has; a second one would count the same
            // windows twice.
            if (modal && !FindModalScope(*window)) {
                OpenModalScope(*window);
                withNewScope.push_back(window);
            }
            // Preparing the window and disabling others can run handlers, and one of them may have
            // closed this window. The same holds after registering.
            if (window->IsClosed())
                throw std::logic_error("Window became terminal while its modal session was being prepared.");
            RegisterWindow(*window);
            if (window->IsClosed())
                throw std::logic_error("Window became terminal while its platform session was being realized.");
            prepared.push_back(window);
            if (modal) {
                // A handler run while registering may have ended the scope, so it is opened again
                // if it is gone.
                if (!FindModalScope(*window))
                    OpenModalScope(*window);
            } else if (!FindModalScope(*window)) {
                // This window may not have been registered when the open scopes disabled the
                // others, so they are applied to it now.
                ApplyOpenModalScopes(*window);
            }
        }
        ShowPreparedWindows(prepared, activate);
    } catch (...) {
        // Scopes opened for windows that never showed would keep the others disabled.
        std::exception_ptr failure = std::current_exception();
        // Newest scope first. A window that did become visible keeps its scope, and `failure`
        // already holds the original exception when the scopes are ended.
        for (auto it = withNewScope.rbegin(); it != withNewScope.rend(); ++it) {
            Window* window = *it;
            Internal::CollectFirstException(failure, [&] {
                if (!window->GetIsPlatformVisible())
                    EndModalScope(*window);
            });
        }
        std::rethrow_exception(failure);
    }
}

// Separate loops, so every window has its size and its hidden presentation before the first one
// appears. The backend is tested anew each time because an earlier step may have detached it.
void ApplicationBase::ShowPreparedWindows(const std::vector<Window*>& prepared, Window* activate)
{
    for (Window* window : prepared) {
        if (window->GetBackend() && window->HasFitToContent())
            window->FitToContent();
    }
    for (Window* window : prepared) {
        if (dynamic_cast<IWindowHiddenPresentationBackendFeature*>(window->GetBackend()))
            window->CompleteHiddenPresentation();
    }
    for (Window* window : prepared) {
        if (window->GetBackend())
            window->ShowBackend(window == activate);
    }
}

// Does nothing for a window without a scope, so UnregisterWindow can call it for any window.
void ApplicationBase::EndModalScope(Window& window)
{
    VerifyAccess();
    auto it = std::find_if(m_modalScopes.begin(), m_modalScopes.end(),
        [&window](const auto& scope) { return scope->window == &window; });
    if (it == m_modalScopes.end())
        return;
    // The scope leaves the list before it ends: EndScope runs window code that may call back here,
    // and the nested call must not find it. The local pointer keeps it alive meanwhile.
    std::shared_ptr<ModalScope> scope = *it;
    m_modalScopes.erase(it);
    EndScope(*scope);
}

std::shared_ptr<ApplicationBase::ModalScope> ApplicationBase::FindModalScope(const Window& window) const
{
    for (const auto& scope : m_modalScopes) {
        if (scope->window == &window)
            return scope;
    }
    return nullptr;
}

// The scope joins m_modalScopes only once the windows are disabled. Until then EndModalScope
// cannot find it, so the failure paths here end it directly.
void ApplicationBase::OpenModalScope(Window& window)
{
    auto scope = std::make_shared<ModalScope>();
    scope->application = this;
    Window* owner = window.GetOwner();
    scope->owner = owner ? FindRegistration(*owner) : nullptr;
    scope->window = &window;
    const auto registrations = m_lifetime.Registrations();
    try {
        for (const auto& registration : registrations)
            ApplyModalScope(*scope, registration);
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        Internal::CollectFirstException(failure, [&] { EndScope(*scope); });
        std::rethrow_exception(failure);
    }
    // A handler run while disabling may have closed the window or made it modeless.
    if (!window.IsClosed() && window.GetModality() != WindowModality::Modeless)
        m_modalScopes.push_back(std::move(scope));
    else
        EndScope(*scope);
}

void ApplicationBase::ApplyOpenModalScopes(Window& window)
{
    const std::shared_ptr<WindowRegistration> registration = FindRegistration(window);
    if (!registration)
        return;
    // A copy, because disabling can run handlers that open or end scopes. A scope ended meanwhile
    // has a null application and is skipped.
    const auto scopes = m_modalScopes;
    for (const auto& scope : scopes)
        ApplyModalScope(*scope, registration);
}

void ApplicationBase::ApplyModalScope(ModalScope& scope, const std::shared_ptr<WindowRegistration>& registration)
{
    Window* target = registration->window;
    if (!scope.application || !target || !target->HasLivePlatformWindow() || target->IsClosed())
        return;
    // The modal window and the windows it owns stay usable.
    if (IsWithinOwnerChain(*target, *scope.window))
        return;
    // Owner modality reaches the owner and what it owns. If A owns B and C, and C is modal to its
    // owner, A and B are disabled while an unrelated D is not. Without a registered owner nothing
    // is disabled. Other modalities skip this test and disable the target.
    if (scope.window->GetModality() == WindowModality::Owner) {
        Window* modalOwner = scope.owner ? scope.owner->window : nullptr;
        if (!modalOwner || !IsWithinOwnerChain(*target, *modalOwner))
            return;
    }
    DisableForScope(scope, registration);
}

void ApplicationBase::DisableForScope(ModalScope& scope, const std::shared_ptr<WindowRegistration>& registration)
{
    // A scope can be applied to the same window more than once, but EndScope takes off one count
    // per entry, so it may be counted only once.
    if (std::find(scope.disabled.begin(), scope.disabled.end(), registration) != scope.disabled.end())
        return;
    Window* target = registration->window;
    auto entry = std::find_if(m_disabledWindows.begin(), m_disabledWindows.end(),
        [target](const auto& disabled) { return disabled.first == target; });
    if (entry == m_disabledWindows.end()) {
        m_disabledWindows.emplace_back(target, 0);
        entry = m_disabledWindows.end() - 1;
    }
    // Only the step from 0 to 1 reaches the platform. Under two scopes the count goes 1, 2 with
    // one disable; ending them gives 1, then 0, and only the 0 enables the window.
    const bool firstDisable = entry->second++ == 0;
    // Recorded before the platform call, since a handler run by that call may end the scope, and
    // EndScope gives back only what is listed.
    scope.disabled.push_back(registration);
    if (!firstDisable)
        return;
    try {
        target->SetPlatformEnabled(false);
    } catch (...) {
        // The records are taken back first, then the window is enabled again because a call that
        // threw may still have disabled it.
        scope.disabled.pop_back();
        ForgetDisabledWindow(*target);
        try {
            target->SetPlatformEnabled(true);
        } catch (...) {
            // The failure to disable is the one the caller hears about.
        }
        throw;
    }
}

void ApplicationBase::EndScope(ModalScope& scope)
{
    if (!scope.application)
        return;
    // Cleared first, so a nested call to end this scope, or a loop still holding it, does nothing
    // more.
    scope.application = nullptr;
    std::exception_ptr firstError;
    // Moved out so that handlers run below cannot change the list being walked.
    const auto disabled = std::move(scope.disabled);
    scope.disabled.clear();
    for (const auto& registration : disabled) {
        // An unregistered window lost its count when it left.
        Window* target = registration->window;
        if (!target)
            continue;
        auto entry = std::find_if(m_disabledWindows.begin(), m_disabledWindows.end(),
            [target](const auto& disabledWindow) { return disabledWindow.first == target; });
        // A window that another scope still holds keeps a count above 0 and stays disabled.
        if (entry == m_disabledWindows.end() || --entry->second > 0)
            continue;
        // Erased before enabling, so a handler that opens a new scope starts a fresh count; the
        // iterator might not survive that call either.
        m_disabledWindows.erase(entry);
        if (!target->IsClosed())
            Internal::CollectFirstException(firstError, [target] { target->SetPlatformEnabled(true); });
    }
    // Activated last, because the owner is often among the windows just enabled.
    Window* owner = scope.owner ? scope.owner->window : nullptr;
    if (owner && !owner->IsClosed())
        Internal::CollectFirstException(firstError, [owner] { owner->Activate(); });
    Internal::RethrowIfFailed(firstError);
}

// Removes the whole entry, not one count; true when at least one scope had the window disabled.
bool ApplicationBase::ForgetDisabledWindow(const Window& window)
{
    return std::erase_if(m_disabledWindows, [&window](const auto& entry) { return entry.first == &window; }) > 0;
}

} // namespace Tovalin
