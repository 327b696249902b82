/*
 * Drives ListBox and DirectItemsPanel with real measure and arrange passes and raised input
 * events, without a window. ListScene holds the list, lays it out, turns key and pointer input
 * into routed events and records the activations that come back. A test changes the list, lays it
 * out again where containers or offsets depend on it, raises input and then reads selection,
 * current item or activations. ListModel repeats the item and selection rules on plain vectors, so
 * that a long random run can be compared with the list after each step. The last tests use a panel
 * alone.
 */
#include "ItemsSourceTestSupport.h"

#include "tests/support/CodeTemplate.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/DirectItemsPanel.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/items/ListBoxItem.h"
#include "tovalin/library/items/VirtualizingStackPanel.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/ItemActivatedEventArgs.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

constexpr KeyModifiers ListShift = KeyModifier::Shift;
constexpr KeyModifiers ListCtrl = KeyModifier::Control;

// Counts from 0, so in a fresh list an item's number equals its index. A count of zero gives an
// empty vector.
std::vector<int> ListNumbers(int count)
{
    std::vector<int> numbers;
    for (int index = 0; index < count; ++index)
        numbers.push_back(index);
    return numbers;
}

// Wraps each number with ItemOf, and tests read it back with ValueOf. That lets a check tell which
// item a container or an activation carries.
std::vector<ContentValue> ListItems(int count)
{
    std::vector<ContentValue> items;
    for (int number : ListNumbers(count))
        items.push_back(ItemOf(number));
    return items;
}

// One activation as "ItemsControl.ItemActivated" reported it.
struct Activation {
    // Stays -1 for an item whose content carries no data, such as a visual that serves as its own
    // container.
    int number = -1;
    std::uint64_t index = 0;
    // The tests below expect 1 when a key activated the item and 0 when a double click did.
    std::uint32_t kind = 0;
    friend bool operator==(const Activation&, const Activation&) = default;
};

// A list box laid out at 100 wide and the given height, whose template is an
// items presenter alone (or one inside a scroll viewer). It has no root: a
// root takes the invalidations of its visuals for its own layout pass, which
// the test's Layout stands in for.
struct ListScene {
    // Sets the template first, then the items, then runs a layout, so a new scene can be queried
    // at once. The viewer margin has an effect only when scrolling is true, because without it no
    // viewer is built.
    explicit ListScene(int count, double height = 200, bool scrolling = false, double viewerMargin = 0)
    {
        list->SetTemplate(ControlTemplate<ListBox>::Create([scrolling, viewerMargin](ListBox&, TemplateBuildContext& context) {
            auto items = std::make_shared<ItemsPresenter>();
            context.RegisterPart("PART_ItemsPresenter", items);
            if (!scrolling)
                return std::static_pointer_cast<Visual>(items);
            // The items presenter becomes the viewer's content here, so the viewer ends up among
            // the visual ancestors of the items panel, where Viewer looks for it.
            auto viewer = std::make_shared<ScrollViewer>();
            viewer->SetMargin(Thickness { viewerMargin });
            viewer->SetTemplate(ControlTemplate<ScrollViewer>::Create([](ScrollViewer&, TemplateBuildContext& inner) {
                auto presenter = std::make_shared<ScrollContentPresenter>();
                inner.RegisterPart("PART_ContentPresenter", presenter);
                return std::static_pointer_cast<Visual>(presenter);
            }));
            viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(items)));
            return std::static_pointer_cast<Visual>(viewer);
        }));
        list->SetItems(ListItems(count));
        Layout(height);
        // Subscribed last, so nothing raised during setup is recorded. The handler captures this,
        // so the scene must stay at its address as long as the subscription lives.
        activated = list->SubscribeHandler(ItemsControl::ItemActivatedEvent(), [this](LogicalObject&, RoutedEventArgs& args) {
            auto& activation = static_cast<ItemActivatedEventArgs&>(args);
            // An item that is a visual has no number to read, so the data is checked before
            // ValueOf is called.
            activations.push_back(Activation { activation.GetItem().GetData().IsEmpty() ? -1 : ValueOf(activation.GetItem()),
                static_cast<std::uint64_t>(activation.GetIndex()), activation.GetActivationKind() });
            // The handler's answer travels back through the list to the key or pointer event,
            // which is how Key and Press come to return it.
            args.SetHandled(handleActivations);
        });
    }

    // Runs measure and arrange itself, as no root reacts when a pass invalidates the layout again.
    // Call it after changing items, spacing or offset and before reading anything that depends on
    // them.
    void Layout(double height)
    {
        // Later rounds pick up what an earlier one changed. The number is fixed: the loop doesn't
        // test whether the layout has settled.
        for (int pass = 0; pass < 3; ++pass) {
            list->Measure(Size { 100, height });
            list->Arrange(Rect { 0, 0, 100, height });
        }
    }

    // The scroll viewer of the list's template, found above its items panel.
    ScrollViewer* Viewer() const
    {
        // Climbs from the panel through the visual parents and takes the nearest viewer. A scene
        // built without scrolling has none in its template, so the result there is null. The
        // pointer is borrowed from the tree.
        for (Visual* visual = list->GetItemsPanel().get(); visual != nullptr; visual = visual->GetVisualParent()) {
            if (auto* viewer = dynamic_cast<ScrollViewer*>(visual))
                return viewer;
        }
        return nullptr;
    }

    // Raises the key straight on the source, or on the list when none is given, so keyboard focus
    // plays no part in these tests. The result is whether anything marked the event handled.
    bool Key(Key key, KeyModifiers modifiers = KeyModifier::None, LogicalObject* source = nullptr)
    {
        KeyboardEventArgs args(key, PhysicalKey::None, modifiers);
        (source != nullptr ? source : list.get())->RaiseEvent(Control::KeyDownEvent(), args);
        return args.IsHandled();
    }
    // Raises the press alone, with no release. The click count travels in the arguments, so a
    // double click is one event with clicks set to 2.
    bool Press(LogicalObject& source, Point at, int clicks, PointerButton button = PointerButton::Left)
    {
        PointerEventArgs args(at, button, KeyModifier::None, clicks);
        source.RaiseEvent(Visual::PointerPressedEvent(), args);
        return args.IsHandled();
    }

    // Asks the list about every index instead of looking at containers, so selected items scrolled
    // out of view count too. The result is in ascending order, which expected lists have to match.
    std::vector<int> Selected() const
    {
        std::vector<int> indices;
        for (std::uint64_t index = 0; index < list->GetItemCount(); ++index) {
            if (list->GetItemSelectionState(index).selected)
                indices.push_back(static_cast<int>(index));
        }
        return indices;
    }
    std::shared_ptr<Control> Container(std::uint64_t index) const { return list->ContainerFromIndex(index); }

    std::shared_ptr<ListBox> list = std::make_shared<ListBox>();
    std::vector<Activation> activations;
    bool handleActivations = true;
    // Declared last, so it is destroyed first, while the list and the vector its handler writes to
    // still exist.
    Subscription activated;
};

