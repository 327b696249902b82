// Temporary: stand-ins until the verification helpers land.
#include "app/update/PendingTg.h"

namespace ScrivletUpdate {

std::string FormatWindowsError(std::string_view operation, DWORD error)
{
    return std::string(operation) + " failed with Windows error " + std::to_string(error);
}

void RemoveStaleInstallers(const std::u16string&, const std::u16string&) {}

} // namespace ScrivletUpdate
