#pragma once

#include "tovalin/platform/IClipboard.h"
#include "tovalin/platform/IDesktopWindowService.h"
#include "tovalin/platform/IDisplayService.h"

#include <memory>

namespace Tovalin {

// Harmless stand-ins handed out when the platform offers no such service. Each is a shared, immutable
// process-wide object.

class EmptyClipboard final : public IClipboard {
public:
    static std::shared_ptr<EmptyClipboard> Instance();

    bool SupportsKind(ClipboardKind) override { return false; }
    AsyncOperation ReadAsync(ClipboardKind, std::function<void(ClipboardReadResult)>) override { return {}; }
    bool Clear(ClipboardKind) override { return false; }
    Subscription ConnectChanged(std::function<void(ClipboardKind)>) override { return {}; }
    NativeFileExportCheck ExportNativeFiles(const DataTransfer& data) override;
    bool Write(ClipboardKind, const DataTransfer&) override { return false; }
};

class EmptyDisplayService final : public IDisplayService {
public:
    static std::shared_ptr<EmptyDisplayService> Instance();

    bool IsSupported() override { return false; }
    std::vector<PlatformDisplay> GetDisplays() override { return {}; }
    std::optional<PlatformDisplay> GetPrimaryDisplay() override { return std::nullopt; }
    std::optional<PlatformDisplay> FindDisplay(std::string) override { return std::nullopt; }
    std::optional<DisplayPosition> GetDisplayAtCursor() override { return std::nullopt; }
    Subscription ConnectDisplaysChanged(std::function<void()>) override { return {}; }
};

class UnsupportedDesktopWindowService final : public IDesktopWindowService {
public:
    static constexpr std::int32_t Unsupported = 1;

    static std::shared_ptr<UnsupportedDesktopWindowService> Instance();

    std::int32_t GetAvailability() override { return Unsupported; }
    PlatformValueResult<std::string> GetForegroundWindowId() override { return {Unsupported, std::nullopt}; }
    PlatformValueResult<std::shared_ptr<IDesktopActivationTarget>> CaptureActivationTarget(
        const std::string&) override
    {
        return {Unsupported, std::nullopt};
    }
    std::vector<DesktopWindowInfo> ListWindows() override { return {}; }
    std::optional<DesktopWindowInfo> FindWindowAt(DisplayPosition, const std::vector<std::string>&) override
    {
        return std::nullopt;
    }
};

} // namespace Tovalin
