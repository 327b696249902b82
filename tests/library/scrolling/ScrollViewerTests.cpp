#include "ScrollViewerTestSupport.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/FocusEventArgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace Tovalin::Testing {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(ScrollViewer, StartsEmptyWithVerticalAutoScrolling)
{
    ScrollViewer viewer;
    EXPECT_EQ(viewer.GetExtent(), Size {});
    EXPECT_EQ(viewer.GetViewport(), Size {});
    EXPECT_EQ(viewer.GetOffset(), Point {});
    EXPECT_EQ(viewer.GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Disabled);
    EXPECT_EQ(viewer.GetVerticalScrollBarVisibility(), ScrollBarVisibility::Auto);
    EXPECT_EQ(viewer.GetScrollBarsDisplayMode(), ScrollBarDisplayMode::Auto);
    EXPECT_TRUE(viewer.GetIsTouchScrollEnabled());
    EXPECT_EQ(std::string(ScrollViewer::OffsetProperty().QualifiedName()), "Tovalin::ScrollViewer.Offset");
}

TEST(ScrollViewer, ExtentAndViewportAreReadOnlyFromOutside)
{
    ScrollViewer viewer;
    EXPECT_EQ(ExceptionMessageOf([&] { viewer.SetValue(ScrollViewer::ExtentProperty(), Size { 1.0, 1.0 }); }),
        "Read-only properties cannot be written by the value engine.");
    EXPECT_EQ(ExceptionMessageOf([&] { viewer.SetCurrentValue(ScrollViewer::ViewportProperty(), ValueBox::Box(Size { 1.0, 1.0 })); }),
        "Read-only properties do not support SetCurrentValue.");
}

TEST(ScrollViewer, OffsetIsCoercedIntoTheScrollableRange)
{
    struct Case {
        const char* name;
        ScrollBarVisibility horizontal;
        Point written;
        Point expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "both ends", ScrollBarVisibility::Hidden, { -5.0, 1e9 }, { 0.0, 700.0 } },
        { "inside", ScrollBarVisibility::Hidden, { 30.0, 250.0 }, { 30.0, 250.0 } },
        { "disabled axis", ScrollBarVisibility::Disabled, { 30.0, 250.0 }, { 0.0, 250.0 } },
        { "NaN", ScrollBarVisibility::Hidden, { nan, nan }, { 0.0, 0.0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewerFixture fixture(Size { 400.0, 1000.0 });
        fixture.viewer->SetHorizontalScrollBarVisibility(c.horizontal);
        fixture.Layout(Size { 300.0, 300.0 });
        fixture.viewer->SetOffset(c.written);
        EXPECT_EQ(fixture.viewer->GetOffset(), c.expected);
        // The presenter and the bars follow the coerced offset.
        EXPECT_EQ(fixture.root->presenter->GetOffset(), c.expected);
        EXPECT_EQ(fixture.root->vertical->GetValue(), c.expected.y);
    }
}

TEST(ScrollViewer, DisablingAnAxisPullsTheOffsetBackAndAnnouncesIt)
{
    ScrollViewerFixture fixture(Size { 100.0, 1000.0 });
    fixture.Layout(Size { 300.0, 300.0 });
    fixture.viewer->SetOffset(Point { 0.0, 200.0 });
    fixture.RecordScrollChanges();

    fixture.viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Disabled);

    EXPECT_EQ(fixture.viewer->GetOffset(), Point {});
    ASSERT_EQ(fixture.changes.size(), 1u);
    EXPECT_EQ(fixture.changes[0].oldOffset, (Point { 0.0, 200.0 }));
    EXPECT_EQ(fixture.changes[0].newOffset, Point {});
}

