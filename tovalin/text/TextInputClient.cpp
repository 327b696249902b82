/*
 * Answers questions about a client's text, and forwards edits to it, on top of a few primitives:
 * the surrounding text, its selection and the client's offset unit. GetSurroundingTextSnapshot
 * gathers text and selection, and GetText builds on it for the line, range and search queries.
 * Ranges may come in another unit than the client's, so they are converted against the text before
 * use, and search results are converted back. Listeners connect through the Subscribe methods, and
 * NotifyTextChanged advances the document version before it signals them.
 */
#include "tovalin/text/TextInputClient.h"

#include "tovalin/runtime/Utf8Validation.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace Tovalin {

namespace {

constexpr std::int64_t ClientInt32Max = std::numeric_limits<std::int32_t>::max();

// Callers add in 64 bits and narrow here, so a sum too large for 32 bits stops at the limit
// instead of wrapping.
std::int32_t ClientClampToInt32(std::int64_t value) noexcept
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), ClientInt32Max));
}

std::int32_t ClientByteCount(std::size_t size) noexcept
{
    return static_cast<std::int32_t>(std::min<std::size_t>(size, static_cast<std::size_t>(ClientInt32Max)));
}

// The whole text's length in the unit.
std::int32_t ClientTextLengthIn(std::string_view text, TextOffsetUnit unit) noexcept
{
    // The length is the end of the text, taken as a byte offset and converted to the unit.
    return ConvertTextOffset(text, TextOffset { ClientByteCount(text.size()), TextOffsetUnit::Utf8Bytes }, unit).value;
}

std::size_t ClientClampToText(std::int64_t offset, std::size_t length) noexcept
{
    // Negative offsets must be caught before the cast, which would turn them into huge sizes and
    // so into the end of the text.
    if (offset <= 0)
        return 0;
    return std::min(static_cast<std::size_t>(offset), length);
}

std::int32_t ClientCountLineFeeds(std::string_view text) noexcept
{
    return ClientByteCount(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
}

// Touches only A to Z and keeps the byte length, so offsets found in folded text also fit the
// original; FindText relies on this.
void ClientFoldAsciiCase(std::string& text) noexcept
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

} // namespace

TextInputClient::~TextInputClient()
{
    // The manager forgets the client while its signals still exist.
    if (m_attachedManager != nullptr && m_detachHook != nullptr)
        m_detachHook(*m_attachedManager, *this);
}

std::int32_t TextInputClient::GetTextLength(TextOffsetUnit unit) const
{
    return ClientTextLengthIn(GetText(), unit);
}

std::string TextInputClient::GetTextInRange(TextRange range) const
{
    const std::string text = GetText();
    const TextRange bytes = ConvertTextRange(text, range, TextOffsetUnit::Utf8Bytes);
    // The ends may come in either order: bytes 8 to 3 of a 5-byte text give lo 3 and hi 5, so two
    // bytes are returned.
    const std::size_t lo = ClientClampToText(std::min(bytes.start, bytes.end), text.size());
    const std::size_t hi = std::max(lo, ClientClampToText(std::max(bytes.start, bytes.end), text.size()));
    return text.substr(lo, hi - lo);
}

std::string TextInputClient::GetText() const
{
    TextInputSnapshot snapshot = GetSurroundingTextSnapshot();
    // A snapshot that starts further into the document is only a part, and callers would take its
    // offsets as counted from the beginning. They get an empty string instead, the same answer as
    // for an empty document.
    if (snapshot.offset != 0)
        return {};
    return std::move(snapshot.text);
}

std::int32_t TextInputClient::GetLineCount() const
{
    // An empty text has one line, and "a\nb\n" has three, the last one empty.
    return ClientClampToInt32(static_cast<std::int64_t>(ClientCountLineFeeds(GetText())) + 1);
}

std::int32_t TextInputClient::GetLineIndex(TextOffset offset) const
{
    const std::string text = GetText();
    const TextOffset bytes = ConvertTextOffset(text, offset, TextOffsetUnit::Utf8Bytes);
    const std::size_t end = ClientClampToText(bytes.value, text.size());
    return ClientCountLineFeeds(std::string_view(text).substr(0, end));
}

