/*
 * Opens and closes popups through their owner window and checks which native root the popup
 * manager gives each one. The tests read surfaceOptions as one entry per native surface created,
 * so a size of one after two openings means the root was reused and a size of two means a second
 * surface was made. Tests that need several windows look up the manager and backend per window,
 * while the others work on the fixture's owner. Closing detaches the popup at once, and RunPosted
 * then runs the work that was queued behind it, so the order of close, RunPosted and next open
 * matters.
 */
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/presentation/NativePopupHost.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PopupRoot.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/ApplicationBase.h"

#include "tests/presentation/NativePopupTestFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace Tovalin {
namespace {

using NativePopupTest = Testing::NativePopupTestFixture;

TEST_F(NativePopupTest, APopupOpensInAPopupRootRealizedThroughItsOwnersPopupSurface)
{
    struct Case {
        PopupRole role;
        PopupSurfaceKind kind;
        std::uint8_t dismissOnOutsidePress;
        std::uint8_t topmost;
    };
    // The tooltip is the odd row: it stays up on an outside press and is topmost, while the other
    // four dismiss on an outside press and are not topmost. Plain and Flyout map to the same
    // surface kind.
    const Case cases[] = {
        { PopupRole::Plain, PopupSurfaceKind::Popup, 1, 0 },
        { PopupRole::ToolTip, PopupSurfaceKind::ToolTip, 0, 1 },
        { PopupRole::MenuFlyout, PopupSurfaceKind::Menu, 1, 0 },
        { PopupRole::DropDown, PopupSurfaceKind::DropDown, 1, 0 },
        { PopupRole::Flyout, PopupSurfaceKind::Popup, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        // The list would otherwise still hold the entry of the previous role, and the check for
        // exactly one surface would fail from the second row on.
        surfaceOptions.clear();
        // A window of its own for each role: a window's released roots serve its next popups.
        const std::shared_ptr<Window> host = MakeShownWindow();
        const std::shared_ptr<Popup> popup = MakePopup(c.role);

        ASSERT_TRUE(Open(*host, popup));

        PopupRoot* root = ManagerOf(*host).GetNativeWindow(popup.get());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetKind(), WindowKind::PopupRoot);
        EXPECT_EQ(root->GetOwner(), host.get());
        EXPECT_TRUE(root->GetIsPlatformVisible());
        // The popup reports the native root as its visual root, but its direct visual parent is a
        // NativePopupHost, so the host sits between the two.
        EXPECT_EQ(popup->GetVisualRoot(), static_cast<IVisualRoot*>(root));
        EXPECT_NE(dynamic_cast<NativePopupHost*>(popup->GetVisualParent()), nullptr);
        ASSERT_EQ(surfaceOptions.size(), 1u);
        EXPECT_EQ(surfaceOptions[0].surfaceKind, c.kind);
        EXPECT_EQ(surfaceOptions[0].dismissOnOutsidePress, c.dismissOnOutsidePress);
        EXPECT_EQ(surfaceOptions[0].topmost, c.topmost);
        EXPECT_EQ(surfaceOptions[0].activatable, 0);

        host->ClosePopup(*popup, false);
        // This is checked before RunPosted, so the manager must drop the popup and detach it
        // within the ClosePopup call itself.
        EXPECT_EQ(ManagerOf(*host).GetNativeWindow(popup.get()), nullptr);
        EXPECT_EQ(popup->GetVisualParent(), nullptr);
        RunPosted();
    }
}

TEST_F(NativePopupTest, AReleasedRootServesTheNextPopupOfTheSameOwnerWhenItMayBeKept)
{
    // One row says whether the backend allows recycling and whether the second popup should then
    // get the first one's root.
    struct Case {
        PopupRole role;
        bool backendRecycles;
        bool reused;
    };
    const Case cases[] = {
        { PopupRole::ToolTip, true, true },
        { PopupRole::MenuFlyout, true, true },
        { PopupRole::MenuFlyout, false, false },
        // Tooltips keep their own root whatever the backend says.
        { PopupRole::ToolTip, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.role) << c.backendRecycles);
        surfaceOptions.clear();
        // A fresh window per row keeps a root released in one row from serving a popup in the
        // next, which would upset the surface counts.
        const std::shared_ptr<Window> host = MakeShownWindow();
        BackendOf(*host).recyclesPopupSurfaces = c.backendRecycles;
        const std::shared_ptr<Popup> first = MakePopup(c.role);
        ASSERT_TRUE(Open(*host, first));
        PopupRoot* root = ManagerOf(*host).GetNativeWindow(first.get());
        // A weak reference lets the root die if nobody keeps it. A raw pointer could not tell a
        // reused root from a new one that happened to get the same address.
        const std::weak_ptr<Visual> firstRoot = root->GetSharedSelf();
        host->ClosePopup(*first, false);
        // Hiding happens during the close, before the posted work runs. The raw pointer is used
        // here and not after RunPosted, when the root may be gone.
        EXPECT_FALSE(root->GetIsPlatformVisible());
        RunPosted();

        const std::shared_ptr<Popup> second = MakePopup(c.role);
        ASSERT_TRUE(Open(*host, second));

        PopupRoot* secondRoot = ManagerOf(*host).GetNativeWindow(second.get());
        ASSERT_NE(secondRoot, nullptr);
        // If the first root has died, lock gives null, which differs from the non-null second
        // root, so the row counts as not reused. For MenuFlyout without recycling that gives false
        // here and two surfaces below.
        EXPECT_EQ(firstRoot.lock().get() == secondRoot, c.reused);
        EXPECT_TRUE(secondRoot->GetIsPlatformVisible());
        EXPECT_EQ(surfaceOptions.size(), c.reused ? 1u : 2u);
        host->ClosePopup(*second, false);
        RunPosted();
    }
}

