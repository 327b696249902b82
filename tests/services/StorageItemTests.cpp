/*
 * Checks what callers of storage items see: the rules for names and URIs, the value classes over a
 * handle, and the asynchronous operations. Asynchronous tests mostly go through Await, which
 * starts an operation and pumps the dispatcher until its callback has run. BlockedQueue occupies a
 * queue's worker so that lanes and capacity can be observed without depending on timing. The
 * bookmark tests build tokens by hand from Magic, a kind byte and a path, then compare them with
 * created ones or open them.
 */
#include "tovalin/services/storage/LocalStorageItemHandle.h"
#include "tovalin/services/storage/StorageBookmark.h"
#include "tovalin/services/storage/StorageItemNames.h"
#include "tovalin/services/storage/StoragePipeline.h"

#include "tests/runtime/DispatcherPump.h"
#include "tests/services/StorageTestFiles.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeStorageItemHandle.h"

#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Tovalin::Testing {
namespace {

namespace fs = std::filesystem;

// 0xC3 opens a two-byte sequence, but the parenthesis after it is not a continuation byte, so the
// text is not valid UTF-8.
const std::string InvalidUtf8 = "bad\xC3(name";

TEST(StorageItemNames, ValidNamesFollowWindowsRules)
{
    struct Case {
        std::string name;
        bool valid;
    };
    // Device names are compared without regard to case and up to the dot, so "Nul" and "com1.log"
    // are refused. COM10, LPT0 and console pass because the whole base name has to match. Other
    // refusals are separators, control characters, the characters Windows reserves, a trailing dot
    // and a name that is only a space.
    const Case cases[] = {
        {"a.txt", true},
        {"COM10", true},
        {"\xC3\xA9.txt", true},
        {".hidden", true},
        {"LPT0", true},
        {"console", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a.", false},
        {" ", false},
        {"x:y", false},
        {"C:", false},
        {"LPT9", false},
        {"com1.log", false},
        {"aux.txt", false},
        {"Nul", false},
        {"a/b", false},
        {"a\\b", false},
        {"\\\\server", false},
        {std::string("a\0b", 3), false},
        {"tab\there", false},
        {"what?", false},
        {"star*", false},
        {"pipe|", false},
        {"<angle>", false},
        {"\"quoted\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidStorageItemName(c.name), c.valid);
    }
}

TEST(StorageItemNames, DisplayNameIsTheLastComponentOrTheRoot)
{
    struct Case {
        std::string path;
        std::string name;
    };
    // A path that ends in a separator has no last component, so the name falls back to the start
    // of the path: "C:\Notes\" gives "C:" and not "Notes". For a network share that start is the
    // server part.
    const Case cases[] = {
        {"C:\\Notes\\a.txt", "a.txt"},
        {"C:\\Notes\\", "C:"},
        {"C:\\", "C:"},
        {"C:", "C:"},
        {"\\\\server\\share\\", "\\\\server"},
        {"\\\\server\\share\\x", "x"},
        {"/home/user/notes.txt", "notes.txt"},
        {"/", "/"},
        {"\\", "\\"},
        {"relative", "relative"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ItemDisplayName(c.path), c.name);
    }
    EXPECT_THROW(ItemDisplayName(InvalidUtf8), std::system_error);
}

TEST(StorageItemNames, FileUrisEscapeAllButUnreservedBytes)
{
    struct Case {
        std::string path;
        std::string uri;
    };
    const Case cases[] = {
        {"C:\\a b\\\xC3\xBC.txt", "file://C:/a%20b/%C3%BC.txt"},
        {"C:\\My Notes\\\xC3\xA4.txt", "file://C:/My%20Notes/%C3%A4.txt"},
        {"/tmp/a-b.c_d~e:f", "file:///tmp/a-b.c_d~e:f"},
        {"/x/%#?", "file:///x/%25%23%3F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MakeFileUri(c.path), c.uri);
        EXPECT_EQ(MakeLocalStorageItem(c.path, StorageItemKind::File).Handle()->GetUri(), c.uri);
    }
    EXPECT_THROW(MakeFileUri(InvalidUtf8), std::system_error);
    EXPECT_THROW(MakeLocalStorageItem(InvalidUtf8, StorageItemKind::File).GetName(), std::system_error);
}

TEST(StorageItem, ValueClassesCheckTheHandlesKind)
{
    const StorageItem link = MakeLocalStorageItem("/x/link", StorageItemKind::Link);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { StorageFolder folder(link.Handle()); }),
        "StorageFolder requires a provider handle whose kind is Folder.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { StorageFile file(link.Handle()); }),
        "StorageFile requires a provider handle whose kind is File.");

    // Creating the item succeeds although no such file exists: kind, name and path come only from
    // the arguments.
    const StorageFile missing = CreateLocalStorageFile("/no/such/file.txt");
    EXPECT_EQ(missing.GetKind(), StorageItemKind::File) << "the kind is the caller's word";
    EXPECT_EQ(missing.GetName(), "file.txt");
    EXPECT_EQ(missing.TryGetNativePath(), "/no/such/file.txt");
    EXPECT_EQ(CreateLocalStorageFolder("/x").GetKind(), StorageItemKind::Folder);

    // A null handle is accepted and makes an empty item, unlike a handle of the wrong kind. Its
    // name is blank and its path absent, but asking for its kind throws because there is none to
    // give.
    const StorageFile empty(nullptr);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetName(), "");
    EXPECT_FALSE(empty.TryGetNativePath());
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { (void)empty.GetKind(); }), "The storage capability is empty.");
}

