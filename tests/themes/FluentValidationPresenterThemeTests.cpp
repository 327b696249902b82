/*
 * Checks how the Fluent theme draws a ValidationPresenter: the colour, place and wrapping of its
 * message, and which control its template accepts. The colour and layout tests put a plain field
 * into a presenter, set a result through Validation, let the themed window settle, and only then
 * read the message found under the name PART_Message. The same field helper feeds a family of
 * reference pictures, which is registered as the program starts and compared in the last test.
 */
#include "tovalin/themes/fluent/FluentValidationPresenterTheme.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/ValidationPresenter.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/tree/SolidColorBrush.h"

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
using ValidationPresenterThemeWindow = Testing::FluentControlWindow<ValidationPresenter>;

// A presenter 200 wide around a 200 x 30 field whose validation it shows.
std::shared_ptr<Border> GiveValidationField(ValidationPresenter& presenter)
{
    // The field gets a height but no width, so it fills what the presenter leaves it: 200, or 180
    // once there is padding of 10 on either side.
    auto field = std::make_shared<Border>();
    field->SetHeight(30);
    field->SetBackground(SolidColorBrush::Create(Color::FromArgb(255, 200, 200, 200)));
    presenter.SetWidth(200);
    presenter.SetContent(ContentValue(std::static_pointer_cast<Visual>(field)));
    return field;
}

// Reads the brush through the attached foreground property and turns it into text such as
// "#FFC42B1C", so a failed check prints both colours in readable form.
std::string MessageForegroundOf(const Visual& element)
{
    return DescribeBrush(element.GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty()));
}

// One row of the colour test. The critical flag picks the expected colour and counts even where
// shown is false, since a hidden message must have gone back to the secondary colour too.
struct ValidationLookCase {
    const char* name;
    // Brings the field into the state under test; it runs once the window exists, so the presenter
    // has to notice the change afterwards.
    std::function<void(Control& field)> reach;
    bool shown;
    bool critical;
};

// The message shows under the field while there is one, secondary unless
// the result is invalid; a pending or valid result brings the secondary
// colour back.
TEST(FluentValidationPresenterTheme, MessageColourFollowsTheResult)
{
    const ValidationLookCase cases[] = {
        { "valid", [](Control&) {}, false, false },
        { "invalid", [](Control& f) { Validation::SetResult(f, ValidationResult::Error("Hot key taken")); }, true, true },
        { "pending", [](Control& f) { Validation::SetResult(f, ValidationResult(ValidationKind::Pending, "Checking")); },
            true, false },
        { "invalid, then pending",
            [](Control& f) {
                // Both results are set with no settling in between, so the row checks that the
                // last one decides and nothing of the error stays behind.
                Validation::SetResult(f, ValidationResult::Error("Hot key taken"));
                Validation::SetResult(f, ValidationResult(ValidationKind::Pending, "Checking"));
            },
            true, false },
        { "invalid, then cleared",
            [](Control& f) {
                Validation::SetResult(f, ValidationResult::Error("Hot key taken"));
                Validation::ClearResult(f);
            },
            false, false },
    };
    // Both colour tables are indexed by the dark flag: false reads entry 0, the light colour, and
    // true reads entry 1, the dark one.
    const std::uint32_t secondary[2] = { 0xFF5B5B5B, 0xFFC6C6C6 };
    const std::uint32_t critical[2] = { 0xFFC42B1C, 0xFFFF99A4 };
    for (const bool dark : { false, true }) {
        for (const ValidationLookCase& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + FluentVariantName(dark));
            std::shared_ptr<Border> field;
            // Each row gets a new window and field, so no result carries over from the row before.
            // The callback fills the outer field pointer while the window is being built, which
            // has to happen before reach dereferences it.
            ValidationPresenterThemeWindow view(dark, [&](ValidationPresenter& presenter) { field = GiveValidationField(presenter); });
            row.reach(*field);
            view.Settle();
            const auto message = view.Part<TextBlock>("PART_Message");
            EXPECT_TRUE(message->HasClass("fluent-validation-message"));
            EXPECT_EQ(message->GetIsVisible(), row.shown);
            // An invalid result in the dark theme, for example, expects critical[1], which is
            // 0xFFFF99A4.
            EXPECT_EQ(MessageForegroundOf(*message), DescribeColor(row.critical ? critical[dark] : secondary[dark]));
            // Position is checked only for a visible message, as a hidden one has no place in the
            // layout to compare.
            if (row.shown) {
                const Rect box = view.BoundsInControl(*message);
                EXPECT_EQ(box.x, 0);
                // The field is 30 high and the message keeps a gap of 4 below it, so its top is at
                // 34.
                EXPECT_EQ(box.y, 30 + 4);
            }
        }
    }
}

// A long message wraps inside the presenter's width rather than widening it.
TEST(FluentValidationPresenterTheme, ALongMessageWraps)
{
    std::shared_ptr<Border> field;
    ValidationPresenterThemeWindow view(false, [&](ValidationPresenter& presenter) { field = GiveValidationField(presenter); });
    Validation::SetResult(*field,
        ValidationResult::Error("This shortcut is already used by another action; choose a different combination of keys"));
    view.Settle();
    const auto message = view.Part<TextBlock>("PART_Message");
    const Rect box = view.BoundsInControl(*message);
    EXPECT_LE(box.width, 200);
    // The presenter must keep the width of 200 set by the helper, however long the message is.
    EXPECT_EQ(view.control->GetLocalBounds().width, 200);
    // One line of text is normally lower than twice its font size, so a greater height shows that
    // the message broke into several lines. At a font size of 12 the box would have to be higher
    // than 24.
    EXPECT_GT(box.height, 2 * TextElement::GetFontSize(*message));
    // Polite lets a screen reader finish what it is saying before it announces the message, and
    // the Content view keeps the text among what it reads.
    EXPECT_EQ(AutomationProperties::GetLiveSetting(*message), AutomationLiveSetting::Polite);
    EXPECT_EQ(AutomationProperties::GetAccessibilityView(*message), AccessibilityView::Content);
}

