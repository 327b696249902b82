#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/properties/Rect.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {

class TextInputClient;

// The kind of text a client expects, passed to the platform as a number;
// platforms may keep their input method off for some kinds.
enum class TextInputType : std::uint32_t {
    Text = 0,
};

// Four flags (accepts return, auto-correct, spell check, input method off)
// and two values (auto-capitalization, return key type) describing how the
// client wants text entered; the platform decides what each means to it.
struct TextInputOptions {
    std::array<bool, 4> flags { false, true, true, false };
    std::array<std::uint32_t, 2> values { 1, 0 };

    bool operator==(const TextInputOptions&) const = default;
};

// The text around the caret, for reconversion: its offset in the client's
// document and the selection inside it, in UTF-16 units.
struct TextInputSurroundingText {
    std::string text;
    std::uint32_t offset = 0;
    std::uint32_t selectionStart = 0;
    std::uint32_t selectionEnd = 0;
};

// The platform's input method for one window: committed text, compositions
// and candidate lists. Handler setters take the function by move; an empty
// function removes the handler.
class ITextInputMethodBackend {
public:
    virtual ~ITextInputMethodBackend() = default;

    virtual std::uint16_t GetCapabilities() const = 0;
    // The input configuration (devices or method) changed.
    virtual void SetChangedHandler(std::function<void()> handler) = 0;
    virtual void SetTextInputHandler(std::function<void(const PlatformTextInputEvent&)> handler) = 0;
    virtual void SetCompositionHandler(std::function<void(const PlatformTextCompositionEvent&)> handler) = 0;
    virtual void SetTransactionHandler(std::function<void(const PlatformTextInputTransaction&)> handler) = 0;
    virtual void SetCandidateHandler(std::function<void(const TextCandidateEvent&)> handler) = 0;
    // The input method asks the client to offer text for reconversion; the
    // answer says whether it did.
    virtual void SetReconversionRequestHandler(std::function<bool(TextInputSessionId)> handler) = 0;
    // The input method asks to delete (offset, length) around the caret, in
    // the backend's offset unit; the answer says whether it was done.
    virtual void SetDeleteSurroundingTextHandler(
        std::function<bool(TextInputSessionId, std::int32_t, std::int32_t)> handler) = 0;
    // The text caret in client device-independent pixels.
    virtual void SetCaretRect(const Rect& rect) = 0;
    // The offset unit the backend counts in (0 UTF-8 bytes, 1 UTF-16 code
    // units, 2 code points); the manager hands it back with SetSessionValue
    // while a client is attached and resets it to 0 after.
    virtual std::uint32_t GetInitialSessionValue() const = 0;
    // Attaches a client's session; Deactivate detaches it again when it is
    // the attached one.
    virtual void Activate(TextInputSessionId session) = 0;
    virtual void Deactivate(TextInputSessionId session) = 0;
    // The focused client, for backends that read it directly; null when none.
    virtual void SetClient(TextInputClient* client) = 0;
    virtual void SetSessionValue(std::uint32_t value) = 0;
    virtual void SetInputType(TextInputType type) = 0;
    virtual void SetInputOptions(const TextInputOptions& options) = 0;
    // Flags of what the client accepts (0x2 composition, 0x10 surrounding
    // text, ...), a subset of GetCapabilities.
    virtual void SetInputState(std::uint32_t flags) = 0;
    virtual void SetSurroundingText(const TextInputSurroundingText& surrounding) = 0;
    // Relative to the surrounding text.
    virtual void SetSelection(std::uint32_t start, std::uint32_t end) = 0;
    virtual void CompleteComposition() = 0;
    virtual void CancelComposition() = 0;
    // Picks a candidate of the session's list; only for a backend whose
    // capabilities carry the candidate-selection flag.
    virtual void SelectCandidate(TextInputSessionId /*session*/, std::int32_t /*index*/) {}
};

} // namespace Tovalin
