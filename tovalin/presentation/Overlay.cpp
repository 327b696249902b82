#include "tovalin/presentation/Overlay.h"

namespace Tovalin {

bool Overlay::SetHost(IOverlayHost* host) noexcept
{
    const bool open = host != nullptr;
    const bool changed = host != m_host || open != m_isOpen;
    m_host = host;
    m_isOpen = open;
    return changed;
}

bool Overlay::RequestClose()
{
    // A copy, so that a handler may add another.
    const auto handlers = m_closeRequestedHandlers;
    OverlayCloseRequestedEventArgs args;
    for (const auto& handler : handlers)
        handler(*this, args);
    return !args.cancel;
}

void Overlay::AddCloseRequestedHandler(std::function<void(Overlay&, OverlayCloseRequestedEventArgs&)> handler)
{
    m_closeRequestedHandlers.push_back(std::move(handler));
}

void Overlay::RaiseOpenStateChanged()
{
    const auto handlers = m_openStateChangedHandlers;
    for (const auto& handler : handlers)
        handler(*this);
}

void Overlay::AddOpenStateChangedHandler(std::function<void(Overlay&)> handler)
{
    m_openStateChangedHandlers.push_back(std::move(handler));
}

} // namespace Tovalin
