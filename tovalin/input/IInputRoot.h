#pragma once

#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/platform/PointerType.h"
#include "tovalin/properties/Point.h"

#include <cstdint>

namespace Tovalin {

class AccessKeyManager;
class Control;
class Cursor;
class FocusManager;
class KeyboardEventArgs;
class TextInputMethodManager;
class Visual;
struct KeyInputRecord;
struct TextCandidateEvent;
struct PointerInputFilterEvent;
enum class PointerButton : std::int32_t;

// The input side of a top level: the element at its root, the content that
// receives hot-key bindings, and the presentation domain's focus and
// access-key managers.
class IInputRoot {
public:
    virtual ~IInputRoot() = default;

    // The top level itself.
    virtual Visual* GetRootElement() const = 0;
    // The top level's content when that is a Control, else null.
    virtual Control* GetRootControl() const = 0;
    virtual FocusManager* GetFocusManager() const = 0;
    virtual AccessKeyManager* GetAccessKeyManager() const = 0;

    // The window's input-method state; null for a root without one.
    virtual TextInputMethodManager* GetTextInputMethodManager() const { return nullptr; }
    // Shows the window's default candidate list for an input-method report.
    virtual void ShowTextCandidates(const TextCandidateEvent& /*candidates*/) {}

    // The focused element, else the root's content; null when neither.
    virtual Visual* GetKeyboardTarget() const;
    // The root of the active focus scope: the root's content for a top level
    // without open overlays or popups.
    virtual Visual* GetFocusScopeRoot() const;
    // The window's keys before the element tree sees a key (access keys, text
    // popups); true when consumed.
    virtual bool PreProcessKey(const KeyInputRecord& key);
    // The window's keys after a key press (dialog and overlay keys); true when consumed.
    virtual bool PostProcessKeyDown(KeyboardEventArgs&) { return false; }

    // The window's pointer input filter; true when it claims the point, so
    // that the rest of the gesture reaches no control.
    virtual bool FilterPointerInput(const PointerInputFilterEvent&) { return false; }
    // Offers a press to access keys, text popups and light-dismiss popups
    // first: 0 go on, 1 a popup consumed the press, 2 a light-dismiss popup
    // closed and the press goes on.
    virtual std::int32_t PreviewPointerPress(PointerButton /*button*/, Point /*point*/) { return 0; }
    // The topmost element at a point in root coordinates; null when none.
    virtual Visual* HitTest(Point point);
    // The element that takes the input of a hit element: the nearest one
    // upwards that is not a control that counts as disabled.
    virtual Visual* FindInputTarget(Visual* element);

    // Maps a point of this root into another root's coordinates. A root
    // maps into itself unchanged; a top level maps into the other roots of
    // the screen through screen coordinates.
    virtual bool TranslatePointToRoot(const IInputRoot& other, Point point, Point& result) const
    {
        if (&other != this)
            return false;
        result = point;
        return true;
    }

    // Shows the cursor over the root; the pointer-over state decides it.
    virtual void SetCursor(const Cursor& /*cursor*/) {}
    // Style changes between these two calls restyle once, at the end.
    virtual void BeginStyleUpdateBatch() {}
    virtual void EndStyleUpdateBatch() {}

    // Asks the platform window to capture (or release) one pointer so that it
    // keeps receiving it outside its bounds. A root without a platform
    // window has nothing to do.
    virtual void SetPlatformPointerCapture(InputDeviceHandle /*deviceHandle*/, std::int32_t /*pointerId*/,
        PointerType /*type*/, bool /*capture*/, std::uint64_t /*deviceId*/)
    {
    }
    // Tells the root that a pointer's capture changed, so that what the
    // pointer is over is evaluated again.
    virtual void OnPointerCaptureChanged(InputDeviceHandle /*deviceHandle*/, std::int32_t /*pointerId*/,
        PointerType /*type*/, bool /*isPrimary*/, std::uint64_t /*deviceId*/)
    {
    }
};

} // namespace Tovalin
