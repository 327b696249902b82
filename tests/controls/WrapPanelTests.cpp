/*
 * Checks how WrapPanel breaks its children into lines, places them by alignment, reports its
 * desired size and picks navigation targets. The layout tests mostly call Layout with a constraint
 * and a final size, then compare the desired size and the slots the children were given. FiveItems
 * is the arrangement shared by the alignment and the navigation tests, so a change to its numbers
 * shifts the expectations of both.
 */
#include "PanelTestSupport.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/WrapPanel.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Tovalin::Testing {
namespace {


// Horizontal, item spacing 10, line spacing 5, five children 30 x 20, width 100:
// lines {0, 1}, {2, 3}, {4} at y 0, 25 and 50.
struct FiveItems {
    explicit FiveItems(WrapPanelItemsAlignment alignment)
    {
        panel->SetItemSpacing(10);
        panel->SetLineSpacing(5);
        panel->SetItemsAlignment(alignment);
        children = AddSizedChildren(*panel, { { 30, 20 }, { 30, 20 }, { 30, 20 }, { 30, 20 }, { 30, 20 } });
        // Two items need 30 + 10 + 30 = 70 and a third would need 110, which is over 100, so lines
        // hold two. Three lines of 20 with two gaps of 5 give the height of 70.
        Layout(*panel, Size { 100, kInfinity }, Size { 100, 70 });
    }

