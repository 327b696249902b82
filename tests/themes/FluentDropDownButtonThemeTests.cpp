/*
 * Shows a drop-down button under the Fluent theme and checks its layout, its brushes in each
 * interaction state, the chevron's geometry and the rendered pictures. ShownDropDown builds the
 * button, shows it in a window and then looks up the template parts that the layout and state
 * tests read. The state table brings a fresh window into one state at a time, and its order must
 * match the rows of expected colours, since both are picked by the same index. The picture test
 * goes another way, driving a ReferenceScene rather than a window.
 */
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/library/buttons/DropDownButton.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentDropDownButtonTheme.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;

// A 160-wide drop-down button at (20, 20) with text content and no height of its own.
struct ShownDropDown {
    // The parts are looked up after Show, because they belong to the template the button has once
    // it is shown. A part that is missing or of another type leaves its pointer null, so tests
    // assert the pointers they need before using them.
    explicit ShownDropDown(Testing::FluentThemeWindow& window)
    {
        button->SetContent(ContentValue::FromData(std::string("Pen")));
        button->SetWidth(160);
        button->SetMargin(Thickness { 20, 20, 0, 0 });
        button->SetHorizontalAlignment(HorizontalAlignment::Left);
        button->SetVerticalAlignment(VerticalAlignment::Top);
        window.Show(button);
        face = std::dynamic_pointer_cast<Border>(button->FindTemplateElement("PART_Root"));
        glyph = std::dynamic_pointer_cast<Path>(button->FindTemplateElement("PART_DropDownGlyph"));
        const auto presenter
            = std::dynamic_pointer_cast<ContentPresenter>(button->FindTemplateElement("PART_ContentPresenter"));
        // Without a presenter the text pointer stays null, and the assertion in the test reports
        // it instead of a crash here.
        if (presenter != nullptr)
            text = std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
    }

    // Maps the element's bounds into the button's own coordinates, so the 20-unit margin drops out
    // and a part flush with the top left corner reads as (0, 0).
    Rect InButton(const Visual& element) const { return element.TransformRectToVisual(*button, element.GetLocalBounds()); }

    // The default initialiser runs before the constructor body, so the body can configure the
    // button straight away.
    std::shared_ptr<DropDownButton> button = std::make_shared<DropDownButton>();
    std::shared_ptr<Border> face;
    std::shared_ptr<Path> glyph;
    std::shared_ptr<TextBlock> text;
};

TEST(FluentDropDownButtonTheme, IsThirtyTwoHighWithTheContentCentredAndTheChevronAtTheRight)
{
    Testing::FluentThemeWindow window(false);
    ShownDropDown shown(window);
    ASSERT_NE(shown.face, nullptr);
    ASSERT_NE(shown.glyph, nullptr);
    ASSERT_NE(shown.text, nullptr);

    // No height was set, so the 32 comes from the theme.
    EXPECT_EQ(shown.button->GetLocalBounds().height, 32);
    const Rect face = shown.InButton(*shown.face);
    EXPECT_EQ(face, (Rect { 0, 0, 160, 32 }));

    // 12 by 12, 10 from the right edge, centred vertically, stroked 1.5 wide.
    EXPECT_EQ(shown.InButton(*shown.glyph), (Rect { 138, 10, 12, 12 }));
    EXPECT_EQ(shown.glyph->GetValue<double>(Shape::StrokeThicknessProperty()), 1.5);
    EXPECT_EQ(shown.glyph->GetValue<Stretch>(Shape::StretchProperty()), Stretch::Uniform);

    // Centred both ways in the star column (160 - 12 - 10 wide), inside the
    // button padding (11, 5, 11, 6). Layout rounds to whole pixels.
    const Rect text = shown.InButton(*shown.text);
    // The column is 138 wide and loses 11 of padding on each side, which leaves 116; its middle is
    // 11 + 58 = 69.
    EXPECT_NEAR(text.x + text.width / 2, 11 + (138 - 22) / 2.0, 0.5);
    // The padding leaves the span from 5 to 32 - 6 = 26, whose middle is 15.5. The uneven padding
    // puts the text half a unit above the button's centre.
    EXPECT_NEAR(text.y + text.height / 2, 16 - 0.5, 0.5);
}

// One named way to bring a shown button into a state; the name goes into the failure trace.
struct DropDownState {
    const char* name;
    std::function<void(Testing::FluentThemeWindow&, ShownDropDown&)> reach;
};

// Well clear of the button, which ends at (180, 52) with its margin, width and height.
const Point DropDownAway { 380, 280 };

