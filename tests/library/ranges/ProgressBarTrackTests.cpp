/*
 * Checks a track that stacks a background, a filled indicator and an indeterminate one, and a
 * ProgressBar that feeds such a track through template bindings. Range, value and mode decide the
 * indicator's width and which of the two indicators shows. Slots are read after Measure and then
 * Arrange, so a test that changes a value lays the track out again before it looks.
 * TrackWithElements keeps its own pointers to the elements, so they can still be checked after the
 * track lets them go.
 */
#include "tests/controls/ControlTestSupport.h"
#include "tests/support/CodeTemplate.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/ranges/ProgressBar.h"
#include "tovalin/library/ranges/ProgressBarTrack.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ProbeControl;
using Testing::RecordingDrawingContext;

// A control that draws its label, so the order of drawing shows.
class LabelledElement : public ProbeControl {
public:
    explicit LabelledElement(std::string label)
        : m_label(std::move(label))
    {
    }

    // Records the label in a RecordingDrawingContext; with another kind of context it draws
    // nothing.
    void Render(DrawingContext& context) override
    {
        if (auto* recording = dynamic_cast<RecordingDrawingContext*>(&context))
            recording->Draw(m_label);
    }

private:
    std::string m_label;
};

struct TrackWithElements {
    std::shared_ptr<ProgressBarTrack> track = std::make_shared<ProgressBarTrack>();
    std::shared_ptr<LabelledElement> background = std::make_shared<LabelledElement>("track");
    std::shared_ptr<LabelledElement> indicator = std::make_shared<LabelledElement>("indicator");
    std::shared_ptr<LabelledElement> indeterminate = std::make_shared<LabelledElement>("indeterminate");

    // The order of these calls gives the order of the children that a later test compares.
    TrackWithElements()
    {
        track->SetTrackElement(background);
        track->SetIndicatorElement(indicator);
        track->SetIndeterminateIndicatorElement(indeterminate);
    }

    void Layout(double width, double height)
    {
        track->Measure(Size { width, height });
        track->Arrange(Rect { 0, 0, width, height });
    }
};

