#include "app/update/UpdateCoordinator.h"

#include "app/update/UpdateTrustAnchor.h"

#include "tests/app/update/UpdateCoordinatorFixture.h"

#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ScrivletUpdate {
namespace {

using Testing::FeedPath;
using Testing::FeedText;
using Testing::InstallerPath;
using Testing::RawHttpResponse;
using Testing::Sha256Hex;
using Testing::SignaturePath;
using Testing::UpdateTestSite;
using Tovalin::Testing::TestCertificate;

// The installer every case offers: larger than one read buffer, every byte position distinct enough.
std::string GenuineInstaller()
{
    std::string bytes(150000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

class UpdateSecurityTest : public Testing::UpdateCoordinatorFixture {
protected:
    UpdateSecurityTest()
    {
        std::filesystem::create_directory(DownloadFolder());
        std::filesystem::permissions(DownloadFolder(), std::filesystem::perms::owner_all);
        WriteFile(DownloadFolder() / OlderInstallerName, OlderInstaller);
    }

    static void WriteFile(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Checks, and downloads when the check offers something; ends settled.
    void CheckAndDownload(UpdateCoordinator& target)
    {
        target.StartCheck();
        Settle(target);
        if (target.GetState().kind != StateKind::UpdateAvailable)
            return;
        target.StartDownload();
        Settle(target);
    }

    // Nothing of a refused update is left or started, and the earlier download is untouched.
    void ExpectNothingKeptOrStarted(const std::string& name)
    {
        EXPECT_EQ(FilesIn(DownloadFolder()), std::vector<std::string> {OlderInstallerName}) << name;
        EXPECT_EQ(ReadFile(DownloadFolder() / OlderInstallerName), OlderInstaller) << name;
        EXPECT_TRUE(StartedPrograms().empty()) << name;
    }

    static constexpr const char* OlderInstallerName = "ScrivletSetup-1.2.9.exe";
    const std::string OlderInstaller = "an older, earlier verified installer";
    const std::string installer = GenuineInstaller();
};

TEST(UpdateTrustAnchor, TheMakersKeyIsAPointOnTheCurve)
{
    // A key that does not import would make every signature "malformed"; a real key only fails to match.
    const std::string message = "format=1\n";
    const std::string signature(128, '1');
    EXPECT_EQ(Tovalin::VerifyEcdsaP256Signature(
                  std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()), MakerPublicKey,
                  signature),
        Tovalin::SignatureCheck::Mismatch);
}

TEST_F(UpdateSecurityTest, RefusesEveryForgedOversizedOrMisdirectedUpdate)
{
    struct Case {
        const char* name;
        // Sets up the site (and any other server) the case talks to.
        std::function<void(UpdateTestSite&)> serve;
        FailureKind failure;
        std::string message;
        std::size_t installerRequests;
        TestCertificate certificate = TestCertificate::Trusted;
        std::function<void(UpdateConfiguration&)> configure = [](UpdateConfiguration&) {};
    };
    const std::string digest = Sha256Hex(installer);
    const auto feedFor = [&](UpdateTestSite& site) {
        return FeedText("1.3.0", site.InstallerUrl(), installer.size(), digest);
    };
    const auto serveInstaller = [](UpdateTestSite& site, std::string response) {
        site.Serve(InstallerPath, std::move(response));
    };
    const std::string forged = "the detached update-feed signature is invalid";
    const std::string unfit = "the signed update feed is invalid for this build";
    const std::string redirected = "update server returned HTTP 302";
    const std::string elsewhere = "Location: /elsewhere\r\n";
    const std::string tooLong = "the installer exceeds the size declared by the signed feed";
    std::string alteredInstaller = installer;
    alteredInstaller[alteredInstaller.size() / 2] ^= 1;

    const Case cases[] = {
        {"signed with another key",
            [&](UpdateTestSite& site) {
                site.PublishRelease("1.3.0", installer);
                const std::string feed = feedFor(site);
                site.Serve(SignaturePath, RawHttpResponse(200, Tovalin::Testing::EcdsaTestSigner().SignHex(feed)));
            },
            FailureKind::Signature, forged, 0},
        {"one feed byte changed after signing",
            [&](UpdateTestSite& site) {
                site.PublishRelease("1.3.0", installer);
                std::string feed = feedFor(site);
                feed[feed.find("version=1.3.0") + 12] = '1';
                site.Serve(FeedPath, RawHttpResponse(200, feed));
            },
            FailureKind::Signature, forged, 0},
        {"signature with a leading space",
            [&](UpdateTestSite& site) {
                site.PublishRelease("1.3.0", installer);
                site.Serve(SignaturePath, RawHttpResponse(200, " " + site.Signer().SignHex(feedFor(site))));
            },
            FailureKind::Signature, forged, 0},
        {"one installer byte changed",
            [&](UpdateTestSite& site) {
                site.PublishRelease("1.3.0", installer);
                serveInstaller(site, RawHttpResponse(200, alteredInstaller));
            },
            FailureKind::InstallerIntegrity, "the installer does not match the signed size and SHA-256", 1},
        {"Content-Length one byte more than signed",
            [&](UpdateTestSite& site) {
                site.PublishRelease("1.3.0", installer);
                serveInstaller(site,
                    RawHttpResponse(200, installer, false,
                        "Content-Length: " + std::to_string(installer.size() + 1) + "\r\n"));
            },
            FailureKind::InstallerIntegrity, "the installer Content-Length does not match the signed feed", 1},
        {"Content-Length one byte less than signed",
            [&](UpdateTestSite& site) {
                site.PublishRelease("1.3.0", installer);
                serveInstaller(site,
                    RawHttpResponse(200, installer.substr(1), false,
                        "Content-Length: " + std::to_string(installer.size() - 1) + "\r\n"));
            },
            FailureKind::InstallerIntegrity, "the installer Content-Length does not match the signed feed", 1},
        {"one byte more than signed without Content-Length",
            [&](UpdateTestSite& site) {
                site.PublishRelease("1.3.0", installer);
                serveInstaller(site, RawHttpResponse(200, installer + "!", false));
            },
            FailureKind::InstallerIntegrity, tooLong, 1},
        {"a signed size over 512 MiB",
            [&](UpdateTestSite& site) {
                site.PublishFeed(FeedText("1.3.0", site.InstallerUrl(), 536870913, digest));
                serveInstaller(site, RawHttpResponse(200, installer));
            },
            FailureKind::FeedInvalid, unfit, 0},
        {"feed redirected",
            [&](UpdateTestSite& site) {
                site.PublishRelease("1.3.0", installer);
                site.Serve(FeedPath, RawHttpResponse(302, "", true, elsewhere));
                site.Serve("/elsewhere", RawHttpResponse(200, feedFor(site)));
            },
            FailureKind::Network, redirected, 0},
        {"signature redirected",
            [&](UpdateTestSite& site) {
                site.PublishRelease("1.3.0", installer);
                site.Serve(SignaturePath, RawHttpResponse(302, "", true, elsewhere));
                site.Serve("/elsewhere", RawHttpResponse(200, site.Signer().SignHex(feedFor(site))));
            },
            FailureKind::Network, redirected, 0},
        {"installer redirected",
            [&](UpdateTestSite& site) {
                site.PublishRelease("1.3.0", installer);
                serveInstaller(site, RawHttpResponse(302, "", true, elsewhere));
                site.Serve("/elsewhere", RawHttpResponse(200, installer));
            },
            FailureKind::Network, redirected, 1},
        {"an http feed URL",
            [&](UpdateTestSite& site) { site.PublishRelease("1.3.0", installer); },
            FailureKind::FeedInvalid, "the feed URL must be HTTPS without a query or fragment", 0,
            TestCertificate::Trusted,
            [](UpdateConfiguration& c) { c.feedUrl.replace(0, 5, "http"); }},
        {"an http installer URL",
            [&](UpdateTestSite& site) {
                std::string url = site.InstallerUrl();
                url.replace(0, 5, "http");
                site.PublishFeed(FeedText("1.3.0", url, installer.size(), digest));
                serveInstaller(site, RawHttpResponse(200, installer));
            },
            FailureKind::FeedInvalid, unfit, 0},
        {"an untrusted certificate",
            [&](UpdateTestSite& site) { site.PublishRelease("1.3.0", installer); },
            FailureKind::Network, "WinHttpSendRequest failed with Windows error 12045", 0,
            TestCertificate::UntrustedCa},
        {"a certificate for another host",
            [&](UpdateTestSite& site) { site.PublishRelease("1.3.0", installer); },
            FailureKind::Network, "WinHttpSendRequest failed with Windows error 12038", 0,
            TestCertificate::WrongHost},
    };
    for (const Case& c : cases) {
        UpdateTestSite caseSite(c.certificate);
        c.serve(caseSite);
        UpdateConfiguration configuration = caseSite.Configuration(DownloadFolder().u16string());
        c.configure(configuration);
        UpdateCoordinator& target = Make(configuration);
        CheckAndDownload(target);
        const State& state = target.GetState();
        EXPECT_EQ(state.kind, StateKind::Failed) << c.name;
        EXPECT_EQ(state.failure, c.failure) << c.name;
        EXPECT_EQ(state.message, c.message) << c.name;
        EXPECT_EQ(caseSite.RequestCount(InstallerPath), c.installerRequests) << c.name;
        EXPECT_EQ(caseSite.RequestCount("/elsewhere"), 0u) << c.name << ": a redirect was followed";
        if (c.installerRequests == 0) {
            EXPECT_FALSE(state.hasPackage) << c.name;
        }
        ExpectNothingKeptOrStarted(c.name);
    }
}

TEST_F(UpdateSecurityTest, ReplayedOlderFeedsAreRefusedOnceANewerOneWasAccepted)
{
    // Feeds the maker really signed, recorded as an attacker would.
    struct Recorded {
        std::string version;
        std::string feed;
        std::string signature;
    };
    std::vector<Recorded> recorded;
    for (const char* version : {"1.2.4", "1.2.3"}) {
        const std::string feed = FeedText(version, site.InstallerUrl(), installer.size(), Sha256Hex(installer));
        recorded.push_back({version, feed, site.Signer().SignHex(feed)});
    }
    site.PublishRelease("1.2.5", installer);
    UpdateCoordinator& target = Make(Configuration());
    target.StartCheck();
    Settle(target);
    ASSERT_EQ(target.GetState().kind, StateKind::UpdateAvailable) << target.GetState().message;
    ASSERT_EQ(target.Configuration().highestVersionSeen, "1.2.5");

    for (const Recorded& replay : recorded) {
        site.Serve(FeedPath, RawHttpResponse(200, replay.feed));
        site.Serve(SignaturePath, RawHttpResponse(200, replay.signature));
        target.StartCheck();
        Settle(target);
        EXPECT_EQ(target.GetState(),
            (State {StateKind::Failed, FailureKind::Replay, "", false,
                "the signed feed is older than a previously accepted version"}))
            << replay.version;
        EXPECT_EQ(target.Configuration().highestVersionSeen, "1.2.5") << replay.version;
        target.StartDownload();
        EXPECT_EQ(target.GetState().kind, StateKind::Failed) << replay.version;
    }
    Pump();
    EXPECT_EQ(site.RequestCount(InstallerPath), 0u);
    ExpectNothingKeptOrStarted("replay");
}

TEST_F(UpdateSecurityTest, ASignedVerifiedInstallerIsStartedOnce)
{
    site.PublishRelease("1.3.0", installer);
    UpdateCoordinator& target = Make(Configuration());
    target.StartCheck();
    Settle(target);
    target.StartDownload();
    Settle(target);
    target.InstallUpdate();
    Settle(target);

    std::vector<StateKind> kinds;
    for (const State& state : published)
        kinds.push_back(state.kind);
    EXPECT_EQ(kinds,
        (std::vector<StateKind> {StateKind::Checking, StateKind::UpdateAvailable, StateKind::Downloading,
            StateKind::ReadyToInstall, StateKind::VerifyingInstaller, StateKind::InstallerLaunched}));
    EXPECT_EQ(target.GetState(), (State {StateKind::InstallerLaunched, FailureKind::None, "1.3.0", false, ""}));

    const std::filesystem::path final = DownloadFolder() / "ScrivletSetup-1.3.0.exe";
    EXPECT_EQ(ReadFile(final), installer);
    // The earlier installer went once the new one was complete.
    EXPECT_EQ(FilesIn(DownloadFolder()), std::vector<std::string> {"ScrivletSetup-1.3.0.exe"});
    const auto started = StartedPrograms();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].operation, std::optional<std::u16string>(u"open"));
    EXPECT_EQ(started[0].file, std::optional<std::u16string>(final.u16string()));
    EXPECT_FALSE(started[0].parameters.has_value());
    EXPECT_EQ(site.RequestCount(InstallerPath), 1u);

    // Final for the run: nothing applies any more.
    target.StartCheck();
    target.StartDownload();
    target.InstallUpdate();
    EXPECT_EQ(target.GetState().kind, StateKind::InstallerLaunched);
}

TEST_F(UpdateSecurityTest, AnInstallerChangedAfterTheDownloadIsNotStarted)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& installerFile)> swap;
        FailureKind failure;
        std::string message;
    };
    const std::filesystem::path elsewhere = temporary.Path() / "genuine-copy.exe";
    WriteFile(elsewhere, installer);
    std::string sameSizeOtherBytes = installer;
    sameSizeOtherBytes[10] ^= 0x55;
    const Case cases[] = {
        {"same size, other bytes",
            [&](const std::filesystem::path& file) { WriteFile(file, sameSizeOtherBytes); },
            FailureKind::InstallerIntegrity, "installer no longer matches signed SHA-256"},
        {"one byte longer", [&](const std::filesystem::path& file) { WriteFile(file, installer + "x"); },
            FailureKind::InstallerIntegrity, "installer is missing or its size changed"},
        {"removed", [](const std::filesystem::path& file) { std::filesystem::remove(file); },
            FailureKind::InstallerIntegrity, "installer is missing or its size changed"},
        {"replaced by a link to a genuine copy",
            [&](const std::filesystem::path& file) {
                std::filesystem::remove(file);
                std::filesystem::create_symlink(elsewhere, file);
            },
            FailureKind::InstallerIntegrity, "installer is missing or its size changed"},
    };
    for (const Case& c : cases) {
        site.PublishRelease("1.3.0", installer);
        UpdateCoordinator& target = Make(Configuration());
        CheckAndDownload(target);
        ASSERT_EQ(target.GetState().kind, StateKind::ReadyToInstall) << c.name << ": " << target.GetState().message;
        const std::filesystem::path file = DownloadFolder() / "ScrivletSetup-1.3.0.exe";
        c.swap(file);

        target.InstallUpdate();
        Settle(target);
        EXPECT_EQ(target.GetState(), (State {StateKind::Failed, c.failure, "1.3.0", true, c.message})) << c.name;
        EXPECT_TRUE(StartedPrograms().empty()) << c.name;
        std::filesystem::remove(file);
    }
}

