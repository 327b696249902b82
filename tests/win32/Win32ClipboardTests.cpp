/*
 * Tests the clipboard service against a simulated Win32 clipboard whose content, holder and open
 * attempts a test can set or count. Reads run on a worker thread and come back through the
 * dispatcher, so a test has to pump by hand until the callback has run, while writes and clears
 * answer at once. The fixtures reset the simulated clipboard before and after a test, because its
 * state is shared between tests. Two derived fixtures promise formats without data, to hold the
 * worker inside a read or to record which formats a reader asks for.
 */
#include "tovalin/win32/Win32Clipboard.h"

#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/platform/win32/compat/ClipboardTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace Tovalin;
using Tovalin::Platform::Win32::Win32Clipboard;
using Tovalin::Platform::Win32::Win32PlatformBackend;

// Builds a CF_UNICODETEXT block by hand: each UTF-16 unit goes in low byte first, then a two-byte
// zero ends the text. For example, u"hi" gives 68 00 69 00 00 00. A zero inside the text is copied
// like any other unit.
std::vector<std::uint8_t> WideTextBytes(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.insert(bytes.end(), { 0, 0 });
    return bytes;
}

// A backend and a dispatcher on the test thread, pumped by hand.
class Win32ClipboardTest : public ::testing::Test {
protected:
    Win32ClipboardTest()
    {
        Win32Compat::Testing::ResetClipboard();
        backend.AttachDispatcher(dispatcher.GetHandle());
        clipboard = std::dynamic_pointer_cast<Win32Clipboard>(backend.GetClipboard());
    }
    ~Win32ClipboardTest() override { Win32Compat::Testing::ResetClipboard(); }

    // One pass on the test thread: window messages first, then the dispatcher, so work that a
    // window procedure queues there runs in the same pass. PeekMessageW also delivers messages
    // sent from other threads, which is how a worker waiting for WM_RENDERFORMAT gets its answer.
    void PumpOnce()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        dispatcher.ProcessQueue();
    }

    // Tests the condition before pumping, so one that already holds returns true with no message
    // handled. The short sleep leaves time for the read worker; false means the timeout ran out.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            PumpOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Turns the asynchronous read into a blocking one. The callback writes to a local, so the
    // method waits until it has run. On a timeout the expectation fails and a default result is
    // returned, so no caller reads an empty optional.
    ClipboardReadResult ReadNow(ClipboardKind kind = ClipboardKind::System)
    {
        std::optional<ClipboardReadResult> result;
        AsyncOperation operation = clipboard->ReadAsync(kind, [&](ClipboardReadResult read) { result = std::move(read); });
        EXPECT_TRUE(PumpUntil([&] { return result.has_value(); }));
        return result.value_or(ClipboardReadResult {});
    }

    // The backend is given a handle of the dispatcher. Members are destroyed in reverse order, so
    // the dispatcher outlives both the backend and the clipboard.
    Dispatcher dispatcher;
    Win32PlatformBackend backend;
    std::shared_ptr<Win32Clipboard> clipboard;
};

TEST_F(Win32ClipboardTest, WritesReadsAndClearsTheSystemClipboard)
{
    ASSERT_NE(clipboard, nullptr);
    EXPECT_TRUE(clipboard->SupportsKind(ClipboardKind::System));
    DataTransfer payload;
    payload.SetText("hello");
    payload.SetHtml("<i>hello</i>");
    ASSERT_TRUE(clipboard->Write(ClipboardKind::System, payload));
    EXPECT_EQ(GetClipboardOwner(), backend.GetWakeWindow());
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr) << "closed again";

    const ClipboardReadResult read = ReadNow();
    ASSERT_EQ(read.Status, ClipboardReadStatus::Available);
    ASSERT_NE(read.Data, nullptr);
    EXPECT_EQ(read.Data->GetText(), "hello");
    EXPECT_EQ(read.Data->GetHtml(), "<i>hello</i>");

    ASSERT_TRUE(clipboard->Clear(ClipboardKind::System));
    const ClipboardReadResult cleared = ReadNow();
    EXPECT_EQ(cleared.Status, ClipboardReadStatus::Empty);
    EXPECT_EQ(cleared.Data, nullptr) << "never an empty payload";

    DataTransfer files;
    files.SetFileSource(MakeLocalTransferFileSource({ "/tmp/x" }));
    EXPECT_EQ(clipboard->ExportNativeFiles(files).code, 0);
    // Write, read, clear and read open the clipboard once each, which makes 4; a fifth would come
    // from the export.
    EXPECT_EQ(Win32Compat::Testing::ClipboardOpenAttempts(), 4u) << "export touches no clipboard";
}

