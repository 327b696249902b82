/*
 * Drives a ScrollBar through its template parts and checks the value, the state and the scroll
 * events that result. Most tests build a ScrollBarFixture, which applies a code-built template and
 * lays the bar out, then raise clicks or thumb drags on the parts and compare the bar with its
 * track. A ScrollRecorder attached after the setup captures the reported events. Other tests use a
 * bare bar for sizes and visibility, or go through real pointer events and the automation peer.
 */
#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/RangeAutomationPeer.h"
#include "tovalin/library/ranges/ThumbDragEventArgs.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"

#include "tests/library/scrolling/ScrollBarTestSupport.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeInputRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::ApplyScrollBarTemplate;
using Testing::ScrollBarParts;
using Testing::ScrollRecorder;

// A vertical bar over 0..100 with a viewport of 100, laid out 200 high, so
// one unit of thumb travel is one unit of value.
struct ScrollBarFixture {
    // The template has to be applied before Layout, because a drag delta becomes a value through
    // the arranged size of the track. The viewport equals the range, so the thumb takes half of
    // the 200 high track and leaves 100 of travel for 100 units.
    explicit ScrollBarFixture(bool withLineButtons = true)
    {
        bar->SetSmallChange(5);
        bar->SetLargeChange(20);
        bar->SetViewportSize(100);
        parts = ApplyScrollBarTemplate(*bar, withLineButtons);
        Layout();
    }

    // Has to run again after a test replaces the template, since the new parts have not been
    // arranged yet.
    void Layout()
    {
        bar->Measure(Size { 12, 200 });
        bar->Arrange(Rect { 0, 0, 12, 200 });
    }

    // The start, delta and completion events share one argument type, so start and completion are
    // raised with the default delta.
    void RaiseOnThumb(RoutedEvent<Thumb, ThumbDragEventArgs>* event, Point delta = {}, bool canceled = false)
    {
        ThumbDragEventArgs args(delta, canceled);
        parts.thumb->RaiseEvent(event, args);
    }

    std::shared_ptr<ScrollBar> bar = std::make_shared<ScrollBar>();
    ScrollBarParts parts;
};

// Raises the click directly, so that a button the bar disabled still reports it.
bool ScrollBarClick(ButtonBase& button)
{
    RoutedEventArgs args;
    button.RaiseEvent(ButtonBase::ClickEvent(), args);
    // Tells whether the bar took the click, which is separate from whether the click scrolled.
    return args.IsHandled();
}

enum class ScrollBarButton { LineUp, LineDown, PageUp, PageDown };

// Returns a reference into the given parts, so the line button cases need a template built with
// line buttons; otherwise they would dereference null.
ButtonBase& ScrollBarButtonOf(const ScrollBarParts& parts, ScrollBarButton button)
{
    switch (button) {
    case ScrollBarButton::LineUp:
        return *parts.lineUp;
    case ScrollBarButton::LineDown:
        return *parts.lineDown;
    case ScrollBarButton::PageUp:
        return *parts.decrease;
    case ScrollBarButton::PageDown:
        // Leaves the switch for the return at the end, so that the function returns a button on
        // each path.
        break;
    }
    return *parts.increase;
}

struct ScrollBarClickCase {
    const char* name;
    ScrollBarButton button;
    ScrollBarIndicatorMode mode;
    bool enabled;
    double start;
    double expectedValue;
    // Empty when the click must not report a scroll at all.
    std::optional<ScrollEventType> expectedEvent;
};

