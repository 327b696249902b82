#pragma once

#include <memory>

namespace Tovalin {

class IPlatformBackend;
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
class IStartupTaskManager;
class IWindowBackend;
class FrameworkTrayIconManager;

// Typed access to the platform backend's services. A missing service never fails: the clipboard, display
// list and desktop window list fall back to harmless stand-ins, the others answer empty.
class PlatformServices {
public:
    PlatformServices();
    ~PlatformServices();

    // Forgets the framework tray icon manager built over the previous backend's.
    void SetBackend(IPlatformBackend* backend);
    IPlatformBackend* GetBackend() const { return m_backend; }

    std::shared_ptr<IClipboard> GetClipboard();
    std::shared_ptr<IClipboard> GetClipboardForWindow(IWindowBackend* windowBackend);
    std::shared_ptr<IDisplayService> GetDisplayService();
    std::shared_ptr<IDesktopPointerService> GetDesktopPointerService();
    std::shared_ptr<IDesktopWindowService> GetDesktopWindowService();
    std::shared_ptr<IDesktopCaptureService> GetDesktopCaptureService();
    std::shared_ptr<IPlatformSettings> GetPlatformSettings();
    std::shared_ptr<IStorageProvider> GetStorageProvider();
    std::shared_ptr<IStorageProvider> GetStorageProviderFor(IWindowBackend* windowBackend);
    std::shared_ptr<ILauncher> GetLauncher();
    std::shared_ptr<INotificationManager> GetNotificationManager();
    std::shared_ptr<ITrayIconManager> GetTrayIconManager();
    std::shared_ptr<IGlobalHotKeyManager> GetGlobalHotKeyManager();
    std::shared_ptr<IStartupTaskManager> GetStartupTaskManager();

private:
    IPlatformBackend* m_backend = nullptr;
    std::shared_ptr<FrameworkTrayIconManager> m_trayIconManager;
};

} // namespace Tovalin
