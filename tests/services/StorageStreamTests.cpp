/*
 * Exercises the storage streams and whole-file byte operations against real files in the test
 * folder. The fixture's helpers turn a path into a handle, open it and hand back the stream, or
 * null after a failed open, so callers check it first. The stream tests cover positioning,
 * buffering and write errors; the others cover refused items, size limits, cancellation and
 * replacement of a whole file. Contents are read back separately to confirm what reached the disk.
 */
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/services/storage/NativeFileStream.h"
#include "tovalin/services/storage/StorageItemWork.h"
#include "tests/services/StorageTestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Tovalin::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Tovalin::Internal;

class StorageStreamTest : public StorageTest {
protected:
    std::shared_ptr<std::istream> OpenRead(const fs::path& path)
    {
        auto result = OpenReadWork(*LocalHandle(path, StorageItemKind::File));
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. On
        // failure the caller receives null.
        EXPECT_EQ(result.status, StorageStatus::Success) << result.message;
        return result.value.value_or(nullptr);
    }

    std::shared_ptr<std::ostream> OpenWrite(const fs::path& path, StorageWriteMode mode)
    {
        auto result = OpenWriteWork(*LocalHandle(path, StorageItemKind::File), mode);
        EXPECT_EQ(result.status, StorageStatus::Success) << result.message;
        return result.value.value_or(nullptr);
    }
};

TEST_F(StorageStreamTest, WriteModesDecideWhereTheBytesGo)
{
    struct Case {
        StorageWriteMode mode;
        std::string expected;
    };
    // Traced from "old-content": Truncate leaves just "new", Overwrite replaces the first three
    // bytes and keeps "-content", and Append adds to the end despite the seek to 0. The cast value
    // 7 behaves like Overwrite.
    const Case cases[] = {
        {StorageWriteMode::Truncate, "new"},
        {StorageWriteMode::Overwrite, "new-content"},
        {StorageWriteMode::Append, "old-contentnew"},
        {static_cast<StorageWriteMode>(7), "new-content"},
    };
    for (const Case& c : cases) {
        // Rewritten for each case, since the previous one changed the contents.
        WriteFileText(Path("file.txt"), "old-content");
        auto stream = OpenWrite(Path("file.txt"), c.mode);
        ASSERT_TRUE(stream);
        // Append ignores the position: every write goes to the end.
        stream->seekp(0);
        *stream << "new";
        stream->flush();
        EXPECT_TRUE(stream->good());
        stream.reset();
        EXPECT_EQ(ReadFileText(Path("file.txt")), c.expected) << static_cast<int>(c.mode);
    }
}

TEST_F(StorageStreamTest, OutputIsWrittenWhenTheStreamIsDroppedWithoutAFlush)
{
    // The large block goes straight to the file, so the buffered "small:" must be written before
    // it or the order would break. ":tail" is left in the buffer for the destructor to write.
    const std::string large(40000, 'L');
    {
        auto stream = OpenWrite(Path("new.bin"), StorageWriteMode::Truncate);
        ASSERT_TRUE(stream);
        *stream << "small:";
        stream->write(large.data(), static_cast<std::streamsize>(large.size())); // bypasses the buffer
        *stream << ":tail";
    }
    EXPECT_EQ(ReadFileText(Path("new.bin")), "small:" + large + ":tail");
}

TEST_F(StorageStreamTest, InputSeeksCountOnlyTheBytesReadNotThoseBuffered)
{
    WriteFileText(Path("twenty.txt"), "0123456789abcdefghij");
    auto stream = OpenRead(Path("twenty.txt"));
    ASSERT_TRUE(stream);
    char head[10];
    stream->read(head, sizeof(head));
    // The stream may have buffered more than the ten bytes asked for; the reported position must
    // still be 10, and the next byte 'a', which is at index 10.
    EXPECT_EQ(stream->tellg(), 10);
    EXPECT_EQ(stream->seekg(0, std::ios::cur).tellg(), 10);
    EXPECT_EQ(stream->get(), 'a');
    // Three back from the end of 20 bytes is index 17, which holds 'h'.
    stream->seekg(-3, std::ios::end);
    EXPECT_EQ(stream->get(), 'h');
    stream->seekg(2);
    std::string rest;
    *stream >> rest;
    EXPECT_EQ(rest, "23456789abcdefghij");
}

