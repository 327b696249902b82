/*
 * Drives a slider by keys, track presses, thumb drags and its automation peer, and checks the
 * Value that results. MakeTickedSlider gives the common range, and SliderFixture adds a window, a
 * template with track and thumb, and a fixed layout, so that pointer positions map to known
 * values. Pointer events go straight to the chosen part: a drag is a press, then moves, then a
 * release on the thumb, sharing the fixture's one pointer. Other tests cover the required track
 * part, the pseudo-classes and refused property values.
 */
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/IRangeValueProvider.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/ranges/Slider.h"
#include "tovalin/library/ranges/SliderTrack.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeInputRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Tovalin {
namespace {

// Range 0..10 with ticks every 3.
std::shared_ptr<Slider> MakeTickedSlider(bool snap = true)
{
    // The ticks fall at 0, 3, 6 and 9, so the maximum 10 is off the grid; several cases below
    // depend on that.
    auto slider = std::make_shared<Slider>();
    slider->SetMaximum(10);
    slider->SetTickFrequency(3);
    slider->SetIsSnapToTickEnabled(snap);
    return slider;
}

bool PressKey(Slider& slider, Key key)
{
    KeyboardEventArgs args(key, PhysicalKey::None, KeyModifier::None);
    slider.RaiseEvent(Control::KeyDownEvent(), args);
    return args.IsHandled();
}

// A slider at (10, 10) of a window, 200 x 20, whose template is a track with
// a 20 x 20 thumb: travel 180.
struct SliderFixture {
    std::shared_ptr<Testing::FakeInputRoot> root = Testing::FakeInputRoot::Create("window");
    std::shared_ptr<Slider> slider;
    std::shared_ptr<SliderTrack> track;
    std::shared_ptr<Thumb> thumb;
    // One pointer serves the events of a fixture, so a capture taken on the press still holds for
    // the moves that follow.
    Pointer pointer { 1, nullptr, 1, PointerType::Mouse, true };

    explicit SliderFixture(std::shared_ptr<Slider> s = MakeTickedSlider()) : slider(std::move(s))
    {
        // The builder stores the parts in the fixture, so that the tests can aim events at them
        // and read the track.
        Testing::ApplyCodeTemplate<Slider>(*slider, [this](Slider&, TemplateBuildContext& context) {
            track = std::make_shared<SliderTrack>();
            thumb = std::make_shared<Thumb>();
            thumb->SetWidth(20);
            thumb->SetHeight(20);
            track->SetThumb(thumb);
            context.RegisterPart("PART_Track", track);
            return std::static_pointer_cast<Visual>(track);
        });
        root->AddChild(slider);
        root->Arrange(Rect { 0, 0, 400, 400 });
        slider->Measure(Size { 200, 20 });
        // Placed by hand after the window's own layout pass, so this rectangle is the one that
        // counts. Value v then has the thumb's centre at window x = 20 + 18v: 20 for 0, 200 for
        // 10.
        slider->Arrange(Rect { 10, 10, 200, 20 });
    }