// Content overflowing an Auto axis takes two rounds: the bar is added and the
// content measured again beside it. Everything else settles in one.
TEST(ScrollViewer, MeasureDecidesTheBarsInAsFewRoundsAsTheContentNeeds)
{
    struct Case {
        const char* name;
        ScrollBarVisibility vertical;
        double contentHeight;
        int contentMeasures;
        bool barReserved;
        ScrollBarVisibility barVisibility;
        double extentHeight;
        double viewportHeight;
        double barMaximum;
    };
    const Case cases[] = {
        { "overflowing auto", ScrollBarVisibility::Auto, 1000.0, 2, true, ScrollBarVisibility::Visible, 1000.0, 300.0, 700.0 },
        { "fitting auto", ScrollBarVisibility::Auto, 200.0, 1, false, ScrollBarVisibility::Hidden, 200.0, 200.0, 0.0 },
        { "visible", ScrollBarVisibility::Visible, 1000.0, 1, true, ScrollBarVisibility::Visible, 1000.0, 300.0, 700.0 },
        { "hidden", ScrollBarVisibility::Hidden, 1000.0, 1, false, ScrollBarVisibility::Hidden, 1000.0, 300.0, 700.0 },
        { "disabled", ScrollBarVisibility::Disabled, 1000.0, 1, false, ScrollBarVisibility::Disabled, 1000.0, 300.0, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewerFixture fixture(Size { 100.0, c.contentHeight });
        fixture.viewer->SetVerticalScrollBarVisibility(c.vertical);
        fixture.viewer->Measure(Size { 200.0, 300.0 });

        EXPECT_EQ(fixture.content->measures, c.contentMeasures);
        const ScrollBar& bar = *fixture.root->vertical;
        EXPECT_EQ(bar.GetLayoutReservationOwner(), fixture.viewer.get());
        EXPECT_EQ(bar.ReservesLayoutSpace(), c.barReserved);
        EXPECT_EQ(bar.GetScrollBarVisibility(), c.barVisibility);
        EXPECT_EQ(fixture.viewer->GetExtent().height, c.extentHeight);
        EXPECT_EQ(fixture.viewer->GetViewport().height, c.viewportHeight);
        EXPECT_EQ(bar.GetMinimum(), 0.0);
        EXPECT_EQ(bar.GetMaximum(), c.barMaximum);
        EXPECT_EQ(bar.GetSmallChange(), 16.0);
        EXPECT_EQ(bar.GetViewportSize(), c.barMaximum > 0.0 ? 300.0 : c.viewportHeight);
        EXPECT_EQ(bar.GetLargeChange(), bar.GetViewportSize());
        EXPECT_TRUE(fixture.viewer->IsMeasureValid());
    }
}

// A layout that keeps changing is left to a later pass instead of looping.
TEST(ScrollViewer, MeasureGivesUpAfterFiveRoundsAndAsksForAnotherPass)
{
    ScrollViewerFixture fixture(Size { 100.0, 200.0 });
    fixture.root->unsettledMeasures = 100;
    fixture.viewer->Measure(Size { 200.0, 300.0 });
    EXPECT_EQ(fixture.root->measures, 5);
    EXPECT_FALSE(fixture.viewer->IsMeasureValid());

    fixture.root->unsettledMeasures = 0;
    fixture.viewer->Measure(Size { 200.0, 300.0 });
    EXPECT_EQ(fixture.root->measures, 6);
    EXPECT_TRUE(fixture.viewer->IsMeasureValid());
}

// The failed measure announces nothing and leaves the bars as they were; the
// viewer keeps announcing later changes.
TEST(ScrollViewer, AFailedMeasureLeavesTheViewerUsable)
{
    ScrollViewerFixture fixture(Size { 100.0, 1000.0 });
    // The template came with an Auto bar that measure had not shown yet.
    fixture.viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Visible);
    ASSERT_FALSE(fixture.root->vertical->ReservesLayoutSpace());
    fixture.RecordScrollChanges();
    fixture.content->failMeasure = true;
    EXPECT_THROW(fixture.viewer->Measure(Size { 200.0, 300.0 }), std::runtime_error);
    EXPECT_TRUE(fixture.changes.empty());
    EXPECT_FALSE(fixture.root->vertical->ReservesLayoutSpace());

    fixture.content->failMeasure = false;
    fixture.content->InvalidateMeasure();
    fixture.Layout(Size { 200.0, 300.0 });
    EXPECT_EQ(fixture.changes.size(), 2u);
    fixture.viewer->LineDown();
    EXPECT_EQ(fixture.changes.size(), 3u);
}

TEST(ScrollViewer, ViewportIsClippedToTheExtentInMeasureAndIsThePresenterSizeAfterArrange)
{
    ScrollViewerFixture fixture(Size { 100.0, 200.0 });
    fixture.viewer->Measure(Size { 200.0, 300.0 });
    EXPECT_EQ(fixture.viewer->GetViewport(), (Size { 100.0, 200.0 }));
    fixture.viewer->Arrange(Rect { 0.0, 0.0, 200.0, 300.0 });
    EXPECT_EQ(fixture.viewer->GetViewport(), (Size { 200.0, 300.0 }));
}

