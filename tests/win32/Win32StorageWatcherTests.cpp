/*
 * Runs the folder watcher against real directories under a temporary root and checks the batches
 * it hands to subscribers. A test registers a callback that stores batches, changes files, then
 * pumps: the watcher's wake callback bumps a counter under a mutex, and the test thread answers by
 * calling DispatchPending, which runs the subscribers. Stored batches have no lock of their own,
 * so they depend on delivery staying on the pumping thread. Counts of this process's open
 * descriptors show when folder handles are shared and closed. The last test leaves the fixture
 * aside and lets the platform backend's own event loop do the pumping.
 */
#include "tests/support/FakeStorageItemHandle.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/win32/Win32StorageWatcher.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/DirectoryChangesTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

using Tovalin::StorageFolder;
using Tovalin::StorageFolderChange;
using Tovalin::StorageFolderChangeKind;
using Tovalin::StorageFolderChangeSet;
using Tovalin::StorageStatus;
using Tovalin::Platform::Win32::Win32StorageWatcher;
using Tovalin::Testing::FakeStorageItemHandle;
using Tovalin::Testing::TemporaryDirectory;
using namespace std::chrono_literals;

using ChangeList = std::vector<StorageFolderChange>;

// Builds an expected change for comparison. The previous path is filled in for renames and stays
// empty otherwise, and the last member is left unset.
StorageFolderChange WatchedChange(StorageFolderChangeKind kind, std::string path, std::string previous = {})
{
    return {kind, std::move(path), std::move(previous), std::nullopt};
}

// Creates an empty file without writing to it, so a watched folder sees a creation and no data.
// With no O_TRUNC, an existing file keeps its contents. The helper returns void because ASSERT
// macros need that; a failed one leaves this function, not the calling test.
void TouchFile(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
}

// The file must already exist, since O_CREAT is not passed. Each call opens, writes one byte and
// closes, so a loop of calls makes separate modifications instead of one long write.
void AppendByte(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, "x", 1), 1);
    ::close(descriptor);
}

// Descriptors of this process open on `folder`: one per watched folder.
int DescriptorsOpenOn(const std::filesystem::path& folder)
{
    std::error_code ignored;
    // The links under /proc/self/fd show resolved paths, so the folder is resolved as well before
    // comparing. If the folder is gone, canonical yields an empty path that matches no link, and
    // the count is 0.
    const std::filesystem::path target = std::filesystem::canonical(folder, ignored);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        // Each entry gets its own error code, because a descriptor can be closed by another thread
        // between being listed and being read. Such an entry is skipped and the count goes on.
        std::error_code error;
        const std::filesystem::path linked = std::filesystem::read_symlink(entry.path(), error);
        if (!error && linked == target)
            ++count;
    }
    return count;
}

// Keeps a copy of each delivered batch. The callback captures this object's address, so a recorder
// has to stay in place while its subscription lives; tests declare it before the subscription,
// which is therefore destroyed first.
struct Recorder {
    std::vector<StorageFolderChangeSet> batches;

    Win32StorageWatcher::ChangeCallback Callback()
    {
        return [this](const StorageFolderChangeSet& batch) { batches.push_back(batch); };
    }
};

class StorageWatcherTest : public testing::Test {
protected:
    // m_wakes is passed to MakeWatcher, so it must be declared before m_watcher: members are
    // initialised in declaration order, and the reverse order would hand over a pointer not yet
    // set.
    StorageWatcherTest() : m_wakes(std::make_shared<Wakes>()), m_watcher(MakeWatcher(m_wakes)) {}
    ~StorageWatcherTest() override { Win32Compat::Testing::ResetState(); }

    // Counts wakes instead of holding a flag, so a waiter can tell that a new wake came since it
    // last looked without having to clear anything.
    struct Wakes {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
    };

    static std::shared_ptr<Win32StorageWatcher> MakeWatcher(const std::shared_ptr<Wakes>& wakes)
    {
        // The shared pointer is captured by value, so the counter lives as long as the watcher's
        // callback does, even if the fixture has let go of it.
        return std::make_shared<Win32StorageWatcher>([wakes] {
            std::lock_guard lock(wakes->mutex);
            ++wakes->count;
            wakes->changed.notify_all();
        });
    }

    std::filesystem::path NewFolder(const std::string& name) const
    {
        const std::filesystem::path folder = m_root.Path() / name;
        std::filesystem::create_directory(folder);
        return folder;
    }

    static StorageFolder FolderAt(const std::filesystem::path& path)
    {
        return Tovalin::CreateLocalStorageFolder(path.string());
    }

