/*
 * Tests the fade and board menus of the toolbar and the button that hides and shows the marks.
 * Each test moves the pointer, clicks or calls the session controller, then compares the
 * controller's mode with what the toolbar shows: checks, tips, accessible names and icons. Changes
 * are followed both ways, from a menu item to the controller and from the controller back to an
 * open menu. Menu items are reached through the flyout's content, which exists only while the
 * flyout is open, so they have to be fetched again after each opening.
 */
#include "app/toolbar/InkToolbarWindow.h"

#include "app/toolbar/GestureFormatting.h"
#include "app/session/InkSessionController.h"
#include "app/session/InkSettings.h"
#include "app/toolbar/InkToolbarIcons.h"
#include "tests/app/toolbar/InkToolbarSession.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/rendering/PathIcon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

// Fading starts at short, the session's default; each test sets what it starts from.
class InkToolbarMenusTest : public ::testing::Test {
protected:
    InkToolbarWindow& Toolbar() const { return *session.controller->Toolbar(); }
    InkSessionController& Controller() const { return *session.controller; }
    InkSettings& Settings() const { return session.application->Settings(); }

    // The items of a flyout's open menu, in order.
    static std::vector<Tovalin::CommandBarToggleButton*> MenuItems(const Tovalin::Flyout& flyout)
    {
        std::vector<Tovalin::CommandBarToggleButton*> items;
        // A closed flyout has no content, and a cast of null stays null, so the result is then an
        // empty list rather than a crash.
        auto* surface = dynamic_cast<Tovalin::Border*>(flyout.GetContent().get());
        if (surface == nullptr)
            return items;
        auto* row = dynamic_cast<Tovalin::Panel*>(surface->GetChild().get());
        if (row == nullptr)
            return items;
        // A child of another type is added as null, so the list's size and positions still match
        // the row. The pointers do not own the items and must not be used once the menu has
        // closed.
        for (const std::shared_ptr<Tovalin::Visual>& child : row->GetChildren())
            items.push_back(dynamic_cast<Tovalin::CommandBarToggleButton*>(child.get()));
        return items;
    }

    static std::vector<bool> Checks(const std::vector<Tovalin::CommandBarToggleButton*>& items)
    {
        // A null item counts as unchecked, so a wrong child shows up as a mismatch in the
        // comparison. With the second of four items checked the result is false, true, false,
        // false.
        std::vector<bool> checks;
        for (const Tovalin::CommandBarToggleButton* item : items)
            checks.push_back(item != nullptr && item->GetIsChecked());
        return checks;
    }

    // The translation with the command's canvas shortcut, then its global hot key, each in parentheses.
    std::string Caption(const std::string& text, InkCommand command) const
    {
        std::string caption = text;
        // The order of this list is the order in the caption. A gesture that formats to an empty
        // string is skipped, so no empty parentheses appear; with neither set, the caption is the
        // plain text.
        for (const Tovalin::KeyGesture& gesture : { Settings().AnnotationHotKey(command), Settings().GlobalHotKey(command) }) {
            const std::string shown = FormatGestureForPlatform(*session.application, gesture);
            if (!shown.empty())
                caption += " (" + shown + ")";
        }
        return caption;
    }

    template <typename Button>
    static const Tovalin::PathIcon* IconOf(const Button& button)
    {
        // The property is looked up on the button's own type, so this works for plain and toggle
        // buttons alike. The result is null if the icon is not a path icon. It is a bare pointer
        // that lives only as long as the button keeps that icon, and tests compare it to see
        // whether the icon was replaced.
        const Tovalin::ContentValue icon = button.template GetValue<Tovalin::ContentValue>(Button::IconProperty());
        return dynamic_cast<const Tovalin::PathIcon*>(icon.GetElement().get());
    }

    // Must stay declared before session, which binds to a member of it: members are initialised in
    // the order they are declared.
    Testing::InkToolbarSession toolbar;
    Testing::InkSessionWithFakeServices& session = toolbar.session;
};