TEST(StorageItem, HandleOutsideASharedPointerRefusesToStartWork)
{
    // Queued work has to keep its handle alive through a shared_ptr. An object on the stack has no
    // such owner, so the call throws instead of starting work that could outlive it.
    LocalStorageItemHandle unowned("/x/a.txt", StorageItemKind::File);
    Dispatcher dispatcher;
    EXPECT_THROW(unowned.GetProperties(dispatcher.GetHandle(), {}), std::bad_weak_ptr);
    EXPECT_THROW(unowned.ResolveLinkTarget(dispatcher.GetHandle(), {}), std::bad_weak_ptr);
    EXPECT_EQ(unowned.GetName(), "a.txt") << "synchronous operations need no owner";
}

class StorageItemFrontTest : public StorageTest {
protected:
    // Starts an operation and returns its answer, pumping the dispatcher while it waits. Callers
    // must name R, since it cannot be deduced from a lambda passed as a std::function.
    template <typename R>
    R Await(const std::function<AsyncOperation(std::function<void(R)>)>& start)
    {
        std::optional<R> result;
        // True only while start is running. The callback copies it, so an answer delivered before
        // the call has returned is recorded and reported below.
        bool insideCall = true;
        bool answeredInside = false;
        AsyncOperation operation = start([&](R answer) {
            answeredInside = insideCall;
            result = std::move(answer);
        });
        insideCall = false;
        EXPECT_TRUE(PumpUntil(m_dispatcher, [&] { return result.has_value(); }));
        EXPECT_FALSE(answeredInside) << "answers never come inside the call";
        if (result)
            return std::move(*result);
        R unanswered {};
        unanswered.status = StorageStatus::Failed;
        unanswered.message = "<no answer>";
        return unanswered;
    }

    Dispatcher m_dispatcher;
};

TEST_F(StorageItemFrontTest, FrontsAnswerRefusalsWithoutQueueing)
{
    using ItemResult = StorageResult<StorageItem>;
    // No a.txt is created, so these refusals cannot depend on anything found on disk.
    const StorageItem file = MakeLocalStorageItem(Path("a.txt").native(), StorageItemKind::File);
    const auto handle = file.Handle();
    const DispatcherHandle dispatcher = m_dispatcher.GetHandle();

    ItemResult notLink = Await<ItemResult>([&](auto callback) { return handle->ResolveLinkTarget(dispatcher, callback); });
    EXPECT_EQ(notLink.status, StorageStatus::NotSupported);
    EXPECT_EQ(notLink.message, "ResolveLinkTarget is not supported by this storage provider.");
    EXPECT_FALSE(notLink.value);

    // An empty destination has a message of its own, so a caller can tell it from an empty source,
    // which the next two calls check.
    ItemResult emptyDestination = Await<ItemResult>(
        [&](auto callback) { return handle->Transfer(dispatcher, StorageFolder(), {}, {}, callback); });
    EXPECT_EQ(emptyDestination.status, StorageStatus::Failed);
    EXPECT_EQ(emptyDestination.message, "The destination storage capability is empty.");

    StorageResult<std::vector<std::uint8_t>> emptyRead = Await<StorageResult<std::vector<std::uint8_t>>>(
        [&](auto callback) { return StorageFile().ReadBytes(dispatcher, {}, callback); });
    EXPECT_EQ(emptyRead.status, StorageStatus::Failed);
    EXPECT_EQ(emptyRead.message, "The storage capability is empty.");
    EXPECT_FALSE(emptyRead.value);

    StorageOperationResult emptyWrite = Await<StorageOperationResult>(
        [&](auto callback) { return StorageFile().WriteBytes(dispatcher, {1, 2}, 1, callback); });
    EXPECT_EQ(emptyWrite.status, StorageStatus::Failed);
    EXPECT_EQ(emptyWrite.message, "The storage capability is empty.");
}

