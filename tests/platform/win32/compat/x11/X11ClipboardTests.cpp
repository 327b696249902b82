/*
 * Checks the program's clipboard service against other X clients: xclip, xsel and connections the
 * tests open themselves. The fixture's test thread plays the UI thread, and Pumped runs its
 * messages and dispatcher queue until a condition holds. CopyElsewhere makes another program the
 * owner and waits until the service has reported the change; Paste asks for one target from
 * outside, and Read goes through the service. The changed counter and the clipboard sequence
 * number are sampled before an action, so that only later changes satisfy a wait. The clipboard
 * manager's test stands apart, with its own server, session bus and child process.
 */
#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/platform/win32/compat/x11/X11StatusNotifierTestSupport.h"
#include "tests/support/ChildTestProcess.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/InertVisualRoot.h"
#include "tests/support/XvfbServer.h"

#include "tovalin/platform/IClipboard.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/platform/win32/compat/WinClipboard.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/services/datatransfer/DataTransfer.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

// A program's full path, none when the machine has no such program.
std::optional<std::string> X11ClipboardTool(const std::string& name)
{
    // Only these folders are searched, in this order, and not PATH; the first match wins.
    for (const char* folder : { "/usr/bin/", "/usr/local/bin/", "/bin/" }) {
        const std::string path = folder + name;
        if (std::filesystem::exists(path))
            return path;
    }
    return std::nullopt;
}

// What a shell command writes out; none when it fails or takes over a minute.
std::optional<std::string> X11ClipboardOutput(const std::string& command)
{
    // timeout takes a program and its arguments, so the command must begin with a program's name
    // and not with a shell assignment. When the minute is over it exits with a status other than
    // 0, which the check of pclose below turns into no output.
    FILE* pipe = popen(("timeout 60 " + command).c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string output;
    char buffer[65536];
    // Read by count and not by line, since a pasted picture has zero bytes in it.
    for (std::size_t read = 0; (read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, read);
    return pclose(pipe) == 0 ? std::optional<std::string>(output) : std::nullopt;
}

// Built from the range, so zero bytes stay in the string; the picture's bytes can then be written
// to a file and compared with a tool's output.
std::string X11ClipboardBytesText(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A PNG's signature and some bytes that are not text.
const std::vector<std::uint8_t> X11ClipboardPng { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0x0D, 0xFF, 0x00, 0x7F };

// The most memory the process has held since the peak was last reset, in KiB.
long X11ClipboardPeakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The line reads like "VmHWM:    1234 kB": the label's six characters are cut off, stol
        // skips the blanks and stops at the unit, giving 1234.
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    }
    return -1;
}

// Writing 5 to clear_refs makes the kernel set the peak back to what is resident now. The
// temporary stream closes within the statement, so the reset is done on return.
void X11ClipboardResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A window's stand-in that gives its text boxes the program's clipboard.
class X11ClipboardTextHost final : public Control, public InertVisualRoot, public ITextInputHost {
public:
    static std::shared_ptr<X11ClipboardTextHost> Create(std::shared_ptr<IClipboard> clipboard)
    {
        auto host = std::make_shared<X11ClipboardTextHost>();
        host->clipboard = std::move(clipboard);
        // The host is its own visual root, so boxes added to it are attached without a window. It
        // needs the finished shared object, hence the factory in place of a constructor.
        host->AttachToVisualRoot(host.get());
        return host;
    }
    ~X11ClipboardTextHost() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }
    // The only service given here for real; the other overrides return null or do nothing, which
    // is enough for a paste.
    std::shared_ptr<IClipboard> GetClipboard() override { return clipboard; }
    std::shared_ptr<IPlatformSettings> GetPlatformSettings() override { return nullptr; }
    void SetFocusedTextInputClient(TextInputClient*) override {}
    TextInputClient* GetFocusedTextInputClient() const override { return nullptr; }
    bool ShowTextContextMenu(TextInputClient&, Point) override { return false; }

    std::shared_ptr<IClipboard> clipboard;
};

