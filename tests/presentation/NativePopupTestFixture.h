/*
 * Sets up what the native popup tests share: an application on the fake platform, a shown owner
 * window, and a factory that gives every popup a fake surface and records its options. SetUp
 * installs the factory before it makes the owner, and TearDown closes the windows before the
 * application goes. Tests open popups through Open and let posted steps run with RunPosted.
 */
#pragma once

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"

#include "tests/support/WindowTestApplication.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tovalin::Testing {

// An application on the fake platform with one shown window whose backend
// makes popup surfaces; the options of every surface made are kept.
class NativePopupTestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback has to be in place before the first window is made, or the owner's backend
        // would get no popup factory.
        app.platformBackend->onWindowBackendCreated = [this](FakeWindowBackend& backend) {
            backend.popupSurfaceFactory = [this](const PopupSurfaceOptions& options) {
                surfaceOptions.push_back(options);
                return std::make_unique<FakeWindowBackend>();
            };
        };
        owner = MakeShownWindow();
    }

    void TearDown() override
    {
        for (const std::shared_ptr<Window>& window : windows)
            window->CloseNow(WindowCloseReason::Programmatic);
        // Closing may post further work, which is run here while the application still exists.
        app.RunPosted();
    }

    std::shared_ptr<Window> MakeShownWindow()
    {
        auto window = std::make_shared<Window>();
        window->Show(false);
        // The list keeps the window alive and lets TearDown find it.
        windows.push_back(window);
        return window;
    }

    static FakeWindowBackend& BackendOf(const Window& window) { return WindowTestApplication::BackendOf(window); }

    static std::shared_ptr<Popup> MakePopup(PopupRole role, double width = 120, double height = 40)
    {
        auto popup = std::make_shared<Popup>();
        popup->SetRole(role);
        popup->GetPresenter()->SetWidth(width);
        popup->GetPresenter()->SetHeight(height);
        return popup;
    }

    static PopupManager& ManagerOf(const Window& window)
    {
        return window.GetOwnedPresentationServices()->GetPopupManager();
    }
    PopupManager& Manager() { return ManagerOf(*owner); }

    static bool Open(Window& host, const std::shared_ptr<Popup>& popup)
    {
        // Moves from a copy, so the test keeps its own pointer to the popup.
        std::shared_ptr<Popup> opening = popup;
        return host.OpenPopup(std::move(opening), nullptr);
    }

    // Runs the recycling steps the manager posted.
    void RunPosted() { app.RunPosted(); }

    // First, so that it outlives the windows.
    WindowTestApplication app;
    std::vector<std::shared_ptr<Window>> windows;
    // Also held in windows, so TearDown closes it with the others.
    std::shared_ptr<Window> owner;
    std::vector<PopupSurfaceOptions> surfaceOptions;
};

} // namespace Tovalin::Testing
