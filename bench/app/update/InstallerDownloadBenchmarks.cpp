// A 256 MiB installer from the local HTTPS server through the update
// download, beside libcurl plus OpenSSL SHA-256 of the same body in the same
// run. Memory must stay flat: the download holds one 64 KiB buffer.

#include "app/update/InstallerDownload.h"

#include "bench/HeapCounter.h"
#include "bench/PeakResidentSize.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <array>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <string>

namespace {

// Runs one fixed body through two clients so their times can be compared. A site built once serves
// the body from a repeating table and hashes the same bytes locally, and that digest is the
// reference for both sides. The update download receives it in its package description, while the
// plain curl run compares its own hash with it after the transfer. A failed run marks its
// benchmark as skipped with an error instead of reporting a time.
constexpr std::size_t DownloadBenchBytes = 256u * 1024 * 1024;
constexpr std::size_t DownloadBenchPeriod = 251;

// The body repeats every 251 bytes, so the server sends it from one small
// table without ever holding it.
const std::string& DownloadBenchPattern()
{
    static const std::string pattern = [] {
        // The extra period leaves room for a full 64 KiB read from any starting phase: the largest
        // start is 250, and 250 + 65536 = 65786 still lies within the 65787 bytes.
        std::string bytes(64 * 1024 + DownloadBenchPeriod, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131 + 7) % DownloadBenchPeriod);
        return bytes;
    }();
    return pattern;
}

// OpenSSL's SHA-256 through its EVP interface.
class BenchSha256 {
public:
    // The context's member initializer runs before this body, so it is already allocated here.
    BenchSha256() { EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr); }
    ~BenchSha256() { EVP_MD_CTX_free(m_context); }
    // A copy would hold the same context pointer and free it a second time.
    BenchSha256(const BenchSha256&) = delete;
    BenchSha256& operator=(const BenchSha256&) = delete;

    void Add(const void* data, std::size_t size) { EVP_DigestUpdate(m_context, data, size); }
    // Call once, after the last Add: finalizing ends the digest, and the context takes no more
    // data without a new init.
    std::array<std::uint8_t, 32> Finish()
    {
        std::array<std::uint8_t, 32> digest {};
        EVP_DigestFinal_ex(m_context, digest.data(), nullptr);
        return digest;
    }

private:
    EVP_MD_CTX* m_context = EVP_MD_CTX_new();
};

struct DownloadBenchSite {
    DownloadBenchSite()
    {
        server.Routes().Get("/installer", [](const httplib::Request&, httplib::Response& response) {
            // The library calls the provider again with an advanced offset until the whole length
            // is sent, so each call may write less than it was asked for.
            response.set_content_provider(DownloadBenchBytes, "application/octet-stream",
                [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    const std::string& pattern = DownloadBenchPattern();
                    const std::size_t count = std::min<std::size_t>(length, 64 * 1024);
                    // Starting at the offset's phase keeps the body continuous across calls.
                    // Offset 65536 starts at table index 25, because 65536 = 261 * 251 + 25.
                    return sink.write(pattern.data() + offset % DownloadBenchPeriod, count);
                });
        });
        server.Start();
        BenchSha256 hash;
        const std::string& pattern = DownloadBenchPattern();
        // The size is an exact multiple of the step, 4096 blocks of 64 KiB, so the last block ends
        // at the body's end. A size that is not a multiple would hash bytes the server never
        // sends.
        for (std::size_t offset = 0; offset < DownloadBenchBytes; offset += 64 * 1024)
            hash.Add(pattern.data() + offset % DownloadBenchPeriod, 64 * 1024);
        digest = hash.Finish();
    }

    // Declared before the server, so it is constructed first and destroyed last.
    Tovalin::Testing::TrustTestCertificateAuthority trust;
    Tovalin::Testing::HttpsTestServer server;
    std::array<std::uint8_t, 32> digest {};
};

DownloadBenchSite& Site()
{
    // Built on the first call and shared by every benchmark here; it is never deleted, so no
    // destructor runs at exit. Callers fetch it before their timing loop, which keeps the 256 MiB
    // of hashing out of the results.
    static DownloadBenchSite* site = new DownloadBenchSite();
    return *site;
}

