/*
 * Tests what happens to popups when the window that shows them closes or goes away. Two helpers
 * build a popup of fixed size and open it in a window; the tests then end the window by dropping
 * its last reference, by Close or by CloseNow, and look at the popups they still hold. Work that a
 * close queues runs when the test calls RunPosted, so the place of that call decides whether a
 * window is still closing or already closed.
 */
#include "tovalin/presentation/Window.h"

#include "tests/support/WindowTestApplication.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PopupRoot.h"
#include "tovalin/presentation/PresentationServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tovalin {
namespace {

using Testing::WindowTestApplication;

std::shared_ptr<Popup> MakeTeardownPopup(PopupRole role)
{
    auto popup = std::make_shared<Popup>();
    popup->SetRole(role);
    popup->GetPresenter()->SetWidth(120);
    popup->GetPresenter()->SetHeight(40);
    return popup;
}

bool OpenTeardownPopup(Window& window, const std::shared_ptr<Popup>& popup, LogicalObject* owner = nullptr)
{
    // OpenPopup gets a copy to move from, so the caller keeps its reference and can inspect the
    // popup after the window has let go of it.
    std::shared_ptr<Popup> opening = popup;
    return window.OpenPopup(std::move(opening), owner);
}

// Dropping the last owner of a window whose layer still shows popups closes
// them all and neither crashes nor throws, with or without an application.
TEST(WindowTeardownWithPopups, DroppingAWindowWithOpenLayerPopupsClosesThemAll)
{
    struct Case {
        const char* name;
        bool withApplication;
        int popupCount;
    };
    const Case cases[] = {
        { "one popup, no application", false, 1 },
        { "two popups, no application", false, 2 },
        { "one popup, under an application", true, 1 },
        { "two popups, under an application", true, 2 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Declared before the window, so that on leaving the row the application is destroyed
        // last.
        std::optional<WindowTestApplication> app;
        if (row.withApplication)
            app.emplace();
        auto window = std::make_shared<Window>();
        std::vector<std::shared_ptr<Popup>> popups;
        int closedEvents = 0;
        for (int index = 0; index < row.popupCount; ++index) {
            popups.push_back(MakeTeardownPopup(PopupRole::Plain));
            popups.back()->AddHandler(
                Popup::ClosedEvent(), [&closedEvents](LogicalObject&, RoutedEventArgs&) { ++closedEvents; });
            ASSERT_TRUE(OpenTeardownPopup(*window, popups.back()));
        }

        // This drops the last owner, and the checks below come before any queued work runs, so the
        // popups must be closed within the window's destruction.
        window.reset();

        EXPECT_EQ(closedEvents, row.popupCount);
        for (const std::shared_ptr<Popup>& popup : popups) {
            EXPECT_FALSE(popup->GetIsOpen());
            EXPECT_EQ(popup->GetVisualParent(), nullptr);
        }
        if (app)
            app->RunPosted();
    }
}

// A window that is closing or closed takes no more popups: the manager
// refuses them as it refuses any host it cannot show them in.
TEST(WindowTeardownWithPopups, AClosingOrClosedWindowRefusesPopups)
{
    struct Case {
        const char* name;
        std::function<void(WindowTestApplication&, Window&)> close;
    };
    // The first row leaves the close queued, so the window is still closing when the popups are
    // offered; the other two run the queue and reach the closed state. An ASSERT in these lambdas
    // leaves the lambda and not the test, which goes on with its checks.
    const Case cases[] = {
        { "closing", [](WindowTestApplication&, Window& window) { ASSERT_TRUE(window.Close()); } },
        { "closed now",
            [](WindowTestApplication& app, Window& window) {
                window.CloseNow(WindowCloseReason::Programmatic);
                app.RunPosted();
            } },
        { "closed through its queued close",
            [](WindowTestApplication& app, Window& window) {
                ASSERT_TRUE(window.Close());
                app.RunPosted();
            } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        WindowTestApplication app;
        auto window = std::make_shared<Window>();
        window->Show(false);
        row.close(app, *window);

        const std::shared_ptr<Popup> first = MakeTeardownPopup(PopupRole::Plain);
        const std::shared_ptr<Popup> second = MakeTeardownPopup(PopupRole::Flyout);
        EXPECT_FALSE(OpenTeardownPopup(*window, first));
        EXPECT_FALSE(OpenTeardownPopup(*window, second));
        EXPECT_FALSE(first->GetIsOpen());
        EXPECT_FALSE(second->GetIsOpen());
        EXPECT_TRUE(window->GetOwnedPresentationServices()->GetPopupManager().HasNoOpenPopups());

        // Finishes the close still queued in the first row before the last reference goes.
        app.RunPosted();
        window.reset();
        app.RunPosted();
    }
}

// The owner's popup roots are all gone, closed and disposed, before the
// owner's presentation is: a tooltip root kept for the owner and closed when
// a tooltip inside a drop-down needed one must not outlive the owner on its
// queued close.
TEST(WindowTeardownWithPopups, PopupRootsEndBeforeTheWindowThatOwnsTheirDomain)
{
    WindowTestApplication app;
    // The factory has to be in place before Show creates the backend. With it popups get native
    // surfaces, so GetNativeWindow below has a root to answer.
    app.platformBackend->onWindowBackendCreated = [](Testing::FakeWindowBackend& backend) {
        backend.popupSurfaceFactory = [](const PopupSurfaceOptions&) {
            return std::make_unique<Testing::FakeWindowBackend>();
        };
    };
    auto window = std::make_shared<Window>();
    window->Show(false);

    // Opening and closing a first tooltip leaves a tooltip root kept for the window, which the
    // tooltip opened inside the drop-down later displaces.
    const std::shared_ptr<Popup> firstTip = MakeTeardownPopup(PopupRole::ToolTip);
    ASSERT_TRUE(OpenTeardownPopup(*window, firstTip));
    window->ClosePopup(*firstTip, false);
    app.RunPosted();

    auto inner = std::make_shared<Control>();
    const std::shared_ptr<Popup> dropDown = MakeTeardownPopup(PopupRole::DropDown);
    dropDown->SetContent(ContentValue(inner));
    ASSERT_TRUE(OpenTeardownPopup(*window, dropDown));
    PopupRoot* dropDownRoot = window->GetOwnedPresentationServices()->GetPopupManager().GetNativeWindow(dropDown.get());
    ASSERT_NE(dropDownRoot, nullptr);
    // Confirms that the inner control sits in the drop-down's own root; otherwise the next tooltip
    // would not be one inside a drop-down and the case under test would not arise.
    ASSERT_EQ(inner->GetVisualRoot(), static_cast<IVisualRoot*>(dropDownRoot));
    const std::shared_ptr<Popup> innerTip = MakeTeardownPopup(PopupRole::ToolTip);
    ASSERT_TRUE(OpenTeardownPopup(*window, innerTip, inner.get()));

    // The queue is not run between this call and dropping the reference, so closes queued for
    // popup roots are still pending when the test lets go of the window.
    window->CloseNow(WindowCloseReason::Programmatic);
    std::weak_ptr<Visual> watched = window->GetSharedSelf();
    window.reset();
    app.RunPosted();

    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(dropDown->GetIsOpen());
    EXPECT_FALSE(innerTip->GetIsOpen());
    EXPECT_EQ(inner->GetVisualRoot(), nullptr);
}

} // namespace
} // namespace Tovalin
