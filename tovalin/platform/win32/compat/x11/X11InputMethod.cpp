#include "tovalin/platform/win32/compat/x11/X11InputMethod.h"

#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/Imm.h"
#include "tovalin/platform/win32/compat/InputMethodDelivery.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11Keyboard.h"
#include "tovalin/platform/win32/compat/x11/X11Pointer.h"
#include "tovalin/platform/win32/compat/x11/X11Windows.h"

#include <xcb-imdkit/encoding.h>
#include <xcb-imdkit/imclient.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace Win32Compat::Internal {

namespace {

// The XIM server named by XMODIFIERS ("@im=fcitx"); null lets the library
// take the first server the root announces.
std::string InputMethodServerName()
{
    const char* modifiers = std::getenv("XMODIFIERS");
    if (modifiers == nullptr)
        return {};
    const std::string_view text(modifiers);
    constexpr std::string_view key = "@im=";
    const std::size_t start = text.find(key);
    if (start == std::string_view::npos)
        return {};
    const std::string_view rest = text.substr(start + key.size());
    return std::string(rest.substr(0, rest.find('@')));
}

std::u16string InputMethodUtf16(const std::u32string& text)
{
    std::u16string result;
    for (char32_t point : text) {
        if (point >= 0x10000) {
            point -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(point));
        }
    }
    return result;
}

std::u32string InputMethodCodePoints(const std::u16string& text)
{
    std::u32string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            result.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            result.push_back(unit);
        }
    }
    return result;
}

BYTE InputMethodAttribute(std::uint32_t feedback)
{
    // The server marks the clause being converted in reverse video.
    if ((feedback & XCB_XIM_REVERSE) != 0)
        return ATTR_TARGET_CONVERTED;
    if ((feedback & XCB_XIM_HIGHLIGHT) != 0)
        return ATTR_TARGET_NOTCONVERTED;
    return ATTR_INPUT;
}

// A server that announced itself may read its connection only once more
// arrives on it (fcitx5 does, when a client asks while it is starting): an
// attempt left unanswered this long starts over, a few times, each waiting
// twice as long as the one before.
constexpr std::chrono::milliseconds InputMethodConnectPatience(3000);
constexpr unsigned InputMethodConnectRetries = 4;

// Keys held while a request waits for its answer; a hand types far fewer.
constexpr std::size_t InputMethodHeldKeyLimit = 256;

X11InputMethod* InputMethodOf(void* self)
{
    return static_cast<X11InputMethod*>(self);
}

} // namespace

X11InputMethod::X11InputMethod(X11Desktop& desktop)
    : m_desktop(desktop)
{
}

X11InputMethod::~X11InputMethod()
{
    if (m_im != nullptr)
        xcb_xim_destroy(m_im);
}

void X11InputMethod::Start()
{
    m_wakeAtom = m_desktop.Atom("_TOVALIN_INPUT_METHOD");
    m_protocolAtom = m_desktop.Atom("_XIM_PROTOCOL");
    // Servers that speak no UTF-8 send compound text, whose converter needs
    // its tables first.
    xcb_compound_text_init();
    const std::string name = InputMethodServerName();
    m_im = xcb_xim_create(m_desktop.Connection(), m_desktop.ScreenNumber(), name.empty() ? nullptr : name.c_str());
    if (m_im == nullptr)
        return;
    xcb_xim_set_use_utf8_string(m_im, true);
    xcb_xim_im_callback callbacks {};
    callbacks.set_event_mask = &X11InputMethod::EventMaskSet;
    callbacks.forward_event = &X11InputMethod::KeyForwarded;
    callbacks.commit_string = &X11InputMethod::Committed;
    callbacks.preedit_draw = &X11InputMethod::PreeditDrawn;
    callbacks.preedit_done = &X11InputMethod::PreeditDone;
    callbacks.disconnected = &X11InputMethod::Disconnected;
    xcb_xim_set_im_callback(m_im, &callbacks, this);
    // Connects now or whenever a server appears on the root.
    if (xcb_xim_open(m_im, &X11InputMethod::Opened, true, this))
        ConnectionAttempted(0);
}

