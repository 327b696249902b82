#include "app/InkApplication.h"

namespace Scrivlet {

void InkApplication::ReleaseTrayIcon() noexcept
{
    m_trayIcon.reset();
}

} // namespace Scrivlet