// Both ends are included: 10 to 15 gives six indices. A last below first gives none.
std::vector<int> ListRange(int first, int last)
{
    std::vector<int> indices;
    for (int index = first; index <= last; ++index)
        indices.push_back(index);
    return indices;
}

// Each row presses one key in a fresh scene. With a page of 5, PageDown goes from 10 to 15, while
// 97 + 5 is held at 99 and 3 - 5 at 0. With nothing current or selected, PageDown counts from item
// 0 and reaches 5, and PageUp counts from item 99 and reaches 94.
TEST(ListBox, PagesByTheVisibleHeightInEstimatedItems)
{
    struct Case {
        const char* name;
        SelectionMode mode;
        int selected;       // -1: none
        int current;        // -1: leave as selecting made it; -2: clear it
        Key key;
        KeyModifiers modifiers;
        std::vector<int> expectedSelected;
        int expectedCurrent;
        bool handled;
    };
    // 100 items in a list 200 high with items estimated at 40: a page is 5.
    const Case cases[] = {
        { "PageDown with nothing selected selects one page in", SelectionMode::Single, -1, -2, Key::PageDown, 0, { 5 }, 5, true },
        { "PageUp with nothing selected starts from the last", SelectionMode::Single, -1, -2, Key::PageUp, 0, { 94 }, 94, true },
        { "PageDown from the current item", SelectionMode::Single, 10, -1, Key::PageDown, 0, { 15 }, 15, true },
        { "PageUp stops at the first item", SelectionMode::Single, 3, -1, Key::PageUp, 0, { 0 }, 0, true },
        { "PageDown stops at the last item", SelectionMode::Single, 97, -1, Key::PageDown, 0, { 99 }, 99, true },
        { "selected item stands in for a missing current", SelectionMode::Single, 20, -2, Key::PageUp, 0, { 15 }, 15, true },
        { "Shift in single mode selects only the target", SelectionMode::Single, 10, -1, Key::PageDown, ListShift, { 15 }, 15, true },
        { "Shift replaces the selection by the range", SelectionMode::Multiple, 10, -1, Key::PageDown, ListShift,
            ListRange(10, 15), 15, true },
        { "Ctrl moves only the current item", SelectionMode::Multiple, 10, -1, Key::PageDown, ListCtrl, { 10 }, 15, true },
        { "other keys are left alone", SelectionMode::Single, 10, -1, Key::Home, ListCtrl | KeyModifier::Alt, { 10 }, 10, false },
        { "Ctrl+A selects everything in multiple mode", SelectionMode::Multiple, 10, -1, Key::A, ListCtrl, ListRange(0, 99),
            10, true },
        { "Ctrl+Shift+A too", SelectionMode::Multiple, 10, -1, Key::A, ListCtrl | ListShift, ListRange(0, 99), 10, true },
        { "Ctrl+Alt+A does not", SelectionMode::Multiple, 10, -1, Key::A, ListCtrl | KeyModifier::Alt, { 10 }, 10, false },
        { "Ctrl+A in single mode is left unhandled", SelectionMode::Single, 10, -1, Key::A, ListCtrl, { 10 }, 10, false },
    };
    for (const Case& test : cases) {
        ListScene scene(100);
        scene.list->SetSelectionMode(test.mode);
        // Selecting comes before the current item is cleared. The other way round, the selection
        // would set a current item again and the rows with -2 would not test a missing one.
        if (test.selected >= 0)
            scene.list->SelectIndex(test.selected);
        if (test.current == -2)
            scene.list->MoveCurrent(-1);
        // The key press happens inside this check, so the checks after it see the state it left.
        EXPECT_EQ(scene.Key(test.key, test.modifiers), test.handled) << test.name;
        EXPECT_EQ(scene.Selected(), test.expectedSelected) << test.name;
        // Only the page keys have a target to check. In the rows for other keys expectedCurrent is
        // not compared.
        if (test.key == Key::PageUp || test.key == Key::PageDown) {
            EXPECT_EQ(scene.list->GetCurrentIndex(), test.expectedCurrent) << test.name;
        }
    }
}

