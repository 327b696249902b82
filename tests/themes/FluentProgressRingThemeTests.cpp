/*
 * Checks the size, colours, state forwarding, drawing and animation the Fluent theme gives a
 * progress ring. A ring is configured first and then shown in a themed window; the tests read its
 * indicator part, which is also the root of the template. Expected accent shades are not written
 * as numbers but fetched from the running application's theme, so that helper works only while a
 * window with its application exists. Drawing is checked by rendering the indicator into a
 * recording context and comparing the strokes in order. Two determinate rings are also registered
 * and compared with reference pictures.
 */
#include "tovalin/themes/fluent/FluentProgressRingTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/ranges/ProgressRing.h"
#include "tovalin/library/ranges/ProgressRingIndicator.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::SolidColorOf;
using ProgressRingWindow = Testing::FluentControlWindow<ProgressRing>;

// Allows a hundredth of a unit, since the bounds of an arc come from curve arithmetic and need not
// be exact. That is still far below the smallest distance tested, the 2 unit inset of the stroke.
void ExpectProgressRingRect(const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 0.01);
    EXPECT_NEAR(actual.y, expected.y, 0.01);
    EXPECT_NEAR(actual.width, expected.width, 0.01);
    EXPECT_NEAR(actual.height, expected.height, 0.01);
}

// Reads from the application current on this thread, so the caller must already have a window
// open. The lookup happens at the time of the call, so after SetTheme it returns the new theme's
// colour. The variant is passed in and does not depend on what the window shows.
Color PaletteColour(const char* name, bool dark)
{
    return Themes::Fluent::GetThemeResourceForVariant<Color>(
        FrameworkApplicationScope::CurrentOnThisThread()->GetThemePackage().GetResources(), ResourceKey<>(name),
        dark ? ThemeVariant::Dark() : ThemeVariant::Light());
}