TEST_F(Win32ClipboardTest, OtherKindsAreRefusedWithoutTouchingTheClipboard)
{
    const auto other = static_cast<ClipboardKind>(1);
    EXPECT_FALSE(clipboard->SupportsKind(other));
    DataTransfer payload;
    payload.SetText("x");
    EXPECT_FALSE(clipboard->Write(other, payload));
    EXPECT_FALSE(clipboard->Clear(other));
    // A refused read still reports through its callback: ReadNow has to pump to get Failed, and
    // would time out if the callback were dropped.
    EXPECT_EQ(ReadNow(other).Status, ClipboardReadStatus::Failed);
    EXPECT_EQ(Win32Compat::Testing::ClipboardOpenAttempts(), 0u);
}

// What a write reports, and that a refused one leaves the clipboard as it was.
TEST_F(Win32ClipboardTest, WriteDataSaysWhyAWriteFailed)
{
    struct Case {
        const char* name;
        ClipboardKind kind;
        std::shared_ptr<const IDataTransferFileSource> files;
        bool heldElsewhere;
        std::uint8_t code;
        const char* message;
    };
    // Code 2 covers a channel or files that cannot be offered, code 4 an attempt that failed. For
    // files, the source's status picks the code and its message is passed on: NotSupported with
    // "virtual files" gives 2 and "virtual files", Failed with "gone" gives 4 and "gone".
    const Case cases[] = {
        { "written", ClipboardKind::System, nullptr, false, 0, "" },
        { "second channel", static_cast<ClipboardKind>(1), nullptr, false, 2, "Clipboard channel is unavailable." },
        { "files not exportable", ClipboardKind::System,
            MakeFailedTransferFileSource({ StorageStatus::NotSupported, "virtual files" }), false, 2, "virtual files" },
        { "files failed", ClipboardKind::System, MakeFailedTransferFileSource({ StorageStatus::Failed, "gone" }),
            false, 4, "gone" },
        { "held elsewhere", ClipboardKind::System, nullptr, true, 4, "The native clipboard write failed." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32Compat::Testing::ResetClipboard();
        ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_UNICODETEXT, {}, WideTextBytes(u"mine") } }));
        if (c.heldElsewhere) {
            ASSERT_TRUE(Win32Compat::Testing::HoldClipboardOpenElsewhere());
        }
        // The text is there in every row, also beside the failed file sources: files that cannot
        // be written refuse the whole write, and "new" is not placed alone.
        DataTransfer payload;
        payload.SetText("new");
        if (c.files) {
            payload.SetFileSource(c.files);
        }
        const ClipboardWriteResult result = clipboard->WriteData(c.kind, payload);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.message, c.message);
        // Must come before the read back, which would otherwise fail on the held clipboard.
        Win32Compat::Testing::ReleaseClipboardHeldElsewhere();
        const ClipboardReadResult read = ReadNow();
        ASSERT_EQ(read.Status, ClipboardReadStatus::Available);
        EXPECT_EQ(read.Data->GetText(), c.code == 0 ? "new" : "mine");
    }
}

TEST_F(Win32ClipboardTest, WriteTextAnswersWhetherTheTextWasWritten)
{
    EXPECT_FALSE(clipboard->WriteText(static_cast<ClipboardKind>(1), "x"));
    EXPECT_EQ(Win32Compat::Testing::ClipboardOpenAttempts(), 0u) << "the second channel never opens the clipboard";
    ASSERT_TRUE(clipboard->WriteText(ClipboardKind::System, "Scrivlet: 1.2.3\nOS: Windows"));
    EXPECT_EQ(ReadNow().Data->GetText(), "Scrivlet: 1.2.3\nOS: Windows");
}