TEST_F(InkToolbarMenusTest, TheFadeButtonShowsTheModeWithTheFadeShortcutsAndRedrawsOnlyOnAChange)
{
    // Starting from Off makes the first case, Short, a real change; from the default it would be
    // none.
    Controller().SetFadeMode(InkFadeMode::Off);
    // Written straight into the settings, with no refresh here; the tip has to pick it up when the
    // loop first sets a mode.
    Settings().globalHotKeys[static_cast<std::size_t>(InkCommand::Fade)] = Tovalin::KeyGesture::Parse("Alt+7");
    struct Case {
        InkFadeMode mode;
        const char* text;
    };
    const Case cases[] = {
        { InkFadeMode::Short, "Ink fade: Short (5 seconds)" },
        { InkFadeMode::Medium, "Ink fade: Medium (15 seconds)" },
        { InkFadeMode::Long, "Ink fade: Long (30 seconds)" },
        { InkFadeMode::Off, "Ink fade: Off" },
    };
    Tovalin::CommandBarButton& fade = *Toolbar().FadeButton();
    for (const Case& c : cases) {
        Controller().SetFadeMode(c.mode);
        EXPECT_EQ(Testing::InkToolbarSession::TipText(fade), Caption(c.text, InkCommand::Fade)) << c.text;
        // Caption drops a gesture that formats to nothing, so equality with it would not prove
        // that the hot key is shown. This looks for it by itself.
        EXPECT_NE(Testing::InkToolbarSession::TipText(fade).find("(" + FormatGestureForPlatform(*session.application,
                      Tovalin::KeyGesture::Parse("Alt+7")) + ")"),
            std::string::npos);
        // The accessible name is the bare text; shortcuts belong to the tip only.
        EXPECT_EQ(Tovalin::AutomationProperties::GetName(fade), c.text);
        ASSERT_NE(IconOf(fade), nullptr) << c.text;

        // A refresh with the same mode keeps the clock; the caption still follows the settings.
        const Tovalin::PathIcon* clock = IconOf(fade);
        // Clearing the hot key alters the caption but not the mode, which separates the two parts
        // of a refresh.
        Settings().globalHotKeys[static_cast<std::size_t>(InkCommand::Fade)] = {};
        Toolbar().RefreshState();
        EXPECT_EQ(IconOf(fade), clock) << c.text;
        EXPECT_EQ(Testing::InkToolbarSession::TipText(fade), c.text);
        // Restored for the next case, which expects the hot key in its tip again.
        Settings().globalHotKeys[static_cast<std::size_t>(InkCommand::Fade)] = Tovalin::KeyGesture::Parse("Alt+7");
        Toolbar().RefreshState();
    }
    // The loop ended at Off, so Medium is a change and must bring another icon object.
    const Tovalin::PathIcon* before = IconOf(fade);
    Controller().SetFadeMode(InkFadeMode::Medium);
    EXPECT_NE(IconOf(fade), before);
}

TEST_F(InkToolbarMenusTest, TheHideShowButtonFollowsTheMarks)
{
    Tovalin::CommandBarToggleButton& toggle = *Toolbar().VisibilityToggle();
    struct Case {
        bool visible;
        const char* text;
    };
    // The marks start visible, so the first click hides them and the second shows them again. The
    // text names what the next click will do, and the button is checked while the marks are
    // hidden: after the first click it is checked and reads "Show marks".
    for (const Case& c : { Case { false, "Show marks" }, Case { true, "Hide marks" } }) {
        toolbar.Click(toggle);
        EXPECT_EQ(Controller().AnnotationsVisible(), c.visible);
        EXPECT_EQ(toggle.GetIsChecked(), !c.visible) << c.text;
        EXPECT_EQ(Tovalin::AutomationProperties::GetName(toggle), c.text);
        EXPECT_EQ(Testing::InkToolbarSession::TipText(toggle), Caption(c.text, InkCommand::Hide));
        EXPECT_NE(IconOf(toggle), nullptr);
    }
}

