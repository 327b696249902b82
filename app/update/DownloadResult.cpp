#include "app/update/DownloadResult.h"

namespace ScrivletUpdate {

std::string FormatWindowsError(std::string_view operation, std::uint32_t error)
{
    std::string text(operation);
    text += " failed with Windows error ";
    text += std::to_string(error);
    return text;
}

} // namespace ScrivletUpdate