TEST_F(Win32ClipboardTest, AClipboardHeldElsewhereFailsTheReadAfterEightAttemptsAndWritesAtOnce)
{
    ASSERT_TRUE(Win32Compat::Testing::HoldClipboardOpenElsewhere());
    EXPECT_EQ(ReadNow().Status, ClipboardReadStatus::Failed);
    EXPECT_EQ(Win32Compat::Testing::ClipboardOpenAttempts(), 8u);
    DataTransfer payload;
    payload.SetText("x");
    EXPECT_FALSE(clipboard->Write(ClipboardKind::System, payload));
    EXPECT_FALSE(clipboard->Clear(ClipboardKind::System));
    // The read made 8 attempts, then the write and the clear added one each: they run on the UI
    // thread and do not retry.
    EXPECT_EQ(Win32Compat::Testing::ClipboardOpenAttempts(), 10u);

    // Let go within the retry window, the read succeeds.
    Win32Compat::Testing::ReleaseClipboardHeldElsewhere();
    ASSERT_TRUE(Win32Compat::Testing::HoldClipboardOpenElsewhere(std::chrono::milliseconds(5)));
    // Empty and not Failed shows that an attempt got through; the refused write above placed
    // nothing that could be read.
    EXPECT_EQ(ReadNow().Status, ClipboardReadStatus::Empty);
}

TEST_F(Win32ClipboardTest, AWriteOfWhichNothingCanBePlacedKeepsTheUsersClipboard)
{
    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_UNICODETEXT, {}, WideTextBytes(u"mine") } }));
    // Windows raises this number when the clipboard changes, also when it is emptied. An equal
    // number later shows that the write gave up before EmptyClipboard, which the bytes alone would
    // not prove.
    const DWORD sequence = GetClipboardSequenceNumber();

    struct Case {
        const char* name;
        std::function<void(DataTransfer&)> fill;
    };
    const std::vector<Case> cases {
        { "files over their limits",
            [](DataTransfer& t) {
                t.SetText("also text");
                t.SetFileSource(MakeLocalTransferFileSource(std::vector<std::string>(4097, "/tmp/f")));
            } },
        { "only formats without a clipboard id",
            [](DataTransfer& t) { t.SetString(DataFormat(DataFormatKind::Standard, DataFormatValueKind::String, "Rtf"), "{}"); } },
        { "nothing at all", [](DataTransfer&) {} },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        DataTransfer payload;
        row.fill(payload);
        EXPECT_FALSE(clipboard->Write(ClipboardKind::System, payload));
        const auto content = Win32Compat::Testing::ReadClipboardContent();
        ASSERT_EQ(content.size(), 1u);
        EXPECT_EQ(content[0].bytes, WideTextBytes(u"mine"));
        EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
    }
}

TEST_F(Win32ClipboardTest, ChangesWhileANotificationIsPendingCollapseIntoOne)
{
    int emissions = 0;
    // Nobody listens yet: this change is not remembered.
    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_TEXT, {}, { 'a', 0 } } }));
    Subscription subscription = clipboard->ConnectChanged([&](ClipboardKind kind) {
        EXPECT_EQ(kind, ClipboardKind::System);
        ++emissions;
    });
    ASSERT_FALSE(subscription.IsEmpty());
    PumpOnce();
    EXPECT_EQ(emissions, 0);

    // Two changes with no pump between them leave one notification pending. The second pump below
    // would deliver a duplicate if one had been queued.
    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_TEXT, {}, { 'b', 0 } } }));
    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_TEXT, {}, { 'c', 0 } } }));
    PumpOnce();
    PumpOnce();
    EXPECT_EQ(emissions, 1);

    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_TEXT, {}, { 'd', 0 } } }));
    PumpOnce();
    PumpOnce();
    EXPECT_EQ(emissions, 2);

    // Assigning an empty subscription drops the old one and ends its callback, so the next change
    // leaves the count at 2.
    subscription = Subscription();
    ASSERT_TRUE(Win32Compat::Testing::SetForeignClipboardContent({ { CF_TEXT, {}, { 'e', 0 } } }));
    PumpOnce();
    PumpOnce();
    EXPECT_EQ(emissions, 2);
}

TEST_F(Win32ClipboardTest, AnEmptyCallbackSubscribesNothingAndRegistersNoListener)
{
    EXPECT_TRUE(clipboard->ConnectChanged({}).IsEmpty());
    // RemoveClipboardFormatListener returns FALSE for a window that is not registered, so this
    // fails if ConnectChanged had registered the wake window before looking at the callback.
    EXPECT_FALSE(RemoveClipboardFormatListener(backend.GetWakeWindow())) << "no listener was added";
}

