/*
 * Drives drag and drop between Win32-style OLE windows and the X11 XDND protocol, in both
 * directions. Incoming drags come from X11DragSource, a second X connection whose Serve has to run
 * while the window's messages are pumped, because the target reads its data through selection
 * requests. Outgoing drags run DoDragDrop on the test's thread while another thread fakes the
 * pointer and keys, with a GTK process or the test's own window underneath. The recorders keep
 * what the COM callbacks saw, and the tests compare that with the XDND answers or the GTK log.
 */
#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/platform/win32/compat/x11/X11TestClient.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TemporaryDirectory.h"

#include "tovalin/platform/win32/compat/DesktopDragData.h"
#include "tovalin/platform/win32/compat/Ole2.h"
#include "tovalin/platform/win32/compat/WinClipboard.h"
#include "tovalin/platform/win32/compat/x11/X11SelectionFormats.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

using Win32Compat::Internal::X11SelectionFormats;

// A drop target that records what reaches it and takes what is allowed
// (or nothing, when refusing).
class X11DragDropRecorder final : public IDropTarget {
public:
    // Succeeds for IUnknown and IDropTarget and leaves *object untouched for other interfaces. The
    // reference it adds is balanced by the caller's Release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDropTarget))
            return E_NOINTERFACE;
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    // The count is bookkeeping: Release does not delete at zero, because the recorder is a member
    // of the fixture and lives exactly as long as it.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    // Narrows the offered effects to those in accepts, so COPY|MOVE (3) against MOVE (2) answers
    // 2. The text is read here, before any drop, which forces the source's data to be converted at
    // the start of the drag. The offered mask is saved before it is overwritten.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override
    {
        ++entered;
        textAtEnter = Text(data);
        allowedAtEnter = *effect;
        *effect = refuse ? DROPEFFECT_NONE : (*effect & accepts);
        return S_OK;
    }
    // Gives the same answer as DragEnter but records nothing, so the entered count and the text at
    // entry describe the start of a drag however often the pointer moves.
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override
    {
        *effect = refuse ? DROPEFFECT_NONE : (*effect & accepts);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        ++left;
        return S_OK;
    }
    // Does not look at refuse: a refused drag that still reached this point would raise the
    // dropped count, and the refusing cases check that it stays 0. Text and files are both tried,
    // since a source may offer either one.
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override
    {
        *effect &= accepts;
        ++dropped;
        droppedText = Text(data);
        droppedFiles.clear();
        if (const auto block = Block(data, CF_HDROP))
            droppedFiles = X11SelectionFormats::PathsOfDropFiles(*block).value_or(std::vector<std::u16string> {});
        return S_OK;
    }

    // Copies one format out of the data object as raw bytes. An empty optional means the format
    // could not be had, which differs from a block of no bytes.
    static std::optional<std::vector<std::uint8_t>> Block(IDataObject* data, UINT format)
    {
        FORMATETC request { static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
        STGMEDIUM medium {};
        if (data->GetData(&request, &medium) != S_OK)
            return std::nullopt;
        const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(medium.hGlobal));
        // GlobalSize is the size of the allocation, which may exceed what was written into it, so
        // callers have to find the end of their data themselves.
        std::vector<std::uint8_t> block(bytes, bytes + GlobalSize(medium.hGlobal));
        GlobalUnlock(medium.hGlobal);
        // GetData hands the medium to its caller, so it is released here, after the bytes were
        // copied and the handle unlocked.
        ReleaseStgMedium(&medium);
        return block;
    }
    // Returns empty text both when no text is offered and when the text is empty; the files case
    // and the silent source rely on the first.
    static std::u16string Text(IDataObject* data)
    {
        const auto block = Block(data, CF_UNICODETEXT);
        if (!block)
            return {};
        std::u16string text(block->size() / 2, u'\0');
        std::memcpy(text.data(), block->data(), text.size() * 2);
        // Cuts at the first NUL, dropping the terminator and any padding behind it. Without a NUL,
        // find gives npos and the whole block is kept.
        return text.substr(0, text.find(u'\0'));
    }

    std::atomic<ULONG> references { 0 };
    // Set before a drag enters, because DragEnter reads it for its first answer.
    bool refuse = false;
    DWORD accepts = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // The effects as offered, before refuse and accepts narrowed them; shows how the source's
    // action list was translated.
    DWORD allowedAtEnter = 0;
    int entered = 0;
    int left = 0;
    int dropped = 0;
    std::u16string textAtEnter;
    std::u16string droppedText;
    std::vector<std::u16string> droppedFiles;
};

