/*
 * Follows a tray icon's context menu from the platform's request to a shown window, with tests for
 * each stage. Placement functions pick a point and a corner, BuildTrayMenuEntries turns the item
 * list into menu entries, FrameworkTrayIcon passes requests to a menu host, and TrayMenuHostWindow
 * shows the menu. The icon tests swap in a host that writes into a shared log, so the order of
 * showing, closing and destroying can be compared as text. Where an application exists, some work
 * is posted to its dispatcher, and a test must run the queue before it checks the result.
 */
#include "tovalin/controls/Border.h"
#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/controls/DiagnosticsTrace.h"
#include "tovalin/presentation/FrameworkTrayIcon.h"
#include "tovalin/presentation/FrameworkTrayIconManager.h"
#include "tovalin/presentation/TrayMenuEntries.h"
#include "tovalin/presentation/TrayMenuIconSource.h"
#include "tovalin/presentation/TrayMenuHostWindow.h"
#include "tovalin/presentation/TrayMenuPlacement.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/library/items/Image.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/MenuItemChrome.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeTrayIcon.h"
#include "tests/support/MenuTestScene.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tests/support/WindowTestApplication.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Used only as input: NaN is unequal even to itself, so it could not serve as an expected value.
constexpr double TrayNaN = std::numeric_limits<double>::quiet_NaN();

TrayIconBounds TrayBounds(std::string display, double x, double y, double width, double height)
{
    return TrayIconBounds { std::move(display), Rect { x, y, width, height } };
}

// Passing nullopt for the icon stands for a request that carries no icon bounds.
TrayIconContextMenuEvent TrayEvent(std::string display, double x, double y, std::optional<TrayIconBounds> icon)
{
    return TrayIconContextMenuEvent { DisplayPosition { std::move(display), { x, y } }, std::move(icon) };
}