void X11InputMethod::ConnectionAttempted(unsigned retries)
{
    m_retries = retries;
    m_retryAt = std::chrono::steady_clock::now() + InputMethodConnectPatience * (1u << retries);
}

std::optional<std::chrono::milliseconds> X11InputMethod::RetryDelay() const
{
    std::optional<std::chrono::steady_clock::time_point> due = m_retryAt;
    if (m_answerDue && (!due || *m_answerDue < *due))
        due = m_answerDue;
    if (!due)
        return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

void X11InputMethod::RetryIfDue()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_answerDue && now >= *m_answerDue && m_im != nullptr) {
        StartOver();
        return;
    }
    if (!m_retryAt || now < *m_retryAt)
        return;
    m_retryAt.reset();
    if (m_open || m_im == nullptr)
        return;
    // Closing drops what the attempt had reached; opening asks the server
    // afresh, which wakes it to what it left unread too.
    xcb_xim_close(m_im);
    const bool trying = xcb_xim_open(m_im, &X11InputMethod::Opened, true, this);
    m_desktop.Flush();
    if (trying && m_retries + 1 < InputMethodConnectRetries)
        ConnectionAttempted(m_retries + 1);
}

void X11InputMethod::StartOver()
{
    // The library would hold every later request behind the unanswered
    // one for good: the connection starts over, the held keys are typed
    // as they are, and a key the server kept is up, as when it goes away.
    ForgetContexts();
    m_desktop.Keyboard().ReleaseKeysLetGo();
    xcb_xim_close(m_im);
    if (xcb_xim_open(m_im, &X11InputMethod::Opened, true, this))
        ConnectionAttempted(0);
    m_desktop.Flush();
}

void X11InputMethod::Changed()
{
    m_refreshWanted.store(true, std::memory_order_release);
    Wake();
}

void X11InputMethod::CompositionEnded()
{
    m_resetWanted.store(true, std::memory_order_release);
    Wake();
}

void X11InputMethod::Wake()
{
    if (m_wakeAtom == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_desktop.UtilityWindow();
    message.type = m_wakeAtom;
    // No event mask: the event goes to the window's own client, this one.
    xcb_send_event(m_desktop.Connection(), 0, message.window, XCB_EVENT_MASK_NO_EVENT,
        reinterpret_cast<const char*>(&message));
    m_desktop.Flush();
}

bool X11InputMethod::HandleEvent(const xcb_generic_event_t* event)
{
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_CLIENT_MESSAGE && m_wakeAtom != XCB_ATOM_NONE
        && reinterpret_cast<const xcb_client_message_event_t*>(event)->type == m_wakeAtom) {
        // A server without a pre-edit has nothing to drop (the program
        // cancels on every focus change, and the next requests wait behind
        // each reset); while a request waits, the reset waits for its answer.
        if (!m_answerDue && m_resetWanted.exchange(false, std::memory_order_acq_rel) && m_hasIc
            && (!m_preedit.empty() || m_composing)) {
            // The layer has ended the composition already; what the server
            // hands back with its reset is not typed again.
            m_preedit.clear();
            m_preeditFeedback.clear();
            m_composing = false;
            if (xcb_xim_reset_ic(m_im, m_ic, &X11InputMethod::ResetAnswered, this))
                Awaiting(true);
            m_desktop.Flush();
        }
        if (m_refreshWanted.exchange(false, std::memory_order_acq_rel))
            Refresh();
        return true;
    }
    if (m_im == nullptr)
        return false;
    // The library reads its own messages; it takes no const event.
    // Root property changes it watches for a server to appear are others' too.
    if (xcb_xim_filter_event(m_im, const_cast<xcb_generic_event_t*>(event))) {
        // A reply this short comes whole in the message, its major opcode first.
        if (type == XCB_CLIENT_MESSAGE && m_awaitingReset) {
            const auto& message = *reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message.type == m_protocolAtom && message.format == 8
                && message.data.data8[0] == XCB_XIM_RESET_IC_REPLY)
                AnswerCame(true);
        }
        if (type == XCB_CLIENT_MESSAGE || type == XCB_SELECTION_NOTIFY)
            return true;
        // The server list changed: the library tries the servers now.
        if (type == XCB_PROPERTY_NOTIFY && !m_open)
            ConnectionAttempted(0);
    }
    switch (type) {
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
        m_focusChanged = true;
        return false;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        const auto& key = *reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (!m_hasIc || !m_focused || key.event != m_icWindow)
            return false;
        const std::uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
        if ((m_forwardMask & mask) == 0)
            return false;
        // While a request waits the context is not looked at again: a key
        // that comes once its window no longer types (the note ended) goes
        // by the server, to where the focus is now.
        if (m_answerDue && !StillTyping(m_icWindow))
            return false;
        if (m_answerDue) {
            if (m_heldKeys.size() < InputMethodHeldKeyLimit) {
                m_heldKeys.push_back(key);
                return true;
            }
            // A server this far behind is given up on: the keys held go
            // first, in order, and this one after them.
            StartOver();
            return false;
        }
        xcb_key_press_event_t forwarded = key;
        if (!xcb_xim_forward_event(m_im, m_ic, &forwarded))
            return false;
        m_desktop.Flush();
        return true;
    }
    default:
        return false;
    }
}

