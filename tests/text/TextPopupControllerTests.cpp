/*
 * Drives a text popup controller through its two popups, the context menu and the input method's
 * candidate list, and checks both the state it reports and the flyouts it opens. The fixture gives
 * the controller a window whose content rectangle tests can change, a manager whose session id
 * tests can set, and a fake backend that records calls as strings. Menu tests follow an entry from
 * the client's answers to the command running on that client. Candidate tests feed hand-built
 * events in, then follow selection, keys, placement and the pick that goes out through manager and
 * backend.
 */
#include "tovalin/text/TextPopupController.h"

#include "tests/support/FakeWindowBackend.h"
#include "tests/support/MenuTestScene.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/MenuFlyout.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/text/ITextPopupWindow.h"
#include "tovalin/text/TextCandidatePresenter.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/input/TextInputMethodManager.h"
#include "tovalin/input/CommandBinding.h"
#include "tovalin/input/RoutedCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// A control that answers the menu from a set of enabled commands and runs
// Copy through a command binding, as a text box does.
class MenuClientControl : public Control, public ITextContextMenuClient {
public:
    // The Copy binding answers that it can execute whatever the enabled set holds, so the copies
    // counter records each time the command runs, while the set alone decides what
    // CanExecuteCommand tells the menu.
    MenuClientControl()
    {
        GetMutableCommandBindings().emplace_back(
            RoutedCommands::Copy(), [this](CommandExecutedEventArgs&) { ++copies; },
            [](CommandCanExecuteEventArgs& args) { args.SetCanExecute(true); });
    }
    bool CanExecuteCommand(TextContextMenuCommand command) override { return enabled.count(command) != 0; }

    std::set<TextContextMenuCommand> enabled;
    int copies = 0;
};

// Stands in for the window the popups belong to. It keeps a plain pointer and does not own the
// window, so the window has to outlive it. Frame requests are logged in order, which lets a test
// prove that nothing was requested.
class PopupWindow : public ITextPopupWindow {
public:
    explicit PopupWindow(Window& window) : m_window(&window) {}
    Visual& GetPopupVisual() override { return *m_window; }
    Rect GetClientContentRect() const override { return content; }
    void RequestFrame(std::int32_t urgency) override { frames.push_back(urgency); }

    // The area candidate placement is checked against. It matches the size the fixture arranges
    // the window at, and a test may shrink it to take away the room above and below the caret.
    Rect content { 0, 0, 400, 300 };
    std::vector<std::int32_t> frames;

private:
    Window* m_window;
};

// Replaces the session lookup with a plain field, so a test can make the current session agree or
// disagree with the one a candidate list was shown for.
class SessionManager : public TextInputMethodManager {
public:
    TextInputSessionId GetSessionId() const override { return session; }

    TextInputSessionId session = 0;
};

// Member order matters here: the window, backend and manager are declared before the objects that
// are handed their addresses, so they are built first and destroyed last.
class TextPopupControllerTest : public ::testing::Test {
protected:
    TextPopupControllerTest()
    {
        // The client is made both the presented root and a logical child before layout, so it
        // belongs to the window's trees by the time a menu is opened for it.
        window->SetPresentedRoot(client);
        window->AddLogicalChild(client);
        window->Measure(Size { 400, 300 });
        window->Arrange(Rect { 0, 0, 400, 300 });
        // With this bit set a pick reaches the backend. The Enter test overwrites the field to
        // show what happens when the bit is clear.
        backend.capabilities = 0x200;
        manager.SetBackend(&backend);
    }

    // Reads the entries of the current opening. They are replaced when the menu opens again, so a
    // list taken earlier holds the former entries, kept alive by its shared pointers. An item of
    // another type would show up as a null pointer.
    std::vector<std::shared_ptr<MenuItem>> MenuItems() const
    {
        std::vector<std::shared_ptr<MenuItem>> items;
        for (const ContentValue& value : controller.GetContextMenuFlyout()->GetItems())
            items.push_back(std::dynamic_pointer_cast<MenuItem>(value.GetElement()));
        return items;
    }

