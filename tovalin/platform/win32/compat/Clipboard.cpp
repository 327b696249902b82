#include "tovalin/platform/win32/compat/WinClipboard.h"

#include "tovalin/platform/win32/compat/ClipboardInternal.h"
#include "tovalin/platform/win32/compat/ClipboardTextReads.h"
#include "tovalin/platform/win32/compat/ClipboardTesting.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace Win32Compat::Internal {
namespace {

using ClipboardClock = std::chrono::steady_clock;

struct ClipboardItem {
    UINT format = 0;
    // Null while offered for delayed rendering.
    HANDLE data = nullptr;
    // Made by the system from another text format; dropped on any change.
    bool synthesized = false;
    // Only the beginning of the desktop owner's text, read under this limit
    // (ClipboardTextReadLimit); 0 for a whole block.
    std::size_t textLimit = 0;
};

// The calling thread's ClipboardTextReadLimit; 0 when none lives.
thread_local std::size_t threadTextReadLimit = 0;

// A kept block serves a reader when it is whole, or when the reader takes no
// more than the block's beginning holds.
bool ServesReader(const ClipboardItem& item)
{
    return item.textLimit == 0 || (threadTextReadLimit != 0 && threadTextReadLimit <= item.textLimit);
}

struct ClipboardState {
    std::mutex mutex;
    bool open = false;
    DWORD openThread = 0;
    HWND openWindow = nullptr;
    bool changedWhileOpen = false;
    // Another process has it open, until the time when one is set.
    bool heldElsewhere = false;
    std::optional<ClipboardClock::time_point> heldUntil;
    HWND owner = nullptr;
    std::vector<ClipboardItem> items;
    DWORD sequence = 1;
    std::vector<HWND> listeners;
    // Registered names as first registered; the atoms outlive any reset.
    std::unordered_map<UINT, std::u16string> names;
    std::uint64_t openAttempts = 0;
    // The format a WM_RENDERFORMAT is out for; its owner may set it then.
    UINT renderingFormat = 0;
    // Another program holds the desktop's clipboard: `items` only keep the
    // blocks read from it so far. Its formats are read once per change, when
    // a caller that opened the clipboard first needs them.
    bool desktopHeld = false;
    std::optional<std::vector<UINT>> desktopFormats;
    // The owner did not answer while the clipboard is open this time.
    bool desktopFormatsFailed = false;
    std::uint64_t desktopGeneration = 0;
    // A change on the desktop while the clipboard was open, for CloseClipboard.
    std::optional<bool> pendingDesktopChange;
};

void ForgetDestroyedWindow(HWND window, DWORD threadId);

ClipboardState& Clipboard()
{
    static ClipboardState* state = [] {
        AddWindowDestroyedObserver(&ForgetDestroyedWindow);
        return new ClipboardState();
    }();
    return *state;
}

void ForgetDestroyedWindow(HWND window, DWORD)
{
    ClipboardState& state = Clipboard();
    std::lock_guard lock(state.mutex);
    std::erase(state.listeners, window);
    if (state.openWindow == window)
        state.openWindow = nullptr;
    if (state.owner != window)
        return;
    // Formats promised for delayed rendering have nobody left to render them.
    state.owner = nullptr;
    std::erase_if(state.items, [](const ClipboardItem& item) { return item.data == nullptr; });
}

bool IsHeldElsewhereLocked(ClipboardState& state)
{
    if (state.heldElsewhere && state.heldUntil && ClipboardClock::now() >= *state.heldUntil) {
        state.heldElsewhere = false;
        state.heldUntil.reset();
    }
    return state.heldElsewhere;
}

bool IsOpenByCallerLocked(const ClipboardState& state)
{
    return state.open && state.openThread == GetCurrentThreadId();
}

ClipboardItem* FindItemLocked(ClipboardState& state, UINT format)
{
    const auto found = std::find_if(
        state.items.begin(), state.items.end(), [format](const ClipboardItem& item) { return item.format == format; });
    return found == state.items.end() ? nullptr : &*found;
}

void FreeItemData(const ClipboardItem& item)
{
    if (item.data != nullptr)
        GlobalFree(item.data);
}

void DropSynthesizedLocked(ClipboardState& state)
{
    std::erase_if(state.items, [](const ClipboardItem& item) {
        if (item.synthesized)
            FreeItemData(item);
        return item.synthesized;
    });
}

// The text format the system makes another one from, or 0.
UINT SynthesisSource(UINT format)
{
    if (format == CF_TEXT)
        return CF_UNICODETEXT;
    if (format == CF_UNICODETEXT)
        return CF_TEXT;
    return 0;
}

// Formats in the order EnumClipboardFormats gives them: those set (or those
// the desktop's owner offers), then the ones the system can make from them.
std::vector<UINT> AvailableFormatsLocked(const ClipboardState& state)
{
    std::vector<UINT> formats;
    if (state.desktopHeld) {
        if (state.desktopFormats)
            formats = *state.desktopFormats;
    } else {
        for (const ClipboardItem& item : state.items) {
            if (!item.synthesized)
                formats.push_back(item.format);
        }
    }
    const std::vector<UINT> set = formats;
    for (const UINT format : { CF_TEXT, CF_UNICODETEXT }) {
        const UINT source = SynthesisSource(format);
        const bool present = std::find(set.begin(), set.end(), format) != set.end();
        const bool fromSource = std::find(set.begin(), set.end(), source) != set.end();
        if (!present && fromSource)
            formats.push_back(format);
    }
    return formats;
}

std::vector<std::uint8_t> BlockBytes(HANDLE data)
{
    const SIZE_T size = GlobalSize(data);
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(data));
    if (bytes == nullptr)
        return {};
    std::vector<std::uint8_t> copy(bytes, bytes + size);
    GlobalUnlock(data);
    return copy;
}

