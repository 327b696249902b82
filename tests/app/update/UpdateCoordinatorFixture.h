#pragma once

// A coordinator on the test thread's dispatcher, talking to a real HTTPS
// update site on 127.0.0.1, downloading into a private temporary folder, with
// every state it publishes recorded.

#include "app/update/UpdateCoordinator.h"

#include "tests/app/update/UpdateTestSite.h"
#include "tests/runtime/DispatcherPump.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/TemporaryDirectory.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ShellExecuteTesting.h"
#include "tovalin/runtime/Dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ScrivletUpdate {

inline std::ostream& operator<<(std::ostream& out, const State& state)
{
    return out << "{kind " << static_cast<int>(state.kind) << ", failure " << static_cast<int>(state.failure)
               << ", version \"" << state.version << "\", package " << state.hasPackage << ", message \""
               << state.message << "\"}";
}

namespace Testing {

inline State Kind(StateKind kind)
{
    State state;
    state.kind = kind;
    return state;
}

class UpdateCoordinatorFixture : public testing::Test {
protected:
    ~UpdateCoordinatorFixture() override
    {
        Destroy();
        Win32Compat::Testing::ResetState();
    }

    UpdateConfiguration Configuration() const { return site.Configuration(DownloadFolder().u16string()); }
    std::filesystem::path DownloadFolder() const { return temporary.Path() / "Updates"; }

    // Replaces any earlier coordinator; the states it publishes go to `published`.
    UpdateCoordinator& Make(UpdateConfiguration configuration)
    {
        Destroy();
        published.clear();
        coordinator = std::make_unique<UpdateCoordinator>(dispatcher.GetHandle(), std::move(configuration));
        subscription = coordinator->SubscribeState([this](const State& state) { published.push_back(state); });
        return *coordinator;
    }

    void Destroy()
    {
        subscription.Reset();
        coordinator.reset();
    }

    void Pump() { dispatcher.ProcessQueue(); }
    bool PumpUntil(const std::function<bool()>& condition)
    {
        return Tovalin::Testing::PumpUntil(dispatcher, condition);
    }
    void PumpFor(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        Tovalin::Testing::PumpUntil(dispatcher, [end] { return std::chrono::steady_clock::now() >= end; });
    }

    // Pumps until the coordinator is no longer waiting for a request or its queue.
    void Settle(UpdateCoordinator& waitingOn)
    {
        const bool settled = PumpUntil([&] {
            const StateKind kind = waitingOn.GetState().kind;
            return kind != StateKind::Checking && kind != StateKind::Downloading
                && kind != StateKind::VerifyingInstaller;
        });
        ASSERT_TRUE(settled) << "still in state " << static_cast<int>(waitingOn.GetState().kind);
    }

    // The programs the layer was asked to start.
    static std::vector<Win32Compat::Testing::ShellExecuteRecord> StartedPrograms()
    {
        return Win32Compat::Testing::TakeShellExecuteRequests();
    }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static std::vector<std::string> FilesIn(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Tovalin::Testing::TrustTestCertificateAuthority trust;
    Tovalin::Testing::TemporaryDirectory temporary;
    UpdateTestSite site;
    Tovalin::Dispatcher dispatcher;
    std::unique_ptr<UpdateCoordinator> coordinator;
    Tovalin::Subscription subscription;
    std::vector<State> published;
};

} // namespace Testing
} // namespace ScrivletUpdate
