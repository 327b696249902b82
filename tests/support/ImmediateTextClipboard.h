#pragma once

#include "tovalin/platform/IClipboard.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <functional>
#include <memory>
#include <string>

namespace Tovalin::Testing {

// Another program's copy of `text` on the system clipboard, read at once.
class ImmediateTextClipboard final : public IClipboard {
public:
    bool SupportsKind(ClipboardKind kind) override { return kind == ClipboardKind::System; }
    AsyncOperation ReadAsync(ClipboardKind, std::function<void(ClipboardReadResult)> completed) override
    {
        auto data = std::make_shared<DataTransfer>();
        data->SetText(text);
        completed({ ClipboardReadStatus::Available, std::move(data) });
        return {};
    }
    bool Clear(ClipboardKind) override { return true; }
    Subscription ConnectChanged(std::function<void(ClipboardKind)>) override { return {}; }
    NativeFileExportCheck ExportNativeFiles(const DataTransfer& data) override { return data.ExportNativeFiles(); }
    bool Write(ClipboardKind, const DataTransfer&) override { return false; }

    std::string text;
};

} // namespace Tovalin::Testing