HGLOBAL BlockFromBytes(const void* bytes, std::size_t size)
{
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size > 0 ? size : 1);
    if (block == nullptr)
        return nullptr;
    void* target = GlobalLock(block);
    if (target == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    if (size > 0)
        std::memcpy(target, bytes, size);
    else
        static_cast<unsigned char*>(target)[0] = 0;
    GlobalUnlock(block);
    return block;
}

// The system's text conversions between CF_UNICODETEXT and CF_TEXT. The
// layer's ANSI code page is Latin-1: other characters become '?'.
HGLOBAL SynthesizeText(UINT format, HANDLE source)
{
    const std::vector<std::uint8_t> bytes = BlockBytes(source);
    if (format == CF_TEXT) {
        std::string text;
        for (std::size_t offset = 0; offset + 1 < bytes.size(); offset += 2) {
            const char16_t unit = static_cast<char16_t>(bytes[offset] | bytes[offset + 1] << 8);
            if (unit == 0)
                break;
            text.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
        }
        text.push_back('\0');
        return BlockFromBytes(text.data(), text.size());
    }
    std::u16string text;
    for (const std::uint8_t byte : bytes) {
        if (byte == 0)
            break;
        text.push_back(static_cast<char16_t>(byte));
    }
    text.push_back(u'\0');
    return BlockFromBytes(text.data(), text.size() * sizeof(char16_t));
}

void PostClipboardUpdate(const std::vector<HWND>& listeners)
{
    for (const HWND listener : listeners)
        PostMessageW(listener, WM_CLIPBOARDUPDATE, 0, 0);
}

void FreeItemsLocked(ClipboardState& state)
{
    for (const ClipboardItem& item : state.items)
        FreeItemData(item);
    state.items.clear();
}

// The desktop's clipboard changed hands; false when nothing changed for
// the layer (emptied while it held nothing).
bool ApplyDesktopChangeLocked(ClipboardState& state, bool held)
{
    if (!held && !state.desktopHeld && state.items.empty())
        return false;
    FreeItemsLocked(state);
    state.owner = nullptr;
    state.desktopHeld = held;
    state.desktopFormats.reset();
    ++state.desktopGeneration;
    ++state.sequence;
    return true;
}

// The program's content as the desktop's clipboard offers it.
std::vector<DesktopBridge::DesktopClipboardFormat> DesktopSnapshotLocked(const ClipboardState& state)
{
    std::vector<DesktopBridge::DesktopClipboardFormat> formats;
    for (const ClipboardItem& item : state.items) {
        if (item.synthesized || item.data == nullptr)
            continue;
        DesktopBridge::DesktopClipboardFormat format;
        format.format = item.format;
        if (const auto name = state.names.find(item.format); name != state.names.end())
            format.name = name->second;
        format.bytes = BlockBytes(item.data);
        formats.push_back(std::move(format));
    }
    return formats;
}

