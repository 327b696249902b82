/*
 * Builds a real InkApplication and InkSessionController on top of fake platform services, so
 * session tests run without a desktop. The constructor fills the fakes, hands them to the platform
 * backend, moves that into the application and then attaches the controller with manual timing.
 * Tests act through the controller or the shared fakes, move time with AdvanceMilliseconds, and
 * read the outcome through the helper methods. Construction and destruction order matter, since
 * the controller refers to the application and the clock refers to the callbacks.
 */
#pragma once

#include "app/shell/InkApplication.h"
#include "app/canvas/InkCanvasWindow.h"
#include "app/ink/InkDocument.h"
#include "app/session/InkSessionController.h"

#include "tests/support/FakeDesktopCaptureService.h"
#include "tests/support/FakeDesktopPointerService.h"
#include "tests/support/FakeDisplayService.h"
#include "tests/support/FakeNotificationManager.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/ManualDelayedCallbacks.h"
#include "tovalin/runtime/SteadyClock.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Scrivlet::Testing {

// A steady clock that reads the time of the manual delayed callbacks, so that timers and the
// session's "now" move together.
class DelayedCallbacksClock final : public Tovalin::SteadyClock {
public:
    // Keeps only a reference, so the callbacks must outlive the clock.
    explicit DelayedCallbacksClock(const Tovalin::Testing::ManualDelayedCallbacks& callbacks) noexcept
        : m_callbacks(callbacks)
    {
    }

    std::int64_t NowNanoseconds() const noexcept override
    {
        // Milliseconds become nanoseconds on top of the start value: after 250 ms the result is
        // 1'000'000'000 + 250'000'000 = 1'250'000'000.
        return StartNanoseconds + m_callbacks.NowMilliseconds() * 1'000'000;
    }

    // Time starts at one second rather than zero, so a reading at the very start of a test is
    // never 0.
    static constexpr std::int64_t StartNanoseconds = 1'000'000'000;

private:
    const Tovalin::Testing::ManualDelayedCallbacks& m_callbacks;
};

// The annotation session over the fake platform: two displays "A" and "B", fake capture, pointer and
// notification services, and timers that run when the test moves the manual clock.
class InkSessionWithFakeServices {
public:
    InkSessionWithFakeServices()
    {
        // The displays are in place before the application and the controller are built, so both
        // can find them from the start. The two differ in size, and the rectangle of A is 40
        // shorter than its height while that of B covers it whole.
        displays->displays = {
            Tovalin::Testing::FakeDisplayService::MakeDisplay("A", {1280, 800}, {0, 0, 1280, 760}, true),
            Tovalin::Testing::FakeDisplayService::MakeDisplay("B", {1024, 768}, {0, 0, 1024, 768}),
        };
        auto backend = std::make_unique<Tovalin::Testing::FakePlatformBackend>();
        // The plain pointer is taken before the backend is moved into the options; afterwards the
        // unique_ptr here is empty.
        platform = backend.get();
        platform->displayService = displays;
        platform->desktopCaptureService = captures;
        platform->desktopPointerService = pointer;
        platform->notificationManager = notifications;
        Tovalin::ApplicationOptions options;
        options.identity = BuildApplicationIdentity();
        options.platformBackend = std::move(backend);
        options.renderDevice = std::make_unique<Tovalin::Testing::FakeWindowRenderDevice>();
        // The program's own theme, as it starts with.
        options.theme = std::make_unique<Tovalin::Themes::Fluent::FluentTheme>(Tovalin::Themes::Fluent::FluentThemeOptions {});
        options.platformColorsWaitMs = 0;
        application = std::make_unique<InkApplication>(std::move(options));
        controller = std::make_unique<InkSessionController>(*application);
        // The controller gets the clock and the scheduler of the same callbacks, so a timer that
        // fires and the time it reads agree.
        controller->SetTimingForTesting(&clock, delayed.Scheduler());
    }

    // The controller was built on a reference to the application, so it goes first.
    ~InkSessionWithFakeServices()
    {
        controller.reset();
        application.reset();
    }

    // Throws for a display without a canvas, so a wrong id ends the test with a message instead of
    // a null access.
    InkCanvasWindow& Canvas(const std::string& displayId) const
    {
        InkCanvasWindow* canvas = controller->FindCanvas(displayId);
        if (!canvas)
            throw std::logic_error("No canvas for the display.");
        return *canvas;
    }

    // Goes through Canvas and so throws in the same way for an unknown display.
    InkDocument& Document(const std::string& displayId) const { return *Canvas(displayId).GetDocument(); }

    // Strokes of the display that show now.
    std::uint64_t Shown(const std::string& displayId) const
    {
        // Unlike Document, this asks the state and accepts that there is no document: the loop
        // then does not run and the count is 0.
        const InkDocument* document = controller->State().DocumentFor(displayId);
        std::uint64_t shown = 0;
        for (std::uint64_t i = 0; document && i < document->ActiveCount(); ++i)
            shown += document->IsVisible(i) ? 1 : 0;
        return shown;
    }

    std::int64_t Now() const { return clock.NowNanoseconds(); }
    // Moves the timers and Now together, because the clock reads its time from these callbacks.
    void AdvanceMilliseconds(std::int64_t ms) { delayed.AdvanceMilliseconds(ms); }

    // The bodies of the notifications shown so far.
    std::vector<std::string> NotificationBodies() const
    {
        std::vector<std::string> bodies;
        for (const Tovalin::NotificationRequest& request : notifications->shown)
            bodies.push_back(request.Body);
        return bodies;
    }

    // Declared before the clock, which is initialised with it and must be destroyed before it.
    Tovalin::Testing::ManualDelayedCallbacks delayed;
    DelayedCallbacksClock clock{delayed};
    // Shared with the platform backend, so a test can still change or inspect the fake once the
    // application is running.
    std::shared_ptr<Tovalin::Testing::FakeDisplayService> displays =
        std::make_shared<Tovalin::Testing::FakeDisplayService>();
    std::shared_ptr<Tovalin::Testing::FakeDesktopCaptureService> captures =
        std::make_shared<Tovalin::Testing::FakeDesktopCaptureService>();
    std::shared_ptr<Tovalin::Testing::FakeDesktopPointerService> pointer =
        std::make_shared<Tovalin::Testing::FakeDesktopPointerService>();
    std::shared_ptr<Tovalin::Testing::FakeNotificationManager> notifications =
        std::make_shared<Tovalin::Testing::FakeNotificationManager>();
    // Not owned: the backend itself is handed over with the application's options.
    Tovalin::Testing::FakePlatformBackend* platform = nullptr;
    std::unique_ptr<InkApplication> application;
    std::unique_ptr<InkSessionController> controller;
};

} // namespace Scrivlet::Testing
