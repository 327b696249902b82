/*
 * Exercises SplitView from its property limits to its focus handling, largely through one
 * hand-built template whose parts the tests can inspect. Changes to mode, placement, lengths or
 * open state must show up as the pane's width and visibility, the content's margin, and the state
 * of the light-dismiss layer. Closing by press, Escape or automation first raises a cancellable
 * event, while writing IsPaneOpen directly skips that question. SplitViewTest records events in a
 * root without focus; SplitViewFocusTest uses a shown window so that focus can move into the pane
 * and back.
 */
#include "tovalin/library/content/SplitView.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeInputRoot.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/automation/SplitViewPeer.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/FocusManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using SplitViewLog = std::vector<std::string>;

constexpr double kSplitViewInfinity = std::numeric_limits<double>::infinity();
constexpr double kSplitViewNaN = std::numeric_limits<double>::quiet_NaN();

// The parts one application of the test template made.
struct SplitViewTestParts {
    // Filled in by the template builder, so the pointers are null until a template has been
    // applied.
    std::shared_ptr<Border> contentRoot;
    std::shared_ptr<Border> lightDismissLayer;
    std::shared_ptr<Border> paneRoot;
    std::shared_ptr<ContentPresenter> contentPresenter;
    std::shared_ptr<ContentPresenter> panePresenter;
};

// Content, then the light-dismiss layer, then the pane, as a theme stacks
// them; the pane root takes focus and holds the pane presenter. Parts named
// in `omit` are left out.
std::shared_ptr<ControlTemplate<SplitView>> MakeSplitViewTestTemplate(
    SplitViewTestParts* made, std::set<std::string> omit = {})
{
    // The lambda runs when the template is applied, not here. It holds the caller's pointer, so
    // that struct must still exist at each application, and a later application overwrites the
    // earlier parts.
    return ControlTemplate<SplitView>::Create([made, omit](SplitView&, TemplateBuildContext& context) {
        auto root = std::make_shared<Panel>();
        // The order of these initialisers follows the member order of the struct: three borders,
        // then the two presenters.
        SplitViewTestParts parts { std::make_shared<Border>(), std::make_shared<Border>(), std::make_shared<Border>(),
            std::make_shared<ContentPresenter>(), std::make_shared<ContentPresenter>() };
        parts.paneRoot->SetIsFocusable(true);
        parts.contentRoot->SetChild(parts.contentPresenter);
        parts.paneRoot->SetChild(parts.panePresenter);
        // Child order is the stacking order, so the pane comes last and lies above the layer,
        // which in turn covers the content.
        for (const auto& element : { parts.contentRoot, parts.lightDismissLayer, parts.paneRoot })
            root->AddChild(element);
        const std::pair<std::string, std::shared_ptr<LogicalObject>> named[] = {
            { "PART_ContentRoot", parts.contentRoot }, { "PART_LightDismissLayer", parts.lightDismissLayer },
            { "PART_PaneRoot", parts.paneRoot }, { "PART_ContentPresenter", parts.contentPresenter },
            { "PART_PanePresenter", parts.panePresenter } };
        for (const auto& [name, element] : named) {
            // An omitted part is still built and placed in the tree; it just goes unregistered, so
            // a lookup by name does not find it.
            if (!omit.contains(name))
                context.RegisterPart(name, element);
        }
        // Each presenter shows one property of the split view. Without the second binding, a new
        // pane would not reach the pane presenter.
        context.AddTemplateBinding(ContentControl::ContentProperty(), parts.contentPresenter, ContentPresenter::ContentProperty());
        context.AddTemplateBinding(SplitView::PaneProperty(), parts.panePresenter, ContentPresenter::ContentProperty());
        // Tests that only care whether the template applies pass null.
        if (made != nullptr)
            *made = parts;
        return std::static_pointer_cast<Visual>(root);
    });
}

// A split view with the test template in an input root without focus, so
// every focus step is skipped; handlers record the events in order.
class SplitViewTest : public ::testing::Test {
protected:
    SplitViewTest()
    {
        // The view joins the root before the template is applied, so the parts are made in an
        // attached tree.
        root->AddChild(view);
        view->SetTemplate(MakeSplitViewTestTemplate(&parts));
        view->ApplyTemplate();
        subscriptions.push_back(view->SubscribeHandler(SplitView::PaneOpenedEvent(),
            [this](LogicalObject&, RoutedEventArgs&) { events.push_back("opened"); }));
        subscriptions.push_back(view->SubscribeHandler(SplitView::PaneClosingEvent(),
            [this](LogicalObject&, RoutedEventArgs& args) {
                auto& closing = static_cast<PaneClosingEventArgs&>(args);
                // The reason is logged as its number: 0 for automation, 1 for a press on the layer
                // and 2 for Escape, as the expected logs below show.
                events.push_back("closing " + std::to_string(static_cast<int>(closing.Reason)));
                // Logged before the answer is given, so a cancelled request still leaves a
                // "closing" entry, with no "closed" after it.
                closing.Cancel = cancelClosing;
            }));
        subscriptions.push_back(view->SubscribeHandler(SplitView::PaneClosedEvent(),
            [this](LogicalObject&, RoutedEventArgs&) { events.push_back("closed"); }));
    }