    // Builds an open, vertical list. As the tests below use the slots, flags hold open and
    // horizontal, values hold the selection, its fallback and the page size, and points hold the
    // caret position followed by the caret size, here 2 by 16.
    static TextCandidateEvent Candidates(int count, std::int32_t selected, TextInputSessionId session = 7)
    {
        TextCandidateEvent candidates;
        candidates.sessionId = session;
        candidates.flags = { true, false };
        for (int i = 0; i < count; ++i)
            candidates.candidates.push_back({ "c" + std::to_string(i), "" });
        candidates.values = { selected, 0, 0 };
        candidates.points = { Point { 10, 20 }, Point { 2, 16 } };
        return candidates;
    }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<MenuClientControl> client = std::make_shared<MenuClientControl>();
    PopupWindow popupWindow { *window };
    Testing::FakeTextInputMethodBackend backend;
    SessionManager manager;
    TextPopupController controller { popupWindow, &manager };
};

// The same controller is opened three times without closing in between. Finding four entries after
// each opening shows that the old ones are replaced rather than added to, and that enabled states
// are asked for afresh.
TEST_F(TextPopupControllerTest, ContextMenuItemsFollowTheClientsAnswers)
{
    using C = TextContextMenuCommand;
    struct Case {
        std::set<C> enabled;
        std::vector<bool> expected; // Cut, Copy, Paste, Select All
    };
    const Case cases[] = {
        { {}, { false, false, false, false } },
        { { C::Copy, C::SelectAll }, { false, true, false, true } },
        { { C::Cut, C::Copy, C::Paste, C::SelectAll }, { true, true, true, true } },
    };
    for (const Case& c : cases) {
        client->enabled = c.enabled;
        EXPECT_TRUE(controller.OpenContextMenu(client.get(), Point { 30, 40 }));
        const std::vector<std::shared_ptr<MenuItem>> items = MenuItems();
        ASSERT_EQ(items.size(), 4u);
        const char* headers[] = { "Cut", "Copy", "Paste", "Select All" };
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->GetHeaderText(), headers[i]);
            EXPECT_EQ(items[i]->GetIsEnabled(), c.expected[i]) << headers[i];
            EXPECT_EQ(items[i]->GetCommandTarget(), client.get());
        }
        EXPECT_EQ(items[1]->GetCommand(), RoutedCommands::Copy());
        EXPECT_TRUE(controller.GetContextMenuFlyout()->GetIsOpen());
        EXPECT_EQ(controller.GetContextMenuModel().GetPosition(), (Point { 30, 40 }));
    }
    // The last opening must have asked the window for a frame, with urgency 2.
    EXPECT_EQ(popupWindow.frames.back(), 2);
}

// The window's own controller: a text box's request opens its menu there.
TEST_F(TextPopupControllerTest, TheWindowOpensTheTextMenuForATextClient)
{
    // The box lives on the stack while the window's controller holds its address as the client, so
    // the menu is closed before the test ends. Closing clears the client.
    TextBox box;
    ASSERT_TRUE(window->ShowTextContextMenu(box, Point { 7, 8 }));
    TextPopupController* popups = window->GetOwnedPresentationServices()->GetTextPopups();
    ASSERT_NE(popups, nullptr);
    EXPECT_EQ(popups->GetContextMenuModel().GetClient(), &box);
    EXPECT_TRUE(popups->GetContextMenuFlyout()->GetIsOpen());
    popups->CloseContextMenu();
    EXPECT_FALSE(popups->GetContextMenuFlyout()->GetIsOpen());
}

// A null client is accepted: the call still reports success and the model counts as open, but
// there is nobody to answer for commands and so no entries are made.
TEST_F(TextPopupControllerTest, WithoutAClientTheMenuOpensEmpty)
{
    EXPECT_TRUE(controller.OpenContextMenu(nullptr, Point { 1, 1 }));
    EXPECT_TRUE(controller.GetContextMenuModel().IsOpen());
    EXPECT_TRUE(controller.GetContextMenuFlyout()->GetItems().empty());
}