// The program's clipboard service on the test thread beside xclip and xsel
// as the other programs, on the tests' private server.
class X11ClipboardTest : public X11BridgeTest {
protected:
    void SetUp() override
    {
        xclip = X11ClipboardTool("xclip");
        xsel = X11ClipboardTool("xsel");
        // A skip leaves clipboard null, and gtest still runs TearDown, which therefore checks it
        // before clearing.
        if (!xclip || !xsel)
            GTEST_SKIP() << "xclip and xsel are needed (the packages of the same names)";
        backend.AttachDispatcher(dispatcher.GetHandle());
        clipboard = backend.GetClipboard();
        // Counts every kind of clipboard alike. The callback writes to the fixture, so tests
        // compare the count with an earlier value and do not expect an exact number.
        changes = clipboard->ConnectChanged([this](ClipboardKind) { ++changed; });
    }

    void TearDown() override
    {
        // The other programs go, and the desktop's clipboard is left empty.
        copiers.clear();
        if (clipboard)
            clipboard->Clear(ClipboardKind::System);
        // Handles what the clearing put in the queue while the fixture's members still exist.
        Pump();
    }

    // One round of both queues: the thread's window messages first, then the callbacks posted to
    // this fixture's dispatcher. The base class's PumpUntil runs messages alone, so a result
    // posted to the dispatcher would stay queued there.
    void Pump()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        dispatcher.ProcessQueue();
    }

    // The condition is tested after each round and before the deadline, so work done in the last
    // round still counts, and even a timeout of zero gets one round.
    bool Pumped(const std::function<bool()>& done, std::chrono::milliseconds timeout = X11TestPatience)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            Pump();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The callback writes to a local by reference, so result is declared before the operation and
    // outlives it. A timeout is recorded as a failure and gives a default result.
    ClipboardReadResult Read()
    {
        std::optional<ClipboardReadResult> result;
        AsyncOperation operation
            = clipboard->ReadAsync(ClipboardKind::System, [&](ClipboardReadResult read) { result = std::move(read); });
        EXPECT_TRUE(Pumped([&] { return result.has_value(); }));
        return result.value_or(ClipboardReadResult {});
    }

    std::filesystem::path File(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = folder.Path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Another program copies: xclip (or xsel) stays until it loses the
    // clipboard; the copy is there once the program hears of it.
    void CopyElsewhere(const std::string& target, const std::string& bytes, bool withXsel = false)
    {
        const std::filesystem::path file = File("copied", bytes);
        // Only a change the desktop made counts: the program's own copies
        // before may still be on their way to the listener.
        const DWORD sequence = GetClipboardSequenceNumber();
        const int before = changed;
        if (withXsel) {
            // The shell is there for the redirection. With exec the tool takes the shell's place,
            // so the process kept in copiers is the clipboard's owner itself, and --nodetach keeps
            // it from moving to the background. xsel is given no target, so that argument has no
            // effect here.
            copiers.push_back(std::make_unique<ProgramProcess>("/bin/sh",
                std::vector<std::string> { "-c", "exec " + *xsel + " --nodetach --clipboard --input < '" + file.string() + "'" },
                std::vector<std::pair<std::string, std::string>> {}));
        } else {
            // -quiet keeps xclip in the foreground, as --nodetach does for xsel; otherwise it
            // would fork and the process held here would end at once.
            copiers.push_back(std::make_unique<ProgramProcess>("/bin/sh",
                std::vector<std::string> { "-c", "exec " + *xclip + " -quiet -selection clipboard -t '" + target
                        + "' -i '" + file.string() + "' > /dev/null" },
                std::vector<std::pair<std::string, std::string>> {}));
        }
        // Both must move: the sequence number shows that the layer saw the new owner, the counter
        // that the service has told its listener.
        ASSERT_TRUE(Pumped([&] { return GetClipboardSequenceNumber() != sequence && changed > before; }))
            << "no WM_CLIPBOARDUPDATE for the copy";
    }

    std::optional<std::string> Paste(const std::string& target)
    {
        // Blocks the test thread until xclip ends, with no pumping meanwhile. When the program
        // itself owns the clipboard, its answer must therefore come without the help of this
        // thread.
        return X11ClipboardOutput(*xclip + " -o -selection clipboard -t '" + target + "'");
    }

    std::optional<std::string> xclip;
    std::optional<std::string> xsel;
    TemporaryDirectory folder;
    // Members are destroyed from the last to the first: the copiers go before the folder their
    // input lies in, the subscription before the clipboard it listens to, and the backend before
    // the dispatcher attached to it.
    Dispatcher dispatcher;
    Platform::Win32::Win32PlatformBackend backend;
    std::shared_ptr<IClipboard> clipboard;
    Subscription changes;
    int changed = 0;
    std::vector<std::unique_ptr<ProgramProcess>> copiers;
};