// Gives the centre in root coordinates, which are what the window's pointer calls are given,
// unlike InButton's button coordinates.
Point CentreOf(const Visual& element)
{
    const Rect bounds = element.TransformRectToRoot(element.GetLocalBounds());
    return Point { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
}

// The order is part of the contract: the colour test reads looks[index] for the entry at the same
// index, so a new or moved state needs the same change in both variants.
const DropDownState DropDownStates[] = {
    { "rest", [](Testing::FluentThemeWindow& window, ShownDropDown&) { window.Move(DropDownAway); } },
    { "pointer over the chevron",
        [](Testing::FluentThemeWindow& window, ShownDropDown& shown) { window.Move(CentreOf(*shown.glyph)); } },
    { "pressed on the content",
        [](Testing::FluentThemeWindow& window, ShownDropDown& shown) {
            // The pointer rests on the text, not the chevron, so the face looks pressed while the
            // chevron is expected to keep its rest colour.
            window.Move(CentreOf(*shown.text));
            window.Press(CentreOf(*shown.text));
        } },
    { "flyout open",
        [](Testing::FluentThemeWindow& window, ShownDropDown& shown) {
            auto flyout = std::make_shared<Flyout>();
            flyout->SetContent(std::make_shared<Control>());
            // The flyout has to be attached before the click below, since that click is what opens
            // it.
            shown.button->SetFlyout(flyout);
            window.Move(CentreOf(*shown.text));
            window.Press(CentreOf(*shown.text));
            window.Release(CentreOf(*shown.text));
        } },
    { "disabled",
        [](Testing::FluentThemeWindow& window, ShownDropDown& shown) {
            // The pointer is moved off first, so that no pointer-over look mixes with the disabled
            // one.
            window.Move(DropDownAway);
            shown.button->SetIsEnabled(false);
            window.Settle();
        } },
};

// The face is the Button family's; the chevron has only its own pointer-over
// colour, and no disabled one.
TEST(FluentDropDownButtonTheme, TheFaceFollowsTheButtonLookAndTheChevronItsOwnPointer)
{
    struct Look {
        std::uint32_t face;
        std::uint32_t chevron;
    };
    struct Case {
        const char* variant;
        bool dark;
        // The rows show which part follows what. In light, pointing at the chevron turns it from
        // 0xFF5B5B5B to 0xFF1B1B1B, while pressing on the text changes the face alone. An open
        // flyout keeps the pressed face after the button is released, and a disabled button keeps
        // the rest chevron.
        Look looks[5]; // in the order of DropDownStates
    };
    const Case cases[] = {
        { "light", false,
            { { 0xB3FFFFFF, 0xFF5B5B5B }, { 0x80F9F9F9, 0xFF1B1B1B }, { 0x4DF9F9F9, 0xFF5B5B5B },
                { 0x4DF9F9F9, 0xFF5B5B5B }, { 0x4DF9F9F9, 0xFF5B5B5B } } },
        { "dark", true,
            { { 0x0FFFFFFF, 0xFFC6C6C6 }, { 0x15FFFFFF, 0xFFFFFFFF }, { 0x0DFFFFFF, 0xFFC6C6C6 },
                { 0x0DFFFFFF, 0xFFC6C6C6 }, { 0x0BFFFFFF, 0xFFC6C6C6 } } },
    };
    for (const Case& row : cases) {
        for (std::size_t index = 0; index < std::size(DropDownStates); ++index) {
            SCOPED_TRACE(std::string(row.variant) + " " + DropDownStates[index].name);
            // Each combination gets its own window and button, so a press or an open flyout can't
            // leak into the next state.
            Testing::FluentThemeWindow window(row.dark);
            ShownDropDown shown(window);
            ASSERT_NE(shown.glyph, nullptr);
            ASSERT_NE(shown.text, nullptr);
            DropDownStates[index].reach(window, shown);

            const Look& look = row.looks[index];
            EXPECT_EQ(SolidColorOf(shown.face->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())),
                FluentTestArgb(look.face));
            EXPECT_EQ(SolidColorOf(shown.glyph->GetValue<std::shared_ptr<Brush>>(Shape::StrokeProperty())),
                FluentTestArgb(look.chevron));
        }
    }
}

TEST(FluentDropDownButtonTheme, TheChevronIsAnOpenDownwardStrokeWithoutFill)
{
    const std::shared_ptr<Path> glyph = Themes::Fluent::MakeDropDownGlyph();
    EXPECT_EQ(glyph->GetValue<std::shared_ptr<Brush>>(Shape::FillProperty()), nullptr);
    // The glyph is made without a stroke brush of its own; the chevron colours checked in the
    // state test appear when it is part of a shown button.
    EXPECT_EQ(glyph->GetValue<std::shared_ptr<Brush>>(Shape::StrokeProperty()), nullptr);
    const auto data = std::dynamic_pointer_cast<const PathGeometry>(
        glyph->GetValue<std::shared_ptr<const Geometry>>(Path::DataProperty()));
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->Viewport().has_value());
    EXPECT_EQ(*data->Viewport(), (Rect { 0, 0, 12, 12 }));
    // With y growing downwards, the middle point at 7.5 is the tip. The three points are centred
    // in the 12 by 12 viewport: (3 + 9) / 2 = 6 across and (4.5 + 7.5) / 2 = 6 down.
    const Point expected[] = { { 3, 4.5 }, { 6, 7.5 }, { 9, 4.5 } };
    // The size is asserted before the loop so that indexing can't run past the end. Exactly three
    // points also means the start isn't repeated to close the shape.
    ASSERT_EQ(data->Points().size(), std::size(expected));
    for (std::size_t index = 0; index < std::size(expected); ++index)
        EXPECT_EQ(data->Points()[index], expected[index]);
}

TEST(FluentDropDownButtonTheme, MatchesItsReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        for (const bool pressed : { false, true }) {
            auto button = std::make_shared<DropDownButton>();
            button->SetContent(ContentValue::FromData(std::string("Pen")));
            button->SetWidth(120);
            Testing::ReferenceScene scene(button, { theme, 1.0 });
            if (pressed) {
                // The pointer is moved to the spot before it is pressed there, the same order the
                // state table uses.
                scene.MovePointer(Point { 30, 16 });
                scene.PressPointer(Point { 30, 16 });
            } else {
                scene.MovePointerAway();
            }
            Testing::ExpectMatchesReference(scene, "dropdownbutton", pressed ? "pressed" : "rest");
        }
    }
}

} // namespace
} // namespace Tovalin
