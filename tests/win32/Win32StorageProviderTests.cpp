/*
 * These tests cover the file and folder pickers, path lookups, known folders, bookmarks and folder
 * watching of a storage provider, against simulated shell dialogs. A picker call only queues a job
 * on the dispatcher; the dialog is shown and the callback runs once the backend's event loop
 * processes that queue. Tests therefore arrange the dialog's answer, start the picker, run the
 * loop until something is delivered, and then inspect the records the simulated dialogs left.
 * Those records and answers are global, so they are taken or reset between cases. The last two
 * tests build their own backend to check how it shares the watcher.
 */
#include "tests/win32/Win32EventLoopTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/win32/Win32StorageProvider.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ShellDialogsTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/services/storage/StorageBookmark.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using Simulated::FileDialogAnswer;
using Simulated::FileDialogAnswerKind;
using Tovalin::AsyncOperation;
using Tovalin::AsyncOperationStatus;
using Tovalin::Dispatcher;
using Tovalin::FileOpenPickerOptions;
using Tovalin::FileSavePickerOptions;
using Tovalin::FolderPickerOptions;
using Tovalin::KnownStorageFolder;
using Tovalin::StorageFile;
using Tovalin::StorageFolder;
using Tovalin::StorageItemKind;
using Tovalin::StoragePickerFileType;
using Tovalin::StoragePickerResult;
using Tovalin::StoragePickerStatus;
using Tovalin::Platform::Win32::Win32PlatformBackend;
using Tovalin::Platform::Win32::Win32StorageProvider;