TextRange TextInputClient::GetLineRange(std::int32_t line, TextOffsetUnit unit) const
{
    const std::string text = GetText();
    const std::int32_t lineFeeds = ClientCountLineFeeds(text);
    const std::int32_t wanted = std::clamp(line, 0, lineFeeds);
    std::size_t start = 0;
    for (std::int32_t passed = 0; passed < wanted; ++passed)
        start = text.find('\n', start) + 1;
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
        end = text.size();
    const TextRange bytes { ClientByteCount(start), ClientByteCount(end), TextOffsetUnit::Utf8Bytes };
    return ConvertTextRange(text, bytes, unit);
}

TextFindResult TextInputClient::FindText(std::string_view search, TextRange range, TextFindOptions options) const
{
    if (!IsWellFormedUtf8(search))
        throw std::invalid_argument("Search text must be well-formed UTF-8.");
    TextFindResult result;
    // Set before the early returns, so a result without a match still carries the caller's unit.
    result.unit = range.unit;
    if (search.empty())
        return result;

    const TextOffsetUnit clientUnit = GetOffsetUnit();
    const std::int32_t first = ConvertOffset(TextOffset { range.start, range.unit }, clientUnit).value;
    const std::int32_t second = ConvertOffset(TextOffset { range.end, range.unit }, clientUnit).value;
    const std::int32_t length = GetTextLength(clientUnit);
    // The inner max keeps the bounds ordered for std::clamp even if the length were negative.
    const std::int32_t lo = std::clamp(std::min(first, second), 0, std::max(length, 0));
    const std::int32_t hi = std::clamp(std::max(first, second), lo, std::max(length, lo));

    // Only the text of the range is searched, so a match has to lie wholly inside it.
    std::string haystack = GetTextInRange(TextRange { lo, hi, clientUnit });
    std::string needle(search);
    if (options.caseMode == 1) {
        ClientFoldAsciiCase(haystack);
        ClientFoldAsciiCase(needle);
    }
    // Direction 0 finds the first match in the range, any other value the last one.
    const std::size_t found = options.direction == 0 ? haystack.find(needle) : haystack.rfind(needle);
    if (found == std::string::npos)
        return result;

    // The find result is a byte offset into the haystack, while lo is in the client's unit, so it
    // is converted before the two are added. For a client that counts bytes, lo 10, a match at 3
    // and a 3-byte needle give 13 to 16.
    const auto haystackUnits = [&](std::size_t bytes) {
        return ConvertTextOffset(haystack, TextOffset { ClientByteCount(bytes), TextOffsetUnit::Utf8Bytes }, clientUnit)
            .value;
    };
    const std::int32_t matchStart = ClientClampToInt32(std::int64_t { lo } + haystackUnits(found));
    const std::int32_t matchEnd = ClientClampToInt32(std::int64_t { lo } + haystackUnits(found + needle.size()));
    result.start = ConvertOffset(TextOffset { matchStart, clientUnit }, range.unit).value;
    result.end = ConvertOffset(TextOffset { matchEnd, clientUnit }, range.unit).value;
    result.found = true;
    return result;
}

TextRange TextInputClient::GetSelection() const
{
    const TextInputSnapshot snapshot = GetSurroundingTextSnapshot();
    // Snapshot positions count from the snapshot's own start, so its offset is added to place them
    // in the document.
    const std::int64_t offset = snapshot.offset;
    return TextRange { ClientClampToInt32(offset + snapshot.selectionStart),
        ClientClampToInt32(offset + snapshot.selectionEnd), GetOffsetUnit() };
}

TextRange TextInputClient::GetVisibleRange() const
{
    const TextInputSnapshot snapshot = GetSurroundingTextSnapshot();
    const TextOffsetUnit unit = GetOffsetUnit();
    const std::int64_t offset = snapshot.offset;
    // The whole extent of the snapshot is taken as visible.
    return TextRange { ClientClampToInt32(offset), ClientClampToInt32(offset + ClientTextLengthIn(snapshot.text, unit)),
        unit };
}

TextOffset TextInputClient::GetOffsetFromPoint(Point /*point*/) const
{
    // The point is not looked at: the end of the selection stands in for a hit test.
    const TextRange selection = GetSelection();
    return TextOffset { selection.end, selection.unit };
}

Rect TextInputClient::GetCharacterBounds(TextOffset /*offset*/) const
{
    return GetCaretBounds();
}

