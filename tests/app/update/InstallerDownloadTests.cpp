/*
 * Runs InstallerDownload against local servers and checks its result code, its message and what it
 * leaves on disk. The fixture promises the size and SHA-256 of one body, and each test varies the
 * answer, the URL, the timing or the state of the folder. Bytes are collected in a ".part" file
 * and reach the final name only once they match the promise; a failed or cancelled download must
 * leave no partial file. Tests that act during a download run it on a second thread, and stalled
 * server handlers poll a flag with a time limit so that they end in any case.
 */
#include "app/update/InstallerDownload.h"

#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/services/network/SignatureVerification.h"
#include "tests/support/FileContents.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ScrivletUpdate::DownloadResult;
using ScrivletUpdate::DownloadStatus;
using ScrivletUpdate::InstallerDownload;
using Tovalin::Testing::HttpsTestServer;
using Tovalin::Testing::RawResponseServer;
using Tovalin::Testing::ReadAll;
using Tovalin::Testing::TestCertificate;
using Tovalin::Testing::WriteAll;
using InstallerClock = std::chrono::steady_clock;

// The pattern repeats after 251 bytes, which does not divide common buffer sizes, so a block of
// 4096 bytes written twice or in the wrong place changes the contents. Index 0 gives 7, index 1
// gives 138 and index 2 gives 269 % 251 = 18.
std::string InstallerBody(std::size_t size)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 131 + 7) % 251);
    return body;
}

// The head is the status plus optional headers, without a line break at its end. If it holds no
// Content-Length, the closing of the connection marks the end of the body.
std::string RawAnswer(const std::string& head, const std::string& body)
{
    return "HTTP/1.1 " + head + "\r\nConnection: close\r\n\r\n" + body;
}

// The length is announced as given, not measured. Callers here keep it equal to the body, so the
// answer is valid HTTP and only the signed size or hash can be the reason for a failure.
std::string WithLength(const std::string& body, std::size_t length)
{
    return RawAnswer("200 OK\r\nContent-Length: " + std::to_string(length), body);
}

// The download folder is not created here. A test that needs something in it beforehand creates
// it; in the others its absence lets the download show that it makes the folder itself.
class InstallerDownloadTest : public testing::Test {
protected:
    InstallerDownloadTest()
    {
        m_server.Routes().Get("/installer", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_body, "application/octet-stream");
        });
        m_server.Start();
    }

    fs::path Folder() const { return m_home.Path() / "Updates"; }
    fs::path FinalPath() const { return Folder() / "ScrivletSetup-1.3.0.exe"; }
    fs::path PartialPath() const { return Folder() / "ScrivletSetup-1.3.0.exe.part"; }

    // Promises the size and hash of m_body whatever the URL serves, so a server that sends other
    // bytes breaks the promise. The version must stay in step with FinalPath() and PartialPath(),
    // which spell out 1.3.0.
    ScrivletUpdate::UpdatePackage Package(const std::string& url) const
    {
        ScrivletUpdate::UpdatePackage package;
        package.version = {1, 3, 0, 0, false};
        package.versionText = "1.3.0";
        package.url = url;
        package.size = m_body.size();
        EXPECT_TRUE(Tovalin::ComputeSha256(m_body.data(), m_body.size(), package.sha256));
        return package;
    }

    // The result is shared so that a test can give one copy to the thread that calls Run() and
    // call Cancel() through its own.
    std::shared_ptr<InstallerDownload> Download(
        const std::string& url, ScrivletUpdate::InstallerDeadlinePolicy policy = {}) const
    {
        ScrivletUpdate::UpdateConfiguration configuration;
        configuration.downloadFolder = Folder().u16string();
        return std::make_shared<InstallerDownload>(configuration, Package(url), policy);
    }

    DownloadResult Run(const std::string& url) const { return Download(url)->Run(); }

    // Runs against a server that answers every request with `answer`.
    DownloadResult RunAgainst(const std::string& answer) const
    {
        // The handler refers to the caller's answer. Run() returns only when the download has
        // ended, so both the answer and the server last long enough.
        RawResponseServer server([&answer](RawResponseServer::Connection& connection) { connection.Send(answer); });
        server.Start();
        return Run(server.Url("/installer"));
    }

    // The order of these members matters: m_server is built last and destroyed first, so the body
    // its route reads through this exists for the whole life of the server.
    Tovalin::Testing::TrustTestCertificateAuthority m_trust;
    Tovalin::Testing::TemporaryDirectory m_home;
    std::string m_body = InstallerBody(200000);
    HttpsTestServer m_server;
};

