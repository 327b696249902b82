/*
 * Runs a table of controls against hand-built templates and checks how a missing or wrongly typed
 * named part is handled. A row lists the parts of its template, wraps them in a function that has
 * not run yet, and pairs that function with the exact message expected. The loop at the end calls
 * the function, which builds the control, installs the template and applies it, and compares the
 * resulting exception text with the row. Rows for optional parts expect no exception, so the table
 * separates the parts a control insists on from those it can do without.
 */
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/library/buttons/SplitButton.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/library/content/CommandBar.h"
#include "tovalin/library/content/InfoBar.h"
#include "tovalin/library/content/ValidationPresenter.h"
#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/library/items/ListBoxItem.h"
#include "tovalin/library/pickers/CalendarView.h"
#include "tovalin/library/pickers/ColorSpectrum.h"
#include "tovalin/library/pickers/KeyGestureBox.h"
#include "tovalin/library/ranges/Track.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/text/TextBlock.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::CodeTemplatePart;
using Testing::ExceptionMessageOf;
using Testing::MakeCodeTemplatePart;

// An element under a part name that is not even a control.
CodeTemplatePart BareVisualPart(std::string name) { return MakeCodeTemplatePart<Visual>(std::move(name)); }

// Applies, to a new T, a template of a panel holding the parts; the panel
// itself is no part, so a template without "PART_Root" has none.
template <class T>
std::function<void()> Applying(std::vector<CodeTemplatePart> parts)
{
    // Only the part list is captured here; the control and its template come into being when the
    // returned function is called. A throwing control therefore fails inside the check of its own
    // row and not while the table is being built.
    return [parts = std::move(parts)] {
        auto control = std::make_shared<T>();
        // The builder takes its own copy of the list, because the template object owns the builder
        // and must not depend on the enclosing closure staying alive.
        control->SetTemplate(ControlTemplate<T>::Create([parts](T&, TemplateBuildContext& context) {
            auto root = std::make_shared<Panel>();
            for (const CodeTemplatePart& part : parts) {
                // The element is made anew on each build, so no element is put under two parents
                // even if the function runs more than once.
                std::shared_ptr<Visual> element = part.make();
                root->AddChild(element);
                // Adding the element to the panel does not name it; the part lookup depends on
                // this registration under the name given in the row.
                context.RegisterPart(part.name, element);
            }
            // The builder has to return the root as a Visual pointer, and the explicit cast fixes
            // the lambda's return type to that.
            return std::static_pointer_cast<Visual>(root);
        }));
        // Exceptions are not caught here, so a violated part rule reaches whoever called the
        // function.
        control->ApplyTemplate();
    };
}