// Ctrl and Shift together keep what was selected, unlike Shift alone, which replaces it. Item 2 is
// selected while 10 is current, so the result also shows that the range starts at the current
// item: 2 stays and 10 to 15 join it, with 3 to 9 left out.
TEST(ListBox, CommandShiftPageAddsTheRangeToTheSelection)
{
    ListScene scene(100);
    scene.list->SetSelectionMode(SelectionMode::Multiple);
    scene.list->SelectIndex(2);
    // Moves the current item without touching the selection, and has to follow SelectIndex, which
    // would move it back to 2.
    scene.list->MoveCurrent(10);
    EXPECT_TRUE(scene.Key(Key::PageDown, ListCtrl | ListShift));
    std::vector<int> expected { 2 };
    for (int index : ListRange(10, 15))
        expected.push_back(index);
    EXPECT_EQ(scene.Selected(), expected);
}

// The page is the visible height divided by item plus spacing, and at least one item. 200 / 40
// gives 5, 200 / (40 + 10) gives 4, and 30 / 40 is below one and so becomes 1. In the viewer row
// 300 - 100 leaves 200 and again 5, where the list's own height would have given 7.
TEST(ListBox, PageSizeFollowsTheViewportAndSpacing)
{
    struct Case {
        const char* name;
        double height;
        bool scrolling;
        double viewerMargin;
        double spacing;
        // Paging starts at item 0, so the target index is the page size itself.
        int expectedTarget; // PageDown from item 0
    };
    const Case cases[] = {
        { "list 200 high", 200, false, 0, 0, 5 },
        { "list 30 high pages by one", 30, false, 0, 0, 1 },
        { "spacing counts into the item", 200, false, 0, 10, 4 },
        // The viewer shows 300 - 2 x 50: the viewport, not the list, sets the page.
        { "scroll viewer's viewport", 300, true, 50, 0, 5 },
    };
    for (const Case& test : cases) {
        ListScene scene(100, test.height, test.scrolling, test.viewerMargin);
        scene.list->SetSpacing(test.spacing);
        // The scene was laid out before the spacing changed, so it needs another layout before
        // paging.
        scene.Layout(test.height);
        scene.list->SelectIndex(0);
        scene.Key(Key::PageDown);
        EXPECT_EQ(scene.list->GetSelectedIndex(), test.expectedTarget) << test.name;
    }
}

// A list item that is its own container, with a button inside its template.
std::shared_ptr<ListBoxItem> ListItemWithButton(std::shared_ptr<Button>& button)
{
    // The button is handed back through the reference so that a test can raise events on it, while
    // the returned item holds it as content.
    auto item = std::make_shared<ListBoxItem>();
    // A code template stands in for a theme. Its presenter gives the button a place in the visual
    // tree below the item.
    ApplyCodeTemplate<ListBoxItem>(*item, [](ListBoxItem&, TemplateBuildContext& context) {
        auto presenter = std::make_shared<ContentPresenter>();
        context.RegisterPart("PART_ContentPresenter", presenter);
        return std::static_pointer_cast<Visual>(presenter);
    });
    button = std::make_shared<Button>();
    item->SetContent(ContentValue(std::static_pointer_cast<Visual>(button)));
    return item;
}

