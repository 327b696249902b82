/*
 * Pins down which values grid lengths, definitions and properties accept, the exact exception text
 * for those they refuse, and which changes make a grid's measure invalid. Refused calls run inside
 * a lambda given to ExceptionMessageOf, and several tests then read the old value back to show
 * that the failure changed nothing. The invalidation tests call Measure beforehand, because a lost
 * valid state can only be seen on a grid that had one.
 */
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/GridSharedSizeScope.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// Shared by the pixel constructor, the star factory and the GridDefinition constructor, which must
// all refuse a bad value with the same text.
constexpr const char* kBadLength = "GridLength value must be finite and non-negative.";

TEST(GridLength, ConstructorsTestValueAndKeepUnit)
{
    struct Case {
        double value;
        bool valid;
    };
    // Negative zero is accepted because it compares equal to zero. NaN makes ordered comparisons
    // false, so a bare test for value < 0 would let it through.
    const Case cases[] = {
        { 0.0, true }, { -0.0, true }, { 12.5, true }, { 1e300, true },
        { -1.0, false }, { kInfinity, false }, { -kInfinity, false }, { kNaN, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        if (!c.valid) {
            EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { GridLength pixels(c.value); }), kBadLength);
            EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { GridLength::Star(c.value); }), kBadLength);
            EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { GridDefinition(c.value, GridUnitType::Pixel); }),
                kBadLength);
            // The checks below build lengths outside ExceptionMessageOf, so a refused value must
            // not reach them.
            continue;
        }
        EXPECT_EQ(GridLength(c.value).GetUnit(), GridUnitType::Pixel);
        EXPECT_TRUE(GridLength::Star(c.value).IsStar());
        EXPECT_EQ(GridLength::Star(c.value).GetValue(), c.value);
    }
    EXPECT_EQ(GridLength::Auto().GetUnit(), GridUnitType::Auto);
    EXPECT_EQ(GridLength::Auto().GetValue(), 0.0);
}

// The unit decides first and the value counts only for units other than Auto: Auto with 5 equals
// Auto with 0, while 2 pixels differ from 2 stars. Star 0 and Auto both hold 0 and still differ.
TEST(GridLength, AutoLengthsAreEqualWhateverTheirValue)
{
    struct Case {
        GridLength left;
        GridLength right;
        bool equal;
    };
    const Case cases[] = {
        { GridLength(5.0, GridUnitType::Auto), GridLength::Auto(), true },
        { GridLength(10.0), GridLength(10.0), true },
        { GridLength(10.0), GridLength(11.0), false },
        { GridLength(2.0), GridLength::Star(2.0), false },
        { GridLength::Star(0.0), GridLength::Star(-0.0), true },
        { GridLength::Star(0.0), GridLength::Auto(), false },
    };
    // The failure text shows only the values, so for a pair such as 2 vs 2 the units have to be
    // looked up in the table.
    for (const Case& c : cases)
        EXPECT_EQ(c.left == c.right, c.equal) << c.left.GetValue() << " vs " << c.right.GetValue();
}

// Unlike a length, a maximum may be infinite; that is the default and means no upper limit.
TEST(GridDefinition, MaximumRefusesNaNAndNegativeValues)
{
    GridDefinition definition(GridLength::Star(1.0));
    EXPECT_EQ(definition.GetMaximum(), kInfinity);
    // Moves away from the default first, so that reading 20 afterwards proves a refused call kept
    // the stored value.
    definition.SetMaximum(20.0);
    for (const double bad : { kNaN, -0.5 }) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { definition.SetMaximum(bad); }),
            "Grid definition maximum must be non-negative and cannot be NaN.");
    }
    EXPECT_EQ(definition.GetMaximum(), 20.0);
    definition.SetMaximum(kInfinity);
    EXPECT_EQ(definition.GetMaximum(), kInfinity);
}

// Setting the same name again, or copying the definition, must leave the getter's result equal to
// the first one. Those comparisons use what the getter returns; the text itself is read through
// the dereference further down.
TEST(GridDefinition, SharedSizeGroupKeepsItsStringUntilTheNameChanges)
{
    GridDefinition definition(GridLength::Auto());
    definition.SetSharedSizeGroup("Actions");
    const auto first = definition.GetSharedSizeGroup();
    definition.SetSharedSizeGroup("Actions");
    EXPECT_EQ(definition.GetSharedSizeGroup(), first);

    const GridDefinition copy = definition;
    EXPECT_EQ(copy.GetSharedSizeGroup(), first);

    definition.SetSharedSizeGroup("Labels");
    EXPECT_NE(definition.GetSharedSizeGroup(), first);
    EXPECT_EQ(*definition.GetSharedSizeGroup(), "Labels");

    definition.SetSharedSizeGroup("");
    EXPECT_FALSE(definition.HasSharedSizeGroup());
}

