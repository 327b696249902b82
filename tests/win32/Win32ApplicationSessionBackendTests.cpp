// The session as the backend installs it: the pipe event wakes the backend's
// event loop, and the activation message on its wake window reaches a
// primary whose UI thread is in a loop that does not wait on that event.

#include "tovalin/win32/Win32PlatformBackend.h"

#include "tests/win32/ApplicationSessionHarness.h"
#include "tests/platform/win32/compat/KernelObjectTestSupport.h"
#include "tovalin/win32/Win32ApplicationSession.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Tovalin::PlatformApplicationSessionResult;
using Tovalin::PlatformApplicationSessionStatus;
using Tovalin::Platform::Win32::Win32PlatformBackend;
using Tovalin::Testing::ActivationList;
using Tovalin::Testing::LaunchSecondInstance;
using Tovalin::Testing::SessionTestOptions;
using Tovalin::Testing::SessionWindowTitle;
using Tovalin::Testing::UniqueSessionTestId;

// Named objects go to a private folder of each test, removed with it.
using ApplicationSessionBackend = Tovalin::Testing::KernelObjectTest;

HWND FindPrimaryWakeWindow(const std::string& id)
{
    return FindWindowExW(HWND_MESSAGE, nullptr, u"Tovalin.DispatcherWake", SessionWindowTitle(id).c_str());
}

TEST_F(ApplicationSessionBackend, ForwardedLaunchRunsTheCallbackFromTheEventLoop)
{
    Win32PlatformBackend backend;
    const std::string id = UniqueSessionTestId("backend-loop");
    ActivationList received;
    PlatformApplicationSessionResult result = backend.CreateApplicationSession(SessionTestOptions(id, {}, &received));
    ASSERT_EQ(result.status, PlatformApplicationSessionStatus::Primary);
    ASSERT_NE(result.session, nullptr);
    EXPECT_EQ(FindPrimaryWakeWindow(id), backend.GetWakeWindow());
    result.session->StartActivationDelivery();

    auto launch = LaunchSecondInstance(SessionTestOptions(id, { "--from-loop" }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::atomic<bool> stopWatchdog { false };
    // Only so that a failure cannot hang the run: wakes the loop once the time is up.
    std::thread watchdog([&] {
        while (!stopWatchdog && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        backend.WakeEventLoop();
    });
    backend.RunEventLoop(
        [&] { return received.empty() && std::chrono::steady_clock::now() < deadline; }, {});
    stopWatchdog = true;
    watchdog.join();

    EXPECT_EQ(launch.get().status, PlatformApplicationSessionStatus::Forwarded);
    EXPECT_EQ(received, ActivationList { { "--from-loop" } });

    result.session.reset();
    EXPECT_EQ(FindPrimaryWakeWindow(id), nullptr);
}

TEST_F(ApplicationSessionBackend, ActivationMessageReachesAPrimaryInALoopThatIgnoresThePipeEvent)
{
    Win32PlatformBackend backend;
    const std::string id = UniqueSessionTestId("backend-message");
    ActivationList received;
    PlatformApplicationSessionResult result = backend.CreateApplicationSession(SessionTestOptions(id, {}, &received));
    ASSERT_NE(result.session, nullptr);
    result.session->StartActivationDelivery();

    auto launch = LaunchSecondInstance(SessionTestOptions(id, { "--modal" }));
    // As a modal loop of Windows would: messages only.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received.empty() && std::chrono::steady_clock::now() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    EXPECT_EQ(launch.get().status, PlatformApplicationSessionStatus::Forwarded);
    EXPECT_EQ(received, ActivationList { { "--modal" } });
}

} // namespace