// The desktop owner's formats for a caller that has the clipboard open,
// read without the lock: the owner may take its time.
void EnsureDesktopFormats(std::unique_lock<std::mutex>& lock, ClipboardState& state)
{
    if (!state.desktopHeld || state.desktopFormats || state.desktopFormatsFailed || !IsOpenByCallerLocked(state))
        return;
    const std::uint64_t generation = state.desktopGeneration;
    lock.unlock();
    const auto read = DesktopBridge::DesktopClipboardFormats([&state](std::u16string_view name) {
        std::lock_guard namesLock(state.mutex);
        return std::any_of(
            state.names.begin(), state.names.end(), [name](const auto& entry) { return entry.second == name; });
    });
    std::vector<UINT> ids;
    if (read) {
        for (const DesktopBridge::DesktopClipboardFormat& format : *read) {
            const UINT id = format.name.empty() ? format.format : RegisterClipboardFormatW(format.name.c_str());
            if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
    }
    lock.lock();
    if (generation != state.desktopGeneration || !state.desktopHeld)
        return;
    if (read)
        state.desktopFormats = std::move(ids);
    else
        state.desktopFormatsFailed = true;
}

// A kept block that no longer serves the reader (a beginning, for a reader of
// the whole text) makes way for a new read.
void DropItemLocked(ClipboardState& state, UINT format)
{
    std::erase_if(state.items, [format](const ClipboardItem& item) {
        if (item.format == format)
            FreeItemData(item);
        return item.format == format;
    });
}

// A block of the desktop owner's data, read on first use and kept until the
// next change; CF_TEXT is made from its text as from any other.
HANDLE DesktopItemLocked(std::unique_lock<std::mutex>& lock, ClipboardState& state, UINT format)
{
    if (const ClipboardItem* item = FindItemLocked(state, format)) {
        if (ServesReader(*item))
            return item->data;
        DropItemLocked(state, format);
    }
    const std::vector<UINT> formats = state.desktopFormats.value_or(std::vector<UINT> {});
    if (std::find(formats.begin(), formats.end(), format) != formats.end()) {
        std::u16string name;
        if (const auto found = state.names.find(format); found != state.names.end())
            name = found->second;
        const std::uint64_t generation = state.desktopGeneration;
        const std::size_t textLimit = format == CF_UNICODETEXT ? threadTextReadLimit : 0;
        lock.unlock();
        std::optional<DesktopBridge::DesktopClipboardRead> read
            = DesktopBridge::ReadDesktopClipboard(format, name, textLimit);
        lock.lock();
        if (!read || generation != state.desktopGeneration || !state.desktopHeld)
            return nullptr;
        // Another reader may have kept the block meanwhile.
        DropItemLocked(state, format);
        const HGLOBAL block = BlockFromBytes(read->bytes.data(), read->bytes.size());
        if (block != nullptr)
            state.items.push_back(ClipboardItem { format, block, false, read->cut ? textLimit : 0 });
        return block;
    }
    const UINT source = SynthesisSource(format);
    if (source == 0 || std::find(formats.begin(), formats.end(), source) == formats.end())
        return nullptr;
    const HANDLE sourceData = DesktopItemLocked(lock, state, source);
    if (sourceData == nullptr)
        return nullptr;
    const ClipboardItem* sourceItem = FindItemLocked(state, source);
    const std::size_t sourceLimit = sourceItem != nullptr ? sourceItem->textLimit : 0;
    if (const ClipboardItem* made = FindItemLocked(state, format)) {
        if (ServesReader(*made))
            return made->data;
        DropItemLocked(state, format);
    }
    // Made from a beginning, it is a beginning too.
    const HGLOBAL synthesized = SynthesizeText(format, sourceData);
    if (synthesized != nullptr)
        state.items.push_back(ClipboardItem { format, synthesized, true, sourceLimit });
    return synthesized;
}

} // namespace

bool IsRegisteredClipboardFormatName(std::u16string_view name)
{
    ClipboardState& state = Clipboard();
    std::lock_guard lock(state.mutex);
    return std::any_of(
        state.names.begin(), state.names.end(), [name](const auto& entry) { return entry.second == name; });
}

} // namespace Win32Compat::Internal