TEST_F(StorageStreamTest, WriteFailuresSetTheBadBitAndAFinalFlushFailureIsLost)
{
    // A descriptor open for reading only: every write fails with EBADF.
    const int descriptor = ::open(Path("ro.txt").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    {
        NativeOutputFileStream stream(descriptor);
        // The seven bytes fit in the buffer, so the failure cannot surface until the flush tries
        // to write them.
        stream << "pending";
        EXPECT_TRUE(stream.good()) << "buffered, not written yet";
        stream.flush();
        EXPECT_TRUE(stream.bad());
    }
    const int second = ::open(Path("ro.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(second, 0);
    {
        NativeOutputFileStream stream(second);
        stream << "lost"; // the destructor's flush fails silently, as designed
    }
    EXPECT_EQ(ReadFileText(Path("ro.txt")), "");
}

TEST_F(StorageStreamTest, StreamsRefuseWhatIsNotAFile)
{
    fs::create_directory(Path("folder"));
    fs::create_symlink(Path("target.txt"), Path("link"));
    WriteFileText(Path("target.txt"), "x");
    struct Case {
        fs::path path;
        StorageItemKind kind;
        StorageStatus status;
    };
    // The declared kind matters as well as the path: the same folder gives NotSupported as a
    // Folder and AccessDenied as a File.
    const Case cases[] = {
        {Path("missing.txt"), StorageItemKind::File, StorageStatus::NotFound},
        {Path("folder"), StorageItemKind::Folder, StorageStatus::NotSupported},
        // CreateFileW refuses a directory opened as a file, as Windows does.
        {Path("folder"), StorageItemKind::File, StorageStatus::AccessDenied},
        {Path("link"), StorageItemKind::File, StorageStatus::NotSupported},   // never opened through
        {Path("link"), StorageItemKind::Link, StorageStatus::NotSupported},
    };
    for (const Case& c : cases) {
        auto handle = LocalHandle(c.path, c.kind);
        EXPECT_EQ(OpenReadWork(*handle).status, c.status) << c.path;
        EXPECT_EQ(ReadBytesWork(*handle, 100, {}).status, c.status) << c.path;
        // Opening for writing can create a missing file, so the NotFound row holds for reading
        // only.
        if (c.kind != StorageItemKind::File) {
            EXPECT_EQ(OpenWriteWork(*handle, StorageWriteMode::Truncate).status, c.status) << c.path;
        }
    }
    // A Truncate that followed the link would have emptied the target.
    EXPECT_EQ(ReadFileText(Path("target.txt")), "x");
}

TEST_F(StorageStreamTest, ReadBytesHonoursTheLimit)
{
    struct Case {
        std::size_t size;
        std::uint64_t maximum;
        StorageStatus status;
    };
    // The limit is inclusive: 16384 bytes pass a maximum of 16384, and one byte more is refused.
    // An empty file passes even a maximum of 0.
    const Case cases[] = {
        {0, 0, StorageStatus::Success},
        {16384, 16384, StorageStatus::Success},
        {16385, 16384, StorageStatus::LimitExceeded},
        {200000, 200000, StorageStatus::Success}, // several 64 KiB chunks
    };
    for (const Case& c : cases) {
        const std::string content(c.size, 'b');
        WriteFileText(Path("data.bin"), content);
        auto result = ReadBytesWork(*LocalHandle(Path("data.bin"), StorageItemKind::File), c.maximum, {});
        EXPECT_EQ(result.status, c.status) << c.size;
        if (c.status == StorageStatus::Success) {
            ASSERT_TRUE(result.value);
            EXPECT_EQ(std::string(result.value->begin(), result.value->end()), content);
        } else {
            // An oversized file gives an error and no value, not a shortened one.
            EXPECT_EQ(result.message, std::make_error_code(std::errc::file_too_large).message());
            EXPECT_FALSE(result.value);
        }
    }
}

TEST_F(StorageStreamTest, ReadAndWriteBytesStopWhenCancelled)
{
    WriteFileText(Path("file.txt"), "old");
    const CancelledToken cancelled;
    auto handle = LocalHandle(Path("file.txt"), StorageItemKind::File);
    // The work functions report cancellation by throwing; the pipeline that runs them turns the
    // exception into a Cancelled result.
    EXPECT_THROW(ReadBytesWork(*handle, 100, cancelled.Get()), OperationCancelledException);
    EXPECT_THROW(WriteBytesWork(*handle, {'n'}, cancelled.Get()), OperationCancelledException);
    EXPECT_EQ(ReadFileText(Path("file.txt")), "old");
}

TEST_F(StorageStreamTest, WriteBytesReplacesTheWholeFileOrNothing)
{
    WriteFileText(Path("file.txt"), "old content");
    auto handle = LocalHandle(Path("file.txt"), StorageItemKind::File);
    EXPECT_EQ(WriteBytesWork(*handle, {'n', 'e', 'w'}, {}).status, StorageStatus::Success);
    EXPECT_EQ(ReadFileText(Path("file.txt")), "new");

    // Makes a write fail with ENOSPC. The file must keep "new", which shows that a failed
    // replacement leaves the previous contents whole.
    Win32Compat::Testing::InjectFileError({Win32Compat::FileOperation::Write, ENOSPC, "", 1, 0});
    const StorageOperationResult full = WriteBytesWork(*handle, std::vector<std::uint8_t>(100000, 'x'), {});
    EXPECT_EQ(full.status, StorageStatus::Failed);
    EXPECT_EQ(ReadFileText(Path("file.txt")), "new");

    fs::create_directory(Path("folder"));
    EXPECT_EQ(WriteBytesWork(*LocalHandle(Path("folder"), StorageItemKind::Folder), {'x'}, {}).status,
        StorageStatus::NotSupported);
}

} // namespace
} // namespace Tovalin::Testing