// Page keys count only when they come from the list itself or from one of its item containers. The
// selection is set to 10 first, so an ignored key shows as 10 and a page of 5 as 15.
TEST(ListBox, PageKeysFromOutsideTheListOrItsItemsAreIgnored)
{
    ListScene scene(0);
    std::shared_ptr<Button> button;
    std::vector<ContentValue> items = ListItems(100);
    // Replaces item 2 by an item that is its own container; the other 99 stay plain numbers and
    // get generated ones.
    items[2] = ContentValue(std::static_pointer_cast<Visual>(ListItemWithButton(button)));
    scene.list->SetItems(std::move(items));
    scene.Layout(200);
    scene.list->SelectIndex(10);
    // A control inside an item, or the list's own panel, keeps the key to itself.
    for (LogicalObject* source : { static_cast<LogicalObject*>(button.get()),
             static_cast<LogicalObject*>(scene.list->GetItemsPanel().get()) }) {
        EXPECT_FALSE(scene.Key(Key::PageDown, 0, source));
        EXPECT_EQ(scene.list->GetSelectedIndex(), 10);
    }
    // From one of its own items it pages.
    const std::shared_ptr<Control> own = scene.Container(10);
    ASSERT_NE(own, nullptr);
    // Repeats the same key press from a container, which shows that the refusals above come from
    // the source and not from the state of the list.
    EXPECT_TRUE(scene.Key(Key::PageDown, 0, own.get()));
    EXPECT_EQ(scene.list->GetSelectedIndex(), 15);
}

// Enter activates the item it was raised on, or, when raised on the list, the current item and
// failing that the selected one. In the row with item 7 selected and Enter raised on item 2, item
// 2 is activated, so the source outranks the selection. A control inside an item keeps its own
// Enter and double click.
TEST(ListBox, ActivatesItemsOnEnterAndDoubleClick)
{
    // Names the object the input is raised on, which decides the result more than the selection
    // does.
    enum class Source { List, Item2, ButtonInItem, Panel };
    struct Case {
        const char* name;
        Source source;
        // A row with a key raises a key press. A row without one raises a pointer press that uses
        // clicks and button instead.
        std::optional<Key> key;
        int clicks;
        PointerButton button;
        int selected; // -1: none
        bool clearCurrent;
        // Empty means that no activation may be reported. A number of -1 belongs to item 2, which
        // carries a visual and no number.
        std::optional<Activation> expected;
    };
    const Case cases[] = {
        { "Enter on the list activates the current item", Source::List, Key::Enter, 0, PointerButton::Left, 3, false,
            Activation { 3, 3, 1 } },
        { "NumpadEnter too", Source::List, Key::NumpadEnter, 0, PointerButton::Left, 3, false, Activation { 3, 3, 1 } },
        { "Enter with no current item activates the selected one", Source::List, Key::Enter, 0, PointerButton::Left, 4,
            true, Activation { 4, 4, 1 } },
        { "Enter with nothing current or selected does nothing", Source::List, Key::Enter, 0, PointerButton::Left, -1,
            true, std::nullopt },
        { "Enter on an item activates that item", Source::Item2, Key::Enter, 0, PointerButton::Left, 7, false,
            Activation { -1, 2, 1 } },
        { "Space is no activation key", Source::Item2, Key::Space, 0, PointerButton::Left, -1, false, std::nullopt },
        { "Enter on a button inside an item does not activate it", Source::ButtonInItem, Key::Enter, 0,
            PointerButton::Left, -1, false, std::nullopt },
        { "double click on an item", Source::Item2, std::nullopt, 2, PointerButton::Left, -1, false, Activation { -1, 2, 0 } },
        { "a single click activates nothing", Source::Item2, std::nullopt, 1, PointerButton::Left, -1, false, std::nullopt },
        { "a right double click activates nothing", Source::Item2, std::nullopt, 2, PointerButton::Right, -1, false,
            std::nullopt },
        { "double click on a button inside an item", Source::ButtonInItem, std::nullopt, 2, PointerButton::Left, -1,
            false, std::nullopt },
        { "double click on the list's empty space", Source::List, std::nullopt, 2, PointerButton::Left, -1, false,
            std::nullopt },
        { "double click on the panel without uniform items", Source::Panel, std::nullopt, 2, PointerButton::Left, -1,
            false, std::nullopt },
    };
    for (const Case& test : cases) {
        // A new scene for each row starts with no recorded activations, so the count after the
        // input belongs to that row alone.
        ListScene scene(0);
        std::shared_ptr<Button> button;
        std::vector<ContentValue> items = ListItems(10);
        // Item 2 is its own container, holding a button.
        items[2] = ContentValue(std::static_pointer_cast<Visual>(ListItemWithButton(button)));
        scene.list->SetItems(std::move(items));
        scene.Layout(200);
        if (test.selected >= 0)
            scene.list->SelectIndex(test.selected);
        if (test.clearCurrent)
            scene.list->MoveCurrent(-1);
        LogicalObject* source = scene.list.get();
        if (test.source == Source::Item2)
            source = scene.Container(2).get();
        else if (test.source == Source::ButtonInItem)
            source = button.get();
        else if (test.source == Source::Panel)
            source = scene.list->GetItemsPanel().get();
        ASSERT_NE(source, nullptr) << test.name;
        // The position is used only by the pointer rows, and the key rows ignore clicks and
        // button.
        const bool handled = test.key ? scene.Key(*test.key, 0, source)
                                      : scene.Press(*source, Point { 10, 5 }, test.clicks, test.button);
        // Whether the input was handled is not checked here, since a press or key that activates
        // nothing may still be used for something else.
        if (!test.expected) {
            EXPECT_TRUE(scene.activations.empty()) << test.name;
            continue;
        }
        ASSERT_EQ(scene.activations.size(), 1u) << test.name;
        const Activation& got = scene.activations.front();
        EXPECT_EQ(got.index, test.expected->index) << test.name;
        EXPECT_EQ(got.kind, test.expected->kind) << test.name;
        // Item 2 reports -1 for its number, so there only index and kind are compared.
        if (test.expected->number >= 0) {
            EXPECT_EQ(got.number, test.expected->number) << test.name;
        }
        EXPECT_TRUE(handled) << test.name << ": the handler's answer marks the input handled";
    }
}