// Leaves every message to the default handling: drops reach the test through the registered
// IDropTarget, not through this procedure.
LRESULT X11DragDropTestProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Another program dragging over the program's window: a second connection
// that owns XdndSelection, answers its conversions, and sends the XDND
// messages as a source does.
class X11DragSource {
public:
    // Maps each offered type name to the bytes handed out for it. A silent source owns the
    // selection and sends its messages like the others but leaves conversion requests unanswered.
    // The client is held by reference and has to outlive the source.
    X11DragSource(X11TestClient& client, std::map<std::string, std::string> offers, bool silent = false)
        : m_client(client)
        , m_offers(std::move(offers))
        , m_silent(silent)
    {
        xcb_connection_t* connection = client.Connection();
        m_window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, client.Root(), 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // The selection is owned before any XDND message goes out, so a target that reacts to
        // XdndEnter by asking for data finds an owner.
        xcb_set_selection_owner(connection, m_window, client.Atom("XdndSelection"), XCB_CURRENT_TIME);
        client.Sync();
    }
    // Destroying the owner window also gives up the selection, so the next source in a loop of
    // cases starts afresh.
    ~X11DragSource()
    {
        xcb_destroy_window(m_client.Connection(), m_window);
        m_client.Sync();
    }

    // The actions the source lists besides the one it asks for.
    void ListActions(const std::vector<const char*>& actions)
    {
        std::vector<xcb_atom_t> atoms;
        for (const char* action : actions)
            atoms.push_back(m_client.Atom(action));
        xcb_change_property(m_client.Connection(), XCB_PROP_MODE_REPLACE, m_window, m_client.Atom("XdndActionList"),
            XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()), atoms.data());
        m_client.Sync();
    }

    // Announces the offered types, in the map's sorted order. The second word carries protocol
    // version 5 in its top byte and, in bit 0, whether the types are in the XdndTypeList property:
    // 0x05000001 with the list, 0x05000000 without.
    void Enter(xcb_window_t target, bool typeList)
    {
        std::vector<xcb_atom_t> types;
        for (const auto& offer : m_offers)
            types.push_back(m_client.Atom(offer.first));
        std::uint32_t data[5] = { m_window, (5u << 24) | (typeList ? 1u : 0u), 0, 0, 0 };
        if (typeList) {
            xcb_change_property(m_client.Connection(), XCB_PROP_MODE_REPLACE, m_window,
                m_client.Atom("XdndTypeList"), XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(types.size()),
                types.data());
        } else {
            // The message has room for three types in words 2 to 4; unused places stay 0. An offer
            // of more types needs the list, as the files case with its four does.
            for (std::size_t index = 0; index < types.size() && index < 3; ++index)
                data[2 + index] = types[index];
        }
        Send(target, "XdndEnter", data);
    }
    // Packs root coordinates into one word, x in the high half and y in the low: (500, 350)
    // becomes 500 * 65536 + 350 = 32768350. Both have to be non-negative and fit 16 bits.
    void Position(xcb_window_t target, POINT point, const char* action)
    {
        const std::uint32_t data[5] = { m_window, 0, (static_cast<std::uint32_t>(point.x) << 16)
                | static_cast<std::uint32_t>(point.y), XCB_CURRENT_TIME, m_client.Atom(action) };
        Send(target, "XdndPosition", data);
    }
    void Leave(xcb_window_t target)
    {
        const std::uint32_t data[5] = { m_window, 0, 0, 0, 0 };
        Send(target, "XdndLeave", data);
    }
    // Sends the drop without checking that the last status accepted it, which lets a test see how
    // a refused drop is finished.
    void Drop(xcb_window_t target)
    {
        const std::uint32_t data[5] = { m_window, 0, XCB_CURRENT_TIME, 0, 0 };
        Send(target, "XdndDrop", data);
    }

    // Answers conversions; the XdndStatus and XdndFinished seen so far.
    void Serve()
    {
        xcb_connection_t* connection = m_client.Connection();
        // Drains what has arrived and returns without blocking, so it has to be called again and
        // again while a test waits. Each event is allocated by xcb and freed here.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // Events made with xcb_send_event arrive with the top bit set, so a client message
            // reads as 161 rather than 33 until the bit is masked off.
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_SELECTION_REQUEST && !m_silent)
                Convert(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            if (type == XCB_CLIENT_MESSAGE) {
                const auto& message = *reinterpret_cast<xcb_client_message_event_t*>(event);
                const std::string name = m_client.AtomName(message.type);
                // Both answers keep the accepted flag in bit 0 of word 1, but the action is in
                // word 4 of XdndStatus and in word 2 of XdndFinished.
                if (name == "XdndStatus")
                    statuses.push_back({ (message.data.data32[1] & 1) != 0, m_client.AtomName(message.data.data32[4]) });
                else if (name == "XdndFinished")
                    finished = Answer { (message.data.data32[1] & 1) != 0, m_client.AtomName(message.data.data32[2]) };
            }
            std::free(event);
        }
    }

    struct Answer {
        bool accepted = false;
        std::string action;
    };
    // Grows with each XdndStatus, so back() is the latest answer, while a later XdndFinished
    // replaces the one before. Neither is reset, which is why each case makes a new source.
    std::vector<Answer> statuses;
    std::optional<Answer> finished;