TEST(ScrollViewer, DesiredSizeIsTheRootsWhenUnboundedAndTheClippedExtentOtherwise)
{
    struct Case {
        const char* name;
        Size available;
        Size desired;
    };
    const Case cases[] = {
        { "unbounded height", { 300.0, kInfinity }, { 100.0, 1000.0 } },
        { "bounded", { 300.0, 400.0 }, { 100.0, 400.0 } },
        { "content smaller", { 300.0, 2000.0 }, { 100.0, 1000.0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewerFixture fixture(Size { 100.0, 1000.0 });
        fixture.viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Hidden);
        fixture.viewer->Measure(c.available);
        EXPECT_EQ(fixture.viewer->GetDesiredSize(), c.desired);
    }
}

TEST(ScrollViewer, WithoutATemplateMeasuresToNothing)
{
    ScrollViewer viewer;
    viewer.SetContent(ContentValue(std::static_pointer_cast<Visual>(std::make_shared<SizedContent>(Size { 50.0, 50.0 }))));
    viewer.Measure(Size { 100.0, 100.0 });
    EXPECT_EQ(viewer.GetDesiredSize(), Size {});
    EXPECT_EQ(viewer.GetExtent(), Size {});
    EXPECT_EQ(viewer.GetViewport(), Size {});
}

TEST(ScrollViewer, TemplatePartsThatCannotBeUsedFailTheTemplate)
{
    struct Case {
        const char* name;
        std::function<void(TemplateBuildContext&, Panel&, ScrollViewer&)> addBars;
        std::string message;
    };
    auto other = std::make_shared<ScrollViewer>();
    const Case cases[] = {
        { "one bar for both axes",
            [](TemplateBuildContext& context, Panel& root, ScrollViewer&) {
                auto bar = std::make_shared<ScrollBar>();
                root.AddChild(bar);
                context.RegisterPart("PART_HorizontalScrollBar", bar);
                context.RegisterPart("PART_VerticalScrollBar", bar);
            },
            "A ScrollViewer template cannot use one ScrollBar for both axes." },
        { "a bar another viewer reserves",
            [other](TemplateBuildContext& context, Panel& root, ScrollViewer&) {
                auto bar = std::make_shared<ScrollBar>();
                bar->SetLayoutReservation(*other, true);
                root.AddChild(bar);
                context.RegisterPart("PART_VerticalScrollBar", bar);
            },
            "A ScrollBar layout reservation cannot be shared by multiple ScrollViewers." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewer viewer;
        const std::string message = ExceptionMessageOf<std::logic_error>([&] {
            ApplyCodeTemplate<ScrollViewer>(viewer, [&c](ScrollViewer& owner, TemplateBuildContext& context) {
                auto root = std::make_shared<Panel>();
                auto presenter = std::make_shared<ScrollContentPresenter>();
                root->AddChild(presenter);
                context.RegisterPart("PART_ContentPresenter", presenter);
                c.addBars(context, *root, owner);
                return std::static_pointer_cast<Visual>(root);
            });
        });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(viewer.GetScrollContentPresenter(), nullptr);
        EXPECT_EQ(viewer.GetHorizontalScrollBar(), nullptr);
        EXPECT_EQ(viewer.GetVerticalScrollBar(), nullptr);
    }
}

TEST(ScrollViewer, ReplacingTheTemplateGivesTheBarsBack)
{
    ScrollViewerFixture fixture(Size { 100.0, 1000.0 });
    const std::shared_ptr<ScrollBar> oldBar = fixture.root->vertical;
    EXPECT_EQ(oldBar->GetLayoutReservationOwner(), fixture.viewer.get());

    std::shared_ptr<ScrollViewerTestRoot> replacement;
    ApplyScrollViewerTemplate(*fixture.viewer, replacement);

    EXPECT_EQ(oldBar->GetLayoutReservationOwner(), nullptr);
    EXPECT_EQ(fixture.viewer->GetVerticalScrollBar(), replacement->vertical);
    EXPECT_EQ(replacement->vertical->GetLayoutReservationOwner(), fixture.viewer.get());
}

TEST(ScrollViewer, LineAndPageOperationsMoveByTheStepAndStopAtTheEnds)
{
    struct Case {
        const char* name;
        void (ScrollViewer::*operation)();
        Point start;
        Point expected;
    };
    const Case cases[] = {
        { "line down", &ScrollViewer::LineDown, { 0.0, 0.0 }, { 0.0, 16.0 } },
        { "line up at the start", &ScrollViewer::LineUp, { 0.0, 0.0 }, { 0.0, 0.0 } },
        { "line up", &ScrollViewer::LineUp, { 0.0, 100.0 }, { 0.0, 84.0 } },
        { "page down", &ScrollViewer::PageDown, { 0.0, 0.0 }, { 0.0, 300.0 } },
        { "page down near the end", &ScrollViewer::PageDown, { 0.0, 600.0 }, { 0.0, 700.0 } },
        { "page up", &ScrollViewer::PageUp, { 0.0, 500.0 }, { 0.0, 200.0 } },
        { "line right", &ScrollViewer::LineRight, { 0.0, 0.0 }, { 16.0, 0.0 } },
        { "line left", &ScrollViewer::LineLeft, { 20.0, 0.0 }, { 4.0, 0.0 } },
        { "page right", &ScrollViewer::PageRight, { 0.0, 0.0 }, { 100.0, 0.0 } },
        { "page left", &ScrollViewer::PageLeft, { 100.0, 0.0 }, { 0.0, 0.0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewerFixture fixture(Size { 400.0, 1000.0 });
        fixture.viewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Hidden);
        fixture.viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Hidden);
        fixture.Layout(Size { 300.0, 300.0 });
        fixture.viewer->SetOffset(c.start);
        fixture.RecordScrollChanges();
        ((*fixture.viewer).*c.operation)();
        EXPECT_EQ(fixture.viewer->GetOffset(), c.expected);
        EXPECT_EQ(fixture.changes.size(), c.start == c.expected ? 0u : 1u);
    }
}

TEST(ScrollViewer, BringIntoViewScrollsTheLeastDistance)
{
    struct Case {
        const char* name;
        Point start;
        Rect rect;
        Point expected;
    };
    const Case cases[] = {
        { "below", { 0.0, 0.0 }, { 0.0, 900.0, 50.0, 50.0 }, { 0.0, 650.0 } },
        { "above", { 0.0, 500.0 }, { 0.0, 100.0, 50.0, 50.0 }, { 0.0, 100.0 } },
        { "already shown", { 0.0, 100.0 }, { 0.0, 200.0, 50.0, 50.0 }, { 0.0, 100.0 } },
        { "taller than the viewport", { 0.0, 0.0 }, { 0.0, 100.0, 50.0, 500.0 }, { 0.0, 300.0 } },
        { "right", { 0.0, 0.0 }, { 350.0, 0.0, 40.0, 10.0 }, { 90.0, 0.0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewerFixture fixture(Size { 400.0, 1000.0 });
        fixture.viewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Hidden);
        fixture.viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Hidden);
        fixture.Layout(Size { 300.0, 300.0 });
        fixture.viewer->SetOffset(c.start);
        IScrollHost& host = *fixture.viewer;
        EXPECT_EQ(host.BringIntoView(c.rect), c.start != c.expected);
        EXPECT_EQ(fixture.viewer->GetOffset(), c.expected);
        if (c.rect.height <= 300.0) {
            EXPECT_FALSE(host.BringIntoView(c.rect));
        }
    }
}

// A focus handler that marks the event handled does not stop the viewer from
// showing the focused control.
TEST(ScrollViewer, FocusInsideTheContentScrollsTheFocusedControlIntoView)
{
    auto viewer = std::make_shared<ScrollViewer>();
    auto panel = std::make_shared<StackPanel>();
    std::vector<std::shared_ptr<SizedContent>> items;
    for (int index = 0; index < 10; ++index) {
        items.push_back(std::make_shared<SizedContent>(Size { 100.0, 100.0 }));
        panel->AddChild(items.back());
    }
    viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(panel)));
    std::shared_ptr<ScrollViewerTestRoot> root;
    ApplyScrollViewerTemplate(*viewer, root);
    viewer->Measure(Size { 200.0, 300.0 });
    viewer->Arrange(Rect { 0.0, 0.0, 200.0, 300.0 });

    SizedContent& target = *items[6];
    target.AddHandler(Control::GotFocusEvent(), [](LogicalObject&, RoutedEventArgs& args) { args.SetHandled(); });
    FocusEventArgs args(nullptr, &target, 0, KeyModifier::None);
    target.RaiseEvent(Control::GotFocusEvent(), args);

    EXPECT_EQ(viewer->GetOffset(), (Point { 0.0, 400.0 }));
}