TEST_F(TextPopupControllerTest, ClickingAnEntryClosesTheMenuAndRunsItsCommandOnTheClient)
{
    client->enabled = { TextContextMenuCommand::Copy };
    controller.OpenContextMenu(client.get(), Point { 5, 5 });
    // Holding the first opening's entries keeps them alive past the second opening, so one of them
    // can still be invoked below. The pointer comparison then confirms that the second opening
    // made new ones.
    const std::vector<std::shared_ptr<MenuItem>> stale = MenuItems();
    controller.OpenContextMenu(client.get(), Point { 5, 5 });
    const std::vector<std::shared_ptr<MenuItem>> items = MenuItems();
    ASSERT_NE(items[1], stale[1]);

    // An entry of an earlier opening no longer closes the menu.
    stale[1]->Invoke();
    EXPECT_TRUE(controller.GetContextMenuModel().IsOpen());

    items[1]->Invoke();
    EXPECT_FALSE(controller.GetContextMenuModel().IsOpen());
    EXPECT_FALSE(controller.GetContextMenuFlyout()->GetIsOpen());
    // Two copies: the stale entry still ran its command on the client even though it left the menu
    // open, and the current entry ran it once more.
    EXPECT_EQ(client->copies, 2);
}

// Through the menu itself: the chain closes first, then the command runs
// once on the client, routed from where the entry was.
TEST_F(TextPopupControllerTest, PressingAnEntryInTheOpenMenuRunsItsCommandOnceAndCloses)
{
    client->enabled = { TextContextMenuCommand::Copy };
    controller.OpenContextMenu(client.get(), Point { 5, 5 });
    MenuFlyoutPresenter& presenter = *controller.GetContextMenuFlyout()->GetPresenter();
    // The containers have to be realized before ContainerFromIndex can be relied on to return
    // entries. Index 1 is Copy and index 0 is Cut, the order the entries are built in.
    Testing::MenuTestScene::Realize(presenter);
    auto copy = std::dynamic_pointer_cast<MenuItem>(presenter.ContainerFromIndex(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetHeaderText(), "Copy");
    auto cut = std::dynamic_pointer_cast<MenuItem>(presenter.ContainerFromIndex(0));
    ASSERT_NE(cut, nullptr);
    EXPECT_FALSE(cut->ComputeIsEffectivelyEnabled());

    EXPECT_TRUE(Testing::MenuTestScene::Press(*copy));

    // Exactly one run matters, because both the menu's own press handling and the controller's
    // click handling are involved in this path.
    EXPECT_EQ(client->copies, 1);
    EXPECT_FALSE(presenter.GetIsOpen());
    EXPECT_FALSE(controller.GetContextMenuFlyout()->GetIsOpen());
    EXPECT_FALSE(controller.GetContextMenuModel().IsOpen());
}

// Closing with nothing open must not ask for a frame, hence the empty log at first. After a real
// close the model also drops its client, so no pointer to the control is left behind in it.
TEST_F(TextPopupControllerTest, CloseContextMenuResetsTheModelOnlyWhenSomethingIsOpen)
{
    controller.CloseContextMenu();
    EXPECT_TRUE(popupWindow.frames.empty());
    controller.OpenContextMenu(client.get(), Point { 5, 5 });
    controller.CloseContextMenu();
    EXPECT_FALSE(controller.GetContextMenuModel().IsOpen());
    EXPECT_EQ(controller.GetContextMenuModel().GetClient(), nullptr);
    EXPECT_FALSE(controller.GetContextMenuFlyout()->GetIsOpen());
}

// With five candidates the index moves modulo five: 4 + 1 gives 0 and 0 - 1 gives 4. Right and
// Down step forward, Left and Up step back.
TEST_F(TextPopupControllerTest, ArrowKeysWrapTheCandidateSelection)
{
    struct Case {
        std::int32_t selected;
        Key key;
        std::int32_t expected;
    };
    const Case cases[] = {
        { 4, Key::Right, 0 },
        { 0, Key::Left, 4 },
        { 2, Key::Down, 3 },
        { 2, Key::Up, 1 },
    };
    for (const Case& c : cases) {
        controller.ShowCandidates(Candidates(5, c.selected));
        EXPECT_TRUE(controller.HandleCandidateKey(c.key));
        EXPECT_EQ(controller.GetSelectedCandidateIndex(), c.expected) << c.selected << " " << static_cast<int>(c.key);
        auto presenter
            = std::dynamic_pointer_cast<TextCandidatePresenter>(controller.GetCandidateFlyout()->GetContent());
        ASSERT_NE(presenter, nullptr);
        // The presenter holds its own candidate state, so a key has to update that as well as the
        // controller's index, or the highlight would stay behind.
        EXPECT_EQ(presenter->GetCandidates().values[0], c.expected);
    }
}

TEST_F(TextPopupControllerTest, AnOutOfRangeSelectionTakesTheFallbackFromOne)
{
    struct Case {
        std::int32_t selected;
        std::int32_t fallback;
        std::int32_t expected;
    };
    // Valid indexes are 0 to 4. 9 is outside and takes the fallback 3, 5 is one past the end and
    // its fallback -2 is raised to 0, and 2 is valid, so its fallback 4 is ignored.
    const Case cases[] = { { 9, 3, 3 }, { -1, 0, 0 }, { 5, -2, 0 }, { 2, 4, 2 } };
    for (const Case& c : cases) {
        TextCandidateEvent candidates = Candidates(5, c.selected);
        candidates.values[1] = c.fallback;
        controller.ShowCandidates(candidates);
        EXPECT_EQ(controller.GetSelectedCandidateIndex(), c.expected);
    }
}

// A false result leaves the key for whoever handles it next. Without a list even an arrow key is
// passed on, and with a list Home and Escape change neither the selection nor the result.
TEST_F(TextPopupControllerTest, OtherKeysPassThroughAndNothingIsUsedWithoutAList)
{
    EXPECT_FALSE(controller.HandleCandidateKey(Key::Right));
    controller.ShowCandidates(Candidates(3, 1));
    for (Key key : { Key::Tab, Key::Escape, Key::A, Key::Home })
        EXPECT_FALSE(controller.HandleCandidateKey(key));
    EXPECT_EQ(controller.GetSelectedCandidateIndex(), 1);
}

// Two different events hide the list: one that carries three candidates but is flagged closed, and
// one flagged open with no candidates. Both leave the index at -1, meaning no selection, and an
// empty state.
TEST_F(TextPopupControllerTest, AClosedOrEmptyListHidesAndForgetsTheSelection)
{
    TextCandidateEvent closed = Candidates(3, 1);
    closed.flags[0] = false;
    for (const TextCandidateEvent& hiding : { closed, Candidates(0, 0) }) {
        controller.ShowCandidates(Candidates(3, 1));
        ASSERT_TRUE(controller.GetCandidateFlyout()->GetIsOpen());
        controller.ShowCandidates(hiding);
        EXPECT_FALSE(controller.GetCandidateFlyout()->GetIsOpen());
        EXPECT_EQ(controller.GetSelectedCandidateIndex(), -1);
        EXPECT_TRUE(controller.GetCandidateState().candidates.empty());
    }
}

// Enter is handled and hides the list in every row; what differs is whether the pick goes out to
// the backend.
TEST_F(TextPopupControllerTest, EnterPicksTheSelectionThroughACapableBackendOfTheCurrentSession)
{
    struct Case {
        TextInputSessionId listSession;
        TextInputSessionId current;
        std::uint16_t capabilities;
        bool reachesBackend;
    };
    // The rows are: a matching session; a session that changed after the list was shown; session
    // 0, which is refused although both sides agree; and a capability value with several other
    // bits set but 0x200 clear.
    const Case cases[] = {
        { 7, 7, 0x200, true },
        { 7, 8, 0x200, false },
        { 0, 0, 0x200, false },
        { 7, 7, 0xC53, false },
    };
    for (const Case& c : cases) {
        // Cleared for each row, since the match below looks at the last call and would otherwise
        // find the one left by an earlier row.
        backend.calls->clear();
        backend.capabilities = c.capabilities;
        manager.session = c.current;
        controller.ShowCandidates(Candidates(3, 2, c.listSession));
        EXPECT_TRUE(controller.HandleCandidateKey(Key::Enter));
        const bool reached = !backend.calls->empty() && backend.calls->back() == "SelectCandidate:7:2";
        EXPECT_EQ(reached, c.reachesBackend);
        EXPECT_FALSE(controller.GetCandidateFlyout()->GetIsOpen());
        EXPECT_EQ(controller.GetSelectedCandidateIndex(), -1);
    }
}

// Picking through the presenter takes the index it is given, here 1, not the selected index 0, and
// ends as Enter does with the list hidden.
TEST_F(TextPopupControllerTest, ThePresentersCallbackSelectsAndHides)
{
    manager.session = 7;
    controller.ShowCandidates(Candidates(3, 0));
    auto presenter = std::dynamic_pointer_cast<TextCandidatePresenter>(controller.GetCandidateFlyout()->GetContent());
    ASSERT_NE(presenter, nullptr);
    presenter->SelectCandidate(1);
    EXPECT_EQ(backend.calls->back(), "SelectCandidate:7:1");
    EXPECT_FALSE(controller.GetCandidateFlyout()->GetIsOpen());
}

TEST_F(TextPopupControllerTest, TheListGoesAboveTheCaretOnlyWhenItFitsThere)
{
    // Fixes a row at 20 so that the expected positions below can be worked out by hand: five rows
    // are 100 high.
    window->GetOrCreateResources().Add(TextCandidatePresenter::ItemHeightKey(), 20.0);
    struct Case {
        double caretY;
        std::int32_t pageSize;
        bool horizontal;
        double expectedY;
    };
    // Content 0..300, caret 16 high, five candidates.
    const Case cases[] = {
        { 100, 0, false, 116 },  // 116 + 100 + 4 fits below
        { 200, 0, false, 100 },  // 216 + 100 + 4 does not: above at 100
        { 200, 2, false, 216 },  // two rows fit below: 216 + 40 + 4 <= 300
        { 270, 0, true, 250 },   // one row for a horizontal list, above
    };
    for (const Case& c : cases) {
        TextCandidateEvent candidates = Candidates(5, 0);
        candidates.points[0].y = c.caretY;
        candidates.values[2] = c.pageSize;
        candidates.flags[1] = c.horizontal;
        controller.ShowCandidates(candidates);
        EXPECT_EQ(controller.GetCandidatePlacement(), (Point { 10, c.expectedY })) << c.caretY;
        // The list stays open and moves with the caret.
        ASSERT_TRUE(controller.GetCandidateFlyout()->GetIsOpen());
        // The popup's own placement point is checked too, because an already open flyout has to be
        // moved and not just have its new position computed.
        EXPECT_EQ(controller.GetCandidateFlyout()->GetPopup()->GetPlacementPoint(), (Point { 10, c.expectedY }));
    }

    // No room above either (a short window): it stays below.
    popupWindow.content = Rect { 0, 0, 400, 110 };
    // Below, the list would need 66 + 100 + 4 = 170 of the 110 available; above, it would start at
    // 50 - 100 = -50. Neither fits, so it keeps the place under the caret, 50 + 16 = 66.
    TextCandidateEvent candidates = Candidates(5, 0);
    candidates.points[0].y = 50;
    controller.ShowCandidates(candidates);
    EXPECT_EQ(controller.GetCandidatePlacement(), (Point { 10, 66 }));
}

} // namespace
} // namespace Tovalin
