/*
 * Checks how a control turns its size settings, margin, alignment and the visual root's scale into
 * a desired size and an arranged rectangle. Measure comes first and fixes the desired size, which
 * Arrange then places in a slot; the probe control notes what its overrides receive, so both ends
 * can be compared. Tables of named cases run through a loop with a fresh control per case, while
 * small subclasses disturb a pass midway by dropping an owner, switching rounding off or editing
 * layout inputs. Rounding needs a root that supplies a scale, so those tests attach before
 * measuring and detach at the end.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/platform/Thickness.h"

#include "ControlTestSupport.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::ProbeControl;
using Testing::ScaledVisualRoot;


// The horizontal size properties of a case; the vertical ones keep their defaults.
struct WidthSettings {
    // NaN stands for no explicit width, leaving the content and limits to decide. Cases list
    // values in this order and may stop early: { 100, 150 } sets width and minimum and leaves the
    // maximum infinite.
    double width = kNaN;
    double minWidth = 0.0;
    double maxWidth = kInfinity;
};

// Writes all four values, defaults included, so a case is fully described by its row. Call it
// before Measure, which reads them.
void Apply(Control& control, const WidthSettings& settings, const Thickness& margin)
{
    control.SetWidth(settings.width);
    control.SetMinWidth(settings.minWidth);
    control.SetMaxWidth(settings.maxWidth);
    control.SetMargin(margin);
}

// The comparison allows a few units in the last place, which absorbs division by a scale, and
// treats infinity as equal to itself. The unlimited case relies on the latter.
void ExpectSize(const Size& actual, const Size& expected)
{
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

// Edges are checked one by one so that a failure shows which of them moved.
void ExpectRect(const Rect& actual, const Rect& expected)
{
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

// Drops its own last owner from inside its measure override.
class SelfReleasingControl : public Control {
public:
    // Points at the test's own shared_ptr, not at a copy. It must be set before Measure, because
    // the override uses it without a null check.
    std::shared_ptr<SelfReleasingControl>* owner = nullptr;

protected:
    Size MeasureOverride(Size) override
    {
        // From here on the control lives only if Measure itself holds a reference. The override
        // therefore touches no member afterwards and returns a constant.
        owner->reset();
        return Size { 3, 4 };
    }
};

// The test keeps one owner and a weak reference. The measure must finish although the override
// drops that owner, and the control must be gone once Measure returns, so no reference taken for
// the call may linger.
TEST(ControlLayout, MeasureOutlivesAnOverrideThatReleasesTheControl)
{
    auto holder = std::make_shared<SelfReleasingControl>();
    holder->owner = &holder;
    const std::weak_ptr<SelfReleasingControl> watch = holder;
    // The call goes through a plain pointer because a second shared_ptr would keep the control
    // alive and defeat the test, and holder itself becomes null during the call.
    SelfReleasingControl* control = holder.get();

    control->Measure(Size { 10, 10 });

    EXPECT_TRUE(watch.expired());
}

// Follows one measure in both directions: the margin is taken off the available size to give the
// constraint, then added back to the content size. With margin { 1, 2, 3, 4 } in 200 by 100, the
// constraint is 200 - 4 = 196 by 100 - 6 = 94, and empty content still desires 4 by 6.
TEST(ControlLayout, MeasureKeepsTheMarginAndHonoursExplicitSizeAndLimits)
{
    struct Case {
        const char* name;
        WidthSettings settings;
        Thickness margin;
        Size available;
        Size content;
        // The size handed to the measure override, after margin, explicit size and limits were
        // applied.
        Size constraint;
        // The size Measure stores, margin included. It isn't cut to the available size: content
        // 500 with side margins of 10 desires 520 in a space of 200.
        Size desired;
    };
    // The minimum wins over both the explicit width and the maximum: limits 80 and 50 give 80. The
    // maximum cuts content before the margin returns, so 500 becomes 300 and then 320. A margin of
    // 300 in a width of 200 leaves a constraint of 0, not -100.
    const Case cases[] = {
        { "defaults", {}, {}, { 200, 100 }, { 0, 0 }, { 200, 100 }, { 0, 0 } },
        { "margin only", {}, { 1, 2, 3, 4 }, { 200, 100 }, { 0, 0 }, { 196, 94 }, { 4, 6 } },
        { "explicit width below minimum", { 100, 150 }, {}, { 200, 100 }, { 0, 0 }, { 150, 100 }, { 150, 0 } },
        { "maximum below minimum", { kNaN, 80, 50 }, {}, { 200, 100 }, { 500, 0 }, { 80, 100 }, { 80, 0 } },
        { "negative width counts as zero", { -5 }, {}, { 200, 100 }, { 30, 0 }, { 0, 100 }, { 0, 0 } },
        { "content cut to maximum", { kNaN, 0, 300 }, { 10, 0, 10, 0 }, { 200, 100 }, { 500, 0 }, { 180, 100 },
            { 320, 0 } },
        { "content wider than available", {}, { 10, 0, 10, 0 }, { 200, 100 }, { 500, 0 }, { 180, 100 }, { 520, 0 } },
        { "explicit width wider than available", { 300 }, {}, { 200, 100 }, { 30, 0 }, { 300, 100 }, { 300, 0 } },
        { "margin wider than available", {}, { 150, 0, 150, 0 }, { 200, 100 }, { 0, 0 }, { 0, 100 }, { 300, 0 } },
        { "infinite available", {}, {}, { kInfinity, kInfinity }, { 40, 20 }, { kInfinity, kInfinity }, { 40, 20 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = std::make_shared<ProbeControl>();
        Apply(*control, c.settings, c.margin);
        // Must be set before Measure, as it is the size the content reports during the pass.
        control->contentSize = c.content;
        control->Measure(c.available);
        ExpectSize(control->lastConstraint, c.constraint);
        ExpectSize(control->GetDesiredSize(), c.desired);
    }
}

// An infinite width with no finite maximum would make the desired size infinite, which Measure
// rejects by throwing. The same control is then given a maximum of 60 and measures normally, so
// the failed pass must not leave it unusable.
TEST(ControlLayout, InfiniteExplicitWidthWithoutMaximumIsRefusedByMeasure)
{
    auto control = std::make_shared<ProbeControl>();
    control->SetWidth(kInfinity);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { control->Measure(Size { 100, 100 }); }),
        "Visual MeasureOverride returned a non-finite or negative DesiredSize.");

    control->SetMaxWidth(60);
    control->Measure(Size { 100, 100 });
    ExpectSize(control->GetDesiredSize(), { 60, 0 });
}

// Content sizes round up to whole device pixels, while margins go to the nearest. At scale 1.5,
// content 10.1 covers 15.15 device pixels, becomes 16 and is stored as 16 / 1.5. Exactly 15 stays,
// and so does 15 plus half a billionth, since rounding up tolerates such noise.
TEST(ControlLayout, MeasureRoundsUpToDevicePixelsWhenAttached)
{
    struct Case {
        const char* name;
        DpiScale scale;
        Thickness margin;
        double contentWidth;
        double desiredWidth;
    };
    const Case cases[] = {
        { "whole device pixels stay", { 1.5, 1.5 }, {}, 10.0, 10.0 },
        { "a fraction adds a pixel", { 1.5, 1.5 }, {}, 10.1, 16.0 / 1.5 },
        { "noise below the tolerance adds nothing", { 1.5, 1.5 }, {}, 10.0 + 0.5e-9 / 1.5, 10.0 },
        { "margin below half a pixel rounds away", { 1, 1 }, { 0.3, 0, 0, 0 }, 0.0, 0.0 },
        { "margin of half a pixel rounds up", { 1, 1 }, { 0.5, 0, 0, 0 }, 0.0, 1.0 },
        { "zero scale counts as one", { 0, 0 }, {}, 10.2, 11.0 },
        { "negative scale counts as one", { -2, -2 }, {}, 10.2, 11.0 },
        { "NaN scale counts as one", { kNaN, kNaN }, {}, 10.2, 11.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScaledVisualRoot root(c.scale);
        auto control = std::make_shared<ProbeControl>();
        // The scale comes from the root, so the control has to be attached before it is measured.
        control->AttachToVisualRoot(&root);
        control->SetMargin(c.margin);
        control->contentSize = Size { c.contentWidth, 0 };
        control->Measure(Size { 200, 100 });
        EXPECT_DOUBLE_EQ(control->GetDesiredSize().width, c.desiredWidth);
        // The control was given a plain pointer to a root on the stack, so the link is ended
        // before that root goes out of scope.
        control->DetachFromVisualRoot(&root);
    }
}

// Two ways to escape rounding must give the same result: being attached with the flag off, and
// having no root at all. Both desire 10.1 + 0.3 + 0.3 = 10.7. Rounding at scale 1.5 would instead
// drop the margin (0.45 device pixels) and widen the content to 16 / 1.5.
TEST(ControlLayout, DetachedOrUnroundedControlsKeepFractionalSizes)
{
    ScaledVisualRoot root(DpiScale { 1.5, 1.5 });
    auto attached = std::make_shared<ProbeControl>();
    attached->AttachToVisualRoot(&root);
    attached->SetValue<bool>(Visual::IsLayoutRoundingEnabledProperty(), false);
    auto detached = std::make_shared<ProbeControl>();
    for (ProbeControl* control : { attached.get(), detached.get() }) {
        control->contentSize = Size { 10.1, 0 };
        control->SetMargin(Thickness(0.3));
        control->Measure(Size { 200, 100 });
        EXPECT_DOUBLE_EQ(control->GetDesiredSize().width, 10.7);
    }
    attached->DetachFromVisualRoot(&root);
}

// The free space in the slot is shared out by alignment. With width 100 in the slot from 10 to
// 310, centre starts at 10 + (300 - 100) / 2 = 110 and right at 310 - 100 = 210. A minimum of 400
// makes the free space negative, so centre starts at 10 - 50 = -40. A right margin of 7 moves 210
// to 203.
TEST(ControlLayout, ArrangePlacesTheControlInItsSlotByAlignment)
{
    struct Case {
        const char* name;
        HorizontalAlignment alignment;
        WidthSettings settings;
        Thickness margin;
        double contentWidth;
        Rect arranged; // in the parent's space, slot (10, 20, 300, 100)
    };
    const Case cases[] = {
        { "stretch fills the slot", HorizontalAlignment::Stretch, {}, {}, 100, { 10, 20, 300, 100 } },
        { "stretch cut by maximum stays left", HorizontalAlignment::Stretch, { kNaN, 0, 100 }, {}, 0, { 10, 20, 100, 100 } },
        { "explicit width stays left", HorizontalAlignment::Stretch, { 50 }, {}, 0, { 10, 20, 50, 100 } },
        { "left takes the desired width", HorizontalAlignment::Left, {}, {}, 100, { 10, 20, 100, 100 } },
        { "centre", HorizontalAlignment::Center, {}, {}, 100, { 110, 20, 100, 100 } },
        { "right", HorizontalAlignment::Right, {}, {}, 100, { 210, 20, 100, 100 } },
        { "centre wider than the slot overflows both sides", HorizontalAlignment::Center, { kNaN, 400 }, {}, 0,
            { -40, 20, 400, 100 } },
        { "right inside the margin", HorizontalAlignment::Right, {}, { 5, 6, 7, 8 }, 100, { 203, 26, 100, 86 } },
        { "an unknown value sits at the start", static_cast<HorizontalAlignment>(7), {}, {}, 100, { 10, 20, 100, 100 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = std::make_shared<ProbeControl>();
        Apply(*control, c.settings, c.margin);
        control->SetHorizontalAlignment(c.alignment);
        control->contentSize = Size { c.contentWidth, 0 };
        // Alignments other than stretch use the desired width, so a measure has to precede the
        // arrange.
        control->Measure(Size { 300, 100 });
        control->Arrange(Rect { 10, 20, 300, 100 });
        ExpectRect(control->ComputeLayoutBoundsInParent(), c.arranged);
        // The override works in the control's own space: it gets the final size but always starts
        // at 0, 0, whatever the offset in the parent.
        ExpectRect(control->lastArrangeRect, Rect { 0, 0, c.arranged.width, c.arranged.height });
    }
}

// The maximum cuts the content height from 50 to 30, leaving 70 of the slot free: bottom starts at
// 70 and centre at 35. The second arrange follows without a new explicit measure, so the alignment
// change alone must move the control.
TEST(ControlLayout, VerticalAlignmentFollowsTheSameRules)
{
    auto control = std::make_shared<ProbeControl>();
    control->SetVerticalAlignment(VerticalAlignment::Bottom);
    control->SetMaxHeight(30);
    control->contentSize = Size { 0, 50 };
    control->Measure(Size { 300, 100 });
    control->Arrange(Rect { 0, 0, 300, 100 });
    ExpectRect(control->ComputeLayoutBoundsInParent(), Rect { 0, 70, 300, 30 });

    control->SetVerticalAlignment(VerticalAlignment::Center);
    control->Arrange(Rect { 0, 0, 300, 100 });
    ExpectRect(control->ComputeLayoutBoundsInParent(), Rect { 0, 35, 300, 30 });
}

// The axes have different scales, so a mix-up of the two would show. Left and top alignment keep
// the control at its desired size; stretching would hide the content's rounding behind the slot's
// 100.
TEST(ControlLayout, ArrangeRoundsEachEdgeToDevicePixels)
{
    ScaledVisualRoot root(DpiScale { 1.25, 2.0 });
    auto control = std::make_shared<ProbeControl>();
    control->AttachToVisualRoot(&root);
    control->SetHorizontalAlignment(HorizontalAlignment::Left);
    control->SetVerticalAlignment(VerticalAlignment::Top);
    control->SetMargin(Thickness(10.3, 0.2, 0, 0));
    control->contentSize = Size { 20.1, 5.3 };
    control->Measure(Size { 100, 100 });
    control->Arrange(Rect { 0, 0, 100, 100 });

    // Margin 10.3 snaps to 10.4 (13 device pixels); 20.1 wide rounds up to
    // 20.8 (26 device pixels); 0.2 snaps to 0 and 5.3 rounds up to 5.5.
    ExpectRect(control->ComputeLayoutBoundsInParent(), Rect { 10.4, 0, 20.8, 5.5 });
    // The override must see the rounded size, not the 20.1 by 5.3 the content asked for.
    ExpectRect(control->lastArrangeRect, Rect { 0, 0, 20.8, 5.5 });
    control->DetachFromVisualRoot(&root);
}

// Turns layout rounding off, on itself or on its parent, as its arrange core begins.
class RoundingSwitchingControl : public ProbeControl {
public:
    // Not owned, and used without a null check, so the test sets it before arranging.
    Visual* switchedVisual = nullptr;

    // The flag changes before the base class runs, so whatever ran earlier in Arrange saw rounding
    // on and the base sees it off.
    void ArrangeCore(Rect finalRect) override
    {
        switchedVisual->SetValue<bool>(Visual::IsLayoutRoundingEnabledProperty(), false);
        ProbeControl::ArrangeCore(finalRect);
    }
};

// Measure runs with rounding on: margin 10.3 becomes 10 and content 20.2 becomes 21, together 31.
// The flag then goes off during Arrange, which must drop the rounded margin and use 10.3, leaving
// 20.7 for the content. The parent variant shows that the child follows its parent's flag too.
TEST(ControlLayout, ArrangeFollowsARoundingFlagChangedWhileItRuns)
{
    for (const bool onParent : { false, true }) {
        SCOPED_TRACE(onParent ? "switched on the parent" : "switched on the control");
        ScaledVisualRoot root(DpiScale { 1.0, 1.0 });
        auto parent = std::make_shared<Control>();
        auto control = std::make_shared<RoundingSwitchingControl>();
        parent->AddChild(control);
        parent->AttachToVisualRoot(&root);
        // The cast gives both branches of the conditional a common pointer type.
        control->switchedVisual = onParent ? static_cast<Visual*>(parent.get()) : control.get();
        control->SetHorizontalAlignment(HorizontalAlignment::Left);
        control->SetVerticalAlignment(VerticalAlignment::Top);
        control->SetMargin(Thickness(10.3, 0, 0, 0));
        control->contentSize = Size { 20.2, 5 };
        control->Measure(Size { 100, 100 });
        ExpectSize(control->GetDesiredSize(), Size { 31, 5 });
        control->Arrange(Rect { 0, 0, 100, 100 });

        // Unrounded: the margin stays 10.3 and the width is what the rounded measure left beside it.
        ExpectRect(control->ComputeLayoutBoundsInParent(), Rect { 10.3, 0, 31 - 10.3, 5 });
        parent->DetachFromVisualRoot(&root);
    }
}

// Changes its own layout inputs from inside its measure, after they were read.
class InputChangingControl : public ProbeControl {
public:
    // Empty means no change. The test fills it only for the case that edits inputs during the
    // measure.
    std::function<void(Control&)> changeDuringMeasure;

protected:
    Size MeasureOverride(Size constraint) override
    {
        // The field is emptied before the callable runs, so a measure started by the change, or a
        // later one, can't apply it again. The exchanged temporary keeps the callable alive for
        // the call.
        if (changeDuringMeasure)
            std::exchange(changeDuringMeasure, nullptr)(*this);
        return ProbeControl::MeasureOverride(constraint);
    }
};

// Arrange reuses the inputs its measure read; a change at any point before it
// must still reach the arranged rectangle.
TEST(ControlLayout, ArrangeHonoursLayoutInputsChangedAfterAnEarlierRead)
{
    // The last runs the arranging core alone, with no measure to renew the inputs.
    enum class When { BetweenPasses, BetweenMeasureAndArrange, DuringMeasure, BeforeCoreWithoutMeasure };
    struct Case {
        const char* name;
        std::function<void(Control&)> change;
        Rect arranged; // slot (0, 0, 300, 100), stretched both ways
    };
    // A margin of 5, 6, 7, 8 in the 300 by 100 slot leaves 300 - 12 = 288 by 100 - 14 = 86. The
    // other two cases cut one dimension and leave the rest stretched.
    const Case cases[] = {
        { "maximum width", [](Control& c) { c.SetMaxWidth(120); }, { 0, 0, 120, 100 } },
        { "margin", [](Control& c) { c.SetMargin(Thickness(5, 6, 7, 8)); }, { 5, 6, 288, 86 } },
        { "explicit height", [](Control& c) { c.SetHeight(40); }, { 0, 0, 300, 40 } },
    };
    for (const When when :
        { When::BetweenPasses, When::BetweenMeasureAndArrange, When::DuringMeasure, When::BeforeCoreWithoutMeasure }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " when " << static_cast<int>(when));
            auto control = std::make_shared<InputChangingControl>();
            // One layout pass, with the change slipped in after the measure where the timing asks
            // for it. It reads the control and the timing by reference, so it can be run twice on
            // the same control.
            const auto pass = [&] {
                control->Measure(Size { 300, 100 });
                if (when == When::BetweenMeasureAndArrange || when == When::BeforeCoreWithoutMeasure)
                    c.change(*control);
                if (when == When::BeforeCoreWithoutMeasure)
                    control->ArrangeCore(Rect { 0, 0, 300, 100 });
                else
                    control->Arrange(Rect { 0, 0, 300, 100 });
            };
            if (when == When::DuringMeasure)
                control->changeDuringMeasure = c.change;
            // The first pass proves that the untouched control fills the slot, so the second can't
            // pass on a result that was already there.
            if (when == When::BetweenPasses) {
                pass();
                ExpectRect(control->ComputeLayoutBoundsInParent(), Rect { 0, 0, 300, 100 });
                c.change(*control);
            }
            pass();
            ExpectRect(control->ComputeLayoutBoundsInParent(), c.arranged);
        }
    }
}

// Halves round up here: a bottom of 1.25 at scale 2 is 2.5 device pixels, goes to 3 and returns
// 1.5. Left and right use the first scale, top and bottom the second. The top of -0.5 is exactly
// -1 device pixel and stays.
TEST(Thickness, RoundsEachEdgeToDevicePixelsByItsAxis)
{
    EXPECT_EQ(RoundLayoutThickness(Thickness(0.5, -0.5, 0.3, 1.25), DpiScale { 1, 2 }), Thickness(1, -0.5, 0, 1.5));
    // Infinite, zero, NaN and negative scales count as 1, so 0.6 becomes 1 on all four edges
    // instead of an infinite or undefined value.
    EXPECT_EQ(RoundLayoutThickness(Thickness(0.6), DpiScale { kInfinity, 0 }), Thickness(1));
    EXPECT_EQ(RoundLayoutThickness(Thickness(0.6), DpiScale { kNaN, -1 }), Thickness(1));
}

} // namespace
} // namespace Tovalin