private:
    // Sends one 32-byte client message to the target window. With an empty event mask the X server
    // delivers it to the client that created that window.
    void Send(xcb_window_t target, const char* type, const std::uint32_t (&data)[5])
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = m_client.Atom(type);
        std::memcpy(message.data.data32, data, sizeof(data));
        char event[32] {};
        std::memcpy(event, &message, sizeof(message));
        xcb_send_event(m_client.Connection(), 0, target, XCB_EVENT_MASK_NO_EVENT, event);
        m_client.Sync();
    }
    // Answers one selection request: the data goes into the property the requestor named, then a
    // notify tells it to look. Both requests use one connection, so the property is in place when
    // the notify arrives.
    void Convert(const xcb_selection_request_event_t& request)
    {
        xcb_connection_t* connection = m_client.Connection();
        const auto offer = m_offers.find(m_client.AtomName(request.target));
        xcb_selection_notify_event_t notify {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.time = request.time;
        // A notify with no property means the conversion failed; this stays so for a type that was
        // not offered, and the requestor still gets its answer instead of waiting.
        notify.property = XCB_NONE;
        if (offer != m_offers.end()) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                request.target, 8, static_cast<std::uint32_t>(offer->second.size()), offer->second.data());
            notify.property = request.property;
        }
        // xcb_send_event reads 32 bytes whatever the event, and a selection notify is shorter, so
        // it is copied into a zeroed buffer of full size.
        char event[32] {};
        std::memcpy(event, &notify, sizeof(notify));
        xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
        xcb_flush(connection);
    }

    X11TestClient& m_client;
    std::map<std::string, std::string> m_offers;
    bool m_silent;
    xcb_window_t m_window = XCB_NONE;
};

// Fixture for drags onto the program's window: one popup with the recorder registered as its drop
// target, and a separate X connection to act as the other program.
class X11DragDropTest : public X11BridgeTest {
protected:
    // A window of 400 by 300 in screen coordinates; the point below is its centre, so small moves
    // around it stay inside.
    static constexpr RECT WindowRect { 300, 200, 700, 500 };
    static constexpr POINT Inside { 500, 350 };

    // Hides the base fixture's static method of the same name, so that one is called by hand.
    // X11DragSourceTest inherits this, so it runs for that suite too; the result of the
    // registration is not checked.
    static void SetUpTestSuite()
    {
        X11BridgeTest::SetUpTestSuite();
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &X11DragDropTestProcedure;
        windowClass.lpszClassName = u"X11DragDropTest";
        RegisterClassW(&windowClass);
    }

    // OLE is initialised before the drop target is registered, and the X window is looked up once
    // the window is shown. The closing Sync lets the client's requests settle before a test sends
    // its own.
    void SetUp() override
    {
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        window = CreateWindowExW(0, u"X11DragDropTest", u"", WS_POPUP, WindowRect.left, WindowRect.top,
            WindowRect.right - WindowRect.left, WindowRect.bottom - WindowRect.top, nullptr, nullptr, nullptr,
            nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        xWindow = X11TestClient::XWindowOf(window);
        ASSERT_NE(xWindow, static_cast<xcb_window_t>(XCB_NONE));
        ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
        client.Sync();
    }

    void TearDown() override
    {
        // SetUp may have stopped before the window was made, leaving it null. The target is
        // revoked while the window still exists.
        if (IsWindow(window)) {
            RevokeDragDrop(window);
            DestroyWindow(window);
        }
        OleUninitialize();
    }

    // Pumps the window's messages and the source's events in turn on one thread. Both are needed:
    // the program's read waits for the source's data, and the source waits for the program's
    // answers. Serving comes before the check, so done sees what has just arrived.
    bool Served(X11DragSource& source, const std::function<bool()>& done)
    {
        return PumpUntil([&] {
            source.Serve();
            return done();
        });
    }

    X11TestClient client;
    X11DragDropRecorder target;
    HWND window = nullptr;
    xcb_window_t xWindow = XCB_NONE;
};

// XdndAware is how a source finds out that a window speaks the protocol. One 32-bit atom is asked
// for, so a present property gives 4 bytes, and its value is the version, 5. The reply is
// malloc'ed by xcb, hence std::free.
TEST_F(X11DragDropTest, TheWindowSaysItTakesDrops)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(client.Connection(),
            xcb_get_property(client.Connection(), 0, xWindow, client.Atom("XdndAware"), XCB_ATOM_ATOM, 0, 1),
            nullptr),
        &std::free);
    ASSERT_TRUE(reply && xcb_get_property_value_length(reply.get()) == 4);
    EXPECT_EQ(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())), 5u);
}