TEST(ScrollViewer, OneAnnouncementPerMeasureAndPerArrange)
{
    ScrollViewerFixture fixture(Size { 100.0, 200.0 });
    fixture.RecordScrollChanges();

    fixture.Layout(Size { 200.0, 300.0 });
    // Measure writes the extent and the clipped viewport, arrange the
    // presenter's size.
    ASSERT_EQ(fixture.changes.size(), 2u);
    EXPECT_EQ(fixture.changes[0].oldExtent, Size {});
    EXPECT_EQ(fixture.changes[0].newExtent, (Size { 100.0, 200.0 }));
    EXPECT_EQ(fixture.changes[0].newViewport, (Size { 100.0, 200.0 }));
    EXPECT_EQ(fixture.changes[1].oldViewport, (Size { 100.0, 200.0 }));
    EXPECT_EQ(fixture.changes[1].newViewport, (Size { 200.0, 300.0 }));

    // Measuring again clips the viewport again; a measure that ends where it
    // began announces nothing.
    for (const std::size_t expected : { 3u, 3u }) {
        fixture.viewer->InvalidateMeasure();
        fixture.content->InvalidateMeasure();
        fixture.viewer->Measure(Size { 200.0, 300.0 });
        EXPECT_EQ(fixture.changes.size(), expected);
    }
}