// Widens byte by byte, which gives the right text for ASCII only.
std::u16string WideOf(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

template <typename Item>
std::vector<std::string> NativePaths(const std::vector<Item>& items)
{
    std::vector<std::string> paths;
    for (const Item& item : items)
        paths.push_back(item.TryGetNativePath().value_or("<none>"));
    return paths;
}

// What reached a picker's callback, and on which thread.
template <typename Item>
struct PickerDelivery {
    std::optional<StoragePickerResult<Item>> result;
    std::thread::id thread;
    // Counts deliveries, so a test can wait for the first and can also check that none came.
    int calls = 0;

    // The callback holds a pointer to this object, which must therefore stay in place until the
    // operation has delivered or can no longer do so.
    std::function<void(StoragePickerResult<Item>)> Callback()
    {
        return [this](StoragePickerResult<Item> delivered) {
            result = std::move(delivered);
            thread = std::this_thread::get_id();
            ++calls;
        };
    }
};

// Builds an accepting answer. An item given with a second value of false is one that has no
// file-system path.
FileDialogAnswer Picking(std::vector<Simulated::FileDialogItem> items)
{
    return {FileDialogAnswerKind::Accept, std::move(items), E_FAIL, {}};
}

FileDialogAnswer Answer(FileDialogAnswerKind kind, HRESULT failure = E_FAIL)
{
    return {kind, {}, failure, {}};
}

// A UI thread as the application runs it: the backend's loop, with the
// dispatcher's queue as its idle work and the backend's wake as its wake.
class Win32StorageProviderTest : public ::testing::Test {
protected:
    // The wake callback links the two members: work posted to the dispatcher, from any thread, has
    // to rouse the backend's loop, which might otherwise sleep on.
    Win32StorageProviderTest()
    {
        Simulated::ResetState();
        m_backend.AttachDispatcher(m_dispatcher.GetHandle());
        m_dispatcher.SetWakeCallback([this] { m_backend.WakeEventLoop(); });
    }

    ~Win32StorageProviderTest() override
    {
        // The callback refers to the fixture, so it is removed before the members go away.
        m_dispatcher.SetWakeCallback({});
        Simulated::ResetState();
    }

    // The last argument is the watcher. Passing null gives a provider that can do everything here
    // except watch folders.
    std::shared_ptr<Win32StorageProvider> MakeProvider(HWND owner = nullptr)
    {
        return std::make_shared<Win32StorageProvider>(m_dispatcher.GetHandle(), owner, nullptr);
    }

    // Runs the UI thread until `done` holds (checked between rounds).
    void RunUntil(const std::function<bool()>& done)
    {
        // Ends the loop if the condition never comes true, turning a hang into a failed
        // expectation.
        Tovalin::Testing::EventLoopWatchdog watchdog;
        // The loop takes a condition for going on, so `done` is negated. Queued dispatcher work
        // runs as the loop's idle step.
        m_backend.RunEventLoop([&] { return !done(); }, [this] { m_dispatcher.ProcessQueue(); });
        EXPECT_FALSE(watchdog.Fired()) << "the loop had to be ended from outside";
    }

    // Runs what is queued now, and what that queues at the same priority.
    void Drain()
    {
        // The marker goes in behind the work already queued, so once it has run, that work has had
        // its turn. Tests use this when they expect nothing to happen and so have no event to wait
        // for.
        bool reached = false;
        m_dispatcher.Post([&] { reached = true; });
        RunUntil([&] { return reached; });
    }

    Win32PlatformBackend m_backend;
    Dispatcher m_dispatcher;
};

TEST_F(Win32StorageProviderTest, EachPickerShowsItsDialogLaterAndDeliversOnTheUiThread)
{
    struct Case {
        const char* name;
        // Receives both deliveries and uses one of them, which lets file and folder pickers share
        // a table.
        std::function<AsyncOperation(Win32StorageProvider&, PickerDelivery<StorageFile>&,
            PickerDelivery<StorageFolder>&)> pick;
        FileDialogAnswer answer;
        bool save;
        FILEOPENDIALOGOPTIONS options;
        std::vector<std::string> expectedPaths;
        StorageItemKind kind;
    };
    // Returns a picker function for the table. The flag is copied into the inner lambda because it
    // is called after this one has returned.
    auto openFiles = [](bool allowMultiple) {
        return [allowMultiple](Win32StorageProvider& provider, PickerDelivery<StorageFile>& files,
                   PickerDelivery<StorageFolder>&) {
            FileOpenPickerOptions options;
            options.allowMultiple = allowMultiple;
            return provider.PickOpenFiles(options, files.Callback());
        };
    };
    auto pickFolders = [](bool allowMultiple) {
        return [allowMultiple](Win32StorageProvider& provider, PickerDelivery<StorageFile>&,
                   PickerDelivery<StorageFolder>& folders) {
            FolderPickerOptions options;
            options.allowMultiple = allowMultiple;
            return provider.PickFolders(options, folders.Callback());
        };
    };
    auto saveFile = [](Win32StorageProvider& provider, PickerDelivery<StorageFile>& files,
                        PickerDelivery<StorageFolder>&) {
        return provider.PickSaveFile(FileSavePickerOptions {}, files.Callback());
    };
    // Allowing several items adds 0x200 and nothing else: 0x1840 becomes 0x1A40 and 0x860 becomes
    // 0xA60. In the second row four items are picked, the one without a path is dropped, and the
    // other three are delivered in order as a success.
    const Case cases[] = {
        {"open one", openFiles(false), Picking({{u"/data/a.png"}}), false, 0x1840, {"/data/a.png"},
            StorageItemKind::File},
        {"open several, one of them outside the file system", openFiles(true),
            Picking({{u"/data/a.png"}, {u"Phone photo", false}, {u"/data/b.png"}, {u"/data/c.png"}}), false, 0x1A40,
            {"/data/a.png", "/data/b.png", "/data/c.png"}, StorageItemKind::File},
        // The saved-to file need not exist yet.
        {"save", saveFile, Picking({{u"/nowhere/new.txt"}}), true, 0x842, {"/nowhere/new.txt"}, StorageItemKind::File},
        {"one folder", pickFolders(false), Picking({{u"/data"}}), false, 0x860, {"/data"}, StorageItemKind::Folder},
        {"several folders", pickFolders(true), Picking({{u"/data"}, {u"/srv"}}), false, 0xA60, {"/data", "/srv"},
            StorageItemKind::Folder},
    };
    const std::thread::id uiThread = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Queued before the picker starts, because the dialog takes its answer when it is shown.
        Simulated::QueueFileDialogAnswer(c.answer);
        auto provider = MakeProvider();
        PickerDelivery<StorageFile> files;
        PickerDelivery<StorageFolder> folders;
        AsyncOperation operation = c.pick(*provider, files, folders);
        EXPECT_TRUE(Simulated::TakeFileDialogRecords().empty()) << "nothing is shown inside the call";
        // Only one of the two counters can rise in a row, so the sum works for both kinds.
        RunUntil([&] { return files.calls + folders.calls > 0; });

        std::vector<Simulated::FileDialogRecord> records = Simulated::TakeFileDialogRecords();
        // Exactly one dialog per request; the assertion also protects the indexing below.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].save, c.save);
        EXPECT_EQ(records[0].options, c.options);
        EXPECT_EQ(records[0].owner, nullptr) << "a provider without a window shows unowned dialogs";
        EXPECT_EQ(operation.GetStatus(), AsyncOperationStatus::Completed);
        if (c.kind == StorageItemKind::Folder) {
            ASSERT_TRUE(folders.result.has_value());
            EXPECT_EQ(folders.result->status, StoragePickerStatus::Success);
            EXPECT_EQ(NativePaths(folders.result->items), c.expectedPaths);
            EXPECT_EQ(folders.thread, uiThread);
            for (const StorageFolder& folder : folders.result->items)
                EXPECT_EQ(folder.GetKind(), StorageItemKind::Folder);
        } else {
            ASSERT_TRUE(files.result.has_value());
            EXPECT_EQ(files.result->status, StoragePickerStatus::Success);
            EXPECT_EQ(NativePaths(files.result->items), c.expectedPaths);
            EXPECT_EQ(files.thread, uiThread);
            for (const StorageFile& file : files.result->items)
                EXPECT_EQ(file.GetKind(), StorageItemKind::File);
        }
    }
}

