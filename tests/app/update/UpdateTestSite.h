#pragma once

// The maker's update site on 127.0.0.1 for the update tests: a feed, its
// detached signature and an installer, each answered with exactly the bytes a
// test chooses (a wrong Content-Length, a body without one, a redirect), and
// every request counted by path. Feeds are signed with a key pair made at
// run time.

#include "app/update/UpdateFeed.h"

#include "tests/app/update/UpdateFeedTestSupport.h"
#include "tests/support/EcdsaTestSigner.h"
#include "tests/support/HttpsTestServer.h"
// The resolver's compatibility header that the HTTP server library brings in
// defines DELETE, which would rewrite the file API's access right of that name
// in any file compiled after this one in the same batch.
#undef DELETE

#include "tovalin/services/network/SignatureVerification.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace ScrivletUpdate::Testing {

inline constexpr const char* FeedPath = "/updates/scrivlet/stable.feed";
inline constexpr const char* SignaturePath = "/updates/scrivlet/stable.feed.sig";
inline constexpr const char* InstallerPath = "/downloads/ScrivletSetup.exe";

// A complete HTTP/1.1 response; without a Content-Length the body ends where the connection closes.
inline std::string RawHttpResponse(int status, std::string_view body, bool withContentLength = true,
    std::string_view extraHeaders = {})
{
    std::string response = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Status") + "\r\n";
    response += "Connection: close\r\n";
    if (withContentLength)
        response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    response += extraHeaders;
    response += "\r\n";
    response += body;
    return response;
}

inline std::string Sha256Hex(std::string_view bytes)
{
    Tovalin::Sha256Digest digest {};
    Tovalin::ComputeSha256(bytes.data(), bytes.size(), digest);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// A feed for "com.dovrendal.scrivlet" on "stable" offering one windows-x64 installer.
inline std::string FeedText(std::string_view version, std::string_view installerUrl, std::uint64_t size,
    std::string_view sha256Hex)
{
    return FeedWith({{"windows-x64.url", "windows-x64.url=" + std::string(installerUrl)},
                        {"windows-x64.size", "windows-x64.size=" + std::to_string(size)},
                        {"windows-x64.sha256", "windows-x64.sha256=" + std::string(sha256Hex)}},
        version);
}

class UpdateTestSite {
public:
    explicit UpdateTestSite(Tovalin::Testing::TestCertificate certificate = Tovalin::Testing::TestCertificate::Trusted)
        : m_server([this](Tovalin::Testing::RawResponseServer::Connection& connection) { Answer(connection); },
              certificate)
    {
        m_server.Start();
    }

    ~UpdateTestSite()
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_released.notify_all();
    }

    UpdateTestSite(const UpdateTestSite&) = delete;
    UpdateTestSite& operator=(const UpdateTestSite&) = delete;

    std::string Url(std::string_view path) const { return m_server.Url(std::string(path)); }
    std::string FeedUrl() const { return Url(FeedPath); }
    std::string InstallerUrl() const { return Url(InstallerPath); }
    const Tovalin::Testing::EcdsaTestSigner& Signer() const { return m_signer; }

    // What the path answers from now on, byte for byte; unknown paths answer 404.
    void Serve(std::string_view path, std::string responseBytes)
    {
        std::lock_guard lock(m_mutex);
        m_answers[std::string(path)] = std::move(responseBytes);
    }

    // The feed with the site's own signature (followed by CR LF, as a publisher's file would end).
    void PublishFeed(const std::string& feed)
    {
        Serve(FeedPath, RawHttpResponse(200, feed));
        Serve(SignaturePath, RawHttpResponse(200, m_signer.SignHex(feed) + "\r\n"));
    }

    // A correctly signed feed of `version` offering `installer`, which the site serves too.
    void PublishRelease(std::string_view version, const std::string& installer)
    {
        PublishFeed(FeedText(version, InstallerUrl(), installer.size(), Sha256Hex(installer)));
        Serve(InstallerPath, RawHttpResponse(200, installer));
    }

    // Requests for the path wait unanswered until Release (or the site's end).
    void Hold(std::string_view path)
    {
        std::lock_guard lock(m_mutex);
        m_held[std::string(path)] = true;
    }

    void Release(std::string_view path)
    {
        std::lock_guard lock(m_mutex);
        m_held[std::string(path)] = false;
        m_released.notify_all();
    }

    std::size_t RequestCount(std::string_view path) const
    {
        std::size_t count = 0;
        for (const std::string& head : m_server.RequestHeads())
            count += RequestPathOf(head) == path ? 1 : 0;
        return count;
    }
    std::size_t TotalRequests() const { return m_server.RequestHeads().size(); }

    UpdateConfiguration Configuration(const std::u16string& downloadFolder) const
    {
        UpdateConfiguration configuration;
        configuration.feedUrl = FeedUrl();
        configuration.publicKey = m_signer.PublicKeyHex();
        configuration.packageId = "com.dovrendal.scrivlet";
        configuration.channel = "stable";
        configuration.platform = "windows-x64";
        configuration.currentVersion = "1.2.3";
        configuration.downloadFolder = downloadFolder;
        return configuration;
    }

private:
    static std::string RequestPathOf(const std::string& head)
    {
        const std::size_t start = head.find(' ') + 1;
        return head.substr(start, head.find(' ', start) - start);
    }

    void Answer(Tovalin::Testing::RawResponseServer::Connection& connection)
    {
        const std::string path = RequestPathOf(connection.RequestHead());
        std::string answer;
        {
            std::unique_lock lock(m_mutex);
            m_released.wait(lock, [&] { return m_stopping || !m_held[path]; });
            if (m_stopping)
                return;
            const auto found = m_answers.find(path);
            answer = found != m_answers.end() ? found->second : RawHttpResponse(404, "not found");
        }
        connection.Send(answer);
    }

    Tovalin::Testing::EcdsaTestSigner m_signer;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, std::string> m_answers;
    std::map<std::string, bool> m_held;
    bool m_stopping = false;
    // Last: its thread stops before the answers it reads go away.
    Tovalin::Testing::RawResponseServer m_server;
};

} // namespace ScrivletUpdate::Testing
