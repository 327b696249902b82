/*
 * Checks the separate window that carries a popup outside its owner's window. A root is created
 * from the fixture's owner, taking flags and services from it; it then receives surface options or
 * a placement request, and reports them back as one options value. A popup is not set as content
 * directly but wrapped in a native host, which the root unwraps again on release.
 */
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/presentation/NativePopupHost.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupRoot.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/presentation/NativePopupTestFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

using PopupRootTest = Testing::NativePopupTestFixture;

// The window must not draw a frame, show up in the taskbar or take activation, or opening a popup
// would look and behave like opening a second application window. It shares the owner's tool tip
// service and focus manager by pointer, so both windows work on the same state.
TEST_F(PopupRootTest, ANewRootIsAnUndecoratedInactivePopupWindowOfItsOwner)
{
    const auto root = PopupRoot::Create(*owner);

    EXPECT_EQ(root->GetKind(), WindowKind::PopupRoot);
    EXPECT_EQ(root->GetDecorations(), WindowDecorations::None);
    EXPECT_FALSE(root->GetShowInTaskbar());
    EXPECT_FALSE(root->GetCanResize());
    EXPECT_FALSE(root->GetCanMinimize());
    EXPECT_FALSE(root->GetCanMaximize());
    EXPECT_FALSE(root->GetActivatable());
    EXPECT_EQ(root->GetTransparencyLevels(), (std::vector { static_cast<WindowTransparencyLevel>(1) }));
    EXPECT_EQ(root->GetOwner(), owner.get());
    EXPECT_EQ(root->GetToolTipService(), owner->GetToolTipService());
    EXPECT_EQ(root->GetFocusManager(), owner->GetFocusManager());
}

// The owner's flags are set before the root is created, because creation is the moment at which
// this test expects them to be taken over.
TEST_F(PopupRootTest, ANewRootFollowsItsOwnersTopmostAndDesktopOverlayFlags)
{
    struct Case {
        bool ownerTopmost;
        bool ownerOverlay;
        bool rootTopmost;
        bool rootOverlay;
    };
    const Case cases[] = {
        { false, false, false, false },
        { true, false, true, false },
        { true, true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ownerTopmost << c.ownerOverlay);
        owner->SetTopmost(c.ownerTopmost);
        owner->SetDesktopOverlay(c.ownerOverlay);
        const auto root = PopupRoot::Create(*owner);
        EXPECT_EQ(root->GetTopmost(), c.rootTopmost);
        EXPECT_EQ(root->GetDesktopOverlay(), c.rootOverlay);
    }
}

// A client size with a zero in either dimension is dropped as a whole, so { 200, 0 } does not
// change the width to 200. The root then keeps its initial request of 960 by 640, while the other
// options in the same value still take effect.
TEST_F(PopupRootTest, SurfaceOptionsApplyOnlyAUsableClientSize)
{
    struct Case {
        Size clientSize;
        Size expected;
    };
    const Case cases[] = {
        { { 0, 300 }, { 960, 640 } },
        { { 200, 0 }, { 960, 640 } },
        { { 200, 300 }, { 200, 300 } },
    };
    for (const Case& c : cases) {
        const auto root = PopupRoot::Create(*owner);
        PopupSurfaceOptions options;
        options.clientSize = c.clientSize;
        options.topmost = 1;
        options.inputPassthrough = 1;
        options.position = ScreenPoint { "display-1", 10, 20 };
        options.surfaceKind = PopupSurfaceKind::Menu;
        options.dismissOnOutsidePress = 1;
        options.parentSurfaceToken = 77;

        root->ApplySurfaceOptions(options);

        EXPECT_EQ(root->GetRequestedClientSize(), c.expected) << c.clientSize.width << "," << c.clientSize.height;
        EXPECT_TRUE(root->GetTopmost());
        EXPECT_TRUE(root->GetInputPassthrough());
        EXPECT_EQ(root->GetPosition(), (ScreenPoint { "display-1", 10, 20 }));
        // Kind, outside-press dismissal and parent token have no getter used here; they are read
        // back through the options, which shows that the root stores them.
        const PopupSurfaceOptions reported = root->GetSurfaceOptions();
        EXPECT_EQ(reported.surfaceKind, PopupSurfaceKind::Menu);
        EXPECT_EQ(reported.dismissOnOutsidePress, 1);
        EXPECT_EQ(reported.parentSurfaceToken, 77u);
    }
}

// The reported options are assembled from the window's current state, so the client size is filled
// in even though no options were applied. A missing position or request is marked as missing
// instead of being given as zeros.
TEST_F(PopupRootTest, AFreshRootReportsItsClientSizeAndNoPlacementRequest)
{
    const auto root = PopupRoot::Create(*owner);

    PopupSurfaceOptions options = root->GetSurfaceOptions();
    EXPECT_EQ(options.clientSize, root->GetClientContentSize());
    EXPECT_FALSE(options.placementRequestPresent);
    EXPECT_FALSE(options.position.has_value());

    PopupPlacementRequest request;
    request.popupSize = Size { 40, 30 };
    root->SetPlacementRequest(request);
    options = root->GetSurfaceOptions();
    // The flag is what tells a real request from a default one, so setting a request must raise it
    // along with storing the value.
    EXPECT_TRUE(options.placementRequestPresent);
    EXPECT_EQ(options.placementRequest.popupSize, (Size { 40, 30 }));
}

// Follows a popup through the root's whole handling of it: wrapped, scaled, handed back and
// finally replaced by nothing.
TEST_F(PopupRootTest, HoldsItsPopupInANativeHostAndGivesItBack)
{
    const auto root = PopupRoot::Create(*owner);
    auto popup = std::make_shared<Popup>();
    // This is set before the popup is handed over, since SetPopup turns a popup that ignores hits
    // into a window that lets input pass through.
    popup->SetIsHitTestVisible(false);

    root->SetPopup(popup);

    EXPECT_TRUE(root->GetInputPassthrough());
    // A raw pointer into the root's content, so it is used only until ReleasePopup clears that
    // content.
    auto* host = dynamic_cast<NativePopupHost*>(root->GetContent().GetElement().get());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetPopup(), popup.get());
    root->SetContentScale(2, 2);
    EXPECT_EQ(host->GetContentScale(), (PopupContentScale { 2, 2 }));
    // The root passes the scale on to the host, whose range check refuses zero; that is why the
    // message names the host.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { root->SetContentScale(0, 1); }),
        "NativePopupHost content scale is outside the supported layout scale range.");

    // The same object comes back, detached from its visual parent, so that it can be placed in
    // another host.
    EXPECT_EQ(root->ReleasePopup(), popup);
    EXPECT_TRUE(root->GetContent().IsEmpty());
    EXPECT_EQ(popup->GetVisualParent(), nullptr);

    root->SetPopup(nullptr);
    EXPECT_TRUE(root->GetContent().IsEmpty());
}

// The content here is a plain control and not a popup host, so there is no popup to return.
// Releasing still empties the root, which means a caller cannot use it to peek at the content
// without losing it.
TEST_F(PopupRootTest, ReleasingOtherContentClearsItAndGivesNoPopup)
{
    const auto root = PopupRoot::Create(*owner);
    root->SetContent(ContentValue(std::make_shared<Control>()));

    EXPECT_EQ(root->ReleasePopup(), nullptr);
    EXPECT_TRUE(root->GetContent().IsEmpty());
}

} // namespace
} // namespace Tovalin
