#include "tests/support/HttpsTestServer.h"

#include "tests/support/TemporaryDirectory.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

// The server library is not built with ThreadSanitizer, so its own thread
// pool's hand-offs are invisible to it; only that library is excused.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libcpp-httplib.so\n";
}

namespace Tovalin::Testing {

namespace {

struct Issued {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
};

void Require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(std::string("test certificate generation failed: ") + what);
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "extension");
    X509_EXTENSION_free(extension);
}

// Self-signed when `issuer` is null.
Issued MakeCertificate(const char* commonName, const Issued* issuer, const char* subjectAltName, long serial)
{
    Issued made;
    made.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    made.certificate = X509_new();
    Require(made.key != nullptr && made.certificate != nullptr, "allocation");
    X509* certificate = made.certificate;
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
    X509_set_pubkey(certificate, made.key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* issuerCertificate = issuer != nullptr ? issuer->certificate : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
    if (issuer == nullptr) {
        AddExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(certificate, certificate, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(certificate, issuerCertificate, NID_ext_key_usage, "serverAuth");
        AddExtension(certificate, issuerCertificate, NID_subject_alt_name, subjectAltName);
        AddExtension(certificate, issuerCertificate, NID_authority_key_identifier, "keyid");
    }
    EVP_PKEY* signingKey = issuer != nullptr ? issuer->key : made.key;
    Require(X509_sign(certificate, signingKey, EVP_sha256()) > 0, "signature");
    return made;
}

// Made once per test process: key generation is the slow part.
struct TestPki {
    Issued authority = MakeCertificate("Tovalin Test Root", nullptr, nullptr, 1);
    Issued otherAuthority = MakeCertificate("Tovalin Untrusted Root", nullptr, nullptr, 2);
    Issued trusted = MakeCertificate("127.0.0.1", &authority, "IP:127.0.0.1,DNS:localhost", 3);
    Issued wrongHost = MakeCertificate("wrong.example", &authority, "DNS:wrong.example", 4);
    Issued untrusted = MakeCertificate("127.0.0.1", &otherAuthority, "IP:127.0.0.1,DNS:localhost", 5);
    TemporaryDirectory folder;
    std::string authorityPemPath = (folder.Path() / "test-ca.pem").string();

    TestPki()
    {
        FILE* file = std::fopen(authorityPemPath.c_str(), "w");
        Require(file != nullptr && PEM_write_X509(file, authority.certificate) == 1, "CA file");
        std::fclose(file);
    }

    const Issued& For(TestCertificate which) const
    {
        switch (which) {
        case TestCertificate::WrongHost:
            return wrongHost;
        case TestCertificate::UntrustedCa:
            return untrusted;
        case TestCertificate::Trusted:
            break;
        }
        return trusted;
    }
};

const TestPki& Pki()
{
    static const TestPki* pki = new TestPki();
    return *pki;
}

} // namespace

TrustTestCertificateAuthority::TrustTestCertificateAuthority()
{
    Win32Compat::Testing::SetTrustedCertificateAuthorities(Pki().authorityPemPath);
}

std::string TrustTestCertificateAuthority::PemPath()
{
    return Pki().authorityPemPath;
}

TrustTestCertificateAuthority::~TrustTestCertificateAuthority()
{
    Win32Compat::Testing::SetTrustedCertificateAuthorities(std::nullopt);
}

HttpsTestServer::HttpsTestServer(TestCertificate certificate)
    : m_secure(true)
{
    const Issued& issued = Pki().For(certificate);
    m_server = std::make_unique<httplib::SSLServer>(issued.certificate, issued.key);
}

HttpsTestServer::HttpsTestServer(Plain)
    : m_server(std::make_unique<httplib::Server>())
    , m_secure(false)
{
}

void HttpsTestServer::Start()
{
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("the test server could not bind to 127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() does nothing before the loop runs, so wait for it.
    while (!m_server->is_running())
        std::this_thread::yield();
}

HttpsTestServer::~HttpsTestServer()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string HttpsTestServer::Url(const std::string& path) const
{
    return (m_secure ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
}

bool RawResponseServer::Connection::ReadHead()
{
    if (!Accept())
        return false;
    char buffer[4096];
    while (m_requestHead.find("\r\n\r\n") == std::string::npos && m_requestHead.size() < 65536) {
        const long got = ReadSome(buffer, sizeof(buffer));
        if (got <= 0)
            return false;
        m_requestHead.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool RawResponseServer::Connection::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (m_stopping.load())
            return false;
        const long sent = WriteSome(bytes);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Writes go through send() with MSG_NOSIGNAL, so a peer that hangs up never
// raises SIGPIPE; a blocked write gives up after the socket's time-out.
class RawResponseServer::PlainConnection final : public RawResponseServer::Connection {
public:
    PlainConnection(int socketFd, const std::atomic<bool>& stopping)
        : Connection(stopping)
        , m_socket(socketFd)
    {
    }

private:
    long ReadSome(char* buffer, std::size_t size) override { return ::recv(m_socket, buffer, size, 0); }

    long WriteSome(std::string_view bytes) override
    {
        return ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    int m_socket;
};

class RawResponseServer::TlsConnection final : public RawResponseServer::Connection {
public:
    TlsConnection(SSL_CTX* context, int socketFd, const std::atomic<bool>& stopping)
        : Connection(stopping)
        , m_ssl(SSL_new(context))
    {
        Require(m_ssl != nullptr, "TLS connection");
        // A BIO that sends with MSG_NOSIGNAL would be nicer; the process
        // ignores SIGPIPE instead (see the constructor).
        SSL_set_fd(m_ssl, socketFd);
    }

    ~TlsConnection() override { SSL_free(m_ssl); }

    void Close() override { SSL_shutdown(m_ssl); }

private:
    bool Accept() override { return SSL_accept(m_ssl) == 1; }

    long ReadSome(char* buffer, std::size_t size) override
    {
        return SSL_read(m_ssl, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
    }

    long WriteSome(std::string_view bytes) override
    {
        return SSL_write(m_ssl, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
    }

    SSL* m_ssl;
};

RawResponseServer::RawResponseServer(Responder responder, TestCertificate certificate)
    : m_responder(std::move(responder))
{
    const Issued& issued = Pki().For(certificate);
    m_tls = SSL_CTX_new(TLS_server_method());
    Require(m_tls != nullptr && SSL_CTX_use_certificate(m_tls, issued.certificate) == 1
            && SSL_CTX_use_PrivateKey(m_tls, issued.key) == 1,
        "TLS context");
    Listen();
}

RawResponseServer::RawResponseServer(Plain, Responder responder)
    : m_responder(std::move(responder))
{
    Listen();
}

void RawResponseServer::Listen()
{
    // Test processes never want SIGPIPE: a client that hangs up mid-response
    // is one of the cases under test.
    ::signal(SIGPIPE, SIG_IGN);
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listener >= 0)
            ::close(m_listener);
        SSL_CTX_free(m_tls);
        throw std::runtime_error("the raw test server could not listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
}

void RawResponseServer::Start()
{
    m_thread = std::thread([this] { Run(); });
}

RawResponseServer::~RawResponseServer()
{
    m_stopping.store(true);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listener);
    SSL_CTX_free(m_tls);
}

void RawResponseServer::Run()
{
    while (!m_stopping.load()) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int socketFd = ::accept(m_listener, nullptr, nullptr);
        if (socketFd < 0)
            continue;
        Serve(socketFd);
        ::close(socketFd);
    }
}

void RawResponseServer::Serve(int socketFd)
{
    // Bounded waits both ways, so a stalled client cannot hold the server.
    timeval limit{2, 0};
    ::setsockopt(socketFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(socketFd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    std::unique_ptr<Connection> connection;
    if (m_tls != nullptr)
        connection = std::make_unique<TlsConnection>(m_tls, socketFd, m_stopping);
    else
        connection = std::make_unique<PlainConnection>(socketFd, m_stopping);
    if (!connection->ReadHead())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_requestHeads.push_back(connection->RequestHead());
    }
    m_responder(*connection);
    // Let the client read what was sent before the connection closes.
    connection->Close();
    ::shutdown(socketFd, SHUT_WR);
}

std::string RawResponseServer::Url(const std::string& path) const
{
    return (m_tls != nullptr ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
}

std::vector<std::string> RawResponseServer::RequestHeads() const
{
    std::lock_guard lock(m_mutex);
    return m_requestHeads;
}

int UnusedLocalPort()
{
    // Bind, read the port the system chose, and close: nothing listens there afterwards.
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socketFd);
    return ntohs(address.sin_port);
}

SilentLocalListener::SilentLocalListener()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(m_socket, 4) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the silent listener could not listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
}

SilentLocalListener::~SilentLocalListener()
{
    ::close(m_socket);
}

} // namespace Tovalin::Testing
