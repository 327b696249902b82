#include "tests/platform/win32/compat/TestWindows.h"
#include "tovalin/platform/win32/compat/ClipboardTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestWindows::CreateLoggingWindow;
using TestWindows::OnFreshThread;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

class ClipboardLayer : public ::testing::Test {
protected:
    void SetUp() override { Win32Compat::Testing::ResetClipboard(); }
    void TearDown() override { Win32Compat::Testing::ResetClipboard(); }
};

HGLOBAL BlockOf(const void* bytes, std::size_t size)
{
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

HGLOBAL WideBlock(std::u16string_view text)
{
    std::u16string terminated(text);
    terminated.push_back(u'\0');
    return BlockOf(terminated.data(), terminated.size() * sizeof(char16_t));
}

std::vector<std::uint8_t> BytesOf(HANDLE block)
{
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
    std::vector<std::uint8_t> copy(bytes, bytes + GlobalSize(block));
    GlobalUnlock(block);
    return copy;
}

std::vector<UINT> EnumeratedFormats()
{
    std::vector<UINT> formats;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format))
        formats.push_back(format);
    return formats;
}

std::size_t ClipboardUpdates(TestWindowLog& log)
{
    MSG message {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    return log.Between(WM_CLIPBOARDUPDATE, WM_CLIPBOARDUPDATE).size();
}

TEST(GlobalMemory, MovableBlocksCountLocksAndReportMisuse)
{
    const HGLOBAL block = GlobalAlloc(GHND, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 16u);
    auto* first = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 0) << "GMEM_ZEROINIT";
    EXPECT_NE(static_cast<void*>(first), block) << "a movable handle is not the address";
    EXPECT_EQ(GlobalLock(block), first);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
    EXPECT_NE(GlobalUnlock(block), FALSE);
    SetLastError(12345);
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the last unlock reports no error";
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_EQ(GlobalFree(block), nullptr);

    // A freed handle is unknown to every call.
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalFree(block), block);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalFlags(block), GMEM_INVALID_HANDLE);
}

TEST(GlobalMemory, FixedAndEmptyBlocks)
{
    const HGLOBAL fixed = GlobalAlloc(GPTR, 8);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalLock(fixed), fixed) << "a fixed block's handle is its address";
    EXPECT_EQ(GlobalFlags(fixed) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalSize(fixed), 8u);
    EXPECT_EQ(GlobalFree(fixed), nullptr);

    const HGLOBAL discarded = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(discarded, nullptr);
    EXPECT_EQ(GlobalLock(discarded), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DISCARDED);
    EXPECT_NE(GlobalFlags(discarded) & GMEM_DISCARDED, 0u);
    EXPECT_EQ(GlobalFree(discarded), nullptr);

    EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ClipboardLayer, OnlyTheOpeningThreadUsesTheClipboard)
{
    TestWindowLog log;
    ScopedWindow window(CreateLoggingWindow(log));
    ASSERT_TRUE(OpenClipboard(window.Get()));
    EXPECT_EQ(GetOpenClipboardWindow(), window.Get());
    OnFreshThread([] {
        EXPECT_FALSE(OpenClipboard(nullptr));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_FALSE(CloseClipboard());
        EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
        EXPECT_FALSE(EmptyClipboard());
        EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
        EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, WideBlock(u"x")), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
        EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
        EXPECT_EQ(EnumClipboardFormats(0), 0u);
        EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    });
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), window.Get()) << "the window that opened it owns it once emptied";
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);

    EXPECT_FALSE(OpenClipboard(reinterpret_cast<HWND>(0x7777)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(ClipboardLayer, AnotherProcessHoldingItOpenDeniesAccessUntilItLetsGo)
{
    ASSERT_TRUE(Win32Compat::Testing::HoldClipboardOpenElsewhere());
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_TEXT, {}, { 'a', 0 } } }));
    Win32Compat::Testing::ReleaseClipboardHeldElsewhere();
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(CloseClipboard());

    ASSERT_TRUE(Win32Compat::Testing::HoldClipboardOpenElsewhere(std::chrono::milliseconds(20)));
    EXPECT_FALSE(OpenClipboard(nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(OpenClipboard(nullptr)) << "a hold for a time ends by itself";
    CloseClipboard();
    EXPECT_EQ(Win32Compat::Testing::ClipboardOpenAttempts(), 4u);
}

TEST_F(ClipboardLayer, FormatsAreKeptInOrderReplacedInPlaceAndCounted)
{
    const DWORD before = GetClipboardSequenceNumber();
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const std::uint8_t dib[] = { 1, 2, 3 };
    const HGLOBAL firstText = WideBlock(u"first");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, firstText), firstText);
    ASSERT_NE(SetClipboardData(CF_DIB, BlockOf(dib, sizeof dib)), nullptr);
    const HGLOBAL secondText = WideBlock(u"second");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, secondText), secondText);
    EXPECT_EQ(GlobalSize(firstText), 0u) << "the system frees the block it replaced";
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), secondText);
    EXPECT_GE(GetClipboardSequenceNumber(), before + 4);

    // CF_TEXT is made from the Unicode text and listed after what was set.
    EXPECT_EQ(EnumeratedFormats(), (std::vector<UINT> { CF_UNICODETEXT, CF_DIB, CF_TEXT }));
    SetLastError(99);
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(CountClipboardFormats(), 3);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
    EXPECT_EQ(GetClipboardData(CF_HDROP), nullptr);
    ASSERT_TRUE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, WideBlock(u"H\u00e9\u20ac")), nullptr);
    const HANDLE ansi = GetClipboardData(CF_TEXT);
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(BytesOf(ansi), (std::vector<std::uint8_t> { 'H', 0xE9, '?', 0 }));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(CountClipboardFormats(), 0);
    EXPECT_EQ(EnumClipboardFormats(0), 0u);
    EXPECT_EQ(GetClipboardOwner(), nullptr) << "opened without a window";
    ASSERT_TRUE(CloseClipboard());
}

