#include "tests/support/FakeInputRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/FocusNavigation.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/tree/ElementReference.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Moves focus to any element that can take it and records how.
class NavigationTestFocus final : public FocusManager {
public:
    bool Focus(Control* element, std::int32_t navigationMethod, KeyModifiers) override
    {
        if (element == nullptr || !CanFocus(element))
            return false;
        methods.push_back(navigationMethod);
        focused = ElementReference(element);
        return true;
    }
    Control* GetFocusedElement() const override { return static_cast<Control*>(focused.ResolveIfAlive()); }

    ElementReference focused;
    std::vector<std::int32_t> methods;
};

class OverridingControl final : public Control, public IKeyboardNavigationOverride {
public:
    NavigationOverrideResult Navigate(const NavigationRequest& request) override
    {
        origins.push_back(request.origin);
        return answer;
    }

    NavigationOverrideResult answer;
    std::vector<std::int32_t> origins;
};

// A window whose content is a plain, unfocusable control; elements are named.
class FocusNavigationTest : public ::testing::Test {
protected:
    FocusNavigationTest()
    {
        content = std::make_shared<Control>();
        root->AddChild(content);
    }

    std::shared_ptr<Control> Add(const std::string& name, Visual* parent = nullptr, bool focusable = true)
    {
        auto control = std::make_shared<Control>();
        control->SetIsFocusable(focusable);
        (parent != nullptr ? parent : content.get())->AddChild(control);
        elements[name] = control.get();
        return control;
    }

    std::shared_ptr<Control> AddContainer(const std::string& name, KeyboardNavigationMode mode,
        Visual* parent = nullptr, bool focusable = false)
    {
        auto container = Add(name, parent, focusable);
        KeyboardNavigation::SetTabNavigation(*container, mode);
        return container;
    }

    void FocusOn(const std::string& name) { focus.focused = ElementReference(elements.at(name)); }

    std::string FocusedName() const
    {
        for (const auto& [name, element] : elements) {
            if (element == focus.GetFocusedElement())
                return name;
        }
        return "(none)";
    }

    bool Press(Key key, KeyModifiers modifiers = KeyModifier::None)
    {
        KeyboardEventArgs args(key, PhysicalKey::None, modifiers);
        const bool moved = FocusNavigation::HandleKeyDown(args, content.get(), focus);
        EXPECT_EQ(moved, args.IsHandled());
        return moved;
    }

    // The names focused by successive presses of the key.
    std::vector<std::string> PressRepeatedly(Key key, int count, KeyModifiers modifiers = KeyModifier::None)
    {
        std::vector<std::string> visited;
        for (int press = 0; press < count; ++press) {
            Press(key, modifiers);
            visited.push_back(FocusedName());
        }
        return visited;
    }

    std::shared_ptr<Testing::FakeInputRoot> root = Testing::FakeInputRoot::Create("window");
    std::shared_ptr<Control> content;
    NavigationTestFocus focus;
    std::map<std::string, Control*> elements;
};

using Names = std::vector<std::string>;

TEST_F(FocusNavigationTest, TabVisitsStopsByTabIndexThenTreeOrderAndWraps)
{
    const std::map<std::string, std::int32_t> tabIndices { { "A", 2 }, { "B", 0 }, { "C", 1 }, { "D", 0 } };
    for (const auto& [name, tabIndex] : tabIndices)
        KeyboardNavigation::SetTabIndex(*Add(name), tabIndex);

    EXPECT_EQ(PressRepeatedly(Key::Tab, 5), (Names { "B", "D", "C", "A", "B" }));
    EXPECT_EQ(PressRepeatedly(Key::Tab, 2, KeyModifier::Shift), (Names { "A", "C" }));
    // Ctrl does not stop Shift+Tab from going backwards.
    EXPECT_EQ(PressRepeatedly(Key::Tab, 1, KeyModifier::Shift | KeyModifier::Control), (Names { "D" }));
    EXPECT_EQ(focus.methods.back(), NavigationMethod::Tab);
}

