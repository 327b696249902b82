/*
 * Drives a scroll viewer with wheel, key and pan events and checks both the resulting offset and
 * whether the event was marked handled. The handled flag matters as much as the offset: input that
 * moves nothing must stay unhandled so that an enclosing viewer can use it. Small helpers build
 * the event arguments, raise them on a target and return that flag; wheel and key events are
 * mostly raised on the content, so they have to travel up to the viewer. The arithmetic for wheel
 * distances and snap points is also tested alone through static functions, without any layout.
 * Tests that set an offset lay the viewer out first, because offsets are clamped to the range the
 * layout yields.
 */
#include "ScrollViewerTestSupport.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/ScrollInputEventArgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tovalin::Testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Content that offers regular snap points on both axes.
class SnappingContent : public SizedContent, public IScrollSnapPointsInfo {
public:
    using SizedContent::SizedContent;

    // First offset and interval, so points lie at 0, 100, 200 and so on.
    RegularSnapPoints points { 0.0, 100.0 };
    bool offers = true;

    bool TryGetRegularSnapPoints(Orientation, ScrollSnapPointsAlignment, RegularSnapPoints& result) const override
    {
        // The result is filled in even when nothing is offered, so a viewer that ignored the
        // return value would snap and fail the "no points" case.
        result = points;
        return offers;
    }
};

// An items panel of one fixed size that offers the same snap points.
class SnappingPanel : public Panel, public IScrollSnapPointsInfo {
public:
    bool TryGetRegularSnapPoints(Orientation, ScrollSnapPointsAlignment, RegularSnapPoints& result) const override
    {
        result = RegularSnapPoints { 0.0, 100.0 };
        return true;
    }

protected:
    // The size ignores both the available space and any children, so the panel needs no items to
    // give a 300 high viewport a range of 700.
    Size MeasureOverride(Size) override { return Size { 100.0, 1000.0 }; }
};

bool RaiseWheel(Visual& target, Point delta, bool inPixels)
{
    ScrollInputEvent input;
    input.deltaX = delta.x;
    input.deltaY = delta.y;
    // A unit of 1 marks the deltas as pixels, 0 as wheel notches.
    input.deltaUnit = inPixels ? 1 : 0;
    ScrollInputEventArgs args(input);
    target.RaiseEvent(Visual::ScrollEvent(), args);
    return args.IsHandled();
}

bool RaisePan(Visual& target, GestureState phase, Point translation = {}, std::int32_t sourceKind = 0)
{
    GestureEventFields fields;
    fields.sourceKind = sourceKind;
    // The event fields carry the phase as a plain integer, hence the cast.
    fields.state = static_cast<std::int32_t>(phase);
    ManipulationDelta delta;
    // The step is marked as translation alone, so no other component of the delta is announced as
    // changed.
    delta.changedComponents = ManipulationComponents::Translate;
    delta.deltaTranslation = translation;
    ManipulationGestureEventArgs args(fields, delta);
    target.RaiseEvent(Visual::ManipulationEvent(), args);
    return args.IsHandled();
}

TEST(ScrollViewerInput, WheelNotchesScrollAShareOfTheViewport)
{
    struct Case {
        double delta;
        bool inPixels;
        double viewport;
        double pixels;
    };
    // A notch is 15 % of the viewport, but at least 48, rounded to whole pixels and multiplied by
    // the delta: 600 gives 90, and half a notch 45. The total is capped at the viewport: three
    // notches over 100 would be 144 and become 100. Over 100.5 the result is 100, since rounding
    // up to 101 would pass the viewport. An empty or negative viewport gives 0.
    const Case cases[] = {
        { 1.0, false, 300.0, 48.0 }, // 15 % is 45, under the floor
        { 1.0, false, 600.0, 90.0 },
        { 1.0, false, 330.0, 50.0 }, // 49.5 rounds away from zero
        { -1.0, false, 600.0, -90.0 },
        { 3.0, false, 100.0, 100.0 }, // never past a whole viewport
        { -3.0, false, 100.5, -100.0 },
        { 0.5, false, 600.0, 45.0 },
        { 0.0, false, 300.0, 0.0 },
        { 1.0, false, 0.0, 0.0 },
        { 1.0, false, -10.0, 0.0 },
        { -30.0, true, 300.0, -30.0 }, // pixels pass through
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta << (c.inPixels ? " px" : " notches") << " over " << c.viewport);
        EXPECT_EQ(ScrollViewer::WheelDeltaToPixels(c.delta, c.inPixels, c.viewport), c.pixels);
    }
}

