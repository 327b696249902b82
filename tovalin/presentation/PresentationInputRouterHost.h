#pragma once

#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/platform/PointerType.h"
#include "tovalin/properties/Point.h"

#include <cstdint>

namespace Tovalin {

class ContentControl;
class Cursor;
struct KeyInputRecord;
struct TextCandidateEvent;

// What the popup manager did with a pointer press offered to it: consumed
// (the press must reach no element) and whether a light-dismiss popup closed.
struct PopupPointerRouting {
    bool consumed = false;
    bool dismissed = false;
};

namespace Internal {

// How the window's input side reaches the window's text popups, popups,
// cursor and platform capture; the window's presentation services implement it.
class PresentationInputRouterHost {
public:
    virtual ~PresentationInputRouterHost() = default;

    // Closes an open candidate list or text context menu; whether one was open.
    virtual bool DismissTextPopups() = 0;
    // Lets an open candidate list consume a key.
    virtual bool HandleCandidateKey(const KeyInputRecord& key) = 0;
    virtual void ShowCandidates(const TextCandidateEvent& candidates) = 0;
    virtual void SetPlatformPointerCapture(InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type,
        bool capture, std::uint64_t deviceId)
        = 0;
    virtual void SetCursor(const Cursor& cursor) = 0;
    // Offers a pointer press of the window to the popup manager's light dismiss.
    virtual PopupPointerRouting RoutePopupPointer(ContentControl& window, PointerButton button, Point point) = 0;
};

} // namespace Internal

} // namespace Tovalin