TEST_F(X11ClipboardTest, TheProgramsCopiesArePastedByOtherPrograms)
{
    const std::filesystem::path note = File("note b\xC3\xA4r.txt", "x");
    DataTransfer payload;
    payload.SetText("Diagnostics \xE2\x80\x94 caf\xC3\xA9\n");
    payload.SetHtml("<p>caf\xC3\xA9</p>");
    payload.SetBytes(DataFormat::Png(), X11ClipboardPng);
    ASSERT_TRUE(clipboard->Write(ClipboardKind::System, payload));

    struct Case {
        const char* target;
        std::string expected;
    };
    // STRING is Latin-1: the \xC3\xA9 of the UTF-8 text becomes the single byte \xE9, and the
    // dash, which Latin-1 does not have, becomes a question mark. The UTF-8 targets and the HTML
    // must come through byte for byte.
    const std::vector<Case> cases {
        { "UTF8_STRING", "Diagnostics \xE2\x80\x94 caf\xC3\xA9\n" },
        { "text/plain;charset=utf-8", "Diagnostics \xE2\x80\x94 caf\xC3\xA9\n" },
        { "STRING", "Diagnostics ? caf\xE9\n" },
        { "text/html", "<p>caf\xC3\xA9</p>" },
        { "image/png", X11ClipboardBytesText(X11ClipboardPng) },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.target);
        EXPECT_EQ(Paste(test.target), test.expected);
    }
    const std::optional<std::string> targets = Paste("TARGETS");
    ASSERT_TRUE(targets);
    // A plain substring search, so the order of the targets and any further ones make no
    // difference.
    for (const char* target : { "TARGETS", "TIMESTAMP", "UTF8_STRING", "text/html", "image/png" })
        EXPECT_NE(targets->find(target), std::string::npos) << target;
    EXPECT_EQ(X11ClipboardOutput(*xsel + " --clipboard --output"), "Diagnostics \xE2\x80\x94 caf\xC3\xA9\n");

    // A file list goes as file URIs.
    DataTransfer files;
    files.SetFileSource(MakeLocalTransferFileSource({ note.string() }));
    ASSERT_TRUE(clipboard->Write(ClipboardKind::System, files));
    // The blank becomes %20, the two bytes of the umlaut become %C3%A4, and the line ends in CR
    // LF. The folder's path is put in unescaped, so it must hold no characters that a URI would
    // escape.
    EXPECT_EQ(Paste("text/uri-list"),
        "file://" + folder.Path().string() + "/note%20b%C3%A4r.txt\r\n");
}

