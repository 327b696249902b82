/*
 * Checks the Expander's Fluent look through its header button, its chevron and its content area,
 * in both variants. Each test opens an ExpanderWindow, usually set up by MakeSyncExpander, acts on
 * it by pointer or by property, settles it and compares brushes and bounds. The header is a
 * ToggleButton with a template of its own, so the helper functions search inside that button for
 * its parts. The point and box constants depend on the 300-unit width given in the setup. The
 * reference pictures are described once as a family, which is both registered at start-up and
 * compared in the last test.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/library/content/Expander.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using ExpanderWindow = Testing::FluentControlWindow<Expander>;

// Passed to the window as its setup function. The width of 300 is what the chevron's point and box
// below are worked out from, so they must change together.
void MakeSyncExpander(Expander& expander)
{
    expander.SetHeader(ContentValue::FromData(std::string("Sync")));
    expander.SetContent(ContentValue::FromData(std::string("Every minute")));
    expander.SetWidth(300);
}

// Inside the 1-unit outline: the header 48 high across the expander, the
// 32 x 32 chevron 8 in from its right and centred on it.
constexpr Point HeaderPoint { 50, 25 };
// The centre of ChevronBox: 259 + 16 = 275 across and 9 + 16 = 25 down. It also lies on the
// header, so the header's pointer-over look applies along with the chevron's.
constexpr Point ChevronPoint { 275, 25 };
// From the right edge, 300 - 1 outline - 8 inset - 32 width = 259. From the top, 1 outline + (48 -
// 32) / 2 = 9.
constexpr Rect ChevronBox { 259, 9, 32, 32 };

// Looks in the header button's template, not the expander's: both have a part called PART_Root,
// and the expander's own is the outer frame.
std::shared_ptr<Border> HeaderRoot(const ExpanderWindow& window)
{
    auto root = std::dynamic_pointer_cast<Border>(
        window.Part<ToggleButton>("PART_HeaderButton")->FindTemplateElement("PART_Root"));
    // Throwing ends the test with a clear message, where a null result would have to be checked by
    // each caller.
    if (root == nullptr)
        throw std::logic_error("the header button has no root border");
    return root;
}

// Finds a named part of the header button's template and throws when it is absent or not a T, so
// callers can use the result without a null check.
template <class T>
std::shared_ptr<T> HeaderPart(const ExpanderWindow& window, const char* name)
{
    auto part = std::dynamic_pointer_cast<T>(window.Part<ToggleButton>("PART_HeaderButton")->FindTemplateElement(name));
    if (part == nullptr)
        throw std::logic_error(std::string(name) + " is missing from the header");
    return part;
}

// The chevron button is reached from the glyph, going up through the glyph's panel to the Border
// around it. The class check catches a template change that puts some other border there. The
// reference doesn't keep the border alive, so use it while the window exists.
Border& Chevron(const ExpanderWindow& window)
{
    auto* panel = HeaderPart<Path>(window, "PART_CollapsedGlyph")->GetVisualParent();
    auto* chevron = panel != nullptr ? dynamic_cast<Border*>(panel->GetVisualParent()) : nullptr;
    if (chevron == nullptr || !chevron->HasClass("fluent-expander-chevron-button"))
        throw std::logic_error("the chevron button is missing");
    return *chevron;
}

std::string HeaderTextColour(const ExpanderWindow& window)
{
    const auto presenter = HeaderPart<ContentPresenter>(window, "PART_HeaderPresenter");
    // The header was set as a string, and the presenter's first visual child is the text block
    // showing it. With no child at all, at() throws rather than reading out of range.
    auto* text = dynamic_cast<TextBlock*>(presenter->GetVisualChildren().at(0).get());
    return DescribeBrush(text->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty()));
}

// What a state shows, Light then Dark: the header button's root, the
// chevron, the glyph stroke and the header text.
struct ExpanderLook {
    std::uint32_t header[2];
    std::uint32_t chevron[2];
    std::uint32_t glyph[2];
    std::uint32_t text[2];
};

// The header button's root carries the Button family's class, yet shows
// the Expander's colours: its rules come later and hold conditions.
TEST(FluentExpanderTheme, EachStateOverridesTheButtonLookOfTheHeader)
{
    struct Case {
        const char* name;
        std::function<void(ExpanderWindow&)> reach;
        ExpanderLook look;
    };
    // Zero alpha, so whatever lies behind the part shows through.
    constexpr std::uint32_t Clear = 0x00000000;
    const ExpanderLook rest { { Clear, Clear }, { Clear, Clear }, { 0xFF1B1B1B, 0xFFFFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } };
    // The rows separate what follows the whole header from what follows the chevron. Pointing at
    // the chevron tints both, while pointing elsewhere on the header leaves the chevron clear.
    // Disabling just the header button greys the text but not the glyph, which turns grey when the
    // expander itself is disabled.
    const Case cases[] = {
        { "at rest", [](ExpanderWindow&) {}, rest },
        { "pointer over the header", [](ExpanderWindow& w) { w.Move(HeaderPoint); },
            { { 0xFFFAFAFA, 0xFF303030 }, { Clear, Clear }, { 0xFF1B1B1B, 0xFFFFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } } },
        { "pointer over the chevron", [](ExpanderWindow& w) { w.Move(ChevronPoint); },
            { { 0xFFFAFAFA, 0xFF303030 }, { 0x0A000000, 0xFF414141 }, { 0xFF1B1B1B, 0xFFFFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } } },
        { "pressed on the header",
            [](ExpanderWindow& w) {
                // The press follows a move to the same point, so the header is both pointed at and
                // pressed; the expected colours show that pressed wins.
                w.Move(HeaderPoint);
                w.Press(HeaderPoint);
            },
            { { 0xFFF7F7F7, 0xFF262626 }, { Clear, Clear }, { 0xFF1B1B1B, 0xFFFFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } } },
        { "pressed on the chevron",
            [](ExpanderWindow& w) {
                w.Move(ChevronPoint);
                w.Press(ChevronPoint);
            },
            { { 0xFFF7F7F7, 0xFF262626 }, { 0x0F000000, 0xFF343434 }, { 0xFF1B1B1B, 0xFFFFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } } },
        // Expanded, the header is a checked toggle button: the toggle
        // family's checked rule must not show through.
        { "expanded, pointer over the header", [](ExpanderWindow& w) { w.Click(HeaderPoint); },
            { { 0xFFFAFAFA, 0xFF303030 }, { Clear, Clear }, { 0xFF1B1B1B, 0xFFFFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } } },
        { "header button disabled",
            [](ExpanderWindow& w) { w.Part<ToggleButton>("PART_HeaderButton")->SetIsEnabled(false); },
            { { 0xFFF9F9F9, 0xFF232323 }, { Clear, Clear }, { 0xFF1B1B1B, 0xFFFFFFFF }, { 0x5C000000, 0x5CFFFFFF } } },
    };
    for (const bool dark : { false, true }) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            ExpanderWindow window(dark, MakeSyncExpander);
            row.reach(window);
            // A row may do no more than set a property, as the disabled one does, so the window is
            // settled here before anything is read.
            window.Settle();
            const auto header = HeaderRoot(window);
            EXPECT_EQ(DescribeBrush(header->GetBackground()), DescribeColor(row.look.header[dark]));
            // The outline belongs to the expander's root, so the header must add neither a border
            // colour nor a thickness in any state.
            EXPECT_EQ(DescribeBrush(header->GetBorderBrush()), "#00000000");
            EXPECT_EQ(header->GetBorderThickness(), Thickness {});
            EXPECT_EQ(DescribeBrush(Chevron(window).GetBackground()), DescribeColor(row.look.chevron[dark]));
            EXPECT_EQ(DescribeBrush(HeaderPart<Path>(window, "PART_CollapsedGlyph")->GetStroke()),
                DescribeColor(row.look.glyph[dark]));
            EXPECT_EQ(HeaderTextColour(window), DescribeColor(row.look.text[dark]));
        }
    }
}

// A disabled expander greys its chevron glyph; the outline and the white or
// dark header area come from the expander's own root.
TEST(FluentExpanderTheme, ADisabledExpanderGreysItsGlyph)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        ExpanderWindow window(dark, MakeSyncExpander);
        const auto root = window.Part<Border>("PART_Root");
        EXPECT_EQ(DescribeBrush(root->GetBackground()), dark ? "#FF2B2B2B" : "#FFFFFFFF");
        EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), dark ? "#1CFFFFFF" : "#0F000000");
        // Disables the expander itself, unlike the header button row above, and this is what
        // reaches the glyph.
        window.control->SetIsEnabled(false);
        window.Settle();
        EXPECT_EQ(DescribeBrush(HeaderPart<Path>(window, "PART_CollapsedGlyph")->GetStroke()),
            dark ? "#5CFFFFFF" : "#5C000000");
        // Enabling it again shows that the grey came from the state and wasn't left behind on the
        // glyph.
        window.control->SetIsEnabled(true);
        window.Settle();
        EXPECT_EQ(DescribeBrush(HeaderPart<Path>(window, "PART_CollapsedGlyph")->GetStroke()),
            dark ? "#FFFFFFFF" : "#FF1B1B1B");
    }
}

// A click on the header expands: the content shows below a 1-unit top line
// inset 16, 14, 16, 16, and the upward chevron replaces the downward one.
TEST(FluentExpanderTheme, ExpandingShowsTheContentBelowTheHeader)
{
    ExpanderWindow window(false, MakeSyncExpander);
    const auto contentRoot = window.Part<Border>("PART_ContentRoot");
    const auto collapsed = HeaderPart<Path>(window, "PART_CollapsedGlyph");
    const auto expanded = HeaderPart<Path>(window, "PART_ExpandedGlyph");
    // Collapsed, the height is the 48 of the header plus 1 of outline above and below.
    EXPECT_EQ(window.control->GetLocalBounds().height, 50.0);
    EXPECT_EQ(window.BoundsInControl(Chevron(window)), ChevronBox);
    // Centred in the chevron box: 259 + (32 - 12) / 2 = 269 and 9 + 10 = 19.
    EXPECT_EQ(window.BoundsInControl(*collapsed), (Rect { 269, 19, 12, 12 }));
    EXPECT_EQ(collapsed->GetStrokeThickness(), 1.5);
    EXPECT_FALSE(contentRoot->GetIsVisible());

    window.Click(HeaderPoint);
    // The click leaves the pointer on the header, whose pointer-over fill would hide the rest look
    // checked below.
    window.MoveAway();
    EXPECT_TRUE(window.control->GetIsExpanded());
    EXPECT_TRUE(contentRoot->GetIsVisible());
    EXPECT_FALSE(collapsed->GetIsVisible());
    EXPECT_TRUE(expanded->GetIsVisible());
    EXPECT_EQ(contentRoot->GetBorderThickness(), (Thickness { 0, 1, 0, 0 }));
    EXPECT_EQ(DescribeBrush(contentRoot->GetBorderBrush()), "#0F000000");
    EXPECT_EQ(DescribeBrush(contentRoot->GetBackground()), "#FFFFFFFF");
    EXPECT_EQ(DescribeBrush(HeaderRoot(window)->GetBackground()), "#00000000") << "a checked header keeps the expander's look";
    EXPECT_EQ(DescribeBrush(Chevron(window).GetBackground()), "#00000000");
    const auto presenter = window.Part<ContentPresenter>("PART_ContentPresenter");
    // 1 of outline plus the inset of 16.
    EXPECT_EQ(window.BoundsInControl(*presenter).x, 17.0);
    // 1 of outline, 48 of header, 1 of top line and the inset of 14 add up to 64.
    EXPECT_EQ(window.BoundsInControl(*presenter).y, 64.0);

    // A second click on the same point must undo the first, bringing back the hidden content and
    // the downward chevron.
    window.Click(HeaderPoint);
    EXPECT_FALSE(window.control->GetIsExpanded());
    EXPECT_FALSE(contentRoot->GetIsVisible());
    EXPECT_TRUE(collapsed->GetIsVisible());
}

Testing::ReferenceFamily ExpanderReferenceFamily()
{
    // Expanded from the start, so the window is fitted to the content too.
    const auto make = [](bool expanded) {
        // Returns a factory rather than an expander, so each picture can start from a new control.
        // The flag is captured by value because the factory outlives this call.
        return [expanded] {
            auto expander = std::make_shared<Expander>();
            expander->SetHeader(ContentValue::FromData(std::string("Feedback")));
            expander->SetContent(ContentValue::FromData(std::string("Tell us what went wrong.")));
            expander->SetWidth(260);
            expander->SetIsExpanded(expanded);
            // The cast gives the lambda the return type of a Control pointer, the same in each of
            // the families' factories.
            return std::static_pointer_cast<Control>(expander);
        };
    };
    // Each entry holds a picture name, a factory and a step to run on the scene; an empty step
    // leaves the control as it was made.
    return { "expander",
        {
            { "collapsed", make(false), {} },
            { "header-pointerover", make(false),
                [](Testing::ReferenceScene& scene) { scene.MovePointer(Point { 40, 24 }); } },
            { "expanded", make(true), {} },
            { "disabled", make(false), [](Testing::ReferenceScene& scene) { scene.GetControl().SetIsEnabled(false); } },
        } };
}

// Initialising this constant performs the registration, before the test below reads the result.
const bool kExpanderReferencesRegistered = Testing::RegisterReferenceFamily(ExpanderReferenceFamily);

TEST(FluentExpanderTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kExpanderReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(ExpanderReferenceFamily());
}

} // namespace
} // namespace Tovalin
