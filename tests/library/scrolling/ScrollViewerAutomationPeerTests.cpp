/*
 * Checks how a scroll viewer shows itself to automation clients: what it reports as percentages,
 * how it carries out scroll requests and which ones it refuses. A fixture lays out a viewer at
 * fixed sizes and takes its automation peer; the tests then change the viewer and read the peer,
 * or call the peer and read the viewer's offset. The table-driven tests build a fresh fixture
 * inside the loop, so no offset or visibility carries over between cases. The expected numbers
 * rest on the fixture's scrollable ranges, 100 across and 700 down, so a change to its sizes means
 * working the tables out again.
 */
#include "ScrollViewerTestSupport.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/ScrollViewerAutomationPeer.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace Tovalin::Testing {
namespace {

// Content 400 by 1000 in a 300 by 300 viewer whose bars take no space.
struct PeerFixture {
    PeerFixture() : scroll(Size { 400.0, 1000.0 })
    {
        scroll.viewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Hidden);
        scroll.viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Hidden);
        // The viewport becomes the full 300 by 300, which leaves 400 - 300 = 100 to scroll across
        // and 1000 - 300 = 700 down.
        scroll.Layout(Size { 300.0, 300.0 });
        // The cast yields null if the viewer creates another kind of peer. The first test asserts
        // on that; the others use the pointer directly.
        peer = std::dynamic_pointer_cast<ScrollViewerAutomationPeer>(scroll.viewer->GetAutomationPeer());
    }

    ScrollViewerFixture scroll;
    std::shared_ptr<ScrollViewerAutomationPeer> peer;
};

TEST(ScrollViewerAutomationPeer, IsAPaneWithTheScrollPattern)
{
    PeerFixture fixture;
    ASSERT_NE(fixture.peer, nullptr);
    EXPECT_EQ(fixture.peer->GetAutomationControlType(), AutomationControlType::Pane);
    EXPECT_EQ(fixture.peer->GetClassName(), "ScrollViewer");
    EXPECT_NE(dynamic_cast<IScrollProvider*>(fixture.peer.get()), nullptr);
}

