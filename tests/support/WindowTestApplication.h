#pragma once

#include "tests/support/FakeDisplayService.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeWindowBackend.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/ApplicationBase.h"

#include <memory>
#include <stdexcept>

namespace Tovalin::Testing {

// An active application over the fake platform: windows shown while it
// lives get a FakeWindowBackend each, and the display service lists one
// 1920 x 1080 primary display ("MAIN") whose work area leaves 40 at the
// bottom. Make it before the windows, so that they go first.
class WindowTestApplication {
public:
    WindowTestApplication()
    {
        displays->displays = { FakeDisplayService::MakeDisplay("MAIN", { 1920, 1080 }, { 0, 0, 1920, 1040 }, true) };
        auto platform = std::make_unique<FakePlatformBackend>();
        platformBackend = platform.get();
        platformBackend->displayService = displays;
        ApplicationOptions options;
        options.identity = { "com.example.windows", "", "", "" };
        options.platformBackend = std::move(platform);
        options.renderDevice = std::make_unique<FakeWindowRenderDevice>();
        options.platformColorsWaitMs = 0;
        application = std::make_unique<ApplicationBase>(std::move(options));
    }

    // Runs what the windows posted to the dispatcher (closes, deferred work).
    void RunPosted() { application->Dispatcher().ProcessQueue(); }

    static FakeWindowBackend& BackendOf(const Window& window)
    {
        auto* backend = dynamic_cast<FakeWindowBackend*>(window.GetBackend());
        if (backend == nullptr)
            throw std::logic_error("The window has no fake backend.");
        return *backend;
    }

    std::shared_ptr<FakeDisplayService> displays = std::make_shared<FakeDisplayService>();
    FakePlatformBackend* platformBackend = nullptr;
    std::unique_ptr<ApplicationBase> application;
};

} // namespace Tovalin::Testing
