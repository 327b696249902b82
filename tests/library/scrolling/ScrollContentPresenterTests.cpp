/*
 * Checks how a ScrollContentPresenter measures, places and clips its content, and how it deals
 * with the host that scrolls it. ApplyPresenterTemplate puts a presenter into a host's template;
 * the host then lays it out and receives requests to bring content into view. CountingContent and
 * InvalidationLogRoot make layout passes and measure requests visible, which lets tests show that
 * work was skipped. The last tests use a real ScrollViewer and an ItemsPresenter that learns the
 * host and the visible window.
 */
#include "tovalin/library/scrolling/ScrollContentPresenter.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/InertVisualRoot.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/IScrollHost.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/tree/RequestBringIntoViewEventArgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace Tovalin {
namespace {

// Stands for a constraint without a limit, which content receives along an axis that can scroll.
constexpr double Unbounded = std::numeric_limits<double>::infinity();

// Content that wants a fixed size and counts its layout passes; its size
// is a plain field, so changing it invalidates nothing by itself.
class CountingContent final : public Control {
public:
    explicit CountingContent(Size size) : wanted(size) {}

    Size wanted;
    int measures = 0;
    int arranges = 0;

protected:
    // Ignores the constraint on purpose, so the content can report a size larger than the
    // presenter has room for.
    Size MeasureOverride(Size) override
    {
        ++measures;
        return wanted;
    }
    void ArrangeOverride(const Rect&) override { ++arranges; }
};

// A templated control whose template is one scroll content presenter; it
// answers bring-into-view requests as told and keeps what it was asked.
class FakeScrollHost final : public TemplatedControl, public IScrollHost {
public:
    bool BringIntoView(const Rect& rect) override
    {
        // Stores the request before answering, so refused requests are recorded too.
        requests.push_back(rect);
        return answer;
    }

    bool answer = true;
    std::vector<Rect> requests;
};

// The plain templated control stands for a templated parent that scrolls nothing.
template <class Host>
std::shared_ptr<ScrollContentPresenter> ApplyPresenterTemplate(Host& host)
{
    // The callback captures this one instance and returns it as the template root, so the caller
    // holds the very presenter that the host uses. Each host needs its own call.
    auto presenter = std::make_shared<ScrollContentPresenter>();
    Testing::ApplyCodeTemplate<Host>(host, [presenter](Host&, TemplateBuildContext& context) {
        context.RegisterPart("PART_ContentPresenter", presenter);
        return presenter;
    });
    return presenter;
}

// Logs which visuals asked for a new measure while attached to it.
class InvalidationLogRoot final : public Visual, public Testing::InertVisualRoot {
public:
    static std::shared_ptr<InvalidationLogRoot> Create()
    {
        auto root = std::make_shared<InvalidationLogRoot>();
        // The object serves as its own visual root, so children added to it are attached and their
        // invalidations arrive here.
        root->AttachToVisualRoot(root.get());
        return root;
    }
    ~InvalidationLogRoot() override
    {
        // Detaching has to happen in this destructor: the visual root base is destroyed before the
        // Visual base, which would otherwise be left attached to a root that no longer exists.
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }
    void NotifyVisualInvalidated(Visual& visual, VisualInvalidationKind kind) override
    {
        if (kind == VisualInvalidationKind::Measure)
            measureRequests.push_back(&visual);
    }

    std::vector<const Visual*> measureRequests;
};

class ScrollContentPresenterTest : public ::testing::Test {
protected:
    ScrollContentPresenterTest() { presenter->SetContent(ContentValue(content)); }

    void Layout(Size size)
    {
        // Goes through the host, so the presenter is laid out as part of its templated parent and
        // not on its own.
        host->Measure(size);
        host->Arrange(Rect::AtOrigin(size));
    }