TEST_F(ClipboardLayer, RegisteredFormatsShareTheAtomTableAndKeepTheirName)
{
    const UINT id = RegisterClipboardFormatW(u"Tovalin.Tests.Clipboard Format");
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    EXPECT_EQ(RegisterClipboardFormatW(u"TOVALIN.TESTS.CLIPBOARD FORMAT"), id);
    EXPECT_EQ(RegisterWindowMessageW(u"tovalin.tests.clipboard format"), id);

    WCHAR name[64] {};
    EXPECT_EQ(GetClipboardFormatNameW(id, name, 64), 30);
    EXPECT_EQ(std::u16string(name), u"Tovalin.Tests.Clipboard Format");
    WCHAR shortName[5] {};
    EXPECT_EQ(GetClipboardFormatNameW(id, shortName, 5), 4);
    EXPECT_EQ(std::u16string(shortName), u"Tova");
    EXPECT_EQ(GetClipboardFormatNameW(CF_TEXT, name, 64), 0) << "predefined formats have no name";
    EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
}

TEST_F(ClipboardLayer, ListenersHearOneUpdatePerChangedSession)
{
    TestWindowLog log;
    ScopedWindow listener(CreateLoggingWindow(log));
    ASSERT_TRUE(AddClipboardFormatListener(listener.Get()));

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_UNICODETEXT, WideBlock(u"a"));
    EXPECT_EQ(ClipboardUpdates(log), 0u) << "nothing before the clipboard is closed";
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(ClipboardUpdates(log), 1u);

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(ClipboardUpdates(log), 1u) << "a read changes nothing";

    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { 0, u"Other.Program", { 1, 2 } } }));
    EXPECT_EQ(ClipboardUpdates(log), 2u);
    EXPECT_EQ(GetClipboardOwner(), nullptr);

    ASSERT_TRUE(RemoveClipboardFormatListener(listener.Get()));
    EXPECT_FALSE(RemoveClipboardFormatListener(listener.Get()));
    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({}));
    EXPECT_EQ(ClipboardUpdates(log), 2u);
    EXPECT_FALSE(AddClipboardFormatListener(reinterpret_cast<HWND>(0x7777)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(ClipboardLayer, DestroyedWindowsStopOwningAndListening)
{
    TestWindowLog log;
    HWND window = CreateLoggingWindow(log);
    ASSERT_TRUE(AddClipboardFormatListener(window));
    ASSERT_TRUE(OpenClipboard(window));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_UNICODETEXT, nullptr);
    ASSERT_TRUE(CloseClipboard());
    DestroyWindow(window);
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_EQ(CountClipboardFormats(), 0) << "a promise nobody can keep is withdrawn";
    EXPECT_FALSE(RemoveClipboardFormatListener(window));
}

TEST_F(ClipboardLayer, DelayedFormatsAreRenderedByTheOwnerOnItsThread)
{
    TestWindowLog log;
    ScopedWindow owner(CreateLoggingWindow(log));
    log.handler = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_RENDERFORMAT)
            return std::nullopt;
        SetClipboardData(static_cast<UINT>(wParam), WideBlock(u"late"));
        return 0;
    };
    ASSERT_TRUE(OpenClipboard(owner.Get()));
    ASSERT_TRUE(EmptyClipboard());
    SetLastError(99);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    ASSERT_TRUE(CloseClipboard());
    ASSERT_TRUE(Win32Compat::Testing::ReadClipboardContent().front().delayed);

    std::vector<std::uint8_t> read;
    std::thread reader([&] {
        ASSERT_TRUE(OpenClipboard(nullptr));
        if (const HANDLE data = GetClipboardData(CF_UNICODETEXT))
            read = BytesOf(data);
        CloseClipboard();
    });
    // The owner's thread serves the send while it waits for messages.
    while (log.Between(WM_RENDERFORMAT, WM_RENDERFORMAT).empty()) {
        MSG message {};
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        std::this_thread::yield();
    }
    reader.join();
    const std::u16string late = u"late";
    EXPECT_EQ(read.size(), (late.size() + 1) * 2);
    EXPECT_EQ(Win32Compat::Testing::ReadClipboardContent().front().delayed, false);
}