TEST_F(StorageItemFrontTest, TransferRefusesAnotherProvidersFolder)
{
    const auto handle = MakeLocalStorageItem(Path("a.txt").native(), StorageItemKind::File).Handle();
    // Another provider's folder: the transfer front refuses it.
    const StorageFolder foreign(
        std::make_shared<FakeStorageItemHandle>(StorageItemKind::Folder, std::nullopt));
    auto result = Await<StorageResult<StorageItem>>(
        [&](auto callback) { return handle->Transfer(m_dispatcher.GetHandle(), foreign, {}, {}, callback); });
    // NotSupported, where an empty destination gives Failed: this folder has a handle, but one of
    // another type.
    EXPECT_EQ(result.status, StorageStatus::NotSupported);
    EXPECT_EQ(result.message, "The destination belongs to a different storage provider.");
    EXPECT_FALSE(result.value);
}

TEST_F(StorageItemFrontTest, RenameMovesEveryCopyOfTheItem)
{
    WriteFileText(Path("old.txt"), "x");
    const StorageItem item = MakeLocalStorageItem(Path("old.txt").native(), StorageItemKind::File);
    const StorageItem copy = item;
    // Same path but a handle of its own, whereas the copy shares the item's handle. After the
    // rename this one still names old.txt, which no longer exists.
    const StorageItem separate = MakeLocalStorageItem(Path("old.txt").native(), StorageItemKind::File);
    auto renamed = Await<StorageResult<StorageItem>>(
        [&](auto callback) { return item.Handle()->Rename(m_dispatcher.GetHandle(), "new.txt", callback); });
    ASSERT_EQ(renamed.status, StorageStatus::Success) << renamed.message;
    EXPECT_EQ(copy.TryGetNativePath(), Path("new.txt").native());
    EXPECT_EQ(copy.GetName(), "new.txt");
    EXPECT_EQ(separate.TryGetNativePath(), Path("old.txt").native()) << "other handles are not updated";
}

TEST_F(StorageItemFrontTest, FirstDiskOperationOnAMissingItemReportsNotFound)
{
    // Creating the item does not touch the disk, so the missing file shows up only in the answer
    // to the first operation.
    const StorageFile missing = CreateLocalStorageFile(Path("absent.txt").native());
    auto result = Await<StorageResult<StorageItemProperties>>(
        [&](auto callback) { return missing.Handle()->GetProperties(m_dispatcher.GetHandle(), callback); });
    EXPECT_EQ(result.status, StorageStatus::NotFound);
}

// Keeps a queue's single worker busy until released.
class BlockedQueue {
public:
    BlockedQueue(WorkQueue& queue, const DispatcherHandle& dispatcher)
    {
        // Shared with the work, which may still be leaving wait() after this object is gone.
        m_operation = Internal::PostStorageWork<StorageOperationResult>(queue, dispatcher,
            [latches = m_latches](const CancellationToken&) {
                // Tells the constructor that the worker has picked up this item, then holds the
                // worker until the destructor lets go.
                latches->started.count_down();
                latches->release.wait();
                return StorageOperationResult::Succeeded();
            },
            {});
        // Without this wait the blocking item might still sit in the queue and take up one of its
        // places, and the number of writes that fit behind it would depend on timing.
        m_latches->started.wait();
    }
    // The body runs before the members are destroyed, so the worker is released before m_operation
    // goes. A test that leaves its scope early through an assertion frees the worker in the same
    // way.
    ~BlockedQueue() { m_latches->release.count_down(); }

private:
    struct Latches {
        std::latch started {1};
        std::latch release {1};
    };
    std::shared_ptr<Latches> m_latches = std::make_shared<Latches>();
    AsyncOperation m_operation;
};

