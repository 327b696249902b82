#include "app/update/UpdateCoordinator.h"

#include "tests/app/update/UpdateCoordinatorFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace ScrivletUpdate {
namespace {

using Testing::FeedPath;
using Testing::InstallerPath;
using Testing::Kind;
using Testing::RawHttpResponse;
using Testing::SignaturePath;

class UpdateCoordinatorTest : public Testing::UpdateCoordinatorFixture {};

TEST_F(UpdateCoordinatorTest, AnIncompleteConfigurationStaysUnavailableWithoutARequest)
{
    struct Case {
        const char* name;
        std::function<void(UpdateConfiguration&)> blank;
    };
    const Case cases[] = {
        {"feed URL", [](UpdateConfiguration& c) { c.feedUrl.clear(); }},
        {"public key", [](UpdateConfiguration& c) { c.publicKey.clear(); }},
        {"platform", [](UpdateConfiguration& c) { c.platform.clear(); }},
    };
    site.PublishRelease("1.3.0", "installer");
    for (const Case& c : cases) {
        UpdateConfiguration configuration = Configuration();
        c.blank(configuration);
        UpdateCoordinator& coordinator = Make(configuration);
        EXPECT_EQ(coordinator.GetState(), State {}) << c.name;
        EXPECT_TRUE(published.empty()) << c.name << ": the first state is not published";
        coordinator.StartCheck();
        EXPECT_EQ(coordinator.GetState().kind, StateKind::Unavailable) << c.name;
        Pump();
        EXPECT_EQ(coordinator.GetState().kind, StateKind::Unavailable) << c.name;
    }
    EXPECT_EQ(site.TotalRequests(), 0u);
}

TEST_F(UpdateCoordinatorTest, ACheckEndsInTheStateItsFeedCalls)
{
    struct Case {
        const char* name;
        std::function<void()> publish;
        State expected;
        std::string highestSeenAfter;
    };
    const std::string installer = "installer bytes";
    const std::string invalidForBuild = "format=1\nproduct=com.example.other\nchannel=stable\nversion=1.3.0\n"
                                        "windows-x64.available=false\n";
    const Case cases[] = {
        {"newer with a package", [&] { site.PublishRelease("1.3.0", installer); },
            {StateKind::UpdateAvailable, FailureKind::None, "1.3.0", true, ""}, "1.3.0"},
        {"next major", [&] { site.PublishRelease("2.0.0", installer); },
            {StateKind::MajorUpgradeAvailable, FailureKind::None, "2.0.0", false, ""}, "2.0.0"},
        {"the running version", [&] { site.PublishRelease("1.2.3", installer); },
            {StateKind::UpToDate, FailureKind::None, "1.2.3", false, ""}, "1.2.3"},
        {"another product", [&] { site.PublishFeed(invalidForBuild); },
            {StateKind::Failed, FailureKind::FeedInvalid, "", false, "the signed update feed is invalid for this build"},
            ""},
        {"older than running", [&] { site.PublishRelease("1.2.2", installer); },
            {StateKind::Failed, FailureKind::Replay, "", false,
                "the signed feed is older than a previously accepted version"},
            ""},
        {"feed missing", [&] { site.Serve(FeedPath, RawHttpResponse(404, "gone")); },
            {StateKind::Failed, FailureKind::Network, "", false, "update server returned HTTP 404"}, ""},
        {"signature missing",
            [&] {
                site.PublishRelease("1.3.0", installer);
                site.Serve(SignaturePath, RawHttpResponse(503, ""));
            },
            {StateKind::Failed, FailureKind::Network, "", false, "update server returned HTTP 503"}, ""},
    };
    for (const Case& c : cases) {
        c.publish();
        UpdateCoordinator& coordinator = Make(Configuration());
        coordinator.StartCheck();
        EXPECT_EQ(coordinator.GetState().kind, StateKind::Checking) << c.name;
        Settle(coordinator);
        EXPECT_EQ(coordinator.GetState(), c.expected) << c.name << ": " << coordinator.GetState().message;
        EXPECT_EQ(coordinator.Configuration().highestVersionSeen, c.highestSeenAfter) << c.name;
        ASSERT_EQ(published.size(), 2u) << c.name;
        EXPECT_EQ(published[0], Kind(StateKind::Checking)) << c.name;
    }
    EXPECT_EQ(site.RequestCount(InstallerPath), 0u);
}

// Every command in every state: where it does not apply it changes nothing and publishes nothing.
TEST_F(UpdateCoordinatorTest, CommandsApplyOnlyInTheirStates)
{
    enum class Command { Check, Download, Install, Cancel };
    struct Case {
        const char* state;
        std::function<void(UpdateCoordinator&)> reach;
        // The kind each command leads to at once; Ignored where it does not apply.
        std::optional<StateKind> check, download, install, cancel;
    };
    constexpr std::optional<StateKind> Ignored;
    const std::string installer(3000, 'x');
    site.PublishRelease("1.3.0", installer);
    const auto available = [this](UpdateCoordinator& c) {
        c.StartCheck();
        Settle(c);
        ASSERT_EQ(c.GetState().kind, StateKind::UpdateAvailable) << c.GetState().message;
    };
    const auto downloaded = [&](UpdateCoordinator& c) {
        available(c);
        c.StartDownload();
        Settle(c);
        ASSERT_EQ(c.GetState().kind, StateKind::ReadyToInstall) << c.GetState().message;
    };
    const auto publishAnd = [this, &installer](std::string version, std::function<void(UpdateCoordinator&)> then) {
        return [this, &installer, version, then](UpdateCoordinator& c) {
            site.PublishRelease(version, installer);
            then(c);
            site.PublishRelease("1.3.0", installer);
        };
    };
    using K = StateKind;
    const Case cases[] = {
        {"Idle", [](UpdateCoordinator&) {}, K::Checking, Ignored, Ignored, Ignored},
        {"Checking", [](UpdateCoordinator& c) { c.StartCheck(); }, Ignored, Ignored, Ignored, K::Idle},
        {"UpToDate",
            publishAnd("1.2.3", [this](UpdateCoordinator& c) {
                c.StartCheck();
                Settle(c);
            }),
            K::Checking, Ignored, Ignored, Ignored},
        {"UpdateAvailable", available, K::Checking, K::Downloading, Ignored, Ignored},
        {"MajorUpgradeAvailable",
            publishAnd("2.0.0", [this](UpdateCoordinator& c) {
                c.StartCheck();
                Settle(c);
            }),
            K::Checking, Ignored, Ignored, Ignored},
        {"Downloading",
            [&](UpdateCoordinator& c) {
                available(c);
                c.StartDownload();
            },
            Ignored, Ignored, Ignored, K::UpdateAvailable},
        {"ReadyToInstall", downloaded, Ignored, Ignored, K::VerifyingInstaller, Ignored},
        {"VerifyingInstaller",
            [&](UpdateCoordinator& c) {
                downloaded(c);
                c.InstallUpdate();
            },
            Ignored, Ignored, Ignored, K::ReadyToInstall},
        {"InstallerLaunched",
            [&](UpdateCoordinator& c) {
                downloaded(c);
                c.InstallUpdate();
                Settle(c);
                ASSERT_EQ(c.GetState().kind, K::InstallerLaunched) << c.GetState().message;
            },
            Ignored, Ignored, Ignored, Ignored},
        {"Failed without a package",
            [this](UpdateCoordinator& c) {
                site.Serve(FeedPath, RawHttpResponse(500, ""));
                c.StartCheck();
                Settle(c);
                site.PublishRelease("1.3.0", std::string(3000, 'x'));
            },
            K::Checking, Ignored, Ignored, Ignored},
        {"Failed with a package",
            [&](UpdateCoordinator& c) {
                available(c);
                site.Serve(InstallerPath, RawHttpResponse(404, ""));
                c.StartDownload();
                Settle(c);
                site.PublishRelease("1.3.0", installer);
            },
            K::Checking, K::Downloading, Ignored, Ignored},
    };
    const std::pair<Command, const char*> commands[] = {
        {Command::Check, "StartCheck"},
        {Command::Download, "StartDownload"},
        {Command::Install, "InstallUpdate"},
        {Command::Cancel, "Cancel"},
    };
    for (const Case& c : cases) {
        for (const auto& [command, commandName] : commands) {
            UpdateCoordinator& coordinator = Make(Configuration());
            c.reach(coordinator);
            const State before = coordinator.GetState();
            const std::size_t publishedBefore = published.size();
            std::optional<StateKind> expected;
            switch (command) {
            case Command::Check:
                coordinator.StartCheck();
                expected = c.check;
                break;
            case Command::Download:
                coordinator.StartDownload();
                expected = c.download;
                break;
            case Command::Install:
                coordinator.InstallUpdate();
                expected = c.install;
                break;
            case Command::Cancel:
                coordinator.Cancel();
                expected = c.cancel;
                break;
            }
            if (expected.has_value()) {
                EXPECT_EQ(coordinator.GetState().kind, *expected) << c.state << " + " << commandName;
                EXPECT_EQ(published.size(), publishedBefore + 1) << c.state << " + " << commandName;
            } else {
                EXPECT_EQ(coordinator.GetState(), before) << c.state << " + " << commandName;
                EXPECT_EQ(published.size(), publishedBefore) << c.state << " + " << commandName;
            }
        }
    }
}

TEST_F(UpdateCoordinatorTest, ANewCheckForgetsTheHeldPackage)
{
    site.PublishRelease("1.3.0", "first");
    UpdateCoordinator& coordinator = Make(Configuration());
    coordinator.StartCheck();
    Settle(coordinator);
    ASSERT_TRUE(coordinator.GetState().hasPackage);

    site.PublishRelease("1.3.0", "first");
    site.Serve(SignaturePath, RawHttpResponse(404, ""));
    coordinator.StartCheck();
    EXPECT_EQ(coordinator.GetState(), Kind(StateKind::Checking));
    Settle(coordinator);
    // The failure holds no package, so there is nothing to download again.
    EXPECT_EQ(coordinator.GetState().kind, StateKind::Failed);
    EXPECT_FALSE(coordinator.GetState().hasPackage);
    coordinator.StartDownload();
    EXPECT_EQ(coordinator.GetState().kind, StateKind::Failed);
    Pump();
    EXPECT_EQ(site.RequestCount(InstallerPath), 0u);
}

TEST_F(UpdateCoordinatorTest, CancelDuringTheSignatureRequestLeavesIdleForGood)
{
    site.PublishRelease("1.3.0", "installer");
    site.Hold(SignaturePath);
    UpdateCoordinator& coordinator = Make(Configuration());
    coordinator.StartCheck();
    ASSERT_TRUE(PumpUntil([&] { return site.RequestCount(SignaturePath) == 1; }));
    coordinator.Cancel();
    EXPECT_EQ(coordinator.GetState(), Kind(StateKind::Idle));
    site.Release(SignaturePath);
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(coordinator.GetState(), Kind(StateKind::Idle));
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[1], Kind(StateKind::Idle));
}