TEST_F(FocusNavigationTest, TabIndexRejectsNegativeValues)
{
    auto control = Add("A");
    EXPECT_ANY_THROW(KeyboardNavigation::SetTabIndex(*control, -1));
    EXPECT_EQ(KeyboardNavigation::GetTabIndex(*control), 0);
}

TEST_F(FocusNavigationTest, SkipsElementsThatAreNotTabStopsOrCannotTakeFocus)
{
    Add("A");
    KeyboardNavigation::SetIsTabStop(*Add("NotStop"), false);
    Add("Unfocusable", nullptr, false);
    Add("Hidden")->SetIsVisible(false);
    Add("B");
    EXPECT_EQ(PressRepeatedly(Key::Tab, 3), (Names { "A", "B", "A" }));
}

TEST_F(FocusNavigationTest, KeysWithoutNavigationMeaningAndHandledEventsAreLeftAlone)
{
    Add("A");
    Add("B");
    FocusOn("A");
    EXPECT_FALSE(Press(Key::Enter));
    EXPECT_FALSE(Press(Key::PageDown));
    KeyboardEventArgs handled(Key::Tab, PhysicalKey::None, KeyModifier::None);
    handled.SetHandled(true);
    EXPECT_FALSE(FocusNavigation::HandleKeyDown(handled, content.get(), focus));
    KeyboardEventArgs rootless(Key::Tab, PhysicalKey::None, KeyModifier::None);
    EXPECT_FALSE(FocusNavigation::HandleKeyDown(rootless, nullptr, focus));
    EXPECT_FALSE(rootless.IsHandled());
    EXPECT_EQ(FocusedName(), "A");
}

TEST_F(FocusNavigationTest, ContainerModesShapeTheTabOrder)
{
    struct Case {
        KeyboardNavigationMode mode;
        bool containerIsTabStop;
        std::string start;
        KeyModifiers modifiers;
        Names expected;
        bool lastPressHandled;
    };
    const Case cases[] = {
        // Cycle wraps inside the container, both ways.
        { KeyboardNavigationMode::Cycle, false, "In1", KeyModifier::None, { "In2", "In1", "In2" }, true },
        { KeyboardNavigationMode::Cycle, false, "In1", KeyModifier::Shift, { "In2", "In1" }, true },
        // Contained stops at its ends and the key stays unhandled.
        { KeyboardNavigationMode::Contained, false, "In1", KeyModifier::None, { "In2", "In2" }, false },
        { KeyboardNavigationMode::Contained, false, "In2", KeyModifier::Shift, { "In1", "In1" }, false },
        // From outside, None hides its children; from inside, Tab leaves it.
        { KeyboardNavigationMode::None, false, "Before", KeyModifier::None, { "After", "Before" }, true },
        { KeyboardNavigationMode::None, false, "In1", KeyModifier::None, { "After" }, true },
        { KeyboardNavigationMode::None, false, "In2", KeyModifier::Shift, { "Before" }, true },
        // A Local container that is no tab stop hides its children.
        { KeyboardNavigationMode::Local, false, "Before", KeyModifier::None, { "After", "Before" }, true },
        // One that is a stop is entered from itself and left after its last element.
        { KeyboardNavigationMode::Local, true, "Before", KeyModifier::None,
            { "Box", "In1", "In2", "After", "Before" }, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(test.mode)) + " from " + test.start);
        content->RemoveAllChildren();
        elements.clear();
        Add("Before");
        auto box = AddContainer("Box", test.mode, nullptr, test.containerIsTabStop);
        Add("In1", box.get());
        Add("In2", box.get());
        Add("After");
        FocusOn(test.start);

        Names visited;
        bool handled = false;
        for (std::size_t press = 0; press < test.expected.size(); ++press) {
            handled = Press(Key::Tab, test.modifiers);
            visited.push_back(FocusedName());
        }
        EXPECT_EQ(visited, test.expected);
        EXPECT_EQ(handled, test.lastPressHandled);
    }
}

