#include "tovalin/presentation/DiagnosticsTrace.h"
#include "tovalin/presentation/FrameworkTrayIcon.h"
#include "tovalin/presentation/FrameworkTrayIconManager.h"
#include "tovalin/presentation/TrayMenuPlacement.h"

#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeTrayIcon.h"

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

constexpr double TrayNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TrayMenuPlacement, PlacesAboveTheReferenceElseBelowAndInsideTheArea)
{
    struct Case {
        const char* name;
        Point point;
        Size size;
        Size area;
        std::optional<Rect> anchor;
        Point expected;
    };
    const Rect icon { 1800, 1040, 24, 24 };
    const Case cases[] = {
        { "pointer far from the icon: above the pointer", { 500, 600 }, { 200, 300 }, { 1920, 1080 }, icon, { 500, 300 } },
        { "pointer on the icon: above the icon", { 1810, 1050 }, { 100, 300 }, { 1920, 1080 }, icon, { 1800, 740 } },
        { "unknown pointer: the icon", { 0, 0 }, { 100, 300 }, { 1920, 1080 }, icon, { 1800, 740 } },
        { "right edge: slid left", { 1900, 600 }, { 200, 100 }, { 1920, 1080 }, std::nullopt, { 1720, 500 } },
        { "near the top: below the pointer", { 300, 50 }, { 200, 100 }, { 1920, 1080 }, std::nullopt, { 300, 50 } },
        { "icon at the top: below the icon", { 10, 10 }, { 200, 100 }, { 1920, 1080 }, Rect { 40, 0, 24, 24 },
            { 40, 24 } },
        { "below would overflow: slid up", { 300, 50 }, { 200, 1060 }, { 1920, 1080 }, std::nullopt, { 300, 20 } },
        { "menu larger than the area: shrunk to it", { 300, 50 }, { 3000, 2000 }, { 1920, 1080 }, std::nullopt, { 0, 0 } },
        { "degenerate size and area", { 5, 5 }, { TrayNaN, -3 }, { 0, TrayNaN }, std::nullopt, { 0, 0 } },
        { "empty anchor is ignored", { 500, 600 }, { 200, 100 }, { 1920, 1080 }, Rect { 500, 600, 0, 24 },
            { 500, 500 } },
        { "non-finite point without anchor", { TrayNaN, TrayNaN }, { 200, 100 }, { 1920, 1080 }, std::nullopt, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceTrayMenu(c.point, c.size, c.area, c.anchor), c.expected);
    }
}

