#pragma once

#include "app/update/DownloadResult.h"
#include "app/update/UpdateCheck.h"
#include "app/update/UpdateFeed.h"

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/BackgroundWorkItem.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/runtime/WorkQueue.h"
#include "tovalin/services/network/HttpClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ScrivletUpdate {

class InstallerDownload;

enum class StateKind : std::int32_t {
    Unavailable = 0,
    Idle = 1,
    Checking = 2,
    UpToDate = 3,
    UpdateAvailable = 4,
    MajorUpgradeAvailable = 5,
    Downloading = 6,
    ReadyToInstall = 7,
    VerifyingInstaller = 8,
    InstallerLaunched = 9,
    Failed = 10,
};

enum class FailureKind : std::int32_t {
    None = 0,
    General = 1,
    Network = 2,
    Signature = 3,
    Replay = 4,
    FeedInvalid = 5,
    Storage = 6,
    InstallerIntegrity = 7,
    Launch = 8,
};

// What the coordinator publishes after every transition.
struct State {
    StateKind kind = StateKind::Unavailable;
    FailureKind failure = FailureKind::None; // None unless kind is Failed
    std::string version;                     // the feed's version, or that of the package held
    bool hasPackage = false;                 // a downloadable package is held
    std::string message;                     // English failure text; empty unless Failed

    friend bool operator==(const State&, const State&) = default;
};

// One update check, download or installer hand-over at a time. Lives on the
// UI thread: every operation and every completion checks that it runs there;
// the signature check, the download and the verification before launch run on
// its own one-thread work queue.
class UpdateCoordinator {
public:
    // The transport is for tests; without one the HTTP client makes its default.
    UpdateCoordinator(Tovalin::DispatcherHandle dispatcher, UpdateConfiguration configuration,
        std::shared_ptr<Tovalin::Network::IHttpTransport> transport = nullptr);
    UpdateCoordinator(const UpdateCoordinator&) = delete;
    UpdateCoordinator& operator=(const UpdateCoordinator&) = delete;
    ~UpdateCoordinator();

    const State& GetState() const;
    // Callbacks run synchronously inside each state change.
    Tovalin::Subscription SubscribeState(std::function<void(const State&)> callback);

    // Each command is ignored in the states where it does not apply.
    void StartCheck();
    void StartDownload();
    void InstallUpdate();
    void Cancel();

    // Tests: publishes a state as a transition would, without the work behind it.
    void PublishStateForTesting(State state) { SetState(std::move(state)); }

    // The configuration as completed checks have moved its highest version seen.
    const UpdateConfiguration& Configuration() const { return m_configuration; }

private:
    void SetState(State state);
    void Fail(FailureKind failure, std::string message);
    // Idle, or Unavailable for an incomplete configuration.
    void ReturnToRest();
    State PackageState(StateKind kind, bool hasPackage) const;

    void OnFeedResponse(Tovalin::Network::HttpResult result);
    void OnSignatureResponse(Tovalin::Network::HttpResult result);
    // A state of the kind that records a feed version as the highest one seen.
    void PublishSeenVersion(StateKind kind, const std::string& version);
    void OnCheckCompleted(Tovalin::BackgroundWorkResult<CheckResult> result);
    void OnDownloadCompleted(Tovalin::BackgroundWorkResult<DownloadResult> result);
    void OnInstallerVerified(Tovalin::BackgroundWorkResult<DownloadResult> result);

    void VerifyOwner() const;

    Tovalin::DispatcherHandle m_dispatcher;
    std::uint32_t m_ownerThreadId;
    UpdateConfiguration m_configuration;
    std::unique_ptr<Tovalin::Network::HttpClient> m_httpClient;
    std::vector<std::uint8_t> m_feedBytes;
    Tovalin::WorkQueue m_workQueue;
    std::shared_ptr<InstallerDownload> m_download;
    std::optional<UpdatePackage> m_package;
    std::u16string m_installerPath;
    State m_state;
    Tovalin::Signal<const State&> m_stateChanged;
    // Last: withdrawn first on destruction, before anything its completion touches goes.
    Tovalin::AsyncOperation m_pendingOperation;
};

} // namespace ScrivletUpdate
