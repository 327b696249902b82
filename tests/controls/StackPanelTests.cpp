/*
 * Checks how StackPanel lays out its children and how it picks the next focus target. The layout
 * tests build a panel, measure it and often arrange it, then compare desired sizes, constraints
 * and slots with worked figures. The navigation tests mostly use a fixture that attaches the panel
 * to a visual root first, because a detached panel gives no target. They then ask for a target
 * from a given child, or from none, and compare it with the expected control.
 */
#include "PanelTestSupport.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/StackPanel.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace Tovalin::Testing {
namespace {


// With all three visible the height is 20 + 30 + 40 plus two gaps of 10, which is 110, and the
// children start at 0, 30 and 70. With the middle one invisible its gap goes too: 20 + 40 + 10 is
// 70, and the last child moves up to 30.
TEST(StackPanel, StacksVisibleChildrenWithSpacingAndStretchesThemAcross)
{
    struct Case {
        const char* name;
        bool middleVisible;
        double finalWidth;
        Size expectedDesired;
        Rect expected[3];
    };
    // Heights 20, 30, 40 and widths 50, 10, 30, spacing 10.
    const Case cases[] = {
        { "all visible", true, 50, { 50, 110 }, { { 0, 0, 50, 20 }, { 0, 30, 50, 30 }, { 0, 70, 50, 40 } } },
        { "wider final", true, 80, { 50, 110 }, { { 0, 0, 80, 20 }, { 0, 30, 80, 30 }, { 0, 70, 80, 40 } } },
        { "middle invisible", false, 50, { 50, 70 }, { { 0, 0, 50, 20 }, { 0, 0, 0, 0 }, { 0, 30, 50, 40 } } },
    };
    for (const Case& test : cases) {
        auto panel = std::make_shared<StackPanel>();
        panel->SetSpacing(10);
        auto children = AddSizedChildren(*panel, { { 50, 20 }, { 10, 30 }, { 30, 40 } });
        children[1]->SetIsVisible(test.middleVisible);
        // The final height stays 110 even when only 70 is desired. The surplus is left empty below
        // the last child, which keeps its height of 40.
        Layout(*panel, Size { 50, kInfinity }, Size { test.finalWidth, 110 });
        EXPECT_EQ(panel->GetDesiredSize(), test.expectedDesired) << test.name;
        for (int index = 0; index < 3; ++index)
            EXPECT_EQ(children[index]->GetLastArrangeSlot(), test.expected[index]) << test.name << " child " << index;
    }
}

TEST(StackPanel, MeasuresAlongTheStackingAxisWithoutBound)
{
    // Lengths add up along the stacking axis and the largest counts across it. Horizontal gives 30
    // + 40 + 10 = 80 by 20, and vertical gives 40 by 20 + 20 + 10 = 50. The orientation value 7 is
    // outside the expected pair and is laid out like Vertical.
    struct Case {
        Orientation orientation;
        Size available;
        Size expectedConstraint;
        Size expectedDesired;
    };
    const Case cases[] = {
        { Orientation::Horizontal, { 100, 40 }, { kInfinity, 40 }, { 80, 20 } },
        { Orientation::Vertical, { 100, 40 }, { 100, kInfinity }, { 40, 50 } },
        { static_cast<Orientation>(7), { kInfinity, 40 }, { kInfinity, kInfinity }, { 40, 50 } },
    };
    for (const Case& test : cases) {
        auto panel = std::make_shared<StackPanel>();
        panel->SetOrientation(test.orientation);
        panel->SetSpacing(10);
        auto children = AddSizedChildren(*panel, { { 30, 20 }, { 40, 20 } });
        panel->Measure(test.available);
        EXPECT_EQ(children[0]->lastConstraint, test.expectedConstraint) << static_cast<int>(test.orientation);
        EXPECT_EQ(panel->GetDesiredSize(), test.expectedDesired) << static_cast<int>(test.orientation);
    }
}

TEST(StackPanel, HorizontalKeepsChildrenAtLeastTheirDesiredHeightAndOnlyInvisibleChildrenDesireNothing)
{
    auto panel = std::make_shared<StackPanel>();
    panel->SetOrientation(Orientation::Horizontal);
    panel->SetSpacing(5);
    auto children = AddSizedChildren(*panel, { { 10, 60 }, { 20, 10 } });
    // The slot height is the larger of the final height and the child's desired height: 60 against
    // 30 for the first child, 30 against 10 for the second. The second starts at 10 + 5 = 15.
    Layout(*panel, Size { kInfinity, 30 }, Size { 35, 30 });
    EXPECT_EQ(children[0]->GetLastArrangeSlot(), (Rect { 0, 0, 10, 60 }));
    EXPECT_EQ(children[1]->GetLastArrangeSlot(), (Rect { 15, 0, 20, 30 }));

    // With no visible child left, the spacing of 5 must not show up in the desired size either.
    for (const auto& child : children)
        child->SetIsVisible(false);
    panel->Measure(Size { 100, 100 });
    EXPECT_EQ(panel->GetDesiredSize(), Size {});
}

TEST(StackPanel, RefusesNegativeOrNonFiniteSpacing)
{
    auto panel = std::make_shared<StackPanel>();
    panel->SetSpacing(3);
    for (double spacing : { -1.0, kInfinity, std::numeric_limits<double>::quiet_NaN() }) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { panel->SetSpacing(spacing); }),
            "Property value failed validation.")
            << spacing;
        // A refused value leaves the earlier 3 in place.
        EXPECT_EQ(panel->GetValue<double>(StackPanel::SpacingProperty()), 3.0);
    }
}

