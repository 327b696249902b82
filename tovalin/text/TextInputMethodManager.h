#pragma once

#include "tovalin/input/TextInputEventArgs.h"

#include <cstdint>

namespace Tovalin {

class ITextInputMethodBackend;
struct PlatformTextCompositionEvent;
struct PlatformTextInputEvent;

// Connects the focused text control of one window with the window's
// platform input method. This form carries what the text input device
// hands back to it; the text-editing work completes it with the focused
// client and the platform backend.
class TextInputMethodManager {
public:
    TextInputMethodManager() = default;
    virtual ~TextInputMethodManager() = default;
    TextInputMethodManager(const TextInputMethodManager&) = delete;
    TextInputMethodManager& operator=(const TextInputMethodManager&) = delete;

    // The open input-method session; 0 when none, so every report is stale.
    virtual TextInputSessionId GetSessionId() const { return 0; }
    // The window's platform input method; null when it has none.
    virtual ITextInputMethodBackend* GetBackend() const { return nullptr; }
    // Inserts committed text into the focused client, replacing the
    // report's range when it carries one.
    virtual void CommitText(const PlatformTextInputEvent& /*input*/) {}
    // Shows composition text as the focused client's preedit.
    virtual void ApplyComposition(const PlatformTextCompositionEvent& /*composition*/) {}
    // Deletes length characters starting offset characters from the caret
    // (negative reaches before it); false when the client cannot.
    virtual bool DeleteSurroundingText(std::int32_t /*offset*/, std::int32_t /*length*/) { return false; }
};

} // namespace Tovalin
