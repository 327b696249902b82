#pragma once

#include "tovalin/platform/IPlatformBackend.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin::Platform::Win32 {

struct Win32EventLoopWakeState;
class Win32Clipboard;
class Win32DesktopCapture;
class Win32DesktopWindows;
class Win32DisplayService;
class Win32GlobalHotKeyManager;
class Win32Launcher;
class Win32NotificationManager;
class Win32PlatformSettings;
class Win32PowerManager;
class Win32SessionManager;
class Win32StartupTaskManager;
class Win32StorageWatcher;
class Win32TrayIconManager;

// The Windows platform: the UI thread's message loop, its wake-up from any
// thread through a message-only window, the single-instance session and the
// desktop services, each created on first request and then shared.
// Created, used and destroyed on the thread that becomes the UI thread;
// only WakeEventLoop may be called from other threads.
class Win32PlatformBackend final : public IPlatformBackend {
public:
    // Makes the process per-monitor DPI aware and creates the wake window.
    // Throws std::runtime_error when the wake window cannot be made.
    Win32PlatformBackend();
    ~Win32PlatformBackend() override;

    Win32PlatformBackend(const Win32PlatformBackend&) = delete;
    Win32PlatformBackend& operator=(const Win32PlatformBackend&) = delete;

    ApplicationIdentity ResolveApplicationIdentity(ApplicationIdentity identity) override;
    void SetPresentationMode(std::int32_t mode) override;
    void AttachDispatcher(DispatcherHandle dispatcher) override;
    std::unique_ptr<IWindowBackend> CreateWindowBackend(const WindowPlatformState& state,
        const WindowDecorationRequest& decoration, std::uint8_t presentationMode,
        IWindowBackend* ownerBackend) override;
    std::unique_ptr<ITextInputMethodBackend> CreateTextInputMethodBackend(IWindowBackend& windowBackend) override;
    int RunEventLoop(std::function<bool()> keepRunning, std::function<void()> idle) override;
    void WakeEventLoop() override;
    PlatformApplicationSessionResult CreateApplicationSession(PlatformApplicationSessionOptions options) override;

    std::shared_ptr<IClipboard> GetClipboard() override;
    std::shared_ptr<IClipboard> GetClipboardForWindow(IWindowBackend* windowBackend) override;
    std::shared_ptr<IDisplayService> GetDisplayService() override;
    std::shared_ptr<IDesktopPointerService> GetDesktopPointerService() override;
    std::shared_ptr<IDesktopWindowService> GetDesktopWindowService() override;
    std::shared_ptr<IDesktopCaptureService> GetDesktopCaptureService() override;
    std::shared_ptr<IPlatformSettings> GetPlatformSettings() override;
    std::shared_ptr<IStorageProvider> GetStorageProvider(IWindowBackend* windowBackend) override;
    std::shared_ptr<ILauncher> GetLauncher() override;
    std::shared_ptr<INotificationManager> GetNotificationManager() override;
    std::shared_ptr<ITrayIconManager> GetTrayIconManager() override;
    std::shared_ptr<IGlobalHotKeyManager> GetGlobalHotKeyManager() override;
    std::shared_ptr<IPowerManager> GetPowerManager() override;
    std::shared_ptr<ISessionManager> GetSessionManager() override;
    std::shared_ptr<IStartupTaskManager> GetStartupTaskManager() override;

    // The dispatcher wake window; null once destruction has begun.
    HWND GetWakeWindow() const;
    // The state the event loop shares with waking threads and the session.
    const std::shared_ptr<Win32EventLoopWakeState>& GetWakeState() const noexcept { return m_wakeState; }
    // The folder watcher every storage provider shares, made on first use;
    // its worker wakes the event loop, which delivers its batches.
    const std::shared_ptr<Win32StorageWatcher>& GetFolderWatcher();

private:
    void DrainFolderWatcher();

    // Released in reverse order after the wake window is gone: services
    // first, the dispatcher reference last.
    DispatcherHandle m_dispatcher;
    std::shared_ptr<Win32EventLoopWakeState> m_wakeState;
    std::shared_ptr<Win32StorageWatcher> m_folderWatcher;
    std::shared_ptr<Win32Clipboard> m_clipboard;
    std::shared_ptr<Win32DisplayService> m_displayService;
    std::shared_ptr<IDesktopPointerService> m_desktopPointerService;
    std::shared_ptr<Win32DesktopWindows> m_desktopWindows;
    std::shared_ptr<Win32DesktopCapture> m_desktopCapture;
    std::shared_ptr<Win32PlatformSettings> m_platformSettings;
    std::shared_ptr<Win32Launcher> m_launcher;
    std::shared_ptr<Win32NotificationManager> m_notificationManager;
    std::shared_ptr<Win32TrayIconManager> m_trayIconManager;
    std::shared_ptr<Win32GlobalHotKeyManager> m_globalHotKeyManager;
    std::shared_ptr<Win32PowerManager> m_powerManager;
    std::shared_ptr<Win32SessionManager> m_sessionManager;
    std::shared_ptr<Win32StartupTaskManager> m_startupTaskManager;
};

} // namespace Tovalin::Platform::Win32