// The list raises the activation once either way, but passes on the handler's answer instead of
// claiming the key itself. A key that no handler took stays free for others.
TEST(ListBox, ActivationLeavesTheInputUnhandledWhenNoHandlerTookIt)
{
    ListScene scene(10);
    scene.handleActivations = false;
    scene.list->SelectIndex(1);
    EXPECT_FALSE(scene.Key(Key::Enter));
    EXPECT_EQ(scene.activations.size(), 1u);
}

// With items of one size the panel can work out the item from the position. Each item takes 20 + 5
// = 25, so y 55 is 5 into the slot of item 2. At y 45 the pointer is 20 into the slot of item 1,
// already in the gap. Item 9 covers 225 up to 245, and 245 itself is outside.
TEST(ListBox, DoubleClickOnAUniformPanelActivatesTheItemUnderThePointer)
{
    struct Case {
        Point at;
        std::optional<std::uint64_t> index;
    };
    // Items of 20 with gaps of 5, in a panel 100 wide.
    const Case cases[] = {
        { { 10, 5 }, 0 },
        { { 10, 55 }, 2 },
        { { 10, 45 }, std::nullopt }, // the gap after item 1
        { { 150, 5 }, std::nullopt }, // right of the panel
        { { 10, 245 }, std::nullopt }, // past the last item
    };
    for (const Case& test : cases) {
        ListScene scene(0);
        // The scene was already laid out with its default panel, so the factory is set before the
        // items and the next layout bring in this one.
        scene.list->SetItemsPanelFactory([] {
            auto panel = std::make_shared<DirectItemsPanel>();
            panel->SetItemExtent(20);
            return std::static_pointer_cast<Panel>(panel);
        });
        // The list hands its spacing to its panel.
        scene.list->SetSpacing(5);
        scene.list->SetItems(ListItems(10));
        scene.Layout(300);
        const std::shared_ptr<Panel> panel = scene.list->GetItemsPanel();
        // Makes sure the factory's panel is in use, as the expected positions hold only for its
        // fixed item size.
        ASSERT_NE(std::dynamic_pointer_cast<DirectItemsPanel>(panel), nullptr);
        scene.Press(*panel, test.at, 2);
        if (!test.index) {
            EXPECT_TRUE(scene.activations.empty()) << test.at.x << "," << test.at.y;
            continue;
        }
        ASSERT_EQ(scene.activations.size(), 1u) << test.at.y;
        // The items are numbered from 0, so number and index are equal, and kind 0 marks a double
        // click.
        EXPECT_EQ(scene.activations.front(), (Activation { static_cast<int>(*test.index), *test.index, 0 }));
    }
}

// A ListBoxItem in the items is used as it is, with its content untouched, while a plain value
// gets a generated ListBoxItem that shows it.
TEST(ListBox, ItemsThatAreListBoxItemsAreTheirOwnContainers)
{
    ListScene scene(0);
    auto own = std::make_shared<ListBoxItem>();
    own->SetContent(ContentValue::FromData(std::string("kept")));
    scene.list->SetItems({ ContentValue(std::static_pointer_cast<Visual>(own)), ItemOf(7) });
    scene.Layout(200);
    // Compares the pointers: the container has to be the very object that was put in, not another
    // item wrapped around it.
    EXPECT_EQ(scene.Container(0), own);
    EXPECT_EQ(own->GetContent().GetData().TryGet<std::string>(), "kept");
    auto generated = std::dynamic_pointer_cast<ListBoxItem>(scene.Container(1));
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(ValueOf(generated->GetContent()), 7);
    EXPECT_NE(std::dynamic_pointer_cast<VirtualizingStackPanel>(scene.list->GetItemsPanel()), nullptr);
    // The page sizes expected in the paging tests rest on this default of 40.
    EXPECT_EQ(std::dynamic_pointer_cast<VirtualizingStackPanel>(scene.list->GetItemsPanel())->GetEstimatedItemExtent(), 40);
}