// Scrolling moves the content by the presenter's arrange alone.
TEST(ScrollViewer, AnOffsetChangeNeitherMeasuresNorArrangesTheContent)
{
    ScrollViewerFixture fixture(Size { 100.0, 1000.0 });
    fixture.Layout(Size { 200.0, 300.0 });
    const int measures = fixture.content->measures;
    const int arranges = fixture.content->arranges;

    for (int step = 1; step <= 5; ++step) {
        fixture.viewer->LineDown();
        fixture.Layout(Size { 200.0, 300.0 });
    }

    EXPECT_EQ(fixture.viewer->GetOffset(), (Point { 0.0, 80.0 }));
    EXPECT_EQ(fixture.content->measures, measures);
    EXPECT_EQ(fixture.content->arranges, arranges);
    EXPECT_TRUE(fixture.viewer->IsMeasureValid());
}

TEST(ScrollViewer, DraggingABarScrollsTheViewer)
{
    ScrollViewerFixture fixture(Size { 100.0, 1000.0 });
    fixture.Layout(Size { 200.0, 300.0 });
    fixture.root->vertical->SetValue(250.0);
    EXPECT_EQ(fixture.viewer->GetOffset(), (Point { 0.0, 250.0 }));
}

TEST(ScrollViewer, DisplayModeChoosesTheBarsIndicators)
{
    struct Case {
        const char* name;
        ScrollBarDisplayMode mode;
        bool enabled;
        bool autoHide;
        ScrollBarIndicatorMode indicator;
    };
    const Case cases[] = {
        { "auto", ScrollBarDisplayMode::Auto, true, true, ScrollBarIndicatorMode::TouchIndicator },
        { "auto, disabled", ScrollBarDisplayMode::Auto, false, true, ScrollBarIndicatorMode::None },
        { "auto hide", ScrollBarDisplayMode::AutoHide, false, true, ScrollBarIndicatorMode::TouchIndicator },
        { "always", ScrollBarDisplayMode::Always, true, false, ScrollBarIndicatorMode::MouseIndicator },
        { "unknown", static_cast<ScrollBarDisplayMode>(7), true, true, ScrollBarIndicatorMode::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewerFixture fixture(Size { 100.0, 1000.0 });
        fixture.viewer->SetScrollBarsDisplayMode(c.mode);
        fixture.viewer->SetIsEnabled(c.enabled);
        for (const ScrollBar* bar : { fixture.root->horizontal.get(), fixture.root->vertical.get() }) {
            EXPECT_EQ(bar->GetIsAutoHideEnabled(), c.autoHide);
            EXPECT_EQ(bar->GetIndicatorMode(), c.indicator);
        }
    }
}

} // namespace
} // namespace Tovalin::Testing
