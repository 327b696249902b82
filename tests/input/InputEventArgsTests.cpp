#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/DragDrop.h"
#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/SelectionInput.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

// A top level placed on a virtual screen: points move between two such
// roots through their screen origins.
class ScreenRoot : public Visual, public Testing::InertVisualRoot, public IInputRoot {
public:
    static std::shared_ptr<ScreenRoot> Create(Point screenOrigin)
    {
        auto root = std::make_shared<ScreenRoot>();
        root->origin = screenOrigin;
        root->AttachToVisualRoot(root.get());
        return root;
    }

    ~ScreenRoot() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }

    Visual* GetRootElement() const override { return const_cast<ScreenRoot*>(this); }
    Control* GetRootControl() const override { return nullptr; }
    FocusManager* GetFocusManager() const override { return nullptr; }
    AccessKeyManager* GetAccessKeyManager() const override { return nullptr; }
    bool TranslatePointToRoot(const IInputRoot& other, Point point, Point& result) const override
    {
        const auto* screen = dynamic_cast<const ScreenRoot*>(&other);
        if (screen == nullptr)
            return false;
        result = Point{point.x + origin.x - screen->origin.x, point.y + origin.y - screen->origin.y};
        return true;
    }

    Point origin;
};

std::shared_ptr<Visual> AddArrangedChild(Visual& parent, Rect rect)
{
    auto child = std::make_shared<Visual>();
    parent.AddVisualChild(child);
    child->Measure(Size{rect.width, rect.height});
    child->Arrange(rect);
    return child;
}

PointerEventArgs PointerEventIn(IInputRoot* root, Point position)
{
    return PointerEventArgs(position, PointerButton::None, 0, nullptr, KeyModifier::None, false, {}, 0,
        WindowsKeyModifierRoles, root);
}

TEST(PointerEventArgs, PositionMapsIntoAVisualOfThisRootOrOfAnotherRootOnTheScreen)
{
    auto window = ScreenRoot::Create(Point{100, 100});
    auto popup = ScreenRoot::Create(Point{300, 200});
    auto inWindow = AddArrangedChild(*window, Rect{10, 20, 50, 50});
    auto inPopup = AddArrangedChild(*popup, Rect{5, 5, 50, 50});
    const PointerEventArgs args = PointerEventIn(window.get(), Point{250, 150});

    EXPECT_EQ(args.GetPosition(), (Point{250, 150}));
    EXPECT_EQ(args.GetPosition(*inWindow), (Point{240, 130}));
    // Window (250, 150) is screen (350, 250), popup (50, 50), then the child's (45, 45).
    EXPECT_EQ(args.GetPosition(*inPopup), (Point{45, 45}));

    const Visual detached;
    EXPECT_EQ(args.GetPosition(detached), (Point{250, 150}));
    // Without an input root the position is taken as the visual's root coordinates.
    EXPECT_EQ(PointerEventIn(nullptr, Point{250, 150}).GetPosition(*inPopup), (Point{245, 145}));
}

// Evaluates the selection tests inside a raise, where the routed event is known.
struct SelectionAnswers {
    bool range = false;
    bool toggle = false;
    bool trigger = false;
};

SelectionAnswers AnswersDuring(const RoutedEventBase* routedEvent, RoutedEventArgs& args)
{
    Control target;
    SelectionAnswers answers;
    target.AddHandler(routedEvent, [&answers](LogicalObject&, RoutedEventArgs& raised) {
        answers = {IsRangeSelectionModifier(raised), IsToggleSelectionModifier(raised), IsSelectionTrigger(raised)};
    });
    target.RaiseEvent(routedEvent, args);
    return answers;
}

