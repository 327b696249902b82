#pragma once

#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/input/PointerType.h"
#include "tovalin/properties/Point.h"

#include <cstdint>

namespace Tovalin {

class AccessKeyManager;
class Control;
class FocusManager;
class Visual;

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
