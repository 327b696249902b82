// Temporary stand-ins for neighbours' operations that have not landed yet; deleted when they do.
#include "app/InkApplication.h"

namespace Scrivlet {

bool InkApplication::IsExiting() const noexcept
{
    return false;
}

void InkApplication::OnNotificationActivated(const std::string&)
{
}

} // namespace Scrivlet