TEST_F(InkToolbarMenusTest, HoveringTheFadeButtonOpensTheMenuWhoseItemsSetTheMode)
{
    Tovalin::Flyout& flyout = *Toolbar().FadeFlyout();
    // Medium is the third item in the order Off, Short, Medium, Long, so the check is expected at
    // index 2.
    Controller().SetFadeMode(InkFadeMode::Medium);
    toolbar.Hover(*Toolbar().FadeButton());
    ASSERT_TRUE(flyout.IsOpen());
    std::vector<Tovalin::CommandBarToggleButton*> items = MenuItems(flyout);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(Checks(items), (std::vector<bool> { false, false, true, false }));
    const char* texts[] = { "Ink fade: Off", "Ink fade: Short (5 seconds)", "Ink fade: Medium (15 seconds)",
        "Ink fade: Long (30 seconds)" };
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Menu items carry no shortcut.
        EXPECT_EQ(Testing::InkToolbarSession::TipText(*items[i]), texts[i]);
        EXPECT_EQ(Tovalin::AutomationProperties::GetName(*items[i]), texts[i]);
        EXPECT_EQ(items[i]->GetWidth(), 32);
        EXPECT_EQ(items[i]->GetHeight(), 32);
    }

    struct Step {
        std::size_t item;
        InkFadeMode mode;
        std::vector<bool> checks;
    };
    // The steps build on each other: Medium to Long, Long again, then Off. The items are fetched
    // once, which works because the menu stays open throughout.
    const Step steps[] = {
        { 3, InkFadeMode::Long, { false, false, false, true } },
        // The checked item stays checked: an item never turns its value off.
        { 3, InkFadeMode::Long, { false, false, false, true } },
        { 0, InkFadeMode::Off, { true, false, false, false } },
    };
    for (const Step& step : steps) {
        items[step.item]->PerformClick();
        EXPECT_EQ(Controller().FadeMode(), step.mode);
        EXPECT_EQ(Checks(items), step.checks);
        EXPECT_TRUE(flyout.IsOpen());
    }
}

TEST_F(InkToolbarMenusTest, AFadeChangeWhileTheMenuIsOpenMovesItsCheckAndAClosedMenuOpensWithTheNewOne)
{
    // The modes cycle Off, Short, Medium, Long and back to Off. Two clicks and two calls of
    // CycleFadeMode below go round exactly once, so the test ends at Off again.
    Controller().SetFadeMode(InkFadeMode::Off);
    Tovalin::Flyout& flyout = *Toolbar().FadeFlyout();
    Tovalin::CommandBarButton& button = *Toolbar().FadeButton();
    // A click cycles the mode and leaves the menu open; its checks follow.
    toolbar.Click(button);
    ASSERT_TRUE(flyout.IsOpen());
    EXPECT_EQ(Controller().FadeMode(), InkFadeMode::Short);
    std::vector<Tovalin::CommandBarToggleButton*> items = MenuItems(flyout);
    EXPECT_EQ(Checks(items), (std::vector<bool> { false, true, false, false }));
    toolbar.Click(button);
    EXPECT_TRUE(flyout.IsOpen());
    EXPECT_EQ(Controller().FadeMode(), InkFadeMode::Medium);
    // The lists hold pointers, so equality means that the very same items are still there and were
    // updated in place, not rebuilt.
    EXPECT_EQ(MenuItems(flyout), items) << "the same menu stays open";
    EXPECT_EQ(Checks(items), (std::vector<bool> { false, false, true, false }));
    // A shortcut does the same.
    Controller().CycleFadeMode();
    EXPECT_EQ(Checks(items), (std::vector<bool> { false, false, false, true }));

    // Closed, the menu is dropped; a change then only reaches the button, and the next opening shows it.
    toolbar.Leave();
    // Leaving does not count as closed until the close delay has run out; the extra 20 ms takes
    // the clock clearly past it. From here on the pointers in items are stale, so the check after
    // reopening calls MenuItems again.
    toolbar.AdvanceMilliseconds(InkToolbarWindow::FlyoutCloseDelayMs + 20);
    ASSERT_FALSE(flyout.IsOpen());
    Controller().CycleFadeMode();
    EXPECT_EQ(Controller().FadeMode(), InkFadeMode::Off);
    EXPECT_EQ(Testing::InkToolbarSession::TipText(button), Caption("Ink fade: Off", InkCommand::Fade));
    toolbar.Hover(button);
    ASSERT_TRUE(flyout.IsOpen());
    EXPECT_EQ(Checks(MenuItems(flyout)), (std::vector<bool> { true, false, false, false }));
}

