#pragma once

// A real desktop beneath the layer. With DISPLAY naming an X server and
// TOVALIN_COMPAT_DESKTOP not "virtual", the layer's top-level windows, their
// pixels and input, the displays, hot keys, desktop capture, desktop windows,
// notification icons and launches go through that server (x11/); otherwise
// every call here answers that no desktop is connected and the layer keeps
// its virtual desktop.
//
// Callers hold no lock of the layer (window manager, GDI, hooks, shell) while
// calling in: the bridge's event thread calls back into the layer, which takes
// those locks.

#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/ShellTesting.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Win32Compat::Internal::DesktopBridge {

// Connects on the first call (an unreachable server falls back to the virtual
// desktop with one line on standard error); false on the virtual desktop.
bool Connected();

// ---- Windows (x11/X11Windows) ----------------------------------------------

// A window's state that the desktop shows changed: shown or hidden, moved or
// sized, styles, owner, title or icons. The bridge reads the window and makes
// its X window match; windows that stay in process are ignored.
void WindowChanged(HWND window);




// ---- Other clients' windows (x11/X11ForeignWindows) -----------------------

// The layer is about to activate a window (SetForegroundWindow): focus
// changes the server made before now no longer move the layer's foreground,
// however late the event thread reads them.
void NoteActivation(HWND window);

// Asks the window manager to activate a window, of this process or another
// (SetForegroundWindow); an override-redirect window of this process, which
// no window manager focuses, gets the X input focus straight away (or once
// mapped), given back when the layer activates another window. False when no
// desktop is connected or the window has no X window.
bool ActivateWindow(HWND window);




// ---- Pixels: presents and capture (x11/X11Presenter, x11/X11ScreenCapture) --

// A window presented new pixels within `area` (window coordinates); the
// bridge sends them to its X window.
void WindowPresented(HWND window, const RECT& area);

// The desktop in screen coordinates as the screen DC reads it, with the
// windows of WDA_EXCLUDEFROMCAPTURE left out where the server allows; none
// on the virtual desktop.
std::optional<Testing::PixelImage> ReadScreen(const RECT& area);

// Rows of 32-bit pixels that a screen read fills: row y starts at
// first + y * stride (a bottom-up bitmap's stride is negative).
struct ScreenRows {
    std::uint8_t* first = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    // Where the rows lie in a memory file the server may map (a large DIB
    // section on the X desktop): its descriptor and the offset of `first`
    // in it; -1 for private memory.
    int file = -1;
    std::size_t fileOffset = 0;