TEST_F(Win32StorageProviderTest, FileTypesBecomeFiltersWithTheFirstSelected)
{
    using Filters = std::vector<std::u16string>;
    struct Case {
        const char* name;
        std::vector<StoragePickerFileType> fileTypes;
        Filters names;
        Filters patterns;
    };
    // In the first row the empty pattern is dropped and the rest are joined with a semicolon,
    // giving "*.png;*.jpg". A type whose patterns are all empty disappears, and if no type is left
    // the dialog gets no filter at all. MIME types do not reach the dialog.
    const Case cases[] = {
        {"empty patterns are skipped", {{"Images", {"*.png", "", "*.jpg"}, {"image/png"}}}, {u"Images"},
            {u"*.png;*.jpg"}},
        {"an unlabelled type is named by its patterns", {{"", {"*.txt"}, {}}}, {u"*.txt"}, {u"*.txt"}},
        {"a type without patterns is left out", {{"Nothing", {"", ""}, {}}, {"Text", {"*.txt"}, {}}}, {u"Text"},
            {u"*.txt"}},
        {"no entries left, no file types", {{"Nothing", {}, {}}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = MakeProvider();
        PickerDelivery<StorageFile> files;
        FileOpenPickerOptions options;
        options.fileTypes = c.fileTypes;
        AsyncOperation operation = provider->PickOpenFiles(options, files.Callback());
        // No answer is queued in this test. Some delivery is enough, as only the recorded setup is
        // checked.
        RunUntil([&] { return files.calls > 0; });
        std::vector<Simulated::FileDialogRecord> records = Simulated::TakeFileDialogRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].fileTypeNames, c.names);
        EXPECT_EQ(records[0].fileTypePatterns, c.patterns);
        // File dialogs count their filters from 1, so 1 selects the first, and 0 is what remains
        // when none was set.
        EXPECT_EQ(records[0].fileTypeIndex, c.names.empty() ? 0u : 1u);
    }
}