// Where a control's rules name a part required, a template without it, or
// with an element of another type under its name, fails with the control's
// message; an optional part of another type is simply absent. The template
// machinery's own checks must not step in first with their messages.
TEST(TemplatePartRules, EachControlAppliesItsOwnRuleToItsParts)
{
    // The part name is appended to this prefix, so a Button without its root must report "Required
    // template part is missing or has a different type: PART_Root".
    const std::string required = "Required template part is missing or has a different type: ";
    // The text a row expects when applying the template throws nothing; it lets both outcomes go
    // through the same string comparison.
    const std::string none = "<no exception>";
    // Supplies an acceptable root for rows that are about a different part, so that a missing
    // PART_Root cannot be the reason for their result.
    const auto root = [] { return MakeCodeTemplatePart<Border>("PART_Root"); };
    // The two text fields serve only the failure trace; apply and error decide the result.
    struct Case {
        const char* control;
        const char* templateHas;
        std::function<void()> apply;
        std::string error;
    };
    // The same wrong element can give either outcome, depending on the part. A border as
    // PART_SecondaryButton of a SplitButton must throw, while a border as PART_HeaderButton of a
    // CalendarView must pass. Where a control has another required part, the row supplies it
    // correctly: the CalendarView row includes a StackPanel as PART_ItemsHost, so only the header
    // button is in question. ListBoxItem shows that PART_Root is not required everywhere, since a
    // bare visual under that name passes.
    const Case cases[] = {
        { "Button", "no PART_Root", Applying<Button>({}), required + "PART_Root" },
        { "Button", "a bare visual as PART_Root", Applying<Button>({ BareVisualPart("PART_Root") }), required + "PART_Root" },
        { "ToggleButton", "no PART_Root", Applying<ToggleButton>({}), required + "PART_Root" },
        { "ToggleButton", "a bare visual as PART_CheckMark",
            Applying<ToggleButton>({ root(), BareVisualPart("PART_CheckMark") }), none },
        { "ToggleSwitch", "a border as PART_SwitchTrack",
            Applying<ToggleSwitch>({ root(), MakeCodeTemplatePart<Border>("PART_SwitchTrack") }), required + "PART_SwitchTrack" },
        { "CommandBarButton", "a text block as PART_IconPresenter",
            Applying<CommandBarButton>({ root(), MakeCodeTemplatePart<TextBlock>("PART_IconPresenter") }), none },
        { "CommandBarToggleButton", "a content presenter as PART_LabelTextBlock",
            Applying<CommandBarToggleButton>({ root(), MakeCodeTemplatePart<ContentPresenter>("PART_LabelTextBlock") }), none },
        { "SplitButton", "no PART_PrimaryButton", Applying<SplitButton>({ MakeCodeTemplatePart<Button>("PART_SecondaryButton") }),
            required + "PART_PrimaryButton" },
        { "SplitButton", "a border as PART_SecondaryButton",
            Applying<SplitButton>({ MakeCodeTemplatePart<Button>("PART_PrimaryButton"), MakeCodeTemplatePart<Border>("PART_SecondaryButton") }),
            required + "PART_SecondaryButton" },
        { "CommandBar", "no PART_PrimaryCommandsHost", Applying<CommandBar>({}), required + "PART_PrimaryCommandsHost" },
        { "CommandBar", "a plain button as PART_OverflowButton",
            Applying<CommandBar>({ MakeCodeTemplatePart<StackPanel>("PART_PrimaryCommandsHost"),
                MakeCodeTemplatePart<Button>("PART_OverflowButton") }),
            none },
        { "InfoBar", "a button as PART_Root", Applying<InfoBar>({ MakeCodeTemplatePart<Button>("PART_Root") }), required + "PART_Root" },
        { "InfoBar", "a button as PART_IconRoot", Applying<InfoBar>({ root(), MakeCodeTemplatePart<Button>("PART_IconRoot") }), none },
        { "CalendarView", "no PART_ItemsHost", Applying<CalendarView>({}), required + "PART_ItemsHost" },
        { "CalendarView", "a border as PART_HeaderButton",
            Applying<CalendarView>({ MakeCodeTemplatePart<StackPanel>("PART_ItemsHost"), MakeCodeTemplatePart<Border>("PART_HeaderButton") }),
            none },
        { "ColorSpectrum", "no PART_Surface", Applying<ColorSpectrum>({}), required + "PART_Surface" },
        { "ColorSpectrum", "a bare visual as PART_Surface", Applying<ColorSpectrum>({ BareVisualPart("PART_Surface") }),
            required + "PART_Surface" },
        { "ScrollBar", "no PART_Track", Applying<ScrollBar>({}), required + "PART_Track" },
        { "ScrollBar", "a border as PART_LineUpButton",
            Applying<ScrollBar>({ MakeCodeTemplatePart<Track>("PART_Track"), MakeCodeTemplatePart<Border>("PART_LineUpButton") }), none },
        { "ScrollViewer", "a content presenter as PART_ContentPresenter",
            Applying<ScrollViewer>({ MakeCodeTemplatePart<ContentPresenter>("PART_ContentPresenter") }),
            required + "PART_ContentPresenter" },
        { "ScrollViewer", "a border as PART_VerticalScrollBar",
            Applying<ScrollViewer>({ MakeCodeTemplatePart<ScrollContentPresenter>("PART_ContentPresenter"),
                MakeCodeTemplatePart<Border>("PART_VerticalScrollBar") }),
            none },
        { "ValidationPresenter", "a border as PART_Message",
            Applying<ValidationPresenter>({ MakeCodeTemplatePart<Border>("PART_Message") }), none },
        { "KeyGestureBox", "a border as PART_Text", Applying<KeyGestureBox>({ MakeCodeTemplatePart<Border>("PART_Text") }), none },
        { "ItemsControl", "a border as PART_ItemsPresenter",
            Applying<ItemsControl>({ MakeCodeTemplatePart<Border>("PART_ItemsPresenter") }), none },
        { "ListBoxItem", "a bare visual as PART_Root", Applying<ListBoxItem>({ BareVisualPart("PART_Root") }), none },
    };
    for (const Case& c : cases) {
        // Names the row in a failure, for example "Button with no PART_Root", as all rows share
        // the one expectation below.
        SCOPED_TRACE(std::string(c.control) + " with " + c.templateHas);
        // The whole message is compared, so a logic_error raised by some other check also fails
        // the row. EXPECT lets the remaining rows run after a mismatch.
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>(c.apply), c.error);
    }
}

} // namespace
} // namespace Tovalin
