// A burst of 100 files created in a watched folder, until their batch reaches
// the subscriber on the UI thread, beside reading the same 100 creations from
// inotify directly. The watcher holds every burst for 25 ms before it
// delivers it; the counter "after_flush_ms" is its time with that wait taken
// off, the real time is the raw figure.

#include "tovalin/win32/Win32StorageWatcher.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Two benchmarks time the same burst of file creations, each in its own temporary folder that is
// deleted when the benchmark returns. The watcher benchmark sleeps until a wake callback raises a
// counter, then calls DispatchPending so that the change callback can count what was added or
// removed. The inotify benchmark blocks in read and counts the events itself. In both, the burst
// is removed and its removal events awaited after the iteration time is set, so that work stays
// out of the reported time.
constexpr int BurstFiles = 100;
constexpr double WatcherFlushMilliseconds = 25.0;

// The dash keeps names distinct: without it, round 1 index 23 and round 12 index 3 would both be
// "r123".
std::string BurstFileName(std::int64_t round, int index)
{
    std::string name(1, 'r');
    name += std::to_string(round);
    name += '-';
    name += std::to_string(index);
    return name;
}

class BenchFolder {
public:
    BenchFolder()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
        // string holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalin-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("Could not create a benchmark folder.");
        m_path = pattern;
    }
    ~BenchFolder()
    {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would delete the same folder a second time, and while the other object still used it.
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // The caller passes a new round each time, because O_CREAT on a name that already exists
    // creates nothing and so raises no creation event.
    void CreateBurst(std::int64_t round) const
    {
        for (int index = 0; index < BurstFiles; ++index) {
            const int descriptor = ::open((m_path / BurstFileName(round, index)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (descriptor >= 0)
                ::close(descriptor);
        }
    }

    void RemoveBurst(std::int64_t round) const
    {
        for (int index = 0; index < BurstFiles; ++index)
            ::unlink((m_path / BurstFileName(round, index)).c_str());
    }

private:
    std::filesystem::path m_path;
};

struct BenchWakes {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

void BM_FolderWatcherBurstUntilDelivered(benchmark::State& state)
{
    // Declared before the watcher, so it is destroyed after it and the folder outlasts the watch.
    BenchFolder folder;
    auto wakes = std::make_shared<BenchWakes>();
    Tovalin::Platform::Win32::Win32StorageWatcher watcher([wakes] {
        std::lock_guard lock(wakes->mutex);
        ++wakes->count;
        wakes->changed.notify_all();
    });
    std::size_t added = 0;
    std::size_t removed = 0;
    auto result = watcher.Watch(Tovalin::CreateLocalStorageFolder(folder.Path().string()),
        [&](const Tovalin::StorageFolderChangeSet& batch) {
            for (const Tovalin::StorageFolderChange& change : batch.changes) {
                if (change.kind == Tovalin::StorageFolderChangeKind::Added)
                    ++added;
                else if (change.kind == Tovalin::StorageFolderChangeKind::Removed)
                    ++removed;
            }
        });
    if (!result.value) {
        state.SkipWithError(result.message.c_str());
        return;
    }
    // The UI thread's part: sleep until woken, then deliver.
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        while (!done()) {
            std::unique_lock lock(wakes->mutex);
            // The count is compared with the value seen here, so a spurious wake-up goes back to
            // sleep. After five seconds without a change the wait ends anyway, and the loop
            // dispatches and tests done again.
            const int seen = wakes->count;
            wakes->changed.wait_for(lock, std::chrono::seconds(5), [&] { return wakes->count != seen; });
            // The wake callback locks this same non-recursive mutex, so it must be free before any
            // watcher code runs.
            lock.unlock();
            watcher.DispatchPending();
        }
    };

    std::int64_t round = 0;
    double total = 0;
    for (auto _ : state) {
        // Reset before the first file exists, so that every addition counted belongs to this
        // round.
        added = 0;
        const auto start = std::chrono::steady_clock::now();
        folder.CreateBurst(round);
        // A burst may arrive split over several batches, so the pump goes on until the running
        // total reaches 100.
        pumpUntil([&] { return added >= BurstFiles; });
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        total += elapsed;

        state.PauseTiming();
        removed = 0;
        // The old value of round is passed, so the burst just created is the one unlinked, and the
        // next iteration gets fresh names.
        folder.RemoveBurst(round++);
        pumpUntil([&] { return removed >= BurstFiles; });
        state.ResumeTiming();
    }
    // Ten iterations that total 0.3 s give a mean of 30 ms, and the counter then shows 5.
    const double meanMilliseconds = total * 1000.0 / static_cast<double>(state.iterations());
    state.counters["after_flush_ms"] = meanMilliseconds - WatcherFlushMilliseconds;
}
BENCHMARK(BM_FolderWatcherBurstUntilDelivered)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InotifyBurstReadDirectly(benchmark::State& state)
{
    BenchFolder folder;
    const int inotify = ::inotify_init1(IN_CLOEXEC);
    if (inotify < 0 || ::inotify_add_watch(inotify, folder.Path().c_str(), IN_CREATE | IN_DELETE) < 0) {
        state.SkipWithError("inotify is not available");
        return;
    }
    // The bytes are read in place as inotify_event structures, so the buffer needs their
    // alignment.
    alignas(inotify_event) char buffer[65536];
    // One read may return many events or only a few, so reads repeat until 100 events match the
    // mask. An error or an empty read ends the wait early.
    const auto readUntil = [&](std::uint32_t mask) {
        int seen = 0;
        while (seen < BurstFiles) {
            const ssize_t length = ::read(inotify, buffer, sizeof(buffer));
            if (length <= 0)
                return;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if ((event->mask & mask) != 0)
                    ++seen;
                // Events vary in size: the name follows the fixed header, and len counts its
                // padding too.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    };
    std::int64_t round = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        folder.CreateBurst(round);
        readUntil(IN_CREATE);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        folder.RemoveBurst(round++);
        readUntil(IN_DELETE);
        state.ResumeTiming();
    }
    ::close(inotify);
}
BENCHMARK(BM_InotifyBurstReadDirectly)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