TEST(SelectionInput, KeyEventsToggleWithThePrimaryModifierAndTriggerOnEnterOrSpaceDown)
{
    constexpr auto Ctrl = KeyModifier::Control;
    constexpr auto Shift = KeyModifier::Shift;
    constexpr auto Alt = KeyModifier::Alt;
    struct Case {
        const char* name;
        bool down;
        Key key;
        KeyModifiers modifiers;
        KeyModifierRoleMap roles;
        bool range;
        bool toggle;
        bool trigger;
    };
    const KeyModifierRoleMap noPrimary{0, 0, 0, 0, 0};
    const Case cases[] = {
        {"plain Enter down", true, Key::Enter, 0, WindowsKeyModifierRoles, false, false, true},
        {"Space up", false, Key::Space, 0, WindowsKeyModifierRoles, false, false, false},
        {"Shift+Space down", true, Key::Space, Shift, WindowsKeyModifierRoles, true, false, true},
        {"Ctrl+A", true, Key::A, Ctrl, WindowsKeyModifierRoles, false, true, false},
        {"Ctrl+Shift+A", true, Key::A, Ctrl | Shift, WindowsKeyModifierRoles, true, true, false},
        {"Ctrl+Alt+A", true, Key::A, Ctrl | Alt, WindowsKeyModifierRoles, false, false, false},
        {"no primary modifier on the platform", true, Key::A, 0, noPrimary, false, false, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        KeyboardEventArgs args(entry.key, PhysicalKey::None, entry.modifiers, false, {}, entry.roles);
        const SelectionAnswers answers =
            AnswersDuring(entry.down ? Control::KeyDownEvent() : Control::KeyUpEvent(), args);
        EXPECT_EQ(answers.range, entry.range);
        EXPECT_EQ(answers.toggle, entry.toggle);
        EXPECT_EQ(answers.trigger, entry.trigger);
    }
}

TEST(SelectionInput, MiceSelectOnPressAndTouchOrPenOnALeftRelease)
{
    Pointer mouse(1, nullptr, 1, PointerType::Mouse, true);
    Pointer touch(2, nullptr, 1, PointerType::Touch, true);
    Pointer pen(3, nullptr, 1, PointerType::Pen, true);
    struct Case {
        const char* name;
        Pointer* pointer;
        bool press;
        PointerButton button;
        bool trigger;
    };
    const Case cases[] = {
        {"mouse left press", &mouse, true, PointerButton::Left, true},
        {"mouse right press", &mouse, true, PointerButton::Right, true},
        {"mouse middle press", &mouse, true, PointerButton::Middle, false},
        {"mouse release", &mouse, false, PointerButton::Left, false},
        {"no pointer, left press", nullptr, true, PointerButton::Left, true},
        {"touch press", &touch, true, PointerButton::Left, false},
        {"touch left release", &touch, false, PointerButton::Left, true},
        {"pen right release", &pen, false, PointerButton::Right, false},
        {"pen left release", &pen, false, PointerButton::Left, true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        PointerEventArgs args(Point{}, entry.button, 0, entry.pointer, KeyModifier::Shift, false, {}, 0,
            WindowsKeyModifierRoles, nullptr);
        const SelectionAnswers answers =
            AnswersDuring(entry.press ? Visual::PointerPressedEvent() : Visual::PointerReleasedEvent(), args);
        EXPECT_EQ(answers.trigger, entry.trigger);
        EXPECT_TRUE(answers.range);
        EXPECT_FALSE(answers.toggle);
    }
    // Other argument types answer false throughout.
    TapGestureEventArgs tap;
    const SelectionAnswers answers = AnswersDuring(Visual::TappedEvent(), tap);
    EXPECT_FALSE(answers.range || answers.toggle || answers.trigger);
}

TEST(GestureEventArgs, ATapHasNoPhaseAndOneContactWhateverItIsGiven)
{
    GestureEventFields fields;
    fields.gestureId = 9;
    fields.state = 3;
    fields.contactCount = 4;
    const TapGestureEventArgs tap(fields, 2);
    EXPECT_EQ(tap.GetState(), 0);
    EXPECT_EQ(tap.GetContactCount(), 1);
    EXPECT_EQ(tap.GetTapCount(), 2);
    EXPECT_EQ(tap.GetGestureId(), 9u);
}

TEST(DragDrop, AllowDropIsAnInheritedAttachedPropertyThatDefaultsToFalse)
{
    const auto& property = DragDrop::AllowDropProperty();
    EXPECT_EQ(&DragDrop::AllowDropProperty(), &property);
    EXPECT_STREQ(property.QualifiedName(), "Tovalin::DragDrop.AllowDrop");
    EXPECT_TRUE(property.Flags().Inherits);

    auto parent = std::make_shared<Visual>();
    auto child = std::make_shared<Visual>();
    parent->AddLogicalChild(child);
    EXPECT_FALSE(DragDrop::GetAllowDrop(*child));
    DragDrop::SetAllowDrop(*parent, true);
    EXPECT_TRUE(DragDrop::GetAllowDrop(*parent));
    EXPECT_TRUE(DragDrop::GetAllowDrop(*child));
}

TEST(Pointer, DefaultDeviceIdsHandlesAndPointerIdsAreStoredAsOne)
{
    const Pointer pointer(0, nullptr, -3, PointerType::Pen, false);
    EXPECT_EQ(pointer.GetDeviceId(), 1);
    EXPECT_EQ(pointer.GetDeviceHandle(), reinterpret_cast<InputDeviceHandle>(std::uintptr_t{1}));
    EXPECT_EQ(pointer.GetPointerId(), 1);
    EXPECT_EQ(pointer.GetType(), PointerType::Pen);
}

} // namespace
} // namespace Tovalin
