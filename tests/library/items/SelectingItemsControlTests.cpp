/*
 * Checks the selection rules of SelectingItemsControl without realising containers: what each
 * request commits, in which order it is announced, and how mode, pointer, keyboard and automation
 * take part. Most tests are tables of cases, each run on a fresh list of short texts, so no case
 * depends on the one before. A case sets the mode, builds a starting selection, makes one request
 * and compares the selected ranges, often with the primary, the anchor and the current index.
 * Where announcements matter, a SelectionLog attached after the set-up records them. Further tests
 * cover owners that hold a fixed mode, and listeners that throw or select again while a change is
 * being announced.
 */
#include "tests/library/items/SelectingItemsTestSupport.h"

#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/ISelectionProvider.h"
#include "tovalin/library/content/NavigationView.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/items/TabStrip.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FormatRanges;
using Testing::MakeSelection;
using Testing::SelectionLog;
using Testing::TextItems;

// One request on a list of five items "a" to "e", from a set-up selection;
// the committed indices afterwards and what was announced.
struct RequestCase {
    const char* name;
    SelectionMode mode;
    // Builds the starting selection; may be null, in which case the list keeps whatever the mode
    // alone gives it.
    std::function<void(SelectingItemsControl&)> setUp;
    std::function<bool(SelectingItemsControl&)> request;
    // What the request returns. True does not mean that something changed: clearing in
    // AlwaysSelected mode answers true and leaves index 0 selected.
    bool answer;
    int selected;
    // The fixed end of a range. SelectRange(2, 4) puts the anchor on 2 and the primary on 4.
    int anchor;
    // The current index usually goes with the primary, but MoveCurrent(4) shifts it alone and
    // leaves the selection on 2.
    int current;
    // The selected ranges as text, both ends included and parted by a space, such as "[0,0]
    // [2,3]"; empty when nothing is selected.
    std::string ranges;
    std::vector<std::string> announced;
};

// Runs each case on its own list. The mode is set before setUp, since set-ups such as SelectRange
// need Multiple, and the log starts after both, so that it holds what the request itself
// announced.
void RunRequestCases(const std::vector<RequestCase>& cases)
{
    for (const RequestCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto list = std::make_shared<SelectingItemsControl>();
        TextItems(*list, { "a", "b", "c", "d", "e" });
        list->SetSelectionMode(entry.mode);
        if (entry.setUp)
            entry.setUp(*list);
        SelectionLog log(*list);
        EXPECT_EQ(entry.request(*list), entry.answer);
        EXPECT_EQ(list->GetSelectedIndex(), entry.selected);
        EXPECT_EQ(list->GetSelectionModel().GetAnchorIndex(), entry.anchor);
        EXPECT_EQ(list->GetCurrentIndex(), entry.current);
        EXPECT_EQ(FormatRanges(list->GetSelectionRanges()), entry.ranges);
        EXPECT_EQ(log.entries, entry.announced);
    }
}