TEST_F(X11ClipboardTest, OtherProgramsCopiesArePastedAndTellTheProgramOfTheChange)
{
    const std::filesystem::path picture = File("picture.png", X11ClipboardBytesText(X11ClipboardPng));
    struct Case {
        const char* what;
        std::string target;
        std::string bytes;
        bool withXsel;
        std::function<void(const DataTransfer&)> check;
    };
    // The cases share one clipboard, and each copy takes it from the copier before. The target is
    // left empty for xsel, which is not passed one.
    const std::vector<Case> cases {
        { "text from xclip", "UTF8_STRING", "na\xC3\xAFve \xF0\x9F\x98\x80", false,
            [](const DataTransfer& read) { EXPECT_EQ(read.GetText(), "na\xC3\xAFve \xF0\x9F\x98\x80"); } },
        { "text from xsel", "", "from xsel", true,
            [](const DataTransfer& read) { EXPECT_EQ(read.GetText(), "from xsel"); } },
        { "HTML", "text/html", "<b>bold</b>", false,
            [](const DataTransfer& read) { EXPECT_EQ(read.GetHtml(), "<b>bold</b>"); } },
        { "PNG", "image/png", X11ClipboardBytesText(X11ClipboardPng), false,
            [](const DataTransfer& read) { EXPECT_EQ(read.GetBytes(DataFormat::Png()), X11ClipboardPng); } },
        { "files", "text/uri-list", "file://" + picture.string() + "\r\n", false,
            [&picture](const DataTransfer& read) {
                // An ASSERT leaves only this lambda, and it guards the value, which is read only
                // on success. The expected path is the plain one, without the scheme or the line
                // end of the URI list.
                const auto paths = read.GetNativeFilePaths();
                ASSERT_EQ(paths.status, StorageStatus::Success);
                EXPECT_EQ(*paths.value, std::vector<std::string> { picture.string() });
            } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        CopyElsewhere(test.target, test.bytes, test.withXsel);
        // The data belongs to a program outside the layer, so there is no window handle to report
        // as owner.
        EXPECT_EQ(GetClipboardOwner(), nullptr);
        const ClipboardReadResult read = Read();
        ASSERT_EQ(read.Status, ClipboardReadStatus::Available);
        test.check(*read.Data);
    }
}

TEST_F(X11ClipboardTest, TheProgramLosesTheClipboardWhenAnotherProgramCopies)
{
    DataTransfer payload;
    payload.SetText("ours");
    ASSERT_TRUE(clipboard->Write(ClipboardKind::System, payload));
    // The first half of the handover: the program's own window is the owner until xclip copies.
    ASSERT_NE(GetClipboardOwner(), nullptr);
    ASSERT_EQ(Paste("UTF8_STRING"), "ours");

    CopyElsewhere("UTF8_STRING", "theirs");
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_EQ(Paste("UTF8_STRING"), "theirs");
    const ClipboardReadResult read = Read();
    ASSERT_EQ(read.Status, ClipboardReadStatus::Available);
    EXPECT_EQ(read.Data->GetText(), "theirs");

    // The other program ends: its data goes with it.
    const int before = changed;
    // The count is taken before this line, since the change comes when the X server drops the
    // selection of a client that has gone. Nobody owns the clipboard then, so the read finds it
    // empty rather than seeing the old text again.
    copiers.clear();
    ASSERT_TRUE(Pumped([&] { return changed > before; }));
    EXPECT_EQ(Read().Status, ClipboardReadStatus::Empty);
}

TEST_F(X11ClipboardTest, LargeDataGoesInIncrChunksBothWays)
{
    std::string large;
    const std::string line = "Ten megabytes of text, \xC3\xA9t\xC3\xA9 compris, line after line.\n";
    // Adds whole lines until 10,485,760 bytes are reached: at 55 bytes a line that is 190,651
    // lines, or 10,485,805 bytes.
    while (large.size() < (10u << 20))
        large += line;

    DataTransfer payload;
    payload.SetText(large);
    ASSERT_TRUE(clipboard->Write(ClipboardKind::System, payload));
    const std::optional<std::string> pasted = Paste("UTF8_STRING");
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->size(), large.size());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts on a failure; the
    // sizes above give the useful hint.
    EXPECT_TRUE(*pasted == large);

    // The extra character tells xclip's text from the program's own copy, so reading back a stale
    // one would fail.
    CopyElsewhere("UTF8_STRING", large + "!");
    const ClipboardReadResult read = Read();
    ASSERT_EQ(read.Status, ClipboardReadStatus::Available);
    const std::optional<std::string> text = read.Data->GetText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), large.size() + 1);
    EXPECT_TRUE(*text == large + "!");
}