// A selection set by a caller scrolls into view, but one that only shifts because items moved must
// leave the view alone. Otherwise a list that grows at the top would keep jumping away from what
// the user is reading.
TEST(ListBox, ScrollsAChangedSelectionIntoViewUnlessItemsMovedIt)
{
    ListScene scene(0, 200, true);
    auto source = std::make_shared<ScriptedItemsSource>(ListNumbers(100));
    scene.list->SetItemsSource(source);
    scene.Layout(200);
    ScrollViewer* viewer = scene.Viewer();
    ASSERT_NE(viewer, nullptr);
    // Only about five items of 40 fit into 200, so item 50 starts out of view and the list has to
    // scroll to show it.
    scene.list->SetSelectedIndex(50);
    scene.Layout(200);
    // Read after a layout, so it is the settled offset that the last check compares with.
    const double scrolled = viewer->GetOffset().y;
    EXPECT_GT(scrolled, 0.0);
    // Items added above move the selection to 53 without scrolling.
    source->Insert(0, { 1000, 1001, 1002 });
    scene.Layout(200);
    EXPECT_EQ(scene.list->GetSelectedIndex(), 53);
    // An exact comparison fits here, because the offset should not have been written at all.
    EXPECT_EQ(viewer->GetOffset().y, scrolled);
}

// Pins the control type and class name that assistive tools see, for the list and for a generated
// item container.
TEST(ListBox, ReportsAListAndListItemsToAutomation)
{
    ListScene scene(3);
    const std::shared_ptr<AutomationPeer> listPeer = scene.list->GetAutomationPeer();
    ASSERT_NE(listPeer, nullptr);
    EXPECT_EQ(listPeer->GetAutomationControlType(), AutomationControlType::List);
    EXPECT_EQ(listPeer->GetClassName(), "ListBox");
    auto item = std::dynamic_pointer_cast<ListBoxItem>(scene.Container(0));
    ASSERT_NE(item, nullptr);
    const std::shared_ptr<AutomationPeer> itemPeer = item->GetAutomationPeer();
    ASSERT_NE(itemPeer, nullptr);
    EXPECT_EQ(itemPeer->GetAutomationControlType(), AutomationControlType::ListItem);
    EXPECT_EQ(itemPeer->GetClassName(), "ListBoxItem");
}

// The plain model of a list under item changes: the item numbers and which
// positions are selected, changed the way a selection follows its items.
struct ListModel {
    // Entry by entry these two vectors describe the same items, so every change has to keep them
    // equally long.
    std::vector<int> items;
    std::vector<bool> selected;

    // New items come in unselected and push later items with their flags back. Inserting at the
    // size appends.
    void Insert(std::size_t at, const std::vector<int>& added)
    {
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        selected.insert(selected.begin() + static_cast<std::ptrdiff_t>(at), added.size(), false);
    }
    // Needs at + count to stay within the size. The flags go with their items, so removing a
    // selected item deselects it and later selections move down.
    void Remove(std::size_t at, std::size_t count)
    {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(at), items.begin() + static_cast<std::ptrdiff_t>(at + count));
        selected.erase(
            selected.begin() + static_cast<std::ptrdiff_t>(at), selected.begin() + static_cast<std::ptrdiff_t>(at + count));
    }
    // Selected positions inside the replaced block stay selected as far as the new block reaches.
    void Replace(std::size_t at, std::size_t count, const std::vector<int>& added)
    {
        // Flags carry over by position. If a block with flags 1, 0, 1 is replaced by two items
        // they get 1, 0; replaced by four, they get 1, 0, 1, 0.
        const std::size_t kept = std::min(count, added.size());
        // Copied before Remove, which erases the flags of the old block.
        std::vector<bool> flags(selected.begin() + static_cast<std::ptrdiff_t>(at),
            selected.begin() + static_cast<std::ptrdiff_t>(at + kept));
        flags.resize(added.size(), false);
        Remove(at, count);
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        selected.insert(selected.begin() + static_cast<std::ptrdiff_t>(at), flags.begin(), flags.end());
    }
    // The target counts positions after the block has been taken out. Moving two items from 1 to 3
    // in a b c d e first leaves a d e and then gives a d e b c, so the highest target is the size
    // minus count. Flags travel with their items.
    void Move(std::size_t from, std::size_t count, std::size_t to)
    {
        std::vector<int> block(items.begin() + static_cast<std::ptrdiff_t>(from),
            items.begin() + static_cast<std::ptrdiff_t>(from + count));
        std::vector<bool> flags(selected.begin() + static_cast<std::ptrdiff_t>(from),
            selected.begin() + static_cast<std::ptrdiff_t>(from + count));
        Remove(from, count);
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), block.begin(), block.end());
        selected.insert(selected.begin() + static_cast<std::ptrdiff_t>(to), flags.begin(), flags.end());
    }
    // Lists positions in ascending order, as ListScene's Selected does, so the two results can be
    // compared directly.
    std::vector<int> SelectedIndices() const
    {
        std::vector<int> indices;
        for (std::size_t index = 0; index < selected.size(); ++index) {
            if (selected[index])
                indices.push_back(static_cast<int>(index));
        }
        return indices;
    }
};