// A mode outside the known ones is stored; Tab from inside its control
// follows the top-level order, and containers further out are not asked.
TEST_F(FocusNavigationTest, AnUnknownModeActsAsContinueButEndsTheContainerSearch)
{
    auto outer = AddContainer("Outer", KeyboardNavigationMode::Contained);
    Add("X", outer.get());
    auto odd = AddContainer("Odd", static_cast<KeyboardNavigationMode>(9), outer.get());
    Add("A", odd.get());
    Add("B", odd.get());
    Add("Z");
    FocusOn("A");

    EXPECT_EQ(PressRepeatedly(Key::Tab, 4), (Names { "B", "Z", "X", "A" }));
    FocusOn("Z");
    EXPECT_EQ(PressRepeatedly(Key::Tab, 3, KeyModifier::Shift), (Names { "B", "A", "X" }));
}

TEST_F(FocusNavigationTest, OnceContainerIsOneStopThatRemembersItsLastFocusedElement)
{
    Add("Before");
    auto group = AddContainer("Group", KeyboardNavigationMode::Once);
    Add("In1", group.get());
    Add("In2", group.get());
    Add("After");
    FocusOn("Before");

    EXPECT_EQ(PressRepeatedly(Key::Tab, 3), (Names { "In1", "After", "Before" }));
    // An arrow key moves inside; the next Tab still leaves the group.
    FocusOn("In2");
    EXPECT_EQ(PressRepeatedly(Key::Tab, 1), (Names { "After" }));
    // Tab into the group focused In1 last time; that is the element it remembers.
    EXPECT_EQ(PressRepeatedly(Key::Tab, 2, KeyModifier::Shift), (Names { "In1", "Before" }));

    // A remembered element that can no longer take focus gives way to the first stop.
    FocusOn("Before");
    KeyboardNavigation::SetTabOnceActiveElement(*group,
        std::static_pointer_cast<Control>(elements.at("In2")->GetSharedSelf()));
    EXPECT_EQ(PressRepeatedly(Key::Tab, 1), (Names { "In2" }));
    elements.at("In2")->SetIsEnabled(false);
    FocusOn("Before");
    EXPECT_EQ(PressRepeatedly(Key::Tab, 1), (Names { "In1" }));
}

TEST_F(FocusNavigationTest, NavigationOverridesSteerTabAndArrows)
{
    Add("Before");
    auto list = std::make_shared<OverridingControl>();
    list->SetIsFocusable(true);
    // As a list is: one stop in the window's order.
    KeyboardNavigation::SetTabNavigation(*list, KeyboardNavigationMode::Once);
    content->AddChild(list);
    elements["List"] = list.get();
    Add("Item1", list.get());
    Add("Item2", list.get());
    Add("After");

    // Tab entering the list from outside asks it with origin 2; its target wins.
    list->answer = { true, elements.at("Item2") };
    FocusOn("Before");
    EXPECT_TRUE(Press(Key::Tab));
    EXPECT_EQ(FocusedName(), "Item2");
    EXPECT_EQ(list->origins, (std::vector<std::int32_t> { NavigationOrigin::EnteringOverride }));

    // From inside, origin 0; handled without a target leaves the list.
    list->origins.clear();
    list->answer = { true, nullptr };
    EXPECT_TRUE(Press(Key::Tab));
    EXPECT_EQ(FocusedName(), "After");
    EXPECT_EQ(list->origins, (std::vector<std::int32_t> { NavigationOrigin::ContainingOverride }));

    // Directional: handled without a target consumes the key, focus stays.
    FocusOn("Item1");
    EXPECT_TRUE(Press(Key::Down));
    EXPECT_EQ(FocusedName(), "Item1");
    // Unhandled: ordinary navigation goes on, and Tab leaves the list.
    list->answer = { false, nullptr };
    EXPECT_TRUE(Press(Key::Tab));
    EXPECT_EQ(FocusedName(), "After");
}

