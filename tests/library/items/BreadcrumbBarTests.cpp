/*
 * Checks the breadcrumb bar through its public surface: two validated widths, two mandatory
 * overflow buttons in its template, the pseudo-classes on the end of the path, and the key naming
 * its overflow list theme. Templates are built from code parts rather than taken from a theme. The
 * path test needs the most setup: it roots the bar under a fake input root, applies a template
 * with an items presenter, attaches a scripted source and then runs layout before each reading,
 * because the marks are read from item containers.
 */
#include "tovalin/library/items/BreadcrumbBar.h"

#include "tests/library/items/ItemsSourceTestSupport.h"
#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeInputRoot.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/buttons/RepeatButton.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::MakeCodeTemplatePart;

TEST(BreadcrumbBar, WidthsMustBeFiniteAndAboveZero)
{
    struct Case {
        double value;
        bool accepted;
    };
    // The accepted range is finite and strictly above zero. 0.5 passes, so there is no lower limit
    // of 1, while zero of either sign, NaN and both infinities are refused.
    const Case cases[] = {
        { 0.5, true },
        { 1000.0, true },
        { 0.0, false },
        { -0.0, false },
        { -1.0, false },
        { std::numeric_limits<double>::quiet_NaN(), false },
        { std::numeric_limits<double>::infinity(), false },
        { -std::numeric_limits<double>::infinity(), false },
    };
    for (const StyledProperty<double>* property :
        { &BreadcrumbBar::MinimumItemWidthProperty(), &BreadcrumbBar::OverflowButtonWidthProperty() }) {
        SCOPED_TRACE(property->QualifiedName());
        // The whole flag set is compared, so a width that gained a second flag would fail here as
        // well as one that lost its measure flag.
        EXPECT_EQ(property->Flags(), PropertyFlags { .AffectsMeasure = true });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            // Each row gets a new bar, so the 32 read before the set is the default and not
            // something left by the row before.
            auto bar = std::make_shared<BreadcrumbBar>();
            EXPECT_EQ(bar->GetValue<double>(*property), 32.0);
            const std::string error
                = ExceptionMessageOf<std::invalid_argument>([&] { bar->SetValue(*property, c.value); });
            EXPECT_EQ(error, c.accepted ? "<no exception>" : "Property value failed validation.");
            // A refused value leaves the property untouched: setting -1.0 throws, and the next
            // read still gives 32.
            EXPECT_EQ(bar->GetValue<double>(*property), c.accepted ? c.value : 32.0);
        }
    }
}

TEST(BreadcrumbBar, BothOverflowButtonsAreRequiredButtons)
{
    struct Case {
        const char* name;
        std::vector<Testing::CodeTemplatePart> parts;
        std::string error;
    };
    // The two good parts are shared, and each failing row leaves out or replaces just one of them,
    // so the part named in the message can only come from that change.
    const auto leading = MakeCodeTemplatePart<Button>("PART_LeadingOverflowButton");
    const auto trailing = MakeCodeTemplatePart<Button>("PART_TrailingOverflowButton");
    const Case cases[] = {
        { "both", { leading, trailing }, "<no exception>" },
        { "no leading", { trailing }, "Required template part is missing or has a different type: PART_LeadingOverflowButton" },
        { "no trailing", { leading }, "Required template part is missing or has a different type: PART_TrailingOverflowButton" },
        { "trailing of another type", { leading, MakeCodeTemplatePart<TextBlock>("PART_TrailingOverflowButton") },
            "Required template part is missing or has a different type: PART_TrailingOverflowButton" },
        { "leading a button of another class", { MakeCodeTemplatePart<RepeatButton>("PART_LeadingOverflowButton"), trailing },
            "Required template part is missing or has a different type: PART_LeadingOverflowButton" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = std::make_shared<BreadcrumbBar>();
        // The message is the same for a missing part and for one of the wrong type. A RepeatButton
        // counts as the wrong type here, although it is a kind of button.
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*bar, c.parts); }), c.error);
    }
}

// The path's final item is its last and its current step; both marks follow
// the end as steps are added, removed and moved.
TEST(BreadcrumbBar, MarksItsFinalItemLastAndCurrent)
{
    auto root = Testing::FakeInputRoot::Create("window");
    auto bar = std::make_shared<BreadcrumbBar>();
    root->AddChild(bar);
    Testing::ApplyPartsTemplate(*bar,
        { MakeCodeTemplatePart<ItemsPresenter>("PART_ItemsPresenter"),
            MakeCodeTemplatePart<Button>("PART_LeadingOverflowButton"),
            MakeCodeTemplatePart<Button>("PART_TrailingOverflowButton") });
    auto path = std::make_shared<Testing::ScriptedItemsSource>(std::vector<int> { 0, 1, 2 });
    bar->SetItemsSource(path);
    // One letter pair per step: "L" for "last", "C" for "current".
    const auto marks = [&] {
        bar->Measure(Size { 800, 40 });
        bar->Arrange(Rect { 0, 0, 800, 40 });
        std::string text;
        for (std::uint64_t index = 0; index < bar->GetItemCount(); ++index) {
            const std::shared_ptr<Control> item = bar->ContainerFromIndex(index);
            if (item == nullptr)
                return std::string("unrealised");
            text += item->HasPseudoClass("last") ? "L" : "-";
            text += item->HasPseudoClass("current") ? "C " : "- ";
        }
        return text;
    };
    EXPECT_EQ(marks(), "-- -- LC ");
    // Step 3 arrives behind the old end, so the container at index 2 has to lose both marks as the
    // new one gains them.
    path->Insert(3, { 3 });
    EXPECT_EQ(marks(), "-- -- -- LC ");
    // Two steps go from index 2, leaving steps 0 and 1. The marks must return to a container that
    // had lost them or never had them.
    path->Remove(2, 2);
    EXPECT_EQ(marks(), "-- LC ");
    // The count stays at two while the steps change places, so watching the item count alone would
    // miss this change of the final container.
    path->Move(0, 1, 1);
    EXPECT_EQ(marks(), "-- LC ");
    // The insert lands before the final step and pushes it from index 1 to 2; the marks travel
    // with it.
    path->Insert(1, { 7 });
    EXPECT_EQ(marks(), "-- -- LC ");
}

TEST(BreadcrumbBar, TheOverflowListThemeIsANamedKey)
{
    const Control::ControlThemeKey key = BreadcrumbBar::OverflowListThemeKey();
    EXPECT_EQ(key.GetKind(), ResourceKeyKind::Named);
    EXPECT_EQ(key.GetName(), StringInterner::Intern("Tovalin.BreadcrumbBar.OverflowList"));
    // A second call must give an equal key, or a theme stored under one key could not be found
    // with the other.
    EXPECT_EQ(key, BreadcrumbBar::OverflowListThemeKey());
}

} // namespace
} // namespace Tovalin