TEST(Grid, DefinitionChangesInvalidateMeasureButABadIndexChangesNothing)
{
    auto grid = std::make_shared<Grid>();
    grid->Measure(Size { 100, 100 });
    // Stops the test here if the grid never became valid, since the later checks for an invalid
    // measure would then pass without proving anything.
    ASSERT_TRUE(grid->IsMeasureValid());
    grid->AddColumnDefinition(GridDefinition(GridLength(10.0)));
    EXPECT_FALSE(grid->IsMeasureValid());

    grid->Measure(Size { 100, 100 });
    GridDefinition replacement(GridLength::Star(2.0));
    replacement.Minimum = 5.0;
    grid->SetColumnDefinition(0, std::move(replacement));
    EXPECT_FALSE(grid->IsMeasureValid());
    // The size must still be 1, as setting replaces a column and doesn't append one. The assertion
    // also guards the indexing that follows.
    ASSERT_EQ(grid->GetColumnDefinitions().size(), 1U);
    EXPECT_EQ(grid->GetColumnDefinitions()[0].Length, GridLength::Star(2.0));
    EXPECT_EQ(grid->GetColumnDefinitions()[0].Minimum, 5.0);

    // Makes the grid valid again, so that it can be seen to stay valid after the refused call.
    // Index 1 is just past the only column.
    grid->Measure(Size { 100, 100 });
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>(
                  [&] { grid->SetColumnDefinition(1, GridDefinition(GridLength(1.0))); }),
        "Grid column definition index is out of range.");
    EXPECT_TRUE(grid->IsMeasureValid());
    EXPECT_EQ(grid->GetColumnDefinitions()[0].Length, GridLength::Star(2.0));
}

// Only a different scope counts as a change. One Measure is enough, because setting the same scope
// keeps the grid valid until null detaches it.
TEST(Grid, SettingTheSameScopeAgainDoesNothing)
{
    auto grid = std::make_shared<Grid>();
    const auto scope = std::make_shared<GridSharedSizeScope>();
    grid->SetSharedSizeScope(scope);
    grid->Measure(Size { 100, 100 });
    grid->SetSharedSizeScope(scope);
    EXPECT_TRUE(grid->IsMeasureValid());
    grid->SetSharedSizeScope(nullptr);
    EXPECT_FALSE(grid->IsMeasureValid());
}

// Indexes start at 0 and spans at 1, so the first refused values are -1 and 0. Larger numbers such
// as 3 or 4 are accepted on a child that has no parent grid to check them against.
TEST(Grid, CellAndSpacingPropertiesRefuseOutOfRangeValues)
{
    struct Case {
        const StyledProperty<int>& property;
        int smallest;
        int defaultValue;
    };
    const Case cases[] = {
        { Grid::ColumnProperty(), 0, 0 },
        { Grid::RowProperty(), 0, 0 },
        { Grid::ColumnSpanProperty(), 1, 1 },
        { Grid::RowSpanProperty(), 1, 1 },
    };
    // One child can serve all the cases because each uses a different property, so its default is
    // still untouched when it is read.
    Grid child;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property.QualifiedName());
        EXPECT_EQ(child.GetValue<int>(c.property), c.defaultValue);
        EXPECT_TRUE(c.property.Flags().AffectsMeasure);
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { child.SetValue(c.property, c.smallest - 1); }),
            "Property value failed validation.");
        child.SetValue(c.property, c.smallest + 3);
        EXPECT_EQ(child.GetValue<int>(c.property), c.smallest + 3);
    }

    Grid grid;
    // Both spacings must be finite as well as non-negative.
    for (const double bad : { -1.0, kInfinity, kNaN }) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { grid.SetColumnSpacing(bad); }),
            "Property value failed validation.");
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { grid.SetRowSpacing(bad); }),
            "Property value failed validation.");
    }
    // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(Grid::ColumnProperty().QualifiedName(), "Tovalin::Grid.Column");
}

} // namespace
} // namespace Tovalin