// The table fixes the order index, item, event, and also when parts drop out. SelectAll from index
// 2 keeps index and item, so only SelectionChanged comes, with [0,1] and [3,4] added around the
// old range. A request that changes nothing announces nothing, and an invalid index answers false
// and leaves the selection as it was.
TEST(SelectingItemsControl, RequestsCommitThenAnnounceIndexItemAndEventInThatOrder)
{
    const auto select = [](int index) { return [index](SelectingItemsControl& list) { list.SelectIndex(index); }; };
    RunRequestCases({
        {"SelectIndex", SelectionMode::Single, nullptr, [](auto& list) { return list.SelectIndex(2); }, true, 2, 2, 2,
            "[2,2]", {"SelectedIndex -1>2", "SelectedItem >c", "SelectionChanged -1>2 -{} +{[2,2]}"}},
        {"SelectIndex moves", SelectionMode::Single, select(1), [](auto& list) { return list.SelectIndex(3); }, true, 3,
            3, 3, "[3,3]", {"SelectedIndex 1>3", "SelectedItem b>d", "SelectionChanged 1>3 -{[1,1]} +{[3,3]}"}},
        {"SelectIndex of an invalid index", SelectionMode::Single, select(1),
            [](auto& list) { return list.SelectIndex(5); }, false, 1, 1, 1, "[1,1]", {}},
        {"SelectIndex -1 clears", SelectionMode::Single, select(1), [](auto& list) { return list.SelectIndex(-1); },
            true, -1, -1, -1, "", {"SelectedIndex 1>-1", "SelectedItem b>", "SelectionChanged 1>-1 -{[1,1]} +{}"}},
        {"a range request in Single mode keeps only its primary", SelectionMode::Single, nullptr,
            [](auto& list) {
                // The range 1 to 3 has its primary and anchor on 2. Single mode cannot hold three
                // indices, so it keeps 2 and drops 1 and 3.
                list.SetSelectionRequest(MakeSelection({ { 1, 3 } }, 2, 2));
                return true;
            },
            true, 2, 2, 2, "[2,2]", {"SelectedIndex -1>2", "SelectedItem >c", "SelectionChanged -1>2 -{} +{[2,2]}"}},
        {"the same request again", SelectionMode::Single, select(1),
            [](auto& list) {
                // Writing back the request already in force must not count as a change, so no
                // entry is expected.
                list.SetSelectionRequest(list.GetSelectionRequest());
                return true;
            },
            true, 1, 1, 1, "[1,1]", {}},
        {"SelectRange replaces in Multiple mode", SelectionMode::Multiple, select(0),
            [](auto& list) { return list.SelectRange(2, 4); }, true, 4, 2, 4, "[2,4]",
            {"SelectedIndex 0>4", "SelectedItem a>e", "SelectionChanged 0>4 -{[0,0]} +{[2,4]}"}},
        {"ExtendSelectionRange adds in Multiple mode", SelectionMode::Multiple, select(0),
            [](auto& list) { return list.ExtendSelectionRange(2, 3); }, true, 3, 2, 3, "[0,0] [2,3]",
            {"SelectedIndex 0>3", "SelectedItem a>d", "SelectionChanged 0>3 -{} +{[2,3]}"}},
        {"ExtendSelectionRange with an invalid end", SelectionMode::Multiple, select(0),
            [](auto& list) { return list.ExtendSelectionRange(2, 9); }, false, 0, 0, 0, "[0,0]", {}},
        {"ToggleIndex adds in Multiple mode", SelectionMode::Multiple, select(1),
            [](auto& list) { return list.ToggleIndex(3); }, true, 3, 3, 3, "[1,1] [3,3]",
            {"SelectedIndex 1>3", "SelectedItem b>d", "SelectionChanged 1>3 -{} +{[3,3]}"}},
        {"ToggleIndex of the primary in Multiple mode", SelectionMode::Multiple,
            [](auto& list) {
                // Leaves 0 and 1 selected, with 3 as the primary. When the request toggles 3 off,
                // the primary has to go to an index still selected, here 1, and the anchor and
                // current index go with it.
                list.SelectRange(0, 1);
                list.ToggleIndex(3);
            },
            [](auto& list) { return list.ToggleIndex(3); }, true, 1, 1, 1, "[0,1]",
            {"SelectedIndex 3>1", "SelectedItem d>b", "SelectionChanged 3>1 -{[3,3]} +{}"}},
        {"ToggleIndex of the selected index in Single mode", SelectionMode::Single, select(2),
            [](auto& list) { return list.ToggleIndex(2); }, true, -1, -1, -1, "",
            {"SelectedIndex 2>-1", "SelectedItem c>", "SelectionChanged 2>-1 -{[2,2]} +{}"}},
        {"ToggleIndex of the selected index in AlwaysSelected mode", SelectionMode::AlwaysSelected, select(2),
            [](auto& list) { return list.ToggleIndex(2); }, true, 2, 2, 2, "[2,2]", {}},
        {"ClearSelection in AlwaysSelected mode keeps index 0", SelectionMode::AlwaysSelected, nullptr,
            [](auto& list) { return list.ClearSelection(); }, true, 0, 0, 0, "[0,0]", {}},
        {"SelectAll in Multiple mode", SelectionMode::Multiple, select(2), [](auto& list) { return list.SelectAll(); },
            true, 2, 2, 2, "[0,4]", {"SelectionChanged 2>2 -{} +{[0,1] [3,4]}"}},
        {"SelectAll outside Multiple mode selects nothing more", SelectionMode::Single, select(2),
            [](auto& list) { return list.SelectAll(); }, true, 2, 2, 2, "[2,2]", {}},
        {"MoveCurrent", SelectionMode::Multiple, select(2), [](auto& list) { return list.MoveCurrent(4); }, true, 2, 2,
            4, "[2,2]", {}},
        {"MoveCurrent to the current index", SelectionMode::Multiple, select(2),
            [](auto& list) { return list.MoveCurrent(2); }, false, 2, 2, 2, "[2,2]", {}},
        {"Deselect", SelectionMode::Multiple, [](auto& list) { list.SelectRange(1, 3); },
            [](auto& list) { return list.Deselect(2); }, true, 3, 1, 3, "[1,1] [3,3]",
            {"SelectionChanged 3>3 -{[2,2]} +{}"}},
        {"SelectAdditional outside Multiple mode replaces", SelectionMode::Single, select(1),
            [](auto& list) { return list.SelectAdditional(4); }, true, 4, 4, 4, "[4,4]",
            {"SelectedIndex 1>4", "SelectedItem b>e", "SelectionChanged 1>4 -{[1,1]} +{[4,4]}"}},
    });
}

