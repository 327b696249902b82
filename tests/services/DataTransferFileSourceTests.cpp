/*
 * Checks how local paths and refused offers turn into storage items delivered through a
 * dispatcher. Resolve starts the asynchronous request, makes sure nothing arrives inside the call,
 * then pumps the dispatcher until the callback has stored its result. The tests build sources from
 * real files in the fixture's directory and compare status, message and value.
 */
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/services/datatransfer/DataTransferFileSource.h"
#include "tests/runtime/DispatcherPump.h"
#include "tests/services/StorageTestFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

namespace fs = std::filesystem;
using Items = StorageResult<std::vector<StorageItem>>;

class DataTransferFileSourceTest : public StorageTest {
protected:
    std::optional<Items> Resolve(const IDataTransferFileSource& source, std::uint64_t maximum)
    {
        std::optional<Items> answer;
        // The callback writes to a local by reference, so the operation is declared after it and
        // is destroyed first. It also has to stay alive through the pumping below.
        AsyncOperation operation = source.GetStorageItems(m_dispatcher.GetHandle(), maximum,
            [&answer](Items result) { answer = std::move(result); });
        EXPECT_FALSE(answer) << "answered inside the call";
        EXPECT_TRUE(PumpUntil(m_dispatcher, [&] { return answer.has_value(); }));
        return answer;
    }

    Dispatcher m_dispatcher;
};

TEST_F(DataTransferFileSourceTest, LocalPathsBecomeItemsInOrderOnTheDispatcher)
{
    WriteFileText(Path("a.txt"), "");
    fs::create_directory(Path("dir"));
    // The folder comes first although it sorts after a.txt, so a sorted result would fail. Two
    // paths with a maximum of 2 show that the limit is inclusive.
    const auto source = MakeLocalTransferFileSource({Path("dir").native(), Path("a.txt").native()});
    const std::optional<Items> items = Resolve(*source, 2);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->status, StorageStatus::Success);
    ASSERT_EQ(items->value->size(), 2u);
    EXPECT_EQ((*items->value)[0].GetKind(), StorageItemKind::Folder);
    EXPECT_EQ(NativePathOf((*items->value)[1]), Path("a.txt").native());
}

TEST_F(DataTransferFileSourceTest, RefusalsArriveWithoutItems)
{
    WriteFileText(Path("a.txt"), "");
    struct Case {
        std::string label;
        std::shared_ptr<const IDataTransferFileSource> source;
        std::uint64_t maximum;
        StorageStatus status;
        std::string message;
    };
    // A refusal covers the whole request: a.txt exists beside the missing path, yet no partial
    // list is returned. The same path given twice counts as two against a maximum of 1.
    const Case cases[] = {
        {"more paths than allowed", MakeLocalTransferFileSource({Path("a.txt").native(), Path("a.txt").native()}), 1,
            StorageStatus::LimitExceeded, std::make_error_code(std::errc::file_too_large).message()},
        {"a missing path", MakeLocalTransferFileSource({Path("a.txt").native(), Path("gone").native()}), 5,
            StorageStatus::NotFound, std::make_error_code(std::errc::no_such_file_or_directory).message()},
        {"a failed offer", MakeFailedTransferFileSource({StorageStatus::NotSupported, "virtual files"}), 100,
            StorageStatus::NotSupported, "virtual files"},
    };
    for (const Case& c : cases) {
        const std::optional<Items> items = Resolve(*c.source, c.maximum);
        ASSERT_TRUE(items) << c.label;
        EXPECT_EQ(items->status, c.status) << c.label;
        EXPECT_EQ(items->message, c.message) << c.label;
        EXPECT_FALSE(items->value) << c.label;
    }
}

} // namespace
} // namespace Tovalin::Testing