void X11InputMethod::AfterEvent()
{
    RetryIfDue();
    if (!m_focusChanged)
        return;
    m_focusChanged = false;
    Refresh();
}

void X11InputMethod::Opened(_xcb_xim_t*, void* self)
{
    X11InputMethod& method = *InputMethodOf(self);
    method.m_open = true;
    method.m_retryAt.reset();
    method.Refresh();
}

void X11InputMethod::Disconnected(_xcb_xim_t*, void* self)
{
    // The server went away: keys go straight to the layer again, and a
    // server that comes back gets new contexts. The keys it held are lost,
    // a release among them, as an input method's crash on Windows leaves
    // no key down.
    X11InputMethod& method = *InputMethodOf(self);
    method.ForgetContexts();
    method.m_desktop.Keyboard().ReleaseKeysLetGo();
}

void X11InputMethod::ForgetContexts()
{
    const bool typing = m_hasIc && StillTyping(m_icWindow);
    m_open = false;
    m_hasIc = false;
    m_focused = false;
    m_icWindow = XCB_NONE;
    m_creating = XCB_NONE;
    m_contexts.clear();
    m_forwardMask = XCB_EVENT_MASK_KEY_PRESS;
    m_answerDue.reset();
    m_awaitingReset = false;
    EndPreedit();
    // Typed as they are, in order, while their window still types: no
    // server will see them now. Those of a note that ended meanwhile are
    // dropped, not taken as the canvas's keys; a release still goes up.
    for (const xcb_key_press_event_t& key : std::exchange(m_heldKeys, {})) {
        if (typing || (key.response_type & 0x7F) == XCB_KEY_RELEASE)
            m_desktop.Keyboard().HandleForwardedKey(key);
        else
            TypeLeftBehind(key);
    }
}

void X11InputMethod::Awaiting(bool reset)
{
    m_answerDue = std::chrono::steady_clock::now() + InputMethodConnectPatience;
    m_awaitingReset = reset;
}

void X11InputMethod::AnswerCame(bool lookAgain)
{
    m_answerDue.reset();
    m_awaitingReset = false;
    // Nothing is queued in the library now: each held key goes out at once,
    // while its window still types; else as the server's loss above.
    const bool typing = !m_heldKeys.empty() && StillTyping(m_heldKeys.front().event);
    for (const xcb_key_press_event_t& key : std::exchange(m_heldKeys, {})) {
        xcb_key_press_event_t forwarded = key;
        if (typing && m_hasIc && m_focused && key.event == m_icWindow && xcb_xim_forward_event(m_im, m_ic, &forwarded))
            continue;
        if (typing || (key.response_type & 0x7F) == XCB_KEY_RELEASE)
            m_desktop.Keyboard().HandleForwardedKey(key);
        else
            TypeLeftBehind(key);
    }
    if (m_resetWanted.load(std::memory_order_acquire))
        Wake();
    if (lookAgain)
        Refresh();
    m_desktop.Flush();
}

void X11InputMethod::Answered(_xcb_xim_t*, std::uint16_t, void* self)
{
    InputMethodOf(self)->AnswerCame(true);
}

