/*
 * Runs one set of tests on both command bar button classes and checks when their icon and label
 * parts are visible. The tests apply a template built in code, change the icon, label or compact
 * flag, then look the parts up by name and read their visibility. Two plain tests at the end cover
 * what the typed ones cannot: that the classes keep separate properties, and that a click does
 * something different on each.
 */
#include "tovalin/library/buttons/CommandBarButton.h"

#include "tests/support/CodeTemplate.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ApplyPartsTemplate;
using Testing::CodeTemplatePart;
using Testing::MakeCodeTemplatePart;

// T is the button class under test. Its members are reached through this-> in the tests, because
// the base class depends on the type parameter and plain names would not be looked up there.
template <class T>
class CommandBarButtonTest : public ::testing::Test {
protected:
    static std::vector<CodeTemplatePart> BothParts()
    {
        return { MakeCodeTemplatePart<ContentPresenter>("PART_IconPresenter"),
            MakeCodeTemplatePart<TextBlock>("PART_LabelTextBlock") };
    }

    template <class P>
    std::shared_ptr<P> Part(const char* name) const
    {
        // The result is null when the template has no such part or the part has another type, so a
        // caller that dereferences it must first have applied a template with that part.
        return std::dynamic_pointer_cast<P>(button->FindTemplateElement(name));
    }

    std::shared_ptr<T> button = std::make_shared<T>();
};

using CommandBarButtonKinds = ::testing::Types<CommandBarButton, CommandBarToggleButton>;
// Each TYPED_TEST below runs once for each class in the list, as a separate test with its own
// fixture.
TYPED_TEST_SUITE(CommandBarButtonTest, CommandBarButtonKinds);

// Every combination, written after the template is applied and before it.
TYPED_TEST(CommandBarButtonTest, PartsShowTheIconWhileItHasAValueAndTheLabelUnlessCompactOrEmpty)
{
    struct Case {
        bool hasIcon;
        std::string label;
        bool compact;
        bool iconShown;
        bool labelShown;
    };
    // In these rows the icon follows hasIcon alone, compact or not. The label needs both a text
    // and compact off: "Pen" shows with compact false and hides with compact true, and an empty
    // text stays hidden.
    const Case cases[] = {
        { true, "Pen", false, true, true },
        { true, "Pen", true, true, false },
        { false, "", false, false, false },
        { false, "Pen", false, false, true },
        { true, "", true, true, false },
    };
    for (const bool templateFirst : { true, false }) {
        for (const Case& c : cases) {
            // A new button for each row keeps values and parts of the row before out of the
            // result.
            this->button = std::make_shared<TypeParam>();
            if (templateFirst)
                ApplyPartsTemplate(*this->button, this->BothParts());
            this->button->SetIcon(c.hasIcon ? ContentValue::FromData(std::string("icon")) : ContentValue());
            this->button->SetLabel(c.label);
            this->button->SetIsCompact(c.compact);
            if (!templateFirst)
                ApplyPartsTemplate(*this->button, this->BothParts());

            const std::string name = "label \"" + c.label + "\" compact " + std::to_string(c.compact)
                + (templateFirst ? ", template first" : ", template last");
            // The word template is required here, since Part is a member template of a base that
            // depends on TypeParam.
            EXPECT_EQ(this->template Part<ContentPresenter>("PART_IconPresenter")->GetIsVisible(), c.iconShown) << name;
            EXPECT_EQ(this->template Part<TextBlock>("PART_LabelTextBlock")->GetIsVisible(), c.labelShown) << name;
        }
    }
}

TYPED_TEST(CommandBarButtonTest, CompactHidesTheLabelUntilClearedAgain)
{
    ApplyPartsTemplate(*this->button, this->BothParts());
    this->button->SetLabel("More");
    const auto label = this->template Part<TextBlock>("PART_LabelTextBlock");

    this->button->SetIsCompact(true);
    EXPECT_FALSE(label->GetIsVisible());
    // The text was not touched while compact hid it, so clearing the flag alone must bring the
    // label back.
    this->button->SetIsCompact(false);
    EXPECT_TRUE(label->GetIsVisible());
    this->button->SetLabel("");
    EXPECT_FALSE(label->GetIsVisible());
}