TEST_F(UpdateSecurityTest, AnInstallerSwappedBetweenVerificationAndStartIsNotStarted)
{
    site.PublishRelease("1.3.0", installer);
    UpdateCoordinator& target = Make(Configuration());
    CheckAndDownload(target);
    ASSERT_EQ(target.GetState().kind, StateKind::ReadyToInstall) << target.GetState().message;
    const std::filesystem::path file = DownloadFolder() / "ScrivletSetup-1.3.0.exe";
    const std::filesystem::path impostor = DownloadFolder() / "impostor";
    std::string other = installer;
    other[0] ^= 1;
    WriteFile(impostor, other);

    // The verification's result reaches the dispatcher as one post: from then
    // on the file is verified and held, and only the launch is still to come.
    std::atomic<int> posts {0};
    dispatcher.SetWakeCallback([&posts] { ++posts; });
    target.InstallUpdate();
    ASSERT_TRUE(Tovalin::Testing::WaitUntil([&] { return posts.load() > 0; }));
    dispatcher.SetWakeCallback(nullptr);
    // Renaming over the path replaces what the name points at; the held file cannot be written or removed
    // through the system's own calls, but a rename needs neither.
    ASSERT_EQ(std::rename(impostor.c_str(), file.c_str()), 0);

    Settle(target);
    EXPECT_EQ(target.GetState().kind, StateKind::Failed);
    EXPECT_EQ(target.GetState().failure, FailureKind::Launch);
    EXPECT_EQ(target.GetState().message, "installer no longer matches signed SHA-256");
    EXPECT_TRUE(target.GetState().hasPackage);
    EXPECT_TRUE(StartedPrograms().empty());
}

TEST_F(UpdateSecurityTest, AShellThatRefusesTheStartIsALaunchFailure)
{
    site.PublishRelease("1.3.0", installer);
    UpdateCoordinator& target = Make(Configuration());
    CheckAndDownload(target);
    ASSERT_EQ(target.GetState().kind, StateKind::ReadyToInstall) << target.GetState().message;
    Win32Compat::Testing::SetShellExecuteExError(ERROR_ACCESS_DISABLED_BY_POLICY);

    target.InstallUpdate();
    Settle(target);
    EXPECT_EQ(target.GetState(), (State {StateKind::Failed, FailureKind::Launch, "1.3.0", true,
                                     "ShellExecuteEx failed with Windows error 1260"}));
    // A later try starts it once the shell agrees.
    Win32Compat::Testing::SetShellExecuteExError(0);
    target.StartDownload();
    Settle(target);
    target.InstallUpdate();
    Settle(target);
    EXPECT_EQ(target.GetState().kind, StateKind::InstallerLaunched);
}

} // namespace
} // namespace ScrivletUpdate