    std::shared_ptr<WrapPanel> panel = std::make_shared<WrapPanel>();
    std::vector<std::shared_ptr<LabelledControl>> children;
};

TEST(WrapPanel, BreaksLinesAndPlacesThemByItemsAlignment)
{
    struct Case {
        WrapPanelItemsAlignment alignment;
        // Start, Center and End ask for the widest line, 70. The other three spread content over
        // the line and ask for the whole 100.
        double desiredWidth;
        // x and width of each item
        double x[5];
        double width[5];
    };
    // A full line has 100 - 70 = 30 to spare. Center shifts it by 15, End by 30, SpaceBetween
    // widens the gap from 10 to 40, and the stretching kinds add 15 to each item, so the second
    // starts at 45 + 10 = 55. The lone last item has 70 to spare: Center puts it at 35, End at 70,
    // Stretch widens it to 100, and the other two leave it as at Start.
    const Case cases[] = {
        { WrapPanelItemsAlignment::Start, 70, { 0, 40, 0, 40, 0 }, { 30, 30, 30, 30, 30 } },
        { WrapPanelItemsAlignment::Center, 70, { 15, 55, 15, 55, 35 }, { 30, 30, 30, 30, 30 } },
        { WrapPanelItemsAlignment::End, 70, { 30, 70, 30, 70, 70 }, { 30, 30, 30, 30, 30 } },
        { WrapPanelItemsAlignment::SpaceBetween, 100, { 0, 70, 0, 70, 0 }, { 30, 30, 30, 30, 30 } },
        { WrapPanelItemsAlignment::StretchExceptLastLine, 100, { 0, 55, 0, 55, 0 }, { 45, 45, 45, 45, 30 } },
        { WrapPanelItemsAlignment::Stretch, 100, { 0, 55, 0, 55, 0 }, { 45, 45, 45, 45, 100 } },
    };
    const double lineY[5] = { 0, 0, 25, 25, 50 };
    for (const Case& test : cases) {
        FiveItems items(test.alignment);
        // A scoped enum does not print by itself, so the failure messages use its number.
        const int alignment = static_cast<int>(test.alignment);
        EXPECT_EQ(items.panel->GetDesiredSize(), (Size { test.desiredWidth, 70 })) << alignment;
        for (int index = 0; index < 5; ++index) {
            EXPECT_EQ(items.children[index]->GetLastArrangeSlot(), (Rect { test.x[index], lineY[index], test.width[index], 20 }))
                << "alignment " << alignment << " item " << index;
        }
    }
}

TEST(WrapPanel, UniformItemWidthOverridesDesiredWidths)
{
    auto panel = std::make_shared<WrapPanel>();
    panel->SetValue(WrapPanel::ItemWidthProperty(), 40.0);
    panel->SetItemSpacing(10);
    // The desired widths 10, 70 and 5 all count as 40. Two items need 40 + 10 + 40 = 90, a third
    // would need 140 and wraps, so the desired size is 90 by 40.
    auto children = AddSizedChildren(*panel, { { 10, 20 }, { 70, 20 }, { 5, 20 } });
    Layout(*panel, Size { 100, kInfinity }, Size { 100, 40 });
    // The uniform width already applies when children are measured, while the unset height lets
    // the panel's infinite limit through.
    for (const auto& child : children)
        EXPECT_EQ(child->lastConstraint, (Size { 40, kInfinity }));
    EXPECT_EQ(panel->GetDesiredSize(), (Size { 90, 40 }));
    EXPECT_EQ(children[0]->GetLastArrangeSlot(), (Rect { 0, 0, 40, 20 }));
    EXPECT_EQ(children[1]->GetLastArrangeSlot(), (Rect { 50, 0, 40, 20 }));
    // No line spacing was set, so the second line starts right below the first at 20.
    EXPECT_EQ(children[2]->GetLastArrangeSlot(), (Rect { 0, 20, 40, 20 }));
}

TEST(WrapPanel, DesiredSizeEdgeCases)
{
    struct Case {
        const char* name;
        WrapPanelItemsAlignment alignment;
        double availableWidth;
        int children;
        Size expected;
    };
    // Three items in one line need 3 * 30 + 2 * 10 = 110, and SpaceBetween cannot fill an infinite
    // width, so it asks for just that. Without children, SpaceBetween and Stretch still ask for
    // the whole finite width, but StretchExceptLastLine asks for none.
    const Case cases[] = {
        { "infinite width is one line", WrapPanelItemsAlignment::SpaceBetween, kInfinity, 3, { 110, 20 } },
        { "no children", WrapPanelItemsAlignment::Start, 100, 0, { 0, 0 } },
        { "no children, space between", WrapPanelItemsAlignment::SpaceBetween, 100, 0, { 100, 0 } },
        { "no children, stretch", WrapPanelItemsAlignment::Stretch, 100, 0, { 100, 0 } },
        { "no children, stretch except last", WrapPanelItemsAlignment::StretchExceptLastLine, 100, 0, { 0, 0 } },
    };
    for (const Case& test : cases) {
        auto panel = std::make_shared<WrapPanel>();
        panel->SetItemSpacing(10);
        panel->SetItemsAlignment(test.alignment);
        for (int index = 0; index < test.children; ++index)
            panel->AddChild(MakeSized(30, 20));
        panel->Measure(Size { test.availableWidth, kInfinity });
        EXPECT_EQ(panel->GetDesiredSize(), test.expected) << test.name;
    }
}

TEST(WrapPanel, ItemsOverTheLimitByLessThanTheToleranceStayOnOneLine)
{
    auto panel = std::make_shared<WrapPanel>();
    const double limit = 1e6;
    // Over the limit by 1e6 * 1e-10 = 0.0001, which is forgiven, so both items share the line at y
    // 0.
    auto children = AddSizedChildren(*panel, { { limit / 2, 10 }, { limit / 2 + limit * 1e-10, 10 } });
    Layout(*panel, Size { limit, kInfinity }, Size { limit, 10 });
    EXPECT_EQ(children[1]->GetLastArrangeSlot().y, 0.0);

    auto over = std::make_shared<WrapPanel>();
    // Over by 1e6 * 1e-8 = 0.01, which is too much, so the second item wraps to y 10. Together the
    // two halves place the tolerance at this size between 0.0001 and 0.01.
    auto split = AddSizedChildren(*over, { { limit / 2, 10 }, { limit / 2 + limit * 1e-8, 10 } });
    Layout(*over, Size { limit, kInfinity }, Size { limit, 20 });
    EXPECT_EQ(split[1]->GetLastArrangeSlot().y, 10.0);
}

TEST(WrapPanel, VerticalFlowsDownAndInvisibleChildrenTakeNoPlace)
{
    auto panel = std::make_shared<WrapPanel>();
    panel->SetValue(WrapPanel::OrientationProperty(), Orientation::Vertical);
    panel->SetLineSpacing(4);
    auto children = AddSizedChildren(*panel, { { 10, 30 }, { 20, 30 }, { 15, 30 } });
    // Hides the middle child. The outer two need 30 + 30 = 60 of the 50 available, so the third
    // starts a new column at 10 + 4 = 14, and the width is 14 + 15 = 29. Had the hidden child kept
    // a column, the third would start at 38.
    children[1]->SetIsVisible(false);
    Layout(*panel, Size { kInfinity, 50 }, Size { 40, 50 });
    EXPECT_EQ(panel->GetDesiredSize(), (Size { 29, 30 }));
    EXPECT_EQ(children[0]->GetLastArrangeSlot(), (Rect { 0, 0, 10, 30 }));
    // The hidden child gets an empty slot.
    EXPECT_EQ(children[1]->GetLastArrangeSlot(), (Rect { 0, 0, 0, 0 }));
    EXPECT_EQ(children[2]->GetLastArrangeSlot(), (Rect { 14, 0, 15, 30 }));
}

// Vertical lines of items 1e308 wide: the second line starts at 1e308, and
// its right edge is beyond the largest double once rounded to device pixels.
TEST(WrapPanel, RoundedSlotsOfHugeItemsStayFinite)
{
    ScaledVisualRoot root;
    auto panel = std::make_shared<WrapPanel>();
    panel->SetValue(WrapPanel::OrientationProperty(), Orientation::Vertical);
    panel->SetWidth(100);
    auto children = AddSizedChildren(*panel, { { 10, 40 }, { 10, 40 } });
    for (const auto& child : children) {
        child->SetWidth(1e308);
        child->SetMinWidth(1e308);
    }
    panel->AttachToVisualRoot(&root);
    // A height of 40 holds one item, so the second goes to a line of its own, one item width
    // further right.
    Layout(*panel, Size { kInfinity, 40 }, Size { 100, 40 });

    EXPECT_EQ(children[0]->GetLastArrangeSlot(), (Rect { 0, 0, 1e308, 40 }));
    EXPECT_EQ(children[1]->GetLastArrangeSlot(), (Rect { 1e308, 0, 1e308, 40 }));
    for (const auto& child : children) {
        // The slots hold an origin and a size, which are finite on their own. The right edge,
        // 1e308 + 1e308, is not, so bounds worked out from that edge could become infinite.
        const Rect bounds = child->GetBoxedValue(Visual::LocalBoundsProperty()).Unbox<Rect>();
        EXPECT_TRUE(std::isfinite(bounds.width) && std::isfinite(bounds.height));
    }
}

TEST(WrapPanel, RefusesValuesOutsideTheirRanges)
{
    auto panel = std::make_shared<WrapPanel>();
    // True only when the write throws std::invalid_argument with the property system's message; a
    // write that is accepted counts as not refused.
    const auto refused = [&](auto&& write) {
        return ExceptionMessageOf<std::invalid_argument>(write) == "Property value failed validation.";
    };
    EXPECT_TRUE(refused([&] { panel->SetValue(WrapPanel::ItemWidthProperty(), kInfinity); }));
    EXPECT_TRUE(refused([&] { panel->SetValue(WrapPanel::ItemHeightProperty(), -1.0); }));
    EXPECT_TRUE(refused([&] { panel->SetItemSpacing(-1); }));
    EXPECT_TRUE(refused([&] { panel->SetLineSpacing(std::nan("")); }));
    EXPECT_TRUE(refused([&] { panel->SetItemsAlignment(static_cast<WrapPanelItemsAlignment>(6)); }));
    // Unlike the spacings, the item width accepts NaN. It is set to 5 first so that reading NaN
    // back proves the second write took effect.
    panel->SetValue(WrapPanel::ItemWidthProperty(), 5.0);
    panel->SetValue(WrapPanel::ItemWidthProperty(), std::nan(""));
    EXPECT_TRUE(std::isnan(panel->GetValue<double>(WrapPanel::ItemWidthProperty())));
}

class WrapNavigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The items were laid out when the fixture was constructed, so their positions are already
        // known here; only the root and focusability are added.
        items.panel->AttachToVisualRoot(&root);
        for (const auto& child : items.children)
            child->SetIsFocusable(true);
    }

    // Asks with the last argument false, which means a search that runs off an end gives null; the
    // Tab order test passes true to go round instead.
    std::shared_ptr<Control> Target(NavigationDirection direction, int from)
    {
        return items.panel->GetNavigationTarget(direction, items.children[from].get(), false);
    }

    // Declared before the items, so the root outlives the panel attached to it.
    InertVisualRoot root;
    FiveItems items { WrapPanelItemsAlignment::Start };
};

