#pragma once

#include "tests/support/FakeWindowBackend.h"
#include "tovalin/platform/IClipboard.h"
#include "tovalin/services/datatransfer/DataTransfer.h"
#include "tovalin/platform/IPlatformBackend.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/input/ITrayIconManager.h"
#include "tovalin/runtime/Signal.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// Platform settings whose colour values tests control; they may report none for as long as a test wants.
class FakePlatformSettings final : public IPlatformSettings {
public:
    PlatformColorValues GetColorValues() override;
    Subscription ConnectColorValuesChanged(std::function<void(const PlatformColorValues&)> callback) override;
    std::string GetLocaleName() override { return localeName; }
    bool HasValues() override { return hasValues.load(); }
    Subscription RequestRefresh(std::function<void()> completed) override;
    PlatformModifierRoles GetModifierRoles() override { return modifierRoles; }

    // Reports values from now on (any thread).
    void ReportValues(const PlatformColorValues& values);
    void RaiseColorValuesChanged(const PlatformColorValues& values);

    std::atomic<bool> hasValues{true};
    std::string localeName;
    std::atomic<int> refreshRequests{0};
    PlatformModifierRoles modifierRoles{2, 2, 0, 0, 2};

private:
    std::mutex mutex;
    PlatformColorValues colors;
    Signal<const PlatformColorValues&> colorValuesChanged;
};

class FakeTrayIconManager final : public ITrayIconManager {
public:
    explicit FakeTrayIconManager(std::int32_t requiresFrameworkManager)
        : requiresFrameworkManager(requiresFrameworkManager)
    {
    }

    std::int32_t GetAvailability() override { return 0; }
    bool IsSupported() override { return true; }
    PlatformValueResult<std::unique_ptr<ITrayIcon>> CreateTrayIcon(const TrayIconOptions& options) override
    {
        return create ? create(options) : PlatformValueResult<std::unique_ptr<ITrayIcon>> { 7, {} };
    }
    std::int32_t RequiresFrameworkManager() override { return requiresFrameworkManager; }

    // What CreateTrayIcon answers; status 7 and no icon when empty.
    std::function<PlatformValueResult<std::unique_ptr<ITrayIcon>>(const TrayIconOptions&)> create;

private:
    std::int32_t requiresFrameworkManager;
};

class FakeClipboard final : public IClipboard {
public:
    bool SupportsKind(ClipboardKind) override { return true; }
    AsyncOperation ReadAsync(ClipboardKind, std::function<void(ClipboardReadResult)>) override { return {}; }
    bool Clear(ClipboardKind) override { return true; }
    Subscription ConnectChanged(std::function<void(ClipboardKind)>) override { return {}; }
    NativeFileExportCheck ExportNativeFiles(const DataTransfer& data) override { return data.ExportNativeFiles(); }
    bool Write(ClipboardKind, const DataTransfer&) override { return true; }
};

// A platform backend for tests: an event loop that sleeps until woken, a scripted single-instance session
// and services that tests plug in. Everything it was asked is recorded.
class FakePlatformBackend final : public IPlatformBackend {
public:
    struct SessionLog {
        int readyCalls = 0;
        bool destroyed = false;
    };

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

    std::shared_ptr<IClipboard> GetClipboard() override { return clipboard; }
    std::shared_ptr<IClipboard> GetClipboardForWindow(IWindowBackend*) override { return windowClipboard; }
    std::shared_ptr<IDisplayService> GetDisplayService() override { return displayService; }
    std::shared_ptr<IDesktopPointerService> GetDesktopPointerService() override { return desktopPointerService; }
    std::shared_ptr<IDesktopWindowService> GetDesktopWindowService() override { return desktopWindowService; }
    std::shared_ptr<IDesktopCaptureService> GetDesktopCaptureService() override { return desktopCaptureService; }
    std::shared_ptr<IPlatformSettings> GetPlatformSettings() override { return settings; }
    std::shared_ptr<IStorageProvider> GetStorageProvider(IWindowBackend*) override { return {}; }
    std::shared_ptr<ILauncher> GetLauncher() override { return launcher; }
    std::shared_ptr<INotificationManager> GetNotificationManager() override { return notificationManager; }
    std::shared_ptr<ITrayIconManager> GetTrayIconManager() override { return trayIconManager; }
    std::shared_ptr<IGlobalHotKeyManager> GetGlobalHotKeyManager() override { return globalHotKeyManager; }
    std::shared_ptr<IPowerManager> GetPowerManager() override { return {}; }
    std::shared_ptr<ISessionManager> GetSessionManager() override { return {}; }
    std::shared_ptr<IStartupTaskManager> GetStartupTaskManager() override { return startupTaskManager; }

    // Makes the running loop return this code at its next wake (any thread).
    void Quit(std::int32_t exitCode);

    // Configuration.
    std::optional<ApplicationIdentity> resolvedIdentity;
    bool rejectPresentationMode = false;
    PlatformApplicationSessionStatus sessionStatus = PlatformApplicationSessionStatus::Primary;
    std::string sessionMessage;
    std::shared_ptr<FakePlatformSettings> settings;
    std::shared_ptr<ITrayIconManager> trayIconManager;
    std::shared_ptr<IClipboard> clipboard;
    std::shared_ptr<IClipboard> windowClipboard;
    // What GetDisplayService answers; none by default.
    std::shared_ptr<IDisplayService> displayService;
    // What the desktop services answer; none by default.
    std::shared_ptr<IDesktopPointerService> desktopPointerService;
    std::shared_ptr<IDesktopWindowService> desktopWindowService;
    std::shared_ptr<IDesktopCaptureService> desktopCaptureService;
    std::shared_ptr<INotificationManager> notificationManager;
    // What GetGlobalHotKeyManager answers; none by default.
    std::shared_ptr<IGlobalHotKeyManager> globalHotKeyManager;
    // What GetLauncher answers; none by default.
    std::shared_ptr<ILauncher> launcher;
    // What GetStartupTaskManager answers; none by default.
    std::shared_ptr<IStartupTaskManager> startupTaskManager;
    // Presentation modes for which CreateWindowBackend answers null.
    std::vector<std::int32_t> refusedPresentationModes;
    // Runs on every window backend made, before the window receives it.
    std::function<void(FakeWindowBackend&)> onWindowBackendCreated;
    // Runs on the loop's thread each time an event loop starts, with the nesting depth (1 outermost).
    std::function<void(int depth)> onLoopStarted;

    // Records.
    std::optional<std::int32_t> presentationMode;
    std::vector<bool> attachedDispatchers; // whether each AttachDispatcher call carried a live handle
    std::optional<PlatformApplicationSessionOptions> sessionRequest;
    std::shared_ptr<SessionLog> sessionLog = std::make_shared<SessionLog>();
    int loopsStarted = 0;
    // The presentation mode of every CreateWindowBackend call, in order.
    std::vector<std::int32_t> windowBackendRequests;
    int textInputBackendsCreated = 0;
    std::atomic<int> wakeCount{0};

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool wakePending = false;
    std::optional<std::int32_t> quitCode;
    int loopDepth = 0;
};

} // namespace Tovalin::Testing