TEST_F(StorageItemFrontTest, TheLanePicksTheBytesQueue)
{
    const StorageFile file = CreateLocalStorageFile(Path("a.bin").native());
    const DispatcherHandle dispatcher = m_dispatcher.GetHandle();
    // Sized once, because the callbacks write into it by index while others are still pending.
    std::vector<std::optional<StorageOperationResult>> results(4);
    std::vector<AsyncOperation> operations;
    {
        // The inner scope ends the block: the destructor frees the worker, and only then can the
        // second wait below succeed.
        BlockedQueue blocked(Internal::StorageWriteBytesQueue(), dispatcher);
        // With the worker held, writes 0 and 1 fill the two places and write 2 is refused. That
        // refusal is why results[2] can arrive while results[0] is still empty.
        for (std::size_t index = 0; index < 3; ++index) {
            operations.push_back(file.WriteBytes(dispatcher, {std::uint8_t(index)}, 1,
                [&results, index](StorageOperationResult result) { results[index] = std::move(result); }));
        }
        // Lane 0 goes to another queue, so this write finishes although the lane 1 worker is held.
        operations.push_back(file.WriteBytes(dispatcher, {9}, 0,
            [&results](StorageOperationResult result) { results[3] = std::move(result); }));
        ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return results[2] && results[3]; }));
        EXPECT_FALSE(results[0]) << "lane 1 waits behind the blocked write-bytes worker";
        EXPECT_EQ(results[2]->status, StorageStatus::LimitExceeded) << "the write-bytes queue holds two";
        EXPECT_EQ(results[2]->message, "The storage work queue has no available capacity.");
        EXPECT_EQ(results[3]->status, StorageStatus::Success) << "lane 0 runs on the bytes queue";
    }
    ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return results[0] && results[1]; }));
    EXPECT_EQ(results[1]->status, StorageStatus::Success);
    // Lane 0 wrote 9 while the others waited, then came 0 and finally 1. A single byte of value 1
    // shows both the order and that each write replaces the whole file.
    EXPECT_EQ(ReadFileText(Path("a.bin")), std::string(1, '\1')) << "same-lane writes run in call order";
}

using Bytes = std::vector<std::uint8_t>;