TEST(ProgressBarTrack, ArrangesTheIndicatorByTheFilledShareOrTheIndeterminateIndicator)
{
    struct Case {
        const char* label;
        double minimum;
        double maximum;
        double value;
        bool indeterminate;
        Rect indicator;
        bool indicatorVisible;
        bool indeterminateVisible;
    };
    // The width is (value - minimum) / (maximum - minimum) * 200: 25 of 100 gives 50, and 0 within
    // -50 to 50 gives 100. An empty range would divide by zero, so it has to count as nothing
    // filled. In indeterminate mode the indicator keeps its slot of 50 and is merely hidden.
    const Case cases[] = {
        { "a quarter fills a quarter", 0, 100, 25, false, { 0, 0, 50, 10 }, true, false },
        { "value at maximum fills all", 0, 100, 100, false, { 0, 0, 200, 10 }, true, false },
        { "value at minimum fills nothing", 0, 100, 0, false, { 0, 0, 0, 10 }, true, false },
        { "an empty range fills nothing", 30, 30, 30, false, { 0, 0, 0, 10 }, true, false },
        { "an offset range", -50, 50, 0, false, { 0, 0, 100, 10 }, true, false },
        { "indeterminate hides the indicator", 0, 100, 25, true, { 0, 0, 50, 10 }, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TrackWithElements fixture;
        fixture.track->SetMinimum(c.minimum);
        fixture.track->SetMaximum(c.maximum);
        fixture.track->SetValue(c.value);
        fixture.track->SetIsIndeterminate(c.indeterminate);
        fixture.Layout(200, 10);

        EXPECT_EQ(fixture.background->GetLastArrangeSlot(), (Rect { 0, 0, 200, 10 }));
        EXPECT_EQ(fixture.indicator->GetLastArrangeSlot(), c.indicator);
        EXPECT_EQ(fixture.indicator->GetIsVisible(), c.indicatorVisible);
        // The indeterminate indicator covers the left 35 % and never moves.
        EXPECT_EQ(fixture.indeterminate->GetLastArrangeSlot(), (Rect { 0, 0, 70, 10 }));
        EXPECT_EQ(fixture.indeterminate->GetIsVisible(), c.indeterminateVisible);
        EXPECT_EQ(fixture.track->HasPseudoClass("indeterminate"), c.indeterminate);
        EXPECT_EQ(fixture.track->HasPseudoClass("determinate"), !c.indeterminate);
    }
}

TEST(ProgressBarTrack, ValueChangesRearrangeTheIndicator)
{
    TrackWithElements fixture;
    fixture.Layout(200, 10);
    fixture.track->SetValue(75);
    // The size is the same in both passes, so the new width comes from the value alone: 75 of the
    // default 0 to 100 makes 150 of 200.
    fixture.Layout(200, 10);
    EXPECT_EQ(fixture.indicator->GetLastArrangeSlot(), (Rect { 0, 0, 150, 10 }));

    // The layout just done should leave the arrangement valid, so the mode change is what has to
    // invalidate it.
    fixture.track->SetIsIndeterminate(true);
    EXPECT_FALSE(fixture.track->IsArrangeValid());
}

TEST(ProgressBarTrack, RangeFollowsTheSharedCoercionAndValidation)
{
    ProgressBarTrack track;
    track.SetValue(150);
    // 120 lies above the default maximum of 100 and pushes it up to 120. The range is then a
    // single point, so the value ends at 120 too. Finite values are adjusted like this, while the
    // non-finite ones below are refused with an exception.
    track.SetMinimum(120);
    EXPECT_EQ(track.GetMaximum(), 120);
    EXPECT_EQ(track.GetValue(), 120);
    EXPECT_THROW(track.SetValue(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
    EXPECT_THROW(track.SetMaximum(std::numeric_limits<double>::infinity()), std::invalid_argument);
}

TEST(ProgressBarTrack, DesiredSizeIsThePerAxisLargestOfItsElements)
{
    TrackWithElements fixture;
    fixture.background->contentSize = Size { 10, 4 };
    fixture.indicator->contentSize = Size { 30, 2 };
    fixture.indeterminate->contentSize = Size { 20, 6 };
    // The width 30 comes from the indicator and the height 6 from the indeterminate one, so no
    // single element has the expected size.
    fixture.track->Measure(Size { 500, 500 });
    EXPECT_EQ(fixture.track->GetDesiredSize(), (Size { 30, 6 }));

    ProgressBarTrack empty;
    empty.Measure(Size { 500, 500 });
    EXPECT_EQ(empty.GetDesiredSize(), (Size { 0, 0 }));
}

TEST(ProgressBarTrack, ElementsBecomeChildrenAndReplacingOneDropsOnlyItsOwn)
{
    TrackWithElements fixture;
    std::vector<std::shared_ptr<Visual>> expected { fixture.background, fixture.indicator, fixture.indeterminate };
    EXPECT_EQ(fixture.track->GetVisualChildren(), expected);

    auto replacement = std::make_shared<LabelledElement>("replacement");
    fixture.track->SetIndicatorElement(replacement);
    // A replacement goes to the end of the children and does not take the place of the old one.
    // Shared pointers compare by identity, so this checks the very objects.
    expected = { fixture.background, fixture.indeterminate, replacement };
    EXPECT_EQ(fixture.track->GetVisualChildren(), expected);
    EXPECT_EQ(fixture.indicator->GetVisualParent(), nullptr);
    EXPECT_EQ(fixture.indicator->GetLogicalParent(), nullptr);
    EXPECT_EQ(replacement->GetLogicalParent(), fixture.track.get());

    fixture.track->SetIndicatorElement(nullptr);
    expected = { fixture.background, fixture.indeterminate };
    EXPECT_EQ(fixture.track->GetVisualChildren(), expected);

    // An element another panel took meanwhile stays with that panel.
    auto panel = std::make_shared<Panel>();
    // The element leaves through RemoveChild and not through its setter, so clearing the setter
    // afterwards must not detach it from its new parent.
    fixture.track->RemoveChild(fixture.background);
    panel->AddChild(fixture.background);
    fixture.track->SetTrackElement(nullptr);
    EXPECT_EQ(fixture.background->GetVisualParent(), panel.get());
    EXPECT_EQ(fixture.background->GetLogicalParent(), panel.get());
}

TEST(ProgressBarTrack, RendersTrackThenIndicatorThenIndeterminateIndicatorSkippingHiddenOnes)
{
    struct Case {
        bool indeterminate;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        { false, { "track", "indicator" } },
        { true, { "track", "indeterminate" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indeterminate);
        TrackWithElements fixture;
        fixture.track->SetValue(50);
        fixture.track->SetIsIndeterminate(c.indeterminate);
        fixture.Layout(200, 10);
        RecordingDrawingContext context;
        fixture.track->Render(context);

        std::vector<std::string> drawn;
        // Other recorded operations are passed over, so the check is about the order of the
        // labels. The empty track below is held to more: it may record nothing at all.
        for (const auto& operation : context.operations) {
            if (operation.Name == "Draw")
                drawn.push_back(operation.Label);
        }
        EXPECT_EQ(drawn, c.drawn);
    }

    ProgressBarTrack empty;
    RecordingDrawingContext context;
    empty.Render(context);
    EXPECT_TRUE(context.operations.empty());
}

// The bar's template as the theme builds it: a track at the root holding three
// borders, its range and state bound to the bar's. Value is bound before the
// bounds, so the track must re-coerce it as they arrive.
TEST(ProgressBar, DrivesItsTrackThroughTemplateBindings)
{
    ProgressBar bar;
    EXPECT_FALSE(bar.GetIsIndeterminate());
    bar.SetMinimum(150);
    bar.SetMaximum(200);
    bar.SetValue(180);
    std::shared_ptr<ProgressBarTrack> track;
    std::shared_ptr<Border> indicator;
    // The builder fills the two captured pointers, through which the test then looks into the
    // template.
    Testing::ApplyCodeTemplate<ProgressBar>(bar, [&](ProgressBar&, TemplateBuildContext& context) {
        track = std::make_shared<ProgressBarTrack>();
        indicator = std::make_shared<Border>();
        track->SetTrackElement(std::make_shared<Border>());
        track->SetIndicatorElement(indicator);
        track->SetIndeterminateIndicatorElement(std::make_shared<Border>());
        context.RegisterPart("PART_Track", track);
        context.RegisterPart("PART_Indicator", indicator);
        // Under the track's default range 180 is cut to 100. Minimum 150 then lifts it to 150, and
        // Maximum 200 lets the full 180 through. This works only if the track keeps the value
        // asked for and not just the cut one.
        context.AddTemplateBinding(RangeBase::ValueProperty(), track, ProgressBarTrack::ValueProperty());
        context.AddTemplateBinding(RangeBase::MinimumProperty(), track, ProgressBarTrack::MinimumProperty());
        context.AddTemplateBinding(RangeBase::MaximumProperty(), track, ProgressBarTrack::MaximumProperty());
        context.AddTemplateBinding(
            ProgressBar::IsIndeterminateProperty(), track, ProgressBarTrack::IsIndeterminateProperty());
        return std::static_pointer_cast<Visual>(track);
    });
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetMinimum(), 150);
    EXPECT_EQ(track->GetMaximum(), 200);
    EXPECT_EQ(track->GetValue(), 180);

    // The bar cuts 500 to its maximum of 200, and the track has to end at the same value.
    bar.SetValue(500);
    EXPECT_EQ(bar.GetValue(), 200);
    EXPECT_EQ(track->GetValue(), 200);
    // 10 of the 50 units between 150 and 200 are filled, a fifth, which is 40 of 200.
    bar.SetValue(160);
    bar.Measure(Size { 200, 10 });
    bar.Arrange(Rect { 0, 0, 200, 10 });
    EXPECT_EQ(indicator->GetLastArrangeSlot(), (Rect { 0, 0, 40, 10 }));

    bar.SetIsIndeterminate(true);
    EXPECT_TRUE(track->HasPseudoClass("indeterminate"));
    bar.Measure(Size { 200, 10 });
    bar.Arrange(Rect { 0, 0, 200, 10 });
    EXPECT_FALSE(indicator->GetIsVisible());
}

} // namespace
} // namespace Tovalin
