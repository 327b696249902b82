/*
 * Checks how the Fluent theme builds, colours and sizes a progress bar in a real themed window.
 * The tests mostly follow one path: set up a bar through a setup function, let the window settle,
 * look up the template's named borders, then compare their brushes, bounds or recorded drawing
 * operations with a table of expected values. Changes made after the window is up are followed by
 * another Settle before anything is read. The last part registers a family of small bars, which
 * the final test compares with stored reference pictures.
 */
#include "tovalin/themes/fluent/FluentProgressBarTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/library/ranges/ProgressBar.h"
#include "tovalin/library/ranges/ProgressBarTrack.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using ProgressBarWindow = Testing::FluentControlWindow<ProgressBar>;

// Chosen so that the expected widths come out as whole units: half the range is 100, a quarter is
// 50, and the indeterminate share is 70.
constexpr double BarWidth = 200;

// Returns a setup function for the window under test. Width and value are captured by copy, so the
// function stays valid after this call has returned.
std::function<void(ProgressBar&)> BarOfWidth(double width, double value = 0)
{
    return [width, value](ProgressBar& bar) {
        bar.SetWidth(width);
        bar.SetValue(value);
    };
}

// Compares field by field, so a failure names the coordinate that is off. The comparison forgives
// only the last few bits of rounding, which suits edges that should fall on exact units.
void ExpectProgressBarRect(const Rect& actual, const Rect& expected)
{
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

// The three borders' backgrounds.
struct ProgressBarFills {
    // Fills are kept as text in the form DescribeBrush gives, alpha first, so a failed comparison
    // prints readable colours instead of brush pointers.
    std::string track;
    std::string indicator;
    std::string indeterminate;
};

// Looks the parts up by name on each call, so the result describes the template as it stands now,
// not the one from an earlier call.
ProgressBarFills FillsOf(const ProgressBarWindow& view)
{
    return { DescribeBrush(view.Part<Border>("PART_TrackBackground")->GetBackground()),
        DescribeBrush(view.Part<Border>("PART_Indicator")->GetBackground()),
        DescribeBrush(view.Part<Border>("PART_IndeterminateIndicator")->GetBackground()) };
}

void ExpectFills(const ProgressBarWindow& view, const ProgressBarFills& expected)
{
    const ProgressBarFills actual = FillsOf(view);
    EXPECT_EQ(actual.track, expected.track);
    EXPECT_EQ(actual.indicator, expected.indicator);
    EXPECT_EQ(actual.indeterminate, expected.indeterminate);
}

// The template's tree: the track hosts the three named borders, with their
// classes, and the bar is the theme's four units high with round ends.
TEST(FluentProgressBarTheme, BuildsTheTrackWithItsThreeBorders)
{
    ProgressBarWindow view(false, BarOfWidth(BarWidth));
    const auto track = view.Part<ProgressBarTrack>("PART_Track");
    EXPECT_EQ(std::static_pointer_cast<Visual>(track), view.control->GetTemplateRoot());
    // The track must hold the same objects that carry the part names. If it held others, the tests
    // below would inspect borders that the track does not arrange.
    EXPECT_EQ(track->GetTrackElement(), view.Part<Border>("PART_TrackBackground"));
    EXPECT_EQ(track->GetIndicatorElement(), view.Part<Border>("PART_Indicator"));
    EXPECT_EQ(track->GetIndeterminateIndicatorElement(), view.Part<Border>("PART_IndeterminateIndicator"));
    EXPECT_TRUE(track->GetTrackElement()->HasClass("fluent-progressbar-track"));
    EXPECT_TRUE(track->GetIndicatorElement()->HasClass("fluent-progressbar-indicator"));
    EXPECT_TRUE(track->GetIndeterminateIndicatorElement()->HasClass("fluent-progressbar-indeterminate-indicator"));
    EXPECT_DOUBLE_EQ(view.control->GetLocalBounds().height, 4);
    for (const char* part : { "PART_TrackBackground", "PART_Indicator", "PART_IndeterminateIndicator" }) {
        SCOPED_TRACE(part);
        // A radius of 2 is half of the bar's height of 4, which is what makes the ends round.
        EXPECT_EQ(view.Part<Border>(part)->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 2 });
    }
}