TEST_F(X11ClipboardTest, AHugeCopyIsPastedOnlyAsFarAsABoxHoldsAndNeverReadWhole)
{
    // 64 MiB from xclip, in INCR chunks; two- and three-byte characters, so
    // that a cut at a byte count falls inside one.
    const std::string line = "Sixty-four megabytes, \xC3\xA9t\xC3\xA9 \xE2\x82\xAC, line after line.\n";
    std::string large;
    // Room for one line beyond 64 MiB, because the last append may pass the mark; the loop then
    // does not reallocate.
    large.reserve((64u << 20) + line.size());
    while (large.size() < (64u << 20))
        large += line;
    CopyElsewhere("UTF8_STRING", large);

    // A note's box: a million characters at most, "hello" already in it.
    constexpr std::int32_t noteLength = 1048576;
    const auto host = X11ClipboardTextHost::Create(clipboard);
    const auto box = std::make_shared<TextBox>();
    host->AddVisualChild(box);
    // The expected text keeps its line breaks, so the box has to accept them.
    box->SetAcceptsReturn(true);
    box->SetMaxLength(noteLength);
    box->SetText("hello");
    // An empty selection after "hello", so the paste is added behind it and replaces nothing.
    box->SetCaretAndSelection({ 5, 5, 5 });
    int cut = 0;
    box->AddHandler(
        TextBox::PasteTruncatedEvent(), [&cut](LogicalObject&, RoutedEventArgs&) { ++cut; }, box.get(),
        RoutingStrategies::Direct | RoutingStrategies::Bubble, false);
    // Every character of the line is one cluster: the box keeps the first
    // ones up to its length.
    std::size_t keptBytes = 0;
    // Steps over one character at a time: one byte, then any continuation bytes (10xxxxxx). It
    // starts at 5 for "hello", leaving 1,048,571 characters. A line has 46 characters in 50 bytes,
    // so 22,795 lines and one more character fit, and keptBytes ends at 1,139,751, on a
    // character's first byte.
    for (std::int32_t characters = 5; characters < noteLength; ++characters) {
        do
            ++keptBytes;
        while ((static_cast<unsigned char>(large[keptBytes]) & 0xC0) == 0x80);
    }

    // The 64 MiB string of the test is resident already. Resetting here makes it part of the
    // starting value, and without the reset an earlier, higher peak could hide what the paste
    // adds.
    X11ClipboardResetPeak();
    const long peakBefore = X11ClipboardPeakKiB();
    box->Paste();
    // The test thread stands in for the window's: it answers while the
    // worker takes the text from xclip.
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longestStall {};
    ASSERT_TRUE(Pumped(
        [&] {
            // Called once in each round of Pumped, so the longest gap between two calls is the
            // longest time the thread was held up, including the round's own short sleep.
            const auto now = std::chrono::steady_clock::now();
            longestStall = std::max(longestStall, now - last);
            last = now;
            return !box->HasPendingClipboardRead();
        },
        std::chrono::seconds(60)));
    // Taken before the comparisons below, whose own strings would count towards the peak.
    const long growthKiB = X11ClipboardPeakKiB() - peakBefore;

    EXPECT_TRUE(box->Text() == "hello" + large.substr(0, keptBytes))
        << box->Text().size() << " bytes, " << keptBytes + 5 << " expected";
    EXPECT_EQ(cut, 1) << "the paste is told as cut";
    // Read whole, the text alone would hold 64 MiB here and twice that as UTF-16. The sanitizers'
    // shadow memory and quarantine count as resident too, so the bound holds in the plain build only.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(growthKiB, 64 * 1024) << "the paste's peak memory grew by " << growthKiB << " KiB";
#endif
    // A paste that waited for the whole transfer on this thread would show up as one long gap.
    EXPECT_LT(longestStall, std::chrono::seconds(2));
    RecordProperty("PeakGrowthKiB", static_cast<int>(growthKiB));
    host->RemoveVisualChild(box);

    // The next copy pastes whole: nothing of the transfer left behind
    // reaches it.
    CopyElsewhere("UTF8_STRING", "after the flood");
    const ClipboardReadResult after = Read();
    ASSERT_EQ(after.Status, ClipboardReadStatus::Available);
    const std::string afterText = after.Data->GetText().value_or("");
    // Only the first 40 bytes go into the message, since leftovers of the transfer could be
    // megabytes long.
    EXPECT_TRUE(afterText == "after the flood") << afterText.size() << " bytes: " << afterText.substr(0, 40);
}