TEST(TrayMenuPlacement, ChoosesThePointerUnlessItIsUnknownElsewhereOrOnTheIcon)
{
    using Anchor = TrayIconContextMenuEvent::Anchor;
    struct Case {
        const char* name;
        TrayIconContextMenuEvent event;
        Point expected;
    };
    const Anchor icon { "D1", 1800, 1040, 24, 24 };
    const Case cases[] = {
        { "pointer far from the icon", { "D1", 500, 600, icon }, { 500, 600 } },
        { "pointer within 32 of the icon", { "D1", 1768, 1040, icon }, { 1800, 1040 } },
        { "pointer just beyond 32 of the icon", { "D1", 1767, 1040, icon }, { 1767, 1040 } },
        { "pointer on another display", { "D2", 500, 600, icon }, { 1800, 1040 } },
        { "pointer at the corner", { "D1", 1, 1, icon }, { 1800, 1040 } },
        { "non-finite pointer", { "D1", TrayNaN, 5, icon }, { 1800, 1040 } },
        { "anchor on another display", { "D1", 500, 600, Anchor { "D2", 10, 10, 24, 24 } }, { 500, 600 } },
        { "pointer elsewhere, anchor elsewhere", { "D2", 500, 600, Anchor { "D2", 10, 10, 24, 24 } }, { 0, 0 } },
        { "no anchor, unknown pointer", { "D1", TrayNaN, TrayNaN, std::nullopt }, { 0, 0 } },
        { "no display id keeps the pointer", { "", 500, 600, std::nullopt }, { 500, 600 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseTrayMenuPoint("D1", c.event), c.expected);
    }
}

TrayMenuItem NamedTrayItem(std::string text)
{
    TrayMenuItem item;
    item.text = std::move(text);
    return item;
}

TrayMenuItem SeparatorTrayItem()
{
    TrayMenuItem item;
    item.separator = true;
    return item;
}

// A menu host that writes what it is asked into a shared log and can be told
// to fail or to report itself closed.
class FakeTrayMenuHost;

struct TrayHostLog {
    std::vector<std::string> calls;
    FakeTrayMenuHost* latest = nullptr;
    bool throwOnShow = false;
    int hostsMade = 0;
};

class FakeTrayMenuHost final : public ITrayMenuHost {
public:
    FakeTrayMenuHost(std::shared_ptr<TrayHostLog> log, int number)
        : m_log(std::move(log))
        , m_name("host" + std::to_string(number))
    {
    }
    ~FakeTrayMenuHost() override { m_log->calls.push_back(m_name + " destroyed"); }

    void ShowMenu(const std::vector<TrayMenuItem>& items, const TrayIconContextMenuEvent& event) override
    {
        m_log->calls.push_back(m_name + " show " + std::to_string(items.size()) + " " + event.displayId);
        if (m_log->throwOnShow)
            throw std::runtime_error("menu presenter failed");
    }
    void CloseMenu() override { m_log->calls.push_back(m_name + " close"); }
    bool IsClosed() const override { return closed; }

    bool closed = false;

private:
    std::shared_ptr<TrayHostLog> m_log;
    std::string m_name;
};

struct TrayIconFixture {
    explicit TrayIconFixture(std::vector<TrayMenuItem> items = { NamedTrayItem("Quit") })
    {
        auto fake = std::make_unique<Testing::FakeTrayIcon>();
        platform = fake.get();
        icon = std::make_unique<FrameworkTrayIcon>(std::move(fake), std::move(items), [log = log]() {
            auto host = std::make_unique<FakeTrayMenuHost>(log, ++log->hostsMade);
            log->latest = host.get();
            return std::unique_ptr<ITrayMenuHost>(std::move(host));
        });
    }

    std::shared_ptr<TrayHostLog> log = std::make_shared<TrayHostLog>();
    Testing::FakeTrayIcon* platform = nullptr;
    std::unique_ptr<FrameworkTrayIcon> icon;
};

const TrayIconContextMenuEvent TrayRequestOnD1 { "D1", 500, 600, std::nullopt };

TEST(FrameworkTrayIcon, OpensTheMenuInOneHostAndClosesItOnActivationHidingAndDestruction)
{
    TrayIconFixture fixture;
    std::vector<std::string> order;
    fixture.icon->SetActivatedHandler([&] { order.push_back("activated after " + fixture.log->calls.back()); });

    fixture.platform->RequestContextMenu(TrayRequestOnD1);
    fixture.platform->RequestContextMenu(TrayRequestOnD1);
    fixture.platform->Click();
    fixture.icon->SetVisible(false);
    auto record = fixture.platform->record;
    fixture.icon.reset();

    EXPECT_EQ(fixture.log->calls,
        (std::vector<std::string> { "host1 show 1 D1", "host1 show 1 D1", "host1 close", "host1 close", "host1 close",
            "host1 destroyed" }));
    EXPECT_EQ(order, (std::vector<std::string> { "activated after host1 close" }));
    EXPECT_EQ(record->calls, (std::vector<std::string> { "SetVisible 0" }));
    EXPECT_TRUE(record->destroyed);
}

TEST(FrameworkTrayIcon, ShowsNothingWithoutItemsOrWhenTheApplicationHandlesTheRequest)
{
    TrayIconFixture empty(std::vector<TrayMenuItem> {});
    empty.platform->RequestContextMenu(TrayRequestOnD1);
    EXPECT_EQ(empty.log->hostsMade, 0);

    TrayIconFixture handled;
    std::vector<std::string> seen;
    handled.icon->SetContextMenuHandler([&](const TrayIconContextMenuEvent& event) { seen.push_back(event.displayId); });
    handled.platform->RequestContextMenu(TrayRequestOnD1);
    EXPECT_EQ(seen, (std::vector<std::string> { "D1" }));
    EXPECT_EQ(handled.log->hostsMade, 0);
}

TEST(FrameworkTrayIcon, ReplacesAClosedHostOnTheNextRequest)
{
    TrayIconFixture fixture;
    fixture.platform->RequestContextMenu(TrayRequestOnD1);
    fixture.log->latest->closed = true;
    fixture.platform->RequestContextMenu(TrayRequestOnD1);

    EXPECT_EQ(fixture.log->calls,
        (std::vector<std::string> { "host1 show 1 D1", "host1 destroyed", "host2 show 1 D1" }));
}

TEST(FrameworkTrayIcon, SetMenuKeepsTheItemsForTheNextMenuAndPassesACopyOn)
{
    TrayIconFixture fixture;
    int clicks = 0;
    TrayMenuItem open = NamedTrayItem("Open");
    open.onClick = [&] { ++clicks; };
    open.children = { NamedTrayItem("Child") };
    fixture.icon->SetMenu({ open, SeparatorTrayItem() });
    fixture.platform->RequestContextMenu(TrayRequestOnD1);

    EXPECT_EQ(fixture.log->calls, (std::vector<std::string> { "host1 show 2 D1" }));
    const auto& passed = fixture.platform->record->menu;
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_EQ(passed[0].text, "Open");
    ASSERT_EQ(passed[0].children.size(), 1u);
    EXPECT_TRUE(passed[1].separator);
    passed[0].onClick();
    EXPECT_EQ(clicks, 1);
}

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
        FrameworkTrayIconManager manager(platform);
        TrayIconOptions options;
        options.menu = { NamedTrayItem("Quit") };
        auto created = manager.CreateTrayIcon(options);

        EXPECT_EQ(created.status, c.expectedStatus);
        ASSERT_EQ(created.value.has_value(), c.expectWrapper);
        if (c.expectWrapper) {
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
    return std::string(temp && *temp ? temp : "/tmp") + "/tray-trace-" + std::to_string(getpid()) + ".log";
}

// The trace reads its switch once per process, so the failing menu runs in a
// child process with the switch on and reports through its exit code.
void RunFailingTrayMenuScenario(const std::string& path)
{
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS", "On", 1);
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS_FILE", path.c_str(), 1);
    TrayIconFixture fixture;
    fixture.log->throwOnShow = true;
    fixture.platform->RequestContextMenu(TrayRequestOnD1);
    fixture.log->throwOnShow = false;
    fixture.platform->RequestContextMenu(TrayRequestOnD1);
    const std::vector<std::string> expectedCalls { "host1 show 1 D1", "host1 close", "host1 show 1 D1" };

    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // The file opens with the trace's own enabled line; the failure is the only line after it.
    const std::string trace = text.str();
    const std::string failureLine = "[tovalin-animation][tray] The tray menu could not open: menu presenter failed\n";
    const bool traced = trace.find('\n') + 1 == trace.size() - failureLine.size() && trace.ends_with(failureLine);
    std::exit(traced && fixture.log->calls == expectedCalls ? 0 : 1);
}

TEST(FrameworkTrayIcon, AFailingMenuClosesIsTracedAndLeavesTheIconUsable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = TrayTracePath();
    EXPECT_EXIT(RunFailingTrayMenuScenario(path), ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

} // namespace
} // namespace Tovalin
