/*
 * Checks that a window created without an application handles focus, keys and popups by itself.
 * Each row of the table gets a new form, acts on it through the window's focus manager, key input
 * or popups, and then compares the focused element with the one expected.
 */
#include "tovalin/presentation/Window.h"

#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PresentationServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Tovalin {
namespace {

std::shared_ptr<Control> MakeStandaloneField()
{
    auto field = std::make_shared<Control>();
    field->SetIsFocusable(true);
    return field;
}

// A window made without an application, laid out, whose content is two
// focusable fields; nothing ever activates it.
struct StandaloneForm {
    // Measures and arranges the window by hand once its content is set, since no application is
    // there to run a layout.
    StandaloneForm()
    {
        panel->AddChild(first);
        panel->AddChild(second);
        window->SetContent(ContentValue(panel));
        window->Measure({ 400, 300 });
        window->Arrange({ 0, 0, 400, 300 });
    }

    FocusManager& Focus() const { return *window->GetFocusManager(); }
    bool FocusOn(Control& field) const { return Focus().Focus(&field, NavigationMethod::Programmatic, KeyModifier::None); }

    // Sends the key through the window's own presentation services and not to a field, so the
    // focused control has to be found on the way.
    void PressKey(Key key) const
    {
        KeyboardInputEvent input;
        input.kind = 0;
        input.key = key;
        window->GetOwnedPresentationServices()->ProcessKeyboardInput(input);
    }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    std::shared_ptr<Control> first = MakeStandaloneField();
    std::shared_ptr<Control> second = MakeStandaloneField();
    // Stays outside the panel until a popup shows it. The form keeps it alive for the final
    // comparison.
    std::shared_ptr<Control> inPopup = MakeStandaloneField();
};

TEST(StandaloneWindowFocus, FocusKeysAndFocusTakingPopupsWorkWithoutAnApplication)
{
    struct Case {
        const char* name;
        std::function<void(StandaloneForm&)> act;
        // A function and not a pointer, because the controls do not exist until the row's form is
        // built.
        std::function<Control*(StandaloneForm&)> expectedFocus;
    };
    const Case cases[] = {
        { "programmatic focus", [](StandaloneForm& form) { EXPECT_TRUE(form.FocusOn(*form.first)); },
            [](StandaloneForm& form) { return form.first.get(); } },
        { "tab moves to the next field",
            [](StandaloneForm& form) {
                // A failed ASSERT_TRUE leaves only this lambda; the focus check in the loop still
                // runs.
                ASSERT_TRUE(form.FocusOn(*form.first));
                form.PressKey(Key::Tab);
            },
            [](StandaloneForm& form) { return form.second.get(); } },
        { "a key reaches the focused field",
            [](StandaloneForm& form) {
                bool raised = false;
                // The handler refers to a local variable, so the key has to be pressed before this
                // lambda returns.
                form.second->AddHandler(
                    Control::KeyDownEvent(), [&raised](LogicalObject&, RoutedEventArgs&) { raised = true; });
                ASSERT_TRUE(form.FocusOn(*form.second));
                form.PressKey(Key::A);
                EXPECT_TRUE(raised);
            },
            [](StandaloneForm& form) { return form.second.get(); } },
        { "a focus-taking popup takes focus",
            [](StandaloneForm& form) {
                auto popup = std::make_shared<Popup>();
                // With this policy, opening the popup moves the focus to its content.
                popup->SetFocusPolicy(1);
                popup->SetContent(ContentValue(form.inPopup));
                EXPECT_TRUE(form.window->OpenPopup(std::move(popup), form.first.get()));
            },
            [](StandaloneForm& form) { return form.inPopup.get(); } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        StandaloneForm form;
        // Holds right after construction, with no call to activate the window.
        EXPECT_TRUE(form.Focus().IsWindowActive());
        row.act(form);
        EXPECT_EQ(form.Focus().GetFocusedElement(), row.expectedFocus(form));
    }
}

} // namespace
} // namespace Tovalin
