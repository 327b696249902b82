/*
 * Checks the Fluent look of a SplitButton: its measurements, the brushes it shows in each state,
 * where a press on its content lands, which owners its template accepts, and its reference
 * pictures. The theme tests build a window around one control, optionally drive it with the
 * pointer or a pseudo-class, then look up template parts by name and compare bounds or brushes.
 * Brushes are compared as text through DescribeBrush, so a mismatch prints a readable colour. The
 * picture tests work from a family of named scenes, which is registered during static
 * initialisation and rendered again by the last test.
 */
#include "tovalin/themes/fluent/FluentSplitButtonTheme.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/SplitButton.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentVariantName;
using SplitButtonThemeWindow = Testing::FluentControlWindow<SplitButton>;

// The face's layout grid holds the primary host, the divider and the chevron half.
std::shared_ptr<Border> SplitDividerOf(const Border& root, const char* dividerClass)
{
    // The lookup goes by position, so adding a child to the grid or reordering it breaks this
    // helper. It throws because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    const auto layout = std::dynamic_pointer_cast<Panel>(root.GetChild());
    if (layout == nullptr || layout->GetChildren().size() != 3)
        throw std::logic_error("the face's layout grid is missing");
    auto divider = std::dynamic_pointer_cast<Border>(layout->GetChildren()[1]);
    if (divider == nullptr || !divider->HasClass(dividerClass))
        throw std::logic_error("the divider is missing");
    return divider;
}

// The middle of a half in window coordinates.
Point SplitHalfCentre(const Visual& half)
{
    // Move and Press receive this point, so the half's local box is first carried through its
    // transforms to the root.
    const Rect box = half.TransformRectToRoot(half.GetLocalBounds());
    return Point { box.x + box.width / 2, box.y + box.height / 2 };
}

void LabelSplitButton(SplitButton& button) { button.SetContent(ContentValue::FromData(std::string("Colour"))); }

// 32 high; content plus 22 of padding, the 1-wide divider, the 32-wide
// chevron half and the face's border on both sides across. The control's
// own padding changes nothing.
TEST(FluentSplitButtonTheme, LaysOutContentDividerAndChevronHalf)
{
    // Both passes use the same expected numbers, which is what shows that the control's own
    // padding is ignored. If the padding of 30 were honoured, the width would grow by 60.
    for (const bool padded : { false, true }) {
        SCOPED_TRACE(padded ? "with a padding of its own" : "without a padding of its own");
        SplitButtonThemeWindow view(false, [&](SplitButton& button) {
            LabelSplitButton(button);
            if (padded)
                button.SetPadding(Thickness { 30 });
        });
        const auto root = view.Part<Border>("PART_Root");
        const auto primary = view.Part<Button>("PART_PrimaryButton");
        const auto secondary = view.Part<Button>("PART_SecondaryButton");
        const auto presenter = view.Part<ContentPresenter>("PART_ContentPresenter");
        // The next line takes the front child, so an empty presenter has to stop the test here.
        ASSERT_EQ(presenter->GetVisualChildren().size(), 1u);
        // Expected positions are built from the measured text, so no font-dependent width is
        // written down. For a text 40 wide the control is 97: border 0 to 1, primary half 1 to 63,
        // divider 63 to 64, chevron half 64 to 96, border 96 to 97.
        const Rect text = view.BoundsInControl(*presenter->GetVisualChildren().front());
        const Rect box = view.control->GetLocalBounds();
        EXPECT_EQ(box.height, 32);
        EXPECT_DOUBLE_EQ(box.width, text.width + 22 + 1 + 32 + 2);
        EXPECT_EQ(root->GetValue<Thickness>(Border::BorderThicknessProperty()), Thickness(1));
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));

        const Rect primaryBox = view.BoundsInControl(*primary);
        EXPECT_EQ(primaryBox, (Rect { 1, 1, text.width + 22, 30 }));
        // The border's 1 plus 11, half of the 22 of padding.
        EXPECT_DOUBLE_EQ(text.x, 12);
        // The expected centre is 15.5, and the tolerance accepts 15 to 16.
        EXPECT_NEAR(text.y + text.height / 2, 1 + 5 + 19 / 2.0, 0.5);

        const Rect divider = view.BoundsInControl(*SplitDividerOf(*root, "fluent-splitbutton-divider"));
        EXPECT_EQ(divider, (Rect { 1 + text.width + 22, 1, 1, 30 }));
        const Rect secondaryBox = view.BoundsInControl(*secondary);
        EXPECT_EQ(secondaryBox, (Rect { divider.x + 1, 1, 32, 30 }));

        const auto glyph = std::dynamic_pointer_cast<Path>(secondary->GetContent().GetElement());
        ASSERT_NE(glyph, nullptr);
        EXPECT_TRUE(glyph->HasClass("fluent-splitbutton-glyph"));
        // The 12-wide glyph is centred: (32 - 12) / 2 gives 10 across, and 1 + (30 - 12) / 2 gives
        // 10 down.
        EXPECT_EQ(view.BoundsInControl(*glyph), (Rect { secondaryBox.x + 10, 10, 12, 12 }));
        EXPECT_FALSE(presenter->GetIsHitTestVisible());
    }
}