    // Whether the press came back handled.
    bool PressLightDismissLayer()
    {
        PointerEventArgs args(Point { 10, 10 }, PointerButton::Left);
        // Raised on the layer directly, with no hit test, so a press can be sent even in a mode
        // where the layer is hidden.
        parts.lightDismissLayer->RaiseEvent(Visual::PointerPressedEvent(), args);
        return args.IsHandled();
    }

    // Raises the key on a chosen element and reports whether a handler on its route marked it
    // handled.
    bool PressKey(Visual& target, Key key)
    {
        KeyboardEventArgs args(key, PhysicalKey::None, KeyModifier::None);
        target.RaiseEvent(Control::KeyDownEvent(), args);
        return args.IsHandled();
    }

    std::shared_ptr<Testing::FakeInputRoot> root = Testing::FakeInputRoot::Create("window");
    std::shared_ptr<SplitView> view = std::make_shared<SplitView>();
    SplitViewTestParts parts;
    std::vector<Subscription> subscriptions;
    SplitViewLog events;
    // Read at each closing request, so a test can switch between refusing and allowing while it
    // runs.
    bool cancelClosing = false;
};

// ---- Properties ----

TEST(SplitViewProperties, RegisterTheirNamesDefaultsAndLimits)
{
    auto view = std::make_shared<SplitView>();
    EXPECT_EQ(std::string(SplitView::DisplayModeProperty().QualifiedName()), "Tovalin::SplitView.DisplayMode");
    EXPECT_EQ(std::string(SplitView::IsLightDismissEnabledProperty().QualifiedName()), "Tovalin::SplitView.IsLightDismissEnabled");
    EXPECT_EQ(view->GetDisplayMode(), SplitViewDisplayMode::Overlay);
    EXPECT_EQ(view->GetPanePlacement(), SplitViewPanePlacement::Left);
    EXPECT_FALSE(view->GetIsPaneOpen());
    EXPECT_EQ(view->GetCompactPaneLength(), 48.0);
    EXPECT_EQ(view->GetOpenPaneLength(), 320.0);
    EXPECT_TRUE(view->GetPane().IsEmpty());
    EXPECT_TRUE(view->GetIsLightDismissEnabled());
    // The same binding mode is expected of the navigation view, which shares this property.
    EXPECT_EQ(SplitView::IsPaneOpenProperty().Flags().DefaultBindingMode, 1);
    EXPECT_EQ(SplitView::PaneOpenedEvent()->GetName(), "PaneOpened");
    EXPECT_EQ(SplitView::PaneClosingEvent()->GetName(), "PaneClosing");
    EXPECT_EQ(SplitView::PaneClosedEvent()->GetName(), "PaneClosed");

    struct Case {
        const char* name;
        // Each row performs one write, so an exception can be traced to that write alone.
        std::function<void(SplitView&)> write;
        bool accepted;
    };
    // The rows sit on the edges of each range: lengths must be finite and not below zero, where -0
    // counts as zero, modes run from 0 to 3 and placements from 0 to 1.
    const Case cases[] = {
        { "open length -1", [](SplitView& v) { v.SetOpenPaneLength(-1); }, false },
        { "open length NaN", [](SplitView& v) { v.SetOpenPaneLength(kSplitViewNaN); }, false },
        { "open length +inf", [](SplitView& v) { v.SetOpenPaneLength(kSplitViewInfinity); }, false },
        { "open length 0", [](SplitView& v) { v.SetOpenPaneLength(0); }, true },
        { "open length -0", [](SplitView& v) { v.SetOpenPaneLength(-0.0); }, true },
        { "compact length -inf", [](SplitView& v) { v.SetCompactPaneLength(-kSplitViewInfinity); }, false },
        { "compact length -0.5", [](SplitView& v) { v.SetCompactPaneLength(-0.5); }, false },
        { "compact length 0", [](SplitView& v) { v.SetCompactPaneLength(0); }, true },
        { "mode 4", [](SplitView& v) { v.SetDisplayMode(static_cast<SplitViewDisplayMode>(4)); }, false },
        { "mode -1", [](SplitView& v) { v.SetDisplayMode(static_cast<SplitViewDisplayMode>(-1)); }, false },
        { "mode 3", [](SplitView& v) { v.SetDisplayMode(SplitViewDisplayMode::CompactInline); }, true },
        { "placement 2", [](SplitView& v) { v.SetPanePlacement(static_cast<SplitViewPanePlacement>(2)); }, false },
        { "placement 1", [](SplitView& v) { v.SetPanePlacement(SplitViewPanePlacement::Right); }, true },
    };
    for (const Case& c : cases) {
        // A new view starts from the defaults, which the checks after a refused write rely on.
        auto fresh = std::make_shared<SplitView>();
        const std::string message = ExceptionMessageOf<std::invalid_argument>([&] { c.write(*fresh); });
        EXPECT_EQ(message, c.accepted ? "<no exception>" : "Property value failed validation.") << c.name;
        // A refused write must leave the old value in place. All four properties are read, so a
        // write that landed on the wrong one would show as well.
        if (!c.accepted) {
            EXPECT_EQ(fresh->GetOpenPaneLength(), 320.0) << c.name;
            EXPECT_EQ(fresh->GetCompactPaneLength(), 48.0) << c.name;
            EXPECT_EQ(fresh->GetDisplayMode(), SplitViewDisplayMode::Overlay) << c.name;
            EXPECT_EQ(fresh->GetPanePlacement(), SplitViewPanePlacement::Left) << c.name;
        }
    }
}

// ---- Layout ----

