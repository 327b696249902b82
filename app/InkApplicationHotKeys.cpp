#include "app/InkApplication.h"

#include "app/HotKeyActions.h"

namespace Scrivlet {

void InkApplication::ReleaseHotKeys() noexcept
{
    for (std::size_t id = 0; id < m_registrations.size(); ++id) {
        m_registrations[id].reset();
        m_registeredGestures[id] = {};
    }
}

} // namespace Scrivlet