TEST_F(Win32ClipboardTest, UiThreadOperationsThrowElsewhere)
{
    DataTransfer payload;
    payload.SetText("x");
    // The thread is joined at once, so the references to payload and clipboard stay valid while it
    // runs. Only std::logic_error is caught; another exception type would leave the thread
    // function and end the process.
    std::thread([&] {
        for (const std::function<void()>& call : std::vector<std::function<void()>> {
                 [&] { clipboard->Write(ClipboardKind::System, payload); },
                 [&] { clipboard->Clear(ClipboardKind::System); },
                 [&] { clipboard->ConnectChanged([](ClipboardKind) {}); },
             }) {
            try {
                call();
                ADD_FAILURE() << "no exception";
            } catch (const std::logic_error& error) {
                EXPECT_STREQ(error.what(), "Native clipboard ownership is UI-thread affine.");
            }
        }
    }).join();
}

TEST(Win32ClipboardWithoutBackend, ReportsFailureWhenTheOwnerWindowIsGone)
{
    Win32Compat::Testing::ResetClipboard();
    // The owner window is asked for through a callable, which gives null here. The operations must
    // fail before they open the clipboard: emptying it with a null owner would leave nobody owning
    // it, and SetClipboardData would then fail.
    const auto clipboard = std::make_shared<Win32Clipboard>(DispatcherHandle(), [] { return HWND(nullptr); });
    DataTransfer payload;
    payload.SetText("x");
    EXPECT_FALSE(clipboard->Write(ClipboardKind::System, payload));
    EXPECT_FALSE(clipboard->Clear(ClipboardKind::System));
    EXPECT_TRUE(clipboard->ConnectChanged([](ClipboardKind) {}).IsEmpty());
    EXPECT_EQ(Win32Compat::Testing::ClipboardOpenAttempts(), 0u);
}

// The read worker is held inside a read by a delayed format whose owner, a
// window of the test thread, renders only when the test pumps.
class Win32ClipboardQueueTest : public Win32ClipboardTest {
protected:
    Win32ClipboardQueueTest()
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &RenderingProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = u"Tovalin.Tests.ClipboardRenderer";
        // If an earlier test in the process registered the class, this call fails. The result is
        // not used, since CreateWindowExW only needs the class to exist.
        RegisterClassW(&windowClass);
        renderer = CreateWindowExW(0, u"Tovalin.Tests.ClipboardRenderer", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
            GetModuleHandleW(nullptr), nullptr);
        // Opening for the renderer window lets EmptyClipboard make it the owner, and the owner is
        // the window that WM_RENDERFORMAT is sent to. The null handle given to SetClipboardData
        // promises the format without its data.
        EXPECT_TRUE(OpenClipboard(renderer));
        EmptyClipboard();
        SetClipboardData(CF_UNICODETEXT, nullptr);
        CloseClipboard();
        // The OpenClipboard call above counts as an attempt too, so it is noted here and
        // subtracted in ReadAttempts.
        setUpAttempts = Win32Compat::Testing::ClipboardOpenAttempts();
    }
    ~Win32ClipboardQueueTest() override { DestroyWindow(renderer); }

    // Answers a request for the promised format. The reader has the clipboard open while it waits,
    // so the procedure calls SetClipboardData without opening it. The block must be movable memory
    // and unlocked by then; afterwards it belongs to the system and is not freed here.
    static LRESULT RenderingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != WM_RENDERFORMAT)
            return DefWindowProcW(window, message, wParam, lParam);
        const std::vector<std::uint8_t> text = WideTextBytes(u"rendered");
        const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size());
        std::memcpy(GlobalLock(block), text.data(), text.size());
        GlobalUnlock(block);
        SetClipboardData(static_cast<UINT>(wParam), block);
        return 0;
    }

    // Starts a read that the worker takes at once and cannot finish until
    // the test thread pumps its messages.
    AsyncOperation StartBlockedRead(std::optional<ClipboardReadResult>& result)
    {
        AsyncOperation operation
            = clipboard->ReadAsync(ClipboardKind::System, [&result](ClipboardReadResult read) { result = std::move(read); });
        // Yields instead of pumping, because pumping would render the format and let the read
        // finish. A count above 0 means the worker has taken this read, so later reads have to
        // queue.
        while (ReadAttempts() == 0)
            std::this_thread::yield();
        return operation;
    }

    std::uint64_t ReadAttempts() const { return Win32Compat::Testing::ClipboardOpenAttempts() - setUpAttempts; }

    HWND renderer = nullptr;
    std::uint64_t setUpAttempts = 0;
};

