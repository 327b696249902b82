/*
 * Ties the Windows services to one shared wake state: the constructor creates the wake window and
 * stores it there, the event loop and WakeEventLoop work on that state, and the clipboard and the
 * application session are linked to it too. Services are built on first request and then kept,
 * except that a storage provider is made anew for each call around one shared folder watcher.
 * Several services receive the dispatcher held at the moment they are built, so AttachDispatcher
 * belongs before the first request for them. Folder changes wake the loop through the watcher's
 * callback and are delivered in the loop's idle step.
 */
#include "tovalin/win32/Win32PlatformBackend.h"

#include "tovalin/platform/IClipboard.h"
#include "tovalin/platform/IDesktopCaptureService.h"
#include "tovalin/platform/IDesktopPointerService.h"
#include "tovalin/platform/IDesktopWindowService.h"
#include "tovalin/platform/IDisplayService.h"
#include "tovalin/platform/IGlobalHotKeyManager.h"
#include "tovalin/platform/ILauncher.h"
#include "tovalin/platform/INotificationManager.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/platform/IPowerManager.h"
#include "tovalin/platform/ISessionManager.h"
#include "tovalin/platform/IStartupTaskManager.h"
#include "tovalin/services/IStorageProvider.h"
#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/input/ITrayIconManager.h"
#include "tovalin/rendering/IWindowBackend.h"
#include "tovalin/win32/Win32ApplicationSession.h"
#include "tovalin/win32/Win32Clipboard.h"
#include "tovalin/win32/Win32DesktopCapture.h"
#include "tovalin/win32/Win32DesktopPointerService.h"
#include "tovalin/win32/Win32DesktopWindows.h"
#include "tovalin/win32/Win32DispatcherWakeWindow.h"
#include "tovalin/win32/Win32DisplayService.h"
#include "tovalin/win32/Win32DpiFunctions.h"
#include "tovalin/win32/Win32EventLoop.h"
#include "tovalin/win32/Win32EventLoopWakeState.h"
#include "tovalin/win32/Win32GlobalHotKeyManager.h"
#include "tovalin/win32/Win32Launcher.h"
#include "tovalin/win32/Win32NotificationManager.h"
#include "tovalin/win32/Win32PlatformSettings.h"
#include "tovalin/win32/Win32PowerManager.h"
#include "tovalin/win32/Win32SessionManager.h"
#include "tovalin/win32/Win32StartupTaskManager.h"
#include "tovalin/win32/Win32StorageProvider.h"
#include "tovalin/win32/Win32StorageWatcher.h"
#include "tovalin/win32/Win32TrayIconManager.h"
#include "tovalin/win32/Win32TextInputMethodBackend.h"
#include "tovalin/win32/Win32WindowBackend.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <stdexcept>
#include <utility>

