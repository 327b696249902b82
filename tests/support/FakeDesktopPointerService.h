#pragma once

#include "tovalin/platform/IDesktopPointerService.h"
#include "tovalin/runtime/Signal.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace Tovalin::Testing {

// A desktop pointer service that delivers what the test raises, on the
// calling thread. subscribeStatus other than 0 refuses subscriptions.
class FakeDesktopPointerService final : public IDesktopPointerService {
public:
    std::int32_t availability = 0;
    std::int32_t subscribeStatus = 0;

    std::int32_t GetAvailability() override { return availability; }
    DesktopPointerSubscribeResult Subscribe(std::function<void(const DesktopPointerEvent&)> callback) override
    {
        if (!callback)
            return { 4, {} };
        if (subscribeStatus != 0)
            return { subscribeStatus, {} };
        return { 0, events.Connect(std::move(callback)) };
    }

    bool HasSubscribers() const { return events.HasConnections(); }

    void Raise(const DesktopPointerEvent& event) { events.Emit(event); }
    void Move(std::string displayId, double x, double y, std::int64_t timestamp)
    {
        Raise({ DesktopPointerEventKind::Moved, std::move(displayId), x, y, DesktopPointerButton::None, timestamp });
    }
    void Press(std::string displayId, double x, double y, DesktopPointerButton button, std::int64_t timestamp)
    {
        Raise({ DesktopPointerEventKind::Pressed, std::move(displayId), x, y, button, timestamp });
    }
    void Release(std::string displayId, double x, double y, DesktopPointerButton button, std::int64_t timestamp)
    {
        Raise({ DesktopPointerEventKind::Released, std::move(displayId), x, y, button, timestamp });
    }
    void RaiseReset(std::int64_t timestamp) { Raise({ DesktopPointerEventKind::Reset, {}, 0, 0, DesktopPointerButton::None, timestamp }); }

private:
    Signal<const DesktopPointerEvent&> events;
};

} // namespace Tovalin::Testing
