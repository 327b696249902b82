#pragma once

#include "app/shell/InkApplication.h"
#include "app/session/InkSessionController.h"
#include "app/session/InkSettings.h"
#include "app/toolbar/InkToolbarWindow.h"

#include "tests/app/session/InkSessionWithFakeServices.h"
#include "tests/support/FakeMouse.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Control.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/runtime/ApplicationLifetime.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace Scrivlet::Testing {

// The annotation session over the fake platform with its toolbar shown and the catalogs loaded; the
// flyout-close delay runs on the session's manual clock. The toolbar draws into frames kept across steps,
// so a picture shows what a step redrew over the last one.
class InkToolbarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InkApplication& application = *session.application;
        application.Localization().LoadCatalogs(
            application.Assets(), Tovalin::AssetUri::Parse(InkApplication::MakeApplicationAssetUri("i18n/")));
        session.controller->Start();
        frames = std::make_unique<Tovalin::Testing::WindowCpuFrames>(Toolbar());
        Settle();
    }

    void TearDown() override { frames.reset(); }

    InkToolbarWindow& Toolbar() const { return *session.controller->Toolbar(); }
    InkSessionController& Controller() const { return *session.controller; }
    InkApplication& Application() const { return *session.application; }
    InkSettings& Settings() const { return session.application->Settings(); }

    // Runs what was posted, applies styles and lays out and draws the toolbar.
    void Settle()
    {
        session.application->Dispatcher().ProcessQueue();
        for (Tovalin::Window* window : session.application->Lifetime().GetWindows()) {
            if (Tovalin::PresentationServices* services = window->GetPresentationServices())
                services->ApplyPendingStyles();
        }
        // The fake platform window takes the size the toolbar fits itself to, as a real one does.
        auto& backend = Tovalin::Testing::WindowTestApplication::BackendOf(Toolbar());
        backend.clientPixelSize = { static_cast<std::int32_t>(std::ceil(backend.clientSize.width)),
            static_cast<std::int32_t>(std::ceil(backend.clientSize.height)) };
        frames->Render();
    }

    // The control's centre in the toolbar's client coordinates.
    static Tovalin::Point Centre(const Tovalin::Control& control)
    {
        const Tovalin::Rect slot = control.GetLastArrangeSlot();
        const Tovalin::Rect inRoot = control.TransformRectToRoot(Tovalin::Rect { 0, 0, slot.width, slot.height });
        return Tovalin::Point { inRoot.x + inRoot.width / 2, inRoot.y + inRoot.height / 2 };
    }

    InkSessionWithFakeServices session;
    std::unique_ptr<Tovalin::Testing::WindowCpuFrames> frames;
    Tovalin::Testing::FakeMouse mouse;
};

} // namespace Scrivlet::Testing