TEST(SelectingItemsControl, SelectedIndexAndItemWritesSetTheLocalRequest)
{
    auto list = std::make_shared<SelectingItemsControl>();
    TextItems(*list, { "a", "b" });

    // The request keeps an index the items do not reach; nothing is selected.
    list->SetSelectedIndex(3);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_EQ(list->GetSelectionRequest(), Selection::FromIndex(3));
    EXPECT_TRUE(list->HasLocalValue(SelectingItemsControl::SelectionRequestProperty()));

    // A write of the item is turned into an index by searching the items, so "b" becomes a request
    // for 1.
    list->SetSelectedItem(ContentValue::FromData(std::string("b")));
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    EXPECT_EQ(list->GetSelectedItem(), ContentValue::FromData(std::string("b")));

    // An item that is not found leaves an empty request, unlike an index out of reach, which is
    // kept.
    list->SetSelectedItem(ContentValue::FromData(std::string("z")));
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_EQ(list->GetSelectionRequest(), Selection {});

    // -1 stands for no selection and is the lowest value accepted; anything below, such as -2,
    // throws.
    EXPECT_THROW(list->SetSelectedIndex(-2), std::invalid_argument);
    // Index 0 is selected first so that the write of -1 has something to clear.
    list->SetSelectedIndex(0);
    list->SetSelectedIndex(-1);
    EXPECT_EQ(list->GetSelectedIndex(), -1);

    // A comparer decides which item is the one asked for.
    list->SetItemEqualityComparer([](const ContentValue& a, const ContentValue& b) {
        // TryUnbox gives null when the data is not a string; such an item matches nothing instead
        // of being dereferenced.
        const auto* left = a.GetData().TryUnbox<std::string>();
        const auto* right = b.GetData().TryUnbox<std::string>();
        return left != nullptr && right != nullptr && left->size() == right->size();
    });
    // By length alone "z" equals both "a" and "b", and the first match wins, so index 0 is
    // selected.
    list->SetSelectedItem(ContentValue::FromData(std::string("z")));
    EXPECT_EQ(list->GetSelectedIndex(), 0);
}

TEST(SelectingItemsControl, ModeChangesRenormaliseTheCommittedSelection)
{
    auto list = std::make_shared<SelectingItemsControl>();
    TextItems(*list, { "a", "b", "c", "d", "e" });
    list->SetSelectionMode(SelectionMode::Multiple);
    // The end of the range, 3, becomes the primary, which decides what survives the change to
    // Single below.
    list->SelectRange(1, 3);
    SelectionLog log(*list);

    list->SetSelectionMode(SelectionMode::Single);
    EXPECT_EQ(FormatRanges(list->GetSelectionRanges()), "[3,3]");
    // Index 3 and its item stay the same, so only SelectionChanged is announced, with 1 and 2
    // removed.
    EXPECT_EQ(log.entries, std::vector<std::string> { "SelectionChanged 3>3 -{[1,2]} +{}" });

    log.entries.clear();
    // Empties the selection so that AlwaysSelected has to choose for itself, and it takes index 0.
    list->ClearSelection();
    list->SetSelectionMode(SelectionMode::AlwaysSelected);
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    EXPECT_EQ(log.entries.back(), "SelectionChanged -1>0 -{} +{[0,0]}");
}

