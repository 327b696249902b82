/*
 * Feeds key input and direct access-key requests to the manager of a fake window and checks which
 * control is clicked or focused. Raw input goes through ProcessKeyInput, which tracks Alt and the
 * underlines; ProcessAccessKey skips that and matches a key at once. A single match is activated,
 * while several matches only pass the focus round. Registrations are tied to where an element
 * sits, so those that no longer belong to the window or to its popups drop out.
 */
#include "tovalin/controls/AccessKeyManager.h"

#include "tests/tree/KeysTestSupport.h"
#include "tovalin/controls/AccessKeyEventArgs.h"
#include "tovalin/controls/Control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tovalin {
namespace {

using namespace KeysTesting;

// Modifiers are passed separately from the key, so a test that holds Alt sends Alt by itself first
// and then the letter with the Alt modifier.
RawKeyInput Down(Key key, KeyModifiers modifiers = 0, std::string text = {})
{
    return RawKeyInput { RawKeyInputKind::KeyDown, key, modifiers, false, std::move(text) };
}

RawKeyInput Up(Key key)
{
    return RawKeyInput { RawKeyInputKind::KeyUp, key, 0, false, {} };
}

// Gives each test a new window holding one empty control. Elements go below that control, and the
// manager under test is the one owned by the window.
class AccessKeyWindow : public ::testing::Test {
protected:
    AccessKeyWindow() { window->SetContent(content); }

    // Places the element before registering it, so that it is already part of the parent's tree.
    // The registration goes to this window's manager even when the parent belongs to a popup or to
    // another window.
    template <class T>
    std::shared_ptr<T> AddRegistered(const std::string& key, Visual& parent)
    {
        auto element = std::make_shared<T>();
        parent.AddChild(element);
        keys().Register(key, *element);
        return element;
    }

    // The result says whether the manager used up the key. Pressing Alt to show the underlines
    // gives false, so a false result does not mean that nothing happened.
    bool Send(const RawKeyInput& input, bool popupOpen = false)
    {
        return keys().ProcessKeyInput(*window, input, popupOpen);
    }

    // Reads the flag on the content and not on the window, so it also covers the inheritance from
    // the top level.
    bool Shown() const { return AccessKeyManager::GetShowAccessKeys(*content); }
    AccessKeyManager& keys() { return window->accessKeys; }

