#pragma once

#include "tovalin/platform/IDesktopWindowService.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A desktop window of another application that records the activations it was asked for.
class FakeDesktopActivationTarget final : public IDesktopActivationTarget {
public:
    explicit FakeDesktopActivationTarget(std::string id) : id(std::move(id)) {}

    const std::string& GetId() override { return id; }
    std::int32_t Activate(const std::string& foregroundWindowId) override
    {
        activations.push_back(foregroundWindowId);
        return activateStatus;
    }

    std::string id;
    std::int32_t activateStatus = 0;
    // The foreground window id of each Activate call.
    std::vector<std::string> activations;
};

// A desktop window service whose foreground window tests set. Capturing an activation target succeeds for
// any id other than the application's own windows' (listed in refusedIds) and remembers the target.
class FakeDesktopWindowService final : public IDesktopWindowService {
public:
    std::int32_t GetAvailability() override { return availability; }

    PlatformValueResult<std::string> GetForegroundWindowId() override
    {
        ++foregroundQueries;
        if (!foreground)
            return {3, std::nullopt};
        return {0, foreground};
    }

    PlatformValueResult<std::shared_ptr<IDesktopActivationTarget>> CaptureActivationTarget(
        const std::string& windowId) override
    {
        captureRequests.push_back(windowId);
        for (const std::string& refused : refusedIds) {
            if (refused == windowId)
                return {3, std::nullopt};
        }
        lastTarget = std::make_shared<FakeDesktopActivationTarget>(windowId);
        return {0, std::shared_ptr<IDesktopActivationTarget>(lastTarget)};
    }

    std::vector<DesktopWindowInfo> ListWindows() override { return windows; }

    std::optional<DesktopWindowInfo> FindWindowAt(DisplayPosition, const std::vector<std::string>&) override
    {
        return std::nullopt;
    }

    std::int32_t availability = 0;
    // The foreground window's id; none answers status 3.
    std::optional<std::string> foreground;
    std::vector<std::string> refusedIds;
    std::vector<DesktopWindowInfo> windows;

    // Records.
    int foregroundQueries = 0;
    std::vector<std::string> captureRequests;
    std::shared_ptr<FakeDesktopActivationTarget> lastTarget;
};

} // namespace Tovalin::Testing
