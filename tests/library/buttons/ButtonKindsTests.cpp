/*
 * Checks two traits of the button classes. A table of factories makes one control of each kind and
 * compares its theme key and automation peer with the expected type and name. The second test sets
 * the default and cancel markers from several value sources and reads them back through the
 * interface the window uses.
 */
#include "tovalin/library/buttons/Button.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/library/buttons/DropDownButton.h"
#include "tovalin/library/buttons/HyperlinkButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace Tovalin {
namespace {

// Each kind styles by its own type (not its base's) and shows itself to
// accessibility clients as a button with its own class name.
TEST(ButtonKindsTest, EachKindHasItsOwnStyleKeyAndAutomationClass)
{
    struct Case {
        std::function<std::shared_ptr<Control>()> make;
        // A typeid result lives until the program ends, so a reference to it is enough here.
        const std::type_info& type;
        const char* className;
    };
    const Case cases[] = {
        { [] { return std::make_shared<Button>(); }, typeid(Button), "Button" },
        { [] { return std::make_shared<DropDownButton>(); }, typeid(DropDownButton), "DropDownButton" },
        { [] { return std::make_shared<HyperlinkButton>(); }, typeid(HyperlinkButton), "HyperlinkButton" },
        { [] { return std::make_shared<CommandBarButton>(); }, typeid(CommandBarButton), "CommandBarButton" },
        { [] { return std::make_shared<CommandBarToggleButton>(); }, typeid(CommandBarToggleButton),
            "CommandBarToggleButton" },
    };
    for (const Case& c : cases) {
        const std::shared_ptr<Control> control = c.make();
        EXPECT_EQ(control->GetControlThemeKey(), Control::ControlThemeKey::ForType(c.type)) << c.className;
        const std::shared_ptr<AutomationPeer> peer = control->GetAutomationPeer();
        EXPECT_EQ(peer->GetClassName(), c.className);
        // The toggle kind is held to the same control type as the plain buttons; what tells the
        // kinds apart is the class name.
        EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Button) << c.className;
    }
}

// The window reads the effective markers, whichever source set them.
TEST(ButtonKindsTest, DefaultAndCancelMarkersAreStyledProperties)
{
    Button button;
    const IWindowDialogButton& dialog = button;
    EXPECT_FALSE(dialog.IsDefaultButton());
    EXPECT_FALSE(dialog.IsCancelButton());

    // Neither marker is set through its own setter here, so a getter that looked only at such
    // values would still answer false.
    button.SetValue(Button::IsDefaultProperty(), ValueBox::Box(true), ValueSource::Style, ValueKind::Constant, {});
    button.SetValue(Button::IsCancelProperty(), ValueBox::Box(true), ValueSource::ControlTheme, ValueKind::Constant, {});
    EXPECT_TRUE(dialog.IsDefaultButton());
    EXPECT_TRUE(dialog.IsCancelButton());

    // The setter's false has to win over the style's true, which is still in place underneath.
    button.SetIsDefault(false);
    EXPECT_FALSE(dialog.IsDefaultButton());
    EXPECT_STREQ(Button::IsDefaultProperty().QualifiedName(), "Tovalin::Button.IsDefault");
}

} // namespace
} // namespace Tovalin