    // The point is in window coordinates. No hit test takes place: the caller names the target, so
    // a press on the track stays one even where the thumb lies.
    bool Raise(Visual& target, RoutedEventBase* event, Point at, PointerButton button)
    {
        PointerEventArgs args(at, button, 1, &pointer, KeyModifier::None, false, PointerPointProperties {}, 0,
            KeyModifierRoleMap {}, root.get());
        target.RaiseEvent(event, args);
        return args.IsHandled();
    }
};

TEST(Slider, SnapsToTheNearestTickOrTheMaximum)
{
    struct Case {
        const char* name;
        bool snap;
        double frequency;
        double requested;
        double expected;
    };
    // 7.4 is 1.4 from 6 and 1.6 from 9, so it goes to 6. 9.6 is 0.6 from the tick 9 but 0.4 from
    // the maximum, which counts as a stop too. With ticks every 4, 9 is 1 away from both 8 and 10,
    // and the tick wins.
    const Case cases[] = {
        { "nearest tick below", true, 3, 7.4, 6 },
        { "maximum nearer than the tick", true, 3, 9.6, 10 },
        { "half way goes to the tick", true, 4, 9, 8 },
        { "below the range", true, 3, -1, 0 },
        { "above the range", true, 3, 12, 10 },
        { "snapping off clamps only", false, 3, 7.4, 7.4 },
        { "no ticks clamps only", true, 0, 7.4, 7.4 },
        { "no ticks, above the range", true, 0, 12, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = MakeTickedSlider(c.snap);
        slider->SetTickFrequency(c.frequency);
        EXPECT_DOUBLE_EQ(slider->SnapToTick(c.requested), c.expected);
    }
}

TEST(Slider, KeysStepTheValueAndMirrorSidewaysRightToLeft)
{
    struct Case {
        const char* name;
        Orientation orientation;
        bool rightToLeft;
        Key key;
        double expected; // from 5, SmallChange 1, LargeChange 3, range 0..10
    };
    // Left and Right swap in right-to-left flow on a horizontal slider but not on a vertical one,
    // whose cases also run right to left.
    const Case cases[] = {
        { "right", Orientation::Horizontal, false, Key::Right, 6 },
        { "left", Orientation::Horizontal, false, Key::Left, 4 },
        { "right, mirrored", Orientation::Horizontal, true, Key::Right, 4 },
        { "left, mirrored", Orientation::Horizontal, true, Key::Left, 6 },
        { "up is never mirrored", Orientation::Horizontal, true, Key::Up, 6 },
        { "down is never mirrored", Orientation::Horizontal, true, Key::Down, 4 },
        { "vertical right", Orientation::Vertical, true, Key::Right, 6 },
        { "vertical left", Orientation::Vertical, true, Key::Left, 4 },
        { "page up", Orientation::Horizontal, false, Key::PageUp, 8 },
        { "page down", Orientation::Horizontal, false, Key::PageDown, 2 },
        { "home", Orientation::Horizontal, false, Key::Home, 0 },
        { "end", Orientation::Horizontal, false, Key::End, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Snapping is off so that a step of 1 stays visible instead of being pulled to a tick.
        auto slider = MakeTickedSlider(false);
        slider->SetValue(5);
        // With the default of 10 a page step from 5 would end at 0 or 10, just like Home and End.
        slider->SetLargeChange(3);
        slider->SetOrientation(c.orientation);
        if (c.rightToLeft)
            slider->SetFlowDirection(FlowDirection::RightToLeft);
        EXPECT_TRUE(PressKey(*slider, c.key));
        EXPECT_DOUBLE_EQ(slider->GetValue(), c.expected);
    }

    auto slider = MakeTickedSlider(false);
    slider->SetValue(5);
    EXPECT_FALSE(PressKey(*slider, Key::Tab)) << "other keys are left alone";
    slider->SetIsEnabled(false);
    EXPECT_FALSE(PressKey(*slider, Key::Right));
    EXPECT_EQ(slider->GetValue(), 5.0) << "a disabled slider ignores keys";
}

TEST(Slider, SnappedStepsMoveToTheNeighbouringTick)
{
    struct Case {
        const char* name;
        double from;
        Key key;
        double expected;
    };
    // A step that would snap back to where it began goes on to the next tick: 6 + 1 = 7 is nearest
    // to 6, so the value becomes 9. From 4 the plain step gives 5, whose nearest tick is 6, so it
    // needs no such help. From 9 the step reaches the maximum, a valid stop off the grid.
    const Case cases[] = {
        { "a small step up would snap back", 6, Key::Right, 9 },
        { "a small step down would snap back", 6, Key::Left, 3 },
        { "from between ticks up", 4, Key::Right, 6 },
        { "up to the maximum off the grid", 9, Key::Right, 10 },
        { "down from the maximum", 10, Key::Left, 9 },
        { "home is exact", 4, Key::Home, 0 },
        { "end is exact", 4, Key::End, 10 },
        { "nothing above the maximum", 10, Key::Right, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = MakeTickedSlider();
        // A direct write is not snapped, which is how a case can start at 4.
        slider->SetValue(c.from);
        PressKey(*slider, c.key);
        EXPECT_DOUBLE_EQ(slider->GetValue(), c.expected);
    }

    auto offGrid = MakeTickedSlider();
    offGrid->SetMinimum(1);
    offGrid->SetValue(4);
    PressKey(*offGrid, Key::Home);
    EXPECT_EQ(offGrid->GetValue(), 1.0);
}

TEST(Slider, PressingTheTrackJumpsToThePoint)
{
    struct Case {
        const char* name;
        double x; // in the window; the slider starts at 10
        PointerButton button;
        bool handled;
        double expected;
    };
    // The pressed point becomes the thumb's centre. 10 and 210 lie beyond the centre's reach of 20
    // to 200 and are held to the ends; 10 + 10 + 18 * 3.4 stands for the value 3.4, which snaps to
    // 3.
    const Case cases[] = {
        { "left end", 10, PointerButton::Left, true, 0 },
        { "right end", 210, PointerButton::Left, true, 10 },
        { "snapped to the nearest tick", 10 + 10 + 18 * 3.4, PointerButton::Left, true, 3 },
        { "secondary button", 210, PointerButton::Right, false, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderFixture f;
        f.slider->SetValue(5);
        EXPECT_EQ(f.Raise(*f.track, Visual::PointerPressedEvent(), Point { c.x, 20 }, c.button), c.handled);
        EXPECT_DOUBLE_EQ(f.slider->GetValue(), c.expected);
        EXPECT_EQ(f.pointer.GetCaptured(), nullptr) << "no drag follows";
    }

    SliderFixture disabled;
    disabled.slider->SetIsEnabled(false);
    EXPECT_FALSE(disabled.Raise(*disabled.track, Visual::PointerPressedEvent(), Point { 210, 20 }, PointerButton::Left));
    EXPECT_EQ(disabled.slider->GetValue(), 0.0);
}

TEST(Slider, ADragMovesTheValueInTickStepsWhileDragValueFollowsThePointer)
{
    SliderFixture f;
    // 18 units of travel are one unit of value.
    EXPECT_TRUE(f.Raise(*f.thumb, Visual::PointerPressedEvent(), Point { 20, 20 }, PointerButton::Left));
    EXPECT_EQ(f.slider->GetValue(), 0.0) << "a press on the thumb does not jump";
    EXPECT_TRUE(f.slider->HasPseudoClass("pressed"));
    // DragValue has a local value while a drag is under way and loses it at the end, so the tests
    // use it as the sign of one.
    EXPECT_TRUE(f.slider->HasLocalValue(Slider::DragValueProperty()));

    struct Step {
        double x;
        double dragValue;
        double value;
    };
    // The drag began at x = 20 with value 0, so DragValue is (x - 20) / 18 held to 0..10. For 92
    // that is 4, nearer to 3 than to 6; for 101 it is 4.5, half way, and goes up to 6; 400 is far
    // beyond the track and gives 10.
    const Step steps[] = { { 38, 1, 0 }, { 56, 2, 3 }, { 83, 3.5, 3 }, { 92, 4, 3 }, { 101, 4.5, 6 }, { 400, 10, 10 } };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.x);
        f.Raise(*f.thumb, Visual::PointerMovedEvent(), Point { step.x, 20 }, PointerButton::None);
        EXPECT_NEAR(f.slider->GetDragValue(), step.dragValue, 1e-9);
        EXPECT_DOUBLE_EQ(f.slider->GetValue(), step.value);
        EXPECT_DOUBLE_EQ(f.track->GetValue(), step.value) << "the track follows";
    }

    f.Raise(*f.thumb, Visual::PointerReleasedEvent(), Point { 400, 20 }, PointerButton::Left);
    EXPECT_FALSE(f.slider->HasLocalValue(Slider::DragValueProperty()));
    EXPECT_FALSE(f.slider->HasPseudoClass("pressed"));
    EXPECT_EQ(f.slider->GetValue(), 10.0);
}

TEST(Slider, ACancelledDragKeepsTheValueReached)
{
    SliderFixture f;
    f.Raise(*f.thumb, Visual::PointerPressedEvent(), Point { 20, 20 }, PointerButton::Left);
    f.Raise(*f.thumb, Visual::PointerMovedEvent(), Point { 74, 20 }, PointerButton::None);
    // Capturing the pointer elsewhere takes it from the thumb and ends the drag as a cancel. The
    // move to 74 had reached (74 - 20) / 18 = 3, and that value stays.
    ASSERT_TRUE(f.pointer.Capture(f.root.get()));
    EXPECT_EQ(f.slider->GetValue(), 3.0);
    EXPECT_FALSE(f.slider->HasLocalValue(Slider::DragValueProperty()));
    EXPECT_FALSE(f.slider->HasPseudoClass("pressed"));
}

TEST(Slider, ANewTemplateEndsTheDragState)
{
    SliderFixture f;
    f.Raise(*f.thumb, Visual::PointerPressedEvent(), Point { 20, 20 }, PointerButton::Left);
    ASSERT_TRUE(f.slider->HasLocalValue(Slider::DragValueProperty()));
    // The template is replaced in mid-drag. The fixture still owns the old track and thumb, so
    // they can be compared and sent events afterwards.
    Testing::ApplyPartsTemplate(*f.slider, { Testing::MakeCodeTemplatePart<SliderTrack>("PART_Track") });
    EXPECT_FALSE(f.slider->HasLocalValue(Slider::DragValueProperty()));
    EXPECT_FALSE(f.slider->HasPseudoClass("pressed"));
    EXPECT_NE(f.slider->GetTrack(), f.track);
    EXPECT_EQ(f.slider->GetTrack()->GetMaximum(), 10.0) << "the new track is in step";

    // A thumb still connected would take x = 200 to the value 10.
    f.Raise(*f.thumb, Visual::PointerMovedEvent(), Point { 200, 20 }, PointerButton::None);
    EXPECT_EQ(f.slider->GetValue(), 0.0) << "the old thumb's drag no longer reaches the slider";
}

TEST(Slider, KeepsItsTrackInStep)
{
    SliderFixture f;
    f.slider->SetValue(4);
    f.slider->SetOrientation(Orientation::Vertical);
    f.slider->SetMinimum(2);
    f.slider->SetMaximum(8);
    EXPECT_EQ(f.track->GetMinimum(), 2.0);
    EXPECT_EQ(f.track->GetMaximum(), 8.0);
    EXPECT_EQ(f.track->GetValue(), 4.0);
    EXPECT_EQ(f.track->GetOrientation(), Orientation::Vertical);

    double trackValueSeen = -1;
    Subscription heard = f.slider->SubscribeHandler(RangeBase::ValueChangedEvent(),
        [&](LogicalObject&, RoutedEventArgs&) { trackValueSeen = f.track->GetValue(); });
    f.slider->SetValue(7);
    EXPECT_EQ(trackValueSeen, 7.0) << "the track is in step before the event is raised";
}

TEST(Slider, RequiresATrackPart)
{
    struct Case {
        const char* name;
        std::vector<Testing::CodeTemplatePart> parts;
    };
    // A part with the right name but the wrong type fails with the same message as an absent one.
    const Case cases[] = {
        { "missing", {} },
        { "another type", { Testing::MakeCodeTemplatePart<Control>("PART_Track") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = std::make_shared<Slider>();
        EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*slider, c.parts); }),
            "Required template part is missing or has a different type: PART_Track");
    }

    auto bare = std::make_shared<Slider>();
    PointerEventArgs press(Point { 5, 5 }, PointerButton::Left);
    bare->RaiseEvent(Visual::PointerPressedEvent(), press);
    EXPECT_TRUE(press.IsHandled()) << "without a track a press is still taken";
    EXPECT_EQ(bare->GetValue(), 0.0);
}

TEST(Slider, PseudoClassesFollowOrientationAndTicks)
{
    auto slider = std::make_shared<Slider>();
    EXPECT_TRUE(slider->HasPseudoClass("horizontal"));
    EXPECT_FALSE(slider->HasPseudoClass("vertical"));
    EXPECT_TRUE(slider->GetIsFocusable());
    slider->SetOrientation(Orientation::Vertical);
    EXPECT_FALSE(slider->HasPseudoClass("horizontal"));
    EXPECT_TRUE(slider->HasPseudoClass("vertical"));

    struct Case {
        double frequency;
        TickPlacement placement;
        bool ticks;
    };
    // The ticks class needs both a frequency above zero and a placement other than None.
    const Case cases[] = { { 0, TickPlacement::Both, false }, { 5, TickPlacement::TopLeft, true },
        { 5, TickPlacement::None, false } };
    for (const Case& c : cases) {
        slider->SetTickFrequency(c.frequency);
        slider->SetTickPlacement(c.placement);
        EXPECT_EQ(slider->HasPseudoClass("ticks"), c.ticks) << c.frequency << " " << static_cast<int>(c.placement);
    }

    // An enum class can hold numbers that name no enumerator, so the setter has to refuse them
    // itself.
    EXPECT_THROW(slider->SetTickPlacement(static_cast<TickPlacement>(4)), std::invalid_argument);
    EXPECT_THROW(slider->SetTickPlacement(static_cast<TickPlacement>(-1)), std::invalid_argument);
    EXPECT_THROW(slider->SetTickFrequency(-1), std::invalid_argument);
    EXPECT_THROW(slider->SetTickFrequency(std::nan("")), std::invalid_argument);
    // Still the 5 of the last table row: the refused writes left it alone.
    EXPECT_EQ(slider->GetTickFrequency(), 5.0);
}

TEST(Slider, ItsPeerSetsTheValue)
{
    auto slider = MakeTickedSlider();
    const std::shared_ptr<AutomationPeer> peer = slider->GetAutomationPeer();
    EXPECT_EQ(static_cast<int>(peer->GetAutomationControlType()), 25);
    EXPECT_EQ(peer->GetClassName(), "Slider");
    auto* range = dynamic_cast<IRangeValueProvider*>(peer.get());
    ASSERT_NE(range, nullptr);
    EXPECT_FALSE(range->IsReadOnly());
    // 7 is between ticks and snapping is on, yet a value written through the peer is kept as it
    // is.
    range->SetValue(7);
    EXPECT_EQ(slider->GetValue(), 7.0);
}

} // namespace
} // namespace Tovalin
