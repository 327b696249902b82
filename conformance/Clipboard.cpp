// The clipboard: global memory blocks and their lock counts, opening and
// ownership, formats set, enumerated, synthesized and registered, the
// format listener's WM_CLIPBOARDUPDATE, and file lists read with
// DragQueryFileW.

#include "Conformance.h"

#if defined(_WIN32)
#include <shellapi.h>
#include <shlobj.h>
#endif

#include <chrono>
#include <cstring>
#include <thread>

using namespace Conformance;

namespace {

const WCHAR* const className = W32TEXT("ConformanceClipboard");

// The window lacks WS_VISIBLE and is not shown; it serves as clipboard owner and as listener. It
// belongs to the calling thread, so only that thread can fetch its messages or destroy it.
HWND CreatePlainWindow()
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = &PlainProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, W32TEXT(""), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
        GetModuleHandleW(nullptr), nullptr);
}

// Returns the filled block unlocked, or null when the allocation fails. The caller owns it until
// SetClipboardData accepts it, after which the system does; CheckDropFiles keeps its block and
// frees it.
HGLOBAL BlockOf(const void* bytes, size_t size)
{
    // SetClipboardData wants movable memory. The handle of such a block is not its address, so the
    // copy has to go through GlobalLock.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr)
        return nullptr;
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

HGLOBAL TextBlock(const WCHAR* text)
{
    // The extra unit carries the terminator that text formats need: "abc" takes 4 units, 8 bytes
    // with a two-byte WCHAR.
    return BlockOf(text, (TextLength(text) + 1) * sizeof(WCHAR));
}

// Waits up to a second for a WM_CLIPBOARDUPDATE to the window; counts them.
int ClipboardUpdates(HWND window, int waitMilliseconds)
{
    int count = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        MSG message;
        // Drains the queue for this window with no message filter, so other messages are
        // dispatched as usual and do not pile up. It has to run on the thread that created the
        // window.
        while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
            if (message.message == WM_CLIPBOARDUPDATE)
                ++count;
            DispatchMessageW(&message);
        }
        // One drain that found an update ends the wait, so a positive result comes early. The full
        // time is spent only when nothing arrives, as the check for a removed listener expects.
        if (count > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return count;
}

void CheckGlobalMemory()
{
    // GHND combines GMEM_MOVEABLE with GMEM_ZEROINIT, which gives the block a lock count and
    // zeroed bytes to test.
    HGLOBAL block = GlobalAlloc(GHND, 10);
    Check("global_alloc_moveable", block != nullptr, "GlobalAlloc(GHND) returned null");
    if (block == nullptr)
        return;
    Check("global_size_at_least_requested", GlobalSize(block) >= 10, "GlobalSize below the requested size");
    // This lock brings the count to 1 and the one below brings it to 2. The unlocks that follow
    // take it to 1, then 0, and the third finds nothing to undo.
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    bool zeroed = bytes != nullptr;
    for (int index = 0; bytes != nullptr && index < 10; ++index)
        zeroed = zeroed && bytes[index] == 0;
    Check("global_zeroinit_zeroes", zeroed, "GMEM_ZEROINIT left bytes set");
    GlobalLock(block);
    CheckEqual("global_lock_count_two", GlobalFlags(block) & GMEM_LOCKCOUNT, 2);
    Check("global_unlock_still_locked", GlobalUnlock(block) != FALSE, "the first unlock reported unlocked");
    // GlobalUnlock returns FALSE both when the count reaches zero and when it fails; only the last
    // error tells them apart. Starting from 12345 shows that the call itself wrote ERROR_SUCCESS.
    SetLastError(12345);
    BOOL last = GlobalUnlock(block);
    DWORD lastError = GetLastError();
    Check("global_unlock_last_returns_false", last == FALSE, "the last unlock returned nonzero");
    CheckEqual("global_unlock_last_no_error", lastError, ERROR_SUCCESS);
    BOOL extra = GlobalUnlock(block);
    CheckFailure("global_unlock_not_locked", extra == FALSE, GetLastError(), ERROR_NOT_LOCKED);
    Check("global_free_returns_null", GlobalFree(block) == nullptr, "GlobalFree did not return null");
}

// Leaves "abc" on the clipboard as the only format set, which CheckReadingFormats then reads, so
// the two must run in this order.
void CheckOpeningAndOwnership(HWND window)
{
    // Nothing is open at the start.
    BOOL closed = CloseClipboard();
    CheckFailure("close_when_not_open_fails", closed == FALSE, GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    Check("empty_when_not_open_fails", EmptyClipboard() == FALSE, "EmptyClipboard succeeded unopened");

    if (!Check("open_with_window", OpenClipboard(window) != FALSE, "OpenClipboard failed"))
        return;
    CheckEqual("open_clipboard_window", Number(GetOpenClipboardWindow()), Number(window));
    // Taken before the clipboard is emptied, so both the emptying and the new data can account for
    // the later difference.
    DWORD before = GetClipboardSequenceNumber();
    // Ownership passes here, not on opening: EmptyClipboard makes the window given to
    // OpenClipboard the owner.
    Check("empty_clipboard", EmptyClipboard() != FALSE, "EmptyClipboard failed");
    CheckEqual("owner_is_opening_window", Number(GetClipboardOwner()), Number(window));

    bool deniedElsewhere = false;
    // Runs while this thread still holds the clipboard open. The join comes before the flag is
    // read, so the two threads do not touch it at once.
    std::thread other([&] { deniedElsewhere = OpenClipboard(nullptr) == FALSE; });
    other.join();
    Check("open_from_other_thread_fails", deniedElsewhere, "a second thread opened the open clipboard");

    // Once SetClipboardData succeeds the system owns the block, so it is not freed here.
    HGLOBAL text = TextBlock(W32TEXT("abc"));
    Check("set_unicode_text", SetClipboardData(CF_UNICODETEXT, text) == text, "SetClipboardData did not return the handle");
    Check("sequence_number_advances", GetClipboardSequenceNumber() != before, "sequence number unchanged");
    Check("set_format_available", IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE, "CF_UNICODETEXT missing");
    Check("close_clipboard", CloseClipboard() != FALSE, "CloseClipboard failed");
    Check("no_open_window_after_close", GetOpenClipboardWindow() == nullptr, "still reported open");
}

void CheckReadingFormats()
{
    if (!Check("open_without_window", OpenClipboard(nullptr) != FALSE, "OpenClipboard(NULL) failed"))
        return;
    HANDLE unicode = GetClipboardData(CF_UNICODETEXT);
    // The handle still belongs to the clipboard: it is locked, read and unlocked before
    // CloseClipboard, and not freed.
    const WCHAR* wide = unicode != nullptr ? static_cast<const WCHAR*>(GlobalLock(unicode)) : nullptr;
    Check("get_unicode_text", wide != nullptr && SameText(wide, W32TEXT("abc")), "CF_UNICODETEXT is not \"abc\"");
    if (wide != nullptr)
        GlobalUnlock(unicode);

    // Only CF_UNICODETEXT was set; the system offers CF_TEXT by converting from it.
    Check("text_synthesized_available", IsClipboardFormatAvailable(CF_TEXT) != FALSE, "CF_TEXT not offered");
    HANDLE ansi = GetClipboardData(CF_TEXT);
    const char* narrow = ansi != nullptr ? static_cast<const char*>(GlobalLock(ansi)) : nullptr;
    Check("text_synthesized_content", narrow != nullptr && std::strcmp(narrow, "abc") == 0, "CF_TEXT is not \"abc\"");
    if (narrow != nullptr)
        GlobalUnlock(ansi);

    bool sawUnicode = false;
    bool sawText = false;
    // Zero starts the enumeration, and each format returned is passed back to get the next. Zero
    // also comes back both at the end and on failure, so the last error is checked after the loop.
    UINT format = 0;
    while ((format = EnumClipboardFormats(format)) != 0) {
        sawUnicode = sawUnicode || format == CF_UNICODETEXT;
        sawText = sawText || format == CF_TEXT;
    }
    CheckEqual("enum_end_no_error", GetLastError(), ERROR_SUCCESS);
    Check("enum_lists_set_and_synthesized", sawUnicode && sawText, "CF_UNICODETEXT or CF_TEXT not enumerated");
    // A lower bound, because the system may synthesize further formats, such as CF_OEMTEXT.
    Check("count_formats", CountClipboardFormats() >= 2, "fewer than two formats counted");
    CloseClipboard();

    Check("get_data_when_closed_fails", GetClipboardData(CF_UNICODETEXT) == nullptr, "data returned while closed");
}

void CheckRegisteredFormats()
{
    Text name = UniqueName(W32TEXT("Conformance Clipboard Format "));
    UINT id = RegisterClipboardFormatW(name.c_str());
    // A failed registration returns 0, which falls below the range and fails here too.
    Check("registered_format_range", id >= 0xC000 && id <= 0xFFFF, "id outside 0xC000-0xFFFF");
    Text upper = name;
    for (WCHAR& unit : upper) {
        // Only a to z change, so 'f' (0x66) becomes 'F' (0x46); digits, spaces and other units
        // stay as they are.
        if (unit >= 'a' && unit <= 'z')
            unit = static_cast<WCHAR>(unit - 'a' + 'A');
    }
    CheckEqual("registered_format_case_insensitive", RegisterClipboardFormatW(upper.c_str()), id);
    WCHAR buffer[128] {};
    int length = GetClipboardFormatNameW(id, buffer, 128);
    // Compared with the first spelling: registering the upper-case form found the existing format
    // and did not rename it.
    Check("format_name_read_back", length == static_cast<int>(name.size()) && SameText(buffer, name.c_str()),
        "GetClipboardFormatNameW did not return the registered name");
    WCHAR shortBuffer[4] {};
    // The size counts the terminator, so room for 4 units yields 3 copied.
    CheckEqual("format_name_truncated", GetClipboardFormatNameW(id, shortBuffer, 4), 3);
    CheckEqual("predefined_format_has_no_name", GetClipboardFormatNameW(CF_TEXT, buffer, 128), 0);
}

void CheckListener(HWND window)
{
    if (!Check("add_listener", AddClipboardFormatListener(window) != FALSE, "AddClipboardFormatListener failed"))
        return;
    // Takes out an update that arrives just after registration, so that the next count concerns
    // the change made below.
    ClipboardUpdates(window, 50);
    if (OpenClipboard(window)) {
        EmptyClipboard();
        SetClipboardData(CF_UNICODETEXT, TextBlock(W32TEXT("listened")));
        CloseClipboard();
    }
    Check("listener_hears_update", ClipboardUpdates(window, 1000) >= 1, "no WM_CLIPBOARDUPDATE");
    Check("remove_listener", RemoveClipboardFormatListener(window) != FALSE, "RemoveClipboardFormatListener failed");
    // Changes the clipboard again after removal, so that the silence checked next is not merely a
    // lack of changes.
    if (OpenClipboard(window)) {
        EmptyClipboard();
        CloseClipboard();
    }
    CheckEqual("removed_listener_hears_nothing", ClipboardUpdates(window, 200), 0);
}

void CheckDropFiles()
{
    // The literal's own terminator follows the written one, giving the double null that ends a
    // file list: 8 + 1 + 17 + 1 + 1 = 28 units.
    const WCHAR list[] = W32TEXT("C:\\a.txt\0C:\\folder\\bee.png\0");
    const size_t listBytes = sizeof(list); // with the list's own closing terminator
    unsigned char bytes[sizeof(DROPFILES) + sizeof(list)] {};
    DROPFILES header {};
    // The offset from the start of the block to the first path; the list sits directly behind the
    // header.
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, list, listBytes);
    HGLOBAL block = BlockOf(bytes, sizeof bytes);
    HDROP drop = static_cast<HDROP>(block);
    // Index 0xFFFFFFFF asks for the number of files. With a real index and a null buffer, the call
    // returns the path's length without terminator, 17 for the second path.
    CheckEqual("drag_query_count", DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2);
    CheckEqual("drag_query_length", DragQueryFileW(drop, 1, nullptr, 0), 17);
    WCHAR path[64] {};
    UINT copied = DragQueryFileW(drop, 0, path, 64);
    Check("drag_query_copy", copied == 8 && SameText(path, W32TEXT("C:\\a.txt")), "first path not read back");
    WCHAR shortPath[5] {};
    // Room for 5 units leaves 4 for text once the terminator is counted, hence "C:\f".
    copied = DragQueryFileW(drop, 1, shortPath, 5);
    Check("drag_query_truncates", copied == 4 && SameText(shortPath, W32TEXT("C:\\f")), "path not truncated to 4");
    GlobalFree(block);
}

} // namespace

int main()
{
    CheckGlobalMemory();
    HWND window = CreatePlainWindow();
    Check("create_window", window != nullptr, "CreateWindowExW failed");
    CheckOpeningAndOwnership(window);
    CheckReadingFormats();
    CheckRegisteredFormats();
    CheckListener(window);
    CheckDropFiles();
    // CheckListener returns early if it cannot register, which would leave "abc" behind, so the
    // clipboard is emptied here in either case, while the window still exists.
    if (OpenClipboard(window)) {
        EmptyClipboard();
        CloseClipboard();
    }
    DestroyWindow(window);
    return Finish();
}