// Runs whole drags from enter to finish, with the types in the message and in the list, and with a
// target that refuses. A refused drop still has to be answered by XdndFinished, with its accepted
// flag clear, or the source would wait for it.
TEST_F(X11DragDropTest, AnotherProgramsTextAndFilesDropOnTheWindowsTarget)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> offers;
        bool typeList;
        const char* action;
        bool refuse;
        std::u16string text;
        std::vector<std::u16string> files;
    };
    // The literals are split before the e because a hex escape takes every hex digit that follows.
    // From the URI list two paths are expected: the comment line and the http address are passed
    // over, and %20 becomes a space.
    const std::vector<Case> cases {
        { "text, types in the message", { { "UTF8_STRING", "Gr\xC3\xBC\xC3\x9F" "e" }, { "text/plain;charset=utf-8", "Gr\xC3\xBC\xC3\x9F" "e" } },
            false, "XdndActionCopy", false, u"Grüße", {} },
        { "files, moved, types in the list",
            { { "text/uri-list", "# comment\r\nfile:///tmp/a%20b.txt\r\nhttp://example.com/\r\nfile:///tmp/c\r\n" },
                { "x-private/one", "1" }, { "x-private/two", "2" }, { "x-private/three", "3" } },
            true, "XdndActionMove", false, u"", { u"/tmp/a b.txt", u"/tmp/c" } },
        { "refused", { { "UTF8_STRING", "no" } }, false, "XdndActionCopy", true, u"", {} },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The target is shared by all rows, so its answer and its drop records are set again
        // before the new source enters.
        target.refuse = row.refuse;
        target.dropped = 0;
        target.droppedText.clear();
        target.droppedFiles.clear();
        X11DragSource source(client, row.offers);
        source.Enter(xWindow, row.typeList);
        source.Position(xWindow, Inside, row.action);
        // The drop is sent after a first status arrived, since XDND has the source wait for the
        // target's answer to its position.
        ASSERT_TRUE(Served(source, [&] { return !source.statuses.empty(); })) << "no XdndStatus";
        EXPECT_EQ(source.statuses.back().accepted, !row.refuse);
        if (!row.refuse) {
            EXPECT_EQ(source.statuses.back().action, row.action);
            // The data was there for the target from the start of the drag.
            EXPECT_EQ(target.textAtEnter, row.text);
        }
        source.Drop(xWindow);
        ASSERT_TRUE(Served(source, [&] { return source.finished.has_value(); })) << "no XdndFinished";
        EXPECT_EQ(source.finished->accepted, !row.refuse);
        EXPECT_EQ(target.dropped, row.refuse ? 0 : 1);
        if (!row.refuse) {
            EXPECT_EQ(source.finished->action, row.action);
            EXPECT_EQ(target.droppedText, row.text);
            EXPECT_EQ(target.droppedFiles, row.files);
        }
    }
}

TEST_F(X11DragDropTest, ADragThatLeavesEndsAtTheTargetWithoutADrop)
{
    X11DragSource source(client, { { "UTF8_STRING", "gone" } });
    // Compared with the count before the drag rather than with 0, so the check is about this
    // drag's own leave.
    const int left = target.left;
    source.Enter(xWindow, false);
    source.Position(xWindow, Inside, "XdndActionCopy");
    ASSERT_TRUE(Served(source, [&] { return !source.statuses.empty(); }));
    source.Leave(xWindow);
    EXPECT_TRUE(Served(source, [&] { return target.left > left; }));
    EXPECT_EQ(target.dropped, 0);
}

// The source leaves the read of its text unanswered, so the status can come only after the read
// has given up. The test bounds the whole wait from below and each single stall of the thread from
// above.
TEST_F(X11DragDropTest, ASilentSourceCostsItsDragTheDeadlineButNeverTheWindowsThread)
{
    X11DragSource source(client, { { "UTF8_STRING", "never sent" } }, true);
    source.Enter(xWindow, false);
    source.Position(xWindow, Inside, "XdndActionCopy");
    // The window's thread runs its messages all the while the read waits.
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest {};
    const auto start = last;
    ASSERT_TRUE(Served(source, [&] {
        const auto now = std::chrono::steady_clock::now();
        // The condition runs on the window's thread between pumps, so a gap between two calls is
        // the time one pump held the thread. A read that blocked for its whole 1500 ms would show
        // as one gap of that length and break the limit of 1000.
        longest = std::max(longest, now - last);
        last = now;
        return !source.statuses.empty();
    })) << "no XdndStatus once the read gave up";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_LT(longest, std::chrono::milliseconds(1000));
    EXPECT_EQ(target.textAtEnter, u"");
    // Ended, so that the layer holds this fixture's target no longer.
    const int left = target.left;
    source.Leave(xWindow);
    EXPECT_TRUE(Served(source, [&] { return target.left > left; }));
}