TEST(ScrollViewerInput, WheelScrollsTowardsTheStartForADeltaAwayFromTheUser)
{
    struct Case {
        const char* name;
        ScrollBarVisibility horizontal;
        ScrollBarVisibility vertical;
        Point start;
        Point delta;
        bool inPixels;
        Point expected;
        bool handled;
    };
    // A positive delta lowers the offset: a notch over 300 is 48, so 100 becomes 52, or 148 the
    // other way. From 690 the move to 738 stops at 700 and still counts as handled. When the
    // vertical axis scrolls, a delta on both axes moves y alone, so x stays 50; when it is
    // disabled, the vertical wheel moves x instead.
    const Case cases[] = {
        { "notch away", ScrollBarVisibility::Disabled, ScrollBarVisibility::Auto, { 0.0, 100.0 }, { 0.0, 1.0 }, false,
            { 0.0, 52.0 }, true },
        { "notch towards", ScrollBarVisibility::Disabled, ScrollBarVisibility::Auto, { 0.0, 100.0 }, { 0.0, -1.0 }, false,
            { 0.0, 148.0 }, true },
        { "at the start", ScrollBarVisibility::Disabled, ScrollBarVisibility::Auto, { 0.0, 0.0 }, { 0.0, 1.0 }, false,
            { 0.0, 0.0 }, false },
        { "clamped at the end", ScrollBarVisibility::Disabled, ScrollBarVisibility::Auto, { 0.0, 690.0 }, { 0.0, -1.0 }, false,
            { 0.0, 700.0 }, true },
        { "pixels", ScrollBarVisibility::Disabled, ScrollBarVisibility::Auto, { 0.0, 0.0 }, { 0.0, -30.0 }, true,
            { 0.0, 30.0 }, true },
        { "x ignored while y scrolls", ScrollBarVisibility::Auto, ScrollBarVisibility::Auto, { 50.0, 100.0 },
            { -1.0, 1.0 }, false, { 50.0, 52.0 }, true },
        { "vertical wheel, horizontal viewer", ScrollBarVisibility::Auto, ScrollBarVisibility::Disabled, { 0.0, 0.0 },
            { 0.0, -1.0 }, false, { 48.0, 0.0 }, true },
        { "tilt wheel", ScrollBarVisibility::Auto, ScrollBarVisibility::Auto, { 0.0, 0.0 }, { -1.0, 0.0 }, false,
            { 48.0, 0.0 }, true },
        { "no delta", ScrollBarVisibility::Auto, ScrollBarVisibility::Auto, { 10.0, 10.0 }, { 0.0, 0.0 }, false,
            { 10.0, 10.0 }, false },
        { "nothing scrolls", ScrollBarVisibility::Disabled, ScrollBarVisibility::Disabled, { 0.0, 0.0 }, { 0.0, -1.0 },
            false, { 0.0, 0.0 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewerFixture fixture(Size { 1000.0, 1000.0 });
        fixture.viewer->SetHorizontalScrollBarVisibility(c.horizontal);
        fixture.viewer->SetVerticalScrollBarVisibility(c.vertical);
        fixture.Layout(Size { 300.0, 300.0 });
        fixture.viewer->SetOffset(c.start);

        // Raised on the content, as if the pointer were over it, so the viewer sees the event only
        // through routing.
        EXPECT_EQ(RaiseWheel(*fixture.content, c.delta, c.inPixels), c.handled);
        EXPECT_EQ(fixture.viewer->GetOffset(), c.expected);
    }
}

// The inner viewer at its end leaves the event to the outer one.
TEST(ScrollViewerInput, WheelOverAnInnerViewerAtItsEndScrollsTheOuterViewer)
{
    auto inner = std::make_shared<ScrollViewerFixture>(Size { 100.0, 1000.0 });
    ScrollViewerFixture outer(Size {});
    // Replaces the empty content the fixture was built with, so that the inner viewer sits inside
    // the outer one.
    outer.viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(inner->viewer)));
    outer.viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Hidden);
    // The fixed height gives both viewers room to scroll: the inner one has 1000 - 400 = 600, the
    // outer one 400 - 300 = 100.
    inner->viewer->SetHeight(400.0);
    outer.Layout(Size { 200.0, 300.0 });
    // The offset of 1000 is clamped to 600. The assertion stops the test if the inner viewer is
    // not at its end, since the next notch would then prove nothing.
    inner->viewer->SetOffset(Point { 0.0, 1000.0 });
    ASSERT_EQ(inner->viewer->GetOffset(), (Point { 0.0, 600.0 }));

    EXPECT_TRUE(RaiseWheel(*inner->content, Point { 0.0, -1.0 }, false));
    EXPECT_EQ(inner->viewer->GetOffset(), (Point { 0.0, 600.0 }));
    // The outer viewer measures the notch by its own viewport: 15 % of 300 is 45, raised to 48.
    EXPECT_EQ(outer.viewer->GetOffset(), (Point { 0.0, 48.0 }));

    // With room again the inner viewer takes the notch itself.
    EXPECT_TRUE(RaiseWheel(*inner->content, Point { 0.0, 1.0 }, false));
    // Here the inner viewport counts: 15 % of 400 is 60, so 600 becomes 540. The outer viewer
    // stays at 48 because the event was already handled.
    EXPECT_EQ(inner->viewer->GetOffset(), (Point { 0.0, 540.0 }));
    EXPECT_EQ(outer.viewer->GetOffset(), (Point { 0.0, 48.0 }));
}