// A missing part is simply absent; the other is still managed, and parts of
// a replaced template are left alone.
TYPED_TEST(CommandBarButtonTest, AMissingPartLeavesTheOtherManaged)
{
    ApplyPartsTemplate(*this->button, { MakeCodeTemplatePart<TextBlock>("PART_LabelTextBlock") });
    this->button->SetLabel("Pen");
    EXPECT_TRUE(this->template Part<TextBlock>("PART_LabelTextBlock")->GetIsVisible());

    // The second template drops the label part while the label still reads "Pen", so the button
    // has to manage the icon without a text block to update.
    ApplyPartsTemplate(*this->button, { MakeCodeTemplatePart<ContentPresenter>("PART_IconPresenter") });
    const auto icon = this->template Part<ContentPresenter>("PART_IconPresenter");
    EXPECT_FALSE(icon->GetIsVisible());
    this->button->SetIcon(ContentValue::FromData(1));
    EXPECT_TRUE(icon->GetIsVisible());
    // An empty value hides it again.
    this->button->SetIcon(ContentValue());
    EXPECT_FALSE(icon->GetIsVisible());
}

TYPED_TEST(CommandBarButtonTest, ItReportsTheTwoPartsAfterItsBasesParts)
{
    std::vector<std::string> names;
    auto collect = [&](const TemplatePartKey& key) { names.push_back(std::string(StringInterner::GetString(key.name))); };
    this->button->VisitTemplatePartNames(TemplatePartVisitor::For(collect));

    // An assertion that stops the test, because end() - 2 below needs at least two names, and a
    // third keeps the front entry apart from the two parts.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "PART_Root");
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
        (std::vector<std::string> { "PART_IconPresenter", "PART_LabelTextBlock" }));
    // An empty visitor is not skipped quietly: the call throws the exception that an empty
    // std::function throws.
    EXPECT_THROW(this->button->VisitTemplatePartNames(TemplatePartVisitor()), std::bad_function_call);
}

// Each class answers only to its own three properties.
TEST(CommandBarButtonPropertiesTest, EachClassRefusesTheOthersProperties)
{
    CommandBarButton button;
    CommandBarToggleButton toggle;
    // Both classes have a property called Icon, yet they are two distinct objects, so a property
    // of one class is no key for the other.
    EXPECT_NE(&CommandBarButton::IconProperty(), &CommandBarToggleButton::IconProperty());
    EXPECT_THROW(button.SetValue(CommandBarToggleButton::LabelProperty(), std::string("x")), std::exception);
    EXPECT_THROW(toggle.SetValue(CommandBarButton::IsCompactProperty(), true), std::exception);
    EXPECT_STREQ(CommandBarButton::LabelProperty().QualifiedName(), "Tovalin::CommandBarButton.Label");
}

// Inherited behaviour: the button opens its flyout, the toggle flips.
TEST(CommandBarButtonPropertiesTest, ClicksBehaveAsTheirBasesDo)
{
    auto window = std::make_shared<Window>();
    auto button = std::make_shared<CommandBarButton>();
    // The button is placed in a window because a flyout does not open for a button outside one;
    // the toggle below needs no tree to flip.
    window->SetPresentedRoot(button);
    window->AddLogicalChild(button);
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    button->SetFlyout(flyout);
    button->PerformClick();
    EXPECT_TRUE(flyout->GetIsOpen());
    EXPECT_TRUE(button->HasPseudoClass("dropdownopen"));

    CommandBarToggleButton toggle;
    toggle.PerformClick();
    EXPECT_EQ(toggle.GetIsCheckedValue(), std::optional<bool>(true));
}

} // namespace
} // namespace Tovalin