TEST_F(Win32StorageProviderTest, TheSaveDialogGetsTitleNameAndStartFolderButNoDefaultExtension)
{
    Tovalin::Testing::TemporaryDirectory folder;
    const std::string start = folder.Path().string();
    struct Case {
        const char* name;
        StorageFolder startFolder;
        std::optional<std::u16string> defaultFolder;
    };
    // A start folder that no longer exists does not fail the picker; the dialog simply opens
    // without a default folder.
    const Case cases[] = {
        {"existing start folder", Tovalin::CreateLocalStorageFolder(start), WideOf(start)},
        {"start folder that is gone", Tovalin::CreateLocalStorageFolder(start + "/gone"), std::nullopt},
        {"no start folder", StorageFolder(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = MakeProvider();
        PickerDelivery<StorageFile> files;
        FileSavePickerOptions options;
        options.title = "Save the capture";
        options.suggestedFileName = "capture.png";
        options.startFolder = c.startFolder;
        options.fileTypes = {{"PNG image", {"*.png"}, {}}};
        AsyncOperation operation = provider->PickSaveFile(options, files.Callback());
        RunUntil([&] { return files.calls > 0; });
        std::vector<Simulated::FileDialogRecord> records = Simulated::TakeFileDialogRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].title, u"Save the capture");
        EXPECT_EQ(records[0].fileName, u"capture.png");
        // Stays empty although the only file type is "*.png", so the dialog adds no extension to
        // the name the user types.
        EXPECT_EQ(records[0].defaultExtension, u"");
        EXPECT_EQ(records[0].defaultFolder, c.defaultFolder);
        // The start folder is passed as the default folder, not as the forced one. Windows then
        // prefers the folder the user visited last.
        EXPECT_EQ(records[0].folder, std::nullopt);
    }
}

TEST_F(Win32StorageProviderTest, DismissalAndFailuresEndWithoutItems)
{
    // `shown` tells whether a dialog record is expected. `leaveApartment` marks the row whose
    // setup enters a COM apartment that the loop has to leave again.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        StoragePickerStatus status;
        AsyncOperationStatus operationStatus;
        bool shown;
        bool leaveApartment = false;
    };
    // Only a dismissal counts as cancelled. A pick that leaves no item with a path is a failure,
    // not an empty success. A dialog that fails while being shown still leaves a record; one that
    // could not be created does not.
    const Case cases[] = {
        {"dismissed", [] { Simulated::QueueFileDialogAnswer(Answer(FileDialogAnswerKind::Cancel)); },
            StoragePickerStatus::Cancelled, AsyncOperationStatus::Cancelled, true},
        {"dialog cannot be shown",
            [] { Simulated::QueueFileDialogAnswer(Answer(FileDialogAnswerKind::Fail, E_OUTOFMEMORY)); },
            StoragePickerStatus::Failed, AsyncOperationStatus::Failed, true},
        {"dialog cannot be created", [] { Simulated::SetFileDialogCreationFailure(E_FAIL); },
            StoragePickerStatus::Failed, AsyncOperationStatus::Failed, false},
        {"nothing with a file-system path", [] { Simulated::QueueFileDialogAnswer(Picking({{u"Phone", false}})); },
            StoragePickerStatus::Failed, AsyncOperationStatus::Failed, true},
        // The UI thread is in the other kind of apartment already.
        {"COM refuses the apartment", [] { CoInitializeEx(nullptr, COINIT_MULTITHREADED); },
            StoragePickerStatus::Failed, AsyncOperationStatus::Failed, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto provider = MakeProvider();
        PickerDelivery<StorageFile> files;
        AsyncOperation operation = provider->PickOpenFiles(FileOpenPickerOptions {}, files.Callback());
        RunUntil([&] { return files.calls > 0; });
        ASSERT_TRUE(files.result.has_value());
        EXPECT_EQ(files.result->status, c.status);
        EXPECT_TRUE(files.result->items.empty());
        EXPECT_EQ(operation.GetStatus(), c.operationStatus);
        EXPECT_EQ(Simulated::TakeFileDialogRecords().size(), c.shown ? 1u : 0u);
        // Removes answers and creation failures this row left behind, so they cannot affect the
        // next.
        Simulated::ResetShellDialogs();
        if (c.leaveApartment)
            CoUninitialize();
    }
    // The picker balanced its own initialisation each time: the thread is
    // outside any apartment again.
    void* dialog = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, &dialog),
        CO_E_NOTINITIALIZED);
}