namespace ClipboardLayer = Win32Compat::Internal;

BOOL OpenClipboard(HWND newOwner)
{
    // Connected first, so that whoever holds the desktop's clipboard is known.
    Win32Compat::Internal::DesktopBridge::Connected();
    if (newOwner != nullptr && !IsWindow(newOwner)) {
        ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
        std::lock_guard lock(state.mutex);
        ++state.openAttempts;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    ++state.openAttempts;
    if (ClipboardLayer::IsHeldElsewhereLocked(state) || (state.open && state.openThread != GetCurrentThreadId())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!state.open) {
        state.open = true;
        state.openThread = GetCurrentThreadId();
        state.changedWhileOpen = false;
        state.desktopFormatsFailed = false;
    }
    state.openWindow = newOwner;
    return TRUE;
}

BOOL CloseClipboard()
{
    const bool desktop = Win32Compat::Internal::DesktopBridge::Connected();
    std::vector<HWND> listeners;
    std::optional<std::vector<Win32Compat::Internal::DesktopBridge::DesktopClipboardFormat>> written;
    {
        ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
        std::lock_guard lock(state.mutex);
        if (!ClipboardLayer::IsOpenByCallerLocked(state)) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return FALSE;
        }
        state.open = false;
        state.openThread = 0;
        state.openWindow = nullptr;
        const std::optional<bool> desktopChange = std::exchange(state.pendingDesktopChange, std::nullopt);
        if (std::exchange(state.changedWhileOpen, false)) {
            // The program's change is newer than any the desktop made meanwhile.
            listeners = state.listeners;
            if (desktop && !state.desktopHeld)
                written = ClipboardLayer::DesktopSnapshotLocked(state);
        } else if (desktopChange && ClipboardLayer::ApplyDesktopChangeLocked(state, *desktopChange)) {
            listeners = state.listeners;
        }
    }
    if (written)
        Win32Compat::Internal::DesktopBridge::ClipboardWritten(std::move(*written));
    ClipboardLayer::PostClipboardUpdate(listeners);
    return TRUE;
}

