#pragma once

#include "tests/support/FakeWindowBackend.h"
#include "tovalin/input/RawInputRecords.h"

#include <cstdint>

namespace Tovalin::Testing {

// The primary mouse of a fake window: each frame as the platform sends it,
// from one device, a millisecond after the one before.
class FakeMouse {
public:
    void Send(FakeWindowBackend& backend, PointerAction action, Point at, PointerButton changedButton)
    {
        PointerInputPoint point;
        point.action = action;
        point.position = at;
        point.changedButton = changedButton;
        point.clickCount = action == PointerAction::Press ? 1 : 0;
        point.pointerId = 1;
        point.pointerType = PointerType::Mouse;
        point.isPrimary = true;
        PointerInputFrame frame;
        frame.header.deviceHandle = reinterpret_cast<void*>(std::uintptr_t(1));
        frame.header.deviceId = 1;
        m_timestamp += 1000;
        frame.header.timestamp = m_timestamp;
        frame.points = &point;
        frame.count = 1;
        backend.SendPointerFrame(frame);
    }

private:
    std::int64_t m_timestamp = 0;
};

} // namespace Tovalin::Testing
