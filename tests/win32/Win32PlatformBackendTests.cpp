/*
 * Checks the Win32 backend: its hidden wake window, the wake state shared with others, its
 * presentation mode, its identity handling and its services. Each test builds its own backend on
 * the test thread, and that backend owns the wake window for as long as it lives. The wake state
 * is held by shared pointer and can outlive the backend, so it has to cope with a window that is
 * gone. Services are requested twice to show that one instance is handed out.
 */
#include "tests/support/ExceptionMessage.h"
#include "tovalin/platform/IClipboard.h"
#include "tovalin/platform/IDesktopWindowService.h"
#include "tovalin/platform/IDesktopCaptureService.h"
#include "tovalin/platform/IDisplayService.h"
#include "tovalin/platform/IGlobalHotKeyManager.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/platform/IPowerManager.h"
#include "tovalin/platform/ISessionManager.h"
#include "tovalin/win32/Win32EventLoopWakeState.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Tovalin::ApplicationIdentity;
using Tovalin::PlatformApplicationSessionOptions;
using Tovalin::PlatformApplicationSessionStatus;
using Tovalin::Platform::Win32::DispatcherWakeMessage;
using Tovalin::Platform::Win32::DispatcherWakeWindowClassName;
using Tovalin::Platform::Win32::Win32EventLoopWakeState;
using Tovalin::Platform::Win32::Win32PlatformBackend;
using Tovalin::Testing::ExceptionMessageOf;

class Win32PlatformBackendTest : public ::testing::Test {
protected:
    // Backends are locals of the test bodies, so they are already destroyed when the simulated
    // state is reset here.
    ~Win32PlatformBackendTest() override { Win32Compat::Testing::ResetState(); }
};

TEST_F(Win32PlatformBackendTest, TheWakeWindowIsAMessageOnlyWindowOfThisThreadThatASecondInstanceCanFind)
{
    const Win32PlatformBackend backend;
    const HWND wakeWindow = backend.GetWakeWindow();
    ASSERT_NE(wakeWindow, nullptr);

    EXPECT_EQ(GetWindowThreadProcessId(wakeWindow, nullptr), GetCurrentThreadId());
    EXPECT_EQ(GetAncestor(wakeWindow, GA_PARENT), nullptr) << "message-only windows have no desktop parent";
    EXPECT_FALSE(IsWindowVisible(wakeWindow));
    WCHAR className[64] = {};
    ASSERT_GT(GetClassNameW(wakeWindow, className, 64), 0);
    EXPECT_EQ(std::u16string(className), DispatcherWakeWindowClassName);

    // A primary names its wake window; a second instance looks for that name.
    ASSERT_TRUE(SetWindowTextW(wakeWindow, u"Tovalin.Application.0123456789abcdef.1"));
    // Message-only windows are found only by naming HWND_MESSAGE as the parent. The plain
    // FindWindowW below searches top-level windows and has to miss it.
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, DispatcherWakeWindowClassName, u"Tovalin.Application.0123456789abcdef.1"),
        wakeWindow);
    EXPECT_EQ(FindWindowW(DispatcherWakeWindowClassName, nullptr), nullptr) << "not among the top-level windows";
}

TEST_F(Win32PlatformBackendTest, DestroyingTheBackendDestroysTheWakeWindowAndLaterWakesDoNothing)
{
    // Declared outside the inner scope so that the state and the raw handle can be examined after
    // the backend is destroyed.
    std::shared_ptr<Win32EventLoopWakeState> wakeState;
    HWND wakeWindow = nullptr;
    {
        Win32PlatformBackend backend;
        wakeState = backend.GetWakeState();
        wakeWindow = backend.GetWakeWindow();
    }

    EXPECT_FALSE(IsWindow(wakeWindow));
    EXPECT_EQ(wakeState->wakeWindow, nullptr);
    // With the window cleared there is nowhere to post. The call must return with wakePosted still
    // false, so that no wake counts as under way when none was sent.
    wakeState->Wake();
    EXPECT_FALSE(wakeState->wakePosted);
    MSG message {};
    // Using the wake message as both ends of the filter makes this look for that message alone,
    // whatever else is queued.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, DispatcherWakeMessage, DispatcherWakeMessage, PM_REMOVE));
}