TEST_F(NativePopupTest, ARecycledRootWhoseNativeWindowDiedIsNotReused)
{
    const std::shared_ptr<Popup> first = MakePopup(PopupRole::ToolTip);
    ASSERT_TRUE(Open(*owner, first));
    // Holding the root keeps its address taken, so the later comparison with the fresh root cannot
    // match by accident, and its backend can still be reached after the popup has closed.
    std::shared_ptr<Visual> keep = Manager().GetNativeWindow(first.get())->GetSharedSelf();
    auto* root = static_cast<PopupRoot*>(keep.get());
    owner->ClosePopup(*first, false);
    RunPosted();

    // The native window dies while the root is idle, after the first popup has let go of it. The
    // manager has to notice this without any popup being open on that root.
    BackendOf(*root).SendNativeWindowDestroyed();
    RunPosted();

    const std::shared_ptr<Popup> second = MakePopup(PopupRole::ToolTip);
    ASSERT_TRUE(Open(*owner, second));
    PopupRoot* fresh = Manager().GetNativeWindow(second.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, root);
    EXPECT_TRUE(fresh->GetIsPlatformVisible());
    // The second entry shows that a new surface was created instead of the dead one being shown
    // again.
    EXPECT_EQ(surfaceOptions.size(), 2u);
    owner->ClosePopup(*second, false);
    RunPosted();
}

TEST_F(NativePopupTest, ATooltipRootKeptForOneHostWindowIsClosedWhenAnotherNeedsOne)
{
    // A tooltip opened from inside a native flyout has the flyout's root as its host window.
    auto inner = std::make_shared<Control>();
    const std::shared_ptr<Popup> flyout = MakePopup(PopupRole::Flyout);
    flyout->SetContent(ContentValue(inner));
    ASSERT_TRUE(Open(*owner, flyout));
    PopupRoot* flyoutRoot = Manager().GetNativeWindow(flyout.get());
    // The inner control must already live in the flyout's root, since that root is what decides
    // the host window of the tooltip opened from it.
    ASSERT_EQ(inner->GetVisualRoot(), static_cast<IVisualRoot*>(flyoutRoot));

    const std::shared_ptr<Popup> innerTip = MakePopup(PopupRole::ToolTip);
    // OpenPopup is given an rvalue here, so a copy is moved in and innerTip can still be used to
    // look up and close the popup.
    std::shared_ptr<Popup> opening = innerTip;
    ASSERT_TRUE(owner->OpenPopup(std::move(opening), inner.get()));
    const std::shared_ptr<Visual> innerTipRoot = Manager().GetNativeWindow(innerTip.get())->GetSharedSelf();
    auto* kept = static_cast<PopupRoot*>(innerTipRoot.get());
    // The tooltip's root is owned by the flyout's root and not by the main window, which is why it
    // cannot later serve a tooltip of the main window.
    EXPECT_EQ(kept->GetOwner(), flyoutRoot);
    owner->ClosePopup(*innerTip, false);
    RunPosted();

    const std::shared_ptr<Popup> outerTip = MakePopup(PopupRole::ToolTip);
    ASSERT_TRUE(Open(*owner, outerTip));

    PopupRoot* outerTipRoot = Manager().GetNativeWindow(outerTip.get());
    EXPECT_NE(outerTipRoot, kept);
    EXPECT_EQ(outerTipRoot->GetOwner(), owner.get());
    RunPosted();
    // The flyout is still open at this point, so the kept root was closed because a tooltip for
    // another host window needed one, not because its own host went away. The check follows
    // RunPosted because the closing may be posted.
    EXPECT_TRUE(kept->IsClosed());
    owner->ClosePopup(*outerTip, false);
    owner->ClosePopup(*flyout, false);
    RunPosted();
}

