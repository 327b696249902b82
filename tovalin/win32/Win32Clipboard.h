#pragma once

#include "tovalin/platform/IClipboard.h"
#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/Signal.h"

#include <functional>
#include <memory>

namespace Tovalin::Platform::Win32 {

// The system clipboard: reads on one background worker shared by the
// process, writes and clears on the UI thread, change notifications from
// the wake window's WM_CLIPBOARDUPDATE collapsed into one dispatcher post.
class Win32Clipboard final : public IClipboard, public std::enable_shared_from_this<Win32Clipboard> {
public:
    // The provider returns the wake window (null once the backend is gone)
    // and throws std::logic_error off its thread.
    Win32Clipboard(DispatcherHandle dispatcher, std::function<HWND()> ownerWindowProvider);
    ~Win32Clipboard() override;

    Win32Clipboard(const Win32Clipboard&) = delete;
    Win32Clipboard& operator=(const Win32Clipboard&) = delete;

    bool SupportsKind(ClipboardKind kind) override;
    // Any thread; the callback runs on the UI thread.
    AsyncOperation ReadAsync(ClipboardKind kind, std::function<void(ClipboardReadResult)> completed) override;
    AsyncOperation ReadTextAsync(
        ClipboardKind kind, std::size_t maxBytes, std::function<void(ClipboardReadResult)> completed) override;
    // UI thread only.
    bool Clear(ClipboardKind kind) override;
    // UI thread only; the callback runs there with ClipboardKind::System.
    Subscription ConnectChanged(std::function<void(ClipboardKind)> callback) override;
    NativeFileExportCheck ExportNativeFiles(const DataTransfer& data) override;
    // UI thread only; true when at least one format was placed.
    bool Write(ClipboardKind kind, const DataTransfer& data) override;

    // The wake window calls this on the UI thread for each WM_CLIPBOARDUPDATE.
    void OnClipboardUpdate();

private:
    DispatcherHandle m_dispatcher;
    std::function<HWND()> m_ownerWindowProvider;
    Signal<ClipboardKind> m_changed;
    bool m_listenerRegistered = false;
    bool m_changeNotificationPending = false;
};

} // namespace Tovalin::Platform::Win32
