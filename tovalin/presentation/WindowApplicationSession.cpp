/*
 * Window's public steps for a backend session: each call goes to the session from
 * GetBackendSession(), while this code adds the presentation switch and a popup description.
 * AttachBackend comes first, then CommitBackendSession, then PublishBackendSession; DetachBackend
 * ends the session and cannot throw.
 */
#include "tovalin/presentation/Window.h"

#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/rendering/IWindowBackend.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/WindowBackendSession.h"

namespace Tovalin {

// Ownership of both backends passes to the session. False means no render target could be created
// and the window was detached again.
bool Window::AttachBackend(std::unique_ptr<IWindowBackend> backend,
    std::unique_ptr<ITextInputMethodBackend> textInputBackend, IRenderDevice& renderDevice, std::int32_t frameTheme)
{
    return GetBackendSession().Attach(std::move(backend), std::move(textInputBackend), renderDevice, frameTheme);
}

void Window::CommitBackendSession()
{
    // Commit goes first because it stores the backend's exposure on the window.
    GetBackendSession().Commit();
    // A hidden or covered window draws nothing until the platform exposes it.
    if (PresentationServices* presentation = GetOwnedPresentationServices())
        presentation->SetPresentationActive(m_isPlatformExposed);
}

void Window::PublishBackendSession()
{
    GetBackendSession().Publish();
}

void Window::DetachBackend() noexcept
{
    GetBackendSession().Detach();
}

PopupSurfaceOptions Window::DescribePopupSurface() const
{
    const WindowPlatformState& state = GetPlatformState();
    PopupSurfaceOptions options;
    options.inputPassthrough = state.inputPassthrough ? 1 : 0;
    options.activatable = state.activatable ? 1 : 0;
    options.topmost = state.topmost ? 1 : 0;
    options.desktopOverlay = state.desktopOverlay ? 1 : 0;
    options.clientSize = state.clientSize;
    options.position = state.position;
    return options;
}

} // namespace Tovalin