// The menu goes above its reference, which is the pointer or the icon, and below it when there is
// no room above. It is then slid into the area.
TEST(TrayMenuPlacement, PlacesAboveTheReferenceElseBelowAndInsideTheArea)
{
    struct Case {
        const char* name;
        Point point;
        Size size;
        // A full rectangle rather than a size, because a panel at the top or the left moves the
        // area's origin away from 0.
        Rect area;
        std::optional<Rect> anchor;
        // The menu's top-left corner.
        Point expected;
    };
    // The icon sits near the bottom right of a 1920 x 1080 display, as in a usual taskbar.
    const Rect icon { 1800, 1040, 24, 24 };
    const Rect display { 0, 0, 1920, 1080 };
    // Above means y = 600 - 300 = 300. At y = 50 a menu 100 high would start at -50, so it goes
    // below, at 50. A menu 1060 high does not fit there either and slides up to 1080 - 1060 = 20.
    // On the right, 1900 + 200 passes 1920, so x becomes 1720. Above the icon the corner takes the
    // icon's left edge: 1800, 1040 - 300 = 740.
    const Case cases[] = {
        { "pointer far from the icon: above the pointer", { 500, 600 }, { 200, 300 }, display, icon, { 500, 300 } },
        { "pointer on the icon: above the icon", { 1810, 1050 }, { 100, 300 }, display, icon, { 1800, 740 } },
        { "unknown pointer: the icon", { 0, 0 }, { 100, 300 }, display, icon, { 1800, 740 } },
        { "right edge: slid left", { 1900, 600 }, { 200, 100 }, display, std::nullopt, { 1720, 500 } },
        { "near the top: below the pointer", { 300, 50 }, { 200, 100 }, display, std::nullopt, { 300, 50 } },
        { "icon at the top: below the icon", { 10, 10 }, { 200, 100 }, display, Rect { 40, 0, 24, 24 }, { 40, 24 } },
        { "below would overflow: slid up", { 300, 50 }, { 200, 1060 }, display, std::nullopt, { 300, 20 } },
        { "menu larger than the area: shrunk to it", { 300, 50 }, { 3000, 2000 }, display, std::nullopt, { 0, 0 } },
        { "degenerate size and area", { 5, 5 }, { TrayNaN, -3 }, { 0, 0, 0, TrayNaN }, std::nullopt, { 0, 0 } },
        { "empty anchor is ignored", { 500, 600 }, { 200, 100 }, display, Rect { 500, 600, 0, 24 }, { 500, 500 } },
        { "non-finite point without anchor", { TrayNaN, TrayNaN }, { 200, 100 }, display, std::nullopt, { 0, 0 } },
        { "taskbar at the bottom: slid up off it", { 1000, 1075 }, { 200, 100 }, { 0, 0, 1920, 1040 }, std::nullopt,
            { 1000, 940 } },
        { "panel at the top: below the pointer and off the panel", { 300, 5 }, { 200, 100 }, { 0, 30, 1920, 1050 },
            std::nullopt, { 300, 30 } },
        { "panel at the left: slid right off it", { 5, 600 }, { 200, 100 }, { 48, 0, 1872, 1080 }, std::nullopt,
            { 48, 500 } },
        { "panel at the right: slid left off it", { 1900, 600 }, { 200, 100 }, { 0, 0, 1872, 1080 }, std::nullopt,
            { 1672, 500 } },
        { "non-finite area origin counts as 0", { 300, 600 }, { 200, 100 }, { TrayNaN, TrayNaN, 1920, 1080 },
            std::nullopt, { 300, 500 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceTrayMenu(c.point, c.size, c.area, c.anchor), c.expected);
    }
}

// Decides which point the menu is placed by: the pointer, the icon's corner, or (0, 0) when
// neither can be used. The first argument is the display on which the menu will open.
TEST(TrayMenuPlacement, ChoosesThePointerUnlessItIsUnknownElsewhereOrOnTheIcon)
{
    struct Case {
        const char* name;
        TrayIconContextMenuEvent event;
        Point expected;
    };
    const TrayIconBounds icon = TrayBounds("D1", 1800, 1040, 24, 24);
    // The icon's left edge is at 1800, so a pointer at 1768 is exactly 32 away and still counts as
    // on the icon, while 1767 is 33 away and is kept. A pointer at (1, 1) counts as unknown, and
    // an icon on another display is ignored.
    const Case cases[] = {
        { "pointer far from the icon", TrayEvent("D1", 500, 600, icon), { 500, 600 } },
        { "pointer within 32 of the icon", TrayEvent("D1", 1768, 1040, icon), { 1800, 1040 } },
        { "pointer just beyond 32 of the icon", TrayEvent("D1", 1767, 1040, icon), { 1767, 1040 } },
        { "pointer on another display", TrayEvent("D2", 500, 600, icon), { 1800, 1040 } },
        { "pointer at the corner", TrayEvent("D1", 1, 1, icon), { 1800, 1040 } },
        { "non-finite pointer", TrayEvent("D1", TrayNaN, 5, icon), { 1800, 1040 } },
        { "anchor on another display", TrayEvent("D1", 500, 600, TrayBounds("D2", 10, 10, 24, 24)), { 500, 600 } },
        { "pointer elsewhere, anchor elsewhere", TrayEvent("D2", 500, 600, TrayBounds("D2", 10, 10, 24, 24)), { 0, 0 } },
        { "no anchor, unknown pointer", TrayEvent("D1", TrayNaN, TrayNaN, std::nullopt), { 0, 0 } },
        { "no display id keeps the pointer", TrayEvent("", 500, 600, std::nullopt), { 500, 600 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseTrayMenuPoint("D1", c.event), c.expected);
    }
}

// The other fields keep their defaults, which the entry tests expect to mean a visible, enabled
// and unchecked item.
NativeMenuItem NamedTrayItem(std::string text)
{
    NativeMenuItem item;
    item.Text = std::move(text);
    return item;
}

NativeMenuItem SeparatorTrayItem()
{
    NativeMenuItem item;
    item.IsSeparator = true;
    return item;
}

// A menu host that writes what it is asked into a shared log and can be told
// to fail or to report itself closed.
class FakeTrayMenuHost;

// Shared between the fixture, the host factory and the hosts, so a host can still write its last
// line while the icon is being destroyed.
struct TrayHostLog {
    std::vector<std::string> calls;
    // Does not own the host. It is stale once the icon drops that host, so use it right after a
    // request.
    FakeTrayMenuHost* latest = nullptr;
    bool throwOnShow = false;
    // Counts up from 1 and names the hosts, which lets the log tell a reused host from a new one.
    int hostsMade = 0;
};

class FakeTrayMenuHost final : public ITrayMenuHost {
public:
    FakeTrayMenuHost(std::shared_ptr<TrayHostLog> log, int number)
        : m_log(std::move(log))
        , m_name("host" + std::to_string(number))
    {
    }
    // Writes a line too, so the tests can check when the icon lets go of a host.
    ~FakeTrayMenuHost() override { m_log->calls.push_back(m_name + " destroyed"); }

    // Logs before it may throw, so a failed showing still leaves its line. The count covers
    // top-level items and leaves out their children.
    void ShowMenu(const std::vector<NativeMenuItem>& items, const TrayIconContextMenuEvent& event) override
    {
        m_log->calls.push_back(m_name + " show " + std::to_string(items.size()) + " " + event.Position.DisplayId);
        if (m_log->throwOnShow)
            throw std::runtime_error("menu presenter failed");
    }
    // Logs each call even when no menu is showing, which is why several closes in a row appear in
    // the expected logs.
    void CloseMenu() override { m_log->calls.push_back(m_name + " close"); }
    bool IsClosed() const override { return closed; }

    // Set by a test to act out a host window that was closed from outside.
    bool closed = false;

private:
    std::shared_ptr<TrayHostLog> m_log;
    std::string m_name;
};

// A FrameworkTrayIcon over a fake platform icon, with a factory that makes logging hosts in place
// of windows.
struct TrayIconFixture {
    explicit TrayIconFixture(std::vector<NativeMenuItem> items = { NamedTrayItem("Quit") })
    {
        auto fake = std::make_unique<Testing::FakeTrayIcon>();
        // Taken before the move below. The pointer is good only while `icon` exists, because the
        // fake is handed to it.
        platform = fake.get();
        // The factory holds its own reference to the log rather than the fixture's address. It
        // runs when the icon needs a host, so no host exists yet after construction.
        icon = std::make_unique<FrameworkTrayIcon>(std::move(fake), std::move(items), [log = log]() {
            auto host = std::make_shared<FakeTrayMenuHost>(log, ++log->hostsMade);
            log->latest = host.get();
            return std::shared_ptr<ITrayMenuHost>(std::move(host));
        });
    }

    std::shared_ptr<TrayHostLog> log = std::make_shared<TrayHostLog>();
    Testing::FakeTrayIcon* platform = nullptr;
    std::unique_ptr<FrameworkTrayIcon> icon;
};

// A request without icon bounds. The displays of TrayHostFixture have other names, so in the
// window tests this request falls back to the primary display.
const TrayIconContextMenuEvent TrayRequestOnD1 = TrayEvent("D1", 500, 600, std::nullopt);

TEST(FrameworkTrayIcon, OpensTheMenuInOneHostAndClosesItOnActivationHidingAndDestruction)
{
    TrayIconFixture fixture;
    std::vector<std::string> order;
    // Records the newest log line at the moment of activation, which shows that the menu was
    // closed before the application's handler ran.
    fixture.icon->SetClickHandler([&] { order.push_back("activated after " + fixture.log->calls.back()); });

    fixture.platform->RequestContextMenu(TrayRequestOnD1);
    // The second request must show in the same host; a new one would appear as host2.
    fixture.platform->RequestContextMenu(TrayRequestOnD1);
    fixture.platform->Click();
    fixture.icon->SetVisible(false);
    // The record is held separately because the platform pointer is no longer valid once the icon
    // is reset.
    auto record = fixture.platform->record;
    fixture.icon.reset();

    // The three closes come from the click, from hiding the icon and from destroying it, in that
    // order.
    EXPECT_EQ(fixture.log->calls,
        (std::vector<std::string> { "host1 show 1 D1", "host1 show 1 D1", "host1 close", "host1 close", "host1 close",
            "host1 destroyed" }));
    EXPECT_EQ(order, (std::vector<std::string> { "activated after host1 close" }));
    EXPECT_EQ(record->calls, (std::vector<std::string> { "SetVisible 0" }));
    EXPECT_TRUE(record->destroyed);
}

TEST(FrameworkTrayIcon, ShowsNothingWithoutItemsOrWhenTheApplicationHandlesTheRequest)
{
    // With an empty item list the request must not even create a host.
    TrayIconFixture empty(std::vector<NativeMenuItem> {});
    empty.platform->RequestContextMenu(TrayRequestOnD1);
    EXPECT_EQ(empty.log->hostsMade, 0);

    TrayIconFixture handled;
    std::vector<std::string> seen;
    // An application's own handler takes the place of the framework's menu instead of running
    // beside it.
    handled.icon->SetContextMenuHandler([&](const TrayIconContextMenuEvent& event) { seen.push_back(event.Position.DisplayId); });
    handled.platform->RequestContextMenu(TrayRequestOnD1);
    EXPECT_EQ(seen, (std::vector<std::string> { "D1" }));
    EXPECT_EQ(handled.log->hostsMade, 0);
}

TEST(FrameworkTrayIcon, ReplacesAClosedHostOnTheNextRequest)
{
    TrayIconFixture fixture;
    fixture.platform->RequestContextMenu(TrayRequestOnD1);
    // The icon still holds the host here, so `latest` is valid. The closed host is noticed on the
    // next request.
    fixture.log->latest->closed = true;
    fixture.platform->RequestContextMenu(TrayRequestOnD1);

    // The old host is destroyed before the new one shows, so the two never overlap.
    EXPECT_EQ(fixture.log->calls,
        (std::vector<std::string> { "host1 show 1 D1", "host1 destroyed", "host2 show 1 D1" }));
}

TEST(FrameworkTrayIcon, SetMenuKeepsTheItemsForTheNextMenuAndPassesACopyOn)
{
    TrayIconFixture fixture;
    int clicks = 0;
    NativeMenuItem open = NamedTrayItem("Open");
    open.Click = [&] { ++clicks; };
    open.Items = { NamedTrayItem("Child") };
    // Replaces the item given to the constructor. The list has two top-level items and one child,
    // and the log shows 2.
    fixture.icon->SetMenu({ open, SeparatorTrayItem() });
    fixture.platform->RequestContextMenu(TrayRequestOnD1);

    EXPECT_EQ(fixture.log->calls, (std::vector<std::string> { "host1 show 2 D1" }));
    // The platform icon receives the items as well, with their children and callbacks.
    const auto& passed = fixture.platform->record->menu;
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_EQ(passed[0].Text, "Open");
    ASSERT_EQ(passed[0].Items.size(), 1u);
    EXPECT_TRUE(passed[1].IsSeparator);
    // Running the copy's callback counts as a click on the item, since both refer to the same
    // `clicks`.
    passed[0].Click();
    EXPECT_EQ(clicks, 1);
}

// A failure status is passed on as it is, and a missing manager or a success without an icon
// becomes status 1. An icon that comes with a failure is thrown away, not wrapped.
TEST(FrameworkTrayIconManager, ReportsPlatformFailuresAndWrapsOnlyARealIcon)
{
    struct Case {
        const char* name;
        bool hasManager;
        std::int32_t platformStatus;
        bool platformReturnsIcon;
        std::int32_t expectedStatus;
        bool expectWrapper;
    };
    const Case cases[] = {
        { "no platform manager", false, 0, false, 1, false },
        { "platform failure", true, 5, false, 5, false },
        { "platform failure with an icon", true, 5, true, 5, false },
        { "success without an icon", true, 0, false, 1, false },
        { "success", true, 0, true, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives apart from the fake icon, so the test can still read whether the icon was
        // destroyed.
        auto record = std::make_shared<Testing::FakeTrayIcon::Record>();
        std::shared_ptr<Testing::FakeTrayIconManager> platform;
        if (c.hasManager) {
            platform = std::make_shared<Testing::FakeTrayIconManager>(1);
            platform->create = [&](const TrayIconOptions&) {
                PlatformValueResult<std::unique_ptr<ITrayIcon>> result { c.platformStatus, std::nullopt };
                if (c.platformReturnsIcon)
                    result.value = std::make_unique<Testing::FakeTrayIcon>(record);
                return result;
            };
        }
        // May be given a null platform, as in the first case, and must still answer.
        FrameworkTrayIconManager manager(platform);
        TrayIconOptions options;
        options.Menu = { NamedTrayItem("Quit") };
        auto created = manager.CreateTrayIcon(options);

        EXPECT_EQ(created.status, c.expectedStatus);
        ASSERT_EQ(created.value.has_value(), c.expectWrapper);
        if (c.expectWrapper) {
            // The caller gets the framework's wrapper and not the bare platform icon, and the
            // platform icon inside it is still alive.
            EXPECT_NE(dynamic_cast<FrameworkTrayIcon*>(created.value->get()), nullptr);
            EXPECT_FALSE(record->destroyed);
        } else if (c.platformReturnsIcon) {
            EXPECT_TRUE(record->destroyed);
        }
    }
    EXPECT_EQ(FrameworkTrayIconManager(nullptr).GetAvailability(), 1);
    EXPECT_EQ(FrameworkTrayIconManager(nullptr).RequiresFrameworkManager(), 0);
}

std::string TrayTracePath()
{
    const char* temp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The process id keeps test processes that run at the same
    // time from writing to one file.
    return std::string(temp && *temp ? temp : "/tmp") + "/tray-trace-" + std::to_string(getpid()) + ".log";
}

// The trace reads its switch once per process, so the failing menu runs in a
// child process with the switch on and reports through its exit code.
void RunFailingTrayMenuScenario(const std::string& path)
{
    // The environment is set before anything here can trace, because the switch is read just once
    // per process.
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS", "On", 1);
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS_FILE", path.c_str(), 1);
    TrayIconFixture fixture;
    // The first showing fails and the second works, which tests that the failure did not use up
    // the icon or its host.
    fixture.log->throwOnShow = true;
    fixture.platform->RequestContextMenu(TrayRequestOnD1);
    fixture.log->throwOnShow = false;
    fixture.platform->RequestContextMenu(TrayRequestOnD1);
    // The failed menu is closed and the same host serves the next request; a replaced host would
    // appear as host2.
    const std::vector<std::string> expectedCalls { "host1 show 1 D1", "host1 close", "host1 show 1 D1" };

    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // The file opens with the trace's own enabled line; the failure is the only line after it.
    const std::string trace = text.str();
    const std::string failureLine = "[tovalin-animation][tray] The tray menu could not open: menu presenter failed\n";
    // The first line must end exactly where the failure line starts, so the file holds two lines
    // and no more. If the text is shorter than the failure line, the subtraction wraps around, and
    // ends_with still makes the result false.
    const bool traced = trace.find('\n') + 1 == trace.size() - failureLine.size() && trace.ends_with(failureLine);
    // The exit code is the one result the parent test looks at. std::exit does not destroy local
    // objects, so the fixture's destructor does not run.
    std::exit(traced && fixture.log->calls == expectedCalls ? 0 : 1);
}

TEST(FrameworkTrayIcon, AFailingMenuClosesIsTracedAndLeavesTheIconUsable)
{
    // In this style GoogleTest starts the test program again for the child, so the child has not
    // yet read the trace switch when the scenario sets it. A plain fork would inherit whatever
    // this process had already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = TrayTracePath();
    EXPECT_EXIT(RunFailingTrayMenuScenario(path), ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

// Makes a square bitmap with four bytes per pixel, so a side of 16 needs 1024 bytes. The cast
// comes first so that the product is computed as size_t.
std::shared_ptr<Bitmap> TrayTestBitmap(std::int32_t side)
{
    return std::make_shared<Bitmap>(PixelSize { side, side }, Bitmap::FormatBgra8888,
        std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4, 0xFF), 0);
}

std::shared_ptr<DesktopIcon> TrayTestIcon(const std::vector<std::shared_ptr<Bitmap>>& representations)
{
    return std::make_shared<DesktopIcon>(representations);
}

TEST(TrayMenuIconSource, IsSizedFromTheFirstRepresentationAtTheDisplayScale)
{
    struct Case {
        const char* name;
        bool hasIcon;
        std::vector<std::int32_t> sides;
        double scaleX;
        double scaleY;
        Size expected;
        bool empty;
    };
    // The size is pixels divided by scale on each axis: 24 / 1.5 = 16 and 24 / 0.5 = 48. In the
    // first case 32 is passed before 16, yet 8 is expected, which is 16 / 2, so the smaller bitmap
    // sets the size.
    const Case cases[] = {
        { "scale 2", true, { 32, 16 }, 2, 2, { 8, 8 }, false },
        { "scale per axis", true, { 24 }, 1.5, 0.5, { 16, 48 }, false },
        { "non-finite and non-positive scales count as 1", true, { 16 }, TrayNaN, -2, { 16, 16 }, false },
        { "zero scale counts as 1", true, { 20 }, 0, 1, { 20, 20 }, false },
        { "icon without representations", true, {}, 1, 1, { 0, 0 }, true },
        { "no icon", false, {}, 1, 1, { 0, 0 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<Bitmap>> bitmaps;
        for (std::int32_t side : c.sides)
            bitmaps.push_back(TrayTestBitmap(side));
        std::shared_ptr<DesktopIcon> icon;
        // An icon without representations is made with the default constructor, which keeps it
        // distinct from the null icon of the last case. Both must give an empty source.
        if (c.hasIcon)
            icon = bitmaps.empty() ? std::make_shared<DesktopIcon>() : TrayTestIcon(bitmaps);
        const TrayMenuIconSource source(icon, c.scaleX, c.scaleY);
        EXPECT_EQ(source.GetSize(), c.expected);
        EXPECT_EQ(source.IsEmpty(), c.empty);
    }
}

// The bitmap is chosen by the device pixels that the drawing covers, and the source rectangle is
// translated from the image's own units into that bitmap's pixels.
TEST(TrayMenuIconSource, DrawsTheRepresentationThatFitsThePixelsItCovers)
{
    const auto small = TrayTestBitmap(16);
    const auto large = TrayTestBitmap(32);
    const auto icon = TrayTestIcon({ small, large });
    struct Case {
        const char* name;
        double scale;
        // Given in the units of GetSize, not in bitmap pixels.
        Rect source;
        Rect destination;
        const Bitmap* expectedBitmap; // null: nothing drawn
        Rect expectedSource;
    };
    // In the quarter case the image is 16 / 2 = 8 units wide. Drawing 4 of them over 8 units at
    // scale 2 covers 16 pixels, so the whole image would cover 32, and the large bitmap fits. The
    // source offset 4 of 8 becomes 16 of 32.
    const Case cases[] = {
        { "at scale 1, twice the size: the large one", 1, { 0, 0, 16, 16 }, { 0, 0, 32, 32 }, large.get(),
            { 0, 0, 32, 32 } },
        { "at scale 1, natural size: the small one", 1, { 0, 0, 16, 16 }, { 5, 5, 16, 16 }, small.get(),
            { 0, 0, 16, 16 } },
        { "at scale 2, natural size: the pixels of the small one", 2, { 0, 0, 8, 8 }, { 0, 0, 8, 8 }, small.get(),
            { 0, 0, 16, 16 } },
        { "a quarter of the image, mapped into the bitmap", 2, { 4, 4, 4, 4 }, { 0, 0, 8, 8 }, large.get(),
            { 16, 16, 16, 16 } },
        { "larger than every representation: the largest", 1, { 0, 0, 16, 16 }, { 0, 0, 400, 400 }, large.get(),
            { 0, 0, 32, 32 } },
        { "empty destination", 1, { 0, 0, 16, 16 }, { 0, 0, 0, 16 }, nullptr, {} },
        { "empty source", 1, { 0, 0, 16, -1 }, { 0, 0, 16, 16 }, nullptr, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::RecordingDrawingContext context;
        TrayMenuIconSource(icon, c.scale, c.scale).Draw(context, c.source, c.destination);
        if (c.expectedBitmap == nullptr) {
            // An empty or negative rectangle must draw nothing at all, not an operation of zero
            // size.
            EXPECT_TRUE(context.operations.empty());
            continue;
        }
        ASSERT_EQ(context.operations.size(), 1u);
        EXPECT_EQ(context.operations[0].Image, c.expectedBitmap);
        EXPECT_EQ(context.operations[0].Source, c.expectedSource);
        // The destination is passed on unchanged; the scale affects just the choice of bitmap and
        // the source rectangle.
        EXPECT_EQ(context.operations[0].Bounds, c.destination);
    }
}

// Gives null when the entry is something other than a menu item, such as a separator.
std::shared_ptr<MenuItem> TrayEntryAsMenuItem(const ContentValue& entry)
{
    return std::dynamic_pointer_cast<MenuItem>(entry.GetElement());
}

// Four items go in and three entries come out, because the hidden one is dropped instead of being
// added as an invisible entry.
TEST(TrayMenuEntries, BuildVisibleEntriesWithTheirStateAndSubmenus)
{
    NativeMenuItem pen = NamedTrayItem("Pen");
    pen.IsChecked = true;
    pen.Accelerator = KeyGesture::Parse("Ctrl+P");
    pen.Icon = TrayTestIcon({ TrayTestBitmap(32) });
    NativeMenuItem hidden = NamedTrayItem("Hidden");
    hidden.IsVisible = false;
    // The separator also carries a text, a check mark and a callback, and must still become a
    // plain separator.
    NativeMenuItem separator = NamedTrayItem("ignored");
    separator.IsSeparator = true;
    separator.IsVisible = true;
    separator.IsChecked = true;
    separator.Click = [] {};
    NativeMenuItem tools = NamedTrayItem("Tools");
    tools.IsEnabled = false;
    NativeMenuItem hiddenChild = NamedTrayItem("Hidden child");
    hiddenChild.IsVisible = false;
    // The hidden child checks that the visibility rule holds inside submenus as well, so one entry
    // is expected there.
    tools.Items = { NamedTrayItem("Marker"), hiddenChild };

    // The close callback is left empty because nothing is invoked here. The scale of 2 is for the
    // icon's size.
    const std::vector<ContentValue> entries = BuildTrayMenuEntries({ pen, hidden, separator, tools }, {}, 2, 2);

    ASSERT_EQ(entries.size(), 3u);
    const auto penEntry = TrayEntryAsMenuItem(entries[0]);
    ASSERT_NE(penEntry, nullptr);
    EXPECT_EQ(penEntry->GetHeaderText(), "Pen");
    // The toggle type follows from IsChecked: a checked item becomes a Check entry, while the
    // unchecked Tools item below has type None.
    EXPECT_EQ(penEntry->GetToggleType(), MenuItemToggleType::Check);
    EXPECT_TRUE(penEntry->GetIsChecked());
    EXPECT_EQ(penEntry->GetInputGesture(), KeyGesture::Parse("Ctrl+P"));
    EXPECT_TRUE(penEntry->GetIsEnabled());
    const auto image = std::dynamic_pointer_cast<Image>(penEntry->GetIcon().GetElement());
    ASSERT_NE(image, nullptr);
    EXPECT_NE(dynamic_cast<const TrayMenuIconSource*>(image->GetSource().get()), nullptr);
    // The 32 pixel bitmap at scale 2 gives 32 / 2 = 16.
    EXPECT_EQ(image->GetSource()->GetSize(), (Size { 16, 16 }));
    // The picture must not take pointer or focus away from the entry that it belongs to.
    EXPECT_FALSE(image->GetIsHitTestVisible());
    EXPECT_FALSE(image->GetIsFocusable());

    EXPECT_NE(std::dynamic_pointer_cast<MenuSeparator>(entries[1].GetElement()), nullptr);

    const auto toolsEntry = TrayEntryAsMenuItem(entries[2]);
    ASSERT_NE(toolsEntry, nullptr);
    EXPECT_FALSE(toolsEntry->GetIsEnabled());
    EXPECT_EQ(toolsEntry->GetToggleType(), MenuItemToggleType::None);
    EXPECT_TRUE(toolsEntry->GetIcon().IsEmpty());
    ASSERT_EQ(toolsEntry->GetItemCount(), 1u);
    EXPECT_EQ(TrayEntryAsMenuItem(toolsEntry->GetItemAt(0))->GetHeaderText(), "Marker");
}

// Raises the entry's click and answers whether something handled it.
bool ClickTrayEntry(MenuItem& entry)
{
    RoutedEventArgs args;
    entry.RaiseEvent(MenuItem::ClickEvent(), args);
    return args.IsHandled();
}

// No application exists in this test, so the item's callback runs within the click itself, right
// after the menu has been asked to close.
TEST(TrayMenuEntries, InvokingALeafClosesTheMenuBeforeItsCallbackRuns)
{
    std::vector<std::string> log;
    NativeMenuItem quit = NamedTrayItem("Quit");
    quit.Click = [&] { log.push_back("quit"); };
    NativeMenuItem parent = NamedTrayItem("More");
    // An item with children opens a submenu and is not a command, so this callback must never run.
    parent.Click = [&] { log.push_back("parent"); };
    parent.Items = { quit };
    const NativeMenuItem silent = NamedTrayItem("Silent");

    const auto entries = BuildTrayMenuEntries({ quit, parent, silent }, [&] { log.push_back("close"); }, 1, 1);
    ASSERT_EQ(entries.size(), 3u);

    EXPECT_TRUE(ClickTrayEntry(*TrayEntryAsMenuItem(entries[0])));
    EXPECT_EQ(log, (std::vector<std::string> { "close", "quit" }));
    log.clear();
    EXPECT_FALSE(ClickTrayEntry(*TrayEntryAsMenuItem(entries[1])));
    // An item without a callback leaves its click unhandled and does not ask the menu to close.
    EXPECT_FALSE(ClickTrayEntry(*TrayEntryAsMenuItem(entries[2])));
    EXPECT_TRUE(log.empty());
    // A leaf inside a submenu gets the same close callback as one at the top level.
    EXPECT_TRUE(ClickTrayEntry(*TrayEntryAsMenuItem(TrayEntryAsMenuItem(entries[1])->GetItemAt(0))));
    EXPECT_EQ(log, (std::vector<std::string> { "close", "quit" }));
}

// Once an application exists, the menu still closes at once but the item's callback waits in the
// dispatcher's queue, so it runs after the click has finished.
TEST(TrayMenuEntries, WithAnApplicationTheCallbackIsPostedToItsDispatcher)
{
    ApplicationOptions options;
    options.identity.id = "com.example.traymenu";
    options.platformBackend = std::make_unique<Testing::FakePlatformBackend>();
    // The application is not passed to BuildTrayMenuEntries; that it exists is enough to change
    // how the callback runs.
    ApplicationBase application(std::move(options));
    std::vector<std::string> log;
    NativeMenuItem quit = NamedTrayItem("Quit");
    quit.Click = [&] { log.push_back("quit"); };
    const auto entries = BuildTrayMenuEntries({ quit }, [&] { log.push_back("close"); }, 1, 1);

    ClickTrayEntry(*TrayEntryAsMenuItem(entries[0]));
    EXPECT_EQ(log, (std::vector<std::string> { "close" }));
    application.Dispatcher().ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string> { "close", "quit" }));
}

// An application with the displays "MAIN" (1920 x 1080, primary) and "SIDE"
// (1280 x 720 at scale 2), running the Fluent theme as the program does (the
// menu takes its look from it), and a tray menu host window.
struct TrayHostFixture {
    // The theme and the second display are in place before the host window is made, so the first
    // menu already finds both.
    TrayHostFixture()
    {
        app.application->SetTheme(std::make_unique<Themes::Fluent::FluentTheme>(Themes::Fluent::FluentThemeOptions {}));
        PlatformDisplay side = Testing::FakeDisplayService::MakeDisplay("SIDE", { 1280, 720 }, { 0, 0, 1280, 720 });
        // At scale 2 this display checks that menu sizes and positions stay in the display's own
        // units, not in pixels.
        side.Scale = { 2, 2 };
        app.displays->displays.push_back(side);
        host = std::make_shared<TrayMenuHostWindow>();
    }

    Testing::FakeWindowBackend& Backend() const { return Testing::WindowTestApplication::BackendOf(*host); }
    // The size from the presenter's last measuring, so it means something only after ShowMenu has
    // shown a menu.
    Size MenuSize() const { return host->GetPresenter()->GetDesiredSize(); }
    // The index must name a menu item. For a separator the cast gives null, and the result must
    // not be used.
    MenuItem& Entry(std::size_t index) const
    {
        return *std::dynamic_pointer_cast<MenuItem>(host->GetPresenter()->GetItemAt(index).GetElement());
    }

    // Declared before the host, so the fixture lets go of the host window while the application
    // still exists.
    Testing::WindowTestApplication app;
    std::shared_ptr<TrayMenuHostWindow> host;
};

// The menu takes the theme's menu look before it is measured, so its very
// first showing has its frame, its rows and its line, never a blank window.
TEST(TrayMenuHostWindow, ItsFirstMenuShowsTheThemesMenuLook)
{
    TrayHostFixture fixture;
    NativeMenuItem drawing = NamedTrayItem("Drawing");
    drawing.IsChecked = true;
    // A plain row, a separator and a checked row, so each kind of entry takes part in the first
    // measuring.
    fixture.host->ShowMenu({ NamedTrayItem("Open"), SeparatorTrayItem(), drawing }, TrayRequestOnD1);
    ASSERT_TRUE(fixture.host->IsMenuOpen());
    const Size size = fixture.MenuSize();
    // Rows of at least 32 by 160, the line's 9, the frame's 2 and padding's 2 each way.
    EXPECT_GE(size.width, 164);
    EXPECT_GE(size.height, 32 + 9 + 32 + 4);
    // The presenter's template root must be the theme's Border with a background, since a missing
    // template would show as a blank window.
    const auto frame = std::dynamic_pointer_cast<Border>(fixture.host->GetPresenter()->FindTemplateElement("PART_Root"));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetBackground(), nullptr);
    // Index 1 is the separator, which Entry cannot return.
    for (const std::size_t index : { std::size_t { 0 }, std::size_t { 2 } }) {
        SCOPED_TRACE(index);
        EXPECT_NE(std::dynamic_pointer_cast<Themes::Fluent::MenuItemChrome>(fixture.Entry(index).FindTemplateElement("PART_Root")),
            nullptr);
        EXPECT_GE(fixture.Entry(index).GetDesiredSize().height, 32);
    }
}

// These settings hold right after construction, before any menu is shown. The presenter is the
// window's content from the start.
TEST(TrayMenuHostWindow, IsAHiddenUndecoratedTopmostWindowShowingAMenuPresenter)
{
    TrayHostFixture fixture;
    const TrayMenuHostWindow& host = *fixture.host;
    EXPECT_EQ(host.GetTitle(), "Tray menu");
    EXPECT_FALSE(host.GetCanMaximize());
    EXPECT_FALSE(host.GetPlatformState().canResize);
    EXPECT_FALSE(host.GetPlatformState().canMinimize);
    EXPECT_FALSE(host.GetPlatformState().showInTaskbar);
    EXPECT_TRUE(host.GetTopmost());
    EXPECT_EQ(host.GetKind(), WindowKind::Normal);
    EXPECT_EQ(host.GetContent().GetElement(), host.GetPresenter());
    EXPECT_FALSE(host.GetIsPlatformVisible());
}

TEST(TrayMenuHostWindow, OpensAboveThePointerOrTheIconOnTheDisplayTheEventNames)
{
    const TrayIconBounds icon = TrayBounds("MAIN", 1800, 1040, 24, 24);
    struct Case {
        const char* name;
        TrayIconContextMenuEvent event;
        // The expected top-left corner from the menu's size.
        std::function<ScreenPoint(Size)> expected;
    };
    // The menu is at least 164 wide, so at the icon the right edge decides: 1920 - 164 = 1756 is
    // less than 1800. The pointer at y = 1075 lies below the work area's bottom at 1040, so the
    // menu ends there. An unknown display with no icon bounds gives the primary display's corner.
    const Case cases[] = {
        { "pointer far from the icon: above the pointer", TrayEvent("MAIN", 500, 600, icon),
            [](Size size) { return ScreenPoint { "MAIN", 500, 600 - size.height }; } },
        { "pointer on the icon: above the icon, inside the display", TrayEvent("MAIN", 1810, 1050, icon),
            [](Size size) { return ScreenPoint { "MAIN", std::min(1800.0, 1920 - size.width), 1040 - size.height }; } },
        { "pointer on another display: at the icon", TrayEvent("SIDE", 100, 100, icon),
            [](Size size) { return ScreenPoint { "MAIN", std::min(1800.0, 1920 - size.width), 1040 - size.height }; } },
        { "near the top: below the pointer", TrayEvent("MAIN", 300, 5, std::nullopt),
            [](Size) { return ScreenPoint { "MAIN", 300, 5 }; } },
        { "unknown display: the primary one", TrayEvent("GONE", 300, 500, std::nullopt),
            [](Size size) { return ScreenPoint { "MAIN", 0, 0 + 0 * size.height }; } },
        { "second display", TrayEvent("SIDE", 1270, 700, std::nullopt),
            [](Size size) { return ScreenPoint { "SIDE", 1280 - size.width, 700 - size.height }; } },
        { "pointer over the taskbar: inside the work area", TrayEvent("MAIN", 1000, 1075, std::nullopt),
            [](Size size) { return ScreenPoint { "MAIN", 1000, 1040 - size.height }; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrayHostFixture fixture;
        fixture.host->ShowMenu({ NamedTrayItem("Open"), NamedTrayItem("Quit") }, c.event);

        const Size size = fixture.MenuSize();
        // An unmeasured menu would have size 0, and the expected corners would then agree by
        // accident.
        ASSERT_GE(size.width, 1);
        ASSERT_GE(size.height, 1);
        EXPECT_TRUE(fixture.host->IsMenuOpen());
        EXPECT_TRUE(fixture.host->GetPresenter()->GetIsOpen());
        EXPECT_TRUE(fixture.host->GetIsPlatformVisible());
        EXPECT_EQ(fixture.Backend().shows.back(), true) << "shown and activated";
        // The window takes exactly the menu's size, with nothing added around it.
        EXPECT_EQ(fixture.host->GetRequestedClientSize(), size);
        EXPECT_EQ(fixture.Backend().position, c.expected(size));
    }
}

TEST(TrayMenuHostWindow, OpensNothingWithoutAnApplicationADisplayOrEntries)
{
    {
        // No application exists while this block runs. The window must not even be realized.
        auto standalone = std::make_shared<TrayMenuHostWindow>();
        standalone->ShowMenu({ NamedTrayItem("Quit") }, TrayRequestOnD1);
        EXPECT_FALSE(standalone->IsMenuOpen());
        EXPECT_FALSE(standalone->IsRealized());
    }
    {
        TrayHostFixture noDisplay;
        // The displays are removed after the fixture has set them up, so the application is there
        // but has nowhere to show a menu.
        noDisplay.app.displays->displays.clear();
        noDisplay.host->ShowMenu({ NamedTrayItem("Quit") }, TrayRequestOnD1);
        EXPECT_FALSE(noDisplay.host->IsMenuOpen());
        EXPECT_FALSE(noDisplay.host->GetIsPlatformVisible());
    }
    TrayHostFixture onlyHidden;
    NativeMenuItem hidden = NamedTrayItem("Hidden");
    hidden.IsVisible = false;
    // The list is not empty, but none of its items is visible, so the presenter ends up without
    // entries.
    onlyHidden.host->ShowMenu({ hidden }, TrayRequestOnD1);
    EXPECT_FALSE(onlyHidden.host->IsMenuOpen()) << "an empty presenter is too small to show";
    EXPECT_FALSE(onlyHidden.host->GetIsPlatformVisible());
}

// Five ways to close must end in the same state: menu and presenter closed, window hidden but not
// closed. Only the invoked entry also runs its callback.
TEST(TrayMenuHostWindow, EscapeDeactivationAnOutsidePressOrAnInvokedEntryClosesTheMenu)
{
    enum class Closer { Escape, Deactivation, OutsidePress, Entry, PresenterClosed };
    const Closer closers[]
        = { Closer::Escape, Closer::Deactivation, Closer::OutsidePress, Closer::Entry, Closer::PresenterClosed };
    for (Closer closer : closers) {
        SCOPED_TRACE(static_cast<int>(closer));
        TrayHostFixture fixture;
        std::vector<std::string> log;
        NativeMenuItem quit = NamedTrayItem("Quit");
        // Notes whether the window is still visible when the callback runs. The expected entry is
        // a bare "quit", so the window has to be hidden first.
        quit.Click = [&] { log.push_back(fixture.host->GetIsPlatformVisible() ? "quit while shown" : "quit"); };
        fixture.host->ShowMenu({ quit }, TrayRequestOnD1);
        ASSERT_TRUE(fixture.host->IsMenuOpen());
        // The window is activated first, so that the Deactivation case is a real change from
        // focused to not focused.
        fixture.Backend().SendInputState({ 1, WindowInputState::FocusInWindow });

        switch (closer) {
        case Closer::Escape: {
            KeyboardEventArgs escape(Key::Escape, PhysicalKey::None, KeyModifier::None);
            // The key is raised on the window itself, so Escape works without any entry having the
            // focus.
            fixture.host->RaiseEvent(Control::KeyDownEvent(), escape);
            EXPECT_TRUE(escape.IsHandled());
            break;
        }
        case Closer::Deactivation:
            fixture.Backend().SendInputState({ 0, WindowInputState::FocusElsewhere });
            break;
        case Closer::OutsidePress:
            fixture.Backend().SendOutsidePointerPress();
            break;
        case Closer::Entry:
            fixture.Entry(0).Invoke();
            break;
        case Closer::PresenterClosed:
            fixture.host->GetPresenter()->Close();
            break;
        }
        // With an application present, the entry's callback is posted and would still be waiting
        // without this.
        fixture.app.RunPosted();

        EXPECT_FALSE(fixture.host->IsMenuOpen());
        EXPECT_FALSE(fixture.host->GetPresenter()->GetIsOpen());
        EXPECT_FALSE(fixture.host->GetIsPlatformVisible());
        EXPECT_FALSE(fixture.host->IsClosed()) << "closing the menu only hides the window";
        EXPECT_EQ(log, closer == Closer::Entry ? std::vector<std::string> { "quit" } : std::vector<std::string> {});
        // Counting the hides shows that a second CloseMenu does not reach the backend again once
        // the window is hidden.
        const std::int32_t hides = fixture.Backend().hides;
        fixture.host->CloseMenu();
        EXPECT_EQ(fixture.Backend().hides, hides) << "a second close is harmless";
    }
}

TEST(TrayMenuHostWindow, AFailedHideDoesNotKeepTheMenuFromClosingLater)
{
    TrayHostFixture fixture;
    fixture.host->ShowMenu({ NamedTrayItem("Quit") }, TrayRequestOnD1);
    Testing::FakeWindowBackend& backend = fixture.Backend();
    // Makes the backend fail on Hide alone, so the other calls still work.
    backend.onCall = [](const std::string& call) {
        if (call == "Hide")
            throw std::runtime_error("hide failed");
    };
    // The exception reaches the caller, but the menu already counts as closed when it does.
    EXPECT_THROW(fixture.host->CloseMenu(), std::runtime_error);
    EXPECT_FALSE(fixture.host->IsMenuOpen());

    backend.onCall = nullptr;
    // The menu counts as closed while the window is still visible, so CloseMenu cannot decide by
    // IsMenuOpen alone whether there is work left.
    fixture.host->CloseMenu();
    EXPECT_FALSE(fixture.host->GetIsPlatformVisible()) << "the second close still hides the window";
}

TEST(TrayMenuHostWindow, ReopensInTheSameWindowForTheNextRequest)
{
    TrayHostFixture fixture;
    fixture.host->ShowMenu({ NamedTrayItem("Open") }, TrayRequestOnD1);
    Testing::FakeWindowBackend& backend = fixture.Backend();
    // The second menu is requested while the first is still open, on another display and with more
    // items.
    fixture.host->ShowMenu({ NamedTrayItem("Open"), NamedTrayItem("Quit") }, TrayEvent("SIDE", 10, 400, std::nullopt));

    // The same backend means the same native window. The entries are replaced, not appended: 2 and
    // not 3.
    EXPECT_EQ(&fixture.Backend(), &backend);
    EXPECT_EQ(fixture.host->GetPresenter()->GetItemCount(), 2u);
    EXPECT_EQ(backend.position->displayId, "SIDE");
    EXPECT_TRUE(fixture.host->IsMenuOpen());
    EXPECT_EQ(backend.shows.size(), 2u);
}

// The submenu has a presenter of its own, so invoking its leaf must close the submenu, the main
// menu and the window together.
TEST(TrayMenuHostWindow, ASubmenuOpensAndItsLeafClosesTheWholeMenu)
{
    TrayHostFixture fixture;
    std::vector<std::string> log;
    NativeMenuItem marker = NamedTrayItem("Marker");
    marker.Click = [&] { log.push_back("marker"); };
    NativeMenuItem tools = NamedTrayItem("Tools");
    tools.Items = { marker };
    fixture.host->ShowMenu({ tools, NamedTrayItem("Quit") }, TrayRequestOnD1);
    ASSERT_TRUE(fixture.host->IsMenuOpen());
    MenuFlyoutPresenter& presenter = *fixture.host->GetPresenter();
    Testing::MenuTestScene::Realize(presenter);
    // With no delay the submenu opens during the pointer move, so the test needs no timer.
    presenter.SetSubMenuOpenDelay(0);
    MenuItem& toolsEntry = fixture.Entry(0);

    Testing::MenuTestScene::PointerMove(toolsEntry);
    ASSERT_TRUE(toolsEntry.IsSubMenuFlyoutOpen());
    // Opening the submenu must not be taken for a reason to close the main menu.
    EXPECT_TRUE(fixture.host->IsMenuOpen()) << "the submenu keeps the menu open";
    EXPECT_EQ(presenter.GetOpenSubMenuItem(), &toolsEntry);
    MenuFlyoutPresenter& submenu = *toolsEntry.GetSubMenuFlyout()->GetPresenter();
    // The submenu is realized before its container is asked for, as the main presenter was above.
    Testing::MenuTestScene::Realize(submenu);
    ASSERT_EQ(submenu.GetItemCount(), 1u);
    auto* markerEntry = dynamic_cast<MenuItem*>(submenu.ContainerFromIndex(0).get());
    ASSERT_NE(markerEntry, nullptr);
    EXPECT_EQ(markerEntry->GetHeaderText(), "Marker");

    EXPECT_TRUE(Testing::MenuTestScene::Press(*markerEntry));
    // Runs the leaf's posted callback before the log is checked.
    fixture.app.RunPosted();

    EXPECT_EQ(log, std::vector<std::string> { "marker" });
    EXPECT_FALSE(toolsEntry.IsSubMenuFlyoutOpen());
    EXPECT_FALSE(fixture.host->IsMenuOpen());
    EXPECT_FALSE(presenter.GetIsOpen());
    EXPECT_FALSE(fixture.host->GetIsPlatformVisible());
}

// Runs the whole path with the real menu window: platform request, posted work, shown window,
// hidden icon, closed window and its replacement.
TEST(FrameworkTrayIconManager, ItsIconsOpenTheirMenuInATrayMenuWindowAfterTheRequestIsPosted)
{
    TrayHostFixture fixture;
    auto platform = std::make_shared<Testing::FakeTrayIconManager>(1);
    // Set by the create function and not owned. The wrapper in `icon` keeps the platform icon
    // alive, so the pointer must not be used after the reset at the end.
    Testing::FakeTrayIcon* platformIcon = nullptr;
    platform->create = [&](const TrayIconOptions&) {
        auto made = std::make_unique<Testing::FakeTrayIcon>();
        platformIcon = made.get();
        return PlatformValueResult<std::unique_ptr<ITrayIcon>> { 0, std::unique_ptr<ITrayIcon>(std::move(made)) };
    };
    FrameworkTrayIconManager manager(platform);
    TrayIconOptions options;
    options.Menu = { NamedTrayItem("Quit") };
    std::unique_ptr<ITrayIcon> icon = std::move(*manager.CreateTrayIcon(options).value);
    // The later checks compare against this count, so they do not depend on windows that the
    // fixture already made.
    const std::size_t windowsBefore = fixture.app.application->Lifetime().GetWindows().size();

    platformIcon->RequestContextMenu(TrayEvent("MAIN", 500, 600, std::nullopt));
    // Making and showing the window waits for the dispatcher, so the platform's own call returns
    // before any window exists.
    EXPECT_EQ(fixture.app.application->Lifetime().GetWindows().size(), windowsBefore) << "posted, not yet shown";
    fixture.app.RunPosted();

    const std::vector<Window*> windows = fixture.app.application->Lifetime().GetWindows();
    ASSERT_EQ(windows.size(), windowsBefore + 1);
    auto* menuWindow = dynamic_cast<TrayMenuHostWindow*>(windows.back());
    ASSERT_NE(menuWindow, nullptr);
    EXPECT_TRUE(menuWindow->IsMenuOpen());

    icon->SetVisible(false);
    // Hiding the icon closes the menu at once, without running the queue.
    EXPECT_FALSE(menuWindow->IsMenuOpen());
    EXPECT_FALSE(menuWindow->GetIsPlatformVisible());

    // The platform closes the menu window; the next request makes a new one.
    platformIcon->RequestContextMenu(TrayEvent("MAIN", 500, 600, std::nullopt));
    fixture.app.RunPosted();
    // A close request from the platform really closes the window, whereas CloseMenu only hides it.
    // That is what forces a new host next time.
    Testing::WindowTestApplication::BackendOf(*menuWindow).SendCloseRequest();
    fixture.app.RunPosted();
    ASSERT_TRUE(menuWindow->IsClosed());
    // From this request on `menuWindow` must not be used, because a closed host is dropped when
    // its replacement is made.
    platformIcon->RequestContextMenu(TrayEvent("MAIN", 500, 600, std::nullopt));
    fixture.app.RunPosted();
    const std::vector<Window*> reopened = fixture.app.application->Lifetime().GetWindows();
    // One more than at the start, not two: the closed window has left the list and a single new
    // one has joined it.
    ASSERT_EQ(reopened.size(), windowsBefore + 1);
    auto* replacement = dynamic_cast<TrayMenuHostWindow*>(reopened.back());
    ASSERT_NE(replacement, nullptr);
    EXPECT_TRUE(replacement->IsMenuOpen());

    // Destroying the icon takes its menu window along, even though the menu is open and the queue
    // is not run.
    icon.reset();
    EXPECT_EQ(fixture.app.application->Lifetime().GetWindows().size(), windowsBefore);
}

} // namespace
} // namespace Tovalin