void X11InputMethod::ResetAnswered(_xcb_xim_t*, std::uint16_t, _xcb_im_reset_ic_reply_fr_t*, void* self)
{
    // Newer libraries call back, before the reply is seen on its own.
    X11InputMethod& method = *InputMethodOf(self);
    if (method.m_awaitingReset)
        method.AnswerCame(true);
}

xcb_window_t X11InputMethod::TargetWindow(const DesktopImeTarget& target) const
{
    if (!target.open || target.topLevel == nullptr)
        return XCB_NONE;
    const std::optional<X11Windows::Record> record = m_desktop.Windows().Find(target.topLevel);
    return record ? record->xWindow : XCB_NONE;
}

bool X11InputMethod::StillTyping(xcb_window_t window) const
{
    return window != XCB_NONE && TargetWindow(DesktopInputMethodTarget()) == window;
}

void X11InputMethod::TypeLeftBehind(const xcb_key_press_event_t& key)
{
    // Where the keyboard still is, the note the key was typed for ended: its
    // letters are no tool keys of the canvas. Gone to another window, the
    // program moved it there while the server had the key (a hot key that
    // activates a window, then a letter typed at once): without a server the
    // key would have reached its own window first, and it still does, unless
    // its note ended there before the keyboard went. (Its context is no sign:
    // the program's windows close theirs as they lose the keyboard.)
    if (key.event == m_endedWindow)
        return;
    const HWND window = m_desktop.Windows().WindowOf(key.event);
    const DesktopImeTarget target = DesktopInputMethodTarget();
    if (window == nullptr || target.topLevel == nullptr)
        return;
    const std::optional<X11Windows::Record> now = m_desktop.Windows().Find(target.topLevel);
    if (!now || now->xWindow == key.event)
        return;
    m_desktop.Keyboard().HandleForwardedKey(key, window);
}

void X11InputMethod::FollowTypingWindow(const DesktopImeTarget& target, xcb_window_t window)
{
    if (window != XCB_NONE) {
        if (window == m_endedWindow)
            m_endedWindow = XCB_NONE;
    } else if (m_typingWindow != XCB_NONE && target.topLevel != nullptr) {
        const std::optional<X11Windows::Record> record = m_desktop.Windows().Find(target.topLevel);
        if (record && record->xWindow == m_typingWindow)
            m_endedWindow = m_typingWindow;
    }
    m_typingWindow = window;
}

void X11InputMethod::Refresh()
{
    if (m_im == nullptr || !m_open)
        return;
    const DesktopImeTarget target = DesktopInputMethodTarget();
    const xcb_window_t window = TargetWindow(target);
    // Followed while a request waits too: the window may stop typing meanwhile.
    FollowTypingWindow(target, window);
    if (m_answerDue)
        return;
    if (window == XCB_NONE) {
        if (m_hasIc && m_focused) {
            xcb_xim_unset_ic_focus(m_im, m_ic);
            m_focused = false;
            m_desktop.Flush();
        }
        EndPreedit();
        return;
    }
    xcb_point_t spot { 0, 0 };
    if (target.spot) {
        spot.x = static_cast<std::int16_t>(std::clamp<LONG>(target.spot->x, INT16_MIN, INT16_MAX));
        spot.y = static_cast<std::int16_t>(std::clamp<LONG>(target.spot->y, INT16_MIN, INT16_MAX));
    }
    if (m_hasIc && m_icWindow != window)
        LeaveContext();
    if (!m_hasIc) {
        if (const auto known = m_contexts.find(window); known != m_contexts.end()) {
            m_ic = known->second;
            m_hasIc = true;
            m_icWindow = window;
        }
    }
    if (!m_hasIc) {
        // On-the-spot: the server hands the pre-edit to the program to draw.
        std::uint32_t style = XCB_IM_PreeditCallbacks | XCB_IM_StatusNothing;
        xcb_xim_nested_list preedit = xcb_xim_create_nested_list(m_im, XCB_XIM_XNSpotLocation, &spot, nullptr);
        m_creating = window;
        if (xcb_xim_create_ic(m_im, &X11InputMethod::Created, this, XCB_XIM_XNInputStyle, &style,
                XCB_XIM_XNClientWindow, &window, XCB_XIM_XNFocusWindow, &window, XCB_XIM_XNPreeditAttributes,
                &preedit, nullptr))
            Awaiting(false);
        else
            m_creating = XCB_NONE;
        std::free(preedit.data);
        m_hasSpot = true;
        m_spotX = spot.x;
        m_spotY = spot.y;
        m_desktop.Flush();
        return;
    }
    if (!m_focused) {
        xcb_xim_set_ic_focus(m_im, m_ic);
        m_focused = true;
    }
    if (target.spot && (!m_hasSpot || spot.x != m_spotX || spot.y != m_spotY)) {
        xcb_xim_nested_list preedit = xcb_xim_create_nested_list(m_im, XCB_XIM_XNSpotLocation, &spot, nullptr);
        if (xcb_xim_set_ic_values(
                m_im, m_ic, &X11InputMethod::Answered, this, XCB_XIM_XNPreeditAttributes, &preedit, nullptr))
            Awaiting(false);
        std::free(preedit.data);
        m_hasSpot = true;
        m_spotX = spot.x;
        m_spotY = spot.y;
    }
    m_desktop.Flush();
}

