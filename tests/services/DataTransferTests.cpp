/*
 * Pins down the rules of the transfer payload and its format identifiers. A payload maps formats
 * to values, where a format is told apart by its value kind as well as its name, and a mismatch
 * throws before anything is stored. Formats convert to and from system names with a shared prefix.
 * Offered files go through GetNativeFilePaths, whose status ExportNativeFiles turns into a numeric
 * code and message.
 */
#include "tovalin/services/datatransfer/DataTransfer.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Tovalin::DataFormat;
using Tovalin::DataFormatKind;
using Tovalin::DataFormatValueKind;
using Tovalin::DataTransfer;
using Tovalin::StorageStatus;
using Tovalin::Testing::ExceptionMessageOf;

const std::string ValueKindMismatch = "Data format value kind does not match the supplied payload.";
constexpr std::string_view Prefix = "Tovalin.Application.";

// Setting text again keeps its first place in the format order, so the list stays Text, Png rather
// than Png, Text. A format that was not set reads as nullopt instead of throwing.
TEST(DataTransfer, ReplacesAValueInPlaceAndKeepsOldReadersUnchanged)
{
    DataTransfer payload;
    payload.SetText("first");
    payload.SetBytes(DataFormat::Png(), { 1, 2 });
    payload.SetText("second");
    EXPECT_EQ(payload.Formats(), (std::vector<DataFormat> { DataFormat::Text(), DataFormat::Png() }));
    EXPECT_EQ(payload.GetText(), "second");
    EXPECT_EQ(payload.GetBytes(DataFormat::Png()), (std::vector<std::uint8_t> { 1, 2 }));
    EXPECT_EQ(payload.GetHtml(), std::nullopt);
    EXPECT_TRUE(payload.ContainsText());
    EXPECT_FALSE(payload.ContainsFiles());

    // A String format named "Files" is another format than the standard one.
    const DataFormat stringFiles(DataFormatKind::Standard, DataFormatValueKind::String, "Files");
    payload.SetString(stringFiles, "x");
    EXPECT_FALSE(payload.ContainsFiles());
}

TEST(DataTransfer, RefusesAWrongValueKindWithoutChange)
{
    DataTransfer payload;
    payload.SetHtml("<b>");
    // Setters and getters both compare value kinds. The read of Files throws although no files
    // were set, so the kind is checked even when there is no value to find.
    const std::string messages[] = {
        ExceptionMessageOf<std::invalid_argument>([&] { payload.SetString(DataFormat::Png(), "x"); }),
        ExceptionMessageOf<std::invalid_argument>([&] { payload.GetBytes(DataFormat::Html()); }),
        ExceptionMessageOf<std::invalid_argument>([&] { payload.SetBytes(DataFormat::Text(), {}); }),
        ExceptionMessageOf<std::invalid_argument>([&] { payload.GetString(DataFormat::Files()); }),
    };
    for (const std::string& message : messages)
        EXPECT_EQ(message, ValueKindMismatch);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { payload.SetFileSource(nullptr); }),
        "A transfer file source must not be null.");
    // The one remaining format is the HTML set at the start, so none of the refused setters left
    // an entry behind.
    EXPECT_EQ(payload.Formats().size(), 1u);
}