// Applies each random change to both the model and the list, lays the list out and compares count,
// selection and realised containers. This covers mixes of scrolling, selection and item changes
// that hand-written cases would hardly reach.
TEST(ListBox, FollowsRandomItemChangesLikeAPlainModel)
{
    constexpr unsigned Seed = 20261215;
    constexpr int Steps = 400;
    // The fixed seed makes a failure repeatable. The mapping to ranges is up to the standard
    // library, so another library may run through other steps.
    std::mt19937 random(Seed);
    // Gives a value from 0 to below - 1. Zero is handled apart, since 0 - 1 would wrap round to a
    // huge upper bound.
    const auto pick = [&](std::size_t below) {
        return below == 0 ? std::size_t { 0 } : std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
    };
    // Numbers are never reused, so a container that still shows an old item can't match the model
    // by chance.
    int nextNumber = 0;
    const auto fresh = [&](std::size_t count) {
        std::vector<int> numbers;
        for (std::size_t index = 0; index < count; ++index)
            numbers.push_back(nextNumber++);
        return numbers;
    };

    ListScene scene(0, 200, true);
    scene.list->SetSelectionMode(SelectionMode::Multiple);
    ListModel model;
    model.Insert(0, fresh(300));
    // The source starts from the model's own numbers, so both sides are equal before the first
    // step.
    auto source = std::make_shared<ScriptedItemsSource>(model.items);
    scene.list->SetItemsSource(source);
    scene.Layout(200);
    ScrollViewer* viewer = scene.Viewer();
    ASSERT_NE(viewer, nullptr);

    for (int step = 0; step < Steps; ++step) {
        const std::size_t count = model.items.size();
        std::string action;
        // Below 20 items only insert and select can be drawn, so the list grows again. The other
        // actions therefore start with at least 20 items and take away at most 5, which keeps
        // pick(count) and count - at from meeting an empty list.
        switch (pick(count < 20 ? 2 : 9)) {
        case 0: {
            // One more than the count allows an insert at the very end.
            const std::size_t at = pick(count + 1);
            const std::vector<int> added = fresh(1 + pick(4));
            action = "insert at " + std::to_string(at);
            model.Insert(at, added);
            source->Insert(at, added);
            break;
        }
        case 1: {
            const std::size_t at = pick(count + 1);
            action = "select " + std::to_string(at);
            // The pick may be one past the last item. Such a step changes nothing and only checks
            // another layout.
            if (at < count) {
                scene.list->ToggleIndex(static_cast<int>(at));
                model.selected[at] = !model.selected[at];
            }
            break;
        }
        case 2: {
            const std::size_t at = pick(count);
            // Takes 1 to 5 items, cut off at the end of the list so the block never runs past it.
            const std::size_t removed = std::min<std::size_t>(1 + pick(5), count - at);
            action = "remove " + std::to_string(removed) + " at " + std::to_string(at);
            model.Remove(at, removed);
            source->Remove(at, removed);
            break;
        }
        case 3: {
            const std::size_t at = pick(count);
            const std::size_t replaced = std::min<std::size_t>(1 + pick(3), count - at);
            // May be empty, in which case the replacement is in effect a removal. It can also be
            // longer than the block it replaces.
            const std::vector<int> added = fresh(pick(4));
            action = "replace " + std::to_string(replaced) + " at " + std::to_string(at);
            model.Replace(at, replaced, added);
            source->Replace(at, replaced, added);
            break;
        }
        case 4: {
            const std::size_t from = pick(count);
            const std::size_t moved = std::min<std::size_t>(1 + pick(3), count - from);
            // Targets are counted without the moved block, hence the smaller bound. It matches
            // what ListModel's Move expects.
            const std::size_t to = pick(count - moved + 1);
            action = "move " + std::to_string(moved) + " from " + std::to_string(from) + " to " + std::to_string(to);
            model.Move(from, moved, to);
            source->Move(from, moved, to);
            break;
        }
        case 5: {
            const std::size_t at = pick(count);
            const std::vector<int> added = fresh(1);
            action = "refresh " + std::to_string(at);
            // A refresh gives the position a new number but leaves its selection flag alone.
            model.items[at] = added.front();
            source->Refresh(at, added);
            break;
        }
        case 6: {
            // Picks from the whole estimated height at 40 for each item, so the offset can also
            // lie beyond the last screenful.
            const double offset = static_cast<double>(pick(static_cast<std::size_t>(count * 40)));
            action = "scroll to " + std::to_string(offset);
            viewer->SetOffset(Point { 0, offset });
            break;
        }
        case 7: {
            const int at = static_cast<int>(pick(count));
            action = "select range to " + std::to_string(at);
            // The model keeps no anchor of its own, so it asks the list, and does so before
            // SelectRange can change it.
            const int anchor = scene.list->GetRangeAnchor(at);
            scene.list->SelectRange(anchor, at);
            // A range replaces the old selection, so the flags are cleared first. The anchor may
            // lie after the target, which is why the loop runs from the smaller to the larger of
            // the two.
            std::fill(model.selected.begin(), model.selected.end(), false);
            for (int index = std::min(anchor, at); index <= std::max(anchor, at); ++index)
                model.selected[static_cast<std::size_t>(index)] = true;
            break;
        }
        default:
            // One in ten of these draws resets the list and the rest scroll a little, so resets
            // stay rare and changes have time to pile up between them.
            if (pick(10) == 0) {
                action = "reset";
                model.items = fresh(50 + pick(300));
                model.selected.assign(model.items.size(), false);
                // The values are swapped before the reset is announced, because the announcement
                // carries no items and the list has to read them from the source.
                source->values = model.items;
                source->Announce(ItemsChange::Reset());
            } else {
                action = "scroll by a step";
                // A step of 37 against an estimate of 40 keeps the view from staying lined up with
                // item edges.
                viewer->SetOffset(Point { 0, viewer->GetOffset().y + 37 });
            }
            break;
        }
        scene.Layout(200);
        const std::string where = "step " + std::to_string(step) + " (" + action + "), seed " + std::to_string(Seed);

        // Stops at a wrong count, since the comparisons by index below would mean little after
        // that.
        ASSERT_EQ(scene.list->GetItemCount(), model.items.size()) << where;
        ASSERT_EQ(scene.Selected(), model.SelectedIndices()) << where;
        // Every child is a realised container, in item order, showing its item
        // and its selection.
        const std::shared_ptr<Panel> panel = scene.list->GetItemsPanel();
        // Starting at -1 and asking for a larger index each time checks the order, and also rules
        // out duplicates and containers that belong to no item.
        std::int64_t previous = -1;
        for (const std::shared_ptr<Visual>& child : panel->GetChildren()) {
            auto item = std::dynamic_pointer_cast<ListBoxItem>(child);
            ASSERT_NE(item, nullptr) << where;
            const std::int64_t index = scene.list->IndexFromContainer(*item);
            ASSERT_GT(index, previous) << where;
            previous = index;
            const auto at = static_cast<std::size_t>(index);
            // Guards the lookups into the model's vectors that follow.
            ASSERT_LT(at, model.items.size()) << where;
            EXPECT_EQ(ValueOf(item->GetContent()), model.items[at]) << where << ", item " << at;
            EXPECT_EQ(item->GetIsSelected(), static_cast<bool>(model.selected[at])) << where << ", item " << at;
        }
        // The realised items are few: the window of 200 with its margins.
        EXPECT_LE(panel->GetChildCount(), 16u) << where;
        // The EXPECT checks let the test run on, so this ends it at the first broken step instead
        // of repeating the failure through the steps left.
        if (::testing::Test::HasFailure())
            return;
    }
}