void X11InputMethod::Created(_xcb_xim_t*, std::uint16_t ic, void* self)
{
    X11InputMethod& method = *InputMethodOf(self);
    // A server that made none answers 0: asked again only once the layer
    // or the X focus changes, not at once and for ever.
    const bool made = ic != 0;
    if (made) {
        method.m_ic = ic;
        method.m_hasIc = true;
        method.m_icWindow = method.m_creating;
        method.m_contexts[method.m_creating] = ic;
        method.m_focused = false;
    }
    method.m_creating = XCB_NONE;
    // The layer may have moved on while the server made the context.
    method.AnswerCame(made);
}

void X11InputMethod::LeaveContext()
{
    EndPreedit();
    if (m_focused)
        xcb_xim_unset_ic_focus(m_im, m_ic);
    m_hasIc = false;
    m_focused = false;
    m_icWindow = XCB_NONE;
    m_hasSpot = false;
    // Each window keeps its context for when it types again. A window gone
    // takes its context along: destroying one here would stall the
    // library's queue of requests (it sends nothing after the reply); the
    // server forgets a context with this connection.
    std::erase_if(m_contexts,
        [this](const auto& entry) { return m_desktop.Windows().WindowOf(entry.first) == nullptr; });
}

void X11InputMethod::EventMaskSet(_xcb_xim_t*, std::uint16_t, std::uint32_t forward, std::uint32_t, void* self)
{
    // One context at a time, and the mask may come before its creation is answered.
    InputMethodOf(self)->m_forwardMask = forward | XCB_EVENT_MASK_KEY_PRESS;
}

void X11InputMethod::KeyForwarded(_xcb_xim_t* im, std::uint16_t ic, xcb_key_press_event_t* event, void* self)
{
    // A key the server did not take: typed as any other. A release comes
    // back even when its window went meanwhile: the key is up, and a key the
    // layer kept down (Shift, Control) would change every key typed after.
    X11InputMethod& method = *InputMethodOf(self);
    // The server gives the focus to any context it reads a key for, and it
    // reads a key sent before the layer left that context only once its
    // answer to the one before came back: the focus goes back where the
    // layer has it, or the server keeps it for a window that left or is gone.
    if (!method.m_hasIc || !method.m_focused || ic != method.m_ic) {
        xcb_xim_unset_ic_focus(im, ic);
        if (method.m_hasIc && method.m_focused)
            xcb_xim_set_ic_focus(im, method.m_ic);
        method.m_desktop.Flush();
    }
    const bool press = (event->response_type & 0x7F) == XCB_KEY_PRESS;
    // A key the server kept while its window stopped typing: a note's that
    // ended is not the canvas's; a window's the program left is still its own.
    if (press && !method.StillTyping(event->event)) {
        method.TypeLeftBehind(*event);
        return;
    }
    method.m_desktop.Keyboard().HandleForwardedKey(*event);
}

std::u16string X11InputMethod::Text(const char* bytes, std::size_t length) const
{
    if (xcb_xim_get_encoding(m_im) == XCB_XIM_UTF8_STRING)
        return Detail::Utf8ToUtf16Lossy(std::string_view(bytes, length));
    std::size_t converted = 0;
    char* utf8 = xcb_compound_text_to_utf8(bytes, length, &converted);
    if (utf8 == nullptr)
        return {};
    std::u16string text = Detail::Utf8ToUtf16Lossy(std::string_view(utf8, converted));
    std::free(utf8);
    return text;
}