// The client has one worker and room for one waiting request; cancelled
// requests still leaving must not refuse the next check.
TEST_F(UpdateCoordinatorTest, ACheckRightAfterACancelIsNotRefusedByTheLeavingRequest)
{
    site.PublishRelease("1.3.0", "installer");
    site.Hold(FeedPath);
    UpdateCoordinator& coordinator = Make(Configuration());
    coordinator.StartCheck();
    ASSERT_TRUE(PumpUntil([&] { return site.RequestCount(FeedPath) == 1; }));
    for (int attempt = 0; attempt < 3; ++attempt) {
        coordinator.Cancel();
        EXPECT_EQ(coordinator.GetState(), Kind(StateKind::Idle));
        coordinator.StartCheck();
        EXPECT_EQ(coordinator.GetState(), Kind(StateKind::Checking));
    }
    site.Release(FeedPath);
    Settle(coordinator);
    EXPECT_EQ(coordinator.GetState(), (State {StateKind::UpdateAvailable, FailureKind::None, "1.3.0", true, ""}));
}

TEST_F(UpdateCoordinatorTest, AFailedDownloadKeepsThePackageAndCanBeRetried)
{
    const std::string installer(70000, 'i');
    site.PublishRelease("1.3.0", installer);
    site.Serve(InstallerPath, RawHttpResponse(404, ""));
    UpdateCoordinator& coordinator = Make(Configuration());
    coordinator.StartCheck();
    Settle(coordinator);
    coordinator.StartDownload();
    EXPECT_EQ(coordinator.GetState(), (State {StateKind::Downloading, FailureKind::None, "1.3.0", false, ""}));
    Settle(coordinator);
    EXPECT_EQ(coordinator.GetState(),
        (State {StateKind::Failed, FailureKind::Network, "1.3.0", true, "update server returned HTTP 404"}));

    site.Serve(InstallerPath, RawHttpResponse(200, installer));
    coordinator.StartDownload();
    Settle(coordinator);
    EXPECT_EQ(coordinator.GetState(), (State {StateKind::ReadyToInstall, FailureKind::None, "1.3.0", false, ""}));
    EXPECT_EQ(ReadFile(DownloadFolder() / "ScrivletSetup-1.3.0.exe"), installer);
}