TEST_F(X11DragDropTest, TheTargetChoosesAmongEveryActionTheSourceLists)
{
    // The source asks for a copy but lists a move too; the target takes
    // moves only.
    target.accepts = DROPEFFECT_MOVE;
    X11DragSource source(client, { { "UTF8_STRING", "either" } });
    // The list is on the source's window before XdndEnter goes out, so it is there whenever the
    // program reads it. XdndActionAsk has no drop effect of its own and adds nothing to the
    // allowed mask, which is expected to be COPY|MOVE.
    source.ListActions({ "XdndActionCopy", "XdndActionMove", "XdndActionAsk" });
    source.Enter(xWindow, false);
    source.Position(xWindow, Inside, "XdndActionCopy");
    ASSERT_TRUE(Served(source, [&] { return !source.statuses.empty(); })) << "no XdndStatus";
    EXPECT_EQ(target.allowedAtEnter, static_cast<DWORD>(DROPEFFECT_COPY | DROPEFFECT_MOVE));
    EXPECT_TRUE(source.statuses.back().accepted);
    // The offered mask 3 and the accepted 2 leave 2, a move, so the answer differs from the copy
    // that XdndPosition asked for. The finish has to name the same action.
    EXPECT_EQ(source.statuses.back().action, "XdndActionMove");
    source.Drop(xWindow);
    ASSERT_TRUE(Served(source, [&] { return source.finished.has_value(); })) << "no XdndFinished";
    EXPECT_TRUE(source.finished->accepted);
    EXPECT_EQ(source.finished->action, "XdndActionMove");
    EXPECT_EQ(target.droppedText, u"either");
}

// Another program that takes drops: a GTK 3 window (python3-gi), whose
// toolkit speaks XDND as a target. It logs what it sees, a line each:
// "ready", "motion <action taken, or none>", "leave", "hanging" and
// "received <target> <action> <text>". Modes: "text" takes UTF-8 text,
// "refuse" takes only PNG pictures, "hang" accepts but never finishes a drop.
constexpr const char* kGtkDropTargetScript = R"(
import sys, time
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk

log_path, mode, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
log = open(log_path, "a", buffering=1)
names = {Gdk.DragAction.COPY: "copy", Gdk.DragAction.MOVE: "move", Gdk.DragAction.LINK: "link"}
window = Gtk.Window(type=Gtk.WindowType.TOPLEVEL)
window.set_default_size(300, 300)
window.move(x, y)
if mode == "refuse":
    targets = [Gtk.TargetEntry.new("image/png", 0, 0)]
else:
    targets = [Gtk.TargetEntry.new("UTF8_STRING", 0, 0), Gtk.TargetEntry.new("text/plain;charset=utf-8", 0, 1)]
window.drag_dest_set(0, targets, Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK)

def on_motion(widget, context, px, py, t):
    if widget.drag_dest_find_target(context, None) is None:
        Gdk.drag_status(context, 0, t)
        log.write("motion none\n")
    else:
        Gdk.drag_status(context, context.get_suggested_action(), t)
        log.write("motion %s\n" % names.get(context.get_suggested_action(), "none"))
    return True

def on_drop(widget, context, px, py, t):
    if mode == "hang":
        log.write("hanging\n")
        time.sleep(3600)
    target = widget.drag_dest_find_target(context, None)
    if target is None:
        return False
    widget.drag_get_data(context, target, t)
    return True

def on_received(widget, context, px, py, data, info, t):
    action = context.get_selected_action()
    text = data.get_data().decode("utf-8", "replace")
    log.write("received %s %s %s\n" % (data.get_target().name(), names.get(action, "none"), text))
    Gtk.drag_finish(context, True, action == Gdk.DragAction.MOVE, t)

window.connect("drag-motion", on_motion)
window.connect("drag-drop", on_drop)
window.connect("drag-data-received", on_received)
window.connect("drag-leave", lambda *args: log.write("leave\n"))
window.connect("map-event", lambda *args: log.write("ready\n"))
window.show_all()
Gtk.main()
)";

// Runs the import once per process and keeps the outcome; exit status 0 means the bindings loaded.
// It uses the same interpreter path that later runs the script.
bool GtkForPythonAvailable()
{
    static const bool available = std::system("/usr/bin/python3 -c 'import gi; gi.require_version(\"Gtk\", \"3.0\"); "
                                              "from gi.repository import Gtk' > /dev/null 2>&1")
        == 0;
    return available;
}

// Runs the script in a process of its own and follows it through the log file, the one channel
// back to the test.
class X11GtkDropTarget {
public:
    // Starts at x = 1000, well right of the fixture's window, which ends at 700, so the two do not
    // overlap. Left and top are passed to the script, and 300 by 300 matches its default size; the
    // point below is the centre.
    static constexpr RECT Area { 1000, 200, 1300, 500 };
    static constexpr POINT Inside { 1150, 350 };

    explicit X11GtkDropTarget(const char* mode)
    {
        std::ofstream(m_folder.Path() / "target.py") << kGtkDropTargetScript;
        std::ofstream(m_folder.Path() / "log");
        // The process sits in an optional so that it starts after the script and an empty log were
        // written.
        m_process.emplace("/usr/bin/python3",
            std::vector<std::string> { (m_folder.Path() / "target.py").string(), (m_folder.Path() / "log").string(),
                mode, std::to_string(Area.left), std::to_string(Area.top) },
            std::vector<std::pair<std::string, std::string>> { { "NO_AT_BRIDGE", "1" }, { "GDK_BACKEND", "x11" } });
    }