// In a 200 x 200 cell the ring keeps the theme's 32 x 32 and sits in the
// middle; a local size or alignment wins over the theme's.
TEST(FluentProgressRingTheme, StaysSmallAndCentredUnlessSetLocally)
{
    struct Case {
        const char* name;
        // Applied before the ring joins the tree, so these values are already set locally when the
        // theme's own size and alignment arrive and must not replace them.
        std::function<void(ProgressRing&)> local;
        Rect box;
    };
    // A centred ring starts at half of what is left over: (200 - 32) / 2 = 84, and for a width of
    // 50 it is (200 - 50) / 2 = 75. At the bottom it starts at 200 - 32 = 168. The requested width
    // of 8 is raised to 16, which gives (200 - 16) / 2 = 92, while the height stays 32.
    const Case cases[] = {
        { "theme only", [](ProgressRing&) {}, Rect { 84, 84, 32, 32 } },
        { "local width", [](ProgressRing& ring) { ring.SetWidth(50); }, Rect { 75, 84, 50, 32 } },
        { "local height", [](ProgressRing& ring) { ring.SetHeight(20); }, Rect { 84, 90, 32, 20 } },
        { "left", [](ProgressRing& ring) { ring.SetHorizontalAlignment(HorizontalAlignment::Left); },
            Rect { 0, 84, 32, 32 } },
        { "bottom", [](ProgressRing& ring) { ring.SetVerticalAlignment(VerticalAlignment::Bottom); },
            Rect { 84, 168, 32, 32 } },
        // Below the theme's minimum the minimum holds.
        { "local width under the minimum", [](ProgressRing& ring) { ring.SetWidth(8); }, Rect { 92, 84, 16, 32 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Testing::FluentThemeWindow view(false);
        auto cell = std::make_shared<Grid>();
        cell->SetWidth(200);
        cell->SetHeight(200);
        cell->SetHorizontalAlignment(HorizontalAlignment::Left);
        auto ring = std::make_shared<ProgressRing>();
        row.local(*ring);
        cell->AddChild(ring);
        view.panel->AddChild(cell);
        view.Settle();
        // The ring's box is converted to the cell's coordinates, so the place the panel gives the
        // cell has no effect on the expected numbers.
        ExpectProgressRingRect(ring->TransformRectToVisual(*cell, ring->GetLocalBounds()), row.box);
    }
}

// The ring's brushes per variant: the darker accent shade on Light, the
// lighter on Dark, and a transparent background in both; the indicator
// follows them, and the range and state, and strokes four units wide.
TEST(FluentProgressRingTheme, IndicatorTakesTheVariantsAccentShadeAndTheRingsState)
{
    struct Case {
        bool dark;
        const char* shade;
    };
    // Only the name of the shade is listed. Its colour is looked up in the theme during the test,
    // so the table holds for whatever accent the window was built with.
    const Case cases[] = { { false, "SystemAccentColorDark1" }, { true, "SystemAccentColorLight2" } };
    for (const Case& row : cases) {
        SCOPED_TRACE(Testing::FluentVariantName(row.dark));
        ProgressRingWindow view(row.dark, [](ProgressRing& ring) {
            ring.SetIsActive(true);
            ring.SetIsIndeterminate(false);
            // Range and value are three different numbers, so a minimum, maximum or value
            // forwarded to the wrong property of the indicator shows up below.
            ring.SetMaximum(40);
            ring.SetMinimum(10);
            ring.SetValue(25);
        });
        const auto indicator = view.Part<ProgressRingIndicator>("PART_Indicator");
        // The template is the indicator alone, with no panel around it, so the part and the
        // template's root must be one object.
        EXPECT_EQ(std::static_pointer_cast<Visual>(indicator), view.control->GetTemplateRoot());
        EXPECT_EQ(SolidColorOf(indicator->GetForeground()), PaletteColour(row.shade, row.dark));
        // Guards the comparison above. If both shades had the same colour, a ring using the wrong
        // one would still pass.
        EXPECT_NE(PaletteColour("SystemAccentColorDark1", row.dark), PaletteColour("SystemAccentColorLight2", row.dark));
        // The alpha is zero, so this background paints nothing. The drawing test below relies on
        // that when it expects no track circle.
        EXPECT_EQ(DescribeBrush(indicator->GetBackground()), "#00FFFFFF");
        EXPECT_EQ(indicator->GetStrokeThickness(), 4);
        EXPECT_EQ(indicator->GetMinimum(), 10);
        EXPECT_EQ(indicator->GetMaximum(), 40);
        EXPECT_EQ(indicator->GetValue(), 25);
        EXPECT_TRUE(indicator->GetIsActive());
        EXPECT_FALSE(indicator->GetIsIndeterminate());
        // Read back without a Settle in between: the indicator must take over both flags as soon
        // as they are set on the ring, not at the next layout.
        view.control->SetIsIndeterminate(true);
        view.control->SetIsActive(false);
        EXPECT_TRUE(indicator->GetIsIndeterminate());
        EXPECT_FALSE(indicator->GetIsActive());
    }
}

// A theme rebuilt for another accent gives the ring that accent's shades.
TEST(FluentProgressRingTheme, ForegroundFollowsTheAccentOfTheRebuiltTheme)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        ProgressRingWindow view(dark, [](ProgressRing& ring) { ring.SetIsActive(true); });
        // The colour is copied out, not the brush, so it still holds the first accent's shade
        // after the theme has been replaced.
        const Color before = SolidColorOf(view.control->GetForeground());
        view.app.application->SetTheme(std::make_unique<Themes::Fluent::FluentTheme>(
            Themes::Fluent::FluentThemeOptions { dark ? 2 : 1, Testing::FluentTestArgb(0xFFC42B1C), true }));
        view.Settle();
        const Color after = SolidColorOf(view.Part<ProgressRingIndicator>("PART_Indicator")->GetForeground());
        // Shows that the rebuild changed something. The next check alone could pass if the ring
        // and the palette both still used the old theme.
        EXPECT_NE(after, before);
        EXPECT_EQ(after, PaletteColour(dark ? "SystemAccentColorLight2" : "SystemAccentColorDark1", dark));
    }
}