struct SplitViewLayoutCase {
    const char* name;
    SplitViewDisplayMode mode;
    bool open;
    SplitViewPanePlacement placement;
    // May exceed openLength; the layout then uses openLength, as the 400 and 320 rows show.
    double compactLength;
    double openLength;
    double measureWidth; // NaN: not measured, the unclamped state update
    bool paneVisible;
    double paneWidth;
    // Margin on the content's pane side. It equals the pane width where the pane pushes content
    // aside, and is smaller where the pane lies over it.
    double inset;
    // True while an open pane covers the content, which also shows the dismiss layer and makes Tab
    // cycle in the pane.
    bool overlay;
};

// The widths follow from minima. Closed compact with lengths 400 and 320 gives min(400, 320) =
// 320, and 48 in a width of 30 gives 30. An open pane takes the open length, so 320 in 200 gives
// 200. Open CompactOverlay keeps the compact inset of 48 under a 320 pane, while open Overlay
// insets nothing.
TEST_F(SplitViewTest, LaysOutThePaneForEachModeStateAndPlacement)
{
    // The measured rows come last, so the unclamped rows run before this test has measured the
    // view. The zero-length row shows that a pane of width 0 still counts as visible.
    const SplitViewLayoutCase cases[] = {
        { "overlay closed", SplitViewDisplayMode::Overlay, false, SplitViewPanePlacement::Left, 48, 320, kSplitViewNaN, false, 0, 0, false },
        { "overlay open", SplitViewDisplayMode::Overlay, true, SplitViewPanePlacement::Left, 48, 320, kSplitViewNaN, true, 320, 0, true },
        { "inline closed", SplitViewDisplayMode::Inline, false, SplitViewPanePlacement::Left, 48, 320, kSplitViewNaN, false, 0, 0, false },
        { "inline open", SplitViewDisplayMode::Inline, true, SplitViewPanePlacement::Left, 48, 320, kSplitViewNaN, true, 320, 320, false },
        { "compact overlay closed", SplitViewDisplayMode::CompactOverlay, false, SplitViewPanePlacement::Left, 48, 320, kSplitViewNaN, true, 48, 48, false },
        { "compact overlay open", SplitViewDisplayMode::CompactOverlay, true, SplitViewPanePlacement::Left, 48, 320, kSplitViewNaN, true, 320, 48, true },
        { "compact inline closed", SplitViewDisplayMode::CompactInline, false, SplitViewPanePlacement::Left, 48, 320, kSplitViewNaN, true, 48, 48, false },
        { "compact inline closed right", SplitViewDisplayMode::CompactInline, false, SplitViewPanePlacement::Right, 48, 320, kSplitViewNaN, true, 48, 48, false },
        { "compact inline open right", SplitViewDisplayMode::CompactInline, true, SplitViewPanePlacement::Right, 48, 320, kSplitViewNaN, true, 320, 320, false },
        { "compact longer than open", SplitViewDisplayMode::CompactInline, false, SplitViewPanePlacement::Left, 400, 320, kSplitViewNaN, true, 320, 320, false },
        { "compact overlay, compact capped", SplitViewDisplayMode::CompactOverlay, true, SplitViewPanePlacement::Right, 400, 320, kSplitViewNaN, true, 320, 320, true },
        { "inline open in 200", SplitViewDisplayMode::Inline, true, SplitViewPanePlacement::Left, 48, 320, 200, true, 200, 200, false },
        { "overlay open in 200", SplitViewDisplayMode::Overlay, true, SplitViewPanePlacement::Right, 48, 320, 200, true, 200, 0, true },
        { "compact overlay closed in 30", SplitViewDisplayMode::CompactOverlay, false, SplitViewPanePlacement::Left, 48, 320, 30, true, 30, 30, false },
        { "zero open length", SplitViewDisplayMode::CompactInline, true, SplitViewPanePlacement::Left, 48, 0, 500, true, 0, 0, false },
    };
    // One view goes through all rows, so each row also tests the change from the state before it.
    // Every input is written again, leaving nothing over from the last row.
    for (const SplitViewLayoutCase& c : cases) {
        view->SetDisplayMode(c.mode);
        view->SetPanePlacement(c.placement);
        view->SetCompactPaneLength(c.compactLength);
        view->SetOpenPaneLength(c.openLength);
        view->SetIsPaneOpen(c.open);
        // Without a measure, the property writes alone must have updated the parts; with one, the
        // available width limits the lengths.
        if (!std::isnan(c.measureWidth))
            view->Measure(Size { c.measureWidth, 100 });

        EXPECT_EQ(parts.paneRoot->GetIsVisible(), c.paneVisible) << c.name;
        EXPECT_EQ(parts.paneRoot->GetWidth(), c.paneWidth) << c.name;
        const bool left = c.placement == SplitViewPanePlacement::Left;
        EXPECT_EQ(parts.paneRoot->GetHorizontalAlignment(), left ? HorizontalAlignment::Left : HorizontalAlignment::Right)
            << c.name;
        // The inset moves to the other side with the placement, and the opposite margin must
        // return to 0.
        EXPECT_EQ(parts.contentRoot->GetMargin(), left ? Thickness(c.inset, 0, 0, 0) : Thickness(0, 0, c.inset, 0))
            << c.name;
        EXPECT_EQ(parts.lightDismissLayer->GetIsVisible(), c.overlay) << c.name;
        // The two pseudo-classes differ: an open inline pane has "paneopen" but not "overlay".
        EXPECT_EQ(view->HasPseudoClass("overlay"), c.overlay) << c.name;
        EXPECT_EQ(view->HasPseudoClass("paneopen"), c.open) << c.name;
        // Tab is held inside the pane only while it covers the content; otherwise it may move on
        // to the rest of the window.
        EXPECT_EQ(KeyboardNavigation::GetTabNavigation(*parts.paneRoot),
            c.overlay ? KeyboardNavigationMode::Cycle : KeyboardNavigationMode::Continue)
            << c.name;
    }
}

