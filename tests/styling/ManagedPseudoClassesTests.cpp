/*
 * Checks how one control, the part, takes over interaction states of another, the source, as
 * pseudo-classes of its own. A ManagedPseudoClasses value selects the names an update may touch;
 * names outside it keep what the part had. The tests set state on the source, call an update
 * method on the part, and compare either the resulting pseudo-classes or the recorded sequence of
 * changes.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/controls/ManagedPseudoClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Records changes as "+name" or "-name", so a test can compare their order and notice superfluous
// ones. The name is copied into a string, since a string_view need not stay valid after the call.
class PseudoClassRecorder : public Control {
public:
    std::vector<std::string> changes;

protected:
    void OnPseudoClassChanged(std::string_view name, bool isSet) override
    {
        changes.push_back(std::string(isSet ? "+" : "-") + std::string(name));
    }
};

// "pressed" and "focus" depend on how the flags were built, while "pointerover", "focusvisible"
// and "disabled" are managed in both forms. Whole names are compared: "focu" is too short and
// "focusvisiblex" too long to match.
TEST(ManagedPseudoClasses, ContainsOnlyTheNamesItManages)
{
    struct Case {
        const char* name;
        bool withPressed; // the two-argument form manages "pressed"
        bool focus;
        bool expected;
    };
    const Case cases[] = {
        { "pressed", true, false, true },
        { "pressed", false, false, false },
        { "pointerover", false, false, true },
        { "focus", false, true, true },
        { "focus", true, false, false },
        { "focusvisible", false, false, true },
        { "disabled", false, false, true },
        { "focu", false, true, false },
        { "focusvisiblex", false, true, false },
        { "checked", true, true, false },
        { "", true, true, false },
    };
    for (const Case& c : cases) {
        // The first of two arguments is the pressed state to write, not a switch: with false,
        // "pressed" is still managed. A single argument is the focus switch.
        const ManagedPseudoClasses flags = c.withPressed ? ManagedPseudoClasses(false, c.focus) : ManagedPseudoClasses(c.focus);
        EXPECT_EQ(flags.Contains(c.name), c.expected) << c.name << " pressed=" << c.withPressed << " focus=" << c.focus;
    }
}

// pressedManaged tells whether the name may be touched, pressed which value it gets. The arguments
// differ here, so swapping them would be noticed.
TEST(ManagedPseudoClasses, ConstructorsSetTheSixFlagsInOrder)
{
    const ManagedPseudoClasses twoArguments(true, false);
    EXPECT_EQ(twoArguments.pressedManaged, 1);
    EXPECT_EQ(twoArguments.pressed, 1);
    EXPECT_EQ(twoArguments.pointerOverManaged, 1);
    EXPECT_EQ(twoArguments.focusManaged, 0);
    EXPECT_EQ(twoArguments.focusVisibleManaged, 1);
    EXPECT_EQ(twoArguments.disabledManaged, 1);

    const ManagedPseudoClasses oneArgument(true);
    EXPECT_EQ(oneArgument.pressedManaged, 0);
    EXPECT_EQ(oneArgument.pressed, 0);
    EXPECT_EQ(oneArgument.focusManaged, 1);
}

// "pressed" is taken from the flags, as the source never sets it here; the other four come from
// the source. The names are applied in a fixed order, which the recorder makes visible.
TEST(ManagedPseudoClasses, MirrorsTheSourceStateInOrder)
{
    auto source = std::make_shared<Control>();
    auto part = std::make_shared<PseudoClassRecorder>();
    source->SetPseudoClass("pointerover", true);
    source->SetIsFocused(true);
    source->SetIsFocusVisible(true);
    source->SetIsEnabled(false);

    part->UpdateManagedPseudoClasses(*source, ManagedPseudoClasses(true, true));

    // "disabled" follows the source even though the part itself is enabled.
    EXPECT_EQ(part->changes, (std::vector<std::string> { "+pressed", "+pointerover", "+focus", "+focusvisible", "+disabled" }));
    // Mirroring writes the pseudo-class only and leaves the part's real enabled state alone.
    EXPECT_TRUE(part->ComputeIsEffectivelyEnabled());
}

// Repeating an update with the same source and flags must be without effect: no notification and
// no new style state version.
TEST(ManagedPseudoClasses, MirroringAnUnchangedStateChangesNothing)
{
    auto source = std::make_shared<Control>();
    auto part = std::make_shared<PseudoClassRecorder>();
    source->SetPseudoClass("pointerover", true);
    part->UpdateManagedPseudoClasses(*source, ManagedPseudoClasses(false, true));
    const std::uint64_t version = part->GetStyleStateVersion();
    // Drops the "+pointerover" of the first update, so that only the second one is judged.
    part->changes.clear();

    part->UpdateManagedPseudoClasses(*source, ManagedPseudoClasses(false, true));

    EXPECT_TRUE(part->changes.empty());
    EXPECT_EQ(part->GetStyleStateVersion(), version);
}

// Part and source disagree on "pressed". Since the flags do not manage it, the part's own value
// has to survive the update.
TEST(ManagedPseudoClasses, TheOneArgumentFormLeavesPressedAlone)
{
    auto source = std::make_shared<Control>();
    auto part = std::make_shared<Control>();
    part->SetPseudoClass("pressed", true);
    source->SetPseudoClass("pressed", false);

    part->UpdateManagedPseudoClasses(*source, ManagedPseudoClasses(false));

    EXPECT_TRUE(part->HasPseudoClass("pressed"));
}

// The source stays focused throughout; only the flags differ between the two updates.
TEST(ManagedPseudoClasses, FocusIsMirroredOnlyWhenManaged)
{
    auto source = std::make_shared<Control>();
    auto part = std::make_shared<Control>();
    source->SetIsFocused(true);

    part->UpdateManagedPseudoClasses(*source, ManagedPseudoClasses(false));
    EXPECT_FALSE(part->HasPseudoClass("focus"));

    part->UpdateManagedPseudoClasses(*source, ManagedPseudoClasses(true));
    EXPECT_TRUE(part->HasPseudoClass("focus"));
}

// An empty optional stands for the indeterminate state. One part goes through all the cases, so
// each call also has to clear the name set before it: the second sets "unchecked" and must drop
// "checked".
TEST(ManagedPseudoClasses, CheckedStateSetsExactlyOneOfThreePseudoClasses)
{
    struct Case {
        std::optional<bool> state;
        bool checked;
        bool unchecked;
        bool indeterminate;
    };
    const Case cases[] = {
        { true, true, false, false },
        { false, false, true, false },
        { std::nullopt, false, false, true },
    };
    auto source = std::make_shared<Control>();
    auto part = std::make_shared<Control>();
    for (const Case& c : cases) {
        part->UpdateCheckedPseudoClasses(*source, c.state, ManagedPseudoClasses(false));
        EXPECT_EQ(part->HasPseudoClass("checked"), c.checked);
        EXPECT_EQ(part->HasPseudoClass("unchecked"), c.unchecked);
        EXPECT_EQ(part->HasPseudoClass("indeterminate"), c.indeterminate);
    }
}

// The updater's own name comes before the mirrored ones, hence "+selected" ahead of
// "+pointerover". The two drop-down calls add only their own name, because "pointerover" is
// already set by then.
TEST(ManagedPseudoClasses, SelectedAndDropDownUpdatersSetTheirOwnNameFirst)
{
    auto source = std::make_shared<Control>();
    auto part = std::make_shared<PseudoClassRecorder>();
    source->SetPseudoClass("pointerover", true);

    part->UpdateSelectedPseudoClasses(*source, true, ManagedPseudoClasses(false));
    part->UpdateDropDownPseudoClasses(*source, true, ManagedPseudoClasses(false));
    part->UpdateDropDownPseudoClasses(*source, false, ManagedPseudoClasses(false));

    EXPECT_EQ(part->changes, (std::vector<std::string> { "+selected", "+pointerover", "+dropdownopen", "-dropdownopen" }));
}

TEST(ManagedPseudoClasses, SingleSettersSetAndClearTheirName)
{
    struct Case {
        // A pointer to member lets one loop cover setters that share a signature.
        void (Control::*setter)(bool);
        const char* name;
    };
    const Case cases[] = {
        { &Control::SetDropDownOpenPseudoClass, "dropdownopen" },
        { &Control::SetFocusVisiblePseudoClass, "focusvisible" },
        { &Control::SetFocusPseudoClass, "focus" },
        { &Control::SetReadOnlyPseudoClass, "readonly" },
    };
    auto control = std::make_shared<Control>();
    for (const Case& c : cases) {
        (control.get()->*c.setter)(true);
        EXPECT_TRUE(control->HasPseudoClass(c.name)) << c.name;
        (control.get()->*c.setter)(false);
        EXPECT_FALSE(control->HasPseudoClass(c.name)) << c.name;
    }
}

} // namespace
} // namespace Tovalin
