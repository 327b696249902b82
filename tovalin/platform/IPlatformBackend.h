#pragma once

#include "tovalin/platform/IPlatformApplicationSession.h"
#include "tovalin/runtime/ApplicationIdentity.h"
#include "tovalin/runtime/Dispatcher.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin {

class IClipboard;
class IDisplayService;
class IDesktopPointerService;
class IDesktopWindowService;
class IDesktopCaptureService;
class IPlatformSettings;
class IStorageProvider;
class ILauncher;
class INotificationManager;
class ITrayIconManager;
class IGlobalHotKeyManager;
class IPowerManager;
class ISessionManager;
class IStartupTaskManager;
class ITextInputMethodBackend;
class IWindowBackend;
struct WindowDecorationRequest;
struct WindowPlatformState;

// The operating system as the framework sees it: event loop, wake-up, single instance and desktop services.
// Service accessors create their service on first use and may answer empty when the platform has none.
class IPlatformBackend {
public:
    virtual ~IPlatformBackend() = default;

    virtual ApplicationIdentity ResolveApplicationIdentity(ApplicationIdentity identity) = 0;
    virtual void SetPresentationMode(std::int32_t mode) = 0;
    // An empty handle detaches.
    virtual void AttachDispatcher(DispatcherHandle dispatcher) = 0;
    // The native window of a framework window, created from its platform state and the window's decoration
    // request for one presentation mode (0 CPU, 1 GPU); null when the platform cannot present that way. The
    // owner's backend, when given, owns the new native window. The native window starts with the frame it
    // will keep, so that the requested client size holds once the window is attached.
    virtual std::unique_ptr<IWindowBackend> CreateWindowBackend(const WindowPlatformState& state,
        const WindowDecorationRequest& decoration, std::uint8_t presentationMode,
        IWindowBackend* ownerBackend) = 0;
    // The input method of one native window; null when the platform has none for it.
    virtual std::unique_ptr<ITextInputMethodBackend> CreateTextInputMethodBackend(IWindowBackend& windowBackend) = 0;
    // Runs until keepRunning answers false or the loop is told to quit; idle runs between rounds of
    // messages and whenever WakeEventLoop reaches this loop.
    virtual int RunEventLoop(std::function<bool()> keepRunning, std::function<void()> idle) = 0;
    // Any thread. Wakes coalesce: many calls before the loop notices lead to one idle call.
    virtual void WakeEventLoop() = 0;
    virtual PlatformApplicationSessionResult CreateApplicationSession(PlatformApplicationSessionOptions options) = 0;

    virtual std::shared_ptr<IClipboard> GetClipboard() = 0;
    virtual std::shared_ptr<IClipboard> GetClipboardForWindow(IWindowBackend* windowBackend) = 0;
    virtual std::shared_ptr<IDisplayService> GetDisplayService() = 0;
    virtual std::shared_ptr<IDesktopPointerService> GetDesktopPointerService() = 0;
    virtual std::shared_ptr<IDesktopWindowService> GetDesktopWindowService() = 0;
    virtual std::shared_ptr<IDesktopCaptureService> GetDesktopCaptureService() = 0;
    virtual std::shared_ptr<IPlatformSettings> GetPlatformSettings() = 0;
    virtual std::shared_ptr<IStorageProvider> GetStorageProvider(IWindowBackend* windowBackend) = 0;
    virtual std::shared_ptr<ILauncher> GetLauncher() = 0;
    virtual std::shared_ptr<INotificationManager> GetNotificationManager() = 0;
    virtual std::shared_ptr<ITrayIconManager> GetTrayIconManager() = 0;
    virtual std::shared_ptr<IGlobalHotKeyManager> GetGlobalHotKeyManager() = 0;
    virtual std::shared_ptr<IPowerManager> GetPowerManager() = 0;
    virtual std::shared_ptr<ISessionManager> GetSessionManager() = 0;
    virtual std::shared_ptr<IStartupTaskManager> GetStartupTaskManager() = 0;
};

} // namespace Tovalin