void X11InputMethod::Committed(_xcb_xim_t*, std::uint16_t, std::uint32_t flag, char* text, std::uint32_t length,
    std::uint32_t*, std::size_t, void* self)
{
    X11InputMethod& method = *InputMethodOf(self);
    if ((flag & XCB_XIM_LOOKUP_CHARS) == 0 || text == nullptr || length == 0 || method.m_awaitingReset)
        return;
    // Text for a window that no longer types is dropped with its keys.
    if (!method.m_hasIc || !method.StillTyping(method.m_icWindow))
        return;
    const std::u16string result = method.Text(text, length);
    if (result.empty())
        return;
    method.m_preedit.clear();
    method.m_preeditFeedback.clear();
    method.m_caret = 0;
    method.m_composing = false;
    method.m_desktop.Pointer().QueueIme({ DesktopImeInput::Kind::Commit, result, {}, 0 });
}

void X11InputMethod::PreeditDrawn(_xcb_xim_t*, std::uint16_t, _xcb_im_preedit_draw_fr_t* frame, void* self)
{
    X11InputMethod& method = *InputMethodOf(self);
    // Bit 0: no string; bit 1: no feedback.
    std::u32string inserted;
    if ((frame->status & 1) == 0 && frame->preedit_string != nullptr)
        inserted = InputMethodCodePoints(method.Text(reinterpret_cast<const char*>(frame->preedit_string),
            frame->length_of_preedit_string));
    std::u32string& preedit = method.m_preedit;
    std::u32string& feedback = method.m_preeditFeedback;
    // The server's offsets are its own to get right; out of range they are cut to the text.
    const std::size_t first = std::min<std::size_t>(frame->chg_first, preedit.size());
    const std::size_t length = std::min<std::size_t>(frame->chg_length, preedit.size() - first);
    preedit.replace(first, length, inserted);
    std::u32string marks(inserted.size(), 0);
    if ((frame->status & 2) == 0) {
        for (std::size_t i = 0; i < marks.size() && i < frame->feedback_array.size; ++i)
            marks[i] = static_cast<char32_t>(frame->feedback_array.items[i]);
    }
    feedback.replace(first, length, marks);
    method.m_caret = std::min<std::uint32_t>(frame->caret, static_cast<std::uint32_t>(preedit.size()));
    method.ShowPreedit();
}

void X11InputMethod::PreeditDone(_xcb_xim_t*, std::uint16_t, void* self)
{
    InputMethodOf(self)->EndPreedit();
}

void X11InputMethod::ShowPreedit()
{
    if (m_preedit.empty()) {
        EndPreedit();
        return;
    }
    const std::u16string text = InputMethodUtf16(m_preedit);
    std::vector<BYTE> attributes;
    for (std::size_t i = 0; i < m_preedit.size(); ++i) {
        const BYTE attribute = InputMethodAttribute(m_preeditFeedback[i]);
        attributes.push_back(attribute);
        if (m_preedit[i] >= 0x10000)
            attributes.push_back(attribute);
    }
    const LONG cursor = static_cast<LONG>(InputMethodUtf16(m_preedit.substr(0, m_caret)).size());
    // Behind the keys the server handed back before it, as they reach the window.
    m_desktop.Pointer().QueueIme({ DesktopImeInput::Kind::Composition, text, std::move(attributes), cursor });
    m_composing = true;
}

void X11InputMethod::EndPreedit()
{
    m_preedit.clear();
    m_preeditFeedback.clear();
    m_caret = 0;
    if (!m_composing)
        return;
    m_composing = false;
    m_desktop.Pointer().QueueIme({ DesktopImeInput::Kind::Cancel, {}, {}, 0 });
}

void DesktopBridge::InputMethodChanged()
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return;
    desktop->InputMethod().Changed();
}

void DesktopBridge::InputMethodCompositionEnded()
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return;
    desktop->InputMethod().CompositionEnded();
}

} // namespace Win32Compat::Internal