// One row of the state table, checked in both variants. The arrays are indexed by the dark flag,
// so false picks the Light entry and true the Dark one.
struct SplitFaceCase {
    const char* name;
    // Brings a freshly built window into the row's state; it runs before Settle and before any
    // brush is read.
    std::function<void(SplitButtonThemeWindow&)> reach;
    // Background and border, Light then Dark.
    std::uint32_t background[2];
    const char* border[2];
};

// The text expected from DescribeBrush for a border that is not one flat colour. Rows using it
// prove that much and say nothing about the brush's actual colours.
constexpr const char* SplitFaceElevation = "a non-solid brush";

// The face follows the control as a whole: either half under the pointer
// lights it, pressing a half gives no look of its own, an open drop-down
// shows the pressed brushes, and disabled beats everything.
TEST(FluentSplitButtonTheme, FaceFollowsTheControlsStateNotTheHalfUnderThePointer)
{
    const auto over = [](const char* part) {
        // The part name is captured by value because the outer lambda's parameter is gone by the
        // time a row runs. The part itself is looked up late, since each row gets its own window.
        return [part](SplitButtonThemeWindow& w) { w.Move(SplitHalfCentre(*w.Part<Button>(part))); };
    };
    const SplitFaceCase cases[] = {
        { "rest", [](SplitButtonThemeWindow&) {}, { 0xB3FFFFFF, 0x0FFFFFFF }, { SplitFaceElevation, SplitFaceElevation } },
        { "over the primary half", over("PART_PrimaryButton"), { 0x80F9F9F9, 0x15FFFFFF }, { SplitFaceElevation, SplitFaceElevation } },
        { "over the chevron half", over("PART_SecondaryButton"), { 0x80F9F9F9, 0x15FFFFFF }, { SplitFaceElevation, SplitFaceElevation } },
        { "primary half pressed",
            [](SplitButtonThemeWindow& w) {
                const Point centre = SplitHalfCentre(*w.Part<Button>("PART_PrimaryButton"));
                // The pointer goes over the half before pressing, so the row expects exactly the
                // brushes of the hover rows.
                w.Move(centre);
                w.Press(centre);
            },
            { 0x80F9F9F9, 0x15FFFFFF }, { SplitFaceElevation, SplitFaceElevation } },
        { "drop-down open", [](SplitButtonThemeWindow& w) { w.control->SetPseudoClass("dropdownopen", true); },
            { 0x4DF9F9F9, 0x0DFFFFFF }, { "#0F000000", "#12FFFFFF" } },
        { "drop-down open under the pointer",
            [&](SplitButtonThemeWindow& w) {
                // Hover is set first and the open state on top of it; the expected brushes equal
                // those of the plain open row, so open wins over hover.
                over("PART_SecondaryButton")(w);
                w.control->SetPseudoClass("dropdownopen", true);
            },
            { 0x4DF9F9F9, 0x0DFFFFFF }, { "#0F000000", "#12FFFFFF" } },
        { "disabled with the drop-down open",
            [](SplitButtonThemeWindow& w) {
                // Both states are set to show which one wins. Only Dark can tell: its background
                // is 0x0BFFFFFF against 0x0DFFFFFF when open, while the Light values are the same
                // for both states.
                w.control->SetPseudoClass("dropdownopen", true);
                w.control->SetIsEnabled(false);
            },
            { 0x4DF9F9F9, 0x0BFFFFFF }, { "#0F000000", "#0DFFFFFF" } },
    };
    for (const bool dark : { false, true }) {
        for (const SplitFaceCase& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + FluentVariantName(dark));
            // A new window per row and variant keeps hover, press and pseudo-classes from leaking
            // into the next row.
            SplitButtonThemeWindow view(dark, LabelSplitButton);
            row.reach(view);
            view.Settle();
            const auto root = view.Part<Border>("PART_Root");
            EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor(row.background[dark]));
            EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), row.border[dark]);
            // The halves never paint: the face alone shows the state.
            for (const char* half : { "PART_PrimaryButton", "PART_SecondaryButton" }) {
                // Each half has a PART_Root in its own template, a Panel, distinct from the Border
                // of the same name that forms the face.
                const auto halfRoot = std::dynamic_pointer_cast<Panel>(view.Part<Button>(half)->FindTemplateElement("PART_Root"));
                ASSERT_NE(halfRoot, nullptr);
                // The background must be null; a transparent brush would fail here too.
                EXPECT_EQ(halfRoot->GetValue<std::shared_ptr<Brush>>(Panel::BackgroundProperty()), nullptr);
            }
        }
    }
}