TEST_F(UpdateCoordinatorTest, AFailedVerificationKeepsThePackageForAnotherDownload)
{
    const std::string installer(70000, 'i');
    site.PublishRelease("1.3.0", installer);
    UpdateCoordinator& coordinator = Make(Configuration());
    coordinator.StartCheck();
    Settle(coordinator);
    coordinator.StartDownload();
    Settle(coordinator);
    ASSERT_EQ(coordinator.GetState().kind, StateKind::ReadyToInstall) << coordinator.GetState().message;
    std::filesystem::resize_file(DownloadFolder() / "ScrivletSetup-1.3.0.exe", installer.size() - 1);

    coordinator.InstallUpdate();
    EXPECT_EQ(coordinator.GetState(), (State {StateKind::VerifyingInstaller, FailureKind::None, "1.3.0", false, ""}));
    Settle(coordinator);
    EXPECT_EQ(coordinator.GetState(), (State {StateKind::Failed, FailureKind::InstallerIntegrity, "1.3.0", true,
                                          "installer is missing or its size changed"}));
    EXPECT_TRUE(StartedPrograms().empty());

    coordinator.StartDownload();
    Settle(coordinator);
    EXPECT_EQ(coordinator.GetState().kind, StateKind::ReadyToInstall);
    EXPECT_EQ(ReadFile(DownloadFolder() / "ScrivletSetup-1.3.0.exe"), installer);
}