    std::shared_ptr<FakeTopLevel> window = FakeTopLevel::Create();
    std::shared_ptr<Control> content = std::make_shared<Control>();
};

// An ASCII first character stands for the whole text and is upper-cased, so "save" becomes "S".
// Text that starts with a non-ASCII byte is kept in full, because cutting it after one byte would
// split a character.
TEST(AccessKeyManager, NormalizesKeysToOneUpperCaseAsciiCharacter)
{
    struct Case {
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        { "", "" },
        { "s", "S" },
        { "S", "S" },
        { "save", "S" },
        { "1x", "1" },
        { "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9" }, // non-ASCII stays whole, unfolded
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccessKeyManager::NormalizeKey(c.text), c.key) << c.text;
}

TEST_F(AccessKeyWindow, MenuModeBelongsToOneOwnerAndGivesTheFocusBackWhenAsked)
{
    auto before = std::make_shared<Control>();
    before->SetIsFocusable(true);
    auto bar = std::make_shared<Control>();
    auto other = std::make_shared<Control>();
    for (const auto& element : { before, bar, other })
        content->AddChild(element);

    // The second argument is the element to give the focus back to. It is only recorded here, and
    // no focus moves until the mode is left with restoring asked for.
    keys().EnterMenuMode(*bar, before.get());
    EXPECT_TRUE(keys().IsInMenuMode(*bar));
    EXPECT_FALSE(keys().IsInMenuMode(*other));
    // A caller that does not own the mode gets false and changes nothing, so one menu cannot end
    // another's mode.
    EXPECT_FALSE(keys().LeaveMenuMode(*window, *other, true));
    EXPECT_TRUE(keys().IsInMenuMode(*bar));

    // A new owner replaces the record; leaving without restoring moves no focus.
    keys().EnterMenuMode(*other, before.get());
    EXPECT_FALSE(keys().IsInMenuMode(*bar));
    EXPECT_TRUE(keys().LeaveMenuMode(*window, *other, false));
    EXPECT_FALSE(keys().IsInMenuMode(*other));
    EXPECT_EQ(window->focus.GetFocusedElement(), nullptr);

    keys().EnterMenuMode(*bar, before.get());
    EXPECT_TRUE(keys().LeaveMenuMode(*window, *bar, true));
    EXPECT_EQ(window->focus.GetFocusedElement(), before.get());
    EXPECT_EQ(window->focus.lastNavigationMethod, 1);
    // The owner's record is used up by the first successful leave, so repeating the call gives
    // false.
    EXPECT_FALSE(keys().LeaveMenuMode(*window, *bar, true));

    // An element that cannot take the focus any more is not focused.
    window->focus.focused = ElementReference();
    // The focus was emptied just before, since the earlier step left it on this same element.
    // Otherwise the final null check could not tell a skipped restore from an old focus.
    keys().EnterMenuMode(*bar, before.get());
    before->SetIsFocusable(false);
    // Leaving still succeeds although the focus cannot be restored; the result speaks of the mode
    // and not of the focus.
    EXPECT_TRUE(keys().LeaveMenuMode(*window, *bar, true));
    EXPECT_EQ(window->focus.GetFocusedElement(), nullptr);
}

TEST_F(AccessKeyWindow, AltAloneShowsUnderlinesUntilReleased)
{
    EXPECT_FALSE(Send(Down(Key::LeftAlt)));
    EXPECT_TRUE(Shown()); // inherited from the top level
    EXPECT_FALSE(Send(Up(Key::LeftAlt)));
    EXPECT_FALSE(Shown());
}

TEST_F(AccessKeyWindow, AltAndLetterClicksTheRegisteredControl)
{
    auto button = AddRegistered<TestButton>("s", *content);

    Send(Down(Key::RightAlt));
    // The match is used up, clicks once and hides the underlines while Alt is still down. The
    // release below must neither show them again nor click a second time.
    EXPECT_TRUE(Send(Down(Key::S, KeyModifier::Alt)));
    EXPECT_EQ(button->clicks, 1);
    EXPECT_FALSE(Shown());

    Send(Up(Key::RightAlt));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(button->clicks, 1);
}

TEST_F(AccessKeyWindow, UnmatchedLetterKeepsUnderlinesUntilReset)
{
    AddRegistered<TestButton>("S", *content);

    Send(Down(Key::LeftAlt));
    // No control has this key, so the input is passed on, but Alt now counts as used. That is why
    // the release below leaves the underlines visible, unlike a release of Alt alone.
    EXPECT_FALSE(Send(Down(Key::Q, KeyModifier::Alt)));
    Send(Up(Key::LeftAlt));
    EXPECT_TRUE(Shown());

    // Reset clears the underlines and the memory of the held Alt key together.
    keys().Reset(*window);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(keys().IsAltDown());
}

// "save" and "S" both normalize to "S", so two controls share the key. Clicking either would be a
// guess, so three requests focus first, second and then first again.
TEST_F(AccessKeyWindow, SharedKeyMovesFocusInTurnWithoutClicking)
{
    auto first = AddRegistered<TestButton>("save", *content);
    auto second = AddRegistered<TestButton>("S", *content);

    EXPECT_TRUE(keys().ProcessAccessKey(*window, "s", nullptr));
    EXPECT_EQ(window->focus.GetFocusedElement(), first.get());
    EXPECT_EQ(window->focus.lastNavigationMethod, 1);
    EXPECT_TRUE(keys().ProcessAccessKey(*window, "s", nullptr));
    EXPECT_EQ(window->focus.GetFocusedElement(), second.get());
    EXPECT_TRUE(keys().ProcessAccessKey(*window, "s", nullptr));
    EXPECT_EQ(window->focus.GetFocusedElement(), first.get()); // wraps around
    EXPECT_EQ(first->clicks + second->clicks, 0);
}

TEST_F(AccessKeyWindow, NonAsciiKeyMatchesOnlyTheSameBytes)
{
    auto accented = AddRegistered<TestButton>("\xC3\xA9t\xC3\xA9", *content);
    auto plain = AddRegistered<TestButton>("E", *content);

    // These two bytes are only the start of the registered five-byte key, and a shared beginning
    // is not a match. They must not fall back to the plain "E" either.
    EXPECT_FALSE(keys().ProcessAccessKey(*window, "\xC3\xA9", nullptr));
    EXPECT_TRUE(keys().ProcessAccessKey(*window, "\xC3\xA9t\xC3\xA9", nullptr));
    EXPECT_EQ(accented->clicks, 1);
    EXPECT_EQ(plain->clicks, 0);
}

TEST_F(AccessKeyWindow, LabelCanNameTheControlItStandsFor)
{
    auto label = AddRegistered<Control>("N", *content);
    auto named = std::make_shared<TestButton>();
    content->AddChild(named);
    // The handler runs while the manager is looking for the control to activate, and the target it
    // sets replaces the label. The cast relies on this event carrying AccessKeyPressedEventArgs.
    label->AddHandler(Control::AccessKeyPressedEvent(), [&](LogicalObject&, RoutedEventArgs& args) {
        static_cast<AccessKeyPressedEventArgs&>(args).SetTarget(named.get());
    });

    EXPECT_TRUE(keys().ProcessAccessKey(*window, "n", nullptr));
    EXPECT_EQ(named->clicks, 1);
}

TEST_F(AccessKeyWindow, AccessTextInsideAButtonTemplateClicksTheButton)
{
    auto button = std::make_shared<TestButton>();
    content->AddChild(button);
    auto templateRoot = std::make_shared<Visual>();
    button->AddChild(templateRoot);
    auto accessText = std::make_shared<Control>();
    // The registered text is a plain control that cannot be clicked. The templated parent links it
    // to the button, which is two levels up in the visual tree.
    accessText->SetTemplatedParent(button.get());
    templateRoot->AddChild(accessText);
    keys().Register("o", *accessText);

    EXPECT_TRUE(keys().ProcessAccessKey(*window, "O", nullptr));
    EXPECT_EQ(button->clicks, 1);
}

// An element is skipped if it or an ancestor is hidden or disabled. Each row blocks one of these
// four ways, and the result must be false as well as free of clicks.
TEST_F(AccessKeyWindow, HiddenOrDisabledRoutesAreNeverActivated)
{
    struct Case {
        const char* name;
        void (*block)(Control& group, TestButton& button);
    };
    const Case cases[] = {
        { "hidden element", [](Control&, TestButton& button) { button.SetIsVisible(false); } },
        { "hidden ancestor", [](Control& group, TestButton&) { group.SetIsVisible(false); } },
        { "disabled element", [](Control&, TestButton& button) { button.SetIsEnabled(false); } },
        { "disabled ancestor", [](Control& group, TestButton&) { group.SetIsEnabled(false); } },
    };
    for (const Case& c : cases) {
        auto group = std::make_shared<Control>();
        content->AddChild(group);
        auto button = AddRegistered<TestButton>("H", *group);
        c.block(*group, *button);

        EXPECT_FALSE(keys().ProcessAccessKey(*window, "H", nullptr)) << c.name;
        EXPECT_EQ(button->clicks, 0) << c.name;
        // Taking the group out drops its registration too. If it stayed, the next row would have
        // two elements on "H" and could no longer test one blocked match alone.
        content->RemoveChild(group);
    }
}

TEST_F(AccessKeyWindow, OpenPopupTakesPlainLettersWithinItsScopeOnly)
{
    auto outside = AddRegistered<TestButton>("P", *content);
    auto menu = std::make_shared<Control>();
    content->AddChild(menu);
    auto item = AddRegistered<TestButton>("P", *menu);

    // Raw input leaves plain letters to the popup manager, which offers them
    // with the topmost popup as scope.
    EXPECT_FALSE(Send(Down(Key::P), true));
    // The scope limits the search to the menu, where one element has this key, so it is clicked.
    // Without a scope the outside button would match too and the request would only move the
    // focus.
    EXPECT_TRUE(keys().ProcessAccessKey(*window, "p", menu.get()));
    EXPECT_EQ(item->clicks, 1);
    EXPECT_EQ(outside->clicks, 0);

    // With a popup open, Alt and a letter activate nothing, yet Alt is still marked as used. The
    // sum below stays at the one click made earlier.
    Send(Down(Key::LeftAlt), true);
    EXPECT_FALSE(Send(Down(Key::P, KeyModifier::Alt), true));
    EXPECT_TRUE(keys().IsAltUsed());
    EXPECT_EQ(item->clicks + outside->clicks, 1);
}

TEST_F(AccessKeyWindow, RegistrationsLeaveWithTheirElement)
{
    auto button = AddRegistered<TestButton>("L", *content);
    // Removal from the tree is enough; the element's owner does not have to unregister it.
    content->RemoveChild(button);
    EXPECT_TRUE(keys().GetRegistrations().empty());

    auto stray = std::make_shared<TestButton>();
    // The local variable keeps this element alive, so its registration is dropped for lack of a
    // place in the window and not because the element is gone.
    keys().Register("L", *stray); // never placed in the window
    EXPECT_FALSE(keys().ProcessAccessKey(*window, "L", nullptr));
    EXPECT_TRUE(keys().GetRegistrations().empty());
}

// Elements of a popup register with their host window's manager; their
// letters must work although their visual root is the popup's own.
TEST_F(AccessKeyWindow, KeepsRegistrationsOfPopupsHostedByTheWindow)
{
    auto popup = FakePopupRoot::Create(window.get());
    auto inPopup = AddRegistered<TestButton>("K", *popup);
    auto foreignWindow = FakeTopLevel::Create();
    // Registered with the first window's manager although it sits in another window. It must not
    // count as a second match for "K", or the popup's button would be focused and not clicked.
    auto inForeignWindow = AddRegistered<TestButton>("K", *foreignWindow);

    EXPECT_TRUE(keys().ProcessAccessKey(*window, "K", nullptr));
    EXPECT_EQ(inPopup->clicks, 1);
    EXPECT_EQ(inForeignWindow->clicks, 0);
    // After the request only the popup's entry is left. Its visual root is not the window either,
    // so the host link is what separates it from the foreign element.
    ASSERT_EQ(keys().GetRegistrations().size(), 1u);
    EXPECT_EQ(keys().GetRegistrations().front().element, inPopup.get());
}

} // namespace
} // namespace Tovalin