// A message takes its colour from the nearest presenter above it only, and
// a message-classed text outside any presenter stays secondary.
TEST(FluentValidationPresenterTheme, OnlyTheNearestPresenterColoursAMessage)
{
    // This test needs two siblings, a nest of presenters and a loose text, so it fills the
    // window's panel itself instead of using the single-control window.
    Testing::FluentThemeWindow view(false);
    auto outer = std::make_shared<ValidationPresenter>();
    auto inner = std::make_shared<ValidationPresenter>();
    auto stray = std::make_shared<TextBlock>();
    GiveValidationField(*inner);
    outer->SetContent(ContentValue(std::static_pointer_cast<Visual>(inner)));
    stray->AddClass("fluent-validation-message");
    stray->SetText("Not in a presenter");
    view.panel->AddChild(outer);
    view.panel->AddChild(stray);
    // The error is set on the inner presenter itself, not on its field. The inner one is the
    // content of the outer one, so the outer presenter has an error to show and the inner one has
    // none.
    Validation::SetResult(*inner, ValidationResult::Error("Inner is wrong"));
    view.Settle();

    // The cast gives null if the part is missing or is no TextBlock, and the assertions below stop
    // the test before either pointer is used.
    const auto outerMessage = std::dynamic_pointer_cast<TextBlock>(outer->FindTemplateElement("PART_Message"));
    const auto innerMessage = std::dynamic_pointer_cast<TextBlock>(inner->FindTemplateElement("PART_Message"));
    ASSERT_NE(outerMessage, nullptr);
    ASSERT_NE(innerMessage, nullptr);
    EXPECT_TRUE(outer->HasPseudoClass("invalid"));
    EXPECT_FALSE(inner->HasPseudoClass("invalid"));
    EXPECT_EQ(MessageForegroundOf(*outerMessage), "#FFC42B1C");
    // The inner message also lies inside the invalid outer presenter, so a style that matched any
    // ancestor would wrongly turn it critical.
    EXPECT_EQ(MessageForegroundOf(*innerMessage), "#FF5B5B5B");
    EXPECT_EQ(MessageForegroundOf(*stray), "#FF5B5B5B");
}

// Padding and content alignment move the content, not the message.
TEST(FluentValidationPresenterTheme, PaddingMovesOnlyTheContent)
{
    std::shared_ptr<Border> field;
    ValidationPresenterThemeWindow view(false, [&](ValidationPresenter& presenter) { field = GiveValidationField(presenter); });
    Validation::SetResult(*field, ValidationResult::Error("Hot key taken"));
    view.control->SetPadding(Thickness { 10, 6, 10, 6 });
    view.Settle();
    // The padding takes 10 from each side of the 200 width, leaving 180, and moves the field down
    // by 6.
    EXPECT_EQ(view.BoundsInControl(*field), (Rect { 10, 6, 180, 30 }));
    const Rect message = view.BoundsInControl(*view.Part<TextBlock>("PART_Message"));
    EXPECT_EQ(message.x, 0);
    // The content area is 6 + 30 + 6 = 42 high with its padding, and the gap of 4 follows. The
    // message's x stays 0 because the padding does not reach it.
    EXPECT_EQ(message.y, 42 + 4);
}

TEST(FluentValidationPresenterTheme, TemplateRefusesOtherOwners)
{
    ValidationPresenterThemeWindow view(false);
    const std::shared_ptr<IControlTemplate> presenterTemplate = view.control->GetTemplate();
    ASSERT_NE(presenterTemplate, nullptr);
    // A Button is a control of another type, so the template must refuse it with an exception
    // rather than build parts for it.
    Button other;
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { presenterTemplate->Instantiate(other); }),
        "ControlTemplate target type is incompatible with the owner.");
}

// A field with an invalid and with a pending result.
Testing::ReferenceFamily ValidationPresenterReferenceFamily()
{
    // Returns a factory that holds its own copy of the result, so it can be called after make has
    // returned. Each call builds a new presenter and field, and no two pictures share a control.
    const auto make = [](ValidationResult result) {
        return [result] {
            auto presenter = std::make_shared<ValidationPresenter>();
            std::shared_ptr<Border> field = GiveValidationField(*presenter);
            Validation::SetResult(*field, result);
            return std::static_pointer_cast<Control>(presenter);
        };
    };
    return { "validationpresenter",
        {
            { "invalid", make(ValidationResult::Error("Hot key taken")), {} },
            { "pending", make(ValidationResult(ValidationKind::Pending, "Checking")), {} },
        } };
}

// Registration is the initialiser of a constant so that it runs without a call from a test. The
// function itself is handed over, not a finished family.
const bool kValidationPresenterReferencesRegistered = Testing::RegisterReferenceFamily(ValidationPresenterReferenceFamily);

TEST(FluentValidationPresenterTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kValidationPresenterReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(ValidationPresenterReferenceFamily());
}

} // namespace
} // namespace Tovalin