// Zero, negative and NaN widths all count as no room. Without that, a negative or NaN value could
// reach the pane's width or the content's margin.
TEST_F(SplitViewTest, NoWidthLeavesNoPaneInAnyMode)
{
    for (const SplitViewDisplayMode mode : { SplitViewDisplayMode::Overlay, SplitViewDisplayMode::Inline, SplitViewDisplayMode::CompactOverlay, SplitViewDisplayMode::CompactInline }) {
        for (const bool open : { false, true }) {
            view->SetDisplayMode(mode);
            view->SetIsPaneOpen(open);
            for (const double width : { 0.0, -5.0, kSplitViewNaN }) {
                // Called directly, because these widths are meant to reach the layout step as they
                // are, without a measure pass in between.
                view->ApplyPaneLayout(width);
                EXPECT_EQ(parts.paneRoot->GetWidth(), 0.0) << static_cast<int>(mode) << open << width;
                EXPECT_EQ(parts.contentRoot->GetMargin(), Thickness()) << static_cast<int>(mode) << open << width;
            }
        }
    }
}

// ---- Closing ----

struct SplitViewDismissCase {
    const char* name;
    SplitViewDisplayMode mode;
    bool lightDismiss;
    bool cancel;
    // Chooses the input for the row: true sends Escape from inside the pane, false presses the
    // dismiss layer.
    bool escape; // else a press on the light-dismiss layer
    // Separate from openAfter, because a press or key can be used up without closing the pane.
    bool handled;
    bool openAfter;
    SplitViewLog events;
};

TEST_F(SplitViewTest, LightDismissAndEscapeCloseAnOverlayPaneUnlessCancelled)
{
    // With light dismiss off, a press is still handled, so it does not pass through to the
    // content, but the pane stays open. Escape closes an overlay pane even then. A cancelled close
    // is handled too, while inline modes leave both inputs unhandled and raise no events.
    const SplitViewDismissCase cases[] = {
        { "press, overlay", SplitViewDisplayMode::Overlay, true, false, false, true, false, { "closing 1", "closed" } },
        { "press, compact overlay", SplitViewDisplayMode::CompactOverlay, true, false, false, true, false, { "closing 1", "closed" } },
        { "press, light dismiss off", SplitViewDisplayMode::Overlay, false, false, false, true, true, {} },
        { "press, cancelled", SplitViewDisplayMode::Overlay, true, true, false, true, true, { "closing 1" } },
        { "press, inline", SplitViewDisplayMode::Inline, true, false, false, false, true, {} },
        { "escape, overlay", SplitViewDisplayMode::Overlay, true, false, true, true, false, { "closing 2", "closed" } },
        { "escape, light dismiss off", SplitViewDisplayMode::CompactOverlay, false, false, true, true, false, { "closing 2", "closed" } },
        { "escape, cancelled", SplitViewDisplayMode::Overlay, true, true, true, true, true, { "closing 2" } },
        { "escape, inline", SplitViewDisplayMode::Inline, true, false, true, false, true, {} },
        { "escape, compact inline", SplitViewDisplayMode::CompactInline, true, false, true, false, true, {} },
    };
    for (const SplitViewDismissCase& c : cases) {
        // A direct write does not ask the closing handler, so a cancel flag left by the row before
        // cannot keep the pane open here.
        view->SetIsPaneOpen(false);
        view->SetDisplayMode(c.mode);
        view->SetIsLightDismissEnabled(c.lightDismiss);
        // Opened only after mode and light dismiss are set, so each row starts with a pane opened
        // under its own settings.
        view->SetIsPaneOpen(true);
        cancelClosing = c.cancel;
        // The setup writes logged "opened" and perhaps "closed"; only what the input causes may be
        // compared.
        events.clear();
        // Escape pressed inside the pane bubbles to the split view.
        const bool handled = c.escape ? PressKey(*parts.panePresenter, Key::Escape) : PressLightDismissLayer();
        EXPECT_EQ(handled, c.handled) << c.name;
        EXPECT_EQ(view->GetIsPaneOpen(), c.openAfter) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
    }
}

// Covers the cases where the split view must do nothing: a key someone else has handled, a key it
// has no use for, and any input while the pane is closed.
TEST_F(SplitViewTest, KeysAndPressesAlreadyHandledOrClosedAreLeftAlone)
{
    view->SetIsPaneOpen(true);
    events.clear();
    // The presenter lies below the split view on the bubbling route, so this handler runs first
    // and the view sees a key already handled.
    Subscription swallow = parts.panePresenter->SubscribeHandler(Control::KeyDownEvent(),
        [](LogicalObject&, RoutedEventArgs& args) { args.SetHandled(); });
    PressKey(*parts.panePresenter, Key::Escape);
    // The handler has to go before the next key, or it would mark Enter as handled itself and hide
    // what the view does.
    swallow.Reset();
    EXPECT_FALSE(PressKey(*parts.panePresenter, Key::Enter));
    EXPECT_TRUE(view->GetIsPaneOpen());
    EXPECT_EQ(events, SplitViewLog {});

    view->SetIsPaneOpen(false);
    events.clear();
    EXPECT_FALSE(PressLightDismissLayer());
    // With the pane closed, Escape must stay unhandled, so that an element further out could still
    // use it.
    EXPECT_FALSE(PressKey(*view, Key::Escape));
    EXPECT_EQ(events, SplitViewLog {});
}