    // Delivers ready batches, as the event loop does on each wake, until
    // `done` holds or the time is up.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms)
    {
        // The deadline is fixed once, so a steady stream of wakes cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // The count is read before dispatching. A wake that arrives during DispatchPending or
            // done() then makes the counts differ, say 4 against a seen value of 3, and the wait
            // below returns at once. Reading it after dispatching could miss that wake and sleep
            // until the deadline.
            int seen = 0;
            {
                // The lock is released before dispatching, because the wake callback takes the
                // same mutex and could otherwise block against this thread.
                std::lock_guard lock(m_wakes->mutex);
                seen = m_wakes->count;
            }
            if (m_watcher)
                m_watcher->DispatchPending();
            if (done())
                return true;
            std::unique_lock lock(m_wakes->mutex);
            // On timeout the condition gets one last check, without another dispatch, and that
            // answer is returned.
            if (!m_wakes->changed.wait_until(lock, deadline, [&] { return m_wakes->count != seen; }))
                return done();
        }
    }

    // Since the condition never holds, this dispatches on each wake until the time is up. Tests
    // use it to let late batches arrive before checking that there were no more.
    void PumpFor(std::chrono::milliseconds time)
    {
        PumpUntil([] { return false; }, time);
    }

    // Uses EXPECT because a function that returns a value cannot use ASSERT. After a failed
    // registration the test continues with an empty subscription.
    Tovalin::Subscription WatchOrFail(const std::filesystem::path& folder, Recorder& recorder)
    {
        auto result = m_watcher->Watch(FolderAt(folder), recorder.Callback());
        EXPECT_EQ(result.status, StorageStatus::Success) << result.message;
        return result.value ? std::move(*result.value) : Tovalin::Subscription {};
    }

    // Declared first and so destroyed last: the fixture gives up its watcher before the directory
    // object goes.
    TemporaryDirectory m_root;
    std::shared_ptr<Wakes> m_wakes;
    std::shared_ptr<Win32StorageWatcher> m_watcher;
};