BOOL EmptyClipboard()
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    if (!ClipboardLayer::IsOpenByCallerLocked(state)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    ClipboardLayer::FreeItemsLocked(state);
    state.owner = state.openWindow;
    state.desktopHeld = false;
    state.desktopFormats.reset();
    ++state.desktopGeneration;
    ++state.sequence;
    state.changedWhileOpen = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory)
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    if (format == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The owner answers WM_RENDERFORMAT without opening the clipboard.
    if (state.renderingFormat == format && memory != nullptr) {
        if (ClipboardLayer::ClipboardItem* item = ClipboardLayer::FindItemLocked(state, format); item != nullptr && item->data == nullptr) {
            item->data = memory;
            return memory;
        }
    }
    if (!ClipboardLayer::IsOpenByCallerLocked(state)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    ClipboardLayer::DropSynthesizedLocked(state);
    if (ClipboardLayer::ClipboardItem* item = ClipboardLayer::FindItemLocked(state, format)) {
        if (item->data != memory)
            ClipboardLayer::FreeItemData(*item);
        item->data = memory;
    } else {
        state.items.push_back(ClipboardLayer::ClipboardItem { format, memory, false });
    }
    ++state.sequence;
    state.changedWhileOpen = true;
    // A delayed format's handle is null, yet the call succeeded.
    if (memory == nullptr)
        SetLastError(ERROR_SUCCESS);
    return memory;
}

HANDLE GetClipboardData(UINT format)
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::unique_lock lock(state.mutex);
    if (!ClipboardLayer::IsOpenByCallerLocked(state)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (state.desktopHeld) {
        ClipboardLayer::EnsureDesktopFormats(lock, state);
        return ClipboardLayer::DesktopItemLocked(lock, state, format);
    }
    if (ClipboardLayer::ClipboardItem* item = ClipboardLayer::FindItemLocked(state, format)) {
        if (item->data != nullptr || state.owner == nullptr || state.renderingFormat != 0)
            return item->data;
        // Delayed rendering: the owner is asked, on its own thread, and sets
        // the data while this call waits.
        const HWND owner = state.owner;
        state.renderingFormat = format;
        lock.unlock();
        SendMessageW(owner, WM_RENDERFORMAT, format, 0);
        lock.lock();
        state.renderingFormat = 0;
        ClipboardLayer::ClipboardItem* rendered = ClipboardLayer::FindItemLocked(state, format);
        return rendered != nullptr ? rendered->data : nullptr;
    }
    const UINT source = ClipboardLayer::SynthesisSource(format);
    const ClipboardLayer::ClipboardItem* sourceItem = source != 0 ? ClipboardLayer::FindItemLocked(state, source) : nullptr;
    if (sourceItem == nullptr || sourceItem->synthesized || sourceItem->data == nullptr)
        return nullptr;
    const HGLOBAL synthesized = ClipboardLayer::SynthesizeText(format, sourceItem->data);
    if (synthesized == nullptr)
        return nullptr;
    state.items.push_back(ClipboardLayer::ClipboardItem { format, synthesized, true });
    return synthesized;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::unique_lock lock(state.mutex);
    ClipboardLayer::EnsureDesktopFormats(lock, state);
    const std::vector<UINT> formats = ClipboardLayer::AvailableFormatsLocked(state);
    return std::find(formats.begin(), formats.end(), format) != formats.end() ? TRUE : FALSE;
}

UINT EnumClipboardFormats(UINT format)
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::unique_lock lock(state.mutex);
    if (!ClipboardLayer::IsOpenByCallerLocked(state)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    ClipboardLayer::EnsureDesktopFormats(lock, state);
    const std::vector<UINT> formats = ClipboardLayer::AvailableFormatsLocked(state);
    SetLastError(ERROR_SUCCESS);
    if (format == 0)
        return formats.empty() ? 0 : formats.front();
    const auto found = std::find(formats.begin(), formats.end(), format);
    if (found == formats.end() || found + 1 == formats.end())
        return 0;
    return *(found + 1);
}

int CountClipboardFormats()
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::unique_lock lock(state.mutex);
    ClipboardLayer::EnsureDesktopFormats(lock, state);
    return static_cast<int>(ClipboardLayer::AvailableFormatsLocked(state).size());
}

DWORD GetClipboardSequenceNumber()
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    return state.sequence;
}

HWND GetClipboardOwner()
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    return state.owner;
}

HWND GetOpenClipboardWindow()
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    return state.open ? state.openWindow : nullptr;
}

UINT RegisterClipboardFormatW(LPCWSTR format)
{
    const UINT atom = RegisterWindowMessageW(format);
    if (atom == 0)
        return 0;
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    state.names.try_emplace(atom, format);
    return atom;
}

int GetClipboardFormatNameW(UINT format, LPWSTR formatName, int maxCount)
{
    if (formatName == nullptr || maxCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    const auto found = state.names.find(format);
    if (found == state.names.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string& name = found->second;
    const std::size_t copied = std::min(name.size(), static_cast<std::size_t>(maxCount - 1));
    std::copy_n(name.data(), copied, formatName);
    formatName[copied] = u'\0';
    return static_cast<int>(copied);
}

BOOL AddClipboardFormatListener(HWND window)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    if (std::find(state.listeners.begin(), state.listeners.end(), window) == state.listeners.end())
        state.listeners.push_back(window);
    return TRUE;
}

BOOL RemoveClipboardFormatListener(HWND window)
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    const auto found = std::find(state.listeners.begin(), state.listeners.end(), window);
    if (found == state.listeners.end()) {
        SetLastError(IsWindow(window) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    state.listeners.erase(found);
    return TRUE;
}

Win32Compat::ClipboardTextReadLimit::ClipboardTextReadLimit(std::size_t utf8Bytes) noexcept
    : m_previous(ClipboardLayer::threadTextReadLimit)
{
    // 0 is "no limit" to the layer: the least limit is a byte.
    ClipboardLayer::threadTextReadLimit = utf8Bytes > 0 ? utf8Bytes : 1;
}

Win32Compat::ClipboardTextReadLimit::~ClipboardTextReadLimit()
{
    ClipboardLayer::threadTextReadLimit = m_previous;
}

void Win32Compat::Internal::DesktopClipboardChanged(bool held)
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::vector<HWND> listeners;
    {
        std::lock_guard lock(state.mutex);
        if (state.open) {
            state.pendingDesktopChange = held;
            return;
        }
        if (!ClipboardLayer::ApplyDesktopChangeLocked(state, held))
            return;
        listeners = state.listeners;
    }
    ClipboardLayer::PostClipboardUpdate(listeners);
}

namespace Win32Compat::Testing {

bool HoldClipboardOpenElsewhere(std::optional<std::chrono::milliseconds> duration)
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    if (state.open || ClipboardLayer::IsHeldElsewhereLocked(state))
        return false;
    state.heldElsewhere = true;
    if (duration)
        state.heldUntil = ClipboardLayer::ClipboardClock::now() + *duration;
    else
        state.heldUntil.reset();
    return true;
}

void ReleaseClipboardHeldElsewhere()
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    state.heldElsewhere = false;
    state.heldUntil.reset();
}

