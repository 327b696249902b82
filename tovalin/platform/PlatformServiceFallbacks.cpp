#include "tovalin/platform/PlatformServiceFallbacks.h"

#include "tovalin/services/datatransfer/DataTransfer.h"

namespace Tovalin {

std::shared_ptr<EmptyClipboard> EmptyClipboard::Instance()
{
    static const auto instance = std::make_shared<EmptyClipboard>();
    return instance;
}

NativeFileExportCheck EmptyClipboard::ExportNativeFiles(const DataTransfer& data)
{
    return data.ExportNativeFiles();
}

std::shared_ptr<EmptyDisplayService> EmptyDisplayService::Instance()
{
    static const auto instance = std::make_shared<EmptyDisplayService>();
    return instance;
}

std::shared_ptr<UnsupportedDesktopWindowService> UnsupportedDesktopWindowService::Instance()
{
    static const auto instance = std::make_shared<UnsupportedDesktopWindowService>();
    return instance;
}

} // namespace Tovalin
