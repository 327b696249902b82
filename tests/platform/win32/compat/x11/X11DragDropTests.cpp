#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/platform/win32/compat/x11/X11TestClient.h"

#include "tovalin/platform/win32/compat/Ole2.h"
#include "tovalin/platform/win32/compat/WinClipboard.h"
#include "tovalin/platform/win32/compat/x11/X11SelectionFormats.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

using Win32Compat::Internal::X11SelectionFormats;

// A drop target that records what reaches it and takes what is allowed
// (or nothing, when refusing).
class X11DragDropRecorder final : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDropTarget))
            return E_NOINTERFACE;
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override
    {
        ++entered;
        textAtEnter = Text(data);
        *effect = refuse ? DROPEFFECT_NONE : *effect;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override
    {
        *effect = refuse ? DROPEFFECT_NONE : *effect;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        ++left;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD*) override
    {
        ++dropped;
        droppedText = Text(data);
        droppedFiles.clear();
        if (const auto block = Block(data, CF_HDROP))
            droppedFiles = X11SelectionFormats::PathsOfDropFiles(*block).value_or(std::vector<std::u16string> {});
        return S_OK;
    }

    static std::optional<std::vector<std::uint8_t>> Block(IDataObject* data, UINT format)
    {
        FORMATETC request { static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
        STGMEDIUM medium {};
        if (data->GetData(&request, &medium) != S_OK)
            return std::nullopt;
        const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(medium.hGlobal));
        std::vector<std::uint8_t> block(bytes, bytes + GlobalSize(medium.hGlobal));
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
        return block;
    }
    static std::u16string Text(IDataObject* data)
    {
        const auto block = Block(data, CF_UNICODETEXT);
        if (!block)
            return {};
        std::u16string text(block->size() / 2, u'\0');
        std::memcpy(text.data(), block->data(), text.size() * 2);
        return text.substr(0, text.find(u'\0'));
    }

    std::atomic<ULONG> references { 0 };
    bool refuse = false;
    int entered = 0;
    int left = 0;
    int dropped = 0;
    std::u16string textAtEnter;
    std::u16string droppedText;
    std::vector<std::u16string> droppedFiles;
};

LRESULT X11DragDropTestProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Another program dragging over the program's window: a second connection
// that owns XdndSelection, answers its conversions, and sends the XDND
// messages as a source does.
class X11DragSource {
public:
    X11DragSource(X11TestClient& client, std::map<std::string, std::string> offers, bool silent = false)
        : m_client(client)
        , m_offers(std::move(offers))
        , m_silent(silent)
    {
        xcb_connection_t* connection = client.Connection();
        m_window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, client.Root(), 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(connection, m_window, client.Atom("XdndSelection"), XCB_CURRENT_TIME);
        client.Sync();
    }
    ~X11DragSource()
    {
        xcb_destroy_window(m_client.Connection(), m_window);
        m_client.Sync();
    }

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
            for (std::size_t index = 0; index < types.size() && index < 3; ++index)
                data[2 + index] = types[index];
        }
        Send(target, "XdndEnter", data);
    }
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
    void Drop(xcb_window_t target)
    {
        const std::uint32_t data[5] = { m_window, 0, XCB_CURRENT_TIME, 0, 0 };
        Send(target, "XdndDrop", data);
    }

    // Answers conversions; the XdndStatus and XdndFinished seen so far.
    void Serve()
    {
        xcb_connection_t* connection = m_client.Connection();
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_SELECTION_REQUEST && !m_silent)
                Convert(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            if (type == XCB_CLIENT_MESSAGE) {
                const auto& message = *reinterpret_cast<xcb_client_message_event_t*>(event);
                const std::string name = m_client.AtomName(message.type);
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
    std::vector<Answer> statuses;
    std::optional<Answer> finished;

private:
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
        notify.property = XCB_NONE;
        if (offer != m_offers.end()) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                request.target, 8, static_cast<std::uint32_t>(offer->second.size()), offer->second.data());
            notify.property = request.property;
        }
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

class X11DragDropTest : public X11BridgeTest {
protected:
    static constexpr RECT WindowRect { 300, 200, 700, 500 };
    static constexpr POINT Inside { 500, 350 };

    static void SetUpTestSuite()
    {
        X11BridgeTest::SetUpTestSuite();
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &X11DragDropTestProcedure;
        windowClass.lpszClassName = u"X11DragDropTest";
        RegisterClassW(&windowClass);
    }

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
        if (IsWindow(window)) {
            RevokeDragDrop(window);
            DestroyWindow(window);
        }
        OleUninitialize();
    }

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
        target.refuse = row.refuse;
        target.dropped = 0;
        target.droppedText.clear();
        target.droppedFiles.clear();
        X11DragSource source(client, row.offers);
        source.Enter(xWindow, row.typeList);
        source.Position(xWindow, Inside, row.action);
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
    const int left = target.left;
    source.Enter(xWindow, false);
    source.Position(xWindow, Inside, "XdndActionCopy");
    ASSERT_TRUE(Served(source, [&] { return !source.statuses.empty(); }));
    source.Leave(xWindow);
    EXPECT_TRUE(Served(source, [&] { return target.left > left; }));
    EXPECT_EQ(target.dropped, 0);
}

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
        longest = std::max(longest, now - last);
        last = now;
        return !source.statuses.empty();
    })) << "no XdndStatus once the read gave up";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_LT(longest, std::chrono::milliseconds(1000));
    EXPECT_EQ(target.textAtEnter, u"");
}

} // namespace
} // namespace Tovalin::Testing