// The cross extent is the width of a vertical panel and the height of a horizontal one. A set
// value wins, then the panel's own arranged size, then the viewport. So a panel arranged at 100
// with a viewport of 80 reports 100, and 80 only before it has been arranged.
TEST(DirectItemsPanel, CrossExtentComesFromThePropertyThePanelOrItsViewport)
{
    struct Case {
        const char* name;
        Orientation orientation;
        double crossExtent;
        Size arranged;
        Size viewport;
        double expected;
    };
    // NaN stands for an extent that has not been set and is to be worked out.
    const double automatic = std::nan("");
    const Case cases[] = {
        { "explicit", Orientation::Vertical, 50, { 100, 100 }, { 80, 80 }, 50 },
        { "own width", Orientation::Vertical, automatic, { 100, 30 }, { 80, 80 }, 100 },
        { "viewport width before layout", Orientation::Vertical, automatic, { 0, 0 }, { 80, 70 }, 80 },
        { "own height across a horizontal panel", Orientation::Horizontal, automatic, { 100, 30 }, { 80, 70 }, 30 },
        { "viewport height", Orientation::Horizontal, automatic, { 0, 0 }, { 80, 70 }, 70 },
    };
    for (const Case& test : cases) {
        auto panel = std::make_shared<DirectItemsPanel>();
        panel->SetOrientation(test.orientation);
        panel->SetCrossExtent(test.crossExtent);
        panel->SetViewport(Point {}, test.viewport);
        // A width of zero marks the rows without a layout, where the viewport is the only size the
        // panel knows.
        if (test.arranged.width > 0) {
            panel->Measure(test.arranged);
            panel->Arrange(Rect { 0, 0, test.arranged.width, test.arranged.height });
        }
        EXPECT_EQ(DirectItemsPanel::GetCrossExtent(*panel), test.expected) << test.name;
    }
}

// Item extents have to be above zero, and spacing must not be negative. NaN is accepted only for
// the cross extent, where it means automatic.
TEST(DirectItemsPanel, RefusesExtentsOutsideTheirRanges)
{
    auto panel = std::make_shared<DirectItemsPanel>();
    EXPECT_ANY_THROW(panel->SetItemExtent(0));
    EXPECT_ANY_THROW(panel->SetItemExtent(std::nan("")));
    EXPECT_ANY_THROW(panel->SetCrossExtent(-1));
    EXPECT_NO_THROW(panel->SetCrossExtent(std::nan("")));
    EXPECT_ANY_THROW(panel->SetItemSpacing(-1));
}

} // namespace
} // namespace Tovalin::Testing