// The steps come from the fixture: 5 for a line and 20 for a page. From 2, a line up would give -3
// and is clamped to 0. At 100, a page down would give 120, so the value stays at 100, yet the
// event is still reported. Line clicks do nothing while the bar is compact, has no indicator or is
// disabled, whereas a page click still works while it is compact.
const ScrollBarClickCase kScrollBarClickCases[] = {
    { "line up", ScrollBarButton::LineUp, ScrollBarIndicatorMode::MouseIndicator, true, 50, 45, ScrollEventType::SmallDecrement },
    { "line down", ScrollBarButton::LineDown, ScrollBarIndicatorMode::MouseIndicator, true, 50, 55, ScrollEventType::SmallIncrement },
    { "page up", ScrollBarButton::PageUp, ScrollBarIndicatorMode::MouseIndicator, true, 50, 30, ScrollEventType::LargeDecrement },
    { "page down", ScrollBarButton::PageDown, ScrollBarIndicatorMode::MouseIndicator, true, 50, 70, ScrollEventType::LargeIncrement },
    { "page down at the maximum", ScrollBarButton::PageDown, ScrollBarIndicatorMode::MouseIndicator, true, 100, 100, ScrollEventType::LargeIncrement },
    { "line up clamped at the minimum", ScrollBarButton::LineUp, ScrollBarIndicatorMode::MouseIndicator, true, 2, 0, ScrollEventType::SmallDecrement },
    { "line down while compact", ScrollBarButton::LineDown, ScrollBarIndicatorMode::TouchIndicator, true, 50, 50, std::nullopt },
    { "line up without indicator", ScrollBarButton::LineUp, ScrollBarIndicatorMode::None, true, 50, 50, std::nullopt },
    { "line down on a disabled bar", ScrollBarButton::LineDown, ScrollBarIndicatorMode::MouseIndicator, false, 50, 50, std::nullopt },
    { "page down while compact", ScrollBarButton::PageDown, ScrollBarIndicatorMode::TouchIndicator, true, 50, 70, ScrollEventType::LargeIncrement },
};

TEST(ScrollBar, LineAndPageClicksStepTheValueAndReportScroll)
{
    for (const ScrollBarClickCase& c : kScrollBarClickCases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps the mode, enabled state and value of one row out of the
        // next.
        ScrollBarFixture fixture;
        ScrollBar& bar = *fixture.bar;
        bar.SetIndicatorMode(c.mode);
        bar.SetIsEnabled(c.enabled);
        bar.SetValue(c.start);
        // Attached after the start value is set, so the entries can come from the click alone.
        ScrollRecorder recorder(bar);

        // The click counts as handled even in the rows where the bar ignores it.
        EXPECT_TRUE(ScrollBarClick(ScrollBarButtonOf(fixture.parts, c.button)));
        EXPECT_DOUBLE_EQ(bar.GetValue(), c.expectedValue);
        // The track has to agree with the bar, or the thumb would show a different position from
        // the value.
        EXPECT_DOUBLE_EQ(fixture.parts.track->GetValue(), c.expectedValue);
        if (!c.expectedEvent) {
            EXPECT_TRUE(recorder.entries.empty());
            continue;
        }
        ASSERT_EQ(recorder.entries.size(), 1u);
        EXPECT_EQ(recorder.entries[0].type, *c.expectedEvent);
        EXPECT_DOUBLE_EQ(recorder.entries[0].newValue, c.expectedValue);
    }
}