    std::uint8_t* Row(int y) const { return first + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The same pixels written straight into `rows` (the area's size), so that a
// copy from the screen DC into a bitmap needs no image of its own; false,
// with nothing written, where ReadScreen gives none.
bool ReadScreenInto(const RECT& area, const ScreenRows& rows);

// Whether the screen DC's reads can leave windows of WDA_EXCLUDEFROMCAPTURE
// out now: only while a compositing manager redirects the top-level windows
// (as Windows only while its desktop is composited); true on the virtual
// desktop, which composes every read itself.
bool CanExcludeFromCapture();




// ---- Keyboard and hot keys (x11/X11Keyboard, x11/X11HotKeys) --------------

// One key of a keyboard layout as Windows sees it: its set-1 scan code, its
// virtual key and the characters of its shift states (0 for none). A dead
// character waits for the next key; Caps Lock acts as Shift where capsLock.
struct DesktopLayoutKey {
    UINT scanCode;
    bool extended;
    UINT virtualKey;
    char16_t normal;
    char16_t shifted;
    char16_t altGr;
    bool capsLock;
    bool deadNormal;
    bool deadShifted;
};
using DesktopLayoutKeys = std::vector<DesktopLayoutKey>;

// The server's keymap as a layout, stands for the active layout while the
// desktop is connected; a new table after each keymap or group change. Null
// on the virtual desktop.
std::shared_ptr<const DesktopLayoutKeys> KeyboardLayout();

// Grabs a registered hot key's key on the root; ERROR_SUCCESS, or
// ERROR_HOTKEY_ALREADY_REGISTERED when another client holds it. On the
// virtual desktop ERROR_SUCCESS.
DWORD GrabHotKey(UINT modifiers, UINT virtualKey);
void ReleaseHotKey(UINT modifiers, UINT virtualKey);




// ---- Pointer (x11/X11Pointer) ----------------------------------------------

// Where the desktop's pointer is, in screen pixels (GetCursorPos); none on
// the virtual desktop or when the server does not answer.
std::optional<POINT> CursorPosition();

// A program moved the cursor with SendInput: the desktop's pointer follows,
// so that GetCursorPos and the clicks after it agree with the move.
void MoveCursor(POINT point);

// A WH_MOUSE_LL hook was installed or removed: the bridge watches the pointer
// over other programs' windows only while one is installed.
void LowLevelMouseHooksChanged();




// ---- Displays (x11/X11Displays) --------------------------------------------

// The desktop's monitors as the server reports them, primary first, with
// their work areas and DPI; none on the virtual desktop. The bridge hands
// every later change to the layer itself (ApplyDesktopDisplays).
std::optional<std::vector<Testing::SimulatedDisplay>> Displays();




// ---- Notification area (x11/X11Tray) ----------------------------------------

// The icon of Shell_NotifyIconW (window, id) was added, changed or deleted;
// the bridge docks, updates or removes its tray window.
void NotifyIconChanged(HWND window, UINT id);




// ---- Notifications (x11/X11Notifications) ----------------------------------

// Sends the balloon of the shell's icon (window, id) to the desktop's
// notification server, with `picture` as its image, without waiting for the
// server; false without a desktop or a session bus, or while too many
// balloons wait for the server's answer. Its show (once the server took it),
// its click and its end come back as the icon's callback messages; a balloon
// the server refuses or does not answer in time ends as timed out. Once the
// icon shows no balloon (NotifyIconChanged), the notification is closed.
bool ShowBalloon(HWND window, UINT id, const Testing::NotifyBalloonRecord& balloon, HICON picture);




// ---- Launcher (x11/X11Launcher) --------------------------------------------

// Opens a URI (http, https, mailto) or an existing file or folder with the
// desktop's handler; false when no desktop is connected or the request is
// not one the bridge opens.
bool Launch(const std::u16string& target);

// Opens the folder that holds an existing file or folder (a reveal); false
// when no desktop is connected or the path does not exist.
bool Reveal(const std::u16string& path);




// ---- Input method (x11/X11InputMethod) -------------------------------------

// A window's input context was associated, opened or closed, or its
// candidate or composition window moved: the bridge tells the desktop's
// input method server (XIM) which window takes composition and where the
// candidates go. Returns at once; nothing happens on the virtual desktop.
void InputMethodChanged();

// The program ended the composition itself (ImmNotifyIME CPS_COMPLETE or
// CPS_CANCEL): the server drops its pre-edit.
void InputMethodCompositionEnded();




// ---- Clipboard (x11/X11Clipboard) -----------------------------------------

// One clipboard format: a predefined id, or a registered format by its name
// (ids are the process's own), with a block's bytes.
struct DesktopClipboardFormat {
    UINT format = 0;
    std::u16string name;
    std::vector<std::uint8_t> bytes;
};

// The program closed the clipboard after changing it: the desktop's
// clipboard offers these formats until another program copies; none empties
// the desktop's clipboard. Ignored on the virtual desktop.
void ClipboardWritten(std::vector<DesktopClipboardFormat> formats);

// The formats another program's data on the desktop's clipboard reads as
// (bytes empty); none when no other program holds it or its owner does not
// answer within the read's deadline. `registered` tells whether the program
// registered a format name. Blocks for up to that deadline: never called on
// a thread that runs windows.
std::optional<std::vector<DesktopClipboardFormat>> DesktopClipboardFormats(
    const std::function<bool(std::u16string_view)>& registered);

// One of those formats as a block's bytes; none when the owner refuses it or
// does not answer in time. A `textLimit` other than 0 reads CF_UNICODETEXT
// only up to that many bytes of the owner's text and the start of one
// character more, kept cut after a whole character (see ClipboardTextReadLimit).
struct DesktopClipboardRead {
    std::vector<std::uint8_t> bytes;
    // The owner's text went on past the limit.
    bool cut = false;
};
std::optional<DesktopClipboardRead> ReadDesktopClipboard(UINT format, const std::u16string& name, std::size_t textLimit);




// ---- Drag and drop from the program (x11/X11DragDrop) -----------------------

// A drag the program started (DoDragDrop) can end over another program's
// window that takes drags (XDND). Every call is made on the thread that runs
// the drag, one drag at a time.

// Offers the drag's formats (XdndSelection) for a drag allowing `allowed`
// (DROPEFFECT_*) started on thread `thread`, which is woken (a posted
// WM_NULL) when a target answers; false on the virtual desktop or when no
// format can be offered.
bool DragSourceBegin(std::vector<DesktopClipboardFormat> formats, DWORD allowed, DWORD thread);

// The pointer at `point` (screen pixels), `wanted` being the effect the keys
// ask for: true when another program's drop target is there; `effect` is
// then what it accepted last (DROPEFFECT_NONE until it answers). A target
// left behind is told so.
bool DragSourceMove(POINT point, DWORD wanted, DWORD* effect);

// What the target under the pointer accepted last.
DWORD DragSourceEffect();

// The drag leaves the target without a drop (Escape, or it left the target).
void DragSourceLeave();

// Drops on the target: false when it accepted nothing (it is left instead).
bool DragSourceDrop();

// The drop's final effect once the target finished, or gave no sign of life
// within the deadline (then DROPEFFECT_NONE); none while it may still answer.
std::optional<DWORD> DragSourceFinished();

// The drag is over: the formats are offered no longer.
void DragSourceEnd();




} // namespace Win32Compat::Internal::DesktopBridge
