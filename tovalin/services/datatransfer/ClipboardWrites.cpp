#include "tovalin/platform/IClipboard.h"

#include "tovalin/services/datatransfer/DataTransfer.h"

#include <utility>

namespace Tovalin {

// Defined beside the payload, which the interface's own layer only names.
ClipboardWriteResult IClipboard::WriteData(ClipboardKind kind, const DataTransfer& data)
{
    if (!SupportsKind(kind))
        return { 2, "Clipboard channel is unavailable." };
    NativeFileExportCheck files = ExportNativeFiles(data);
    if (files.code != 0) {
        // A status outside the byte range must not read as success.
        const auto code = files.code > 0 && files.code <= 0xFF ? static_cast<std::uint8_t>(files.code) : std::uint8_t { 4 };
        return { code, std::move(files.message) };
    }
    if (!Write(kind, data))
        return { 4, "The native clipboard write failed." };
    return {};
}

bool IClipboard::WriteText(ClipboardKind kind, std::string text)
{
    DataTransfer data;
    data.SetText(std::move(text));
    return WriteData(kind, data).code == 0;
}

} // namespace Tovalin