TEST_F(WrapNavigation, ArrowKeysChooseTheNearestItemInTheirDirection)
{
    struct Case {
        NavigationDirection direction;
        int from;
        int expected; // -1: none
    };
    // The items sit at (0, 0), (40, 0), (0, 25), (40, 25) and (0, 50). Arrows go by position, not
    // by child order: Left from 2 does not step back to 1, and Right from 3 does not go on to 4.
    const Case cases[] = {
        { NavigationDirection::Down, 0, 2 },
        { NavigationDirection::Down, 1, 3 },
        { NavigationDirection::Right, 0, 1 },
        { NavigationDirection::Left, 1, 0 },
        { NavigationDirection::Left, 2, -1 },
        { NavigationDirection::Up, 4, 2 },
        { NavigationDirection::Down, 4, -1 },
        { NavigationDirection::Right, 3, -1 },
    };
    for (const Case& test : cases) {
        const std::shared_ptr<Control> expected = test.expected < 0 ? nullptr : items.children[test.expected];
        EXPECT_EQ(Target(test.direction, test.from), expected)
            << static_cast<int>(test.direction) << " from " << test.from;
    }
}

TEST_F(WrapNavigation, AnOverlappingItemBeatsACloserOneBesideTheWay)
{
    // Item 2 is pushed 20 further down; item 3, beside the way, is now the
    // nearer one below item 0, but only item 2 overlaps it horizontally.
    items.children[2]->SetMargin(Thickness { 0, 20, 0, 0 });
    // The second line is now 20 + 20 = 40 high. Item 2 fills it with its margin and sits at 25 +
    // 20 = 45, while item 3 stays at the top at 25 and is not stretched or centred. The whole
    // height becomes 20 + 5 + 40 + 5 + 20 = 90.
    items.children[2]->SetVerticalAlignment(VerticalAlignment::Bottom);
    items.children[3]->SetVerticalAlignment(VerticalAlignment::Top);
    // Attached visuals report invalidation to their root's layout queue.
    items.panel->InvalidateMeasure();
    Layout(*items.panel, Size { 100, kInfinity }, Size { 100, 90 });
    // Asserted before the navigation check, so that a layout that came out differently is not
    // mistaken for a wrong choice of target.
    ASSERT_EQ(items.children[2]->TransformRectToVisual(*items.panel, items.children[2]->GetLocalBounds()),
        (Rect { 0, 45, 30, 20 }));
    ASSERT_EQ(items.children[3]->TransformRectToVisual(*items.panel, items.children[3]->GetLocalBounds()),
        (Rect { 40, 25, 30, 20 }));
    // Item 0 ends at y 20 and spans x 0 to 30. Item 3 is only 5 below it but starts at x 40; item
    // 2 is 25 below and covers the same span, so it wins.
    EXPECT_EQ(Target(NavigationDirection::Down, 0), items.children[2]);
}

TEST_F(WrapNavigation, TabOrderAndEndsFollowChildOrder)
{
    EXPECT_EQ(Target(NavigationDirection::Next, 1), items.children[2]);
    EXPECT_EQ(Target(NavigationDirection::Previous, 0), nullptr);
    // With the last argument true, stepping back from the first child goes round to the last; the
    // check above shows null for the same step without it.
    EXPECT_EQ(items.panel->GetNavigationTarget(NavigationDirection::Previous, items.children[0].get(), true),
        items.children[4]);
    EXPECT_EQ(Target(NavigationDirection::First, 3), items.children[0]);
    EXPECT_EQ(Target(NavigationDirection::Last, 0), items.children[4]);
    // A direction value forced in by a cast gives no target instead of throwing, and so does a
    // null starting control below.
    EXPECT_EQ(Target(static_cast<NavigationDirection>(8), 0), nullptr);
    EXPECT_EQ(items.panel->GetNavigationTarget(NavigationDirection::Down, nullptr, false), nullptr);
}

} // namespace
} // namespace Tovalin::Testing
