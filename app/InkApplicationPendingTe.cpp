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

} // namespace Scrivlet