TEST_F(Win32PlatformBackendTest, EachBackendHasItsOwnWakeWindow)
{
    auto first = std::make_unique<Win32PlatformBackend>();
    const HWND firstWindow = first->GetWakeWindow();
    // The first backend is destroyed before the second is created, so the second must get a window
    // after the first one's cleanup has run.
    first.reset();
    const Win32PlatformBackend second;
    EXPECT_NE(second.GetWakeWindow(), nullptr) << "the class stays registered for the next backend";
    EXPECT_FALSE(IsWindow(firstWindow));
}

TEST_F(Win32PlatformBackendTest, OnlyTheCpuPresentationModeIsSupported)
{
    struct Case {
        std::int32_t mode;
        const char* message;
    };
    // Mode 0 passes without an exception. Every other value tried, including the negative one,
    // throws a std::logic_error with the same text.
    const Case cases[] = {
        { 0, "<no exception>" },
        { 1, "The active platform backend does not support the requested application presentation mode." },
        { 2, "The active platform backend does not support the requested application presentation mode." },
        { -1, "The active platform backend does not support the requested application presentation mode." },
    };
    Win32PlatformBackend backend;
    for (const Case& c : cases)
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { backend.SetPresentationMode(c.mode); }), c.message) << c.mode;
}

TEST_F(Win32PlatformBackendTest, TheApplicationIdentityIsUsedAsGiven)
{
    Win32PlatformBackend backend;
    const ApplicationIdentity identity { "com.example.notes", "Example", "Notes", "Example Notes" };
    // All four fields must come back unchanged, with nothing derived from the executable or filled
    // in by the backend.
    const ApplicationIdentity resolved = backend.ResolveApplicationIdentity(identity);
    EXPECT_EQ(resolved.id, identity.id);
    EXPECT_EQ(resolved.companyName, identity.companyName);
    EXPECT_EQ(resolved.productName, identity.productName);
    EXPECT_EQ(resolved.displayName, identity.displayName);
}

TEST_F(Win32PlatformBackendTest, ServicesAreCreatedOnFirstRequestAndSharedAfterwards)
{
    Win32PlatformBackend backend;
    const auto displays = backend.GetDisplayService();
    // The null check comes first because two null pointers would also compare equal and pass for a
    // shared service. The same pattern repeats for the services below.
    ASSERT_NE(displays, nullptr);
    EXPECT_EQ(backend.GetDisplayService(), displays);
    const auto settings = backend.GetPlatformSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(backend.GetPlatformSettings(), settings);
    const auto power = backend.GetPowerManager();
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(backend.GetPowerManager(), power);
    const auto session = backend.GetSessionManager();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(backend.GetSessionManager(), session);
    const auto capture = backend.GetDesktopCaptureService();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(backend.GetDesktopCaptureService(), capture);
    // A null window is accepted here and yields the same clipboard as the general getter.
    EXPECT_EQ(backend.GetClipboardForWindow(nullptr), backend.GetClipboard());
    const auto desktopWindows = backend.GetDesktopWindowService();
    ASSERT_NE(desktopWindows, nullptr);
    EXPECT_EQ(backend.GetDesktopWindowService(), desktopWindows);
    const auto hotKeys = backend.GetGlobalHotKeyManager();
    ASSERT_NE(hotKeys, nullptr);
    EXPECT_EQ(backend.GetGlobalHotKeyManager(), hotKeys);
    EXPECT_EQ(hotKeys->GetAvailability(), 0);
}

TEST_F(Win32PlatformBackendTest, WithoutASingleInstanceContractTheSessionIsEmptyAndNothingIsInstalled)
{
    Win32PlatformBackend backend;
    // Only the identity is filled in; the options carry no single-instance contract.
    PlatformApplicationSessionOptions options;
    options.identity.id = "com.tovalin.tests.backend-without-contract";
    const auto result = backend.CreateApplicationSession(std::move(options));

    // Callers must expect a null session together with Primary: the application may run, but there
    // is no session object to use.
    EXPECT_EQ(result.status, PlatformApplicationSessionStatus::Primary);
    EXPECT_EQ(result.session, nullptr);
    // The wake state shows that nothing was hooked up: no extra handle to wait on and no handler
    // for activations.
    EXPECT_EQ(backend.GetWakeState()->wakeHandle, nullptr);
    EXPECT_FALSE(backend.GetWakeState()->activationHandler);
}

} // namespace