std::vector<Rect> TextInputClient::GetRangeBounds(TextRange range) const
{
    // One rectangle for the whole range, taken at its start.
    return { GetCharacterBounds(TextOffset { range.start, range.unit }) };
}

bool TextInputClient::SetSelection(TextRange range)
{
    const TextOffsetUnit unit = GetOffsetUnit();
    if (range.unit != unit) {
        const std::string text = GetText();
        // Without the whole text there is nothing to convert against, so the call is refused; a
        // range already in the client's unit skips this.
        if (text.empty())
            return false;
        range = ConvertTextRange(text, range, unit);
    }
    const TextInputSnapshot snapshot = GetSurroundingTextSnapshot();
    const std::int64_t first = snapshot.offset;
    const std::int64_t last = first + ClientTextLengthIn(snapshot.text, unit);
    const auto inside = [&](std::int64_t value) { return first <= value && value <= last; };
    // Refused rather than clamped. With a snapshot at 100 that is 20 units long, 105 to 110 is
    // passed on as 5 to 10, while 105 to 125 returns false.
    if (!inside(range.start) || !inside(range.end))
        return false;
    SetSurroundingSelection(static_cast<std::int32_t>(range.start - first), static_cast<std::int32_t>(range.end - first));
    return true;
}

bool TextInputClient::ReplaceText(TextRange range, std::string_view text)
{
    const TextOffsetUnit unit = GetOffsetUnit();
    if (range.unit != unit) {
        const std::string document = GetText();
        if (document.empty())
            return false;
        range = ConvertTextRange(document, range, unit);
    }
    // The ends are passed on as they are, neither ordered nor clamped to the text.
    return ReplaceRange(range.start, range.end, text);
}

TextInputSnapshot TextInputClient::GetSurroundingTextSnapshot() const
{
    const auto [start, end] = GetSurroundingSelection();
    TextInputSnapshot snapshot;
    snapshot.text = GetSurroundingText();
    snapshot.offset = 0;
    // Cut off at 0 before the cast, as -1 would become 4294967295.
    snapshot.selectionStart = static_cast<std::uint32_t>(std::max(start, 0));
    snapshot.selectionEnd = static_cast<std::uint32_t>(std::max(end, 0));
    return snapshot;
}

bool TextInputClient::ReplaceRange(std::int32_t /*start*/, std::int32_t /*end*/, std::string_view /*text*/)
{
    // Tells the caller that nothing was replaced; ReplaceText hands this answer on.
    return false;
}

bool TextInputClient::DeleteSurroundingText(std::int32_t /*before*/, std::int32_t /*after*/)
{
    return false;
}

void TextInputClient::SetCompositionWithSegments(
    std::string text, std::int32_t cursor, std::vector<TextPreeditSegment> /*segments*/)
{
    // The segments are dropped here; only the text and the cursor reach SetComposition.
    SetComposition(std::move(text), cursor);
}

Subscription TextInputClient::SubscribeTextVisualChanged(ChangedCallback callback)
{
    return m_textVisualChanged.Connect(std::move(callback));
}

Subscription TextInputClient::SubscribeInputConfigurationChanged(ChangedCallback callback)
{
    return m_inputConfigurationChanged.Connect(std::move(callback));
}

Subscription TextInputClient::SubscribeCaretBoundsChanged(ChangedCallback callback)
{
    return m_caretBoundsChanged.Connect(std::move(callback));
}

Subscription TextInputClient::SubscribeSelectionChanged(ChangedCallback callback)
{
    return m_selectionChanged.Connect(std::move(callback));
}

Subscription TextInputClient::SubscribeSurroundingTextChanged(ChangedCallback callback)
{
    return m_surroundingTextChanged.Connect(std::move(callback));
}

Subscription TextInputClient::SubscribeCompositionFinishRequested(ChangedCallback callback)
{
    return m_compositionFinishRequested.Connect(std::move(callback));
}

void TextInputClient::NotifyTextChanged()
{
    // Wraps to 1, so an advance never yields 0. The version changes before the signal, so
    // callbacks already see the new one.
    m_documentVersion = m_documentVersion == std::numeric_limits<std::uint64_t>::max() ? 1 : m_documentVersion + 1;
    m_surroundingTextChanged.Emit(*this);
}

} // namespace Tovalin