    // Reads the whole file anew at each call, so lines the script added since the last call are
    // seen.
    std::vector<std::string> Lines() const
    {
        std::ifstream file(m_folder.Path() / "log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    // Lines from here on are the next drag's.
    void Mark() { m_mark = Lines().size(); }
    // With a mark of 3 and 5 lines, the last 2 are returned. The min keeps the erase within the
    // list should it be shorter than the mark.
    std::vector<std::string> LinesSinceMark() const
    {
        std::vector<std::string> lines = Lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(m_mark, lines.size())));
        return lines;
    }
    std::optional<std::string> LineStartingWith(const std::string& prefix) const
    {
        for (const std::string& line : LinesSinceMark()) {
            if (line.starts_with(prefix))
                return line;
        }
        return std::nullopt;
    }
    // Polls every 5 ms and gives up at the deadline. It pumps no messages, so during a drag it
    // belongs on the user's thread, not on the one in DoDragDrop.
    bool WaitFor(const std::string& prefix) const
    {
        const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
        while (!LineStartingWith(prefix)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    // Declared before the process, so it is destroyed after it and the script's folder outlasts
    // the process object.
    TemporaryDirectory m_folder;
    std::optional<ProgramProcess> m_process;
    std::size_t m_mark = 0;
};

// The program's drop source: the drag goes on while the left button is
// down, Escape cancels it.
class X11DragSourceRecorder final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDropSource))
            return E_NOINTERFACE;
        *object = static_cast<IDropSource*>(this);
        return S_OK;
    }
    // Fixed counts: the source is a fixture member and does not manage its own lifetime.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Escape is tested first, so it cancels even if the button was let go at the same time. Bit 0
    // of the key state is the left button: 0x0005 (button and Shift) goes on, 0x0004 (Shift alone)
    // drops.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keyState) override
    {
        if (escape)
            return DRAGDROP_S_CANCEL;
        return (keyState & 0x0001) != 0 ? S_OK : DRAGDROP_S_DROP;
    }
    // Runs on the dragging thread. The vector is filled there and read after the drag returned,
    // while the atomic copy is what the user's thread may poll meanwhile.
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override
    {
        feedback.push_back(effect);
        lastFeedback = effect;
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

    // Waits on another thread until the drag showed `effect`.
    bool WaitForFeedback(DWORD effect) const
    {
        // Running out of time returns false instead of waiting on, so the user's thread can still
        // let the button go and end the drag.
        const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
        while (lastFeedback != effect) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // None shown yet: no effect has this value.
    static constexpr DWORD NoFeedback = 0xFFFFFFFF;
    std::vector<DWORD> feedback;
    std::atomic<DWORD> lastFeedback { NoFeedback };
};

class X11DragSourceTest : public X11DragDropTest {
protected:
    // These two are key codes of the X server, for FakeKey; the button below is a virtual key, for
    // GetAsyncKeyState.
    static constexpr std::uint8_t EscapeKeycode = 9;
    static constexpr std::uint8_t ShiftKeycode = 50;
    static constexpr int LeftButtonKey = 0x01;

    void SetUp() override
    {
        X11DragDropTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be asked for before its window is used.
        if (HasFatalFailure())
            return;
        // The program's own window takes nothing unless a test says so: what
        // the drag shows is then the other program's answer.
        target.refuse = true;
        // The user clicked the program's window: it has the keyboard, and
        // the button stays down over it as the drag starts.
        xcb_set_input_focus(client.Connection(), XCB_INPUT_FOCUS_POINTER_ROOT, xWindow, XCB_CURRENT_TIME);
        PressOverWindow();
    }
    // Releases first, so that the press is a real change even if the button was still down from
    // the last drag. It then waits until the program sees the button down: a drag begun earlier
    // could take it as released and drop at once.
    void PressOverWindow()
    {
        client.FakeButton(1, false);
        client.FakeMotion(X11DragDropTest::Inside.x, X11DragDropTest::Inside.y);
        client.FakeButton(1, true);
        ASSERT_TRUE(PumpUntil([] { return LeftButtonDown(); })) << "the press did not reach the program";
    }
    static bool LeftButtonDown() { return (GetAsyncKeyState(LeftButtonKey) & 0x8000) != 0; }
    // The faked button and Shift are state of the X server, which outlives the test, so both are
    // let go and the release is seen before the window is destroyed.
    void TearDown() override
    {
        client.FakeButton(1, false);
        client.FakeKey(ShiftKeycode, false);
        PumpUntil([] { return !LeftButtonDown(); });
        X11DragDropTest::TearDown();
    }

    // Makes a zeroed block one character longer than the text, so it ends in a NUL: two characters
    // give 6 bytes. The caller releases the object.
    static IDataObject* TextData(std::u16string_view text)
    {
        std::vector<std::uint8_t> block((text.size() + 1) * 2, 0);
        std::memcpy(block.data(), text.data(), text.size() * 2);
        return new Win32Compat::Internal::DesktopDragData({ { CF_UNICODETEXT, std::move(block) } });
    }

    // Runs the program's drag while `user` (on a thread of its own, with a
    // connection of its own) moves the pointer and presses keys.
    struct DragResult {
        HRESULT result = E_FAIL;
        DWORD effect = 0;
        std::chrono::steady_clock::duration took {};
    };
    // DoDragDrop does not return until the drag ends, so the input has to come from another
    // thread, and the callback has to end the drag by letting the button go or pressing Escape.
    // The join keeps the borrowed callback valid and makes what it wrote readable afterwards.
    DragResult Drag(DWORD allowed, const std::function<void(X11TestClient&)>& user)
    {
        IDataObject* data = TextData(u"Gr\u00FC\u00DFe aus dem Programm");
        std::thread thread([&user] {
            X11TestClient hand;
            user(hand);
        });
        DragResult drag;
        const auto start = std::chrono::steady_clock::now();
        drag.result = DoDragDrop(data, &dropSource, allowed, &drag.effect);
        drag.took = std::chrono::steady_clock::now() - start;
        thread.join();
        data->Release();
        return drag;
    }

    // Moves in four steps, as a hand would, always reckoned from the centre of the fixture's
    // window and not from where the pointer is. Towards x = 1150 the steps are 662, 825, 987 and
    // 1150; multiplying before dividing makes the last one exact.
    static void MoveOver(X11TestClient& hand, POINT to)
    {
        for (int step = 1; step <= 4; ++step) {
            hand.FakeMotion(X11DragDropTest::Inside.x + (to.x - X11DragDropTest::Inside.x) * step / 4,
                X11DragDropTest::Inside.y + (to.y - X11DragDropTest::Inside.y) * step / 4);
        }
    }

    X11DragSourceRecorder dropSource;
};

// Checks that the allowed effects and the Shift key choose the action the other program sees, and
// that the same action comes back as the drag's effect. One GTK process serves all rows, so each
// row marks the log first.
TEST_F(X11DragSourceTest, TheProgramsDragDropsOnAnotherProgramWithTheActionOfItsEffects)
{
    if (!GtkForPythonAvailable())
        GTEST_SKIP() << "GTK 3 for python3 (python3-gi, gir1.2-gtk-3.0) is not installed";
    struct Case {
        const char* name;
        DWORD allowed;
        bool shift;
        const char* action;
        DWORD effect;
    };
    const Case cases[] = {
        { "copy or move, no keys: a copy", DROPEFFECT_COPY | DROPEFFECT_MOVE, false, "copy", DROPEFFECT_COPY },
        { "copy or move, Shift: a move", DROPEFFECT_COPY | DROPEFFECT_MOVE, true, "move", DROPEFFECT_MOVE },
        { "link only", DROPEFFECT_LINK, false, "link", DROPEFFECT_LINK },
    };
    X11GtkDropTarget other("text");
    ASSERT_TRUE(other.WaitFor("ready"));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        other.Mark();
        const DragResult drag = Drag(row.allowed, [&](X11TestClient& hand) {
            // Shift goes down before the pointer moves and comes up after the button, so it is
            // held over the target and at the drop.
            if (row.shift)
                hand.FakeKey(ShiftKeycode, true);
            MoveOver(hand, X11GtkDropTarget::Inside);
            // Let go once the other program's acceptance reached the drag.
            other.WaitFor("motion");
            dropSource.WaitForFeedback(row.effect);
            hand.FakeButton(1, false);
            if (row.shift)
                hand.FakeKey(ShiftKeycode, false);
        });
        EXPECT_EQ(drag.result, DRAGDROP_S_DROP);
        EXPECT_EQ(drag.effect, row.effect);
        const std::vector<std::string> lines = other.LinesSinceMark();
        // The text was given as UTF-16 and has to arrive as UTF-8. A missing line is an empty
        // optional, which equals no string.
        EXPECT_EQ(other.LineStartingWith("received"),
            std::string("received UTF8_STRING ") + row.action + " Gr\xC3\xBC\xC3\x9F" "e aus dem Programm");
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("motion ") + row.action), lines.end());
        // The source heard of the acceptance before the drop.
        EXPECT_NE(std::find(dropSource.feedback.begin(), dropSource.feedback.end(), row.effect),
            dropSource.feedback.end());
        dropSource.feedback.clear();
        // Without this, an effect left from the last drag could satisfy the next wait before the
        // new target had answered.
        dropSource.lastFeedback = X11DragSourceRecorder::NoFeedback;
        // The next drag starts from the program's window again.
        PressOverWindow();
    }
}