void BM_InstallerDownloadRun256MiB(benchmark::State& state)
{
    DownloadBenchSite& site = Site();
    Tovalin::Testing::TemporaryDirectory home;
    ScrivletUpdate::UpdateConfiguration configuration;
    configuration.downloadFolder = (home.Path() / "Updates").u16string();
    ScrivletUpdate::UpdatePackage package;
    package.versionText = "1.3.0";
    package.url = site.server.Url("/installer");
    package.size = DownloadBenchBytes;
    package.sha256 = site.digest;
    std::size_t peakGrowthKiB = 0;
    std::size_t largestAllocation = 0;
    for (auto _ : state) {
        Tovalin::Bench::ResetPeakResidentSize();
        // The baseline must be read before the download exists, so that the growth includes what
        // the download itself allocates.
        const std::size_t before = Tovalin::Bench::ResidentSizeKiB();
        Tovalin::Bench::ResetLargestAllocation();
        ScrivletUpdate::InstallerDownload download(configuration, package);
        const ScrivletUpdate::DownloadResult result = download.Run();
        if (result.code != ScrivletUpdate::DownloadStatus::Completed) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        const std::size_t peak = Tovalin::Bench::PeakResidentSizeKiB();
        // The sizes are unsigned, so a peak below the baseline counts as zero instead of wrapping
        // around. The largest growth of all iterations is kept.
        peakGrowthKiB = std::max(peakGrowthKiB, peak > before ? peak - before : 0);
        largestAllocation = std::max(largestAllocation, Tovalin::Bench::LargestAllocation());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DownloadBenchBytes));
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakGrowthKiB);
    state.counters["largest_new_bytes"] = static_cast<double>(largestAllocation);
}
// Wall-clock time counts the waiting on network and disk, which this thread's CPU time would leave
// out.
BENCHMARK(BM_InstallerDownloadRun256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct CurlBodySink {
    BenchSha256 hash;
    int file = -1; // also written here when open
};

std::size_t HashCurlBody(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* sink = static_cast<CurlBodySink*>(context);
    sink->hash.Add(data, size * count);
    // A short write counts as a failure. Returning a count other than the one delivered makes curl
    // abort the transfer with an error, which the caller sees in the result code.
    if (sink->file >= 0 && ::write(sink->file, data, size * count) != static_cast<ssize_t>(size * count))
        return 0;
    return size * count;
}

// The same body through plain libcurl and OpenSSL; with `writesFile` also
// written to a file and synced, as the download does.
void RunCurlBaseline(benchmark::State& state, bool writesFile)
{
    DownloadBenchSite& site = Site();
    const std::string url = site.server.Url("/installer");
    const std::string authority = Tovalin::Testing::TrustTestCertificateAuthority::PemPath();
    Tovalin::Testing::TemporaryDirectory home;
    const std::string filePath = (home.Path() / "baseline.bin").string();
    for (auto _ : state) {
        CurlBodySink sink;
        // Truncation lets each iteration start from an empty file at the same path.
        if (writesFile)
            sink.file = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // A new handle for each iteration has no cached connection, so every run pays for its own
        // connect and TLS handshake.
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, authority.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, HashCurlBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
        const CURLcode code = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        // Syncing inside the loop puts its cost into the measured time. If the open failed, the
        // descriptor is still -1, nothing was written and fsync fails here, so the run is reported
        // as an error.
        const bool synced = !writesFile || (::fsync(sink.file) == 0 && ::close(sink.file) == 0);
        // The digest is finalized only when the transfer and the sync succeeded; comparing it
        // shows that the complete body arrived unchanged.
        if (code != CURLE_OK || !synced || sink.hash.Finish() != site.digest) {
            state.SkipWithError("the baseline download failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DownloadBenchBytes));
}
BENCHMARK_CAPTURE(RunCurlBaseline, CurlSha256Baseline256MiB, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
// The difference from the hash-only run above is the cost of writing and syncing the file.
BENCHMARK_CAPTURE(RunCurlBaseline, CurlSha256WriteSyncBaseline256MiB, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
