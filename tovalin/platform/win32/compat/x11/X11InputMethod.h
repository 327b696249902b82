#pragma once

// The desktop's input method server through XIM (xcb-imdkit): while the
// layer's focused window has an open input context, its top-level window's
// input context on the server has the focus and sees its keys first. The
// server's on-the-spot pre-edit becomes the layer's composition, its commits
// the composition's result, and the keys it hands back are typed as any
// other. Everything XIM runs on the event thread; other threads only ask it
// to look again (a client message to this client's own window).

#include "tovalin/platform/win32/compat/InputMethodDelivery.h"

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct _xcb_xim_t;
struct _xcb_im_preedit_draw_fr_t;
struct _xcb_im_reset_ic_reply_fr_t;

namespace Win32Compat::Internal {

class X11Desktop;

class X11InputMethod {
public:
    explicit X11InputMethod(X11Desktop& desktop);
    ~X11InputMethod();
    X11InputMethod(const X11InputMethod&) = delete;
    X11InputMethod& operator=(const X11InputMethod&) = delete;

    // Called on the event thread once every area exists, before the first event.
    void Start();
    // Called on the event thread; true when the event was this area's (the
    // server's messages, and keys the server sees first).
    bool HandleEvent(const xcb_generic_event_t* event);
    // Called on the event thread after every event, once the other areas
    // have seen it: a focus change has reached the layer by then.
    void AfterEvent();
    // Called on the event thread while it waits for events: how long until
    // a connection attempt or a request that got no answer starts over,
    // nothing while none is pending; and starting over when that time has come.
    std::optional<std::chrono::milliseconds> RetryDelay() const;
    void RetryIfDue();

    // Any thread: look again at the layer's input context (soon, on the event thread).
    void Changed();
    // Any thread: the program ended its composition; the server's pre-edit goes too.
    void CompositionEnded();

private:
    static void Opened(_xcb_xim_t* im, void* self);
    static void Created(_xcb_xim_t* im, std::uint16_t ic, void* self);
    static void EventMaskSet(_xcb_xim_t* im, std::uint16_t ic, std::uint32_t forward, std::uint32_t sync, void* self);
    static void KeyForwarded(_xcb_xim_t* im, std::uint16_t ic, xcb_key_press_event_t* event, void* self);
    static void Committed(_xcb_xim_t* im, std::uint16_t ic, std::uint32_t flag, char* text, std::uint32_t length,
        std::uint32_t* keysyms, std::size_t keysymCount, void* self);
    static void PreeditDrawn(_xcb_xim_t* im, std::uint16_t ic, _xcb_im_preedit_draw_fr_t* frame, void* self);
    static void PreeditDone(_xcb_xim_t* im, std::uint16_t ic, void* self);
    static void Disconnected(_xcb_xim_t* im, void* self);
    static void Answered(_xcb_xim_t* im, std::uint16_t ic, void* self);
    static void ResetAnswered(_xcb_xim_t* im, std::uint16_t ic, _xcb_im_reset_ic_reply_fr_t* reply, void* self);

    void Refresh();
    // The X window of the layer's window that types with an open context; none when there is none.
    xcb_window_t TargetWindow(const DesktopImeTarget& target) const;
    // Whether `window` is still the one that types, as the layer has it now.
    bool StillTyping(xcb_window_t window) const;
    // A press the server had when its window stopped typing: typed at its
    // window when the layer's keyboard went to another window meanwhile,
    // dropped when the keyboard is still there or the window's note ended
    // while it had the keyboard.
    void TypeLeftBehind(const xcb_key_press_event_t& key);
    // Whenever the layer is looked at: remembers the window that stopped
    // typing while it kept the keyboard (its context closed: a note ended
    // there), until it types again.
    void FollowTypingWindow(const DesktopImeTarget& target, xcb_window_t window);
    void StartOver();
    void Awaiting(bool reset);
    // Whether the layer is looked at again: not after a refusal.
    void AnswerCame(bool lookAgain);
    void ForgetContexts();
    void ConnectionAttempted(unsigned retries);
    void LeaveContext();
    void ShowPreedit();
    void EndPreedit();
    std::u16string Text(const char* bytes, std::size_t length) const;
    void Wake();

    X11Desktop& m_desktop;
    xcb_atom_t m_wakeAtom = XCB_ATOM_NONE;
    xcb_atom_t m_protocolAtom = XCB_ATOM_NONE;
    std::atomic<bool> m_refreshWanted { false };
    std::atomic<bool> m_resetWanted { false };

    // Event thread only.
    _xcb_xim_t* m_im = nullptr;
    bool m_open = false;
    // A server was announced and has not answered yet: by then the
    // connection starts over, `m_retries` times so far.
    std::optional<std::chrono::steady_clock::time_point> m_retryAt;
    unsigned m_retries = 0;
    bool m_focusChanged = false;
    // The X window that typed when the layer was last looked at, and the
    // last one whose note ended while it had the keyboard.
    xcb_window_t m_typingWindow = XCB_NONE;
    xcb_window_t m_endedWindow = XCB_NONE;
    // The input context and the X window it was made for; while one is
    // being made, m_creating names the window.
    std::uint16_t m_ic = 0;
    bool m_hasIc = false;
    xcb_window_t m_icWindow = XCB_NONE;
    xcb_window_t m_creating = XCB_NONE;
    // The library sends a request only once the one before it is answered,
    // and sends what it queued meanwhile only with a later request: one
    // request at a time, and the keys typed while it waits are held here
    // and forwarded once the answer came. An answer that never comes
    // starts the connection over at m_answerDue.
    std::optional<std::chrono::steady_clock::time_point> m_answerDue;
    // The request waited for is a reset: Debian's library (1.0.4) calls
    // back on none, so its reply is seen as it arrives. What the server
    // commits before it is the pre-edit the program ended: not typed again.
    bool m_awaitingReset = false;
    std::vector<xcb_key_press_event_t> m_heldKeys;
    std::unordered_map<xcb_window_t, std::uint16_t> m_contexts;
    bool m_focused = false;
    bool m_hasSpot = false;
    std::int16_t m_spotX = 0;
    std::int16_t m_spotY = 0;
    std::uint32_t m_forwardMask = XCB_EVENT_MASK_KEY_PRESS;
    // The pre-edit as the server drew it, one code point a unit, with its
    // caret; composing while the layer has it as a composition.
    std::u32string m_preedit;
    std::u32string m_preeditFeedback;
    std::uint32_t m_caret = 0;
    bool m_composing = false;
};

} // namespace Win32Compat::Internal
