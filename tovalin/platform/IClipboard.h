#pragma once

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/Subscription.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {

class DataTransfer;
struct NativeFileExportCheck;

// 0 is the system clipboard.
enum class ClipboardKind : std::int32_t { System = 0 };

enum class ClipboardReadStatus : std::int32_t { Available = 0, Empty = 1, Cancelled = 2, Failed = 3 };

struct ClipboardReadResult {
    ClipboardReadStatus Status = ClipboardReadStatus::Failed;
    std::shared_ptr<DataTransfer> Data; // present only when Available
    // A text read found more text than it was allowed to take: Data holds
    // only its beginning.
    bool TextTruncated = false;
};

// The outcome of a clipboard write: 0 written, 2 the channel is unavailable,
// 3 or 4 preparing or writing the payload failed.
struct ClipboardWriteResult {
    std::uint8_t code = 0;
    std::string message; // English; empty on success
};

class IClipboard {
public:
    virtual ~IClipboard() = default;

    // UI thread. Never throws for platform failures: the result says why a write failed.
    ClipboardWriteResult WriteData(ClipboardKind kind, const DataTransfer& data);
    // Writes the text as a plain-text payload; true exactly when it was written.
    bool WriteText(ClipboardKind kind, std::string text);

    virtual bool SupportsKind(ClipboardKind kind) = 0;
    virtual AsyncOperation ReadAsync(ClipboardKind kind, std::function<void(ClipboardReadResult)> completed) = 0;
    // Reads only the clipboard's text, and at most `maxBytes` of it in UTF-8,
    // cut after a whole character; the payload holds nothing but that text.
    // A platform that can stop a large transfer early overrides this; the
    // fallback reads everything through ReadAsync and cuts afterwards.
    virtual AsyncOperation ReadTextAsync(
        ClipboardKind kind, std::size_t maxBytes, std::function<void(ClipboardReadResult)> completed);
    virtual bool Clear(ClipboardKind kind) = 0;
    virtual Subscription ConnectChanged(std::function<void(ClipboardKind)> callback) = 0;
    // Whether the payload's files could be handed to the platform; touches no clipboard state.
    virtual NativeFileExportCheck ExportNativeFiles(const DataTransfer& data) = 0;
    virtual bool Write(ClipboardKind kind, const DataTransfer& data) = 0;
};

} // namespace Tovalin