TEST_F(SplitViewTest, TryClosePaneAsksFirstAndDirectWritesDoNot)
{
    // Closing a closed pane succeeds without asking or raising anything, so the result means "the
    // pane is closed", not "this call closed it".
    EXPECT_TRUE(view->TryClosePane(SplitViewPaneCloseReason::Automation));
    EXPECT_EQ(events, SplitViewLog {});

    view->SetIsPaneOpen(true);
    cancelClosing = true;
    // False tells the caller that a handler refused; the pane is still open and no "closed" entry
    // follows.
    EXPECT_FALSE(view->TryClosePane(SplitViewPaneCloseReason::Automation));
    EXPECT_TRUE(view->GetIsPaneOpen());
    cancelClosing = false;
    EXPECT_TRUE(view->TryClosePane(SplitViewPaneCloseReason::Automation));
    EXPECT_FALSE(view->GetIsPaneOpen());
    view->SetIsPaneOpen(true);
    view->SetIsPaneOpen(false);
    // The first "closing 0" is the refused attempt and the second the accepted one. The last pair
    // comes from direct writes, which have no "closing" between them.
    EXPECT_EQ(events, (SplitViewLog { "opened", "closing 0", "closing 0", "closed", "opened", "closed" }));
}

TEST_F(SplitViewTest, ClosingKeepsTheSourceThatOpenedThePane)
{
    // A style or binding that opened the pane stays in place under the close.
    view->SetValue(SplitView::IsPaneOpenProperty(), ValueBox::Box(true), ValueSource::Style, ValueKind::Constant, {});
    ASSERT_TRUE(view->TryClosePane(SplitViewPaneCloseReason::LightDismiss));
    EXPECT_FALSE(view->GetIsPaneOpen());
    // A local write of false would pass the check above as well; this one shows that the close
    // left no local value behind.
    EXPECT_FALSE(view->HasLocalValue(SplitView::IsPaneOpenProperty()));
    // Taking the style value away must not change the result: the pane stays closed.
    view->ClearValue(SplitView::IsPaneOpenProperty(), ValueSource::Style);
    EXPECT_FALSE(view->GetIsPaneOpen());
}

// A handler that removes the template while the pane opens leaves nothing
// behind that the old parts could touch.
TEST_F(SplitViewTest, ATemplateReplacedByAnOpenHandlerIsNotTouched)
{
    // Stays empty until the handler below applies the second template.
    SplitViewTestParts replaced;
    Subscription swap = view->SubscribeHandler(SplitView::PaneOpenedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        // This runs in the middle of the open change, so the parts in use when the change began
        // are no longer current when it goes on.
        view->SetTemplate(MakeSplitViewTestTemplate(&replaced));
        view->ApplyTemplate();
    });
    view->SetDisplayMode(SplitViewDisplayMode::Inline);
    view->SetIsPaneOpen(true);
    // Stops the test if the handler did not run, as the checks below go through this pointer.
    ASSERT_NE(replaced.paneRoot, nullptr);
    EXPECT_EQ(view->GetParts()->paneRoot, replaced.paneRoot);
    // The new parts must receive the open layout too: inline and open at the default length gives
    // a width of 320.
    EXPECT_EQ(replaced.paneRoot->GetWidth(), 320.0);
    EXPECT_TRUE(replaced.paneRoot->GetIsVisible());
}

// ---- Pane ownership ----

TEST_F(SplitViewTest, PaneAndContentRefuseElementsOwnedElsewhere)
{
    auto content = std::make_shared<Border>();
    view->SetContent(ContentValue(content));
    auto pane = std::make_shared<Border>();
    view->SetPane(ContentValue(pane));
    // The pane becomes a logical child of the split view itself; that parent is what the ownership
    // checks below look at.
    EXPECT_EQ(pane->GetLogicalParent(), view.get());

    auto foreign = std::make_shared<Border>();
    auto otherParent = std::make_shared<Border>();
    otherParent->SetChild(foreign);
    const std::string owned = "Content visual is already owned or would create an ownership cycle.";
    // Three ways to be refused follow: an element with another parent, the view's own content, and
    // the root, which holds the view and would close a cycle.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { view->SetPane(ContentValue(foreign)); }), owned);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { view->SetPane(ContentValue(content)); }), owned);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { view->SetPane(ContentValue(root)); }), owned);
    // The generic write must refuse just as the typed setter does, or the rule could be bypassed
    // through the property object.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                  [&] { view->SetValue(ContentControl::ContentProperty(), ContentValue(pane)); }),
        owned);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { view->SetContent(ContentValue(foreign)); }), owned);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { view->SetContent(ContentValue(pane)); }), owned);
    // A write from a handler of the control's own change is refused to its caller.
    std::string fromHandler;
    // The message is kept in a string outside the handler, so that it can be checked after the
    // event has finished.
    Subscription writer = view->SubscribeHandler(SplitView::PaneOpenedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        fromHandler = ExceptionMessageOf<std::invalid_argument>([&] { view->SetPane(ContentValue(foreign)); });
    });
    view->SetIsPaneOpen(true);
    EXPECT_EQ(fromHandler, owned);
    // After all the refusals, pane, content and the foreign element's parent are as they were, so
    // no attempt took effect halfway.
    EXPECT_EQ(view->GetPane().GetElement(), pane);
    EXPECT_EQ(view->GetContentElement(), content);
    EXPECT_EQ(foreign->GetLogicalParent(), otherParent.get());

    // The element it already holds, and content that is no element, pass.
    EXPECT_NO_THROW(view->SetPane(ContentValue(pane)));
    // Text replaces the element as the pane, which is why the old pane has no logical parent
    // afterwards.
    EXPECT_NO_THROW(view->SetPane(ContentValue::FromData(std::string("text"))));
    EXPECT_EQ(pane->GetLogicalParent(), nullptr);
}