TEST_F(Win32StorageProviderTest, AnOwnerWindowOwnsTheDialogAndOneDestroyedMeanwhileFailsIt)
{
    struct Result {
        std::optional<StoragePickerStatus> status;
        std::vector<Simulated::FileDialogRecord> records;
    };
    // Runs one complete pick for the given owner and returns copies of the outcome, as the
    // delivery and the provider end with the call.
    auto pickWith = [this](HWND owner) {
        Simulated::QueueFileDialogAnswer(Picking({{u"/data/a.txt"}}));
        auto provider = MakeProvider(owner);
        PickerDelivery<StorageFile> files;
        AsyncOperation operation = provider->PickOpenFiles(FileOpenPickerOptions {}, files.Callback());
        RunUntil([&] { return files.calls > 0; });
        Result result {files.result ? std::optional(files.result->status) : std::nullopt,
            Simulated::TakeFileDialogRecords()};
        // When the owner is gone no dialog takes the queued answer, so it is removed here.
        Simulated::ResetShellDialogs();
        return result;
    };
    // Declared outside the block so that the handle's value is still at hand after its window has
    // been destroyed.
    HWND owner = nullptr;
    {
        Tovalin::Testing::EventLoopProbeWindow window([](UINT) {});
        owner = window.Handle();
        Result owned = pickWith(owner);
        EXPECT_EQ(owned.status, StoragePickerStatus::Success);
        ASSERT_EQ(owned.records.size(), 1u);
        EXPECT_EQ(owned.records[0].owner, owner);
    }
    // The same handle now names no window. The answer queued for it would have led to success, so
    // the failure comes from the owner check.
    Result orphaned = pickWith(owner);
    EXPECT_EQ(orphaned.status, StoragePickerStatus::Failed);
    EXPECT_TRUE(orphaned.records.empty()) << "no dialog for a window that is gone";
}

TEST_F(Win32StorageProviderTest, CancellingBeforeTheJobRunsShowsNoDialog)
{
    auto provider = MakeProvider();
    PickerDelivery<StorageFile> files;
    AsyncOperation operation = provider->PickOpenFiles(FileOpenPickerOptions {}, files.Callback());
    // The loop has not run since the request, so the job is still waiting in the queue.
    operation.Cancel();
    // Gives the job its chance to run. Waiting for a delivery would not work, as none is expected.
    Drain();
    EXPECT_TRUE(Simulated::TakeFileDialogRecords().empty());
    EXPECT_EQ(files.calls, 0) << "a cancelled operation delivers nothing";
}