bool SetForeignClipboardContent(const std::vector<ForeignClipboardFormat>& formats)
{
    // Registered before the clipboard is taken: registration has its own lock.
    std::vector<ClipboardLayer::ClipboardItem> items;
    for (const ForeignClipboardFormat& format : formats) {
        const UINT id = format.name.empty() ? format.format : RegisterClipboardFormatW(format.name.c_str());
        const HGLOBAL block = ClipboardLayer::BlockFromBytes(format.bytes.data(), format.bytes.size());
        if (id == 0 || block == nullptr) {
            if (block != nullptr)
                GlobalFree(block);
            continue;
        }
        items.push_back(ClipboardLayer::ClipboardItem { id, block, false });
    }
    std::vector<HWND> listeners;
    {
        ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
        std::lock_guard lock(state.mutex);
        if (state.open || ClipboardLayer::IsHeldElsewhereLocked(state)) {
            for (const ClipboardLayer::ClipboardItem& item : items)
                ClipboardLayer::FreeItemData(item);
            return false;
        }
        ClipboardLayer::FreeItemsLocked(state);
        state.desktopHeld = false;
        state.desktopFormats.reset();
        ++state.desktopGeneration;
        // A later format of the same id replaces the earlier, as SetClipboardData does.
        for (const ClipboardLayer::ClipboardItem& item : items) {
            if (ClipboardLayer::ClipboardItem* existing = ClipboardLayer::FindItemLocked(state, item.format)) {
                ClipboardLayer::FreeItemData(*existing);
                existing->data = item.data;
            } else {
                state.items.push_back(item);
            }
        }
        state.owner = nullptr;
        state.sequence += 1 + static_cast<DWORD>(items.size());
        listeners = state.listeners;
    }
    ClipboardLayer::PostClipboardUpdate(listeners);
    return true;
}

std::vector<ClipboardContentEntry> ReadClipboardContent()
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    std::vector<ClipboardContentEntry> content;
    for (const ClipboardLayer::ClipboardItem& item : state.items) {
        if (item.synthesized)
            continue;
        ClipboardContentEntry entry;
        entry.format = item.format;
        if (const auto name = state.names.find(item.format); name != state.names.end())
            entry.name = name->second;
        entry.delayed = item.data == nullptr;
        if (item.data != nullptr)
            entry.bytes = ClipboardLayer::BlockBytes(item.data);
        content.push_back(std::move(entry));
    }
    return content;
}

std::uint64_t ClipboardOpenAttempts()
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    return state.openAttempts;
}

void ResetClipboard()
{
    ClipboardLayer::ClipboardState& state = ClipboardLayer::Clipboard();
    std::lock_guard lock(state.mutex);
    for (const ClipboardLayer::ClipboardItem& item : state.items)
        ClipboardLayer::FreeItemData(item);
    state.items.clear();
    state.open = false;
    state.openThread = 0;
    state.openWindow = nullptr;
    state.changedWhileOpen = false;
    state.heldElsewhere = false;
    state.heldUntil.reset();
    state.owner = nullptr;
    state.listeners.clear();
    state.openAttempts = 0;
    state.renderingFormat = 0;
    state.desktopHeld = false;
    state.desktopFormats.reset();
    state.desktopFormatsFailed = false;
    ++state.desktopGeneration;
    state.pendingDesktopChange.reset();
}

} // namespace Win32Compat::Testing