// Follows one drag from start to end. The value goes from 20 to 30 with the first delta; the
// second would reach 230 and is clamped to 100. The end repeats the final value.
TEST(ScrollBar, ThumbDragReportsEachDeltaAndTheEnd)
{
    ScrollBarFixture fixture;
    ScrollBar& bar = *fixture.bar;
    bar.SetValue(20);
    ScrollRecorder recorder(bar);

    fixture.RaiseOnThumb(Thumb::DragStartedEvent());
    EXPECT_TRUE(bar.GetIsInteracting());
    EXPECT_TRUE(bar.HasPseudoClass("pressed"));
    fixture.RaiseOnThumb(Thumb::DragDeltaEvent(), Point { 0, 10 });
    fixture.RaiseOnThumb(Thumb::DragDeltaEvent(), Point { 0, 200 });
    // A delta that runs into the maximum does not end the interaction; that takes the completed
    // event.
    EXPECT_TRUE(bar.GetIsInteracting());
    fixture.RaiseOnThumb(Thumb::DragCompletedEvent());
    EXPECT_FALSE(bar.GetIsInteracting());
    EXPECT_FALSE(bar.HasPseudoClass("pressed"));

    // Two deltas and the end make three entries, so the start of a drag reports no scroll of its
    // own.
    ASSERT_EQ(recorder.entries.size(), 3u);
    EXPECT_EQ(recorder.entries[0].type, ScrollEventType::ThumbTrack);
    EXPECT_DOUBLE_EQ(recorder.entries[0].newValue, 30);
    EXPECT_EQ(recorder.entries[1].type, ScrollEventType::ThumbTrack);
    EXPECT_DOUBLE_EQ(recorder.entries[1].newValue, 100);
    EXPECT_EQ(recorder.entries[2].type, ScrollEventType::EndScroll);
    EXPECT_DOUBLE_EQ(recorder.entries[2].newValue, 100);
    EXPECT_DOUBLE_EQ(bar.GetValue(), 100);
}

// The drag writes the bar's value as a current value: a local value stays
// the source and takes the dragged value.
TEST(ScrollBar, ThumbDragKeepsTheValueSource)
{
    ScrollBarFixture fixture;
    ScrollBar& bar = *fixture.bar;
    bar.SetValue(20);
    // No start event comes first: a delta by itself already moves the value, here from 20 to 35.
    fixture.RaiseOnThumb(Thumb::DragDeltaEvent(), Point { 0, 15 });
    EXPECT_DOUBLE_EQ(bar.GetValue(), 35);
    EXPECT_TRUE(bar.HasLocalValue(RangeBase::ValueProperty()));
}

// Changes the range, value, viewport and orientation after the template is applied, so the track
// can have the new values only if the bar passes later changes on.
TEST(ScrollBar, KeepsTheTrackInStepWithItsRange)
{
    ScrollBarFixture fixture;
    ScrollBar& bar = *fixture.bar;
    Track& track = *fixture.parts.track;
    bar.SetMinimum(10);
    bar.SetMaximum(60);
    bar.SetValue(40);
    bar.SetViewportSize(25);
    bar.SetOrientation(Orientation::Horizontal);
    EXPECT_EQ(track.GetMinimum(), 10);
    EXPECT_EQ(track.GetMaximum(), 60);
    EXPECT_EQ(track.GetValue(), 40);
    EXPECT_EQ(track.GetViewportSize(), 25);
    EXPECT_EQ(track.GetOrientation(), Orientation::Horizontal);

    // Raising the minimum above the current value of 40 pushes the value up to 50, and the track
    // must receive the corrected value as well.
    bar.SetMinimum(50);
    EXPECT_EQ(bar.GetValue(), 50);
    EXPECT_EQ(track.GetValue(), 50);
}

// One combination of settings with the look it should give. Expanded and compact are separate
// flags because both are false without an indicator.
struct ScrollBarStateCase {
    const char* name;
    ScrollBarIndicatorMode mode;
    bool autoHide;
    bool pointerOver;
    bool enabled;
    bool expectedExpanded;
    bool expectedCompact;
    bool expectedLineButtonsActive;
};

// Touch mode is compact until the pointer is over the bar or auto-hide is off, while mouse mode is
// expanded even with the pointer away. Disabling the bar leaves it expanded but turns its line
// buttons off, so the last column is not just a copy of the expanded one.
const ScrollBarStateCase kScrollBarStateCases[] = {
    { "no indicator", ScrollBarIndicatorMode::None, true, true, true, false, false, false },
    { "touch, away", ScrollBarIndicatorMode::TouchIndicator, true, false, true, false, true, false },
    { "touch, pointed at", ScrollBarIndicatorMode::TouchIndicator, true, true, true, true, false, true },
    { "touch without auto-hide", ScrollBarIndicatorMode::TouchIndicator, false, false, true, true, false, true },
    { "mouse", ScrollBarIndicatorMode::MouseIndicator, true, false, true, true, false, true },
    { "mouse, disabled", ScrollBarIndicatorMode::MouseIndicator, true, false, false, true, false, false },
};