TEST(SelectingItemsControl, OwnersRefineModeAndTypeAheadDefaults)
{
    auto plain = std::make_shared<SelectingItemsControl>();
    auto list = std::make_shared<ListBox>();
    auto combo = std::make_shared<ComboBox>();
    // Type-ahead is off on the plain control, while ListBox and ComboBox turn it on by default.
    EXPECT_FALSE(plain->GetIsTextSearchEnabled());
    EXPECT_TRUE(list->GetIsTextSearchEnabled());
    EXPECT_TRUE(combo->GetIsTextSearchEnabled());

    // ListBox accepts another mode, in contrast to the owners in the table below, which throw for
    // any but their own.
    list->SetSelectionMode(SelectionMode::Multiple);
    EXPECT_EQ(list->GetSelectionMode(), SelectionMode::Multiple);

    // Each owner holds one mode: its default and the only value it accepts.
    struct Case {
        const char* name;
        std::shared_ptr<SelectingItemsControl> control;
        SelectionMode only;
    };
    const Case cases[] = {
        { "ComboBox", combo, SelectionMode::Single },
        { "NavigationView", std::make_shared<NavigationView>(), SelectionMode::Single },
        { "TabStrip", std::make_shared<TabStrip>(), SelectionMode::AlwaysSelected },
        { "TabControl", std::make_shared<TabControl>(), SelectionMode::AlwaysSelected },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.control->GetSelectionMode(), c.only);
        // The owner's own mode is among those tried and must be accepted without an exception.
        // After each attempt, refused or not, the mode must read the same as before.
        for (const SelectionMode mode : { SelectionMode::Single, SelectionMode::AlwaysSelected, SelectionMode::Multiple }) {
            if (mode == c.only)
                EXPECT_NO_THROW(c.control->SetSelectionMode(mode));
            else
                EXPECT_THROW(c.control->SetSelectionMode(mode), std::invalid_argument);
            EXPECT_EQ(c.control->GetSelectionMode(), c.only);
        }
    }
}

// A tab strip with items and no request shows its first tab, and clearing
// the selection keeps it.
TEST(SelectingItemsControl, ATabStripWithItemsStartsOnItsFirstTab)
{
    auto strip = std::make_shared<TabStrip>();
    TextItems(*strip, { "a", "b", "c" });
    EXPECT_EQ(strip->GetSelectedIndex(), 0);
    // The call answers true although the first tab stays selected, as AlwaysSelected mode does not
    // allow an empty selection.
    EXPECT_TRUE(strip->ClearSelection());
    EXPECT_EQ(strip->GetSelectedIndex(), 0);
}

TEST(SelectingItemsControl, AThrowingListenerDoesNotStopTheCommitOrTheOtherAnnouncements)
{
    struct Case {
        const char* name;
        // The three flags choose which announcement throws; the last case sets all of them, so one
        // change meets three failures.
        bool throwOnIndex;
        bool throwOnItem;
        bool throwOnEvent;
    };
    const Case cases[] = {
        {"SelectedIndex listener", true, false, false},
        {"SelectedItem listener", false, true, false},
        {"SelectionChanged handler", false, false, true},
        {"all of them", true, true, true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto list = std::make_shared<SelectingItemsControl>();
        TextItems(*list, { "a", "b", "c" });
        list->SelectIndex(0);
        // Attached after index 0 is selected, so the log starts with the change under test, and
        // before the throwing listener is added.
        SelectionLog log(*list);
        // Numbers the exceptions in the order they are thrown, so that the message tells which one
        // reached the caller.
        int thrown = 0;
        const Subscription listener = list->SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
            if ((entry.throwOnIndex && args.property == &SelectingItemsControl::SelectedIndexProperty())
                || (entry.throwOnItem && args.property == &SelectingItemsControl::SelectedItemProperty()))
                throw std::runtime_error("listener " + std::to_string(++thrown));
        });
        list->AddHandler(SelectingItemsControl::SelectionChangedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
            if (entry.throwOnEvent)
                throw std::runtime_error("listener " + std::to_string(++thrown));
        });

        try {
            list->SetSelectedIndex(2);
            // Reached only if SetSelectedIndex returns normally, which would mean that the
            // listener's exception was lost.
            ADD_FAILURE() << "the listener's failure was swallowed";
        } catch (const std::runtime_error& error) {
            // With several failures the caller gets the first. When all three throw, that is the
            // one from the SelectedIndex listener, since the index is announced first.
            EXPECT_STREQ(error.what(), "listener 1");
        }
        // The exception must not undo anything: the selection and the request stand at 2, and the
        // log holds all three entries in the usual order, even when the very first announcement
        // failed.
        EXPECT_EQ(list->GetSelectedIndex(), 2);
        EXPECT_EQ(list->GetSelectionRequest(), Selection::FromIndex(2));
        EXPECT_EQ(log.entries,
            (std::vector<std::string> { "SelectedIndex 0>2", "SelectedItem a>c", "SelectionChanged 0>2 -{[0,0]} +{[2,2]}" }));
    }
}

