/*
 * Exercises two ways a window backend works with extra windows, using real HWNDs: hosting a
 * foreign control inside a holder window, and creating popup surfaces. The hosting tests share a
 * fixture with one shown backend window and one frameless foreign window; they attach the foreign
 * window, then read parents, sizes and visibility back through Win32 calls. The popup tests first
 * check how options turn into window state without making a window, then check the client area,
 * owner and group root of real popups. Popups are released innermost first, before messages are
 * pumped for the last time.
 */
#include "tests/win32/WindowBackendTestSupport.h"

#include "tests/platform/win32/compat/TestWindows.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using namespace Tovalin;
using Tovalin::Platform::Win32::CreatePopupWindowOptions;

// The rectangle is in screen pixels and includes any frame, so callers subtract edges to get a
// size. If the call fails, the zeroed rectangle is returned and the size reads as 0 by 0.
RECT WindowRectOf(HWND window)
{
    RECT rect {};
    GetWindowRect(window, &rect);
    return rect;
}

// For a top-level window this slot holds the owner, not a parent, which is what the popup tests
// compare.
HWND OwnerOf(HWND window)
{
    return reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_HWNDPARENT));
}

std::u16string ClassNameOf(HWND window)
{
    char16_t name[64] {};
    // The length leaves out the terminator and is 0 on failure, which then gives an empty string.
    // Names longer than 63 characters would be cut to fit the buffer.
    const int length = GetClassNameW(window, name, 64);
    return std::u16string(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

// Gives each hosting test a visible backend window and a separate top-level window to attach. The
// foreign window belongs to the fixture, so a test may leave it attached, released or already
// destroyed.
class Win32NativeControlHostTest : public Testing::WindowBackendTest {
protected:
    void SetUp() override
    {
        WindowBackendTest::SetUp();
        window = &CreateBackend();
        // IsWindowVisible is true only when every ancestor is visible too, so the backend window
        // has to be shown before a holder inside it can ever count as visible.
        ShowWindow(window->GetHandle(), SW_SHOWNOACTIVATE);
        // Frameless, so no tracking limits bend the sizes it is given.
        foreign = TestWindows::CreateLoggingWindow(foreignLog, nullptr, u"foreign", WS_POPUP);
    }

    void TearDown() override
    {
        // The foreign window may already be gone: destroying the backend window also destroys its
        // children, and an attached control is one of them by way of its holder.
        if (IsWindow(foreign))
            DestroyWindow(foreign);
        WindowBackendTest::TearDown();
    }

    // The kind must match exactly; the first test shows that the same handle marked "hwnd"
    // attaches nothing.
    NativeHandleValue Foreign() const { return NativeHandleValue { foreign, "HWND" }; }

    // Points at the backend that CreateBackend returned by reference; the fixture does not delete
    // it through this pointer.
    Backend* window = nullptr;
    TestWindows::TestWindowLog foreignLog;
    HWND foreign = nullptr;
};

TEST_F(Win32NativeControlHostTest, HandlesOfAnotherKindOrWithoutAWindowAttachNothing)
{
    HWND seenHolder = nullptr;
    // Builds a factory that notes the holder it was offered and then answers with a fixed value.
    // The value is captured by copy because the inner lambda runs after this one has returned,
    // while seenHolder is shared by reference so the test can inspect it.
    const auto returning = [&](NativeHandleValue value) {
        return [&seenHolder, value](const NativeHandleValue& holder) {
            seenHolder = static_cast<HWND>(holder.handle);
            return value;
        };
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<INativeControlAttachment>()> attach;
        // True where a factory actually runs, since it must be given a holder before it can
        // answer. The other cases are turned down without any factory noting a holder.
        bool madeAHolder;
    };
    const Case cases[] = {
        { "lower-case kind", [&] { return window->AttachNativeControl(NativeHandleValue { foreign, "hwnd" }); },
            false },
        { "null child", [&] { return window->AttachNativeControl(NativeHandleValue { nullptr, "HWND" }); }, false },
        { "empty factory",
            [&] {
                return window->AttachNativeControl(std::function<NativeHandleValue(const NativeHandleValue&)> {});
            },
            false },
        { "factory answering another kind",
            [&] { return window->AttachNativeControl(returning(NativeHandleValue { foreign, "XID" })); }, true },
        { "factory answering no child",
            [&] { return window->AttachNativeControl(returning(NativeHandleValue { nullptr, "HWND" })); }, true },
    };
    for (const Case& c : cases) {
        // Cleared for each case so that a holder noted by an earlier factory cannot satisfy the
        // check below.
        seenHolder = nullptr;
        EXPECT_EQ(c.attach(), nullptr) << c.name;
        if (c.madeAHolder) {
            ASSERT_NE(seenHolder, nullptr) << c.name;
            EXPECT_FALSE(IsWindow(seenHolder)) << c.name << ": the unused holder is destroyed";
        }
        // The foreign window starts as a popup without an owner, so a null parent means the failed
        // attempt left it where it was.
        EXPECT_EQ(GetParent(foreign), nullptr) << c.name;
    }

    // A factory that throws takes its holder with it.
    EXPECT_THROW(window->AttachNativeControl([&](const NativeHandleValue& holder) -> NativeHandleValue {
        // Stored before the throw, so the handle can still be tested once the exception has left
        // AttachNativeControl.
        seenHolder = static_cast<HWND>(holder.handle);
        throw std::runtime_error("factory failed");
    }),
        std::runtime_error);
    EXPECT_FALSE(IsWindow(seenHolder));
}

TEST_F(Win32NativeControlHostTest, AnAttachedControlSitsInAHolderThatFollowsItsBounds)
{
    std::unique_ptr<INativeControlAttachment> attachment = window->AttachNativeControl(Foreign());
    ASSERT_NE(attachment, nullptr);
    const NativeHandleValue holderValue = attachment->GetNativeHandle();
    const HWND holder = static_cast<HWND>(holderValue.handle);
    EXPECT_EQ(holderValue.kind, "HWND");
    EXPECT_EQ(ClassNameOf(holder), u"Tovalin.Win32.NativeControlHost");
    EXPECT_EQ(GetParent(holder), window->GetHandle());
    // The nesting is backend window, then holder, then control. Moving or hiding the holder
    // therefore moves or hides the control with it.
    EXPECT_EQ(GetParent(foreign), holder);
    // Only these three bits are compared, so other style bits may differ. WS_CLIPCHILDREN keeps
    // the holder from painting over the control inside it.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(holder, GWL_STYLE)) & (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
        WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_FALSE(IsWindowVisible(holder)) << "parked until the element places it";
    EXPECT_EQ(attachment->GetCompositionSurface(), nullptr);

    struct Case {
        const char* name;
        Rect bounds;
        LONG x;
        LONG y;
        LONG width;
        LONG height;
    };
    // Bounds and pixels agree one to one here, so the test relies on a scale of 1. In the second
    // case x 10.5 becomes 11 and width 30.5 becomes 31. The width is rounded by itself: rounding
    // the right edge, 10.5 + 30.5 = 41, and subtracting 11 would give 30. In the last case the
    // width 0.4 would round to 0 and is raised to 1, while 1.4 becomes 1.
    const Case cases[] = {
        { "whole pixels", Rect { 10, 20, 30, 40 }, 10, 20, 30, 40 },
        { "halves round away from zero", Rect { 10.5, 20.4, 30.5, 40.5 }, 11, 20, 31, 41 },
        { "a sliver is one pixel", Rect { 5, 5, 0.4, 1.4 }, 5, 5, 1, 1 },
    };
    for (const Case& c : cases) {
        attachment->SetBounds(c.bounds);
        POINT origin { 0, 0 };
        // Turns the holder's own origin into client coordinates of the backend window, the space
        // in which the bounds are given.
        MapWindowPoints(holder, window->GetHandle(), &origin, 1);
        EXPECT_EQ(origin.x, c.x) << c.name;
        EXPECT_EQ(origin.y, c.y) << c.name;
        const RECT holderRect = WindowRectOf(holder);
        EXPECT_EQ(holderRect.right - holderRect.left, c.width) << c.name;
        EXPECT_EQ(holderRect.bottom - holderRect.top, c.height) << c.name;
        // The control has to be resized as well; resizing a parent window does not by itself
        // resize its children.
        const RECT childRect = WindowRectOf(foreign);
        EXPECT_EQ(childRect.right - childRect.left, c.width) << c.name;
        EXPECT_EQ(childRect.bottom - childRect.top, c.height) << c.name;
        EXPECT_TRUE(IsWindowVisible(holder)) << c.name;
    }

    // An arrangement carrying bounds places the holder as SetBounds does: the width of 3 replaces
    // the 1 left by the last case.
    attachment->ArrangeFrom(NativeControlArrangement { Rect { 1, 2, 3, 4 } });
    EXPECT_EQ(WindowRectOf(holder).right - WindowRectOf(holder).left, 3);

    // Hidden, the holder is parked and the control keeps the size it was given.
    attachment->Hide(Size { 50, 60 });
    EXPECT_FALSE(IsWindowVisible(holder));
    const RECT parked = WindowRectOf(holder);
    // The parked holder shrinks to one pixel while the control becomes 50 by 60, so the control's
    // size while hidden comes from the argument of Hide and not from the holder.
    EXPECT_EQ(parked.right - parked.left, 1);
    const RECT childRect = WindowRectOf(foreign);
    EXPECT_EQ(childRect.right - childRect.left, 50);
    EXPECT_EQ(childRect.bottom - childRect.top, 60);
}

TEST_F(Win32NativeControlHostTest, DestroyingTheAttachmentGivesTheControlBackAlive)
{
    std::unique_ptr<INativeControlAttachment> attachment = window->AttachNativeControl(
        [&](const NativeHandleValue& holder) {
            EXPECT_EQ(holder.kind, "HWND");
            // Answers with a window that already exists instead of creating one inside the holder,
            // so the same handle can be checked after the release.
            return Foreign();
        });
    ASSERT_NE(attachment, nullptr);
    const HWND holder = static_cast<HWND>(attachment->GetNativeHandle().handle);
    attachment->SetBounds(Rect { 0, 0, 20, 20 });
    // DestroyWindow takes child windows with it, so the control must be moved out of the holder
    // before the holder is destroyed. The next two checks depend on that order.
    attachment.reset();
    EXPECT_FALSE(IsWindow(holder));
    EXPECT_TRUE(IsWindow(foreign));
    ASSERT_NE(Backend::GetHiddenOwnerWindow(), nullptr);
    // The control goes to the hidden owner window and does not become a top-level window again, so
    // it stays alive without appearing on the desktop.
    EXPECT_EQ(GetParent(foreign), Backend::GetHiddenOwnerWindow());
    EXPECT_FALSE(IsWindowVisible(foreign)) << "inside the hidden owner window";
}

TEST_F(Win32NativeControlHostTest, AnAttachmentOutlivingItsWindowTouchesNoDestroyedHandle)
{
    std::unique_ptr<INativeControlAttachment> attachment = window->AttachNativeControl(Foreign());
    ASSERT_NE(attachment, nullptr);
    const HWND holder = static_cast<HWND>(attachment->GetNativeHandle().handle);
    // Windows destroys the whole child tree here, holder and control included, while the
    // attachment object still exists. It has to notice this and answer with a null handle from
    // then on.
    DestroyWindow(window->GetHandle());
    EXPECT_FALSE(IsWindow(holder));
    EXPECT_EQ(attachment->GetNativeHandle().handle, nullptr);
    // A new window may reuse nothing of the old handles; later calls do nothing.
    attachment->SetBounds(Rect { 0, 0, 10, 10 });
    attachment->Hide(Size { 10, 10 });
    attachment->Detach();
    EXPECT_NO_THROW(attachment.reset());
}

TEST_F(Win32NativeControlHostTest, DetachTakesTheHolderOutOfTheWindowAndLaterBoundsAreIgnored)
{
    std::unique_ptr<INativeControlAttachment> attachment = window->AttachNativeControl(Foreign());
    ASSERT_NE(attachment, nullptr);
    const HWND holder = static_cast<HWND>(attachment->GetNativeHandle().handle);
    // Placing the holder first makes it visible, so the check after Detach sees a real change and
    // not the initial parked state.
    attachment->SetBounds(Rect { 0, 0, 20, 20 });
    attachment->Detach();
    EXPECT_FALSE(IsWindowVisible(holder));
    // Unlike destroying the attachment, Detach keeps the holder alive and only moves it, with the
    // control still inside, under the hidden owner window.
    EXPECT_EQ(GetParent(holder), Backend::GetHiddenOwnerWindow());
    attachment->SetBounds(Rect { 0, 0, 80, 80 });
    EXPECT_FALSE(IsWindowVisible(holder));
    EXPECT_EQ(GetParent(foreign), holder) << "the control stays in its holder";
}

// Adds nothing to the base fixture except a suite name of its own; each test creates the windows
// it needs.
class Win32PopupSurfaceTest : public Testing::WindowBackendTest { };

TEST_F(Win32PopupSurfaceTest, PopupOptionsBecomeAnUntitledFixedPopupWithoutTaskbarEntry)
{
    struct Case {
        const char* name;
        Size requested;
        Size expected;
    };
    // NaN compares false with everything, so a plain "less than 1" test would let it through; it
    // needs a case of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "a size as given", Size { 120, 80 }, Size { 120, 80 } },
        { "zero and negative sides become 1", Size { 0, -5 }, Size { 1, 1 } },
        { "a side that is no number becomes 1", Size { nan, 7 }, Size { 1, 7 } },
    };
    for (const Case& c : cases) {
        PopupSurfaceOptions options;
        options.clientSize = c.requested;
        // The flags alternate between 1 and 0, so two neighbours mixed up in the conversion would
        // show as a wrong value below.
        options.topmost = 1;
        options.activatable = 0;
        options.inputPassthrough = 1;
        options.desktopOverlay = 0;
        options.position = ScreenPoint { "display-1", 5, 6 };
        const std::unique_ptr<WindowPlatformState> state = CreatePopupWindowOptions(options);
        EXPECT_EQ(state->clientSize.width, c.expected.width) << c.name;
        EXPECT_EQ(state->clientSize.height, c.expected.height) << c.name;
        EXPECT_EQ(state->title, "") << c.name;
        EXPECT_EQ(state->kind, WindowKind::PopupRoot) << c.name;
        // One flag left on is enough to fail this, because a popup must have none of the four.
        EXPECT_FALSE(state->canResize || state->canMinimize || state->canMaximize || state->showInTaskbar) << c.name;
        EXPECT_TRUE(state->topmost) << c.name;
        EXPECT_FALSE(state->activatable) << c.name;
        EXPECT_TRUE(state->inputPassthrough) << c.name;
        EXPECT_FALSE(state->desktopOverlay) << c.name;
        EXPECT_EQ(state->position, options.position) << c.name;
        EXPECT_FALSE(state->startupPosition.has_value()) << c.name;
        // With a minimum of 0 and an infinite maximum, the state sets no limit of its own on the
        // requested size.
        EXPECT_EQ(state->minSize.width, 0.0) << c.name;
        EXPECT_TRUE(std::isinf(state->maxSize.width)) << c.name;
        EXPECT_EQ(state->icon, nullptr) << c.name;
    }
}

// A popup's window is its client area: sized, placed and told "no frame" as its popup root does, it covers
// exactly the rectangle asked for.
TEST_F(Win32PopupSurfaceTest, APopupCoversExactlyTheClientAreaAskedFor)
{
    Backend& root = CreateBackend();
    PopupSurfaceOptions options;
    options.clientSize = Size { 200, 100 };
    options.position = ScreenPoint { "\\\\.\\DISPLAY1", 40, 30 };
    std::unique_ptr<IWindowBackend> made = root.CreatePopupSurface(options);
    // The popup comes back as an interface; the cast gives access to the window handle. The
    // pointer borrows from made and is dead once made is reset.
    auto* popup = dynamic_cast<Backend*>(made.get());
    ASSERT_NE(popup, nullptr);
    popup->SetClientSize(options.clientSize);
    popup->SetPosition(*options.position);
    popup->SetDecorationState(WindowDecorationRequest { WindowDecorations::None });
    popup->Show(false);
    PumpUntilIdle();

    const HWND window = popup->GetHandle();
    RECT client {};
    ASSERT_TRUE(GetClientRect(window, &client));
    // A client rectangle starts at 0,0, so right and bottom are directly its width and height.
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    POINT origin {};
    // The client origin on screen, together with an outer size equal to the client size, shows
    // that no border lies on any side.
    ASSERT_TRUE(ClientToScreen(window, &origin));
    EXPECT_EQ(origin.x, 40);
    EXPECT_EQ(origin.y, 30);
    const RECT outer = WindowRectOf(window);
    EXPECT_EQ(outer.right - outer.left, 200) << "no frame around a popup";
    EXPECT_EQ(outer.bottom - outer.top, 100);
    // Destroyed while the root backend still exists, then pumped so that messages left over from
    // the popup are handled within this test.
    made.reset();
    PumpUntilIdle();
}

TEST_F(Win32PopupSurfaceTest, PopupsAreOwnedByTheirParentAndShareTheFirstWindowsGroup)
{
    Backend& root = CreateBackend();
    // A window that is not a popup has no group root; the value is set only on popups made from
    // it.
    EXPECT_EQ(root.GetPopupGroupRoot(), nullptr);
    EXPECT_TRUE(root.CanRecyclePopupSurfaces());
    EXPECT_EQ(root.GetDismissParentSurfaceToken(), 0u);

    PopupSurfaceOptions options;
    options.clientSize = Size { 200, 100 };
    std::unique_ptr<IWindowBackend> first = root.CreatePopupSurface(options);
    auto* firstPopup = dynamic_cast<Backend*>(first.get());
    ASSERT_NE(firstPopup, nullptr);
    EXPECT_EQ(OwnerOf(firstPopup->GetHandle()), root.GetHandle());
    EXPECT_EQ(firstPopup->GetPopupGroupRoot(), root.GetHandle());

    std::unique_ptr<IWindowBackend> second = firstPopup->CreatePopupSurface(options);
    auto* secondPopup = dynamic_cast<Backend*>(second.get());
    ASSERT_NE(secondPopup, nullptr);
    EXPECT_EQ(OwnerOf(secondPopup->GetHandle()), firstPopup->GetHandle());
    // The group root is handed down while the owner is the direct creator. For root, first popup
    // and second popup, the second is owned by the first but still reports the root window as its
    // group.
    EXPECT_EQ(secondPopup->GetPopupGroupRoot(), root.GetHandle());
    // The inner popup goes first. Destroying an owner also destroys the windows it owns, so the
    // other order would remove the second popup's window while its backend object still held the
    // handle.
    second.reset();
    first.reset();
    PumpUntilIdle();
}

} // namespace
