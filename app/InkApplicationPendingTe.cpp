// Temporary stand-ins for neighbours' operations that have not landed yet; deleted when they do.
#include "app/InkApplication.h"

namespace Scrivlet {

InkSessionController* InkApplication::SessionController() const noexcept
{
    return nullptr;
}

void InkApplication::OpenSettingsHelpPage(bool)
{
}

// Goes to m_logger once the log lands.
void InkApplication::LogBrandingWarning(const char*, const std::string&)
{
}

} // namespace Scrivlet
