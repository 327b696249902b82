#pragma once

#include "tovalin/services/datatransfer/DataFormat.h"
#include "tovalin/services/datatransfer/DataTransferFileSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Tovalin {

// Whether a payload's files can be handed to the platform as native files.
struct NativeFileExportCheck {
    std::int32_t code = 0; // 0 ready, 2 not exportable, 3 too many items, 4 any other failure
    std::string message;   // empty for code 0
};

// The platform-neutral payload of the clipboard and of drag and drop: entries
// of a format and one immutable shared value, in insertion order. Built by one
// thread before it is shared; readers only read.
class DataTransfer {
public:
    using Value = std::variant<std::string, std::vector<std::uint8_t>, std::shared_ptr<const IDataTransferFileSource>>;

    struct Entry {
        DataFormat format;
        std::shared_ptr<const Value> value;
    };

    std::vector<DataFormat> Formats() const;

    void SetString(const DataFormat& format, std::string text);
    void SetText(std::string text) { SetString(DataFormat::Text(), std::move(text)); }
    void SetHtml(std::string html) { SetString(DataFormat::Html(), std::move(html)); }
    void SetUri(std::string uri) { SetString(DataFormat::Uri(), std::move(uri)); }
    void SetBytes(const DataFormat& format, std::vector<std::uint8_t> bytes);
    void SetFileSource(std::shared_ptr<const IDataTransferFileSource> source);

    std::optional<std::string> GetString(const DataFormat& format) const;
    std::optional<std::string> GetText() const { return GetString(DataFormat::Text()); }
    std::optional<std::string> GetHtml() const { return GetString(DataFormat::Html()); }
    std::optional<std::string> GetUri() const { return GetString(DataFormat::Uri()); }
    std::optional<std::vector<std::uint8_t>> GetBytes(const DataFormat& format) const;

    bool ContainsText() const { return Find(DataFormat::Text()) != nullptr; }
    bool ContainsFiles() const { return Find(DataFormat::Files()) != nullptr; }

    StorageResult<std::vector<std::string>> GetNativeFilePaths() const;
    NativeFileExportCheck ExportNativeFiles() const;

private:
    const Entry* Find(const DataFormat& format) const noexcept;
    void Store(const DataFormat& format, Value value);

    std::vector<Entry> m_entries;
};

} // namespace Tovalin