TEST_F(UpdateCoordinatorTest, CancelReturnsFromEachRunningStep)
{
    const std::string installer(5000, 'c');
    site.PublishRelease("1.3.0", installer);
    UpdateCoordinator& coordinator = Make(Configuration());
    coordinator.StartCheck();
    Settle(coordinator);

    site.Hold(InstallerPath);
    coordinator.StartDownload();
    ASSERT_TRUE(PumpUntil([&] { return site.RequestCount(InstallerPath) == 1; }));
    coordinator.Cancel();
    EXPECT_EQ(coordinator.GetState(), (State {StateKind::UpdateAvailable, FailureKind::None, "1.3.0", true, ""}));
    site.Release(InstallerPath);
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(coordinator.GetState().kind, StateKind::UpdateAvailable);

    coordinator.StartDownload();
    Settle(coordinator);
    ASSERT_EQ(coordinator.GetState().kind, StateKind::ReadyToInstall) << coordinator.GetState().message;
    coordinator.InstallUpdate();
    coordinator.Cancel();
    EXPECT_EQ(coordinator.GetState(), (State {StateKind::ReadyToInstall, FailureKind::None, "1.3.0", false, ""}));
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(coordinator.GetState().kind, StateKind::ReadyToInstall);
    EXPECT_TRUE(StartedPrograms().empty());
}

TEST_F(UpdateCoordinatorTest, DestroyingItDuringADownloadLeavesNoPartialFile)
{
    site.PublishRelease("1.3.0", std::string(5000, 'd'));
    site.Hold(InstallerPath);
    {
        UpdateCoordinator& coordinator = Make(Configuration());
        coordinator.StartCheck();
        Settle(coordinator);
        coordinator.StartDownload();
        ASSERT_TRUE(PumpUntil([&] { return site.RequestCount(InstallerPath) == 1; }));
        const std::size_t publishedBefore = published.size();
        Destroy();
        Pump();
        EXPECT_EQ(published.size(), publishedBefore);
    }
    EXPECT_EQ(FilesIn(DownloadFolder()), std::vector<std::string> {});
}

TEST_F(UpdateCoordinatorTest, OperationsRefuseOtherThreads)
{
    UpdateCoordinator& coordinator = Make(Configuration());
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"GetState", [&] { (void)coordinator.GetState(); }},
        {"SubscribeState", [&] { (void)coordinator.SubscribeState([](const State&) {}); }},
        {"StartCheck", [&] { coordinator.StartCheck(); }},
        {"StartDownload", [&] { coordinator.StartDownload(); }},
        {"InstallUpdate", [&] { coordinator.InstallUpdate(); }},
        {"Cancel", [&] { coordinator.Cancel(); }},
    };
    for (const auto& [name, operation] : operations) {
        std::string message;
        std::thread([&] {
            try {
                operation();
            } catch (const std::runtime_error& error) {
                message = error.what();
            }
        }).join();
        EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.") << name;
    }
    EXPECT_EQ(coordinator.GetState(), Kind(StateKind::Idle));
    EXPECT_EQ(site.TotalRequests(), 0u);
}

} // namespace
} // namespace ScrivletUpdate