bool RaiseKey(Visual& target, Key key, KeyModifiers modifiers = KeyModifier::None)
{
    KeyboardEventArgs args(key, PhysicalKey::None, modifiers, false);
    target.RaiseEvent(Control::KeyDownEvent(), args);
    return args.IsHandled();
}

// The keys scroll as on the desktop; one that moves nothing goes on, to an
// enclosing viewer or to focus navigation.
TEST(ScrollViewerInput, KeysScrollByALineAPageOrToTheEnds)
{
    // Short names keep the table rows on one line.
    constexpr ScrollBarVisibility Auto = ScrollBarVisibility::Auto;
    constexpr ScrollBarVisibility Off = ScrollBarVisibility::Disabled;
    struct Case {
        const char* name;
        ScrollBarVisibility horizontal;
        Point start;
        Key key;
        KeyModifiers modifiers;
        Point expected;
        bool handled;
    };
    // A line is 16 and a page is the viewport's 300: from 100, Down gives 116 and PageDown 400.
    // From 600, PageDown stops at 700 and is handled; from 700 it moves nothing and is not.
    // Control does not change End, while Shift makes the viewer leave PageDown alone.
    const Case cases[] = {
        { "down", Off, { 0, 100 }, Key::Down, KeyModifier::None, { 0, 116 }, true },
        { "up", Off, { 0, 100 }, Key::Up, KeyModifier::None, { 0, 84 }, true },
        { "up at the start", Off, { 0, 0 }, Key::Up, KeyModifier::None, { 0, 0 }, false },
        { "page down", Off, { 0, 100 }, Key::PageDown, KeyModifier::None, { 0, 400 }, true },
        { "page down near the end", Off, { 0, 600 }, Key::PageDown, KeyModifier::None, { 0, 700 }, true },
        { "page down at the end", Off, { 0, 700 }, Key::PageDown, KeyModifier::None, { 0, 700 }, false },
        { "page up", Off, { 0, 100 }, Key::PageUp, KeyModifier::None, { 0, 0 }, true },
        { "end", Off, { 0, 100 }, Key::End, KeyModifier::None, { 0, 700 }, true },
        { "home", Off, { 0, 100 }, Key::Home, KeyModifier::None, { 0, 0 }, true },
        { "ctrl+end", Off, { 0, 0 }, Key::End, KeyModifier::Control, { 0, 700 }, true },
        { "shift+page down is not ours", Off, { 0, 0 }, Key::PageDown, KeyModifier::Shift, { 0, 0 }, false },
        { "right without a horizontal axis", Off, { 0, 0 }, Key::Right, KeyModifier::None, { 0, 0 }, false },
        { "right", Auto, { 0, 0 }, Key::Right, KeyModifier::None, { 16, 0 }, true },
        { "letters are not ours", Off, { 0, 0 }, Key::A, KeyModifier::None, { 0, 0 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewerFixture fixture(Size { 1000.0, 1000.0 });
        // The vertical visibility keeps its default, which has to allow scrolling for the vertical
        // rows to hold.
        fixture.viewer->SetHorizontalScrollBarVisibility(c.horizontal);
        fixture.Layout(Size { 300.0, 300.0 });
        fixture.viewer->SetOffset(c.start);

        EXPECT_EQ(RaiseKey(*fixture.content, c.key, c.modifiers), c.handled);
        EXPECT_EQ(fixture.viewer->GetOffset(), c.expected);
    }
}

TEST(ScrollViewerInput, TouchPanningIsOfferedWhileEnabled)
{
    ScrollViewer viewer;
    // Masking with Translate looks at that one flag, so the test does not depend on which other
    // components the viewer enables.
    EXPECT_NE(viewer.GetEnabledManipulationComponents() & ManipulationComponents::Translate, ManipulationComponents::None);
    viewer.SetIsTouchScrollEnabled(false);
    EXPECT_EQ(viewer.GetEnabledManipulationComponents() & ManipulationComponents::Translate, ManipulationComponents::None);
}

TEST(ScrollViewerInput, PanStepsMoveTheContentWithTheFinger)
{
    struct Case {
        const char* name;
        bool touchEnabled;
        std::int32_t sourceKind;
        ScrollBarVisibility horizontal;
        Point start;
        Point translation;
        Point expected;
        bool handled;
    };
    // The content follows the finger, so the offset moves against the translation: 100 - (-40) is
    // 140. Unlike the wheel, one step moves both axes, from (50, 100) by (-30, 40) to (80, 60). A
    // step that would lead below 0 changes nothing and stays unhandled, as does a gesture with
    // source kind 1.
    const Case cases[] = {
        { "up", true, 0, ScrollBarVisibility::Disabled, { 0.0, 100.0 }, { 0.0, -40.0 }, { 0.0, 140.0 }, true },
        { "disabled axis ignored", true, 0, ScrollBarVisibility::Disabled, { 0.0, 100.0 }, { -30.0, 40.0 }, { 0.0, 60.0 },
            true },
        { "both axes", true, 0, ScrollBarVisibility::Auto, { 50.0, 100.0 }, { -30.0, 40.0 }, { 80.0, 60.0 }, true },
        { "at the start", true, 0, ScrollBarVisibility::Disabled, { 0.0, 0.0 }, { 0.0, 40.0 }, { 0.0, 0.0 }, false },
        { "touch scrolling off", false, 0, ScrollBarVisibility::Disabled, { 0.0, 100.0 }, { 0.0, -40.0 }, { 0.0, 100.0 },
            false },
        { "platform gesture", true, 1, ScrollBarVisibility::Disabled, { 0.0, 100.0 }, { 0.0, -40.0 }, { 0.0, 100.0 },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewerFixture fixture(Size { 1000.0, 1000.0 });
        fixture.viewer->SetHorizontalScrollBarVisibility(c.horizontal);
        fixture.viewer->SetIsTouchScrollEnabled(c.touchEnabled);
        fixture.Layout(Size { 300.0, 300.0 });
        fixture.viewer->SetOffset(c.start);

        // The pan has to be started before its steps. The result of the start is ignored because
        // the handled column is about the step.
        RaisePan(*fixture.viewer, GestureState::Started, {}, c.sourceKind);
        EXPECT_EQ(RaisePan(*fixture.viewer, GestureState::Delta, c.translation, c.sourceKind), c.handled);
        EXPECT_EQ(fixture.viewer->GetOffset(), c.expected);
    }
}

TEST(ScrollViewerInput, SnapAxisOffsetSettlesOnTheRightSnapPoint)
{
    struct Case {
        const char* name;
        ScrollSnapPointsType type;
        ScrollSnapPointsAlignment alignment;
        RegularSnapPoints points;
        double current;
        // The offset at which the pan began; it limits the single-step type.
        double start;
        double viewport;
        double max;
        double expected;
    };
    const RegularSnapPoints every100 { 0.0, 100.0 };
    // Near compares the offset itself with the points: 149 goes to 100 and 150 to 200, or to the
    // maximum if that is 180. Center compares the middle of the viewport: 40 + 100 = 140 is
    // nearest to 100, which gives offset 0. Far compares the end: 130 + 250 = 380 goes to 400, so
    // the offset is 150. Centring 10 in a viewport of 260 would give 100 - 130 = -30, which is
    // clamped to 0.
    const Case cases[] = {
        { "mandatory below half", ScrollSnapPointsType::Mandatory, ScrollSnapPointsAlignment::Near, every100, 149.0, 0.0,
            300.0, 1000.0, 100.0 },
        { "mandatory half way", ScrollSnapPointsType::Mandatory, ScrollSnapPointsAlignment::Near, every100, 150.0, 0.0,
            300.0, 1000.0, 200.0 },
        { "mandatory past the end", ScrollSnapPointsType::Mandatory, ScrollSnapPointsAlignment::Near, every100, 150.0, 0.0,
            300.0, 180.0, 180.0 },
        { "optional close", ScrollSnapPointsType::Optional, ScrollSnapPointsAlignment::Near, every100, 105.0, 0.0, 300.0,
            1000.0, 100.0 },
        { "optional far", ScrollSnapPointsType::Optional, ScrollSnapPointsAlignment::Near, every100, 130.0, 0.0, 300.0,
            1000.0, 130.0 },
        { "optional small interval", ScrollSnapPointsType::Optional, ScrollSnapPointsAlignment::Near, { 0.0, 5.0 }, 11.0,
            0.0, 300.0, 1000.0, 10.0 },
        { "single step limit", ScrollSnapPointsType::MandatorySingle, ScrollSnapPointsAlignment::Near, every100, 340.0, 0.0,
            300.0, 1000.0, 100.0 },
        { "single step back", ScrollSnapPointsType::MandatorySingle, ScrollSnapPointsAlignment::Near, every100, 40.0, 500.0,
            300.0, 1000.0, 400.0 },
        { "center", ScrollSnapPointsType::Mandatory, ScrollSnapPointsAlignment::Center, every100, 40.0, 0.0, 200.0, 1000.0,
            0.0 },
        { "far", ScrollSnapPointsType::Mandatory, ScrollSnapPointsAlignment::Far, { 0.0, 100.0 }, 130.0, 0.0, 250.0,
            1000.0, 150.0 },
        { "before the first", ScrollSnapPointsType::Mandatory, ScrollSnapPointsAlignment::Center, every100, 10.0, 0.0,
            260.0, 1000.0, 0.0 },
        { "none", ScrollSnapPointsType::None, ScrollSnapPointsAlignment::Near, every100, 149.0, 0.0, 300.0, 1000.0, 149.0 },
        { "zero interval", ScrollSnapPointsType::Mandatory, ScrollSnapPointsAlignment::Near, { 0.0, 0.0 }, 149.0, 0.0,
            300.0, 1000.0, 149.0 },
        { "NaN first offset", ScrollSnapPointsType::Mandatory, ScrollSnapPointsAlignment::Near, { kNaN, 100.0 }, 149.0, 0.0,
            300.0, 1000.0, 149.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Optional snapping moves only to a near point: 105 goes to 100 but 130 stays. A single
        // step goes at most one interval from the start: 340 from 0 gives 100, and 40 from 500
        // gives 400. With no snapping, a zero interval or a NaN first offset, the current offset
        // comes back unchanged.
        EXPECT_EQ(ScrollViewer::SnapAxisOffset(c.type, c.alignment, c.points, c.current, c.start, c.viewport, c.max),
            c.expected);
    }
}

// The start of the pan limits a single-step snap, so it must still be known
// when the pan completes.
TEST(ScrollViewerInput, ACompletedPanSettlesOnTheContentsSnapPoints)
{
    struct Case {
        const char* name;
        ScrollSnapPointsType type;
        bool offers;
        bool throughItemsPanel;
        double panBy;
        double expected;
        bool handled;
    };
    // The handled column is about the completion alone. At 300 the pan has already reached a
    // point, so completing it moves nothing and stays unhandled, although the step before it
    // scrolled.
    const Case cases[] = {
        { "mandatory", ScrollSnapPointsType::Mandatory, true, false, 340.0, 300.0, true },
        { "single step", ScrollSnapPointsType::MandatorySingle, true, false, 340.0, 100.0, true },
        { "items panel", ScrollSnapPointsType::Mandatory, true, true, 340.0, 300.0, true },
        { "already on a point", ScrollSnapPointsType::Mandatory, true, false, 300.0, 300.0, false },
        { "no points", ScrollSnapPointsType::Mandatory, false, false, 340.0, 340.0, false },
        { "no snapping", ScrollSnapPointsType::None, true, false, 340.0, 340.0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand because the shared fixture fixes the content to a plain sized control,
        // which offers no snap points.
        auto viewer = std::make_shared<ScrollViewer>();
        std::shared_ptr<Visual> content;
        if (c.throughItemsPanel) {
            // The snap points belong to the panel inside the presenter, so the viewer has to look
            // past its direct content to find them.
            auto items = std::make_shared<ItemsPresenter>();
            items->SetItemsPanel(std::make_shared<SnappingPanel>());
            content = items;
        } else {
            auto snapping = std::make_shared<SnappingContent>(Size { 100.0, 1000.0 });
            snapping->offers = c.offers;
            content = snapping;
        }
        viewer->SetContent(ContentValue(content));
        std::shared_ptr<ScrollViewerTestRoot> root;
        ApplyScrollViewerTemplate(*viewer, root);
        viewer->SetVerticalSnapPointsType(c.type);
        viewer->Measure(Size { 200.0, 300.0 });
        viewer->Arrange(Rect { 0.0, 0.0, 200.0, 300.0 });

        RaisePan(*viewer, GestureState::Started);
        // Panning by -340 scrolls forward to 340. Completion then settles on 300, or on 100 for a
        // single step counted from the start at 0.
        RaisePan(*viewer, GestureState::Delta, Point { 0.0, -c.panBy });
        EXPECT_EQ(RaisePan(*viewer, GestureState::Completed), c.handled);
        EXPECT_EQ(viewer->GetOffset(), (Point { 0.0, c.expected }));

        // Snapping only follows a pan this viewer saw start.
        viewer->SetOffset(Point { 0.0, 340.0 });
        EXPECT_FALSE(RaisePan(*viewer, GestureState::Completed));
        EXPECT_EQ(viewer->GetOffset(), (Point { 0.0, 340.0 }));
    }
}

TEST(ScrollViewerInput, SnapPointSettingsOutsideTheirValuesAreRefused)
{
    ScrollViewer viewer;
    // Set to a known value first, so the read after the refused change can show that the old value
    // was kept.
    viewer.SetVerticalSnapPointsType(ScrollSnapPointsType::Mandatory);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                  [&] { viewer.SetVerticalSnapPointsType(static_cast<ScrollSnapPointsType>(4)); }),
        "Property value failed validation.");
    EXPECT_EQ(viewer.GetVerticalSnapPointsType(), ScrollSnapPointsType::Mandatory);
    // The casts produce values outside the enumerations, above the range here and below it in the
    // last check, so validation has to cover both ends.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                  [&] { viewer.SetHorizontalSnapPointsAlignment(static_cast<ScrollSnapPointsAlignment>(3)); }),
        "Property value failed validation.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                  [&] { viewer.SetHorizontalSnapPointsType(static_cast<ScrollSnapPointsType>(-1)); }),
        "Property value failed validation.");
}

} // namespace
} // namespace Tovalin::Testing
