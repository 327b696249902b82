#include "tovalin/presentation/WindowPlatformState.h"

#include "tovalin/presentation/ClientDecorationController.h"
#include "tovalin/presentation/WindowBackendSession.h"
#include "tovalin/presentation/WindowLifecycleCoordinator.h"

namespace Tovalin {

WindowPlatformState::WindowPlatformState() = default;

WindowPlatformState::WindowPlatformState(IWindowLifecycleHost& lifecycleHost,
    IClientDecorationHost& decorationHost, IWindowSessionHost& sessionHost)
    : lifecycle(std::make_unique<WindowLifecycleCoordinator>(lifecycleHost))
    , decorations(std::make_unique<ClientDecorationController>(decorationHost))
    , session(std::make_unique<WindowBackendSession>(sessionHost))
{
}

// The session and the controller call into the window; they go before the
// coordinator, which the window's close steps may still reach.
WindowPlatformState::~WindowPlatformState()
{
    session.reset();
    decorations.reset();
    lifecycle.reset();
}

} // namespace Tovalin