TEST_F(InkToolbarMenusTest, TheBoardMenuChecksTheShownBoardOrTheOneTheButtonWouldTurnOn)
{
    Tovalin::Flyout& flyout = *Toolbar().BoardFlyout();
    Tovalin::CommandBarToggleButton& button = *Toolbar().BoardButton();
    struct Case {
        InkBoardMode board;
        // The stored board style: in these cases 1 goes with the first item, Whiteboard, and 2
        // with the second, Blackboard.
        std::uint8_t remembered;
        std::vector<bool> checks;
    };
    const Case cases[] = {
        { InkBoardMode::None, 1, { true, false } },
        { InkBoardMode::None, 2, { false, true } },
        { InkBoardMode::Whiteboard, 1, { true, false } },
        { InkBoardMode::Blackboard, 2, { false, true } },
    };
    for (const Case& c : cases) {
        // Takes down the board of the case before, so the remembered style is set with no board
        // shown. In the first two cases it stays that way, and the check can come only from the
        // remembered style.
        Controller().SetBoardMode(InkBoardMode::None);
        InkToolStyles styles = Controller().ToolStyles();
        styles.boardStyle = c.remembered;
        Controller().SetToolStyles(styles);
        Controller().SetBoardMode(c.board);
        toolbar.Hover(button);
        ASSERT_TRUE(flyout.IsOpen());
        const std::vector<Tovalin::CommandBarToggleButton*> items = MenuItems(flyout);
        ASSERT_EQ(items.size(), 2u);
        // The casts make both values print as numbers; a std::uint8_t would otherwise be written
        // as a character.
        EXPECT_EQ(Checks(items), c.checks) << int(c.board) << " " << int(c.remembered);
        EXPECT_EQ(Testing::InkToolbarSession::TipText(*items[0]), "Whiteboard");
        EXPECT_EQ(Testing::InkToolbarSession::TipText(*items[1]), "Blackboard");
        // Closing here gives the next case a newly opened menu instead of one that was updated
        // while open.
        toolbar.Leave();
        toolbar.AdvanceMilliseconds(InkToolbarWindow::FlyoutCloseDelayMs + 20);
        EXPECT_FALSE(flyout.IsOpen());
    }
}

TEST_F(InkToolbarMenusTest, BoardClicksTurnTheRememberedBoardOnAndOffAndItemsNeverTurnABoardOff)
{
    Tovalin::Flyout& flyout = *Toolbar().BoardFlyout();
    Tovalin::CommandBarToggleButton& button = *Toolbar().BoardButton();
    // One click does two things: it turns on the board, Whiteboard in a fresh session, and leaves
    // the menu open.
    toolbar.Click(button);
    EXPECT_EQ(Controller().BoardMode(), InkBoardMode::Whiteboard);
    ASSERT_TRUE(flyout.IsOpen());
    std::vector<Tovalin::CommandBarToggleButton*> items = MenuItems(flyout);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Checks(items), (std::vector<bool> { true, false }));

    items[1]->PerformClick();
    EXPECT_EQ(Controller().BoardMode(), InkBoardMode::Blackboard);
    EXPECT_EQ(Checks(items), (std::vector<bool> { false, true }));
    // The second click lands on the item that is already checked. A plain toggle would clear it;
    // here both the board and the check must stay.
    items[1]->PerformClick();
    EXPECT_EQ(Controller().BoardMode(), InkBoardMode::Blackboard);
    EXPECT_EQ(Checks(items), (std::vector<bool> { false, true }));

    // The button turns the board off, and then back on: the last board shown is the remembered one.
    toolbar.Click(button);
    EXPECT_EQ(Controller().BoardMode(), InkBoardMode::None);
    toolbar.Click(button);
    // Blackboard was picked through the menu, not the button, so this also shows that a menu
    // choice is remembered. Going back to Whiteboard would mean that it was lost.
    EXPECT_EQ(Controller().BoardMode(), InkBoardMode::Blackboard);
}