TEST_F(InstallerDownloadTest, ExactSignedBodyCompletesWithOrWithoutContentLength)
{
    struct Case {
        const char* name;
        bool rawWithoutLength;
    };
    for (const Case& c : {Case {"with Content-Length", false}, Case {"without Content-Length", true}}) {
        SCOPED_TRACE(c.name);
        // Without this the second case would find the installer of the first at the final path,
        // and a download that wrote nothing could pass. It also makes each run create the folder,
        // whose mode is checked below.
        fs::remove_all(Folder());
        const DownloadResult result
            = c.rawWithoutLength ? RunAgainst(RawAnswer("200 OK", m_body)) : Run(m_server.Url("/installer"));
        EXPECT_EQ(result.code, DownloadStatus::Completed) << result.message;
        EXPECT_EQ(result.message, "");
        EXPECT_EQ(result.installerPath, FinalPath().u16string());
        EXPECT_EQ(ReadAll(FinalPath()), m_body);
        EXPECT_FALSE(fs::exists(PartialPath()));
        struct stat status {};
        ASSERT_EQ(::stat(Folder().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
}

TEST_F(InstallerDownloadTest, BodiesThatBreakTheSignedPromiseLeaveNothingAndKeepTheOlderInstaller)
{
    std::string changed = m_body;
    // Flipping one bit at index 100000 keeps the size at 200000, so only the SHA-256 can reveal
    // the change.
    changed[changed.size() / 2] ^= 0x01;
    struct Case {
        const char* name;
        std::string answer;
        DownloadStatus status;
        std::string message;
    };
    // With 200000 bytes signed, an announced 200001 or 199999 already fails on the header. Without
    // a header, an extra byte is reported as exceeding the size, while a missing byte shows only
    // at the end and shares its message with a wrong hash. A redirect is not followed: the 302
    // itself is the failure.
    const Case cases[] = {
        {"Content-Length one more than signed", WithLength(m_body + "x", m_body.size() + 1),
            DownloadStatus::VerificationFailed, "the installer Content-Length does not match the signed feed"},
        {"Content-Length one less than signed", WithLength(m_body.substr(1), m_body.size() - 1),
            DownloadStatus::VerificationFailed, "the installer Content-Length does not match the signed feed"},
        {"one byte more than signed without Content-Length", RawAnswer("200 OK", m_body + "x"),
            DownloadStatus::VerificationFailed, "the installer exceeds the size declared by the signed feed"},
        {"one byte less than signed without Content-Length", RawAnswer("200 OK", m_body.substr(1)),
            DownloadStatus::VerificationFailed, "the installer does not match the signed size and SHA-256"},
        {"one changed byte", WithLength(changed, changed.size()), DownloadStatus::VerificationFailed,
            "the installer does not match the signed size and SHA-256"},
        {"redirect", RawAnswer("302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0", ""),
            DownloadStatus::NetworkFailed, "update server returned HTTP 302"},
        {"server error", RawAnswer("500 Internal Server Error\r\nContent-Length: 0", ""),
            DownloadStatus::NetworkFailed, "update server returned HTTP 500"},
    };
    fs::create_directories(Folder());
    // Written once for all seven cases, so the same file has to survive each of them. That holds
    // only if the final path is left alone until the new body has been verified.
    WriteAll(FinalPath(), "older installer");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadResult result = RunAgainst(c.answer);
        EXPECT_EQ(result.code, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(result.installerPath.empty());
        EXPECT_FALSE(fs::exists(PartialPath()));
        EXPECT_EQ(ReadAll(FinalPath()), "older installer");
    }
}

TEST_F(InstallerDownloadTest, AContentLengthOtherThanSignedFailsWithoutWaitingForTheBody)
{
    std::atomic<bool> released {false};
    // Sends the header for 200001 bytes and then no body, keeping the connection open. A download
    // that waited for the body would hang here, and as released is set only after Run() returns,
    // the limit of 10 seconds is what would end the handler.
    RawResponseServer server([&](RawResponseServer::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size() + 1) + "\r\n\r\n");
        const auto limit = InstallerClock::now() + std::chrono::seconds(10);
        while (!released.load() && InstallerClock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    server.Start();
    const auto start = InstallerClock::now();
    const DownloadResult result = Run(server.Url("/installer"));
    // Well below the 10 seconds the handler holds on, so passing means that the header alone
    // decided the result.
    EXPECT_LT(InstallerClock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(result.code, DownloadStatus::VerificationFailed);
    EXPECT_EQ(result.message, "the installer Content-Length does not match the signed feed");
    EXPECT_FALSE(fs::exists(PartialPath()));
    released.store(true);
}

TEST_F(InstallerDownloadTest, UrlsOtherThanHttpsAreRefusedBeforeAnyTraffic)
{
    // This server would answer with the correct body, so a download that accepted plain HTTP would
    // complete and not merely fail in another way.
    RawResponseServer plain(RawResponseServer::Plain {},
        [this](RawResponseServer::Connection& connection) { connection.Send(RawAnswer("200 OK", m_body)); });
    plain.Start();
    struct Case {
        std::string url;
        std::string message;
    };
    // The third URL has the right scheme but no host. The byte 0xFF cannot occur in UTF-8, and
    // that case gets its own message although its scheme and host are fine.
    const Case cases[] = {
        {plain.Url("/installer"), "update URL must be an absolute HTTPS URL"},
        {"ftp://127.0.0.1/installer", "update URL must be an absolute HTTPS URL"},
        {"https:///installer", "update URL must be an absolute HTTPS URL"},
        {"https://127.0.0.1/\xff", "update URL is not valid UTF-8"},
        {"", "update URL is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const DownloadResult result = Run(c.url);
        EXPECT_EQ(result.code, DownloadStatus::NetworkFailed);
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_TRUE(plain.RequestHeads().empty());
    EXPECT_FALSE(fs::exists(PartialPath()));
}

TEST_F(InstallerDownloadTest, CertificatesThatDoNotProveTheHostFailAsNetworkErrors)
{
    struct Case {
        TestCertificate certificate;
        DWORD error;
    };
    // Each certificate needs its own server. The error is expected from sending the request,
    // before any response is read, so neither the partial nor the final file may appear.
    for (const Case& c : {Case {TestCertificate::WrongHost, ERROR_WINHTTP_SECURE_CERT_CN_INVALID},
             Case {TestCertificate::UntrustedCa, ERROR_WINHTTP_SECURE_INVALID_CA}}) {
        HttpsTestServer server(c.certificate);
        server.Routes().Get("/installer", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_body, "application/octet-stream");
        });
        server.Start();
        const DownloadResult result = Run(server.Url("/installer"));
        EXPECT_EQ(result.code, DownloadStatus::NetworkFailed);
        EXPECT_EQ(result.message, "WinHttpSendRequest failed with Windows error " + std::to_string(c.error));
        EXPECT_FALSE(fs::exists(PartialPath()));
        EXPECT_FALSE(fs::exists(FinalPath()));
    }
}

TEST_F(InstallerDownloadTest, CancellingDuringAReadEndsAtOnceAndRemovesThePartialFile)
{
    std::atomic<bool> released {false};
    RawResponseServer server([&](RawResponseServer::Connection& connection) {
        // Sends 1000 of the 200000 bytes without a Content-Length and stays connected, so the
        // download can neither finish nor find the body too short; it has to wait in a read.
        connection.Send(RawAnswer("200 OK", m_body.substr(0, 1000)));
        const auto limit = InstallerClock::now() + std::chrono::seconds(10);
        while (!released.load() && InstallerClock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    server.Start();
    const auto download = Download(server.Url("/installer"));
    auto running = std::async(std::launch::async, [download] { return download->Run(); });

    // Wait for the first bytes on disk: the next read is pending then.
    const auto limit = InstallerClock::now() + std::chrono::seconds(5);
    // On failure file_size returns the largest possible value, not zero. Passed on as it is, it
    // would end the wait below before the file exists, hence the explicit 0.
    auto partialSize = [this] {
        std::error_code missing;
        const auto size = fs::file_size(PartialPath(), missing);
        return missing ? 0 : size;
    };
    while (partialSize() < 1000 && InstallerClock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(partialSize(), 1000u);

    // The partial file may be read but not written by anyone else.
    const std::u16string partial = PartialPath().u16string();
    // This open shares both reading and writing, so the refusal must come from the sharing mode of
    // the handle the download holds. The reader below asks with the same sharing and gets in.
    HANDLE writer = CreateFileW(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    HANDLE reader = CreateFileW(partial.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);

    const auto cancelledAt = InstallerClock::now();
    download->Cancel();
    // Checked before get(), which would block without a limit. If this fails, the destructor of
    // the future still waits for Run(), and the time limit in the handler keeps that wait finite.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_LT(InstallerClock::now() - cancelledAt, std::chrono::milliseconds(500));
    EXPECT_THROW(running.get(), Tovalin::OperationCancelledException);
    EXPECT_FALSE(fs::exists(PartialPath()));
    EXPECT_FALSE(fs::exists(FinalPath()));
    // Set only now, so the server was still holding the connection when the download ended: the
    // cancel ended the read, not the server.
    released.store(true);
}

TEST_F(InstallerDownloadTest, ACancelledDownloadNeverStarts)
{
    const auto download = Download(m_server.Url("/installer"));
    // The cancel comes before Run() and must be remembered by it. Run() normally creates the
    // folder, so a missing folder shows that the cancel is noticed before anything is done on
    // disk.
    download->Cancel();
    EXPECT_THROW(download->Run(), Tovalin::OperationCancelledException);
    EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(InstallerDownloadTest, ASuccessfulDownloadRemovesOnlyStaleInstallers)
{
    fs::create_directories(Folder());
    // Names are judged by prefix and ending, not by age: 1.3.1 is newer than the 1.3.0 being
    // downloaded and is removed too. The kept names each miss one part, such as the ".exe" ending
    // or the "ScrivletSetup-" prefix.
    const char* stale[] = {"ScrivletSetup-1.2.9.exe", "ScrivletSetup-1.3.1.exe.part"};
    const char* kept[] = {"ScrivletSetup-1.2.9.txt", "OtherSetup-1.2.9.exe", "notes.part"};
    for (const char* name : stale)
        WriteAll(Folder() / name, "stale");
    for (const char* name : kept)
        WriteAll(Folder() / name, "kept");
    const DownloadResult result = Run(m_server.Url("/installer"));
    ASSERT_EQ(result.code, DownloadStatus::Completed) << result.message;
    for (const char* name : stale)
        EXPECT_FALSE(fs::exists(Folder() / name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(Folder() / name)) << name;
    EXPECT_EQ(ReadAll(FinalPath()), m_body);
}

TEST_F(InstallerDownloadTest, LinksPlantedInTheWayAreNeverWrittenThrough)
{
    const fs::path elsewhere = m_home.Path() / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path victim = elsewhere / "victim.exe";
    WriteAll(victim, "victim");

    // A link at the partial path is replaced, not followed.
    fs::create_directories(Folder());
    // Opening this path for writing in the ordinary way would follow the link and overwrite
    // victim.exe with the installer.
    fs::create_symlink(victim, PartialPath());
    DownloadResult result = Run(m_server.Url("/installer"));
    EXPECT_EQ(result.code, DownloadStatus::Completed) << result.message;
    EXPECT_EQ(ReadAll(victim), "victim");
    EXPECT_EQ(ReadAll(FinalPath()), m_body);

    // A link in place of the download folder is refused.
    fs::remove_all(Folder());
    // The earlier folder has to be removed first, since a link cannot be created over an existing
    // name.
    fs::create_directory_symlink(elsewhere, Folder());
    result = Run(m_server.Url("/installer"));
    EXPECT_EQ(result.code, DownloadStatus::StorageFailed);
    EXPECT_TRUE(result.message.starts_with("could not create the update download directory: ")) << result.message;
    // One entry means that only victim.exe is there: no lock, partial or final file was created
    // through the linked folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadAll(victim), "victim");
}

TEST_F(InstallerDownloadTest, AnExistingDownloadFolderOpenToOthersIsMadePrivate)
{
    fs::create_directories(Folder());
    // Gives mode 0741, which is 0700 for the owner, 0040 for group reading and 0001 for others to
    // pass through. The download must tighten this to 0700 and still complete, not refuse the
    // folder.
    fs::permissions(Folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
    const DownloadResult result = Run(m_server.Url("/installer"));
    EXPECT_EQ(result.code, DownloadStatus::Completed) << result.message;
    struct stat status {};
    ASSERT_EQ(::stat(Folder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(InstallerDownloadTimeLimit, FollowsTheSignedSizeAtTheFloorRatePlusTheExtraTime)
{
    using std::chrono::milliseconds;
    struct Case {
        std::uint64_t size;
        ScrivletUpdate::InstallerDeadlinePolicy policy;
        milliseconds limit;
    };
    // The defaults amount to 65536 bytes per second plus 60 seconds: 98304 bytes take 1.5 seconds,
    // giving 61500 ms, and a single byte rounds down to no extra time. A policy of 100 bytes per
    // second plus 5 ms gives 10005 ms for 1000 bytes. A rate of zero counts as one byte per
    // second, which avoids a division by zero.
    const Case cases[] = {
        {1, {}, milliseconds(60000)},
        {65536, {}, milliseconds(61000)},
        {98304, {}, milliseconds(61500)},
        {ScrivletUpdate::MaxInstallerSize, {}, milliseconds((8192 + 60) * 1000)},
        {1000, {100, milliseconds(5)}, milliseconds(10005)},
        {1000, {0, milliseconds(0)}, milliseconds(1000000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrivletUpdate::InstallerDownloadTimeLimit(c.size, c.policy), c.limit) << c.size;
}

TEST_F(InstallerDownloadTest, ADribblingServerIsStoppedAtTheDeadlineOfTheSignedSize)
{
    std::atomic<bool> released {false};
    RawResponseServer server([&](RawResponseServer::Connection& connection) {
        // The announced length equals the signed size, so the length check passes and only the
        // deadline is left to stop the download.
        if (!connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) + "\r\n\r\n"))
            return;
        // One byte at a time: each read completes long before its time-out.
        const auto limit = InstallerClock::now() + std::chrono::seconds(120);
        // At 20 ms a byte the whole body would take over an hour. The loop therefore also ends on
        // the flag, on a failed send or after 120 seconds.
        for (std::size_t i = 0; i < m_body.size() && !released.load() && InstallerClock::now() < limit; ++i) {
            if (!connection.Send(m_body.substr(i, 1)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    server.Start();
    // The whole body in a second, plus half a second.
    const auto download = Download(server.Url("/installer"), {m_body.size(), std::chrono::milliseconds(500)});
    auto running = std::async(std::launch::async, [download] { return download->Run(); });
    const bool ended = running.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // A download that is still running is cancelled and the server released before the assertion,
    // because leaving the test destroys the future, and that waits for Run() to return.
    if (!ended)
        download->Cancel();
    released.store(true);
    ASSERT_TRUE(ended) << "the download outlived its deadline";
    const DownloadResult result = running.get();
    EXPECT_EQ(result.code, DownloadStatus::NetworkFailed);
    EXPECT_EQ(result.message, ScrivletUpdate::InstallerDeadlineMessage);
    EXPECT_FALSE(fs::exists(PartialPath()));
    EXPECT_FALSE(fs::exists(FinalPath()));
}

TEST_F(InstallerDownloadTest, WhateverAnEarlierRunLeftAtThePartialPathIsRemovedWithoutFollowingLinks)
{
    const fs::path elsewhere = m_home.Path() / "elsewhere";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
    };
    // Each function puts one kind of leftover at the partial path. The tree holds links to a file
    // and to a folder at different depths, so a recursive removal that followed either would
    // damage elsewhere.
    const Case cases[] = {
        {"a file", [](const fs::path& partial) { WriteAll(partial, "stale"); }},
        {"an empty folder", [](const fs::path& partial) { fs::create_directory(partial); }},
        {"a folder tree with links inside",
            [&elsewhere](const fs::path& partial) {
                fs::create_directories(partial / "a" / "b");
                WriteAll(partial / "a" / "b" / "setup.exe", "stale");
                fs::create_symlink(elsewhere / "victim.exe", partial / "a" / "file-link");
                fs::create_directory_symlink(elsewhere, partial / "a" / "b" / "folder-link");
            }},
        {"a link to a folder", [&elsewhere](const fs::path& partial) { fs::create_directory_symlink(elsewhere, partial); }},
        {"a dangling link", [&elsewhere](const fs::path& partial) { fs::create_symlink(elsewhere / "none", partial); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the temporary home itself; creating elsewhere brings it back. Each case thus
        // starts with an intact victim and without the installer of the case before.
        fs::remove_all(m_home.Path());
        fs::create_directories(elsewhere);
        WriteAll(elsewhere / "victim.exe", "victim");
        fs::create_directories(Folder());
        c.plant(PartialPath());

        const DownloadResult result = Run(m_server.Url("/installer"));
        EXPECT_EQ(result.code, DownloadStatus::Completed) << result.message;
        EXPECT_TRUE(ReadAll(FinalPath()) == m_body);
        // Uses symlink_status because exists() on the path follows links and would report a
        // dangling link that was left behind as absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(PartialPath())));
        EXPECT_EQ(ReadAll(elsewhere / "victim.exe"), "victim");
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
    }
}

TEST_F(InstallerDownloadTest, TwoDownloadsIntoOneFolderTakeTurnsAndBothComplete)
{
    // The first response stops halfway until the test lets it go on.
    std::atomic<int> requests {0};
    std::atomic<bool> released {false};
    HttpsTestServer server;
    server.Routes().Get("/installer", [&](const httplib::Request&, httplib::Response& response) {
        const bool first = ++requests == 1;
        // The provider is called with a rising offset until the body is complete. It copies first,
        // since it runs after this handler has returned and the local is gone.
        response.set_content_provider(m_body.size(), "application/octet-stream",
            [&, first](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                const std::size_t half = m_body.size() / 2;
                if (first && offset >= half) {
                    const auto limit = InstallerClock::now() + std::chrono::seconds(20);
                    while (!released.load() && InstallerClock::now() < limit)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                // The first response sends bytes 0 to 99999, then is called again at offset
                // 100000, waits for the flag and sends the rest. Later responses send the whole
                // body in one call.
                const std::size_t end = first && offset < half ? half : m_body.size();
                return sink.write(m_body.data() + offset, end - offset);
            });
    });
    server.Start();

    const auto firstDownload = Download(server.Url("/installer"));
    auto first = std::async(std::launch::async, [firstDownload] { return firstDownload->Run(); });
    const auto limit = InstallerClock::now() + std::chrono::seconds(10);
    auto partialSize = [this] {
        std::error_code missing;
        const auto size = fs::file_size(PartialPath(), missing);
        return missing ? 0 : size;
    };
    while (partialSize() < m_body.size() / 2 && InstallerClock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Exactly half shows that the first download is now held in the middle of its body, with its
    // partial file in place.
    ASSERT_EQ(partialSize(), m_body.size() / 2);

    // The second waits for the first; give it time to reach a conflict if
    // it were to have one.
    const auto secondDownload = Download(server.Url("/installer"));
    auto second = std::async(std::launch::async, [secondDownload] { return secondDownload->Run(); });
    // A timeout is the expected outcome: the second download neither fails on the partial file in
    // use nor finishes ahead of the first.
    EXPECT_EQ(second.wait_for(std::chrono::seconds(1)), std::future_status::timeout);
    released.store(true);

    const DownloadResult firstResult = first.get();
    const DownloadResult secondResult = second.get();
    EXPECT_EQ(firstResult.code, DownloadStatus::Completed) << firstResult.message;
    EXPECT_EQ(secondResult.code, DownloadStatus::Completed) << secondResult.message;
    // Each download makes one request, so the second fetches the body again and does not take over
    // the file the first has just completed.
    EXPECT_EQ(requests.load(), 2);
    EXPECT_TRUE(ReadAll(FinalPath()) == m_body);
    EXPECT_FALSE(fs::exists(PartialPath()));
}

TEST_F(InstallerDownloadTest, CancellingADownloadThatWaitsForItsTurnEndsItAtOnce)
{
    fs::create_directories(Folder());
    const int holder = ::open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // An flock lock belongs to the open file description, so this one also shuts out a download in
    // the same process that opens the folder for itself. It plays the part of another download
    // that has its turn.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto download = Download(m_server.Url("/installer"));
    auto running = std::async(std::launch::async, [download] { return download->Run(); });
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    download->Cancel();
    // The lock is still held at this point, so the download can only have ended through the cancel
    // and not by getting its turn.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_THROW(running.get(), Tovalin::OperationCancelledException);
    ::close(holder);
    EXPECT_FALSE(fs::exists(FinalPath()));
}

} // namespace