    // The declaration order matters: the presenter's initializer dereferences the host, and the
    // constructor body needs both the presenter and the content.
    std::shared_ptr<FakeScrollHost> host = std::make_shared<FakeScrollHost>();
    std::shared_ptr<ScrollContentPresenter> presenter = ApplyPresenterTemplate(*host);
    std::shared_ptr<CountingContent> content = std::make_shared<CountingContent>(Size { 50, 300 });
};

// Along a scrolling axis the content is measured without a limit; along the other it gets the
// available size less the padding. The extent is the content plus padding, and the desired size is
// the smaller of extent and available size on each axis.
TEST_F(ScrollContentPresenterTest, MeasuresWithoutALimitAlongTheScrollingAxes)
{
    struct Case {
        const char* name;
        bool horizontal;
        bool vertical;
        Size available;
        Size content;
        Thickness padding;
        Size constraint;
        Size extent;
        Size desired;
    };
    // In the padding row, 100 - 5 - 5 leaves a width of 90 for the content, and 40 + 5 + 5 makes
    // an extent of 50. In the infinite row there is no width to cap the request, so the presenter
    // asks for the full 250, while its height is still cut from 300 to 100.
    const Case cases[] = {
        { "vertical by default, taller content", false, true, { 100, 100 }, { 50, 300 }, {}, { 100, Unbounded },
            { 50, 300 }, { 50, 100 } },
        { "smaller content asks for less", false, true, { 100, 100 }, { 40, 40 }, {}, { 100, Unbounded }, { 40, 40 },
            { 40, 40 } },
        { "both axes", true, true, { 100, 100 }, { 250, 300 }, {}, { Unbounded, Unbounded }, { 250, 300 },
            { 100, 100 } },
        { "no axis", false, false, { 100, 100 }, { 250, 300 }, {}, { 100, 100 }, { 250, 300 }, { 100, 100 } },
        { "an infinite width not scrolled gives the extent's width", false, true, { Unbounded, 100 }, { 250, 300 },
            {}, { Unbounded, Unbounded }, { 250, 300 }, { 250, 100 } },
        { "padding belongs to the extent", false, true, { 100, 100 }, { 40, 40 }, { 5, 5, 5, 5 }, { 90, Unbounded },
            { 50, 50 }, { 50, 50 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        presenter->SetCanHorizontallyScroll(test.horizontal);
        presenter->SetCanVerticallyScroll(test.vertical);
        presenter->SetValue(ContentPresenter::PaddingProperty(), test.padding);
        content->wanted = test.content;
        // Needed because the wanted size is a plain field; a content whose measure is still valid
        // could keep its old size.
        content->InvalidateMeasure();
        presenter->Measure(test.available);
        EXPECT_EQ(content->GetLastMeasureConstraint(), test.constraint);
        EXPECT_EQ(presenter->GetExtent(), test.extent);
        // The viewport is the available size as given, with no padding taken off, and may be
        // infinite.
        EXPECT_EQ(presenter->GetViewport(), test.available);
        EXPECT_EQ(presenter->GetDesiredSize(), test.desired);
    }
}

TEST_F(ScrollContentPresenterTest, ArrangesTheContentAtLeastAsLargeAsItselfMovedByTheOffset)
{
    struct Case {
        const char* name;
        Size content;
        Point offset;
        Rect slot;
    };
    // The slot takes the larger of content and presenter on each axis, so 50 by 300 inside 100 by
    // 100 becomes 100 by 300. It starts at the origin even with an offset.
    const Case cases[] = {
        { "taller content", { 50, 300 }, { 0, 50 }, { 0, 0, 100, 300 } },
        { "smaller content fills the presenter", { 40, 40 }, { 0, 0 }, { 0, 0, 100, 100 } },
        { "both offsets", { 250, 300 }, { 30, 70 }, { 0, 0, 250, 300 } },
    };
    presenter->SetCanHorizontallyScroll(true);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        content->wanted = test.content;
        content->InvalidateMeasure();
        presenter->SetOffset(test.offset);
        Layout({ 100, 100 });
        EXPECT_EQ(content->GetLastArrangeSlot(), test.slot);
        // The offset appears as a translation in the opposite direction: an offset of 30, 70 moves
        // the content by -30, -70.
        EXPECT_EQ(content->GetLayoutPlacement(), Matrix::Translation(-test.offset.x, -test.offset.y));
    }
}

// Scrolling should cost no layout of the content. An offset invalidates the presenter's arrange
// but not its measure, and the next pass only replaces the content's translation.
TEST_F(ScrollContentPresenterTest, AnOffsetChangeNeitherMeasuresNorArrangesTheContent)
{
    Layout({ 100, 100 });
    const int measures = content->measures;
    const int arranges = content->arranges;
    // With content 300 high in a viewport of 100, offsets from 0 to 200 are in range; the last
    // step also checks the way back to the start.
    for (double y : { 10.0, 120.0, 200.0, 0.0 }) {
        presenter->SetOffset({ 0, y });
        EXPECT_FALSE(presenter->IsArrangeValid());
        EXPECT_TRUE(presenter->IsMeasureValid());
        Layout({ 100, 100 });
        EXPECT_EQ(content->GetLayoutPlacement(), Matrix::Translation(0, -y));
    }
    EXPECT_EQ(content->measures, measures);
    EXPECT_EQ(content->arranges, arranges);
    EXPECT_EQ(presenter->GetExtent(), (Size { 50, 300 }));
}

TEST_F(ScrollContentPresenterTest, ClipsToItsBoundsAndChangingAnAxisMeasuresAgain)
{
    EXPECT_TRUE(presenter->GetIsClipToBoundsEnabled());
    EXPECT_EQ(presenter->GetOffset(), (Point {}));
    EXPECT_FALSE(presenter->GetCanHorizontallyScroll());
    EXPECT_TRUE(presenter->GetCanVerticallyScroll());

    Layout({ 100, 100 });
    // The axis decides the constraint that the content gets, so the earlier measure no longer
    // holds.
    presenter->SetCanHorizontallyScroll(true);
    EXPECT_FALSE(presenter->IsMeasureValid());
    content->wanted = { 400, 300 };
    content->InvalidateMeasure();
    Layout({ 100, 100 });
    EXPECT_EQ(presenter->GetExtent(), (Size { 400, 300 }));
}

// The host's layout depends on the extent, so a new one found outside the host's measure must make
// the host measure again. During that measure the host is already working with the presenter, and
// a further request would be redundant.
TEST_F(ScrollContentPresenterTest, ANewExtentAsksTheHostToMeasureAgainOnlyOutsideItsOwnMeasure)
{
    auto root = InvalidationLogRoot::Create();
    root->AddChild(host);
    Layout({ 100, 100 });
    EXPECT_TRUE(host->IsMeasureValid());
    // Drops what attaching and the first layout logged.
    root->measureRequests.clear();

    // Measured on its own (the layout queue starts below the host).
    content->wanted = { 50, 500 };
    // Invalidating the content and the presenter locally adds nothing to the log, so the entry
    // checked below can come only from the changed extent.
    content->InvalidateMeasureLocal();
    presenter->InvalidateMeasureLocal();
    presenter->Measure({ 100, 100 });
    EXPECT_EQ(presenter->GetExtent(), (Size { 50, 500 }));
    EXPECT_FALSE(host->IsMeasureValid());
    EXPECT_EQ(root->measureRequests, (std::vector<const Visual*> { host.get() }));

    // Within the host's own measure nothing is asked.
    root->measureRequests.clear();
    content->wanted = { 50, 600 };
    content->InvalidateMeasureLocal();
    presenter->InvalidateMeasureLocal();
    // The extent grows again, from 500 to 600, but this time the presenter is reached through the
    // host, which must end up valid.
    host->Measure({ 100, 100 });
    EXPECT_EQ(presenter->GetExtent(), (Size { 50, 600 }));
    EXPECT_TRUE(host->IsMeasureValid());
    EXPECT_TRUE(root->measureRequests.empty());

    // The same extent again asks nothing.
    content->InvalidateMeasureLocal();
    presenter->InvalidateMeasureLocal();
    presenter->Measure({ 100, 100 });
    EXPECT_TRUE(root->measureRequests.empty());
    // The host belongs to the fixture and outlives the local root, so it is taken out before the
    // root is destroyed.
    root->RemoveChild(host);
}

// Items in a stack 20 high each; requests come from the fourth.
class ScrollContentPresenterBringIntoViewTest : public ::testing::Test {
protected:
    ScrollContentPresenterBringIntoViewTest()
    {
        for (int index = 0; index < 10; ++index) {
            auto item = std::make_shared<Control>();
            item->SetHeight(20);
            stack->AddChild(item);
            items.push_back(item);
        }
        presenter->SetContent(ContentValue(stack));
        outer->AddChild(host);
        // Counts the requests that bubble past the host, which are those that nobody below has
        // handled.
        outerHandler = outer->SubscribeHandler(Control::RequestBringIntoViewEvent(),
            [this](LogicalObject&, RoutedEventArgs&) { ++reachedOuter; });
        // An offset other than 0 shows that the expected rectangles below are in content
        // coordinates and do not have it subtracted.
        presenter->SetOffset({ 0, 30 });
        outer->Measure({ 100, 100 });
        outer->Arrange({ 0, 0, 100, 100 });
    }

    std::shared_ptr<StackPanel> outer = std::make_shared<StackPanel>();
    std::shared_ptr<FakeScrollHost> host = std::make_shared<FakeScrollHost>();
    std::shared_ptr<ScrollContentPresenter> presenter = ApplyPresenterTemplate(*host);
    std::shared_ptr<StackPanel> stack = std::make_shared<StackPanel>();
    std::vector<std::shared_ptr<Control>> items;
    Subscription outerHandler;
    int reachedOuter = 0;
};

TEST_F(ScrollContentPresenterBringIntoViewTest, ARequestFromTheContentGoesToTheHostInContentCoordinates)
{
    // Three items of 20 lie above the fourth, so its top is at 60 and a rectangle at 5 within it
    // arrives as 65. The host accepts, so the request is handled and goes no further.
    EXPECT_TRUE(items[3]->BringIntoView(Rect { 0, 5, 10, 10 }));
    ASSERT_EQ(host->requests.size(), 1u);
    EXPECT_EQ(host->requests[0], (Rect { 0, 65, 10, 10 }));
    EXPECT_EQ(reachedOuter, 0);

    // When the host declines, the request stays unhandled and bubbles on. Without a rectangle, the
    // whole item is asked for: 100 by 20 at 60.
    host->answer = false;
    EXPECT_FALSE(items[3]->BringIntoView());
    ASSERT_EQ(host->requests.size(), 2u);
    EXPECT_EQ(host->requests[1], (Rect { 0, 60, 100, 20 }));
    EXPECT_EQ(reachedOuter, 1);
}

TEST_F(ScrollContentPresenterBringIntoViewTest, ARequestFromOutsideTheContentOrWithoutAHostBubblesOn)
{
    // An element of the host's template beside the content.
    auto beside = std::make_shared<Control>();
    // A visual child of the presenter that is not part of its content, so the host must not be
    // asked to scroll to it.
    presenter->AddVisualChild(beside);
    EXPECT_FALSE(beside->BringIntoView(Rect { 0, 0, 10, 10 }));
    EXPECT_TRUE(host->requests.empty());
    EXPECT_EQ(reachedOuter, 1);
    presenter->RemoveVisualChild(beside);

    // This templated parent is no IScrollHost, so the presenter has nobody to ask and the request
    // bubbles on, bringing the count to 2.
    auto plain = std::make_shared<TemplatedControl>();
    auto unhosted = ApplyPresenterTemplate(*plain);
    auto item = std::make_shared<Control>();
    unhosted->SetContent(ContentValue(item));
    outer->AddChild(plain);
    EXPECT_FALSE(item->BringIntoView(Rect { 0, 0, 10, 10 }));
    EXPECT_EQ(reachedOuter, 2);
}

TEST_F(ScrollContentPresenterTest, AnItemsPresenterLearnsTheHostAndTheVisibleWindow)
{
    auto items = std::make_shared<ItemsPresenter>();
    presenter->SetContent(ContentValue(items));
    presenter->SetOffset({ 0, 40 });
    // Measuring alone already passes on the host, the offset and the size offered, so the items
    // can tell what is visible before they are arranged.
    host->Measure({ 100, 80 });
    EXPECT_EQ(items->GetScrollHost(), static_cast<IScrollHost*>(host.get()));
    EXPECT_EQ(items->GetScrollOffset(), (Point { 0, 40 }));
    EXPECT_EQ(items->GetScrollViewportSize(), (Size { 100, 80 }));

    // The arranged size differs from the measured one and replaces it as the viewport of the
    // items.
    host->Arrange({ 0, 0, 120, 90 });
    presenter->SetOffset({ 0, 10 });
    // The changed offset reaches the items with this arrange pass, without another measure.
    host->Arrange({ 0, 0, 120, 90 });
    EXPECT_EQ(items->GetScrollOffset(), (Point { 0, 10 }));
    EXPECT_EQ(items->GetScrollViewportSize(), (Size { 120, 90 }));
}

// The item at index 6 covers 120 to 140. Its bottom edge must meet the bottom of a viewport 50
// high, so the offset becomes 140 - 50 = 90.
TEST(ScrollContentPresenterInViewer, AnItemBelowTheViewportIsScrolledIntoViewByTheViewer)
{
    auto viewer = std::make_shared<ScrollViewer>();
    auto presenter = ApplyPresenterTemplate(*viewer);
    auto stack = std::make_shared<StackPanel>();
    std::vector<std::shared_ptr<Control>> items;
    for (int index = 0; index < 10; ++index) {
        auto item = std::make_shared<Control>();
        item->SetHeight(20);
        stack->AddChild(item);
        items.push_back(item);
    }
    viewer->SetContent(ContentValue(stack));
    viewer->Measure({ 100, 50 });
    viewer->Arrange({ 0, 0, 100, 50 });
    // Ten items of 20 make 200; the width is 0 because the items ask for none.
    ASSERT_EQ(presenter->GetExtent(), (Size { 0, 200 }));

    EXPECT_TRUE(items[6]->BringIntoView());
    EXPECT_EQ(viewer->GetOffset(), (Point { 0, 90 }));
    // The viewer's offset changes with the request, and this pass applies it to the placement of
    // the content.
    viewer->Arrange({ 0, 0, 100, 50 });
    EXPECT_EQ(presenter->GetOffset(), (Point { 0, 90 }));
    EXPECT_EQ(stack->GetLayoutPlacement(), Matrix::Translation(0, -90));
    // Already visible: nothing moves, and the request stays unhandled.
    EXPECT_FALSE(items[5]->BringIntoView());
}

TEST(ItemsPresenterScrollHost, AHostThatDiesIsNoLongerReported)
{
    auto items = std::make_shared<ItemsPresenter>();
    auto host = std::make_shared<FakeScrollHost>();
    items->SetScrollHost(host.get());
    EXPECT_EQ(items->GetScrollHost(), static_cast<IScrollHost*>(host.get()));
    // Drops the last owner. The items were given a plain pointer, so they must notice the host's
    // end and report null instead of a dangling address.
    host.reset();
    EXPECT_EQ(items->GetScrollHost(), nullptr);
    // Clearing the host after it has died has to work as well.
    items->SetScrollHost(nullptr);
    EXPECT_EQ(items->GetScrollHost(), nullptr);
}

} // namespace
} // namespace Tovalin