TEST_F(NativePopupTest, APopupClosedByItsOpenedHandlerLeavesNoSessionAndItsRootIsReused)
{
    const std::shared_ptr<Popup> popup = MakePopup(PopupRole::MenuFlyout);
    // The handler closes the popup while the Open call is still running, so opening has to cope
    // with the session vanishing under it.
    const Subscription opened = popup->SubscribeHandler(Popup::OpenedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        owner->ClosePopup(*popup, false);
    });

    // The result tells whether the popup is open when the call returns, not whether it was opened
    // at some point.
    EXPECT_FALSE(Open(*owner, popup));

    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_TRUE(Manager().HasNoOpenPopups());
    EXPECT_EQ(Manager().GetNativeWindow(popup.get()), nullptr);
    EXPECT_EQ(popup->GetVisualParent(), nullptr);
    RunPosted();

    const std::shared_ptr<Popup> next = MakePopup(PopupRole::MenuFlyout);
    ASSERT_TRUE(Open(*owner, next));
    // One surface for both popups proves that the first root was shown, released by the early
    // close and then taken over by the second popup.
    EXPECT_EQ(surfaceOptions.size(), 1u);
    owner->ClosePopup(*next, false);
    RunPosted();
}

TEST_F(NativePopupTest, MovingTheOwnerPlacesItsNativePopupsAgainAtOnce)
{
    const std::shared_ptr<Popup> popup = MakePopup(PopupRole::Plain);
    popup->SetPlacement(PlacementMode::Pointer);
    ASSERT_TRUE(Open(*owner, popup));
    PopupRoot* root = Manager().GetNativeWindow(popup.get());
    ASSERT_TRUE(root->GetPosition().has_value());
    EXPECT_EQ(root->GetPosition()->displayId, "");

    // The fake maps client points onto the display it reports.
    BackendOf(*owner).displayId = "SIDE";
    // Nothing runs posted work between this notice and the checks, so the popup must be placed
    // again inside the notification. The display name changes from empty to SIDE only if the
    // position is computed anew.
    BackendOf(*owner).SendPositionChanged(ScreenPoint { "SIDE", 300, 200 });

    ASSERT_TRUE(root->GetPosition().has_value());
    EXPECT_EQ(root->GetPosition()->displayId, "SIDE");
    owner->ClosePopup(*popup, false);
    RunPosted();
}

