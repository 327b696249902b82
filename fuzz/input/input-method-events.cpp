// The platform's input method hands the window committed text, compositions
// and deletion requests whose text and offsets nothing has checked. Any
// sequence of them, in any offset unit, must leave the focused document
// well-formed UTF-8, reach it only with well-formed text and never throw.

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/runtime/Utf8Validation.h"
#include "tovalin/text/TextInputClient.h"
#include "tovalin/input/TextInputMethodManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Tovalin {
namespace {

// Aborts instead of using assert, so a broken rule still stops the run in a build with NDEBUG, and
// the fuzzer sees it as a crash.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Turns the fuzzer's bytes into values. Reads past the end give zeros instead of failing, so an
// event cut short is still delivered, and Done needs checking only between events.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Done() const { return m_position >= m_size; }
    std::uint8_t Byte() { return m_position < m_size ? m_data[m_position++] : 0; }
    // Reads four bytes, high byte first: 00 00 01 02 gives 258 and FF FF FF FF gives -1, so
    // negative and huge offsets come up easily. The shifting is done unsigned because it would
    // overflow a signed value.
    std::int32_t Int()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | Byte();
        return static_cast<std::int32_t>(value);
    }
    // Takes 0 to 11 raw bytes, the length being one byte modulo 12: a length byte of 14 gives two
    // bytes. Nothing makes them valid UTF-8, so malformed text reaches the manager too.
    std::string Text()
    {
        std::string text;
        for (std::uint8_t length = Byte() % 12; length > 0; --length)
            text.push_back(static_cast<char>(Byte()));
        return text;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// A document in UTF-8 that really edits itself, checking what reaches it.
class FuzzDocument final : public TextInputClient {
public:
    // One-, two-, four- and one-byte characters, so that units disagree: the z is at 7 in UTF-8
    // bytes, 4 in UTF-16 units and 3 in code points. The caret at 3 sits between the second and
    // third characters.
    std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";
    std::size_t caret = 3;
    // Offsets converted from another unit land on code points; raw UTF-8
    // offsets from the platform are the document's to snap.
    bool convertedOffsets = false;

    TextOffset ConvertOffset(TextOffset offset, TextOffsetUnit target) const override
    {
        return ConvertTextOffset(text, offset, target);
    }
    Visual* GetTextVisual() const override { return nullptr; }
    std::string GetSurroundingText() const override { return text; }
    std::pair<std::int32_t, std::int32_t> GetSurroundingSelection() const override
    {
        return { static_cast<std::int32_t>(caret), static_cast<std::int32_t>(caret) };
    }
    // Keeps no selection, only a caret at the further end. The offset is clamped but not snapped
    // here; ReplaceRange snaps it when an edit uses it.
    void SetSurroundingSelection(std::int32_t start, std::int32_t end) override
    {
        caret = Clamp(std::max(start, end));
    }
    bool ReplaceRange(std::int32_t start, std::int32_t end, std::string_view inserted) override
    {
        Require(IsWellFormedUtf8(inserted));
        // Some replacements are refused, so that deletions fall back to counts.
        if ((start & 1) != 0 && inserted.empty())
            return false;
        // Ends may come reversed, outside the text or inside a character. With the starting text,
        // a raw range of 2 to 5 snaps to 1 to 3 and replaces just the two-byte character. Cutting
        // at character starts and inserting well-formed text is what keeps the document
        // well-formed.
        const std::size_t from = Snap(Clamp(std::min(start, end)));
        const std::size_t to = Snap(Clamp(std::max(start, end)));
        text.replace(from, to - from, inserted);
        caret = from + inserted.size();
        Require(IsWellFormedUtf8(text));
        // Long scripts must not grow the document without bound.
        if (text.size() > 4096) {
            text.clear();
            // The caret must go back with the text, or it would point past the end.
            caret = 0;
        }
        // Comes last, so that anything reading the document in response finds text and caret
        // already in step.
        NotifyTextChanged();
        return true;
    }
    // Counts are bytes on either side of the caret and must already fit the text. From caret 3,
    // deleting 3 before and 0 after becomes the range 0 to 3; deleting 2 before starts at 1, which
    // ReplaceRange refuses as odd, and that false is passed on.
    bool DeleteSurroundingText(std::int32_t before, std::int32_t after) override
    {
        Require(before >= 0 && after >= 0);
        Require(static_cast<std::size_t>(before) <= caret && caret + static_cast<std::size_t>(after) <= text.size());
        return ReplaceRange(static_cast<std::int32_t>(caret) - before, static_cast<std::int32_t>(caret) + after, {});
    }
    Rect GetCaretBounds() const override { return Rect { 0, 0, 1, 16 }; }
    void SetComposition(std::string composition, std::int32_t /*cursor*/) override
    {
        Require(IsWellFormedUtf8(composition));
    }
    void SetCompositionWithSegments(
        std::string composition, std::int32_t cursor, std::vector<TextPreeditSegment> segments) override
    {
        Require(IsWellFormedUtf8(composition));
        // Raw UTF-8 cursors are the document's to clamp, as it does its offsets.
        for (const TextPreeditSegment& segment : segments)
            Require(segment.Length > 0
                && (!convertedOffsets
                    || (cursor >= 0 && segment.Start == cursor
                        && static_cast<std::size_t>(cursor) + static_cast<std::size_t>(segment.Length)
                            <= composition.size())));
    }
    void CancelComposition() override {}
    // Inserts through an empty range at the caret, so commits get the same snapping, size cap and
    // notification as other edits.
    void CommitText(std::string_view committed) override
    {
        Require(IsWellFormedUtf8(committed));
        ReplaceRange(static_cast<std::int32_t>(caret), static_cast<std::int32_t>(caret), committed);
    }

private:
    std::size_t Clamp(std::int32_t offset) const
    {
        // Negatives are handled before the cast, since -1 as a size_t would be huge and end up at
        // the end of the text instead of the start.
        return offset <= 0 ? 0 : std::min(static_cast<std::size_t>(offset), text.size());
    }
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the character: 5 in the
    // starting text becomes 3. The end of the text counts as a boundary. Offsets converted from
    // another unit must need no step at all.
    std::size_t Snap(std::size_t offset) const
    {
        const auto inside = [&](std::size_t at) {
            return at < text.size() && (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80;
        };
        Require(!convertedOffsets || !inside(offset));
        while (inside(offset))
            --offset;
        return offset;
    }
};

// Drops the handlers it is given, because the fuzz loop calls the manager directly. It supplies
// the session value and checks the surrounding text sent to it.
class FuzzBackend final : public ITextInputMethodBackend {
public:
    std::uint32_t unit = 1;

    std::uint16_t GetCapabilities() const override { return 0xC77; }
    void SetChangedHandler(std::function<void()>) override {}
    void SetTextInputHandler(std::function<void(const PlatformTextInputEvent&)>) override {}
    void SetCompositionHandler(std::function<void(const PlatformTextCompositionEvent&)>) override {}
    void SetTransactionHandler(std::function<void(const PlatformTextInputTransaction&)>) override {}
    void SetCandidateHandler(std::function<void(const TextCandidateEvent&)>) override {}
    void SetReconversionRequestHandler(std::function<bool(TextInputSessionId)>) override {}
    void SetDeleteSurroundingTextHandler(std::function<bool(TextInputSessionId, std::int32_t, std::int32_t)>) override {}
    void SetCaretRect(const Rect&) override {}
    std::uint32_t GetInitialSessionValue() const override { return unit; }
    void Activate(TextInputSessionId) override {}
    void Deactivate(TextInputSessionId) override {}
    void SetClient(TextInputClient*) override {}
    void SetSessionValue(std::uint32_t) override {}
    void SetInputType(TextInputType) override {}
    void SetInputOptions(const TextInputOptions&) override {}
    void SetInputState(std::uint32_t) override {}
    void SetSurroundingText(const TextInputSurroundingText& surrounding) override
    {
        Require(IsWellFormedUtf8(surrounding.text));
    }
    void SetSelection(std::uint32_t, std::uint32_t) override {}
    void CompleteComposition() override {}
    void CancelComposition() override {}
};

} // namespace
} // namespace Tovalin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Tovalin::FuzzBackend;
    using Tovalin::FuzzDocument;
    using Tovalin::FuzzInput;
    using Tovalin::IsWellFormedUtf8;
    using Tovalin::PlatformTextCompositionEvent;
    using Tovalin::PlatformTextInputEvent;
    using Tovalin::Require;
    using Tovalin::TextInputMethodManager;
    FuzzInput input(data, size);
    FuzzBackend backend;
    backend.unit = input.Byte() % 4;
    FuzzDocument document;
    // Declared after the backend and document it is given pointers to, so it is destroyed before
    // them.
    TextInputMethodManager manager;
    manager.SetBackend(&backend);
    manager.SetFocusedClient(&document);
    while (!input.Done()) {
        // Worked out anew for each event, since the last case may have attached or detached the
        // backend. Units 1 and 2 count as converted; 0, 3 or no backend leave offsets raw.
        document.convertedOffsets = manager.GetBackend() != nullptr && (backend.unit == 1 || backend.unit == 2);
        switch (input.Byte() % 6) {
        case 0: {
            PlatformTextInputEvent commit;
            commit.text = input.Text();
            commit.hasReplacementRange = (input.Byte() & 1) != 0;
            // Both offsets are read even when the flag is off, so the flag does not shift the
            // meaning of later bytes.
            commit.replacementStart = input.Int();
            commit.replacementEnd = input.Int();
            manager.CommitText(commit);
            break;
        }
        case 1: {
            PlatformTextCompositionEvent composition;
            composition.text = input.Text();
            composition.selectionStart = input.Int();
            composition.selectionLength = input.Int();
            manager.ApplyComposition(composition);
            break;
        }
        case 2: {
            // Read in its own statement because argument evaluation order is unspecified; two
            // reads inside the call could swap the values between compilers and spoil replaying an
            // input.
            const std::int32_t offset = input.Int();
            manager.DeleteSurroundingText(offset, input.Int());
            break;
        }
        case 3:
            // Toggles focus, so that later events also arrive with no client, and the same
            // document can come back with its edits kept.
            manager.SetFocusedClient(manager.GetFocusedClient() != nullptr ? nullptr : &document);
            break;
        case 4:
            manager.SetWindowActive(!manager.IsWindowActive());
            break;
        default:
            manager.SetBackend(manager.GetBackend() != nullptr ? nullptr : &backend);
            break;
        }
        Require(IsWellFormedUtf8(document.text));
    }
    return 0;
}