TEST_F(Win32ClipboardQueueTest, AReadCancelledBeforeItRunsNeverOpensTheClipboard)
{
    std::optional<ClipboardReadResult> first;
    AsyncOperation running = StartBlockedRead(first);
    bool cancelledDelivered = false;
    {
        AsyncOperation queued
            = clipboard->ReadAsync(ClipboardKind::System, [&](ClipboardReadResult) { cancelledDelivered = true; });
        // The worker is still stuck in the first read, so this one is cancelled before its turn
        // can come.
        queued.Cancel();
    }
    std::optional<ClipboardReadResult> last;
    AsyncOperation after
        = clipboard->ReadAsync(ClipboardKind::System, [&](ClipboardReadResult read) { last = std::move(read); });
    ASSERT_TRUE(PumpUntil([&] { return first.has_value() && last.has_value(); }));
    EXPECT_EQ(first->Status, ClipboardReadStatus::Available);
    EXPECT_EQ(first->Data->GetText(), "rendered");
    EXPECT_EQ(last->Status, ClipboardReadStatus::Available);
    EXPECT_FALSE(cancelledDelivered);
    // One attempt for the first read and one for the last; a third would mean that the cancelled
    // read was run.
    EXPECT_EQ(ReadAttempts(), 2u);
}

TEST_F(Win32ClipboardQueueTest, AReadBeyondThirtyTwoPendingFails)
{
    std::optional<ClipboardReadResult> first;
    AsyncOperation running = StartBlockedRead(first);
    // Sized once and not changed again, because each callback holds a reference to its element.
    // The blocked read is already running and takes no place in the queue, so the first 32 of
    // these fill it and the one at index 32 is refused.
    std::vector<std::optional<ClipboardReadResult>> results(33);
    std::vector<AsyncOperation> operations;
    for (std::optional<ClipboardReadResult>& result : results)
        operations.push_back(
            clipboard->ReadAsync(ClipboardKind::System, [&result](ClipboardReadResult read) { result = std::move(read); }));
    ASSERT_TRUE(PumpUntil([&] { return first.has_value() && results.back().has_value(); }));
    ASSERT_TRUE(PumpUntil([&] {
        return std::all_of(results.begin(), results.end(), [](const auto& result) { return result.has_value(); });
    }));
    for (std::size_t index = 0; index < 32; ++index)
        EXPECT_EQ(results[index]->Status, ClipboardReadStatus::Available) << index;
    EXPECT_EQ(results.back()->Status, ClipboardReadStatus::Failed);
    // The blocked read and the 32 queued ones make 33 attempts.
    EXPECT_EQ(ReadAttempts(), 33u) << "the refused read never opened it";
}