TEST_F(NativePopupTest, APopupWhoseTargetHasNoSizeYetOpensDeferredAndShowsOnceTheTargetIsPlaced)
{
    auto target = std::make_shared<Control>();
    target->SetWidth(100);
    target->SetHeight(30);
    // The target is in the window's content but has not been measured or arranged, so Bottom
    // placement has no rectangle to work from yet.
    owner->SetContent(ContentValue(target));
    const std::shared_ptr<Popup> popup = MakePopup(PopupRole::Flyout);
    popup->SetPlacement(PlacementMode::Bottom);
    popup->SetPlacementTarget(target.get());

    // Opening succeeds although nothing can be shown: the popup counts as open and has a root, but
    // that root is unrealized and no surface has been created.
    ASSERT_TRUE(Open(*owner, popup));

    PopupRoot* root = Manager().GetNativeWindow(popup.get());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(popup->GetIsOpen());
    EXPECT_FALSE(root->IsRealized());
    EXPECT_TRUE(surfaceOptions.empty());

    // Still unplaceable: the update keeps waiting.
    Manager().Update();
    EXPECT_FALSE(root->IsRealized());

    // Measure has to come before Arrange, and both before the update, because the arranged target
    // is what makes the waiting popup placeable.
    owner->Measure({ 800, 600 });
    owner->Arrange(Rect { 0, 0, 800, 600 });
    Manager().Update();

    // The deferred popup keeps the root it was given on opening. That root is realized now, which
    // creates the single surface.
    EXPECT_EQ(Manager().GetNativeWindow(popup.get()), root);
    EXPECT_TRUE(root->GetIsPlatformVisible());
    EXPECT_EQ(surfaceOptions.size(), 1u);
    EXPECT_EQ(popup->GetActualPlacement(), PlacementMode::Bottom);
    owner->ClosePopup(*popup, false);
    RunPosted();
}

TEST_F(NativePopupTest, TheNativeWindowStaysWithinTheWorkAreaAndThePopupsLimits)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        Size popupSize;
        Size maxSize;
        Size expected;
    };
    // The first row fits and keeps 300 by 200. The second is cut in both directions to 1920 by
    // 1040. The third has a maximum width of 150, which cuts the width alone and leaves the height
    // at 200.
    const Case cases[] = {
        { { 300, 200 }, { infinity, infinity }, { 300, 200 } },
        { { 5000, 3000 }, { infinity, infinity }, { 1920, 1040 } },
        { { 300, 200 }, { 150, infinity }, { 150, 200 } },
    };
    // The display is announced before any popup opens, so that the sizes below are limited by the
    // work area of MAIN.
    BackendOf(*owner).SendDisplayChanged("MAIN");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.popupSize.width << "x" << c.popupSize.height);
        const std::shared_ptr<Popup> popup = MakePopup(PopupRole::Plain, c.popupSize.width, c.popupSize.height);
        popup->SetMaxWidth(c.maxSize.width);
        popup->SetMaxHeight(c.maxSize.height);

        ASSERT_TRUE(Open(*owner, popup));

        PopupRoot* root = Manager().GetNativeWindow(popup.get());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetRequestedClientSize(), c.expected);
        owner->ClosePopup(*popup, false);
        RunPosted();
    }
}

TEST_F(NativePopupTest, APopupWhoseNativeWindowDiesWhileShownClosesWithoutAsking)
{
    const std::shared_ptr<Popup> popup = MakePopup(PopupRole::MenuFlyout);
    int closingAsked = 0;
    // Counts close requests. It must stay at zero, because a popup whose native window is already
    // gone cannot be kept open by a handler.
    const Subscription closing = popup->SubscribeCloseRequested([&](Popup&, PopupCloseRequestedEventArgs&) { ++closingAsked; });
    ASSERT_TRUE(Open(*owner, popup));
    // The root has to outlive the popup's session so that the comparison with the next root below
    // is made against a live object.
    const std::shared_ptr<Visual> keep = Manager().GetNativeWindow(popup.get())->GetSharedSelf();
    auto* root = static_cast<PopupRoot*>(keep.get());

    BackendOf(*root).SendNativeWindowDestroyed();
    RunPosted();

    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(closingAsked, 0);
    EXPECT_TRUE(Manager().HasNoOpenPopups());
    EXPECT_EQ(Manager().GetNativeWindow(popup.get()), nullptr);
    EXPECT_EQ(popup->GetVisualParent(), nullptr);

    // The dead root is not kept: the next popup gets a native window of its own.
    const std::shared_ptr<Popup> next = MakePopup(PopupRole::MenuFlyout);
    ASSERT_TRUE(Open(*owner, next));
    EXPECT_NE(Manager().GetNativeWindow(next.get()), root);
    EXPECT_EQ(surfaceOptions.size(), 2u);
    owner->ClosePopup(*next, false);
    RunPosted();
}

} // namespace
} // namespace Tovalin