TEST_F(X11ClipboardTest, ATextReadUnderALimitLeavesTheWholeTextToOtherReaders)
{
    CopyElsewhere("UTF8_STRING", "caf\xC3\xA9 au lait, sans sucre");
    std::optional<ClipboardReadResult> limited;
    // The limit of 4 counts bytes: "caf" takes three and the next character two (\xC3\xA9), so the
    // cut would fall inside it and moves back to 3. Counted in characters, all of the word would
    // have fitted.
    AsyncOperation operation = clipboard->ReadTextAsync(
        ClipboardKind::System, 4, [&](ClipboardReadResult read) { limited = std::move(read); });
    ASSERT_TRUE(Pumped([&] { return limited.has_value(); }));
    ASSERT_EQ(limited->Status, ClipboardReadStatus::Available);
    EXPECT_EQ(limited->Data->GetText(), "caf") << "cut before the split character";
    EXPECT_TRUE(limited->TextTruncated);

    // A second, unlimited read must ask again or hold the full text; being served the shortened
    // one would fail here.
    const ClipboardReadResult whole = Read();
    ASSERT_EQ(whole.Status, ClipboardReadStatus::Available);
    EXPECT_EQ(whole.Data->GetText(), "caf\xC3\xA9 au lait, sans sucre");
}