// Copies by length, so zero bytes inside the text are kept. The tokens depend on this for the end
// of the header and for the kind byte of a file.
Bytes Token(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The explicit length keeps the closing zero, which a plain C string conversion would drop: 23
// characters and the zero make 24 bytes.
const std::string Magic("Tovalin.LocalStorage.v2\0", 24);

TEST_F(StorageItemFrontTest, BookmarksRestoreTheItemTheyName)
{
    WriteFileText(Path("a.txt"), "x");
    const StorageItem file = MakeLocalStorageItem(Path("a.txt").native(), StorageItemKind::File);
    auto first = Await<StorageResult<StorageBookmark>>(
        [&](auto callback) { return file.Handle()->CreateBookmark(m_dispatcher.GetHandle(), callback); });
    auto second = Await<StorageResult<StorageBookmark>>(
        [&](auto callback) { return file.Handle()->CreateBookmark(m_dispatcher.GetHandle(), callback); });
    ASSERT_EQ(first.status, StorageStatus::Success);
    // A token is the 24-byte header, one kind byte, here 0 for a file, and then the path. It holds
    // nothing that varies between calls, so the second token must be equal to the first.
    EXPECT_EQ(first.value->bytes, Token(Magic + '\0' + Path("a.txt").native()));
    EXPECT_EQ(first.value->bytes, second.value->bytes);

    auto restored = Await<StorageResult<StorageItem>>(
        [&](auto callback) { return OpenBookmark(m_dispatcher.GetHandle(), first.value->bytes, callback); });
    ASSERT_EQ(restored.status, StorageStatus::Success) << restored.message;
    EXPECT_EQ(restored.value->GetKind(), StorageItemKind::File);
    EXPECT_EQ(restored.value->TryGetNativePath(), Path("a.txt").native());

    auto unnamed = MakeLocalStorageItem("", StorageItemKind::File);
    auto emptyPath = Await<StorageResult<StorageBookmark>>(
        [&](auto callback) { return unnamed.Handle()->CreateBookmark(m_dispatcher.GetHandle(), callback); });
    ASSERT_EQ(emptyPath.status, StorageStatus::Success) << "making a token never looks at the path";
    // The header's 24 bytes and the kind byte, with no path after them.
    EXPECT_EQ(emptyPath.value->bytes.size(), 25u);
}

TEST_F(StorageItemFrontTest, BookmarksCheckTheirFormAndWhatIsOnDisk)
{
    WriteFileText(Path("file"), "x");
    fs::create_directory(Path("dir"));
    // The target is never created, so this link can only be opened by looking at the link itself.
    fs::create_symlink(Path("missing-target"), Path("dangling"));
    const std::string invalid = std::make_error_code(std::errc::invalid_argument).message();
    const std::string missing = std::make_error_code(std::errc::no_such_file_or_directory).message();
    struct Case {
        const char* name;
        Bytes token;
        StorageStatus status;
        std::string message;
    };
    // The kind bytes used here are 0 for a file, 1 for a folder and 2 for a link. Errors of form
    // give InvalidArgument, such as a token shorter than the header, an X at index 23 where the
    // zero belongs, or no path after the kind byte. An item of another kind counts as gone and
    // gives NotFound, while GetPropertiesWork reports such a mismatch as InvalidArgument. Text
    // that is not UTF-8 throws inside the work, and the pipeline turns that into Failed.
    const Case cases[] = {
        {"empty path", Token(Magic + '\0'), StorageStatus::InvalidArgument, invalid},
        {"ten bytes", Token("Tovalin.Lo"), StorageStatus::InvalidArgument, invalid},
        {"byte 23 not zero", Token(std::string("Tovalin.LocalStorage.v2X\0a", 26)), StorageStatus::InvalidArgument,
            invalid},
        {"kind above 3", Token(Magic + '\4' + Path("file").native()), StorageStatus::InvalidArgument, invalid},
        {"gone", Token(Magic + '\0' + Path("absent").native()), StorageStatus::NotFound, missing},
        {"a folder where a file was", Token(Magic + '\0' + Path("dir").native()), StorageStatus::NotFound, missing},
        {"a dangling link is still a link", Token(Magic + '\2' + Path("dangling").native()), StorageStatus::Success,
            ""},
        {"a folder", Token(Magic + '\1' + Path("dir").native()), StorageStatus::Success, ""},
        // The system would read these paths only up to the NUL.
        {"a NUL inside the name", Token(Magic + '\0' + Path("file").native() + std::string(1, '\0') + ".png"),
            StorageStatus::InvalidArgument, invalid},
        {"a NUL before a climb out", Token(Magic + '\1' + Path("dir").native() + std::string(1, '\0') + "/../file"),
            StorageStatus::InvalidArgument, invalid},
        {"not UTF-8", Token(Magic + '\0' + InvalidUtf8), StorageStatus::Failed,
            "The storage operation failed with an exception."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = Await<StorageResult<StorageItem>>(
            [&](auto callback) { return OpenBookmark(m_dispatcher.GetHandle(), c.token, callback); });
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.value.has_value(), c.status == StorageStatus::Success);
    }

    // Armed only after the table, where a case whose path contains "file" could have used up the
    // single failure. The file exists and the token is well formed, so AccessDenied can only come
    // from the injected error.
    Win32Compat::Testing::InjectFileError({Win32Compat::FileOperation::QueryStatus, EACCES, "file", 1, 0});
    auto denied = Await<StorageResult<StorageItem>>([&](auto callback) {
        return OpenBookmark(m_dispatcher.GetHandle(), Token(Magic + '\0' + Path("file").native()), callback);
    });
    EXPECT_EQ(denied.status, StorageStatus::AccessDenied);
}

} // namespace
} // namespace Tovalin::Testing