// What the themed ring strokes in its 32 x 32: no track circle while the
// background is the theme's transparent one, a circle of the background
// when one is set locally, then the foreground's arc or full circle four
// units wide; nothing while inactive.
TEST(FluentProgressRingTheme, StrokesTheArcFourUnitsWideInsideItsBox)
{
    // One brush object is used for the row that needs it, because the strokes are compared by
    // brush address below and an equal colour in another brush would not match.
    const auto localBackground = SolidColorBrush::Create(Testing::FluentTestArgb(0xFF202020));
    struct Stroke {
        const char* name;
        // The area of the stroke's centre line, not of the painted ring, which reaches half the
        // thickness further out on each side.
        Rect area;
        bool background;
    };
    // The strokes are listed in drawing order. An empty list means that rendering must record
    // nothing at all.
    struct Case {
        const char* name;
        bool active;
        double value;
        bool withBackground;
        std::vector<Stroke> strokes;
    };
    // A stroke 4 wide reaches 2 to each side of its path, so the path is set in by 2 and measures
    // 32 - 4 = 28. The painted ring then fills the 32 x 32 box exactly, from 2 - 2 = 0 to 30 + 2 =
    // 32.
    const Rect circle { 2, 2, 28, 28 };
    // A full value is expected as an ellipse, a partial one as an arc geometry. The half arc runs
    // from (16, 2) to (16, 30) and reaches out to x = 30, so its box is 14 wide and 28 high. With
    // a background set, its circle has to come first, or it would cover the foreground.
    const Case cases[] = {
        { "full", true, 100, false, { { "StrokeEllipse", circle, false } } },
        // From the top, clockwise to the bottom: the right half.
        { "half", true, 50, false, { { "StrokeGeometry", Rect { 16, 2, 14, 28 }, false } } },
        { "empty", true, 0, false, {} },
        { "inactive", false, 100, false, {} },
        { "with a background", true, 100, true,
            { { "StrokeEllipse", circle, true }, { "StrokeEllipse", circle, false } } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ProgressRingWindow view(false, [&](ProgressRing& ring) {
            ring.SetIsActive(row.active);
            ring.SetIsIndeterminate(false);
            ring.SetValue(row.value);
            if (row.withBackground)
                ring.SetBackground(localBackground);
        });
        const auto indicator = view.Part<ProgressRingIndicator>("PART_Indicator");
        ExpectProgressRingRect(view.BoundsInControl(*indicator), Rect { 0, 0, 32, 32 });
        Testing::RecordingDrawingContext context;
        indicator->Render(context);
        // Fatal on purpose: the loop indexes both lists with the same counter, which is valid only
        // while they are equally long.
        ASSERT_EQ(context.operations.size(), row.strokes.size());
        for (std::size_t index = 0; index < row.strokes.size(); ++index) {
            SCOPED_TRACE(index);
            const auto& operation = context.operations[index];
            const Stroke& expected = row.strokes[index];
            EXPECT_EQ(operation.Name, expected.name);
            // The recording keeps an ellipse's box in Bounds and a geometry's box in Area, so the
            // field to read depends on the operation.
            ExpectProgressRingRect(operation.Name == "StrokeEllipse" ? operation.Bounds : operation.Area, expected.area);
            EXPECT_EQ(operation.StrokeThickness, 4);
            // Compares addresses. The indicator must paint with the very brush the ring holds, not
            // with a copy of the same colour.
            EXPECT_EQ(operation.Paint,
                expected.background ? localBackground.get() : view.control->GetForeground().get());
        }
    }
}

// Active and indeterminate, the shown ring turns; stopping it or making it
// determinate ends the turning.
TEST(FluentProgressRingTheme, IndeterminateActiveRingTurnsInTheWindow)
{
    ProgressRingWindow view(false, [](ProgressRing& ring) {
        ring.SetIsActive(true);
        ring.SetIsIndeterminate(true);
    });
    const auto indicator = view.Part<ProgressRingIndicator>("PART_Indicator");
    EXPECT_TRUE(indicator->IsAnimating());
    // The first way to stop: the ring is still indeterminate, so only the inactive flag can end
    // the turning.
    view.control->SetIsActive(false);
    view.Settle();
    EXPECT_FALSE(indicator->IsAnimating());
    // The second way to stop: the ring is active again, so the last check can pass only because it
    // has become determinate.
    view.control->SetIsActive(true);
    view.control->SetIsIndeterminate(false);
    view.Settle();
    EXPECT_FALSE(indicator->IsAnimating());
}

// Both flags are set explicitly, so the picture does not depend on the state in which a new ring
// starts. Each call of the factory makes its own ring.
std::function<std::shared_ptr<Control>()> ReferenceProgressRing(double value)
{
    return [value] {
        auto ring = std::make_shared<ProgressRing>();
        ring->SetIsActive(true);
        ring->SetIsIndeterminate(false);
        ring->SetValue(value);
        return std::static_pointer_cast<Control>(ring);
    };
}

// Determinate rings only: an indeterminate one turns with the frame clock.
Testing::ReferenceFamily ProgressRingReferenceFamily()
{
    // No row needs input. The full ring has its own picture because it is drawn as an ellipse,
    // while a value of 30 is drawn as an arc.
    return { "progressring",
        {
            { "value", ReferenceProgressRing(30), {} },
            { "full", ReferenceProgressRing(100), {} },
        } };
}

// Registers the family while the program's globals are being initialised, so it is known before
// the first test starts.
const bool kProgressRingReferencesRegistered = Testing::RegisterReferenceFamily(ProgressRingReferenceFamily);

// Builds the family anew for the comparison. The fatal check first makes sure that registration
// succeeded.
TEST(FluentProgressRingTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kProgressRingReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(ProgressRingReferenceFamily());
}

} // namespace
} // namespace Tovalin
