// Temporary stand-ins for neighbours' operations that have not landed yet; deleted when they do.
#include "app/InkApplication.h"

namespace Scrivlet {

void InkApplication::ShowUpdatePrompt(const std::string&)
{
}

void InkApplication::OnUpdateNotificationResult(std::int32_t status, const std::string& version)
{
    if (m_updateNotificationVersion == version)
        m_updateNotificationVersion.clear();
    if (status == 0)
        m_settings.notifiedUpdateVersion = version;
}

} // namespace Scrivlet
