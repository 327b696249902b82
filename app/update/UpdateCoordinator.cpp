#include "app/update/UpdateCoordinator.h"

#include "app/update/InstallerDownload.h"
#include "app/update/InstallerVerification.h"

#include <exception>
#include <utility>

namespace ScrivletUpdate {
namespace {

using Tovalin::BackgroundWorkResult;
using Tovalin::BackgroundWorkResultKind;

constexpr const char* CheckWorkFailedMessage = "background update check failed";
constexpr const char* VerificationWorkFailedMessage = "installer verification failed";

// One worker, one item waiting at most: a second command while one runs is refused, never queued up.
Tovalin::WorkQueue::Options CoordinatorQueueOptions()
{
    Tovalin::WorkQueue::Options options;
    options.maximumThreads = 1;
    options.capacity = 1;
    options.idleTimeoutMs = 10000;
    options.overflowPolicy = Tovalin::WorkQueueOverflowPolicy::Reject;
    return options;
}

State StateOfKind(StateKind kind)
{
    State state;
    state.kind = kind;
    return state;
}

FailureKind FailureForDownloadStatus(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::NetworkFailed:
        return FailureKind::Network;
    case DownloadStatus::StorageFailed:
        return FailureKind::Storage;
    default:
        return FailureKind::InstallerIntegrity;
    }
}

} // namespace

UpdateCoordinator::UpdateCoordinator(Tovalin::DispatcherHandle dispatcher, UpdateConfiguration configuration,
    std::shared_ptr<Tovalin::Network::IHttpTransport> transport)
    : m_dispatcher(std::move(dispatcher))
    , m_ownerThreadId(Tovalin::CurrentThreadId())
    , m_configuration(std::move(configuration))
    , m_httpClient(Tovalin::Network::HttpClient::Create(std::move(transport), MakeUpdateClientOptions(m_configuration.currentVersion)))
    , m_workQueue(CoordinatorQueueOptions())
{
    m_state.kind = m_configuration.IsComplete() ? StateKind::Idle : StateKind::Unavailable;
}

UpdateCoordinator::~UpdateCoordinator()
{
    if (m_download != nullptr)
        m_download->Cancel();
    m_download.reset();
    m_pendingOperation.Cancel();
    m_stateChanged.DisconnectAll();
}

const State& UpdateCoordinator::GetState() const
{
    VerifyOwner();
    return m_state;
}

Tovalin::Subscription UpdateCoordinator::SubscribeState(std::function<void(const State&)> callback)
{
    VerifyOwner();
    return m_stateChanged.Connect(std::move(callback));
}

void UpdateCoordinator::VerifyOwner() const
{
    Tovalin::VerifyOwnerThread(m_ownerThreadId);
}

void UpdateCoordinator::SetState(State state)
{
    VerifyOwner();
    m_state = std::move(state);
    // A callback may issue commands that change the state again; each change is
    // emitted with its own copy so that later listeners still see this one.
    const State published = m_state;
    m_stateChanged.Emit(published);
}

void UpdateCoordinator::Fail(FailureKind failure, std::string message)
{
    State state;
    state.kind = StateKind::Failed;
    state.failure = failure;
    state.message = std::move(message);
    if (m_package.has_value())
        state.version = m_package->versionText;
    state.hasPackage = m_package.has_value();
    SetState(std::move(state));
}

void UpdateCoordinator::ReturnToRest()
{
    SetState(StateOfKind(m_configuration.IsComplete() ? StateKind::Idle : StateKind::Unavailable));
}

State UpdateCoordinator::PackageState(StateKind kind, bool hasPackage) const
{
    State state;
    state.kind = kind;
    if (m_package.has_value())
        state.version = m_package->versionText;
    state.hasPackage = hasPackage && m_package.has_value();
    return state;
}

void UpdateCoordinator::StartCheck()
{
    VerifyOwner();
    switch (m_state.kind) {
    case StateKind::Checking:
    case StateKind::Downloading:
    case StateKind::ReadyToInstall:
    case StateKind::VerifyingInstaller:
    case StateKind::InstallerLaunched:
        return;
    default:
        break;
    }
    if (!m_configuration.IsComplete()) {
        SetState(StateOfKind(StateKind::Unavailable));
        return;
    }
    if (!IsValidFeedUrl(m_configuration.feedUrl)) {
        Fail(FailureKind::FeedInvalid, std::string(FeedUrlRuleMessage));
        return;
    }
    // A downloaded installer is forgotten here; its file stays for the next download to clear away.
    m_package.reset();
    m_installerPath.clear();
    m_feedBytes.clear();
    try {
        m_pendingOperation = m_httpClient->SendAsync(m_dispatcher, MakeFeedRequest(m_configuration.feedUrl),
            [this](Tovalin::Network::HttpResult result) { OnFeedResponse(std::move(result)); });
    } catch (...) {
        Fail(FailureKind::Network, std::string(FeedRequestNotSentMessage));
        return;
    }
    SetState(StateOfKind(StateKind::Checking));
}