// The chevron's stroke and the divider's line per variant.
TEST(FluentSplitButtonTheme, ChevronAndDividerTakeTheirVariantColours)
{
    struct Case {
        bool dark;
        const char* glyph;
        const char* divider;
    };
    for (const Case& row : { Case { false, "#FF5B5B5B", "#0F000000" }, Case { true, "#FFC6C6C6", "#12FFFFFF" } }) {
        SCOPED_TRACE(FluentVariantName(row.dark));
        SplitButtonThemeWindow view(row.dark, LabelSplitButton);
        const auto secondary = view.Part<Button>("PART_SecondaryButton");
        const auto glyph = std::dynamic_pointer_cast<Path>(secondary->GetContent().GetElement());
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(DescribeBrush(glyph->GetStroke()), row.glyph);
        EXPECT_EQ(glyph->GetStrokeThickness(), 1.5);
        const auto divider = SplitDividerOf(*view.Part<Border>("PART_Root"), "fluent-splitbutton-divider");
        EXPECT_EQ(DescribeBrush(divider->GetBackground()), row.divider);
    }
}

// The content lets the pointer through: a press on the text presses the
// primary half.
TEST(FluentSplitButtonTheme, APressOnTheContentReachesThePrimaryHalf)
{
    SplitButtonThemeWindow view(false, LabelSplitButton);
    const auto presenter = view.Part<ContentPresenter>("PART_ContentPresenter");
    // Aims at the text itself rather than the middle of the half, so the press would land on the
    // presenter if it took part in hit testing.
    const Rect text = view.BoundsInControl(*presenter->GetVisualChildren().front());
    const Point middle { text.x + text.width / 2, text.y + text.height / 2 };
    view.Move(middle);
    view.Press(middle);
    EXPECT_TRUE(view.Part<Button>("PART_PrimaryButton")->HasPseudoClass("pressed"));
    EXPECT_FALSE(view.Part<Button>("PART_SecondaryButton")->HasPseudoClass("pressed"));
}

TEST(FluentSplitButtonTheme, TemplateRefusesOtherOwners)
{
    SplitButtonThemeWindow view(false, LabelSplitButton);
    const std::shared_ptr<IControlTemplate> splitTemplate = view.control->GetTemplate();
    ASSERT_NE(splitTemplate, nullptr);
    // A plain Button is a control of another type than the template's target, so instantiating for
    // it must throw.
    Button other;
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { splitTemplate->Instantiate(other); }),
        "ControlTemplate target type is incompatible with the owner.");
}

// Each scene has a name, a maker for the control and an action that brings it into its state; the
// empty action leaves it at rest.
Testing::ReferenceFamily SplitButtonReferenceFamily()
{
    const auto make = Testing::ReferenceControlWithText<SplitButton>("Colour");
    return { "splitbutton",
        {
            { "rest", make, {} },
            { "pointerover", make, [](Testing::ReferenceScene& scene) { scene.MovePointer(); } },
            { "dropdownopen", make,
                [](Testing::ReferenceScene& scene) { scene.GetControl().SetPseudoClass("dropdownopen", true); } },
            { "disabled", make, Testing::ReferenceClicks(0, true) },
        } };
}

// Initialising this constant performs the registration before main runs any test. The function is
// passed rather than its result.
const bool kSplitButtonReferencesRegistered = Testing::RegisterReferenceFamily(SplitButtonReferenceFamily);

TEST(FluentSplitButtonTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kSplitButtonReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(SplitButtonReferenceFamily());
}

} // namespace
} // namespace Tovalin