TEST_F(Win32StorageProviderTest, CancellingWhileTheDialogIsOpenClosesIt)
{
    auto provider = MakeProvider();
    PickerDelivery<StorageFile> files;
    // Declared before the answer because the hook below cancels through it. It is assigned before
    // the loop runs, hence before the dialog can open.
    AsyncOperation operation;
    bool opened = false;
    FileDialogAnswer stayOpen = Answer(FileDialogAnswerKind::StayOpen);
    // Runs on the UI thread while the dialog is open. The join blocks that thread, so Cancel must
    // return without waiting for the dialog to close; otherwise the two would wait for each other.
    stayOpen.whileOpen = [&] {
        opened = true;
        // From another thread, as a consumer may; the close reaches the
        // dialog through the dispatcher on this thread.
        std::thread([&] { operation.Cancel(); }).join();
    };
    Simulated::QueueFileDialogAnswer(stayOpen);
    operation = provider->PickOpenFiles(FileOpenPickerOptions {}, files.Callback());
    // Both conditions are needed: before the job runs no dialog is open either, and the loop would
    // stop at once.
    RunUntil([&] { return opened && !Simulated::IsFileDialogOpen(); });
    EXPECT_TRUE(opened);
    EXPECT_FALSE(Simulated::IsFileDialogOpen());
    // A late delivery would be queued by now, so the queue is run once more before checking that
    // none came.
    Drain();
    EXPECT_EQ(files.calls, 0);
}

TEST_F(Win32StorageProviderTest, WithoutADispatcherThePickerFailsAtOnce)
{
    auto provider = std::make_shared<Win32StorageProvider>(Tovalin::DispatcherHandle(), nullptr, nullptr);
    PickerDelivery<StorageFile> files;
    AsyncOperation operation = provider->PickOpenFiles(FileOpenPickerOptions {}, files.Callback());
    // Read without running any loop. There is no thread to deliver on, so the status is the only
    // sign of failure and the callback is not called.
    EXPECT_EQ(operation.GetStatus(), AsyncOperationStatus::Failed);
    EXPECT_EQ(files.calls, 0);
    EXPECT_TRUE(Simulated::TakeFileDialogRecords().empty());
}

TEST_F(Win32StorageProviderTest, PickersMayBeRequestedFromAnyThread)
{
    Simulated::QueueFileDialogAnswer(Picking({{u"/data/x.txt"}}));
    auto provider = MakeProvider();
    PickerDelivery<StorageFile> files;
    AsyncOperation operation;
    // The join comes before the loop, so `operation` is fully assigned before this thread goes on.
    // The delivery still belongs to the UI thread, not to the one that asked.
    std::thread([&] { operation = provider->PickOpenFiles(FileOpenPickerOptions {}, files.Callback()); }).join();
    RunUntil([&] { return files.calls > 0; });
    ASSERT_TRUE(files.result.has_value());
    EXPECT_EQ(NativePaths(files.result->items), (std::vector<std::string> {"/data/x.txt"}));
    EXPECT_EQ(files.thread, std::this_thread::get_id());
}