TEST_F(FocusNavigationTest, WithNothingFocusedArrowsHomeAndEndReachTheEnds)
{
    struct Case {
        Key key;
        std::string expected;
    };
    const Case cases[] = {
        { Key::Right, "A" }, { Key::Down, "A" }, { Key::Home, "A" },
        { Key::Left, "C" }, { Key::Up, "C" }, { Key::End, "C" },
    };
    Add("A");
    Add("B");
    Add("C");
    Add("Off", nullptr, false);
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.key));
        focus.focused.Reset();
        EXPECT_TRUE(Press(test.key));
        EXPECT_EQ(FocusedName(), test.expected);
        EXPECT_EQ(focus.methods.back(), NavigationMethod::Directional);
    }
    // Home and End with focus: the ends other than the focused element.
    FocusOn("B");
    EXPECT_TRUE(Press(Key::End));
    EXPECT_EQ(FocusedName(), "C");
    EXPECT_TRUE(Press(Key::Home));
    EXPECT_EQ(FocusedName(), "A");
}

class DirectionalNavigationTest : public FocusNavigationTest {
protected:
    std::shared_ptr<Control> Place(const std::string& name, Rect bounds)
    {
        auto control = Add(name);
        control->Measure(Size { bounds.width, bounds.height });
        control->Arrange(bounds);
        return control;
    }
};

TEST_F(DirectionalNavigationTest, ArrowsPickTheNearestElementPreferringCrossAxisOverlap)
{
    content->Measure(Size { 2000, 2000 });
    content->Arrange(Rect { 0, 0, 2000, 2000 });
    Place("Current", Rect { 100, 100, 50, 50 });
    // Right: overlaps vertically but lies 900 units farther than Near.
    Place("FarInLine", Rect { 1050, 100, 50, 50 });
    Place("NearBelowLine", Rect { 160, 300, 50, 50 });
    Place("Left", Rect { 0, 110, 40, 20 });
    Place("Above", Rect { 100, 0, 50, 40 });
    Place("Below", Rect { 100, 220, 50, 50 });
    // Overlapping the current element: never a candidate.
    Place("Overlapping", Rect { 120, 120, 10, 10 });

    struct Case {
        Key key;
        std::string expected;
    };
    const Case cases[] = {
        { Key::Right, "FarInLine" }, { Key::Left, "Left" }, { Key::Up, "Above" }, { Key::Down, "Below" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.key));
        FocusOn("Current");
        EXPECT_TRUE(Press(test.key));
        EXPECT_EQ(FocusedName(), test.expected);
    }
    // Beyond about 1000 units the overlapping candidate loses its advantage.
    elements.at("FarInLine")->Arrange(Rect { 1200, 100, 50, 50 });
    FocusOn("Current");
    EXPECT_TRUE(Press(Key::Right));
    EXPECT_EQ(FocusedName(), "NearBelowLine");
}

TEST_F(DirectionalNavigationTest, ExplicitTargetWinsAndNothingInTheDirectionLeavesTheKeyUnhandled)
{
    content->Measure(Size { 500, 500 });
    content->Arrange(Rect { 0, 0, 500, 500 });
    auto current = Place("Current", Rect { 0, 0, 50, 50 });
    auto target = Place("Target", Rect { 300, 300, 50, 50 });
    Place("Near", Rect { 60, 0, 50, 50 });
    KeyboardNavigation::SetControl(*current, KeyboardNavigation::RightNavigationTargetProperty(), target);
    FocusOn("Current");
    EXPECT_TRUE(Press(Key::Right));
    EXPECT_EQ(FocusedName(), "Target");
    // Nothing lies left of the element at the left edge.
    FocusOn("Current");
    EXPECT_FALSE(Press(Key::Left));
    EXPECT_EQ(FocusedName(), "Current");
    // A target that cannot take focus gives way to the geometric search.
    target->SetIsEnabled(false);
    EXPECT_TRUE(Press(Key::Right));
    EXPECT_EQ(FocusedName(), "Near");
}

} // namespace
} // namespace Tovalin