TEST(ScrollViewerAutomationPeer, ReportsPercentagesOfTheScrollableRange)
{
    struct Case {
        const char* name;
        ScrollBarVisibility horizontal;
        Point offset;
        bool horizontallyScrollable;
        double horizontalPercent;
        double horizontalViewSize;
        double verticalPercent;
        double verticalViewSize;
    };
    // View size is the viewport's share of the content: 300 / 400 is 75 and 300 / 1000 is 30.
    // Percent is the offset's share of the range: 50 / 100 and 350 / 700 both give 50. An axis
    // that cannot scroll reports -1 and a view size of 100.
    const Case cases[] = {
        { "start", ScrollBarVisibility::Hidden, { 0.0, 0.0 }, true, 0.0, 75.0, 0.0, 30.0 },
        { "middle", ScrollBarVisibility::Hidden, { 50.0, 350.0 }, true, 50.0, 75.0, 50.0, 30.0 },
        { "end", ScrollBarVisibility::Hidden, { 100.0, 700.0 }, true, 100.0, 75.0, 100.0, 30.0 },
        { "disabled axis", ScrollBarVisibility::Disabled, { 0.0, 700.0 }, false, -1.0, 100.0, 100.0, 30.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerFixture fixture;
        // The visibility changes after the fixture's layout and the test lays nothing out again,
        // so the peer must answer for the new setting without a further Layout call.
        fixture.scroll.viewer->SetHorizontalScrollBarVisibility(c.horizontal);
        fixture.scroll.viewer->SetOffset(c.offset);
        const ScrollViewerAutomationPeer& peer = *fixture.peer;
        EXPECT_EQ(peer.HorizontallyScrollable(), c.horizontallyScrollable);
        EXPECT_EQ(peer.HorizontalScrollPercent(), c.horizontalPercent);
        EXPECT_EQ(peer.HorizontalViewSize(), c.horizontalViewSize);
        EXPECT_TRUE(peer.VerticallyScrollable());
        EXPECT_EQ(peer.VerticalScrollPercent(), c.verticalPercent);
        EXPECT_EQ(peer.VerticalViewSize(), c.verticalViewSize);
    }
}

TEST(ScrollViewerAutomationPeer, ScrollMovesByLinesAndPagesAfterCheckingBothAxes)
{
    struct Case {
        const char* name;
        ScrollBarVisibility vertical;
        AutomationScrollAmount horizontal;
        AutomationScrollAmount verticalAmount;
        Point expected;
        // Empty when the call is expected to succeed.
        std::string failure;
    };
    const ScrollBarVisibility hidden = ScrollBarVisibility::Hidden;
    // From (40, 200) a line is 16 and a page is the viewport's 300. Line down gives 216, page up
    // stops at 0 instead of -100, and page right stops at 100 instead of 340. In both failing
    // cases the horizontal amount is valid by itself, yet x stays 40 and not 56, which shows that
    // both axes are checked before either moves.
    const Case cases[] = {
        { "line down", hidden, AutomationScrollAmount::NoAmount, AutomationScrollAmount::SmallIncrement, { 40.0, 216.0 }, "" },
        { "page up", hidden, AutomationScrollAmount::NoAmount, AutomationScrollAmount::LargeDecrement, { 40.0, 0.0 }, "" },
        { "line left, page down", hidden, AutomationScrollAmount::SmallDecrement, AutomationScrollAmount::LargeIncrement, { 24.0, 500.0 }, "" },
        { "page right", hidden, AutomationScrollAmount::LargeIncrement, AutomationScrollAmount::NoAmount, { 100.0, 200.0 }, "" },
        { "unknown vertical amount", hidden, AutomationScrollAmount::SmallIncrement, static_cast<AutomationScrollAmount>(9), { 40.0, 200.0 },
            "Unknown automation scroll amount." },
        { "axis that cannot scroll", ScrollBarVisibility::Disabled, AutomationScrollAmount::SmallIncrement,
            AutomationScrollAmount::SmallIncrement, { 40.0, 0.0 }, "The requested automation scroll direction is not scrollable." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerFixture fixture;
        ScrollViewer& viewer = *fixture.scroll.viewer;
        viewer.SetOffset(Point { 40.0, 200.0 });
        // Disabling the axis after the offset is set drops y from 200 to 0, which is why that case
        // expects (40, 0) although Scroll itself throws.
        viewer.SetVerticalScrollBarVisibility(c.vertical);
        const std::string message = ExceptionMessageOf([&] { fixture.peer->Scroll(c.horizontal, c.verticalAmount); });
        EXPECT_EQ(message, c.failure.empty() ? "<no exception>" : c.failure);
        EXPECT_EQ(viewer.GetOffset(), c.expected);
    }
}

TEST(ScrollViewerAutomationPeer, SetScrollPercentRefusesAnythingOutsideTheRangeBeforeWriting)
{
    struct Case {
        const char* name;
        double horizontal;
        double vertical;
        Point expected;
        std::string failure;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A percent of -1 leaves its axis alone: (-1, 50) keeps x at 40 and moves y to half of 700.
    // Other negatives are no such marker, so -0.5 is refused. With a NaN for the vertical, the
    // valid horizontal 50 must not be written either, so x stays 40.
    const Case cases[] = {
        { "vertical only", -1.0, 50.0, { 40.0, 350.0 }, "" },
        { "both", 100.0, 0.0, { 100.0, 0.0 }, "" },
        { "horizontal too large", 150.0, -1.0, { 40.0, 200.0 }, "Horizontal scroll percent is not supported." },
        { "vertical NaN", 50.0, nan, { 40.0, 200.0 }, "Vertical scroll percent is not supported." },
        { "vertical negative", -1.0, -0.5, { 40.0, 200.0 }, "Vertical scroll percent is not supported." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerFixture fixture;
        fixture.scroll.viewer->SetOffset(Point { 40.0, 200.0 });
        const std::string message = ExceptionMessageOf<std::out_of_range>(
            [&] { fixture.peer->SetScrollPercent(c.horizontal, c.vertical); });
        EXPECT_EQ(message, c.failure.empty() ? "<no exception>" : c.failure);
        EXPECT_EQ(fixture.scroll.viewer->GetOffset(), c.expected);
    }
}

TEST(ScrollViewerAutomationPeer, DisabledOrGoneOwnersRefuseToScroll)
{
    PeerFixture fixture;
    // Both ways of scrolling have to refuse a disabled viewer, and the offset read afterwards
    // proves that neither moved it before throwing.
    fixture.scroll.viewer->SetIsEnabled(false);
    EXPECT_THROW(fixture.peer->Scroll(AutomationScrollAmount::NoAmount, AutomationScrollAmount::SmallIncrement),
        AutomationElementNotEnabledException);
    EXPECT_THROW(fixture.peer->SetScrollPercent(-1.0, 10.0), AutomationElementNotEnabledException);
    EXPECT_EQ(fixture.scroll.viewer->GetOffset(), Point {});

    const std::shared_ptr<ScrollViewerAutomationPeer> peer = fixture.peer;
    // Dropping the fixture's pointer must end the viewer's life while the peer lives on. This
    // holds only as long as the peer does not own the viewer.
    fixture.scroll.viewer.reset();
    EXPECT_THROW((void)peer->VerticalScrollPercent(), AutomationElementNotAvailableException);
}

TEST(ScrollViewerAutomationPeer, RaisesOnlyTheReportedValuesThatChanged)
{
    PeerFixture fixture;
    struct Raised {
        AutomationPropertyId property;
        double oldValue;
        double newValue;
    };
    // Declared before the subscription, whose callback refers to it, so it is destroyed after the
    // subscription.
    std::vector<Raised> raised;
    Subscription subscription
        = fixture.peer->SubscribePropertyChanged([&raised](const AutomationPropertyChangedEventArgs& args) {
              // A value that does not unbox to a double is recorded as -2, which cannot be
              // mistaken for a percentage or for the -1 of an axis that cannot scroll.
              const double* before = args.oldValue.TryUnbox<double>();
              const double* after = args.newValue.TryUnbox<double>();
              raised.push_back({ args.property, before != nullptr ? *before : -2.0, after != nullptr ? *after : -2.0 });
          });

    // Only y moves, from 0 to 350 of 700, so a single change from 0 to 50 is expected. The
    // horizontal values and both view sizes stay the same and must raise nothing.
    fixture.scroll.viewer->SetOffset(Point { 0.0, 350.0 });
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].property, AutomationPropertyId::ScrollVerticalScrollPercent);
    EXPECT_EQ(raised[0].oldValue, 0.0);
    EXPECT_EQ(raised[0].newValue, 50.0);

    raised.clear();
    // Disabling the axis changes three reported values at once: scrollable turns false, percent
    // goes from 0 to -1 and view size from 75 to 100. The comparison below also fixes their order,
    // which is why raised[1] is the percent.
    fixture.scroll.viewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Disabled);
    std::vector<AutomationPropertyId> properties;
    for (const Raised& change : raised)
        properties.push_back(change.property);
    EXPECT_EQ(properties, (std::vector<AutomationPropertyId> { AutomationPropertyId::ScrollHorizontallyScrollable,
                              AutomationPropertyId::ScrollHorizontalScrollPercent, AutomationPropertyId::ScrollHorizontalViewSize }));
    EXPECT_EQ(raised[1].oldValue, 0.0);
    EXPECT_EQ(raised[1].newValue, -1.0);
}

} // namespace
} // namespace Tovalin::Testing