struct DropListCase {
    const char* name;
    std::vector<std::uint8_t> block;
    UINT count;
    std::vector<std::u16string> paths;
};

std::vector<std::uint8_t> DropBlock(DWORD listOffset, bool wide, std::u16string_view list, std::size_t extraHeader = 0)
{
    std::vector<std::uint8_t> bytes(sizeof(DROPFILES) + extraHeader, 0);
    DROPFILES header { listOffset, { 0, 0 }, FALSE, wide ? TRUE : FALSE };
    std::memcpy(bytes.data(), &header, sizeof header);
    for (const char16_t unit : list) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        if (wide)
            bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

TEST(DragQueryFile, ReadsWellFormedListsAndNeverReadsPastABrokenOne)
{
    using namespace std::string_literals;
    const std::vector<DropListCase> cases {
        { "two wide paths", DropBlock(20, true, u"/a/b\0/c\0\0"s), 2, { u"/a/b", u"/c" } },
        { "narrow paths", DropBlock(20, false, u"/x\0/yz\0\0"s), 2, { u"/x", u"/yz" } },
        { "list after a longer header", DropBlock(24, true, u"\0\0/p\0\0"s, 0), 1, { u"/p" } },
        { "no final terminator", DropBlock(20, true, u"/a\0/bc"s), 2, { u"/a", u"/bc" } },
        { "empty list", DropBlock(20, true, u"\0"s), 0, {} },
        { "list offset past the block", DropBlock(4000, true, u"/a\0\0"s), 0, {} },
        { "list offset inside the header", DropBlock(8, true, u"/a\0\0"s), 0, {} },
        { "block shorter than the header", std::vector<std::uint8_t>(12, 0), 0, {} },
        { "odd byte at the end", [] { auto b = DropBlock(20, true, u"/a\0"s); b.push_back('x'); return b; }(), 1, { u"/a" } },
    };
    for (const DropListCase& row : cases) {
        SCOPED_TRACE(row.name);
        const HGLOBAL block = BlockOf(row.block.data(), row.block.size());
        const HDROP drop = static_cast<HDROP>(block);
        EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), row.count);
        for (UINT index = 0; index < row.paths.size(); ++index) {
            const std::u16string& expected = row.paths[index];
            EXPECT_EQ(DragQueryFileW(drop, index, nullptr, 0), expected.size());
            std::u16string buffer(expected.size() + 1, u'#');
            EXPECT_EQ(DragQueryFileW(drop, index, buffer.data(), static_cast<UINT>(buffer.size())), expected.size());
            EXPECT_EQ(buffer, expected + u'\0');
        }
        EXPECT_EQ(DragQueryFileW(drop, row.count, nullptr, 0), 0u) << "past the last path";
        GlobalFree(block);
    }
}

TEST(DragQueryFile, TruncatesToTheBufferAndRejectsUnknownHandles)
{
    using namespace std::string_literals;
    const std::vector<std::uint8_t> bytes = DropBlock(20, true, u"/first\0/second\0\0"s);
    const HGLOBAL block = BlockOf(bytes.data(), bytes.size());
    const HDROP drop = static_cast<HDROP>(block);
    WCHAR small[4] { u'#', u'#', u'#', u'#' };
    EXPECT_EQ(DragQueryFileW(drop, 1, small, 4), 3u);
    EXPECT_EQ(std::u16string(small), u"/se");
    // Asked out of order, each path is still the right one.
    EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 6u);
    EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), 7u);
    EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 6u);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 0u);
}

} // namespace