// Each variant's fills, the indicators in the accent; the disabled fills
// replace them at once when the bar is disabled and go again when it is
// enabled, on the same template.
TEST(FluentProgressBarTheme, DisablingTheBarGreysTrackAndBothIndicatorsOfEachVariant)
{
    // One row for each variant. The enabled fills are checked twice, before disabling and after
    // enabling again, so a disabled fill that stays behind fails the test.
    struct Case {
        bool dark;
        ProgressBarFills enabled;
        ProgressBarFills disabled;
    };
    // When disabled, the track keeps its base colour, black on Light and white on Dark, and only
    // its alpha drops from 4A to 26. The indicators change colour as well, from the opaque accent
    // to that same base colour at alpha 5C.
    const Case cases[] = {
        { false, { "#4A000000", "#FF0078D4", "#FF0078D4" }, { "#26000000", "#5C000000", "#5C000000" } },
        { true, { "#4AFFFFFF", "#FF0078D4", "#FF0078D4" }, { "#26FFFFFF", "#5CFFFFFF", "#5CFFFFFF" } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(Testing::FluentVariantName(row.dark));
        ProgressBarWindow view(row.dark, BarOfWidth(BarWidth, 30));
        // Kept to show at the end that the greying is done by styling alone. A theme that swapped
        // templates on disabling could show the right colours and still fail here.
        const auto root = view.control->GetTemplateRoot();
        ExpectFills(view, row.enabled);
        view.control->SetIsEnabled(false);
        view.Settle();
        ExpectFills(view, row.disabled);
        view.control->SetIsEnabled(true);
        view.Settle();
        ExpectFills(view, row.enabled);
        EXPECT_EQ(view.control->GetTemplateRoot(), root);
    }
}

// Disabled through an ancestor counts as well: the rules follow the bar's
// effective enablement, not its own flag.
TEST(FluentProgressBarTheme, BarInsideADisabledParentIsGreyed)
{
    // Uses the plain theme window because the bar needs a parent that can be disabled separately,
    // so the tree is put together by hand.
    Testing::FluentThemeWindow view(false);
    auto parent = std::make_shared<Border>();
    auto bar = std::make_shared<ProgressBar>();
    bar->SetWidth(BarWidth);
    parent->SetChild(bar);
    view.panel->AddChild(parent);
    view.Settle();
    // The cast gives null both when the part is missing and when it is not a Border. The assertion
    // then ends the test before the pointer is used.
    const auto track = std::dynamic_pointer_cast<Border>(bar->FindTemplateElement("PART_TrackBackground"));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(DescribeBrush(track->GetBackground()), "#4A000000");
    // Only the parent's flag is touched. The bar's own flag stays as it was, so the track can turn
    // grey only through the state it inherits.
    parent->SetIsEnabled(false);
    view.Settle();
    EXPECT_EQ(DescribeBrush(track->GetBackground()), "#26000000");
}

// The disabled indicator rule asks for a ProgressBar above the border: a
// border of the indicator's class in a disabled parent keeps the accent.
TEST(FluentProgressBarTheme, IndicatorClassOutsideABarKeepsTheAccentFill)
{
    // The window's own bar stays enabled, and the stray border is never placed inside it. The
    // stray therefore has the indicator's class and a disabled parent, but no ProgressBar above
    // it.
    ProgressBarWindow view(false, BarOfWidth(BarWidth));
    auto parent = std::make_shared<Border>();
    auto stray = std::make_shared<Border>();
    stray->AddClass("fluent-progressbar-indicator");
    stray->SetWidth(20);
    stray->SetHeight(4);
    parent->SetChild(stray);
    parent->SetIsEnabled(false);
    view.Show(parent);
    EXPECT_EQ(DescribeBrush(stray->GetBackground()), "#FF0078D4");
    // Both helpers are asked directly as well as through the fill. The border is disabled through
    // its parent, yet each must answer false, because the disabled state counts only when a
    // ProgressBar is found among the ancestors.
    EXPECT_FALSE(Themes::Fluent::ProgressBarIndicatorIsDisabled(*stray));
    EXPECT_FALSE(Themes::Fluent::ProgressBarAncestorIsDisabled(*stray));
}

// The indicator follows the build's accent: a theme rebuilt for another
// accent repaints it, in either variant alike.
TEST(FluentProgressBarTheme, IndicatorFollowsTheAccentOfTheRebuiltTheme)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        ProgressBarWindow view(dark, BarOfWidth(BarWidth, 50));
        // The new theme replaces the one the window was created with, while the bar is already
        // shown. The first option is 1 for Light and 2 for Dark, so the variant stays the same and
        // only the accent changes.
        view.app.application->SetTheme(std::make_unique<Themes::Fluent::FluentTheme>(
            Themes::Fluent::FluentThemeOptions { dark ? 2 : 1, Testing::FluentTestArgb(0xFFC42B1C), true }));
        view.Settle();
        // The parts are looked up again after the rebuild, so the check holds whether the theme
        // kept the old template or applied a new one.
        EXPECT_EQ(DescribeBrush(view.Part<Border>("PART_Indicator")->GetBackground()), "#FFC42B1C");
        EXPECT_EQ(DescribeBrush(view.Part<Border>("PART_IndeterminateIndicator")->GetBackground()), "#FFC42B1C");
    }
}