// Focusable children in an attached panel, for navigation.
class NavigationFixture : public ::testing::Test {
protected:
    // Call it once per test, since it attaches the panel and appends to the items. A count of 0
    // gives an attached, empty panel that the test fills itself.
    void Build(Orientation orientation, int count)
    {
        panel->SetOrientation(orientation);
        panel->AttachToVisualRoot(&root);
        for (int index = 0; index < count; ++index) {
            items.push_back(MakeSized(10, 10));
            items.back()->SetIsFocusable(true);
            panel->AddChild(items.back());
        }
    }

    std::shared_ptr<Control> Target(NavigationDirection direction, Control* current, bool wrap = false)
    {
        return panel->GetNavigationTarget(direction, current, wrap);
    }

    // Declared before the panel, so it is destroyed after it; the panel is handed this object's
    // address as its visual root.
    InertVisualRoot root;
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    // Kept in child order, so an index in a test case is also the child's position in the panel.
    std::vector<std::shared_ptr<LabelledControl>> items;
};

TEST_F(NavigationFixture, VerticalPanelStepsUpAndDownAndRefusesLeftAndRight)
{
    Build(Orientation::Vertical, 3);
    // Down from the last child gives nothing, or child 0 with wrap. With nothing focused, Down
    // enters at the first child and Up at the last. Wrap doesn't open the cross axis: Right from
    // child 1 still has no target in a vertical panel.
    struct Case {
        NavigationDirection direction;
        int from; // -1: nothing focused inside the panel
        bool wrap;
        int expected; // -1: none
    };
    const Case cases[] = {
        { NavigationDirection::Down, 0, false, 1 },
        { NavigationDirection::Down, 2, false, -1 },
        { NavigationDirection::Down, 2, true, 0 },
        { NavigationDirection::Up, 0, false, -1 },
        { NavigationDirection::Up, 0, true, 2 },
        { NavigationDirection::Up, -1, false, 2 },
        { NavigationDirection::Down, -1, false, 0 },
        { NavigationDirection::Left, 1, false, -1 },
        { NavigationDirection::Right, 1, true, -1 },
        { NavigationDirection::First, 2, false, 0 },
        { NavigationDirection::Last, 0, false, 2 },
        { NavigationDirection::Next, 1, false, 2 },
        { NavigationDirection::Previous, 1, false, 0 },
    };
    for (const Case& test : cases) {
        Control* current = test.from < 0 ? nullptr : items[test.from].get();
        const std::shared_ptr<Control> expected = test.expected < 0 ? nullptr : items[test.expected];
        EXPECT_EQ(Target(test.direction, current, test.wrap), expected)
            << static_cast<int>(test.direction) << " from " << test.from << " wrap " << test.wrap;
    }
}

TEST_F(NavigationFixture, RightToLeftHorizontalPanelMovesLeftToTheNextChild)
{
    Build(Orientation::Horizontal, 3);
    // In this flow the children run from right to left, so Left goes forward from child 0 to 1 and
    // Right goes back. Up stays refused because it lies across the stacking axis.
    panel->SetFlowDirection(FlowDirection::RightToLeft);
    EXPECT_EQ(Target(NavigationDirection::Left, items[0].get()), items[1]);
    EXPECT_EQ(Target(NavigationDirection::Right, items[1].get()), items[0]);
    EXPECT_EQ(Target(NavigationDirection::Up, items[1].get()), nullptr);
}

TEST_F(NavigationFixture, SkipsChildrenThatCannotTakeFocusAndUsesTheFirstFocusableDescendant)
{
    // Starts empty because this test needs children of different kinds, added by hand below.
    Build(Orientation::Vertical, 0);
    auto disabled = MakeSized(10, 10);
    disabled->SetIsFocusable(true);
    disabled->SetIsEnabled(false);
    auto group = std::make_shared<StackPanel>();
    auto inner1 = MakeSized(10, 10);
    auto inner2 = MakeSized(10, 10);
    inner1->SetIsFocusable(true);
    inner2->SetIsFocusable(true);
    group->AddChild(inner1);
    group->AddChild(inner2);
    auto last = MakeSized(10, 10);
    last->SetIsFocusable(true);
    panel->AddChild(disabled);
    panel->AddChild(group);
    panel->AddChild(last);

    // The disabled child is passed over although it is focusable. The group offers its first
    // focusable descendant as the target.
    EXPECT_EQ(Target(NavigationDirection::First, nullptr), inner1);
    EXPECT_EQ(Target(NavigationDirection::Down, inner2.get()), last) << "focus inside a child counts as that child";
    // Going backwards also enters the group at its first focusable descendant, inner1, not at
    // inner2, which is nearer to the starting child.
    EXPECT_EQ(Target(NavigationDirection::Up, last.get()), inner1);
    // Hiding the group takes its descendants out of the search as well, leaving only the last
    // child.
    group->SetIsVisible(false);
    EXPECT_EQ(Target(NavigationDirection::First, nullptr), last);
}

TEST(StackPanelNavigation, DetachedOrEmptyPanelsHaveNoAnswer)
{
    auto panel = std::make_shared<StackPanel>();
    // Wrap is on, yet it can't produce a target where there is no child to go to.
    EXPECT_EQ(panel->GetNavigationTarget(NavigationDirection::First, nullptr, true), nullptr);
    auto item = MakeSized(1, 1);
    item->SetIsFocusable(true);
    // The panel now has an eligible child, so the missing visual root is the only reason left for
    // an empty answer.
    panel->AddChild(item);
    EXPECT_EQ(panel->GetNavigationTarget(NavigationDirection::First, nullptr, true), nullptr) << "not attached";
}

} // namespace
} // namespace Tovalin::Testing