TEST_F(X11ClipboardTest, ASilentOwnerCostsAPasteItsDeadlineButNeverTheUiThread)
{
    // Another client takes the clipboard and never reads its events.
    xcb_connection_t* silent = Server().Connect();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(silent)).data;
    // The client needs a window, because a selection is owned by a window and not by a connection.
    const xcb_window_t window = xcb_generate_id(silent);
    xcb_create_window(silent, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> clipboardAtom(
        xcb_intern_atom_reply(silent, xcb_intern_atom(silent, 0, 9, "CLIPBOARD"), nullptr), &std::free);
    ASSERT_TRUE(clipboardAtom);
    // Lets changes still on their way arrive before the two values are sampled.
    Pump();
    const DWORD sequence = GetClipboardSequenceNumber();
    const int before = changed;
    xcb_set_selection_owner(silent, window, clipboardAtom->atom, XCB_CURRENT_TIME);
    // xcb only buffers requests; without the flush the server might not hear of the new owner, and
    // the wait below would run out.
    xcb_flush(silent);
    ASSERT_TRUE(Pumped([&] { return GetClipboardSequenceNumber() != sequence && changed > before; }));

    std::optional<ClipboardReadResult> result;
    AsyncOperation operation
        = clipboard->ReadAsync(ClipboardKind::System, [&](ClipboardReadResult read) { result = std::move(read); });
    // The UI thread goes on with its work while the read waits on the worker.
    bool ran = false;
    dispatcher.GetHandle().Post([&ran] { ran = true; });
    // Ends on whichever comes first. The two checks after it then prove the order: the posted work
    // ran while the read was still open.
    ASSERT_TRUE(Pumped([&] { return ran || result.has_value(); }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(result.has_value());
    // The silent client still owns the clipboard, so the read has to give up by itself, and within
    // the patience of this wait.
    ASSERT_TRUE(Pumped([&] { return result.has_value(); }));
    EXPECT_NE(result->Status, ClipboardReadStatus::Available);

    // The owner goes; the clipboard is empty again.
    const int beforeEnd = changed;
    // Closing the connection destroys the client's window, and with it the ownership; the count is
    // sampled beforehand so the change cannot be missed.
    xcb_disconnect(silent);
    ASSERT_TRUE(Pumped([&] { return changed > beforeEnd; }));
}

TEST_F(X11ClipboardTest, AMultipleRequestIsAnsweredPairByPair)
{
    DataTransfer payload;
    payload.SetText("several at once");
    ASSERT_TRUE(clipboard->Write(ClipboardKind::System, payload));
    // A requestor of its own making, since xclip and xsel ask for one
    // target at a time.
    xcb_connection_t* requestor = Server().Connect();
    // Creates the atom if the server does not know it yet, as with the TEST_ names; a failed
    // request gives XCB_NONE.
    const auto atom = [requestor](const std::string& name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(requestor,
                xcb_intern_atom(requestor, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr),
            &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_NONE);
    };
    const xcb_window_t window = xcb_generate_id(requestor);
    xcb_create_window(requestor, XCB_COPY_FROM_PARENT, window,
        xcb_setup_roots_iterator(xcb_get_setup(requestor)).data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t list = atom("TEST_MULTIPLE");
    const xcb_atom_t text = atom("TEST_TEXT");
    // Text; a picture not on the clipboard; MULTIPLE within MULTIPLE; and an
    // odd atom at the end, which pairs with nothing.
    const std::vector<xcb_atom_t> pairs { atom("UTF8_STRING"), text, atom("image/png"), atom("TEST_PICTURE"),
        atom("MULTIPLE"), atom("TEST_NESTED"), atom("UTF8_STRING") };
    // The request's arguments: seven atoms of 32 bits, read as target and property in turn. The
    // same property is named in the conversion below and is rewritten with the outcome.
    xcb_change_property(requestor, XCB_PROP_MODE_REPLACE, window, list, atom("ATOM_PAIR"), 32,
        static_cast<std::uint32_t>(pairs.size()), pairs.data());
    xcb_convert_selection(requestor, window, atom("CLIPBOARD"), atom("MULTIPLE"), list, XCB_CURRENT_TIME);
    xcb_flush(requestor);
    std::optional<xcb_atom_t> answered;
    const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
    // Only the requestor's connection is polled here; the program's thread pumps nothing, so
    // MULTIPLE too must be answered without it. After a timeout answered stays empty and fails the
    // check that follows.
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(requestor)) {
            // A selection's owner sends this event through SendEvent, which sets the top bit: 31
            // arrives as 159, and the mask gives 31 again.
            if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY)
                answered = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
            std::free(event);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(answered, list) << "MULTIPLE was not answered";
    // Copies the bytes out before the reply is freed. The length of 1024 counts units of four
    // bytes, so up to 4096 bytes are read; a missing property gives an empty vector.
    const auto property = [&](xcb_atom_t name) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                requestor, xcb_get_property(requestor, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr),
            &std::free);
        const auto* bytes = reply ? static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get())) : nullptr;
        return reply ? std::vector<std::uint8_t>(bytes, bytes + xcb_get_property_value_length(reply.get()))
                     : std::vector<std::uint8_t> {};
    };
    const std::vector<std::uint8_t> answer = property(list);
    // Whole atoms only: the expected six take 24 bytes.
    std::vector<xcb_atom_t> converted(answer.size() / 4);
    std::memcpy(converted.data(), answer.data(), converted.size() * 4);
    // A pair that could not be converted has its property replaced by XCB_NONE while its target
    // stays, which is how the picture and the nested MULTIPLE are refused without spoiling the
    // text. The odd seventh atom is gone from the answer.
    EXPECT_EQ(converted,
        (std::vector<xcb_atom_t> { pairs[0], text, pairs[2], XCB_NONE, pairs[4], XCB_NONE }));
    EXPECT_EQ(X11ClipboardBytesText(property(text)), "several at once");
    xcb_disconnect(requestor);
}

// The child: a program on a server of its own that copies text and ends.
TEST(X11ClipboardManagerChild, CopiesAndEnds)
{
    // An ordinary run of all tests comes by here too and must not end in the exit below.
    if (ChildTestRole() != "x11-clipboard-manager")
        GTEST_SKIP() << "Runs only as the child of the clipboard manager test.";
    Dispatcher dispatcher;
    Platform::Win32::Win32PlatformBackend backend;
    backend.AttachDispatcher(dispatcher.GetHandle());
    const std::shared_ptr<IClipboard> clipboard = backend.GetClipboard();
    DataTransfer payload;
    // The literal is split because e is a hexadecimal digit and would otherwise be read as part of
    // the escape \x9F.
    payload.SetText("Kept after the program ended: Gr\xC3\xBC\xC3\x9F" "e");
    payload.SetHtml("<b>kept</b>");
    ASSERT_TRUE(clipboard->Write(ClipboardKind::System, payload));
    // Ends the process in the middle of the test: exit handlers and static destructors run, but
    // the dispatcher, backend and clipboard above are not destroyed. If the write fails, the
    // ASSERT returns first and gtest ends with a status other than 0, which the parent notices.
    std::exit(0);
}