void UpdateCoordinator::OnFeedResponse(Tovalin::Network::HttpResult result)
{
    VerifyOwner();
    if (result.error == Tovalin::Network::HttpErrorCode::Cancelled) {
        ReturnToRest();
        return;
    }
    if (!result.response.has_value() || result.response->statusCode != 200) {
        Fail(FailureKind::Network, DescribeRequestFailure(result));
        return;
    }
    m_feedBytes = std::move(result.response->body);
    try {
        m_pendingOperation = m_httpClient->SendAsync(m_dispatcher,
            MakeSignatureRequest(m_configuration.feedUrl),
            [this](Tovalin::Network::HttpResult signature) { OnSignatureResponse(std::move(signature)); });
    } catch (...) {
        m_feedBytes.clear();
        Fail(FailureKind::Network, std::string(SignatureRequestNotSentMessage));
    }
}

void UpdateCoordinator::OnSignatureResponse(Tovalin::Network::HttpResult result)
{
    VerifyOwner();
    if (result.error == Tovalin::Network::HttpErrorCode::Cancelled) {
        m_feedBytes.clear();
        ReturnToRest();
        return;
    }
    if (!result.response.has_value() || result.response->statusCode != 200) {
        m_feedBytes.clear();
        Fail(FailureKind::Network, DescribeRequestFailure(result));
        return;
    }
    std::string feed(m_feedBytes.begin(), m_feedBytes.end());
    std::vector<std::uint8_t>().swap(m_feedBytes);
    std::string signature = TrimSignatureBody(result.response->body);
    try {
        m_pendingOperation = Tovalin::EnqueueBackgroundWork(m_workQueue, m_dispatcher,
            [configuration = m_configuration, feed = std::move(feed), signature = std::move(signature)](
                const Tovalin::CancellationToken& token) { return CheckFeed(configuration, feed, signature, token); },
            [this](BackgroundWorkResult<CheckResult> completed) { OnCheckCompleted(std::move(completed)); });
    } catch (...) {
        Fail(FailureKind::General, std::string(CheckNotPostedMessage));
    }
}

void UpdateCoordinator::PublishSeenVersion(StateKind kind, const std::string& version)
{
    if (!version.empty())
        m_configuration.highestVersionSeen = version;
    State state;
    state.kind = kind;
    state.version = version;
    SetState(std::move(state));
}

void UpdateCoordinator::OnCheckCompleted(BackgroundWorkResult<CheckResult> result)
{
    VerifyOwner();
    if (result.kind == BackgroundWorkResultKind::Cancelled) {
        ReturnToRest();
        return;
    }
    if (result.kind != BackgroundWorkResultKind::Completed || !result.value.has_value()) {
        Fail(FailureKind::General, CheckWorkFailedMessage);
        return;
    }
    CheckResult& check = *result.value;
    switch (check.outcome) {
    case CheckOutcome::UpdateAvailable: {
        if (!check.package.has_value()) {
            Fail(FailureKind::FeedInvalid, "update check completed without a package");
            return;
        }
        m_package = std::move(check.package);
        m_configuration.highestVersionSeen = m_package->versionText;
        SetState(PackageState(StateKind::UpdateAvailable, true));
        return;
    }
    case CheckOutcome::MajorUpgradeAvailable:
        m_package.reset();
        PublishSeenVersion(StateKind::MajorUpgradeAvailable, check.version);
        return;
    case CheckOutcome::UpToDate:
        PublishSeenVersion(StateKind::UpToDate, check.version);
        return;
    case CheckOutcome::NotConfigured:
        SetState(StateOfKind(StateKind::Unavailable));
        return;
    case CheckOutcome::VerificationUnavailable:
        Fail(FailureKind::General, std::move(check.message));
        return;
    case CheckOutcome::SignatureInvalid:
        Fail(FailureKind::Signature, std::move(check.message));
        return;
    case CheckOutcome::Rollback:
        Fail(FailureKind::Replay, std::move(check.message));
        return;
    case CheckOutcome::FeedInvalid:
        Fail(FailureKind::FeedInvalid, std::move(check.message));
        return;
    }
    Fail(FailureKind::General, CheckWorkFailedMessage);
}