TEST(ScrollBar, IndicatorModeDecidesCompactOrExpanded)
{
    for (const ScrollBarStateCase& c : kScrollBarStateCases) {
        SCOPED_TRACE(c.name);
        ScrollBarFixture fixture;
        ScrollBar& bar = *fixture.bar;
        bar.SetIndicatorMode(c.mode);
        bar.SetIsAutoHideEnabled(c.autoHide);
        bar.SetIsEnabled(c.enabled);
        // Setting the pseudo-class by hand stands in for a pointer that enters or leaves the bar.
        bar.SetPseudoClass("pointerover", c.pointerOver);

        const bool noIndicator = c.mode == ScrollBarIndicatorMode::None;
        EXPECT_EQ(bar.GetIsExpanded(), c.expectedExpanded);
        EXPECT_EQ(bar.HasPseudoClass("expanded"), c.expectedExpanded);
        EXPECT_EQ(bar.HasPseudoClass("compact"), c.expectedCompact);
        EXPECT_EQ(bar.HasPseudoClass("noindicator"), noIndicator);
        // The thumb carries the same state classes as the bar, so that its own styling can follow
        // the mode.
        const Thumb& thumb = *fixture.parts.thumb;
        EXPECT_EQ(thumb.HasPseudoClass("expanded"), c.expectedExpanded);
        EXPECT_EQ(thumb.HasPseudoClass("compact"), c.expectedCompact);
        EXPECT_EQ(thumb.HasPseudoClass("noindicator"), noIndicator);
        for (const ButtonBase* button : { fixture.parts.lineUp.get(), fixture.parts.lineDown.get() }) {
            // Inactive line buttons remain visible elements with an opacity of 0. They are also
            // disabled and closed to hit testing, so an unseen button cannot be clicked by the
            // pointer.
            EXPECT_TRUE(button->GetIsVisible());
            EXPECT_EQ(button->GetValue<double>(Visual::OpacityProperty()), c.expectedLineButtonsActive ? 1.0 : 0.0);
            EXPECT_EQ(button->GetIsHitTestVisible(), c.expectedLineButtonsActive);
            EXPECT_EQ(button->GetIsEnabled(), c.expectedLineButtonsActive);
            EXPECT_EQ(button->HasPseudoClass("hidden"), !c.expectedLineButtonsActive);
        }
    }
}

// A drag holds the bar expanded after the pointer has left it. Once the drag completes with the
// pointer still away, nothing keeps it expanded and it falls back to compact.
TEST(ScrollBar, TouchIndicatorStaysExpandedWhileDragging)
{
    ScrollBarFixture fixture;
    ScrollBar& bar = *fixture.bar;
    bar.SetIndicatorMode(ScrollBarIndicatorMode::TouchIndicator);
    EXPECT_TRUE(bar.HasPseudoClass("compact"));

    bar.SetPseudoClass("pointerover", true);
    EXPECT_TRUE(bar.HasPseudoClass("expanded"));
    fixture.RaiseOnThumb(Thumb::DragStartedEvent());
    // The pointer leaves in the middle of the drag; without the running interaction, this alone
    // would make the bar compact.
    bar.SetPseudoClass("pointerover", false);
    EXPECT_TRUE(bar.HasPseudoClass("expanded"));
    EXPECT_TRUE(bar.GetIsExpanded());

    fixture.RaiseOnThumb(Thumb::DragCompletedEvent());
    EXPECT_TRUE(bar.HasPseudoClass("compact"));
    EXPECT_FALSE(bar.HasPseudoClass("expanded"));
    EXPECT_FALSE(bar.GetIsExpanded());
}

