/*
 * Tests how popups shown in native windows of their own are closed by a pointer press elsewhere. A
 * press reaches the manager in two ways: through the handler set on a popup's backend, whose close
 * waits for RunPosted, or through HandlePointerPress, which closes at once. The helpers open such
 * a popup and report whether its backend has a handler and whether the owner's overlay layer is
 * visible.
 */
#include "tovalin/presentation/LightDismissOverlayLayer.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PopupRoot.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/presentation/Window.h"

#include "tests/presentation/NativePopupTestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Tovalin {
namespace {

class NativePopupLightDismissTest : public Testing::NativePopupTestFixture {
protected:
    std::shared_ptr<Popup> OpenNative(PopupRole role = PopupRole::Plain)
    {
        auto popup = MakePopup(role);
        EXPECT_TRUE(Open(*owner, popup));
        // Without a window of its own the popup would have no backend to inspect, so this is
        // checked on opening.
        EXPECT_NE(Manager().GetNativeWindow(popup.get()), nullptr);
        return popup;
    }

    bool HearsOutsidePresses(const Popup& popup)
    {
        PopupRoot* root = Manager().GetNativeWindow(&popup);
        // A popup without a native window counts as not hearing presses.
        return root != nullptr && static_cast<bool>(BackendOf(*root).outsidePointerPressHandler);
    }

    bool OwnerLayerIsActive()
    {
        return owner->GetPresentationServices()->GetLayerManager().GetLightDismissOverlayLayer()->GetIsVisible();
    }
};

TEST_F(NativePopupLightDismissTest, OnlyTheTopmostNativePopupHearsPressesOutsideIt)
{
    const auto older = OpenNative();
    EXPECT_TRUE(HearsOutsidePresses(*older));
    EXPECT_TRUE(OwnerLayerIsActive());

    const auto newer = OpenNative();
    // Opening the newer popup takes the handler away from the older one, so one outside press
    // closes one popup.
    EXPECT_FALSE(HearsOutsidePresses(*older));
    EXPECT_TRUE(HearsOutsidePresses(*newer));

    // Tooltips take no part in light dismissal.
    const auto toolTip = OpenNative(PopupRole::ToolTip);
    EXPECT_FALSE(HearsOutsidePresses(*toolTip));
    EXPECT_TRUE(HearsOutsidePresses(*newer));

    // The close waits until the platform's notification has returned.
    BackendOf(*Manager().GetNativeWindow(newer.get())).SendOutsidePointerPress();
    EXPECT_TRUE(newer->GetIsOpen());
    RunPosted();
    EXPECT_FALSE(newer->GetIsOpen());
    EXPECT_TRUE(older->GetIsOpen());
    // Once the newer popup is gone, the handler returns to the older one.
    EXPECT_TRUE(HearsOutsidePresses(*older));

    // Switching the property off takes effect while the popup is open, and with no popup left to
    // dismiss the owner's layer is hidden too.
    older->SetIsLightDismissEnabled(false);
    EXPECT_FALSE(HearsOutsidePresses(*older));
    EXPECT_FALSE(OwnerLayerIsActive());
}

TEST_F(NativePopupLightDismissTest, APressInsideThePopupsOwnWindowLeavesItOpenAndOneInTheOwnerClosesIt)
{
    const auto popup = OpenNative();
    Window* root = Manager().GetNativeWindow(popup.get());

    // Starts as true so that the check below shows the call wrote false to it.
    bool passThrough = true;
    EXPECT_FALSE(Manager().HandlePointerPress(root, 1, Point { 5, 5 }, passThrough));
    EXPECT_FALSE(passThrough);
    EXPECT_TRUE(popup->GetIsOpen());

    EXPECT_TRUE(Manager().HandlePointerPress(owner.get(), 1, Point { 5, 5 }, passThrough));
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_FALSE(OwnerLayerIsActive());
}

TEST_F(NativePopupLightDismissTest, AnOutsidePressThatArrivesAfterThePopupClosedDoesNothing)
{
    const auto first = OpenNative();
    Testing::FakeWindowBackend& backend = BackendOf(*Manager().GetNativeWindow(first.get()));
    // A copy keeps the function alive even if the backend's member is replaced while it runs.
    const std::function<void()> handler = backend.outsidePointerPressHandler;
    ASSERT_TRUE(static_cast<bool>(handler));

    // Only posts the close. The popup is then closed directly and another one opened before the
    // posted step runs, so that step must not close whichever popup is topmost by then.
    handler();
    owner->ClosePopup(*first, false);
    const auto second = OpenNative();
    RunPosted();

    EXPECT_TRUE(second->GetIsOpen());
}

} // namespace
} // namespace Tovalin