TEST(SelectingItemsControl, ASelectionChangedHandlerThatSelectsAgainIsServedAfterTheFirstAnnouncement)
{
    auto list = std::make_shared<SelectingItemsControl>();
    TextItems(*list, { "a", "b", "c", "d" });
    SelectionLog log(*list);
    // The handler's own SelectIndex raises SelectionChanged again; the flag lets it redirect once
    // and then only listen.
    bool redirected = false;
    list->AddHandler(SelectingItemsControl::SelectionChangedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        if (!redirected) {
            redirected = true;
            // The nested request is accepted and answers true even though the announcement of
            // index 1 is still going on.
            EXPECT_TRUE(list->SelectIndex(3));
        }
    });

    list->SetSelectedIndex(1);
    EXPECT_EQ(list->GetSelectedIndex(), 3);
    // The three entries for the move to 1 come first and complete, then the three for the move
    // from 1 to 3. Listeners thus never see the two changes mixed.
    EXPECT_EQ(log.entries,
        (std::vector<std::string> { "SelectedIndex -1>1", "SelectedItem >b", "SelectionChanged -1>1 -{} +{[1,1]}",
            "SelectedIndex 1>3", "SelectedItem b>d", "SelectionChanged 1>3 -{[1,1]} +{[3,3]}" }));
    // The local request stays; the redirection sits over it as a current value.
    EXPECT_TRUE(list->HasLocalValue(SelectingItemsControl::SelectionRequestProperty()));
}

TEST(SelectingItemsControl, ContainerRequestsFollowTheButtonAndTheModifiers)
{
    constexpr KeyModifiers Shift = KeyModifier::Shift;
    constexpr KeyModifiers Ctrl = KeyModifier::Control;
    struct Case {
        const char* name;
        SelectionMode mode;
        PointerButton button;
        KeyModifiers modifiers;
        int index;
        // Used for both the return value and the handled flag of the event, which have to agree: a
        // request for index 9 is refused and the event stays unhandled.
        bool answer;
        std::string ranges;
        int selected;
        int current;
    };
    // Set-up: index 1 selected, then the current index moved to 3 (Ctrl+Down twice).
    const Case cases[] = {
        {"plain click", SelectionMode::Multiple, PointerButton::Left, 0, 4, true, "[4,4]", 4, 4},
        {"Shift+click from the current index", SelectionMode::Multiple, PointerButton::Left, Shift, 4, true, "[3,4]",
            4, 4},
        {"Ctrl+Shift+click adds the range", SelectionMode::Multiple, PointerButton::Left, Ctrl | Shift, 4, true,
            "[1,1] [3,4]", 4, 4},
        {"Ctrl+click toggles", SelectionMode::Multiple, PointerButton::Left, Ctrl, 1, true, "", -1, -1},
        {"Shift+click in Single mode selects alone", SelectionMode::Single, PointerButton::Left, Shift, 4, true,
            "[4,4]", 4, 4},
        {"right press on a selected item moves the current index", SelectionMode::Multiple, PointerButton::Right, 0,
            1, true, "[1,1]", 1, 1},
        {"right press on an unselected item selects it", SelectionMode::Multiple, PointerButton::Right, 0, 2, true,
            "[2,2]", 2, 2},
        {"an invalid index", SelectionMode::Multiple, PointerButton::Left, 0, 9, false, "[1,1]", 1, 3},
    };
    // The starting point, 1 selected and 3 current, tells the two apart. Shift+click on 4 gives
    // [3,4], so the range begins at the current index; had it begun at the selected one, it would
    // be [1,4]. With Ctrl as well the old [1,1] is kept beside it. A right press on 1 changes no
    // selection and only brings the current index back from 3 to 1.
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto list = std::make_shared<SelectingItemsControl>();
        TextItems(*list, { "a", "b", "c", "d", "e" });
        list->SetSelectionMode(entry.mode);
        list->SelectIndex(1);
        // Has to follow SelectIndex, which puts the current index on 1 as well.
        list->MoveCurrent(3);
        PointerEventArgs args(Point {}, entry.button, 1, nullptr, entry.modifiers, false, PointerPointProperties {}, 0,
            WindowsKeyModifierRoles, nullptr);
        EXPECT_EQ(list->HandleSelectionRequest(entry.index, args), entry.answer);
        EXPECT_EQ(args.IsHandled(), entry.answer);
        EXPECT_EQ(FormatRanges(list->GetSelectionRanges()), entry.ranges);
        EXPECT_EQ(list->GetSelectedIndex(), entry.selected);
        EXPECT_EQ(list->GetCurrentIndex(), entry.current);
    }
}