// The thumb's own template learns the bar's state as soon as it is applied,
// and its root follows the bar from then on.
TEST(ScrollBar, MirrorsItsStateOntoTheThumbsTemplateRoot)
{
    ScrollBarFixture fixture;
    ScrollBar& bar = *fixture.bar;
    // Set before the thumb gets its template, so the root can be compact at first only if the bar
    // hands over state that it already had.
    bar.SetIndicatorMode(ScrollBarIndicatorMode::TouchIndicator);
    std::shared_ptr<Panel> root;
    Testing::ApplyCodeTemplate<Thumb>(*fixture.parts.thumb, [&root](Thumb&, TemplateBuildContext&) {
        root = std::make_shared<Panel>();
        return std::static_pointer_cast<Visual>(root);
    });
    // A null root would mean that the template callback had not run during the call, and the
    // checks below would dereference it.
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->HasPseudoClass("compact"));
    EXPECT_FALSE(root->HasPseudoClass("pressed"));

    bar.SetPseudoClass("pointerover", true);
    EXPECT_TRUE(root->HasPseudoClass("expanded"));
    EXPECT_FALSE(root->HasPseudoClass("compact"));
    fixture.RaiseOnThumb(Thumb::DragStartedEvent());
    EXPECT_TRUE(root->HasPseudoClass("pressed"));
    fixture.RaiseOnThumb(Thumb::DragCompletedEvent());
    EXPECT_FALSE(root->HasPseudoClass("pressed"));

    // The mirroring covers the disabled state too, not just the classes of the indicator mode.
    bar.SetIsEnabled(false);
    EXPECT_TRUE(root->HasPseudoClass("disabled"));
    bar.SetIndicatorMode(ScrollBarIndicatorMode::None);
    EXPECT_TRUE(root->HasPseudoClass("noindicator"));
    EXPECT_FALSE(root->HasPseudoClass("expanded"));
}

// The bar owns the size across its scrolling axis and leaves the one along it open. A vertical bar
// sets its width and minimum width to the expanded size; a horizontal bar does so with its height.
TEST(ScrollBar, TakesTheExpandedThicknessAcrossItsAxis)
{
    auto bar = std::make_shared<ScrollBar>();
    // Applying the template overrides this width with the expanded size of 12.
    bar->SetWidth(50);
    Testing::ApplyScrollBarTemplate(*bar);
    EXPECT_EQ(bar->GetWidth(), 12);
    EXPECT_EQ(bar->GetMinWidth(), 12);
    // NaN stands for a length that is not set, which leaves the height to layout.
    EXPECT_TRUE(std::isnan(bar->GetHeight()));
    EXPECT_EQ(bar->GetMinHeight(), 0);

    // Makes the measure valid first, so that the later check proves the size change invalidated
    // it.
    bar->Measure(Size { 100, 100 });
    bar->SetExpandedSize(16);
    EXPECT_EQ(bar->GetWidth(), 16);
    EXPECT_EQ(bar->GetMinWidth(), 16);
    EXPECT_FALSE(bar->IsMeasureValid());

    // Turning the bar moves the thickness of 16 over to the height. The width goes back to NaN
    // with a minimum of 0, and not to the 50 set at the start.
    bar->SetOrientation(Orientation::Horizontal);
    EXPECT_TRUE(std::isnan(bar->GetWidth()));
    EXPECT_EQ(bar->GetMinWidth(), 0);
    EXPECT_EQ(bar->GetHeight(), 16);
    EXPECT_EQ(bar->GetMinHeight(), 16);
    EXPECT_TRUE(bar->HasPseudoClass("horizontal"));
    EXPECT_FALSE(bar->HasPseudoClass("vertical"));
}

