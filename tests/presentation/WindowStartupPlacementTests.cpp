/*
 * Checks ComputeStartupPlacement against a table of requests. A row pairs a list of displays and a
 * request with the point the function should answer, or with nullopt where it should answer none.
 * One test loops over the rows, loads the displays into a fresh fake service and compares the
 * whole answer, display id and coordinates together. Builders fill in a request with or without an
 * owner to keep the rows short.
 */
#include "tovalin/presentation/WindowStartupPlacement.h"

#include "tests/support/FakeDisplayService.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {
namespace {
namespace StartupPlacementTests {

using Testing::FakeDisplayService;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A secondary display listed first, so a primary lookup that takes the first
// display is caught; the primary has a taskbar at its bottom.
std::vector<PlatformDisplay> TwoDisplays()
{
    return {
        FakeDisplayService::MakeDisplay("SIDE", { 1280, 1024 }, { 0, 0, 1280, 984 }),
        FakeDisplayService::MakeDisplay("MAIN", { 1920, 1080 }, { 0, 0, 1920, 1040 }, true),
    };
}

// Sets the size alone, so the owner fields keep the defaults of StartupPlacementRequest and the
// window is centred on a display.
StartupPlacementRequest Alone(Size size)
{
    StartupPlacementRequest request;
    request.size = size;
    return request;
}

// When an owner position is given, its display id is the one answered, even if ownerDisplayId
// names another: the dialog row has SIDE in the position and MAIN as the id, and expects SIDE.
StartupPlacementRequest WithOwner(Size size, bool centreOnOwner, std::optional<ScreenPoint> ownerPosition,
    Size ownerContentSize, std::optional<std::string> ownerDisplayId = std::nullopt)
{
    StartupPlacementRequest request;
    request.size = size;
    request.centreOnOwner = centreOnOwner;
    request.ownerPosition = std::move(ownerPosition);
    request.ownerContentSize = ownerContentSize;
    request.ownerDisplayId = std::move(ownerDisplayId);
    return request;
}

struct PlacementCase {
    const char* name;
    std::vector<PlatformDisplay> displays;
    StartupPlacementRequest request;
    std::optional<ScreenPoint> expected;
};

TEST(WindowStartupPlacement, PlacesWindowsOnTheirOwnerOrDisplay)
{
    // Centring adds half the spare room to the origin. On MAIN a 960 x 640 window gets (1920 -
    // 960) / 2 = 480 and (1040 - 640) / 2 = 200, from the work area's height of 1040 and not the
    // display's 1080. On an owner at 1700, 900 with content 400 x 200, a 600 x 400 window gets
    // 1700 - 100 = 1600 and 900 - 100 = 800, though its right edge at 2200 passes the display's
    // 1920. On a display the offset stops at the corner: 2000 in 1920 would give -40, and 0 is
    // expected.
    const std::vector<PlacementCase> cases = {
        { "default size centred on the primary work area", TwoDisplays(), Alone({ 960, 640 }),
            ScreenPoint { "MAIN", 480, 200 } },
        { "dialog centred on its owner's content", TwoDisplays(),
            WithOwner({ 400, 300 }, true, ScreenPoint { "SIDE", 100, 100 }, { 800, 600 }, "MAIN"),
            ScreenPoint { "SIDE", 300, 250 } },
        { "centring on an owner is not clamped to the display", TwoDisplays(),
            WithOwner({ 600, 400 }, true, ScreenPoint { "MAIN", 1700, 900 }, { 400, 200 }),
            ScreenPoint { "MAIN", 1600, 800 } },
        { "owner without position centres on the owner's display", TwoDisplays(),
            WithOwner({ 400, 300 }, true, std::nullopt, {}, "SIDE"), ScreenPoint { "SIDE", 440, 342 } },
        { "owner on a display that is gone falls back to the primary", TwoDisplays(),
            WithOwner({ 960, 640 }, true, std::nullopt, {}, "GONE"), ScreenPoint { "MAIN", 480, 200 } },
        { "owner ignored unless centring on it", TwoDisplays(),
            WithOwner({ 960, 640 }, false, ScreenPoint { "SIDE", 100, 100 }, { 800, 600 }, "SIDE"),
            ScreenPoint { "MAIN", 480, 200 } },
        { "without a primary the first display is used",
            { FakeDisplayService::MakeDisplay("A", { 1000, 800 }, { 0, 0, 1000, 800 }),
                FakeDisplayService::MakeDisplay("B", { 1920, 1080 }, { 0, 0, 1920, 1080 }) },
            Alone({ 400, 300 }), ScreenPoint { "A", 300, 250 } },
        { "empty work area uses the full display",
            { FakeDisplayService::MakeDisplay("A", { 800, 600 }, { 0, 0, 0, 0 }, true) }, Alone({ 400, 300 }),
            ScreenPoint { "A", 200, 150 } },
        { "work area with no height uses the full display",
            { FakeDisplayService::MakeDisplay("A", { 800, 600 }, { 10, 10, 500, 0 }, true) }, Alone({ 400, 300 }),
            ScreenPoint { "A", 200, 150 } },
        { "too large a window starts at the work area's corner",
            { FakeDisplayService::MakeDisplay("A", { 1920, 1080 }, { 0, 40, 1920, 1040 }, true) },
            Alone({ 2000, 1200 }), ScreenPoint { "A", 0, 40 } },
        { "no displays", {}, Alone({ 400, 300 }), std::nullopt },
        { "infinite width", TwoDisplays(), Alone({ kInfinity, 300 }), std::nullopt },
        { "not-a-number height", TwoDisplays(), Alone({ 400, std::numeric_limits<double>::quiet_NaN() }),
            std::nullopt },
        { "zero height", TwoDisplays(), Alone({ 400, 0 }), std::nullopt },
        { "centring on an owner needs no display", {},
            WithOwner({ 400, 300 }, true, ScreenPoint { "MAIN", 100, 100 }, { 800, 600 }),
            ScreenPoint { "MAIN", 300, 250 } },
        { "negative width on an owner", TwoDisplays(),
            WithOwner({ -1, 300 }, true, ScreenPoint { "MAIN", 0, 0 }, { 800, 600 }), std::nullopt },
    };
    for (const PlacementCase& c : cases) {
        FakeDisplayService displays;
        displays.displays = c.displays;
        // The row's name goes into the failure message, and EXPECT_EQ lets later rows run after a
        // mismatch.
        EXPECT_EQ(ComputeStartupPlacement(c.request, &displays), c.expected) << c.name;
    }
}

} // namespace StartupPlacementTests
} // namespace
} // namespace Tovalin
