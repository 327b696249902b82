#pragma once

#include "tovalin/platform/IDisplayService.h"
#include "tovalin/runtime/Signal.h"

#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A display service whose displays tests set. The primary display is the
// first one marked primary; a display change is raised on request.
class FakeDisplayService final : public IDisplayService {
public:
    std::vector<PlatformDisplay> displays;
    bool supported = true;
    std::optional<DisplayPosition> displayAtCursor;

    // A display of the given size whose work area is given relative to it.
    static PlatformDisplay MakeDisplay(std::string id, PlatformDisplay::DipSize size,
        PlatformDisplay::DipRect workArea, bool primary = false)
    {
        PlatformDisplay display;
        display.Id = id;
        display.Name = std::move(id);
        display.Size = size;
        display.WorkArea = workArea;
        display.PixelSize = { static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height) };
        display.Orientation = size.width >= size.height ? 1 : 2;
        display.IsPrimary = primary;
        return display;
    }

    bool IsSupported() override { return supported; }
    std::vector<PlatformDisplay> GetDisplays() override { return displays; }
    std::optional<PlatformDisplay> GetPrimaryDisplay() override
    {
        for (const PlatformDisplay& display : displays) {
            if (display.IsPrimary)
                return display;
        }
        return std::nullopt;
    }
    std::optional<PlatformDisplay> FindDisplay(std::string displayId) override
    {
        for (const PlatformDisplay& display : displays) {
            if (display.Id == displayId)
                return display;
        }
        return std::nullopt;
    }
    std::optional<DisplayPosition> GetDisplayAtCursor() override { return displayAtCursor; }
    Subscription ConnectDisplaysChanged(std::function<void()> callback) override
    {
        return displaysChanged.Connect(std::move(callback));
    }

    void RaiseDisplaysChanged() { displaysChanged.Emit(); }

private:
    Signal<> displaysChanged;
};

} // namespace Tovalin::Testing
