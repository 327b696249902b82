/*
 * Checks the role a visual can carry as window chrome and the answers derived from it: the
 * hit-test value of a role, the one found for a visual in a tree, and whether a press belongs to
 * the title bar. The table-driven tree tests build a fresh three-level tree for each row, set the
 * roles and ask once. The two tree queries differ when no role is found: hit testing returns no
 * value, while the title bar accepts the press. Rows share their expectation lines, so each
 * failure prints the row's name or number.
 */
#include "tests/support/ExceptionMessage.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// One past 14, the highest number that has a hit-test value of its own in the mapping table below.
// It stands for a role the code does not recognise, which has to behave like Client and not like a
// missing role.
constexpr auto kUnknownRole = static_cast<WindowChromeRole>(15);

TEST(WindowChrome, RoleIsALocalValueDefaultingToNone)
{
    auto visual = std::make_shared<Visual>();
    EXPECT_EQ(std::string(WindowChrome::RoleProperty().QualifiedName()), "Tovalin::WindowChrome.Role");
    EXPECT_EQ(WindowChrome::GetRole(*visual), WindowChromeRole::None);
    EXPECT_FALSE(WindowChrome::RoleProperty().Flags().Inherits);

    WindowChrome::SetRole(*visual, WindowChromeRole::CloseButton);
    EXPECT_EQ(WindowChrome::GetRole(*visual), WindowChromeRole::CloseButton);
    // Separates a stored value from the default: GetRole alone could not show that the set reached
    // the visual's local values.
    EXPECT_TRUE(visual->HasLocalValue(WindowChrome::RoleProperty()));

    // Not inherited: a child of a caption has no role of its own.
    auto child = std::make_shared<Visual>();
    // The parent holds CloseButton at this point, so an inheriting property would show CloseButton
    // on the child instead of None.
    visual->AddChild(child);
    EXPECT_EQ(WindowChrome::GetRole(*child), WindowChromeRole::None);
}

TEST(WindowChrome, RefusesObjectsThatAreNotVisuals)
{
    auto element = std::make_shared<LogicalObject>();
    // The whole text is compared, so both the property's qualified name and the object's type name
    // are part of what is checked.
    const std::string expected
        = "Property 'Tovalin::WindowChrome.Role' cannot be applied to object type 'Tovalin::LogicalObject'.";
    // Reading is refused as well as writing; a getter that quietly returned None for a non-visual
    // would fail here.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { WindowChrome::GetRole(*element); }), expected);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                  [&] { WindowChrome::SetRole(*element, WindowChromeRole::Caption); }),
        expected);
}

TEST(WindowChrome, MapsEachRoleToTheHitTestOneBelowIt)
{
    struct Case {
        // Kept as a plain integer so that rows can hold numbers outside the known roles, such as
        // 15 and -1, and so that a failure prints the number.
        std::int32_t role;
        WindowChromeHitTest expected;
    };
    // The rows pin the numeric values of the roles: reordering the enumerators would break them.
    // Numbers 0 and 1, and those outside 0 to 14, all give Client.
    const Case cases[] = {
        { 0, WindowChromeHitTest::Client },
        { 1, WindowChromeHitTest::Client },
        { 2, WindowChromeHitTest::Caption },
        { 3, WindowChromeHitTest::ResizeLeft },
        { 4, WindowChromeHitTest::ResizeTop },
        { 5, WindowChromeHitTest::ResizeRight },
        { 6, WindowChromeHitTest::ResizeBottom },
        { 7, WindowChromeHitTest::ResizeTopLeft },
        { 8, WindowChromeHitTest::ResizeTopRight },
        { 9, WindowChromeHitTest::ResizeBottomLeft },
        { 10, WindowChromeHitTest::ResizeBottomRight },
        { 11, WindowChromeHitTest::MinimizeButton },
        { 12, WindowChromeHitTest::MaximizeButton },
        { 13, WindowChromeHitTest::CloseButton },
        { 14, WindowChromeHitTest::SystemMenu },
        { 15, WindowChromeHitTest::Client },
        { -1, WindowChromeHitTest::Client },
    };
    for (const Case& item : cases)
        EXPECT_EQ(WindowChrome::ToHitTest(static_cast<WindowChromeRole>(item.role)), item.expected) << item.role;
}