namespace Tovalin::Platform::Win32 {
namespace {

// The clipboard's owner window: the wake window, asked for on its own thread.
std::function<HWND()> MakeClipboardOwnerWindowProvider(std::weak_ptr<Win32EventLoopWakeState> weakWakeState)
{
    // The state is held weakly, so this function does not prolong its life; once the state is gone
    // the answer is null.
    return [weakWakeState = std::move(weakWakeState)]() -> HWND {
        const std::shared_ptr<Win32EventLoopWakeState> wakeState = weakWakeState.lock();
        if (wakeState == nullptr)
            return nullptr;
        // The destructor empties the slot under the same lock, so the handle is tested and
        // returned without changing in between.
        const std::lock_guard guard(wakeState->lock);
        // A null window skips the thread check and is returned as it is. A live one must belong to
        // the calling thread, and a call from another thread throws instead of returning the
        // handle.
        if (wakeState->wakeWindow != nullptr
            && GetWindowThreadProcessId(wakeState->wakeWindow, nullptr) != GetCurrentThreadId())
            throw std::logic_error("Native clipboard ownership is UI-thread affine.");
        return wakeState->wakeWindow;
    };
}

} // namespace

Win32PlatformBackend::Win32PlatformBackend()
    : m_wakeState(std::make_shared<Win32EventLoopWakeState>())
{
    // DPI awareness comes before the wake window because Windows wants it settled before the
    // process creates its first window.
    MakeProcessPerMonitorDpiAware();
    const HWND wakeWindow = CreateDispatcherWakeWindow(*m_wakeState);
    // The lock covers only the publishing of the handle; the window itself is created before it is
    // taken.
    const std::lock_guard guard(m_wakeState->lock);
    m_wakeState->wakeWindow = wakeWindow;
}

Win32PlatformBackend::~Win32PlatformBackend()
{
    HWND wakeWindow = nullptr;
    {
        const std::lock_guard guard(m_wakeState->lock);
        // Emptying the slot first means that a thread taking the lock from here on finds null and
        // not a handle about to die. DestroyWindow calls the window procedure before it returns,
        // so it runs after the lock has been released.
        wakeWindow = std::exchange(m_wakeState->wakeWindow, nullptr);
    }
    // Only the creating thread may destroy the window, and the backend is
    // destroyed there.
    if (wakeWindow != nullptr)
        DestroyWindow(wakeWindow);
}

ApplicationIdentity Win32PlatformBackend::ResolveApplicationIdentity(ApplicationIdentity identity)
{
    return identity;
}

void Win32PlatformBackend::SetPresentationMode(std::int32_t mode)
{
    // Mode 0 is the one mode accepted; there is nothing to store for it.
    if (mode != 0)
        throw std::logic_error("The active platform backend does not support the requested application presentation mode.");
}

void Win32PlatformBackend::AttachDispatcher(DispatcherHandle dispatcher)
{
    m_dispatcher = std::move(dispatcher);
    // A startup task manager made before this call was built with the earlier dispatcher and is
    // given the new one here. One made later takes m_dispatcher through its constructor.
    if (m_startupTaskManager)
        m_startupTaskManager->SetDispatcher(m_dispatcher);
}

std::unique_ptr<IWindowBackend> Win32PlatformBackend::CreateWindowBackend(const WindowPlatformState& state,
    const WindowDecorationRequest& decoration, std::uint8_t presentationMode, IWindowBackend* ownerBackend)
{
    // GPU presentation needs a DirectComposition context, which cannot be made
    // on this platform; the framework then realises the window another way.
    constexpr std::uint8_t gpuPresentation = 1;
    if (presentationMode == gpuPresentation)
        return nullptr;
    HWND owner = nullptr;
    // The cast gives null both for a missing owner and for a backend of another kind, so either
    // case makes an unowned window.
    if (auto* ownerWindow = dynamic_cast<Win32WindowBackend*>(ownerBackend))
        owner = ownerWindow->GetHandle();
    // Going through the getter gives each window the same settings object, made here if need be.
    // The window procedures call Refresh on it, so subscribers to that one object hear of changes
    // whichever window noticed them.
    std::shared_ptr<IPlatformSettings> settings = GetPlatformSettings();
    return std::make_unique<Win32WindowBackend>(state, decoration, nullptr, std::move(settings), owner);
}

std::unique_ptr<ITextInputMethodBackend> Win32PlatformBackend::CreateTextInputMethodBackend(
    IWindowBackend& windowBackend)
{
    // Only a Win32 window backend has an input method: its IME context.
    auto* backend = dynamic_cast<Win32WindowBackend*>(&windowBackend);
    if (backend == nullptr)
        return nullptr;
    return std::make_unique<Win32TextInputMethodBackend>(backend->GetImeContext());
}

int Win32PlatformBackend::RunEventLoop(std::function<bool()> keepRunning, std::function<void()> idle)
{
    // The loop owns both callbacks, so they are destroyed before it returns.
    // The watcher is looked up on each pass: it may be made while the loop runs.
    Win32EventLoop loop(*m_wakeState, std::move(keepRunning), [this, idle = std::move(idle)] {
        // Folder changes are delivered before the caller's own idle work of the same pass. An
        // empty idle function is skipped, since calling it would throw std::bad_function_call.
        DrainFolderWatcher();
        if (idle)
            idle();
    });
    return loop.Run();
}

const std::shared_ptr<Win32StorageWatcher>& Win32PlatformBackend::GetFolderWatcher()
{
    // The wake callback owns a share of the wake state instead of pointing at the backend, so it
    // stays valid for a watcher that providers keep alive longer. The reference returned is to the
    // member itself and lasts only as long as the backend.
    if (!m_folderWatcher)
        m_folderWatcher = std::make_shared<Win32StorageWatcher>([wakeState = m_wakeState] { wakeState->Wake(); });
    return m_folderWatcher;
}

void Win32PlatformBackend::DrainFolderWatcher()
{
    // Held across delivery: a subscriber may end the last provider.
    if (const std::shared_ptr<Win32StorageWatcher> watcher = m_folderWatcher)
        watcher->DispatchPending();
}

void Win32PlatformBackend::WakeEventLoop()
{
    // m_wakeState is set in the constructor and not replaced afterwards, so other threads can read
    // the pointer without a lock.
    m_wakeState->Wake();
}

PlatformApplicationSessionResult Win32PlatformBackend::CreateApplicationSession(PlatformApplicationSessionOptions options)
{
    // The session works with the same window, activation handler and wake handle as the event
    // loop, which is why they come from the shared state.
    return CreateWin32ApplicationSession(
        std::move(options), GetWakeWindow(), m_wakeState->activationHandler, m_wakeState->wakeHandle);
}

HWND Win32PlatformBackend::GetWakeWindow() const
{
    // The lock protects the read alone. The caller gets a plain handle that does not keep the
    // window alive.
    const std::lock_guard guard(m_wakeState->lock);
    return m_wakeState->wakeWindow;
}

std::shared_ptr<IClipboard> Win32PlatformBackend::GetClipboard()
{
    if (!m_clipboard) {
        // The clipboard gets a function and not a handle, so the owner window is looked up anew
        // each time it is needed. The clipboard is also recorded in the wake state, for code that
        // holds only that state.
        m_clipboard = std::make_shared<Win32Clipboard>(m_dispatcher, MakeClipboardOwnerWindowProvider(m_wakeState));
        m_wakeState->clipboard = m_clipboard;
    }
    return m_clipboard;
}

std::shared_ptr<IClipboard> Win32PlatformBackend::GetClipboardForWindow(IWindowBackend*)
{
    // One clipboard serves every window.
    return GetClipboard();
}

std::shared_ptr<IDisplayService> Win32PlatformBackend::GetDisplayService()
{
    // This getter and its neighbours test and fill their member without a lock, which relies on
    // the UI-thread rule of the class.
    if (!m_displayService)
        m_displayService = std::make_shared<Win32DisplayService>();
    return m_displayService;
}

std::shared_ptr<IDesktopPointerService> Win32PlatformBackend::GetDesktopPointerService()
{
    // The factory hands back the interface, so the member is typed by the interface and not by a
    // concrete class.
    if (!m_desktopPointerService)
        m_desktopPointerService = CreateWin32DesktopPointerService();
    return m_desktopPointerService;
}

std::shared_ptr<IDesktopWindowService> Win32PlatformBackend::GetDesktopWindowService()
{
    if (!m_desktopWindows)
        m_desktopWindows = std::make_shared<Win32DesktopWindows>();
    return m_desktopWindows;
}

std::shared_ptr<IDesktopCaptureService> Win32PlatformBackend::GetDesktopCaptureService()
{
    if (!m_desktopCapture)
        m_desktopCapture = std::make_shared<Win32DesktopCapture>(m_dispatcher);
    return m_desktopCapture;
}

std::shared_ptr<IPlatformSettings> Win32PlatformBackend::GetPlatformSettings()
{
    if (!m_platformSettings)
        m_platformSettings = std::make_shared<Win32PlatformSettings>();
    return m_platformSettings;
}

std::shared_ptr<IStorageProvider> Win32PlatformBackend::GetStorageProvider(IWindowBackend* windowBackend)
{
    // The pickers are owned by the window they were asked for; any other backend gives unowned dialogs.
    HWND owner = nullptr;
    if (auto* window = dynamic_cast<Win32WindowBackend*>(windowBackend))
        owner = window->GetHandle();
    // Providers are not cached because each carries its own owner window; the folder watcher is
    // what they have in common.
    return std::make_shared<Win32StorageProvider>(m_dispatcher, owner, GetFolderWatcher());
}

std::shared_ptr<ILauncher> Win32PlatformBackend::GetLauncher()
{
    if (!m_launcher)
        m_launcher = std::make_shared<Win32Launcher>();
    return m_launcher;
}

std::shared_ptr<INotificationManager> Win32PlatformBackend::GetNotificationManager()
{
    // Built with the dispatcher held now, and kept until the backend goes.
    if (!m_notificationManager)
        m_notificationManager = std::make_shared<Win32NotificationManager>(m_dispatcher);
    return m_notificationManager;
}

std::shared_ptr<ITrayIconManager> Win32PlatformBackend::GetTrayIconManager()
{
    if (!m_trayIconManager)
        m_trayIconManager = std::make_shared<Win32TrayIconManager>();
    return m_trayIconManager;
}

std::shared_ptr<IGlobalHotKeyManager> Win32PlatformBackend::GetGlobalHotKeyManager()
{
    if (!m_globalHotKeyManager)
        m_globalHotKeyManager = std::make_shared<Win32GlobalHotKeyManager>();
    return m_globalHotKeyManager;
}

std::shared_ptr<IPowerManager> Win32PlatformBackend::GetPowerManager()
{
    if (!m_powerManager)
        m_powerManager = std::make_shared<Win32PowerManager>();
    return m_powerManager;
}

std::shared_ptr<ISessionManager> Win32PlatformBackend::GetSessionManager()
{
    if (!m_sessionManager)
        m_sessionManager = std::make_shared<Win32SessionManager>();
    return m_sessionManager;
}

std::shared_ptr<IStartupTaskManager> Win32PlatformBackend::GetStartupTaskManager()
{
    // The dispatcher given here is not final: AttachDispatcher replaces it in an existing manager.
    if (!m_startupTaskManager)
        m_startupTaskManager = std::make_shared<Win32StartupTaskManager>(m_dispatcher);
    return m_startupTaskManager;
}

} // namespace Tovalin::Platform::Win32