TEST_F(SplitViewTest, PaneAndContentMustBeDistinct)
{
    auto shared = std::make_shared<Border>();
    view->SetPane(ContentValue(shared));
    // The element has this control as its parent, so the ownership rule
    // already refuses it; a content that is the pane is never stored.
    EXPECT_THROW(view->SetValue(ContentControl::ContentProperty(), ContentValue(shared)), std::invalid_argument);
    // The refused write stored nothing: the content is still empty and the pane still holds the
    // element.
    EXPECT_EQ(view->GetContentElement(), nullptr);
    EXPECT_EQ(view->GetPane().GetElement(), shared);
}

TEST_F(SplitViewTest, ReplacingThePaneMovesTheLogicalChild)
{
    auto first = std::make_shared<Border>();
    auto second = std::make_shared<Border>();
    view->SetPane(ContentValue(first));
    view->SetPane(ContentValue(second));
    // The old pane must be let go, or it would be refused as already owned when used elsewhere.
    EXPECT_EQ(first->GetLogicalParent(), nullptr);
    EXPECT_EQ(second->GetLogicalParent(), view.get());
    EXPECT_EQ(parts.panePresenter->GetContent().GetElement(), second);

    // The root and the fixture both hold the view, so both references must go for it to be
    // destroyed. The pane outlives it here and must not keep a pointer to a dead parent.
    root->RemoveChild(std::shared_ptr<Visual>(view));
    view.reset();
    EXPECT_EQ(second->GetLogicalParent(), nullptr);
}

// ---- Template ----

TEST(SplitViewTemplate, EachRequiredPartIsNamedWhenMissing)
{
    // Leaving out one part at a time shows which name the message reports, since the other parts
    // are all registered.
    for (const std::string part : { "PART_PaneRoot", "PART_ContentRoot", "PART_LightDismissLayer" }) {
        auto view = std::make_shared<SplitView>();
        view->SetTemplate(MakeSplitViewTestTemplate(nullptr, { part }));
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { view->ApplyTemplate(); }),
            "Required template part is missing or has a different type: " + part);
        // A failed application must not leave a half-filled set of parts for later layout steps to
        // use.
        EXPECT_EQ(view->GetParts(), nullptr) << part;
    }
    // The pane presenter is looked up only when a presenter registers.
    auto view = std::make_shared<SplitView>();
    // So the template applies without this part, unlike the three above.
    view->SetTemplate(MakeSplitViewTestTemplate(nullptr, { "PART_PanePresenter" }));
    EXPECT_NO_THROW(view->ApplyTemplate());

    std::vector<std::string> names;
    auto visit = [&](const TemplatePartKey& key) { names.push_back(std::string(StringInterner::GetString(key.name))); };
    view->VisitTemplatePartNames(TemplatePartVisitor::For(visit));
    // The visitor reports the optional pane presenter too, after the three required parts; the
    // order is part of the check.
    EXPECT_EQ(names, (std::vector<std::string> { "PART_PaneRoot", "PART_ContentRoot", "PART_LightDismissLayer",
                         "PART_PanePresenter" }));
}

TEST_F(SplitViewTest, TakesItsContentAndPanePresentersOnly)
{
    // Both presenters are accepted, but only the content presenter becomes the view's
    // GetPresenter, even though the pane's is registered first.
    EXPECT_TRUE(view->RegisterContentPresenter(parts.panePresenter));
    EXPECT_TRUE(view->RegisterContentPresenter(parts.contentPresenter));
    EXPECT_EQ(view->GetPresenter(), parts.contentPresenter);
    // A presenter that is no part of this template is refused, and so is a real pane presenter
    // offered to a view that has no template.
    EXPECT_FALSE(view->RegisterContentPresenter(std::make_shared<ContentPresenter>()));
    EXPECT_FALSE(std::make_shared<SplitView>()->RegisterContentPresenter(parts.panePresenter));
}

// ---- Automation ----