// caption area > middle > leaf: the first visual up from the leaf with a
// role decides.
TEST(WindowChrome, HitTestTakesTheNearestRoleUpTheVisualTree)
{
    struct Case {
        const char* name;
        WindowChromeRole area;
        WindowChromeRole middle;
        WindowChromeRole leaf;
        // An empty value means that no visual on the path has a role. That is a different answer
        // from Client, which a role has to produce.
        std::optional<WindowChromeHitTest> expected;
    };
    // With Client on the leaf, the walk stops there and never reaches the Caption two levels up,
    // so a client element cuts a hole into a caption. An unknown role stops the walk in the same
    // way.
    const Case cases[] = {
        { "plain element under a caption", WindowChromeRole::Caption, WindowChromeRole::None, WindowChromeRole::None,
            WindowChromeHitTest::Caption },
        { "client inside a caption", WindowChromeRole::Caption, WindowChromeRole::None, WindowChromeRole::Client,
            WindowChromeHitTest::Client },
        { "content of a client element", WindowChromeRole::Caption, WindowChromeRole::Client, WindowChromeRole::None,
            WindowChromeHitTest::Client },
        { "button inside a caption", WindowChromeRole::Caption, WindowChromeRole::None, WindowChromeRole::CloseButton,
            WindowChromeHitTest::CloseButton },
        { "unknown role", WindowChromeRole::Caption, WindowChromeRole::None, kUnknownRole,
            WindowChromeHitTest::Client },
        { "no role anywhere", WindowChromeRole::None, WindowChromeRole::None, WindowChromeRole::None, std::nullopt },
    };
    for (const Case& item : cases) {
        auto area = std::make_shared<Visual>();
        auto middle = std::make_shared<Visual>();
        auto leaf = std::make_shared<Visual>();
        area->AddChild(middle);
        middle->AddChild(leaf);
        WindowChrome::SetRole(*area, item.area);
        // None is written here as a local value, so the walk has to pass over an explicit None
        // just as it passes over an unset role.
        WindowChrome::SetRole(*middle, item.middle);
        WindowChrome::SetRole(*leaf, item.leaf);
        EXPECT_EQ(WindowChrome::ResolveHitTest(leaf.get()), item.expected) << item.name;
    }
    EXPECT_EQ(WindowChrome::ResolveHitTest(nullptr), std::nullopt);
}

// title bar (no role) > part > child; the press starts at the child, or at
// the title bar itself.
TEST(WindowChrome, TitleBarTakesOnlyCaptionAndSystemMenuPresses)
{
    struct Case {
        const char* name;
        WindowChromeRole part;
        WindowChromeRole child;
        bool pressOnTitleBar;
        bool expected;
    };
    // In the unmarked row neither child nor part has a role, so the title bar itself takes the
    // press. The close button and the unknown role each claim the press for themselves, and the
    // answer is false.
    const Case cases[] = {
        { "title bar background", WindowChromeRole::None, WindowChromeRole::None, true, true },
        { "text inside the caption part", WindowChromeRole::Caption, WindowChromeRole::None, false, true },
        { "client inside the caption part", WindowChromeRole::Caption, WindowChromeRole::Client, false, false },
        { "icon", WindowChromeRole::SystemMenu, WindowChromeRole::None, false, true },
        { "close button", WindowChromeRole::None, WindowChromeRole::CloseButton, false, false },
        { "unmarked part", WindowChromeRole::None, WindowChromeRole::None, false, true },
        { "unknown role", WindowChromeRole::None, kUnknownRole, false, false },
    };
    for (const Case& item : cases) {
        auto titleBar = std::make_shared<Visual>();
        auto part = std::make_shared<Visual>();
        auto child = std::make_shared<Visual>();
        titleBar->AddChild(part);
        part->AddChild(child);
        WindowChrome::SetRole(*part, item.part);
        WindowChrome::SetRole(*child, item.child);
        const Visual* source = item.pressOnTitleBar ? titleBar.get() : child.get();
        EXPECT_EQ(WindowChrome::IsTitleBarPress(source, *titleBar), item.expected) << item.name;
    }
}

// Content and title bar are siblings, so going up from the content reaches the window without
// meeting the title bar. No roles are set, so the refusal comes from the position in the tree
// alone.
TEST(WindowChrome, PressOutsideTheTitleBarIsNotATitleBarPress)
{
    auto window = std::make_shared<Visual>();
    auto titleBar = std::make_shared<Visual>();
    auto content = std::make_shared<Visual>();
    window->AddChild(titleBar);
    window->AddChild(content);
    EXPECT_FALSE(WindowChrome::IsTitleBarPress(content.get(), *titleBar));
}

} // namespace
} // namespace Tovalin