TEST_F(Win32StorageProviderTest, ItemsFromPathsMustBeOfTheirKindNow)
{
    Tovalin::Testing::TemporaryDirectory folder;
    const std::string file = (folder.Path() / "note.txt").string();
    std::ofstream(file) << "x";
    const std::string link = (folder.Path() / "link").string();
    // The link counts as a file because its target is one.
    std::filesystem::create_symlink(file, link);
    const std::string dir = folder.Path().string();
    auto provider = MakeProvider();
    struct Case {
        std::string path;
        bool file;
        bool folder;
    };
    // A path qualifies for at most one kind, and a missing, empty or malformed one for neither.
    // The last row ends in a lone UTF-8 lead byte, which is not valid text.
    const Case cases[] = {
        {file, true, false},
        {link, true, false},
        {dir, false, true},
        {dir + "/missing", false, false},
        {"", false, false},
        {dir + "/\xC3", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<StorageFile> asFile = provider->TryGetFileFromPath(c.path);
        std::optional<StorageFolder> asFolder = provider->TryGetFolderFromPath(c.path);
        EXPECT_EQ(asFile.has_value(), c.file);
        EXPECT_EQ(asFolder.has_value(), c.folder);
        if (asFile) {
            // The path comes back as it was given; for the link this means the link's own path,
            // not the target's.
            EXPECT_EQ(asFile->TryGetNativePath(), c.path);
        }
        if (asFolder) {
            EXPECT_EQ(asFolder->TryGetNativePath(), c.path);
        }
    }
}

TEST_F(Win32StorageProviderTest, KnownFoldersMustExistAndScreenshotsFallBackToPictures)
{
    Tovalin::Testing::TemporaryDirectory home;
    const std::filesystem::path root = home.Path();
    std::filesystem::create_directories(root / ".config");
    // Only the folders created here exist below the roots, so the lookups cannot find the real
    // user's folders.
    Simulated::SetKnownFolderRoots(WideOf(root.string()), WideOf((root / ".config").string()));
    std::filesystem::create_directories(root / "Pictures");
    std::filesystem::create_directories(root / "Documents");
    auto provider = MakeProvider();
    struct Case {
        std::int32_t code;
        std::optional<std::string> expected;
    };
    // Codes 4 and 7 both lead to Pictures for now, since no Screenshots folder has been made. A
    // folder that does not exist gives nothing, and so do codes 8 and -1.
    const Case withoutScreenshots[] = {
        {1, (root / "Documents").string()},
        {2, std::nullopt}, // Downloads was never made
        {4, (root / "Pictures").string()},
        {6, root.string()},
        {7, (root / "Pictures").string()},
        {8, std::nullopt},
        {-1, std::nullopt},
    };
    for (const Case& c : withoutScreenshots) {
        std::optional<StorageFolder> folder = provider->TryGetKnownFolder(static_cast<KnownStorageFolder>(c.code));
        EXPECT_EQ(folder ? folder->TryGetNativePath() : std::nullopt, c.expected) << c.code;
    }
    // The same provider finds the folder as soon as it exists, so folders are looked up on each
    // call and not remembered.
    std::filesystem::create_directories(root / "Pictures" / "Screenshots");
    std::optional<StorageFolder> screenshots = provider->TryGetKnownFolder(KnownStorageFolder::Screenshots);
    ASSERT_TRUE(screenshots.has_value());
    EXPECT_EQ(screenshots->TryGetNativePath(), (root / "Pictures" / "Screenshots").string());
}

TEST_F(Win32StorageProviderTest, WatchingNeedsAnAvailableWatcher)
{
    // This provider has no watcher, so availability is 3, and trying anyway gives a failure with a
    // message and no subscription.
    auto provider = MakeProvider();
    EXPECT_EQ(provider->GetFolderWatchAvailability(), 3);
    bool called = false;
    Tovalin::StorageResult<Tovalin::Subscription> watch = provider->WatchFolder(
        Tovalin::CreateLocalStorageFolder("/tmp"), [&](const Tovalin::StorageFolderChangeSet&) { called = true; });
    EXPECT_EQ(watch.status, Tovalin::StorageStatus::Failed);
    EXPECT_EQ(watch.message, "The Windows storage watcher is unavailable.");
    EXPECT_FALSE(watch.value.has_value());
    EXPECT_FALSE(called);
    // With no access restrictions there are no grants to list or to have left.
    EXPECT_EQ(provider->GetAccessRestrictions(), 0);
    EXPECT_TRUE(provider->GetGrantedFolders().empty());
    EXPECT_EQ(provider->GetRemainingAccessGrants(), 0);
}

TEST_F(Win32StorageProviderTest, CapabilityTokensResolveThroughTheGivenDispatcher)
{
    Tovalin::Testing::TemporaryDirectory folder;
    const std::string file = (folder.Path() / "kept.txt").string();
    std::ofstream(file) << "x";
    auto provider = MakeProvider();
    struct Case {
        std::vector<std::uint8_t> token;
        Tovalin::StorageStatus status;
    };
    // The second token names an existing file but claims it is a folder, so it resolves to
    // NotFound. Three arbitrary bytes are no token at all and give InvalidArgument.
    const Case cases[] = {
        {Tovalin::MakeStorageBookmark(file, StorageItemKind::File).bytes, Tovalin::StorageStatus::Success},
        {Tovalin::MakeStorageBookmark(file, StorageItemKind::Folder).bytes, Tovalin::StorageStatus::NotFound},
        {{1, 2, 3}, Tovalin::StorageStatus::InvalidArgument},
    };
    for (const Case& c : cases) {
        std::optional<Tovalin::StorageResult<Tovalin::StorageItem>> resolved;
        AsyncOperation operation = provider->ResolveCapabilityToken(m_dispatcher.GetHandle(), c.token,
            [&](Tovalin::StorageResult<Tovalin::StorageItem> result) { resolved = std::move(result); });
        // Even a refused token is answered through the dispatcher, so the loop has to run in every
        // row.
        RunUntil([&] { return resolved.has_value(); });
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(resolved->status, c.status);
        if (c.status == Tovalin::StorageStatus::Success) {
            EXPECT_EQ(resolved->value->TryGetNativePath(), file);
        }
    }
}

} // namespace