TEST(DataFormat, ChecksIdentifiersAndMapsSystemNames)
{
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([] { DataFormat(DataFormatKind::Platform, DataFormatValueKind::Bytes, ""); }),
        "Data format identifier must not be empty.");
    // The last entry is a two-byte UTF-8 letter, which shows that letters outside ASCII are
    // refused too.
    for (const char* bad : { "", "a b", "a/b", "a:b", "\xC3\xA9" })
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { DataFormat::Application(bad, DataFormatValueKind::String); }),
            "Application data format identifiers may contain only ASCII letters, digits, '.', '-' and '_'.") << bad;

    // An application name is built as prefix, value kind, colon, identifier. The kind is part of
    // the name, so the string and bytes variants of ink.notes do not collide on the system side.
    EXPECT_EQ(DataFormat::Application("ink.notes", DataFormatValueKind::String).SystemName(Prefix),
        "Tovalin.Application.string:ink.notes");
    EXPECT_EQ(DataFormat::Application("ink.notes", DataFormatValueKind::Bytes).SystemName(Prefix),
        "Tovalin.Application.bytes:ink.notes");
    // A platform format keeps its identifier as the system name, without the prefix.
    EXPECT_EQ(DataFormat(DataFormatKind::Platform, DataFormatValueKind::Bytes, "HTML Format").SystemName(Prefix), "HTML Format");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([] { DataFormat::Text().SystemName(Prefix); }),
        "Only application and platform data formats have platform system names.");

    struct Case {
        const char* name;
        DataFormat expected;
    };
    // Parsing reverses SystemName when the part after the colon is a valid identifier, and the
    // kind then comes from the name: the first case gives String although the loop passes Bytes.
    // With an empty or invalid identifier, as in "a b", the whole name becomes a platform format
    // of the kind passed in.
    const Case cases[] = {
        { "Tovalin.Application.string:a.b_c-1", DataFormat::Application("a.b_c-1", DataFormatValueKind::String) },
        { "Tovalin.Application.bytes:a.b_c-1", DataFormat::Application("a.b_c-1", DataFormatValueKind::Bytes) },
        { "Tovalin.Application.string:", { DataFormatKind::Platform, DataFormatValueKind::Bytes, "Tovalin.Application.string:" } },
        { "Tovalin.Application.string:a b", { DataFormatKind::Platform, DataFormatValueKind::Bytes, "Tovalin.Application.string:a b" } },
        { "HTML Format", { DataFormatKind::Platform, DataFormatValueKind::Bytes, "HTML Format" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataFormat::FromSystemName(c.name, Prefix, DataFormatValueKind::Bytes), c.expected) << c.name;
    EXPECT_THROW(DataFormat::FromSystemName("", Prefix, DataFormatValueKind::Bytes), std::invalid_argument);
}

TEST(DataTransfer, ChecksOfferedFilesBeforeExport)
{
    struct Case {
        const char* name;
        std::shared_ptr<const Tovalin::IDataTransferFileSource> source; // null: no files offered
        StorageStatus status;
        std::int32_t code;
    };
    // The limit is inclusive: 4,096 paths pass and 4,097 fail. The path with a zero byte is built
    // with an explicit length of 8, because a plain literal would end at the zero and become the
    // valid "/tmp/a". Invalid paths and denied access share code 4, so the status tells more than
    // the code.
    const Case cases[] = {
        { "no files", nullptr, StorageStatus::Success, 0 },
        { "4,096 paths", Tovalin::MakeLocalTransferFileSource(std::vector<std::string>(4096, "/tmp/a")), StorageStatus::Success, 0 },
        { "4,097 paths", Tovalin::MakeLocalTransferFileSource(std::vector<std::string>(4097, "/tmp/a")),
            StorageStatus::LimitExceeded, 3 },
        { "an empty path", Tovalin::MakeLocalTransferFileSource({ "/tmp/a", "" }), StorageStatus::InvalidArgument, 4 },
        { "a zero byte", Tovalin::MakeLocalTransferFileSource({ std::string("/tmp/a\0b", 8) }), StorageStatus::InvalidArgument, 4 },
        { "not supported", Tovalin::MakeFailedTransferFileSource({ StorageStatus::NotSupported, "virtual files" }),
            StorageStatus::NotSupported, 2 },
        { "access denied", Tovalin::MakeFailedTransferFileSource({ StorageStatus::AccessDenied, "denied" }),
            StorageStatus::AccessDenied, 4 },
    };
    for (const Case& c : cases) {
        DataTransfer payload;
        // The null case skips the setter, which throws on null, and so tests a payload that was
        // never offered files.
        if (c.source != nullptr)
            payload.SetFileSource(c.source);
        const auto paths = payload.GetNativeFilePaths();
        EXPECT_EQ(paths.status, c.status) << c.name;
        // Without offered files the status is Success and a value is still present, so callers can
        // tell "nothing offered" from a failure by status alone.
        EXPECT_EQ(paths.value.has_value(), c.status == StorageStatus::Success) << c.name;
        const auto check = payload.ExportNativeFiles();
        EXPECT_EQ(check.code, c.code) << c.name;
        // On failure the export repeats the message of the path check; on success its message is
        // empty.
        EXPECT_EQ(check.message, c.code == 0 ? "" : paths.message) << c.name;
    }
    EXPECT_EQ(Tovalin::MakeLocalTransferFileSource(std::vector<std::string>(4097, "x"))->GetNativePaths().message,
        std::make_error_code(std::errc::file_too_large).message());
    EXPECT_EQ(Tovalin::MakeFailedTransferFileSource({ StorageStatus::NotSupported, "virtual files" })->GetNativePaths().message,
        "virtual files");
    // A default error carries no failure status, so it cannot describe a failed offer and is
    // refused at creation.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([] { Tovalin::MakeFailedTransferFileSource({}); }),
        "A failed file offer requires a failure status.");
}

} // namespace