// What each border draws, in the bar's own units, for the range values and
// the indeterminate state: the track always spans the bar; the indicator
// only while determinate, sized from the range; the indeterminate indicator
// a fixed share only while indeterminate.
TEST(FluentProgressBarTheme, DrawsTheIndicatorFromTheRange)
{
    // A width below zero means that nothing may show. It is tested with a less-than comparison, so
    // an expected width of 0 would instead demand a visible border with one drawing operation.
    struct Case {
        const char* name;
        double minimum;
        double maximum;
        double value;
        bool indeterminate;
        double indicatorWidth;     // negative: not drawn
        double indeterminateWidth; // negative: not drawn
    };
    // The indicator's width is (value - minimum) / (maximum - minimum) of the bar. For the offset
    // range that is (30 - 20) / (60 - 20) = 0.25, and 0.25 of 200 is 50. With minimum equal to
    // maximum the range is zero, and the bar must show nothing instead of dividing by it. The
    // indeterminate width of 70 is 35 percent of 200 and does not depend on the value.
    const Case cases[] = {
        { "half", 0, 100, 50, false, 100, -1 },
        { "offset range", 20, 60, 30, false, 50, -1 },
        { "full", 0, 100, 100, false, 200, -1 },
        { "empty", 0, 100, 0, false, -1, -1 },
        { "minimum equals maximum", 5, 5, 5, false, -1, -1 },
        { "indeterminate", 0, 100, 50, true, -1, 70 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ProgressBarWindow view(false, [&row](ProgressBar& bar) {
            bar.SetWidth(BarWidth);
            // Both ends of the range are set before the value, so the value meets its final range
            // and not the one a new bar starts with.
            bar.SetMaximum(row.maximum);
            bar.SetMinimum(row.minimum);
            bar.SetValue(row.value);
            bar.SetIsIndeterminate(row.indeterminate);
        });
        const struct {
            const char* part;
            double width;
        } parts[] = {
            { "PART_TrackBackground", BarWidth },
            { "PART_Indicator", row.indicatorWidth },
            { "PART_IndeterminateIndicator", row.indeterminateWidth },
        };
        for (const auto& part : parts) {
            SCOPED_TRACE(part.part);
            const auto border = view.Part<Border>(part.part);
            // Each border draws into a fresh context, so the count below covers that border alone.
            // A hidden border is not rendered at all.
            Testing::RecordingDrawingContext context;
            if (border->GetIsVisible())
                border->Render(context);
            const Rect box = view.BoundsInControl(*border);
            if (part.width < 0) {
                // Hidden, or arranged with no width, so nothing shows.
                EXPECT_TRUE(!border->GetIsVisible() || box.width == 0);
                continue;
            }
            // A fatal check, as is the count below: a hidden border leaves the list of operations
            // empty, and reading its first entry would then be out of range.
            ASSERT_TRUE(border->GetIsVisible());
            ExpectProgressBarRect(box, Rect { 0, 0, part.width, 4 });
            ASSERT_EQ(context.operations.size(), 1u);
            const auto& fill = context.operations[0];
            EXPECT_EQ(fill.Name, "FillRoundedRectangle");
            // The recorded rectangle matches the arranged box because the border sits at the bar's
            // origin. Checking both catches a border that is arranged correctly but paints a
            // different area.
            ExpectProgressBarRect(fill.Bounds, Rect { 0, 0, part.width, 4 });
            EXPECT_EQ(fill.Radii, CornerRadius { 2 });
        }
    }
}

// Returns a factory, not a bar, so each call makes a new control and no state passes from one
// picture to another. The captures are copies and outlive this call.
std::function<std::shared_ptr<Control>()> ReferenceProgressBar(double value, bool indeterminate)
{
    return [value, indeterminate] {
        auto bar = std::make_shared<ProgressBar>();
        bar->SetWidth(120);
        bar->SetValue(value);
        bar->SetIsIndeterminate(indeterminate);
        return std::static_pointer_cast<Control>(bar);
    };
}

// Each row gives a picture name, a factory and the input applied before drawing. Empty braces mean
// no input, and ReferenceClicks(0, true) makes no click and disables the control.
Testing::ReferenceFamily ProgressBarReferenceFamily()
{
    return { "progressbar",
        {
            { "value", ReferenceProgressBar(60, false), {} },
            { "indeterminate", ReferenceProgressBar(0, true), {} },
            { "value-disabled", ReferenceProgressBar(60, false), Testing::ReferenceClicks(0, true) },
        } };
}

// Initialising this constant is what registers the family, so it happens during static
// initialisation, before the tests run. The function itself is handed over, and the rows are built
// only when it is called.
const bool kProgressBarReferencesRegistered = Testing::RegisterReferenceFamily(ProgressBarReferenceFamily);

// Reading the constant here ties the picture test to the registration: if that reported failure,
// the test stops before comparing anything.
TEST(FluentProgressBarTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kProgressBarReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(ProgressBarReferenceFamily());
}

} // namespace
} // namespace Tovalin
