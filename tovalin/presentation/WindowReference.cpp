/*
 * Remembers a window by address together with weak handles to its lifetime and its object, so that
 * a holder can find out later whether the address still means that window.
 */
#include "tovalin/presentation/WindowReference.h"

#include "tovalin/presentation/IWindowLifecycleHost.h"

namespace Tovalin {

WindowReference::WindowReference(IWindowLifecycleHost& window, IWindowLifecycleHost* ownerTag)
    : m_window(&window)
    , m_lifetime(window.GetLifetimeHandle())
    , m_object(window.GetLifecycleSelf())
    , m_ownerTag(ownerTag)
{
}

IWindowLifecycleHost* WindowReference::Resolve() const noexcept
{
    if (m_window == nullptr || m_lifetime.expired())
        return nullptr;
    // The lock ends on return, so the caller needs another owner to keep the result alive.
    const std::shared_ptr<IWindowLifecycleHost> object = m_object.lock();
    return object.get() == m_window ? m_window : nullptr;
}

PinnedWindowReference::PinnedWindowReference(IWindowLifecycleHost& window)
    : m_reference(window)
    , m_pin(window.GetLifecycleSelf().lock())
{
}

} // namespace Tovalin
