/*
 * Runs a real application loop on the Win32 backend, with a fake render device, and checks that
 * work posted from another thread is run there. Start-up launches a worker, which posts three
 * numbers and then an exit request with code 7. Run returns that code, after which the tests join
 * the worker and look at what ran.
 */
#include "tovalin/win32/Win32PlatformBackend.h"

#include "tests/support/FakeWindowBackend.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/ApplicationLifetime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Tovalin::Platform::Win32 {
namespace {

// An application that stays up until asked, and on start-up lets a worker
// thread post work to its dispatcher.
class WorkerDrivenApplication final : public ApplicationBase {
public:
    using ApplicationBase::ApplicationBase;

    // Filled only by the posted callbacks and read after Run has returned, so it needs no lock.
    std::vector<int> ran;
    std::thread worker;

protected:
    void OnStartup(StartupEventArgs&) override
    {
        Lifetime().SetShutdownMode(2);
        DispatcherHandle handle = Dispatcher().GetHandle();
        worker = std::thread([this, handle] {
            for (int i = 0; i < 3; ++i)
                handle.Post([this, i] { ran.push_back(i); });
            handle.Post([this] { RequestExit(7, true); });
        });
    }
};

ApplicationOptions MakeWin32Options()
{
    ApplicationOptions options;
    options.identity = { "com.example.win32run", "", "", "" };
    options.platformBackend = std::make_unique<Win32PlatformBackend>();
    options.renderDevice = std::make_unique<Testing::FakeWindowRenderDevice>();
    options.platformColorsWaitMs = 50;
    return options;
}

TEST(Win32ApplicationRun, WorkPostedFromAnotherThreadRunsInTheWin32LoopUntilTheApplicationExits)
{
    WorkerDrivenApplication app(MakeWin32Options());
    const int exitCode = app.Run();
    // Destroying a std::thread that is still joinable ends the process, so the worker is joined
    // before app goes out of scope.
    app.worker.join();
    EXPECT_EQ(exitCode, 7);
    EXPECT_EQ(app.ran, (std::vector<int> { 0, 1, 2 }));
}

TEST(Win32ApplicationRun, ASingleInstanceApplicationIsThePrimaryOfItsSession)
{
    ApplicationOptions options = MakeWin32Options();
    options.identity.id = "com.example.win32run.single";
    options.instanceMode = 1;
    WorkerDrivenApplication app(std::move(options));
    EXPECT_EQ(app.Run(), 7);
    app.worker.join();
    EXPECT_EQ(app.ran.size(), 3u);
}

} // namespace
} // namespace Tovalin::Platform::Win32
