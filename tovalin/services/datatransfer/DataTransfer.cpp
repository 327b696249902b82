/*
 * Holds the payload as a list with at most one entry per format. Typed setters compare the
 * format's value kind with the type they store and then go through Store; typed getters make the
 * same comparison and look the entry up with Find. Since the stored variant type therefore matches
 * the format's value kind, the getters can call std::get without testing for another type.
 */
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <stdexcept>

namespace Tovalin {

namespace {

void VerifyValueKind(const DataFormat& format, DataFormatValueKind expected)
{
    if (format.ValueKind() != expected)
        throw std::invalid_argument("Data format value kind does not match the supplied payload.");
}

} // namespace

std::vector<DataFormat> DataTransfer::Formats() const
{
    std::vector<DataFormat> formats;
    formats.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        formats.push_back(entry.format);
    return formats;
}

// Equality includes the value kind, so one identifier can have separate string and bytes entries.
// The pointer is good only until Store next changes the list.
const DataTransfer::Entry* DataTransfer::Find(const DataFormat& format) const noexcept
{
    for (const Entry& entry : m_entries) {
        if (entry.format == format)
            return &entry;
    }
    return nullptr;
}

// A replaced value is swapped for a new shared one, so a reader holding the old value keeps it unchanged.
void DataTransfer::Store(const DataFormat& format, Value value)
{
    // Allocated before the list is touched, so a failed allocation leaves the old value in place.
    auto shared = std::make_shared<const Value>(std::move(value));
    for (Entry& entry : m_entries) {
        if (entry.format == format) {
            // The entry keeps its position, so replacing a value does not change the order that
            // Formats reports.
            entry.value = std::move(shared);
            return;
        }
    }
    m_entries.push_back(Entry { format, std::move(shared) });
}

void DataTransfer::SetString(const DataFormat& format, std::string text)
{
    VerifyValueKind(format, DataFormatValueKind::String);
    Store(format, std::move(text));
}

void DataTransfer::SetBytes(const DataFormat& format, std::vector<std::uint8_t> bytes)
{
    VerifyValueKind(format, DataFormatValueKind::Bytes);
    Store(format, std::move(bytes));
}

void DataTransfer::SetFileSource(std::shared_ptr<const IDataTransferFileSource> source)
{
    // GetNativeFilePaths calls through the stored pointer without a null test, so null has to be
    // stopped here.
    if (source == nullptr)
        throw std::invalid_argument("A transfer file source must not be null.");
    Store(DataFormat::Files(), std::move(source));
}

std::optional<std::string> DataTransfer::GetString(const DataFormat& format) const
{
    // A format of the wrong value kind throws even when it is not in the payload; an empty
    // optional means only that the format is absent.
    VerifyValueKind(format, DataFormatValueKind::String);
    const Entry* entry = Find(format);
    if (entry == nullptr)
        return std::nullopt;
    return std::get<std::string>(*entry->value);
}

std::optional<std::vector<std::uint8_t>> DataTransfer::GetBytes(const DataFormat& format) const
{
    VerifyValueKind(format, DataFormatValueKind::Bytes);
    const Entry* entry = Find(format);
    if (entry == nullptr)
        return std::nullopt;
    return std::get<std::vector<std::uint8_t>>(*entry->value);
}

StorageResult<std::vector<std::string>> DataTransfer::GetNativeFilePaths() const
{
    const Entry* entry = Find(DataFormat::Files());
    // A payload without files is a success with an empty list, not a failure.
    if (entry == nullptr)
        return { StorageStatus::Success, {}, std::vector<std::string>() };
    return std::get<std::shared_ptr<const IDataTransferFileSource>>(*entry->value)->GetNativePaths();
}

NativeFileExportCheck DataTransfer::ExportNativeFiles() const
{
    if (!ContainsFiles())
        return {};
    StorageResult<std::vector<std::string>> paths = GetNativeFilePaths();
    // A local source with more than MaxNativeTransferPaths paths reports LimitExceeded and gives
    // code 3; one with an empty path reports InvalidArgument and falls to code 4.
    switch (paths.status) {
    case StorageStatus::Success: return {};
    case StorageStatus::NotSupported: return { 2, std::move(paths.message) };
    case StorageStatus::LimitExceeded: return { 3, std::move(paths.message) };
    default: return { 4, std::move(paths.message) };
    }
}

} // namespace Tovalin
