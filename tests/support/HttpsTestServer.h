#pragma once

// A real HTTPS (or plain HTTP) server on 127.0.0.1 for tests, with a test
// certificate authority made at start. The product never links this.

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace Tovalin::Testing {

enum class TestCertificate {
    Trusted,     // issued for 127.0.0.1 by the test CA
    WrongHost,   // issued by the test CA for another host name
    UntrustedCa, // issued for 127.0.0.1 by a CA nobody trusts
};

// Makes WinHTTP trust the test CA (and only it) until the returned guard ends.
class TrustTestCertificateAuthority {
public:
    TrustTestCertificateAuthority();
    ~TrustTestCertificateAuthority();
    // The test CA's certificate file, for clients outside the layer.
    static std::string PemPath();
    TrustTestCertificateAuthority(const TrustTestCertificateAuthority&) = delete;
    TrustTestCertificateAuthority& operator=(const TrustTestCertificateAuthority&) = delete;
};

// Register routes on Routes(), then Start(). Stopping waits for handlers.
class HttpsTestServer {
public:
    explicit HttpsTestServer(TestCertificate certificate = TestCertificate::Trusted);
    // A plain HTTP server.
    struct Plain {};
    explicit HttpsTestServer(Plain);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    httplib::Server& Routes() { return *m_server; }
    void Start();
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    bool m_secure;
    int m_port = 0;
    std::thread m_thread;
};

// A hostile server on 127.0.0.1: it reads each request head and then lets the
// test write any bytes at all on the connection, over TLS (with a test
// certificate) or in plain text. It listens from construction, so its port
// and URLs are known before Start(); connections are served one at a time.
class RawResponseServer {
public:
    class Connection {
    public:
        virtual ~Connection() = default;
        const std::string& RequestHead() const { return m_requestHead; }
        // False once the peer has gone or the server is stopping.
        bool Send(std::string_view bytes);
        virtual void Close() {}

    protected:
        explicit Connection(const std::atomic<bool>& stopping)
            : m_stopping(stopping)
        {
        }

    private:
        friend class RawResponseServer;

        // Reads up to the end of the request head; false when the peer fails.
        bool ReadHead();
        virtual bool Accept() { return true; }
        // What one read or write moved, 0 or less when the peer failed.
        virtual long ReadSome(char* buffer, std::size_t size) = 0;
        virtual long WriteSome(std::string_view bytes) = 0;

        const std::atomic<bool>& m_stopping;
        std::string m_requestHead;
    };
    using Responder = std::function<void(Connection&)>;

    explicit RawResponseServer(Responder responder, TestCertificate certificate = TestCertificate::Trusted);
    struct Plain {};
    RawResponseServer(Plain, Responder responder);
    ~RawResponseServer();
    RawResponseServer(const RawResponseServer&) = delete;
    RawResponseServer& operator=(const RawResponseServer&) = delete;

    void Start();
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;
    // Every request head received so far, in order.
    std::vector<std::string> RequestHeads() const;

private:
    class TlsConnection;
    class PlainConnection;

    void Listen();
    void Serve(int socketFd);
    void Run();

    Responder m_responder;
    ssl_ctx_st* m_tls = nullptr; // null for plain text
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requestHeads;
    std::thread m_thread;
};

// A 127.0.0.1 port on which nothing listens.
int UnusedLocalPort();

// Listens on 127.0.0.1 and never accepts: connections wait in the backlog, so
// a TLS handshake with it stalls.
class SilentLocalListener {
public:
    SilentLocalListener();
    ~SilentLocalListener();
    SilentLocalListener(const SilentLocalListener&) = delete;
    SilentLocalListener& operator=(const SilentLocalListener&) = delete;

    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace Tovalin::Testing