// Both rows end with no effect but with different results: letting go over a refusing target still
// counts as a drop for the source, while Escape cancels.
TEST_F(X11DragSourceTest, ARefusingTargetOrEscapeEndsTheDragWithoutADrop)
{
    if (!GtkForPythonAvailable())
        GTEST_SKIP() << "GTK 3 for python3 (python3-gi, gir1.2-gtk-3.0) is not installed";
    struct Case {
        const char* name;
        const char* mode;
        bool escape;
        HRESULT result;
    };
    const Case cases[] = {
        { "a target that takes no text", "refuse", false, DRAGDROP_S_DROP },
        { "Escape over a target that would take it", "text", true, DRAGDROP_S_CANCEL },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The mode is fixed when the script starts, so each row runs its own process with a fresh
        // log and needs no mark.
        X11GtkDropTarget other(row.mode);
        ASSERT_TRUE(other.WaitFor("ready"));
        const DragResult drag = Drag(DROPEFFECT_COPY | DROPEFFECT_MOVE, [&](X11TestClient& hand) {
            MoveOver(hand, X11GtkDropTarget::Inside);
            // The prefix fits "motion none" as well, so the wait ends for the refusing target too.
            other.WaitFor("motion");
            if (row.escape) {
                hand.FakeKey(EscapeKeycode, true);
                hand.FakeKey(EscapeKeycode, false);
            } else {
                hand.FakeButton(1, false);
            }
        });
        EXPECT_EQ(drag.result, row.result);
        EXPECT_EQ(drag.effect, static_cast<DWORD>(DROPEFFECT_NONE));
        // The target was left (XdndLeave), and took nothing.
        EXPECT_TRUE(other.WaitFor("leave"));
        EXPECT_FALSE(other.LineStartingWith("received"));
        // After Escape the button is still down; this lets it go and presses it again over the
        // program's window.
        PressOverWindow();
    }
}