// The clipboard manager of the Xfce settings daemon (xfsettingsd, with the
// configuration daemon it reads) on a private server and session bus: what
// the program left on the clipboard when it ended is still pasted.
TEST(X11ClipboardManagerTest, TheProgramsCopyOutlivesItThroughTheClipboardManager)
{
    // The child is the same test program, so it must not start this test over again.
    if (ChildTestRole())
        GTEST_SKIP();
    const std::string settingsDaemon = "/usr/bin/xfsettingsd";
    const std::string configurationDaemon = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd";
    const std::optional<std::string> xclip = X11ClipboardTool("xclip");
    if (!std::filesystem::exists(settingsDaemon) || !std::filesystem::exists(configurationDaemon) || !xclip)
        GTEST_SKIP() << "xfsettingsd and xfconfd (xfce4-settings, xfconf) and xclip are needed";
    // A server of its own: the settings daemon changes the desktop's
    // settings, which the other tests' server must keep.
    XvfbServer server(1024, 768);
    // The server, bus and home folder are declared before the daemons that use them and so are
    // destroyed after them.
    X11TestSessionBus bus;
    TemporaryDirectory home;
    std::vector<std::pair<std::string, std::string>> environment = ProgramUserFolders(home.Path());
    environment.emplace_back("DISPLAY", server.Display());
    environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    environment.emplace_back("NO_AT_BRIDGE", "1");
    ProgramProcess configuration(configurationDaemon, {}, environment);
    // The configuration daemon is on the bus before the settings daemon asks.
    sd_bus* watcher = bus.Connect();
    const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
    // The call fails as long as nobody holds the name on the bus. Running out of time is not
    // reported here: it shows in the check for the manager below, whose wait shares this deadline.
    while (sd_bus_get_name_creds(watcher, "org.xfce.Xfconf", 0, nullptr) < 0
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sd_bus_unref(watcher);
    // There is no window manager on this server, so the daemon is told not to wait for one.
    ProgramProcess settings(settingsDaemon, { "--disable-wm-check" }, environment);
    xcb_connection_t* connection = server.Connect();
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> manager(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 17, "CLIPBOARD_MANAGER"), nullptr),
        &std::free);
    ASSERT_TRUE(manager);
    // A clipboard manager makes itself known by owning the CLIPBOARD_MANAGER selection, so an
    // owner there means it is ready to take over a copy.
    const auto managerOwner = [&] {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, manager->atom), nullptr),
            &std::free);
        return reply ? reply->owner : static_cast<xcb_window_t>(XCB_NONE);
    };
    while (managerOwner() == XCB_NONE && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(managerOwner(), static_cast<xcb_window_t>(XCB_NONE)) << "the clipboard manager did not start";

    // The child test does not use the fixture that starts a server and sets these variables, so
    // they are handed to it here.
    ChildTestProcess child("X11ClipboardManagerChild.CopiesAndEnds", "x11-clipboard-manager",
        { { "DISPLAY", server.Display() }, { "TOVALIN_COMPAT_DESKTOP", "x11" } });
    // The child must have ended before the first paste; from then on only the manager can supply
    // the data.
    ASSERT_EQ(child.Wait(X11TestPatience), 0);
    // Run through env because X11ClipboardOutput puts timeout in front, which would take a bare
    // DISPLAY= for the program's name. The setting holds for xclip alone and leaves this process's
    // DISPLAY as it is.
    const std::string read = "env DISPLAY=" + server.Display() + " " + *xclip + " -o -selection clipboard -t ";
    EXPECT_EQ(X11ClipboardOutput(read + "UTF8_STRING"), "Kept after the program ended: Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(X11ClipboardOutput(read + "text/html"), "<b>kept</b>");
    xcb_disconnect(connection);
}

} // namespace
} // namespace Tovalin::Testing
