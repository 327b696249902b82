/*
 * Checks the template parts that SplitButton and ToggleSplitButton require, and how the toggle
 * form exposes its checked state. The first test applies the same part lists to both controls and
 * expects the same error from each. The second moves one toggle through false, true and empty and
 * reads it through both getters.
 */
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/SplitButton.h"
#include "tovalin/library/buttons/ToggleSplitButton.h"
#include "tovalin/library/buttons/ToggleButton.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::MakeCodeTemplatePart;

TEST(SplitButton, BothFormsNeedTheirTwoButtons)
{
    struct Case {
        const char* name;
        std::vector<Testing::CodeTemplatePart> parts;
        std::string error;
    };
    // "<no exception>" is the helper's result when nothing is thrown, so the good case fits the
    // same table. The last case has both names present and fails on the type of the primary part
    // alone.
    const Case cases[] = {
        { "both buttons",
            { MakeCodeTemplatePart<Button>("PART_PrimaryButton"), MakeCodeTemplatePart<Button>("PART_SecondaryButton") },
            "<no exception>" },
        { "no secondary button", { MakeCodeTemplatePart<Button>("PART_PrimaryButton") },
            "Required template part is missing or has a different type: PART_SecondaryButton" },
        { "no primary button", { MakeCodeTemplatePart<Button>("PART_SecondaryButton") },
            "Required template part is missing or has a different type: PART_PrimaryButton" },
        { "a toggle button is no plain button",
            { MakeCodeTemplatePart<ToggleButton>("PART_PrimaryButton"), MakeCodeTemplatePart<Button>("PART_SecondaryButton") },
            "Required template part is missing or has a different type: PART_PrimaryButton" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto split = std::make_shared<SplitButton>();
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*split, c.parts); }), c.error);
        auto toggle = std::make_shared<ToggleSplitButton>();
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*toggle, c.parts); }), c.error);
    }
}

TEST(SplitButton, ToggleFormReadsAnEmptyStateAsUnchecked)
{
    auto toggle = std::make_shared<ToggleSplitButton>();
    // A new control holds a present false, which differs from an empty optional. GetIsChecked
    // folds the two into false, so code that must tell them apart has to read GetIsCheckedValue.
    EXPECT_EQ(toggle->GetIsCheckedValue(), std::optional<bool>(false));
    EXPECT_FALSE(toggle->GetIsChecked());
    toggle->SetIsChecked(true);
    EXPECT_TRUE(toggle->GetIsChecked());
    toggle->SetIsChecked(std::nullopt);
    EXPECT_EQ(toggle->GetIsCheckedValue(), std::nullopt);
    EXPECT_FALSE(toggle->GetIsChecked());
    EXPECT_TRUE(ToggleSplitButton::IsCheckedProperty().Flags().AffectsRender);
    // Comparing addresses shows that the toggle form has a property object of its own and does not
    // share the one of ToggleButton.
    EXPECT_NE(&ToggleSplitButton::IsCheckedProperty(), &ToggleButton::IsCheckedProperty());
}

} // namespace
} // namespace Tovalin