TEST_F(SplitViewTest, ThePeerExpandsAndCollapsesThePane)
{
    auto peer = std::dynamic_pointer_cast<SplitViewPeer>(view->GetAutomationPeer());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Pane);
    EXPECT_EQ(peer->GetClassName(), "SplitView");
    EXPECT_NE(peer->GetPattern(AutomationPattern::ExpandCollapse), nullptr);
    // Declared before the subscription, so it is destroyed after the handler that writes to it.
    std::vector<AutomationPropertyChangedEventArgs> raised;
    Subscription changes
        = peer->SubscribePropertyChanged([&](const AutomationPropertyChangedEventArgs& args) { raised.push_back(args); });

    EXPECT_EQ(peer->GetExpandCollapseState(), ExpandCollapseState::Collapsed);
    peer->Expand();
    EXPECT_EQ(peer->GetExpandCollapseState(), ExpandCollapseState::Expanded);
    cancelClosing = true;
    // A handler's refusal is an ordinary outcome for the automation client, not an error, so the
    // call returns quietly with the pane still open.
    EXPECT_NO_THROW(peer->Collapse());
    cancelClosing = false;
    peer->Collapse();
    EXPECT_EQ(events, (SplitViewLog { "opened", "closing 0", "closing 0", "closed" }));

    // Three calls give two changes, because the cancelled collapse changed no state and so must
    // report none.
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].property, AutomationPropertyId::ExpandCollapseState);
    // In these values 0 is collapsed and 1 is expanded: the opening goes from 0 to 1, and the
    // accepted collapse ends at 0.
    EXPECT_EQ(raised[0].oldValue, AutomationValue::FromExpandCollapseState(0));
    EXPECT_EQ(raised[0].newValue, AutomationValue::FromExpandCollapseState(1));
    EXPECT_EQ(raised[1].newValue, AutomationValue::FromExpandCollapseState(0));

    // On a disabled view both actions must throw before they touch the pane.
    view->SetIsEnabled(false);
    EXPECT_THROW(peer->Expand(), AutomationElementNotEnabledException);
    EXPECT_THROW(peer->Collapse(), AutomationElementNotEnabledException);
    EXPECT_FALSE(view->GetIsPaneOpen());
    // The peer is still held here after the view has gone, so its calls must detect that and throw
    // a different exception from the disabled case.
    root->RemoveChild(std::shared_ptr<Visual>(view));
    view.reset();
    EXPECT_THROW(peer->GetExpandCollapseState(), AutomationElementNotAvailableException);
    EXPECT_THROW(peer->Expand(), AutomationElementNotAvailableException);
}

// ---- Focus ----

// A shown, active window holding a focusable button and a second focusable
// control before a split view with the test template.
class SplitViewFocusTest : public ::testing::Test {
protected:
    SplitViewFocusTest()
    {
        button->SetIsFocusable(true);
        other->SetIsFocusable(true);
        panel->AddChild(button);
        panel->AddChild(other);
        panel->AddChild(view);
        // Unlike the other fixture, the view is templated and placed in a window, so opening the
        // pane can really move focus.
        view->SetTemplate(MakeSplitViewTestTemplate(&parts));
        view->ApplyTemplate();
        window->SetContent(ContentValue(panel));
        window->Show(true);
        // Sent after the window is shown, to put input focus in it before any test asks for focus.
        Backend().SendInputState({ 1, WindowInputState::FocusInWindow });
        // Laid out by hand at 400 by 300, so the default pane of 320 fits without being cut.
        window->Measure({ 400, 300 });
        window->Arrange({ 0, 0, 400, 300 });
    }

