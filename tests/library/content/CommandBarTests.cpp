/*
 * Checks two rules of CommandBar through case tables: which overflow button widths it accepts, and
 * which template parts it cannot do without.
 */
#include "tovalin/library/content/CommandBar.h"

#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/CommandBarButton.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::MakeCodeTemplatePart;

TEST(CommandBar, OverflowButtonWidthMustBeFiniteAndPositive)
{
    auto bar = std::make_shared<CommandBar>();
    EXPECT_EQ(bar->GetOverflowButtonWidth(), 40.0);
    // The flag makes a new width trigger a fresh measure, without which the bar would keep its old
    // layout.
    EXPECT_TRUE(CommandBar::OverflowButtonWidthProperty().Flags().AffectsMeasure);

    struct Case {
        double width;
        bool accepted;
    };
    // Zero is refused although 0.5 is fine. NaN has its own case because a test such as width <= 0
    // is false for it.
    const Case cases[] = { { 0.5, true }, { 1e6, true }, { 0.0, false }, { -1.0, false }, { kInfinity, false },
        { kNaN, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // A known valid width comes first, so a refusal can be seen to change nothing: after -1.0
        // the getter still gives 12, after 0.5 it gives 0.5.
        bar->SetOverflowButtonWidth(12.0);
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { bar->SetOverflowButtonWidth(c.width); }),
            c.accepted ? "<no exception>" : "Property value failed validation.");
        EXPECT_EQ(bar->GetOverflowButtonWidth(), c.accepted ? c.width : 12.0);
    }
}

TEST(CommandBar, TemplateNeedsAPrimaryCommandsStackPanel)
{
    struct Case {
        const char* name;
        std::vector<Testing::CodeTemplatePart> parts;
        std::string error;
    };
    // The host is required and the overflow button optional. Without the host, applying the
    // template throws and names the part; a missing or wrongly typed overflow button passes.
    const Case cases[] = {
        { "host alone", { MakeCodeTemplatePart<StackPanel>("PART_PrimaryCommandsHost") }, "<no exception>" },
        { "host and overflow button",
            { MakeCodeTemplatePart<StackPanel>("PART_PrimaryCommandsHost"),
                MakeCodeTemplatePart<CommandBarButton>("PART_OverflowButton") },
            "<no exception>" },
        { "no host", { MakeCodeTemplatePart<CommandBarButton>("PART_OverflowButton") },
            "Required template part is missing or has a different type: PART_PrimaryCommandsHost" },
        { "a plain button as overflow button counts as absent",
            { MakeCodeTemplatePart<StackPanel>("PART_PrimaryCommandsHost"), MakeCodeTemplatePart<Button>("PART_OverflowButton") },
            "<no exception>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bar for each case keeps parts found in an earlier case from satisfying the lookup.
        auto bar = std::make_shared<CommandBar>();
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*bar, c.parts); }), c.error);
    }
}

} // namespace
} // namespace Tovalin