TEST_F(InkToolbarMenusTest, WhileMarksAreHiddenNeitherMenuOpensButTheButtonsStillAct)
{
    // From Off, a click has a visible result, Short, which tells a button that acts from one that
    // ignores the click.
    Controller().SetFadeMode(InkFadeMode::Off);
    Controller().SetAnnotationsVisible(false);
    toolbar.Settle();
    // Hidden marks hide these buttons too; shown anyway, they still act on a click but open nothing.
    for (Tovalin::Control* button : { static_cast<Tovalin::Control*>(Toolbar().FadeButton()),
             static_cast<Tovalin::Control*>(Toolbar().BoardButton()) }) {
        button->SetIsVisible(true);
    }
    // Settled again so that the buttons just shown have their place in the toolbar before the
    // pointer goes to them.
    toolbar.Settle();

    toolbar.Hover(*Toolbar().FadeButton());
    EXPECT_FALSE(Toolbar().FadeFlyout()->IsOpen());
    // The mode must move on from Off to Short although the flyout stays closed: opening the menu
    // and acting on the click are independent.
    toolbar.Click(*Toolbar().FadeButton());
    EXPECT_EQ(Controller().FadeMode(), InkFadeMode::Short);
    EXPECT_FALSE(Toolbar().FadeFlyout()->IsOpen());

    toolbar.Hover(*Toolbar().BoardButton());
    EXPECT_FALSE(Toolbar().BoardFlyout()->IsOpen());
    toolbar.Click(*Toolbar().BoardButton());
    EXPECT_FALSE(Toolbar().BoardFlyout()->IsOpen());
    EXPECT_EQ(Controller().BoardMode(), InkBoardMode::Whiteboard);
}

TEST_F(InkToolbarMenusTest, OpeningOneMenuClosesTheOtherAndTheHideShowButtonClosesBoth)
{
    toolbar.Hover(*Toolbar().FadeButton());
    ASSERT_TRUE(Toolbar().FadeFlyout()->IsOpen());
    // The test does not advance the clock itself between the two hovers, so the fade menu has to
    // close because the other one opens, not by waiting out the delay.
    toolbar.Hover(*Toolbar().BoardButton());
    EXPECT_TRUE(Toolbar().BoardFlyout()->IsOpen());
    EXPECT_FALSE(Toolbar().FadeFlyout()->IsOpen());
    EXPECT_EQ(Toolbar().FadeFlyout()->GetContent(), nullptr) << "a closed menu is dropped";
    // Hovering is enough; the button is not clicked, so the marks stay visible. Only the board
    // menu is still open at this point.
    toolbar.Hover(*Toolbar().VisibilityToggle());
    EXPECT_FALSE(Toolbar().BoardFlyout()->IsOpen());
}

// Editing a colour in the picker goes through SetToolAndStyles, even for a tool that is not current: that
// closes no open flyout of the toolbar.
TEST_F(InkToolbarMenusTest, AToolAndStyleChangeLeavesTheOpenFlyoutOpen)
{
    toolbar.Hover(*Toolbar().FadeButton());
    ASSERT_TRUE(Toolbar().FadeFlyout()->IsOpen());
    // A copy of the current styles is changed in one field and handed over whole, so the other
    // styles keep their values.
    InkToolStyles styles = Controller().ToolStyles();
    styles.lineColor = Tovalin::Color::FromArgb(255, 0x12, 0x34, 0x56);
    Controller().SetToolAndStyles(InkTool::Line, styles);
    toolbar.Settle();
    // Confirms that the call really switched the tool; without that, an open flyout would prove
    // little.
    EXPECT_EQ(Controller().CurrentTool(), InkTool::Line);
    EXPECT_TRUE(Toolbar().FadeFlyout()->IsOpen());
}

} // namespace
} // namespace Scrivlet