// In this mode the script sleeps inside its drop handler, so it does not report the drop as
// finished. The drag has to give up by itself, and its effect is then none although the target had
// accepted a copy.
TEST_F(X11DragSourceTest, ATargetThatNeverFinishesCostsTheDropItsDeadlineWhileMessagesRun)
{
    if (!GtkForPythonAvailable())
        GTEST_SKIP() << "GTK 3 for python3 (python3-gi, gir1.2-gtk-3.0) is not installed";
    X11GtkDropTarget other("hang");
    ASSERT_TRUE(other.WaitFor("ready"));
    std::atomic<bool> posted { false };
    const DragResult drag = Drag(DROPEFFECT_COPY, [&](X11TestClient& hand) {
        MoveOver(hand, X11GtkDropTarget::Inside);
        other.WaitFor("motion");
        dropSource.WaitForFeedback(DROPEFFECT_COPY);
        hand.FakeButton(1, false);
        // The log line shows that the drop reached the target, so the message below is posted
        // during the wait for the finish.
        other.WaitFor("hanging");
        // Posted while the drag waits for the target: run by the drag's loop.
        posted = PostMessageW(window, WM_USER + 7, 0, 0) != FALSE;
    });
    EXPECT_EQ(drag.result, DRAGDROP_S_DROP);
    EXPECT_EQ(drag.effect, static_cast<DWORD>(DROPEFFECT_NONE));
    // The lower bound shows that the drag did wait for the target; the upper one shows that it
    // ended by its own deadline, long before the script's sleep of an hour.
    EXPECT_GE(drag.took, std::chrono::milliseconds(1500));
    EXPECT_LT(drag.took, X11TestPatience);
    EXPECT_TRUE(posted.load());
    MSG message {};
    // Looks for the posted message without removing it. Finding none, together with posted being
    // true, means it was taken from the queue while the drag waited.
    EXPECT_FALSE(PeekMessageW(&message, window, WM_USER + 7, WM_USER + 7, PM_NOREMOVE)) << "the drag ran no messages";
}

TEST_F(X11DragSourceTest, ADragBackOverTheProgramsOwnWindowDropsInTheProcess)
{
    // Out over the desktop (no drop target there) and back.
    target.refuse = false;
    const DragResult drag = Drag(DROPEFFECT_COPY, [&](X11TestClient& hand) {
        // (900, 700) is right of and below the window, which ends at (700, 500). Waiting for the
        // no-drop feedback makes sure the drag was seen to leave before the pointer turns back.
        MoveOver(hand, POINT { 900, 700 });
        dropSource.WaitForFeedback(DROPEFFECT_NONE);
        // The steps are reckoned from the window's centre, so the pointer jumps back inside at
        // once and goes through x = 505, 510, 515 and 520.
        MoveOver(hand, POINT { X11DragDropTest::Inside.x + 20, X11DragDropTest::Inside.y });
        dropSource.WaitForFeedback(DROPEFFECT_COPY);
        hand.FakeButton(1, false);
    });
    EXPECT_EQ(drag.result, DRAGDROP_S_DROP);
    EXPECT_EQ(drag.effect, static_cast<DWORD>(DROPEFFECT_COPY));
    // One drop, with the text intact, shows that the window's own target got the data although
    // source and target are the same program.
    EXPECT_EQ(target.dropped, 1);
    EXPECT_EQ(target.droppedText, u"Gr\u00FC\u00DFe aus dem Programm");
}

} // namespace
} // namespace Tovalin::Testing