TEST(ScrollBar, RefusesNegativeOrNaNSizes)
{
    auto bar = std::make_shared<ScrollBar>();
    EXPECT_THROW(bar->SetExpandedSize(-1), std::invalid_argument);
    EXPECT_THROW(bar->SetCompactSize(std::nan("")), std::invalid_argument);
    EXPECT_THROW(bar->SetViewportSize(-1), std::invalid_argument);
    // Infinity is accepted, so a throw here would fail the test; only negative and NaN sizes are
    // refused.
    bar->SetExpandedSize(std::numeric_limits<double>::infinity());
    // The refused NaN has left the earlier compact size in place.
    EXPECT_EQ(bar->GetCompactSize(), 6);
}

struct ScrollBarVisibilityCase {
    ScrollBarVisibility visibility;
    double maximum;
    bool expectedVisible;
};

// Auto shows the bar only when there is a range to scroll: a maximum of 0 leaves none, while 10
// does. Visible ignores the range, and both Hidden and Disabled hide the bar even though it could
// scroll.
TEST(ScrollBar, VisibilityFollowsItsSettingAndRange)
{
    const ScrollBarVisibilityCase cases[] = {
        { ScrollBarVisibility::Visible, 0, true },
        { ScrollBarVisibility::Auto, 0, false },
        { ScrollBarVisibility::Auto, 10, true },
        { ScrollBarVisibility::Hidden, 10, false },
        { ScrollBarVisibility::Disabled, 10, false },
    };
    for (const ScrollBarVisibilityCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.visibility));
        auto bar = std::make_shared<ScrollBar>();
        bar->SetMaximum(c.maximum);
        bar->SetScrollBarVisibility(c.visibility);
        EXPECT_EQ(bar->GetIsVisible(), c.expectedVisible);
    }

    // The loop sets the range before the setting. Here the range changes while Auto is already in
    // force, so visibility has to be worked out again on each change of the maximum.
    auto bar = std::make_shared<ScrollBar>();
    bar->SetScrollBarVisibility(ScrollBarVisibility::Auto);
    bar->SetMaximum(0);
    EXPECT_FALSE(bar->GetIsVisible());
    bar->SetMaximum(1);
    EXPECT_TRUE(bar->GetIsVisible());
}

// A template without a track is an error, raised while the template is being applied, and its
// message has to name the missing part.
TEST(ScrollBar, TemplateWithoutTrackFails)
{
    auto bar = std::make_shared<ScrollBar>();
    const std::string message = Testing::ExceptionMessageOf<std::logic_error>(
        [&] { Testing::ApplyScrollBarTemplate(*bar, true, false); });
    EXPECT_NE(message.find("PART_Track"), std::string::npos) << message;
}

TEST(ScrollBar, AReplacedTemplatesPartsNoLongerScroll)
{
    ScrollBarFixture fixture;
    ScrollBar& bar = *fixture.bar;
    bar.SetValue(50);
    // This copy shares ownership of the old parts, so they stay alive for the events below after
    // the bar has let go of them.
    const ScrollBarParts old = fixture.parts;
    fixture.parts = ApplyScrollBarTemplate(bar);
    fixture.Layout();

    ScrollBarClick(*old.increase);
    ScrollBarClick(*old.lineDown);
    ThumbDragEventArgs drag(Point { 0, 10 }, false);
    old.thumb->RaiseEvent(Thumb::DragDeltaEvent(), drag);
    // A change of the old track's value must not flow back either; a binding left in place would
    // pull the bar to 0.
    old.track->SetValue(0);
    EXPECT_EQ(bar.GetValue(), 50);

    // The new parts work from the untouched value: 50 plus a page of 20 gives 70.
    ScrollBarClick(*fixture.parts.increase);
    EXPECT_EQ(bar.GetValue(), 70);
    EXPECT_EQ(fixture.parts.track->GetValue(), 70);
}