TEST_F(StorageWatcherTest, CreatingAFileGivesOneAddedChangeOnceTheBurstHasSettled)
{
    const auto folder = NewFolder("watched");
    Recorder recorder;
    auto subscription = WatchOrFail(folder, recorder);
    EXPECT_TRUE(m_watcher->IsAvailable());

    // Taken before the file is created, so the measured time covers the whole settling delay. A
    // slow machine can only lengthen it, which keeps the lower bound of 20 ms sound.
    const auto start = std::chrono::steady_clock::now();
    TouchFile(folder / "a.txt");
    ASSERT_TRUE(PumpUntil([&] { return !recorder.batches.empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    ASSERT_EQ(recorder.batches.size(), 1u);
    const StorageFolderChangeSet& batch = recorder.batches.front();
    EXPECT_EQ(batch.changes, (ChangeList {WatchedChange(StorageFolderChangeKind::Added, "a.txt")}));
    EXPECT_FALSE(batch.rescanRequired);
    EXPECT_EQ(batch.status, StorageStatus::Success);
    EXPECT_TRUE(batch.message.empty());
}

TEST_F(StorageWatcherTest, ABurstOfChangesArrivesAsTheChangesASubscriberNeeds)
{
    // Lies under the same root but beside the watched folders, so a rename to or from it shows a
    // watcher only one side of the move.
    const std::filesystem::path outside = m_root.Path() / "outside.txt";
    // prepare runs before the watch starts, so its changes are not expected in the result; it may
    // be null. change runs while the folder is watched.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> prepare;
        std::function<void(const std::filesystem::path&)> change;
        ChangeList expected;
    };
    const Case cases[] = {
        {"a rename inside the folder", [](const auto& folder) { TouchFile(folder / "a.txt"); },
            [](const auto& folder) { std::filesystem::rename(folder / "a.txt", folder / "b.txt"); },
            {WatchedChange(StorageFolderChangeKind::Renamed, "b.txt", "a.txt")}},
        {"many writes to one file", [](const auto& folder) { TouchFile(folder / "a.txt"); },
            [](const auto& folder) {
                // Twenty separate writes have to come out as a single Modified entry.
                for (int index = 0; index < 20; ++index)
                    AppendByte(folder / "a.txt");
            },
            {WatchedChange(StorageFolderChangeKind::Modified, "a.txt")}},
        {"a move out of the folder", [](const auto& folder) { TouchFile(folder / "a.txt"); },
            [outside](const auto& folder) { std::filesystem::rename(folder / "a.txt", outside); },
            {WatchedChange(StorageFolderChangeKind::Removed, "a.txt")}},
        {"a move into the folder", [outside](const auto&) { TouchFile(outside); },
            [outside](const auto& folder) { std::filesystem::rename(outside, folder / "in.txt"); },
            {WatchedChange(StorageFolderChangeKind::Added, "in.txt")}},
        {"changes inside a subfolder", [](const auto& folder) { std::filesystem::create_directory(folder / "sub"); },
            [](const auto& folder) {
                // Only direct children are expected to be reported. The marker file gives the pump
                // a batch to wait for; the subfolder change alone would leave it waiting until the
                // timeout.
                TouchFile(folder / "sub" / "inner.txt");
                TouchFile(folder / "marker");
            },
            {WatchedChange(StorageFolderChangeKind::Added, "marker")}},
        {"a file made and removed", nullptr,
            [](const auto& folder) {
                // The two changes do not cancel out: both are expected, in the order they
                // happened.
                TouchFile(folder / "brief");
                std::filesystem::remove(folder / "brief");
            },
            {WatchedChange(StorageFolderChangeKind::Added, "brief"), WatchedChange(StorageFolderChangeKind::Removed, "brief")}},
    };
    int index = 0;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case gets a fresh folder, case1, case2 and so on, so files left by one case cannot
        // show up in the next.
        const auto folder = NewFolder("case" + std::to_string(++index));
        if (testCase.prepare)
            testCase.prepare(folder);
        Recorder recorder;
        auto subscription = WatchOrFail(folder, recorder);
        testCase.change(folder);
        ASSERT_TRUE(PumpUntil([&] { return !recorder.batches.empty(); }));
        // Whatever a slow machine split into a second burst arrives too.
        PumpFor(60ms);
        // Changes from all batches are joined in order, so Added and Removed for one file compare
        // equal whether they came in one batch or in two.
        ChangeList changes;
        for (const StorageFolderChangeSet& batch : recorder.batches) {
            EXPECT_FALSE(batch.rescanRequired);
            changes.insert(changes.end(), batch.changes.begin(), batch.changes.end());
        }
        EXPECT_EQ(changes, testCase.expected);
    }
}

TEST_F(StorageWatcherTest, RegistrationsOfOneFolderShareOneHandleUntilTheLastEnds)
{
    const auto folder = NewFolder("shared");
    const std::filesystem::path link = m_root.Path() / "link";
    std::filesystem::create_directory_symlink(folder, link);
    Recorder first;
    Recorder second;
    auto firstSubscription = WatchOrFail(folder, first);
    // The same directory is reached through a symbolic link and a trailing dot. Sharing one handle
    // therefore has to rest on which folder it is, not on how the path is spelled.
    auto secondSubscription = WatchOrFail(link / ".", second);
    EXPECT_EQ(DescriptorsOpenOn(folder), 1);

    TouchFile(folder / "a");
    ASSERT_TRUE(PumpUntil([&] { return !first.batches.empty() && !second.batches.empty(); }));
    EXPECT_EQ(first.batches.front().changes, second.batches.front().changes);

    firstSubscription.Reset();
    TouchFile(folder / "b");
    ASSERT_TRUE(PumpUntil([&] { return second.batches.size() == 2; }));
    EXPECT_EQ(second.batches.back().changes, (ChangeList {WatchedChange(StorageFolderChangeKind::Added, "b")}));
    // The ended registration still has only its first batch, while the other one received the
    // change to "b" through the handle that stayed open.
    EXPECT_EQ(first.batches.size(), 1u);
    EXPECT_EQ(DescriptorsOpenOn(folder), 1);

    secondSubscription.Reset();
    // The worker closes the handle when the cancelled read comes back.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (DescriptorsOpenOn(folder) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(DescriptorsOpenOn(folder), 0);
    TouchFile(folder / "c");
    PumpFor(60ms);
    EXPECT_EQ(second.batches.size(), 2u);
}

TEST_F(StorageWatcherTest, RefusedRegistrationsReportWhyAndDropTheCallback)
{
    const auto folder = NewFolder("present");
    TouchFile(folder / "file.txt");
    auto turnedFile = std::make_shared<FakeStorageItemHandle>(Tovalin::StorageItemKind::Folder, folder.string());
    const StorageFolder fileFolder(turnedFile);
    // The folder value was built while the handle still reported a folder. Switching the kind
    // afterwards means that Watch is what meets a file.
    turnedFile->kind = Tovalin::StorageItemKind::File;
    const std::string missing = (m_root.Path() / "absent").string();

    struct Case {
        const char* name;
        StorageFolder folder;
        bool withCallback;
        StorageStatus status;
        std::string message;
    };
    // Each row breaks one condition and leaves the others valid, so the exact message shows which
    // check refused it. In the UTF-8 row, 0xC3 starts a two-byte sequence that has no second byte.
    const Case cases[] = {
        {"an empty folder value", StorageFolder {}, true, StorageStatus::NotFound, "The folder capability is invalid."},
        {"an item that is a file", fileFolder, true, StorageStatus::NotFound, "The folder capability is invalid."},
        {"no callback", FolderAt(folder), false, StorageStatus::Failed, "A folder change callback is required."},
        {"no native path",
            StorageFolder(std::make_shared<FakeStorageItemHandle>(Tovalin::StorageItemKind::Folder, std::nullopt)),
            true, StorageStatus::NotSupported, "This folder capability does not expose a watchable native path."},
        {"an empty native path",
            StorageFolder(std::make_shared<FakeStorageItemHandle>(Tovalin::StorageItemKind::Folder, "")), true,
            StorageStatus::NotSupported, "This folder capability does not expose a watchable native path."},
        {"a path that is not UTF-8", Tovalin::CreateLocalStorageFolder(folder.string() + "/\xC3"), true,
            StorageStatus::InvalidArgument, "The folder path is not valid UTF-8."},
        {"a folder that does not exist", Tovalin::CreateLocalStorageFolder(missing), true, StorageStatus::NotFound,
            "CreateFileW: The system cannot find the file specified."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The callback holds a second reference to the token. A count back at 1 after the refusal
        // proves that no copy of the callback survives; in the row without a callback it is 1
        // throughout.
        auto token = std::make_shared<int>(0);
        Win32StorageWatcher::ChangeCallback callback;
        if (testCase.withCallback)
            callback = [token](const StorageFolderChangeSet&) {};
        auto result = m_watcher->Watch(testCase.folder, std::move(callback));
        EXPECT_EQ(result.status, testCase.status);
        EXPECT_EQ(result.message, testCase.message);
        EXPECT_FALSE(result.value);
        EXPECT_EQ(token.use_count(), 1) << "the callback is dropped";
    }
}

TEST_F(StorageWatcherTest, RegistrationOffTheUIThreadIsRefused)
{
    const auto folder = NewFolder("elsewhere");
    Tovalin::StorageResult<Tovalin::Subscription> result;
    // Joined at once, so the result is read only after the other thread has finished writing it.
    std::thread([&] { result = m_watcher->Watch(FolderAt(folder), [](const StorageFolderChangeSet&) {}); }).join();
    EXPECT_EQ(result.status, StorageStatus::Failed);
    EXPECT_EQ(result.message, "Folder watch registration must run on the UI thread.");
    EXPECT_EQ(DescriptorsOpenOn(folder), 0);
}

TEST_F(StorageWatcherTest, ACallbackThatThrowsDoesNotStopDeliveryToTheOthers)
{
    const auto folder = NewFolder("throwing");
    // The exception must be contained inside dispatching; if it escaped, it would pass through
    // PumpUntil and end the test. The second file shows that delivery also continues in later
    // rounds.
    auto throwing = m_watcher->Watch(FolderAt(folder), [](const StorageFolderChangeSet&) {
        throw std::runtime_error("subscriber failure");
    });
    ASSERT_EQ(throwing.status, StorageStatus::Success);
    Recorder recorder;
    auto subscription = WatchOrFail(folder, recorder);
    TouchFile(folder / "a");
    ASSERT_TRUE(PumpUntil([&] { return !recorder.batches.empty(); }));
    TouchFile(folder / "b");
    ASSERT_TRUE(PumpUntil([&] { return recorder.batches.size() == 2; }));
}

TEST_F(StorageWatcherTest, LostChangesAskForARescanAndTheWatchGoesOn)
{
    const auto folder = NewFolder("lossy");
    Recorder recorder;
    auto subscription = WatchOrFail(folder, recorder);
    // Set after registration and used up by the next change: "a" comes as a rescan request with no
    // change list, while "b" is reported normally again. The Success status marks the watch as
    // still running.
    Win32Compat::Testing::LoseNextDirectoryChanges();
    TouchFile(folder / "a");
    ASSERT_TRUE(PumpUntil([&] { return !recorder.batches.empty(); }));
    EXPECT_TRUE(recorder.batches.front().rescanRequired);
    EXPECT_TRUE(recorder.batches.front().changes.empty());
    EXPECT_EQ(recorder.batches.front().status, StorageStatus::Success);

    TouchFile(folder / "b");
    ASSERT_TRUE(PumpUntil([&] { return recorder.batches.size() == 2; }));
    EXPECT_FALSE(recorder.batches.back().rescanRequired);
    EXPECT_EQ(recorder.batches.back().changes, (ChangeList {WatchedChange(StorageFolderChangeKind::Added, "b")}));
}

TEST_F(StorageWatcherTest, RemovingTheFolderEndsEverySubscriptionWithAFailingBatch)
{
    const auto folder = NewFolder("doomed");
    Recorder first;
    Recorder second;
    auto firstSubscription = WatchOrFail(folder, first);
    auto secondSubscription = WatchOrFail(folder, second);
    std::filesystem::remove(folder);
    ASSERT_TRUE(PumpUntil([&] { return !first.batches.empty() && !second.batches.empty(); }));
    // Each subscriber gets exactly one final batch, and here the status is a failure, unlike the
    // rescan request after lost changes.
    for (const Recorder* recorder : {&first, &second}) {
        ASSERT_EQ(recorder->batches.size(), 1u);
        const StorageFolderChangeSet& batch = recorder->batches.front();
        EXPECT_TRUE(batch.rescanRequired);
        EXPECT_EQ(batch.status, StorageStatus::AccessDenied);
        EXPECT_EQ(batch.message, "ReadDirectoryChangesW: Access is denied.");
    }
    // Ending a subscription that its watch already ended does nothing.
    firstSubscription.Reset();
    secondSubscription.Reset();

    // The same path, made again, is watched afresh.
    std::filesystem::create_directory(folder);
    Recorder again;
    auto subscription = WatchOrFail(folder, again);
    TouchFile(folder / "new");
    ASSERT_TRUE(PumpUntil([&] { return !again.batches.empty(); }));
    EXPECT_EQ(again.batches.front().changes, (ChangeList {WatchedChange(StorageFolderChangeKind::Added, "new")}));
}

TEST_F(StorageWatcherTest, DestroyingTheWatcherWithReadsPendingClosesEverythingAtOnce)
{
    const auto first = NewFolder("one");
    const auto second = NewFolder("two");
    Recorder recorder;
    auto firstSubscription = WatchOrFail(first, recorder);
    auto secondSubscription = WatchOrFail(second, recorder);
    TouchFile(first / "pending");
    EXPECT_EQ(DescriptorsOpenOn(first) + DescriptorsOpenOn(second), 2);

    // Nothing was pumped after the file was created, so its change is still undelivered here and
    // must never reach the recorder.
    m_watcher.reset();
    // Checked without polling, unlike the shared-handle test: destroying the watcher has to close
    // the handles before it returns. The subscriptions outlive it, and resetting them afterwards
    // must still work.
    EXPECT_EQ(DescriptorsOpenOn(first) + DescriptorsOpenOn(second), 0);
    firstSubscription.Reset();
    secondSubscription.Reset();
    EXPECT_TRUE(recorder.batches.empty());
}

TEST(StorageWatcherBackend, TheEventLoopDeliversBatchesWhenTheWatcherWakesIt)
{
    TemporaryDirectory root;
    Tovalin::Platform::Win32::Win32PlatformBackend backend;
    const std::shared_ptr<Win32StorageWatcher>& watcher = backend.GetFolderWatcher();
    EXPECT_EQ(backend.GetFolderWatcher(), watcher) << "one watcher for every provider";
    Recorder recorder;
    auto result = watcher->Watch(Tovalin::CreateLocalStorageFolder(root.Path().string()), recorder.Callback());
    ASSERT_EQ(result.status, StorageStatus::Success) << result.message;

    // The change is made on another thread because this one is about to block in the event loop.
    std::thread writer([&] { TouchFile(root.Path() / "from-elsewhere"); });
    // The loop sleeps in its message wait until the watcher's worker wakes it.
    int idleCalls = 0;
    // The first function keeps the loop running while no batch has arrived; the second counts idle
    // passes. A loop that polled instead of sleeping would go far past the limit of 4 checked
    // below.
    backend.RunEventLoop([&] { return recorder.batches.empty(); }, [&] { ++idleCalls; });
    writer.join();
    ASSERT_EQ(recorder.batches.size(), 1u);
    EXPECT_EQ(recorder.batches.front().changes,
        (ChangeList {WatchedChange(StorageFolderChangeKind::Added, "from-elsewhere")}));
    EXPECT_LE(idleCalls, 4) << "an idle loop does not spin";
    // This test does not use the fixture, whose destructor resets this state for the others, so it
    // does so itself.
    Win32Compat::Testing::ResetState();
}

} // namespace