namespace {

TEST(Win32PlatformBackendStorage, EachRequestGetsANewProviderSharingOneWatcher)
{
    Win32PlatformBackend backend;
    // The backend returns the interface; the cast is needed to reach GetWatcher.
    auto first = std::dynamic_pointer_cast<Win32StorageProvider>(backend.GetStorageProvider(nullptr));
    auto second = std::dynamic_pointer_cast<Win32StorageProvider>(backend.GetStorageProvider(nullptr));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    ASSERT_NE(first->GetWatcher(), nullptr);
    // Providers are separate, but the watcher must be the same object, so that all watches of a
    // backend go through one place.
    EXPECT_EQ(first->GetWatcher(), second->GetWatcher());
}

TEST(Win32PlatformBackendStorage, WatchingIsForwardedToTheSharedWatcher)
{
    // There is no fixture here, so the simulated state is reset by hand at the start and at the
    // end.
    Simulated::ResetState();
    Win32PlatformBackend backend;
    Dispatcher dispatcher;
    backend.AttachDispatcher(dispatcher.GetHandle());
    std::shared_ptr<Tovalin::IStorageProvider> provider = backend.GetStorageProvider(nullptr);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetFolderWatchAvailability(), 0);

    Tovalin::Testing::TemporaryDirectory folder;
    Tovalin::StorageResult<Tovalin::Subscription> missing = provider->WatchFolder(
        Tovalin::CreateLocalStorageFolder((folder.Path() / "gone").string()),
        [](const Tovalin::StorageFolderChangeSet&) {});
    EXPECT_EQ(missing.status, Tovalin::StorageStatus::NotFound);
    // Searching at position 0 only makes this a test for the beginning of the message. The text
    // after the prefix is left open.
    EXPECT_EQ(missing.message.rfind("CreateFileW: ", 0), 0u) << missing.message;

    // Declared before the subscription, so it is destroyed after it and the handler's reference
    // stays valid.
    std::vector<Tovalin::StorageFolderChange> changes;
    Tovalin::StorageResult<Tovalin::Subscription> watch = provider->WatchFolder(
        Tovalin::CreateLocalStorageFolder(folder.Path().string()),
        [&](const Tovalin::StorageFolderChangeSet& batch) {
            // Appends, because changes can arrive in more than one batch.
            changes.insert(changes.end(), batch.changes.begin(), batch.changes.end());
        });
    ASSERT_EQ(watch.status, Tovalin::StorageStatus::Success) << watch.message;
    // Written only once the watch is in place, as a file made earlier would not be reported as a
    // change.
    std::ofstream(folder.Path() / "new.txt") << "x";
    Tovalin::Testing::EventLoopWatchdog watchdog;
    // Keeps going while no change has come; the handler fills the list from within ProcessQueue.
    backend.RunEventLoop([&] { return changes.empty(); }, [&] { dispatcher.ProcessQueue(); });
    EXPECT_FALSE(watchdog.Fired());
    ASSERT_FALSE(changes.empty());
    // Reported relative to the watched folder, not as a full path.
    EXPECT_EQ(changes.front().path, "new.txt");
    Simulated::ResetState();
}

} // namespace