    ~SplitViewFocusTest() override
    {
        // The window is closed while the application still exists, and work posted by the close is
        // then run before the members are destroyed.
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    Testing::FakeWindowBackend& Backend() const { return Testing::WindowTestApplication::BackendOf(*window); }
    FocusManager& Focus() const { return *window->GetFocusManager(); }
    Control* Focused() const { return Focus().GetFocusedElement(); }

    bool SendKey(Key key)
    {
        KeyboardInputEvent input;
        input.key = key;
        // Only this first record decides the result. The second, of kind 1, completes the key
        // stroke and its result is ignored.
        const bool handled = Backend().SendKey(input).handled;
        input.kind = 1;
        Backend().SendKey(input);
        return handled;
    }

    // Declared first, so the application is made before the window and controls and destroyed
    // after them.
    Testing::WindowTestApplication app;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    std::shared_ptr<Control> button = std::make_shared<Control>();
    std::shared_ptr<Control> other = std::make_shared<Control>();
    std::shared_ptr<SplitView> view = std::make_shared<SplitView>();
    SplitViewTestParts parts;
};

TEST_F(SplitViewFocusTest, AnOverlayPaneTakesFocusAndEscapeGivesItBack)
{
    // Focus needs a known starting point, since the split view returns it to whatever held it at
    // the opening.
    ASSERT_TRUE(Focus().Focus(button.get(), NavigationMethod::Programmatic, KeyModifier::None));
    view->SetIsPaneOpen(true);
    EXPECT_EQ(Focused(), parts.paneRoot.get());

    // Goes through the window's input path to the focused pane root, rather than being raised on
    // an element as in SplitViewTest.
    EXPECT_TRUE(SendKey(Key::Escape));
    EXPECT_FALSE(view->GetIsPaneOpen());
    EXPECT_EQ(Focused(), button.get());
}

TEST_F(SplitViewFocusTest, FocusMovedOutOfThePaneStaysWhereItWent)
{
    ASSERT_TRUE(Focus().Focus(button.get(), NavigationMethod::Programmatic, KeyModifier::None));
    view->SetIsPaneOpen(true);
    ASSERT_EQ(Focused(), parts.paneRoot.get());
    // Moves focus out while the pane stays open; code may do this even though Tab would cycle
    // inside.
    ASSERT_TRUE(Focus().Focus(other.get(), NavigationMethod::Programmatic, KeyModifier::None));
    view->SetIsPaneOpen(false);
    // Focus is given back only if the pane still holds it; otherwise closing would pull the user
    // away from the element they chose.
    EXPECT_EQ(Focused(), other.get());

    // The next opening remembers afresh.
    view->SetIsPaneOpen(true);
    ASSERT_EQ(Focused(), parts.paneRoot.get());
    EXPECT_TRUE(view->TryClosePane(SplitViewPaneCloseReason::LightDismiss));
    // The result is the second control, not the button remembered by the first opening.
    EXPECT_EQ(Focused(), other.get());
}

TEST_F(SplitViewFocusTest, InlinePanesAndRemovedElementsMoveNoFocus)
{
    ASSERT_TRUE(Focus().Focus(button.get(), NavigationMethod::Programmatic, KeyModifier::None));
    view->SetDisplayMode(SplitViewDisplayMode::Inline);
    view->SetIsPaneOpen(true);
    // An inline pane covers nothing, so it has no reason to take focus from the button.
    EXPECT_EQ(Focused(), button.get());
    EXPECT_FALSE(parts.lightDismissLayer->GetIsVisible());

    // Switching to an overlay mode while open counts as an opening.
    view->SetDisplayMode(SplitViewDisplayMode::Overlay);
    ASSERT_EQ(Focused(), parts.paneRoot.get());
    // The remembered element left the window: focus stays where it is.
    panel->RemoveChild(*button);
    // The fixture still holds the button, so it is alive but outside the window. Returning focus
    // must therefore check that it is attached, not just that it exists.
    view->SetIsPaneOpen(false);
    EXPECT_NE(Focused(), button.get());
}

TEST_F(SplitViewFocusTest, AFocusHandlerThatClosesThePaneLeavesItReadyToOpenAgain)
{
    ASSERT_TRUE(Focus().Focus(button.get(), NavigationMethod::Programmatic, KeyModifier::None));
    // Switched off later, so that the same handler lets the second opening run to its end.
    bool closeOnFocus = true;
    Subscription closer = parts.paneRoot->SubscribeHandler(Control::GotFocusEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        if (closeOnFocus)
            view->SetIsPaneOpen(false);
    });
    // The close happens inside this call: opening focuses the pane root, whose handler writes
    // false before the opening has finished.
    view->SetIsPaneOpen(true);
    EXPECT_FALSE(view->GetIsPaneOpen());
    // The nested close must already know where focus came from, so that has to be remembered
    // before the pane root is focused.
    EXPECT_EQ(Focused(), button.get());

    closeOnFocus = false;
    // Fails if the interrupted opening left the view believing that it still holds focus in the
    // pane.
    view->SetIsPaneOpen(true);
    EXPECT_EQ(Focused(), parts.paneRoot.get());
    EXPECT_TRUE(SendKey(Key::Escape));
    EXPECT_EQ(Focused(), button.get());
}

TEST_F(SplitViewFocusTest, TabCyclesInsideAnOpenOverlayPaneOnly)
{
    auto inPane = std::make_shared<Control>();
    inPane->SetIsFocusable(true);
    // Gives the pane a second stop besides the focusable pane root, so there is a cycle to walk.
    view->SetPane(ContentValue(inPane));
    ASSERT_TRUE(Focus().Focus(button.get(), NavigationMethod::Programmatic, KeyModifier::None));
    view->SetIsPaneOpen(true);
    ASSERT_EQ(Focused(), parts.paneRoot.get());
    EXPECT_TRUE(SendKey(Key::Tab));
    EXPECT_EQ(Focused(), inPane.get());
    EXPECT_TRUE(SendKey(Key::Tab));
    // From the last stop Tab returns to the pane root instead of reaching the button, which comes
    // earlier in the window.
    EXPECT_EQ(Focused(), parts.paneRoot.get());

    // Inline, the pane is part of the window's order again.
    view->SetDisplayMode(SplitViewDisplayMode::Inline);
    // Focus is placed in the pane explicitly, so the check does not depend on where the mode
    // change left it.
    ASSERT_TRUE(Focus().Focus(inPane.get(), NavigationMethod::Programmatic, KeyModifier::None));
    EXPECT_TRUE(SendKey(Key::Tab));
    // The pane's control is now the last stop in the window, so Tab wraps to the first one, the
    // button.
    EXPECT_EQ(Focused(), button.get());
}

TEST_F(SplitViewFocusTest, AnOpenPaneTakesFocusOnceAttached)
{
    auto detached = std::make_shared<SplitView>();
    SplitViewTestParts detachedParts;
    detached->SetTemplate(MakeSplitViewTestTemplate(&detachedParts));
    detached->ApplyTemplate();
    // Opened outside any window, so there is no focus to take yet and the view must catch up
    // later.
    detached->SetIsPaneOpen(true);
    // Set after the opening but before the attachment, so this control is the one to be
    // remembered.
    ASSERT_TRUE(Focus().Focus(other.get(), NavigationMethod::Programmatic, KeyModifier::None));

    // Joining the window with an overlay pane already open acts like an opening: it moves focus in
    // and records where it was.
    panel->AddChild(detached);
    EXPECT_EQ(Focused(), detachedParts.paneRoot.get());
    detached->SetIsPaneOpen(false);
    // Focus returns to the element that held it at the attachment, just as for a pane opened
    // inside the window.
    EXPECT_EQ(Focused(), other.get());
}

} // namespace
} // namespace Tovalin