// Line buttons are optional parts. Paging up at 0 is clamped and stays there, and a drag of 30
// then moves the value to 30, so the rest of the bar works without them.
TEST(ScrollBar, WithoutLineButtonsStillPagesAndDrags)
{
    ScrollBarFixture fixture(false);
    ScrollBar& bar = *fixture.bar;
    ScrollBarClick(*fixture.parts.decrease);
    EXPECT_EQ(bar.GetValue(), 0);
    fixture.RaiseOnThumb(Thumb::DragDeltaEvent(), Point { 0, 30 });
    EXPECT_EQ(bar.GetValue(), 30);
}

// The whole chain from pointer input: the thumb reports the drag, the track
// turns it into a value, the bar copies it and reports the scroll.
TEST(ScrollBar, PointerDragOfTheThumbScrolls)
{
    auto root = Testing::FakeInputRoot::Create("window");
    auto bar = std::make_shared<ScrollBar>();
    bar->SetViewportSize(100);
    root->AddChild(bar);
    const ScrollBarParts parts = ApplyScrollBarTemplate(*bar);
    root->Arrange(Rect { 0, 0, 200, 400 });
    // The bar is laid out by hand after the root, which gives it the same 12 by 200 slot as the
    // fixture whatever the root assigned.
    bar->Measure(Size { 12, 200 });
    bar->Arrange(Rect { 0, 0, 12, 200 });
    ScrollRecorder recorder(*bar);
    Pointer pointer { 1, nullptr, 1, PointerType::Mouse, true };
    // Raises each event on the thumb itself, so no hit testing takes part in the test.
    auto raise = [&](RoutedEventBase* event, Point at, PointerButton button) {
        PointerEventArgs args(at, button, 1, &pointer, KeyModifier::None, false, PointerPointProperties {}, 0,
            KeyModifierRoleMap {}, root.get());
        parts.thumb->RaiseEvent(event, args);
    };

    // The pointer goes down at 20, moves to 45 and comes back to 40. With one unit of value per
    // unit of travel, that gives 45 - 20 = 25 and then 40 - 20 = 20.
    raise(Visual::PointerPressedEvent(), Point { 6, 20 }, PointerButton::Left);
    EXPECT_TRUE(bar->GetIsInteracting());
    raise(Visual::PointerMovedEvent(), Point { 6, 45 }, PointerButton::None);
    raise(Visual::PointerMovedEvent(), Point { 6, 40 }, PointerButton::None);
    raise(Visual::PointerReleasedEvent(), Point { 6, 40 }, PointerButton::Left);

    EXPECT_FALSE(bar->GetIsInteracting());
    EXPECT_DOUBLE_EQ(bar->GetValue(), 20);
    // The release happens where the last move ended, so it adds an end event and no further track
    // event.
    ASSERT_EQ(recorder.entries.size(), 3u);
    EXPECT_EQ(recorder.entries[0].type, ScrollEventType::ThumbTrack);
    EXPECT_DOUBLE_EQ(recorder.entries[0].newValue, 25);
    EXPECT_EQ(recorder.entries[1].type, ScrollEventType::ThumbTrack);
    EXPECT_DOUBLE_EQ(recorder.entries[1].newValue, 20);
    EXPECT_EQ(recorder.entries[2].type, ScrollEventType::EndScroll);
}

// A value written through the peer takes the same way as one set on the bar, so it has to show up
// in both the bar and its track.
TEST(ScrollBar, ItsPeerIsAWritableRangePeerOfTheScrollBarType)
{
    ScrollBarFixture fixture;
    auto peer = std::dynamic_pointer_cast<RangeAutomationPeer>(fixture.bar->GetAutomationPeer());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::ScrollBar);
    EXPECT_EQ(peer->GetClassName(), "ScrollBar");
    EXPECT_FALSE(peer->IsReadOnly());
    peer->SetValue(30);
    EXPECT_EQ(fixture.bar->GetValue(), 30);
    EXPECT_EQ(fixture.parts.track->GetValue(), 30);
}

} // namespace
} // namespace Tovalin
