/*
 * Wraps ReadAsync so that a successful text read delivers a payload holding nothing but the text,
 * cut to the prefix that Utf8WholeCharacterPrefix gives for maxBytes, while an available payload
 * without text becomes Empty and other results pass through unchanged.
 */
#include "tovalin/platform/IClipboard.h"

#include "tovalin/runtime/Utf8Validation.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

// Defined beside the payload, which the interface's own layer only names.
AsyncOperation IClipboard::ReadTextAsync(
    ClipboardKind kind, std::size_t maxBytes, std::function<void(ClipboardReadResult)> completed)
{
    return ReadAsync(kind, [maxBytes, completed = std::move(completed)](ClipboardReadResult result) {
        if (!completed)
            return;
        if (result.Status == ClipboardReadStatus::Available && result.Data != nullptr) {
            std::optional<std::string> text;
            try {
                text = result.Data->GetText();
            } catch (const std::invalid_argument&) {
                // A text entry that holds no string counts as no text.
            }
            if (text) {
                const std::size_t kept = Utf8WholeCharacterPrefix(*text, maxBytes);
                // Must be worked out before the resize, after which both sizes would be equal.
                result.TextTruncated = kept < text->size();
                text->resize(kept);
                // A fresh payload drops the other formats and leaves the one that was read
                // unmodified for anyone sharing it.
                result.Data = std::make_shared<DataTransfer>();
                result.Data->SetText(std::move(*text));
            } else {
                result.Status = ClipboardReadStatus::Empty;
                result.Data.reset();
            }
        }
        completed(std::move(result));
    });
}

} // namespace Tovalin