// The table fixes three outcomes of a key: it moves and selects, it moves the current index alone,
// or it is taken without a move. The arrows stop at the ends, so Down on 4 stays on 4 but is still
// handled. Left is not handled at all, whereas Next is taken and changes nothing. Ctrl parts the
// current index from the selection in Multiple mode only; in Single mode Ctrl+Down selects like a
// plain Down.
TEST(SelectingItemsControl, KeyboardNavigationMovesSelectsOrOnlyMovesTheCurrentIndex)
{
    constexpr KeyModifiers Shift = KeyModifier::Shift;
    constexpr KeyModifiers Ctrl = KeyModifier::Control;
    struct Case {
        const char* name;
        SelectionMode mode;
        int startSelected; // -1: nothing selected
        NavigationDirection direction;
        KeyModifiers modifiers;
        bool handled;
        std::string ranges;
        // The current index after the key; only Ctrl+Down in Multiple mode leaves it, at 2,
        // outside the selected range [1,1].
        int current;
    };
    const Case cases[] = {
        {"Down", SelectionMode::Single, 1, NavigationDirection::Down, 0, true, "[2,2]", 2},
        {"Up", SelectionMode::Single, 1, NavigationDirection::Up, 0, true, "[0,0]", 0},
        {"Up at the top stays", SelectionMode::Single, 0, NavigationDirection::Up, 0, true, "[0,0]", 0},
        {"Down at the end stays", SelectionMode::Single, 4, NavigationDirection::Down, 0, true, "[4,4]", 4},
        {"Home", SelectionMode::Single, 3, NavigationDirection::First, 0, true, "[0,0]", 0},
        {"End", SelectionMode::Single, 1, NavigationDirection::Last, 0, true, "[4,4]", 4},
        {"Left is not handled", SelectionMode::Single, 1, NavigationDirection::Left, 0, false, "[1,1]", 1},
        {"Tab is taken without a move", SelectionMode::Single, 1, NavigationDirection::Next, 0, true, "[1,1]", 1},
        {"Down with nothing selected starts at 0", SelectionMode::Single, -1, NavigationDirection::Down, 0, true,
            "[0,0]", 0},
        {"Up with nothing selected starts at the end", SelectionMode::Single, -1, NavigationDirection::Up, 0, true,
            "[4,4]", 4},
        {"Shift+Down selects a range", SelectionMode::Multiple, 1, NavigationDirection::Down, Shift, true, "[1,2]", 2},
        {"Ctrl+Down moves only the current index", SelectionMode::Multiple, 1, NavigationDirection::Down, Ctrl, true,
            "[1,1]", 2},
        {"Ctrl+Down outside Multiple mode selects", SelectionMode::Single, 1, NavigationDirection::Down, Ctrl, true,
            "[2,2]", 2},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto list = std::make_shared<SelectingItemsControl>();
        TextItems(*list, { "a", "b", "c", "d", "e" });
        list->SetSelectionMode(entry.mode);
        // A start of -1 clears the selection, after which Down begins at index 0 and Up at index
        // 4.
        list->SelectIndex(entry.startSelected);
        NavigationRequest request;
        request.direction = entry.direction;
        request.modifiers = entry.modifiers;
        // The roles tell which modifier extends and which one moves alone; the cases are written
        // for the Windows assignment, with Shift and Ctrl.
        request.roles = WindowsKeyModifierRoles;
        const NavigationOverrideResult result = list->NavigateFromKeyboard(request);
        EXPECT_EQ(result.handled, entry.handled);
        EXPECT_EQ(FormatRanges(list->GetSelectionRanges()), entry.ranges);
        EXPECT_EQ(list->GetCurrentIndex(), entry.current);
    }

    // Without items nothing is handled.
    auto empty = std::make_shared<SelectingItemsControl>();
    NavigationRequest request;
    request.direction = NavigationDirection::Down;
    // The same direction is handled on a list with items, even at its end, so the refusal here
    // comes from the list being empty.
    EXPECT_FALSE(empty->NavigateFromKeyboard(request).handled);
}