void UpdateCoordinator::StartDownload()
{
    VerifyOwner();
    const bool retry = m_state.kind == StateKind::Failed && m_state.hasPackage;
    if (!m_package.has_value() || !(m_state.kind == StateKind::UpdateAvailable || retry))
        return;
    m_installerPath.clear();
    try {
        m_download = std::make_shared<InstallerDownload>(m_configuration, *m_package);
        m_pendingOperation = Tovalin::EnqueueBackgroundWork(m_workQueue, m_dispatcher,
            [download = m_download](const Tovalin::CancellationToken&) { return download->Run(); },
            [this](BackgroundWorkResult<DownloadResult> completed) { OnDownloadCompleted(std::move(completed)); });
    } catch (...) {
        m_download.reset();
        Fail(FailureKind::General, "unable to schedule the installer download");
        return;
    }
    SetState(PackageState(StateKind::Downloading, false));
}

void UpdateCoordinator::OnDownloadCompleted(BackgroundWorkResult<DownloadResult> result)
{
    VerifyOwner();
    m_download.reset();
    if (result.kind == BackgroundWorkResultKind::Cancelled) {
        if (m_package.has_value())
            SetState(PackageState(StateKind::UpdateAvailable, true));
        else
            SetState(StateOfKind(StateKind::Idle));
        return;
    }
    if (result.kind != BackgroundWorkResultKind::Completed || !result.value.has_value()) {
        Fail(FailureKind::General, "background update download failed");
        return;
    }
    DownloadResult& download = *result.value;
    if (download.code != DownloadStatus::Completed) {
        Fail(FailureForDownloadStatus(download.code), std::move(download.message));
        return;
    }
    m_installerPath = std::move(download.installerPath);
    SetState(PackageState(StateKind::ReadyToInstall, false));
}

void UpdateCoordinator::InstallUpdate()
{
    VerifyOwner();
    if (m_state.kind != StateKind::ReadyToInstall || m_installerPath.empty() || !m_package.has_value())
        return;
    try {
        m_pendingOperation = Tovalin::EnqueueBackgroundWork(m_workQueue, m_dispatcher,
            [path = m_installerPath, package = *m_package](const Tovalin::CancellationToken& token) {
                return VerifyInstaller(path, package, token);
            },
            [this](BackgroundWorkResult<DownloadResult> completed) { OnInstallerVerified(std::move(completed)); });
    } catch (...) {
        Fail(FailureKind::Storage, "unable to schedule installer verification");
        return;
    }
    SetState(PackageState(StateKind::VerifyingInstaller, false));
}

void UpdateCoordinator::OnInstallerVerified(BackgroundWorkResult<DownloadResult> result)
{
    VerifyOwner();
    if (result.kind == BackgroundWorkResultKind::Cancelled) {
        SetState(PackageState(StateKind::ReadyToInstall, false));
        return;
    }
    if (result.kind != BackgroundWorkResultKind::Completed || !result.value.has_value()) {
        Fail(FailureKind::Storage, VerificationWorkFailedMessage);
        return;
    }
    DownloadResult& verified = *result.value;
    if (verified.code != DownloadStatus::Completed) {
        Fail(FailureForDownloadStatus(verified.code), std::move(verified.message));
        return;
    }
    // Only the file that was verified may be started: the held handle denies
    // writing and deleting until the launch, and the launch refuses a path that
    // no longer names it. A success without that handle is not a verification.
    if (verified.verifiedInstaller == nullptr) {
        Fail(FailureKind::Storage, VerificationWorkFailedMessage);
        return;
    }
    std::string error;
    const bool started = LaunchInstaller(*verified.verifiedInstaller, error);
    verified.verifiedInstaller.reset();
    if (!started) {
        Fail(FailureKind::Launch, std::move(error));
        return;
    }
    SetState(PackageState(StateKind::InstallerLaunched, false));
}

void UpdateCoordinator::Cancel()
{
    VerifyOwner();
    if (m_download != nullptr)
        m_download->Cancel();
    m_download.reset();
    m_pendingOperation.Cancel();
    std::vector<std::uint8_t>().swap(m_feedBytes);
    switch (m_state.kind) {
    case StateKind::Checking:
        ReturnToRest();
        return;
    case StateKind::Downloading:
        if (m_package.has_value())
            SetState(PackageState(StateKind::UpdateAvailable, true));
        else
            ReturnToRest();
        return;
    case StateKind::VerifyingInstaller:
        SetState(PackageState(StateKind::ReadyToInstall, false));
        return;
    default:
        return;
    }
}

} // namespace ScrivletUpdate