// Another program's copy offered for delayed rendering in three formats, each
// rendered only when a reader asks for it; the test thread renders it.
class Win32ClipboardTextReadTest : public Win32ClipboardTest {
protected:
    Win32ClipboardTextReadTest()
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &RenderingProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = u"Tovalin.Tests.ClipboardTextOwner";
        RegisterClassW(&windowClass);
        owner = CreateWindowExW(0, u"Tovalin.Tests.ClipboardTextOwner", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
            GetModuleHandleW(nullptr), nullptr);
        html = RegisterClipboardFormatW(u"HTML Format");
        picture = RegisterClipboardFormatW(u"PNG");
        Rendered().clear();
    }
    ~Win32ClipboardTextReadTest() override { DestroyWindow(owner); }

    // Stores the text first, because it becomes bytes only when WM_RENDERFORMAT arrives. The text
    // is promised between two other formats, and the log is cleared last so that it holds only
    // what the following read asks for.
    void Offer(std::u16string text)
    {
        Offered() = std::move(text);
        ASSERT_TRUE(OpenClipboard(owner));
        EmptyClipboard();
        for (const UINT format : { html, static_cast<UINT>(CF_UNICODETEXT), picture })
            SetClipboardData(format, nullptr);
        CloseClipboard();
        Rendered().clear();
    }

    ClipboardReadResult ReadText(std::size_t maxBytes)
    {
        std::optional<ClipboardReadResult> result;
        AsyncOperation operation = clipboard->ReadTextAsync(
            ClipboardKind::System, maxBytes, [&](ClipboardReadResult read) { result = std::move(read); });
        EXPECT_TRUE(PumpUntil([&] { return result.has_value(); }));
        return result.value_or(ClipboardReadResult {});
    }

    // Static, as the window procedure has no fixture instance to reach. The procedure runs on the
    // thread that created the window, which is also the one that uses these values, so no lock is
    // needed.
    static std::u16string& Offered()
    {
        static std::u16string text;
        return text;
    }
    static std::vector<UINT>& Rendered()
    {
        static std::vector<UINT> formats;
        return formats;
    }

    // Text for CF_UNICODETEXT, a few bytes for anything else.
    static LRESULT RenderingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != WM_RENDERFORMAT)
            return DefWindowProcW(window, message, wParam, lParam);
        const UINT format = static_cast<UINT>(wParam);
        Rendered().push_back(format);
        std::vector<std::uint8_t> bytes { 'x', 0 };
        if (format == CF_UNICODETEXT)
            bytes = WideTextBytes(Offered());
        const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        SetClipboardData(format, block);
        return 0;
    }

    HWND owner = nullptr;
    UINT html = 0;
    UINT picture = 0;
};

TEST_F(Win32ClipboardTextReadTest, APasteReadsOnlyTheTextAndOnlyAsMuchAsItAsks)
{
    // Blocks longer than the reader converts at once, one of them with a
    // surrogate pair split where a conversion ends.
    const std::u16string longRun(65535, u'a');
    const std::u16string euros(100000, u'\u20AC');
    struct Case {
        const char* what;
        std::u16string offered;
        std::size_t maxBytes;
        std::string expected;
        bool truncated;
    };
    const Case cases[] = {
        { "short", u"hello", 10, "hello", false },
        { "exactly the limit", u"hello", 5, "hello", false },
        { "one byte more", u"hello!", 5, "hello", true },
        { "cut before a split character", u"a\u20ACb", 3, "a", true },
        { "a pair is one character", u"\U0001F600x", 4, "\xF0\x9F\x98\x80", true },
        { "the text ends at its first 0", std::u16string(u"ab\0cd", 5), 10, "ab", false },
        { "a pair across windows", longRun + u"\U0001F600b", 1u << 20,
            std::string(65535, 'a') + "\xF0\x9F\x98\x80" "b", false },
        { "many windows cut", euros, 200000, [] {
              std::string kept;
              // A limit of 200000 bytes holds 66666 signs of three bytes, 199998 in all; the 2
              // bytes left over stay unused.
              for (int count = 0; count < 66666; ++count)
                  kept += "\xE2\x82\xAC";
              return kept;
          }(),
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Offer(c.offered);
        const ClipboardReadResult read = ReadText(c.maxBytes);
        ASSERT_EQ(read.Status, ClipboardReadStatus::Available);
        ASSERT_NE(read.Data, nullptr);
        EXPECT_TRUE(read.Data->GetText() == c.expected) << read.Data->GetText()->size() << " bytes";
        EXPECT_EQ(read.Data->Formats().size(), 1u);
        EXPECT_EQ(read.TextTruncated, c.truncated);
        // The owner was asked for its text alone.
        EXPECT_EQ(Rendered(), std::vector<UINT> { CF_UNICODETEXT });
    }

    // No text on offer: nothing is rendered and nothing read.
    ASSERT_TRUE(OpenClipboard(owner));
    // Removes the text left by the last row; otherwise the read would find it and return
    // Available.
    EmptyClipboard();
    SetClipboardData(html, nullptr);
    CloseClipboard();
    Rendered().clear();
    const ClipboardReadResult none = ReadText(10);
    EXPECT_EQ(none.Status, ClipboardReadStatus::Empty);
    EXPECT_EQ(none.Data, nullptr);
    // The promised html stays unrendered: the reader learned that there was no text without asking
    // for any data.
    EXPECT_TRUE(Rendered().empty());
}

} // namespace