TEST(SelectingItemsControl, ACurrentIndexMovedByCtrlDownAnchorsTheNextShiftClick)
{
    auto list = std::make_shared<SelectingItemsControl>();
    TextItems(*list, { "a", "b", "c", "d", "e" });
    list->SetSelectionMode(SelectionMode::Multiple);
    // Puts the selection, the anchor and the current index on 0, so that a later anchor of 2 can
    // only come from the key presses.
    list->SelectIndex(0);
    NavigationRequest request;
    request.direction = NavigationDirection::Down;
    request.modifiers = KeyModifier::Control;
    request.roles = WindowsKeyModifierRoles;
    // Two presses take the current index from 0 over 1 to 2, while the selection stays at 0.
    list->NavigateFromKeyboard(request);
    list->NavigateFromKeyboard(request);
    EXPECT_EQ(list->GetCurrentIndex(), 2);
    EXPECT_EQ(FormatRanges(list->GetSelectionRanges()), "[0,0]");

    PointerEventArgs click(Point {}, PointerButton::Left, 1, nullptr, KeyModifier::Shift, false,
        PointerPointProperties {}, 0, WindowsKeyModifierRoles, nullptr);
    list->HandleSelectionRequest(4, click);
    // The range runs from the current index 2 to the clicked 4 and replaces the old selection;
    // from the old anchor it would have been [0,4].
    EXPECT_EQ(FormatRanges(list->GetSelectionRanges()), "[2,4]");
    EXPECT_EQ(list->GetSelectionModel().GetAnchorIndex(), 2);
}

TEST(SelectingItemsControl, TheAutomationPeerReportsModeAndSelectionChanges)
{
    auto list = std::make_shared<SelectingItemsControl>();
    TextItems(*list, { "a", "b", "c" });
    // The peer is fetched once and kept, so the mode and selection changes below have to reach a
    // peer that already exists.
    const std::shared_ptr<AutomationPeer> peer = list->GetAutomationPeer();
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::List);
    EXPECT_EQ(peer->GetClassName(), "SelectingItemsControl");
    auto* selection = dynamic_cast<ISelectionProvider*>(peer->GetPattern(AutomationPattern::Selection));
    ASSERT_NE(selection, nullptr);
    std::vector<AutomationPropertyId> raised;
    // Subscribed before the modes change, because the checks after the loop look for events raised
    // during it.
    const Subscription subscription = peer->SubscribePropertyChanged(
        [&](const AutomationPropertyChangedEventArgs& args) { raised.push_back(args.property); });

    struct Case {
        SelectionMode mode;
        bool multiple;
        bool required;
    };
    // The order makes each step after the first change an answer: from Multiple to AlwaysSelected
    // both flip, and from there to Single only the required flag does.
    for (const Case entry : { Case { SelectionMode::Multiple, true, false },
             Case { SelectionMode::AlwaysSelected, false, true }, Case { SelectionMode::Single, false, false } }) {
        list->SetSelectionMode(entry.mode);
        EXPECT_EQ(selection->CanSelectMultiple(), entry.multiple);
        EXPECT_EQ(selection->IsSelectionRequired(), entry.required);
    }
    // Only the presence of each event is checked, not how many were raised or in which order.
    EXPECT_NE(std::find(raised.begin(), raised.end(), AutomationPropertyId::SelectionCanSelectMultiple), raised.end());
    EXPECT_NE(std::find(raised.begin(), raised.end(), AutomationPropertyId::SelectionIsSelectionRequired), raised.end());

    // Drops the events of the mode changes, so that the next check can demand exactly one event
    // for the selection.
    raised.clear();
    list->SelectIndex(1);
    EXPECT_EQ(raised, std::vector<AutomationPropertyId> { AutomationPropertyId::SelectionSelection });
    // No container is realised, so no item peer is reported.
    EXPECT_TRUE(selection->GetSelection().empty());
}

} // namespace
} // namespace Tovalin
