/*
 * Checks the parts of BreadcrumbBar that others rely on: the range of its two width properties,
 * the template parts it demands and the key of its overflow list theme. Each case builds a new
 * bar, so one that refused a value or a template does not affect the next.
 */
#include "tovalin/controls/items/BreadcrumbBar.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/buttons/Button.h"
#include "tovalin/controls/buttons/RepeatButton.h"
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
    // The bound excludes zero, and negative zero compares equal to zero, so it is refused too. NaN
    // and both infinities fail because the width has to be finite.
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
    // Both properties share one rule and one default, so the same table runs over pointers to
    // them.
    for (const StyledProperty<double>* property :
        { &BreadcrumbBar::MinimumItemWidthProperty(), &BreadcrumbBar::OverflowButtonWidthProperty() }) {
        SCOPED_TRACE(property->QualifiedName());
        EXPECT_EQ(property->Flags(), PropertyFlags { .AffectsMeasure = true });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            auto bar = std::make_shared<BreadcrumbBar>();
            EXPECT_EQ(bar->GetValue<double>(*property), 32.0);
            const std::string error
                = ExceptionMessageOf<std::invalid_argument>([&] { bar->SetValue(*property, c.value); });
            // "<no exception>" is the text ExceptionMessageOf gives when the call does not throw,
            // so one comparison covers accepted and refused values.
            EXPECT_EQ(error, c.accepted ? "<no exception>" : "Property value failed validation.");
            // A refused write leaves the old value in place, here the default of 32.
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
    const auto leading = MakeCodeTemplatePart<Button>("PART_LeadingOverflowButton");
    const auto trailing = MakeCodeTemplatePart<Button>("PART_TrailingOverflowButton");
    // The part has to be a Button itself: the last row offers a RepeatButton under the right name,
    // and it is refused with the same message as a missing part.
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
        // The parts are checked while the template is applied, so the error comes from this call
        // and names the part at fault.
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*bar, c.parts); }), c.error);
    }
}

TEST(BreadcrumbBar, TheOverflowListThemeIsANamedKey)
{
    const Control::ControlThemeKey key = BreadcrumbBar::OverflowListThemeKey();
    EXPECT_EQ(key.GetKind(), ResourceKeyKind::Named);
    // Themes look this list up by name, so a changed name would no longer match them.
    EXPECT_EQ(key.GetName(), StringInterner::Intern("Tovalin.BreadcrumbBar.OverflowList"));
    // Repeated calls have to give equal keys, or a theme stored under one would not be found with
    // another.
    EXPECT_EQ(key, BreadcrumbBar::OverflowListThemeKey());
}

} // namespace
} // namespace Tovalin
