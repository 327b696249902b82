/*
 * Checks, trims and measures UTF-8 text for editors, fits input method segments to a composition,
 * and reaches the clipboard through a visual's host. The functions share no state but one view per
 * thread, which ValidTextScope sets and IsValidTextValue compares against. Caret stops come from
 * an analysis the caller passes in or, for truncation, from a walker that reads only as far as
 * needed.
 */
#include "tovalin/text/TextEditingHelpers.h"

#include "tovalin/platform/IClipboard.h"
#include "tovalin/runtime/Utf8Validation.h"
#include "tovalin/text/GraphemeWalker.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/text/TextEditRecords.h"
#include "tovalin/input/TextInputMethodManager.h"
#include "tovalin/text/TextNavigation.h"
#include "tovalin/text/UnicodeTextAnalysis.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {
namespace {

// The primary selection; kind 0 is the ordinary clipboard.
constexpr auto PrimarySelectionKind = static_cast<ClipboardKind>(1);

thread_local std::string_view t_vouchedText;

} // namespace

bool IsValidTextValue(std::string_view text) noexcept
{
    // Comes first, so that a vouched text is held to the size limit too.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    // Compares address and size, not content, so a string must stay alive and unchanged while a
    // scope vouches for it.
    if (!text.empty() && text.data() == t_vouchedText.data() && text.size() == t_vouchedText.size())
        return true;
    return IsWellFormedUtf8(text);
}

ValidTextScope::ValidTextScope(const std::string& text) noexcept
    : m_previous(std::exchange(t_vouchedText, std::string_view(text)))
{
}

// Puts back the view of the enclosing scope, so nested scopes must end in reverse order, on the
// thread that opened them.
ValidTextScope::~ValidTextScope() { t_vouchedText = m_previous; }

bool IsCodePointBoundary(std::string_view text, std::size_t offset) noexcept
{
    if (offset == 0 || offset == text.size())
        return true;
    // A continuation byte has the top bits 10. In C3 A9, offset 1 gives A9 & C0 = 80, so it is no
    // boundary; neither is an offset past the end.
    return offset < text.size() && (static_cast<std::uint8_t>(text[offset]) & 0xC0) != 0x80;
}

void StripLineBreaks(std::string& text) noexcept
{
    const std::size_t size = text.size();
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // The write index never passes the read index, so no unread byte is overwritten: "a\r\nb" ends
    // with kept at 2 and becomes "ab".
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = byteAt(i);
        if (byte == 0x0D || byte == 0x0A)
            continue;
        // U+0085 is C2 85, and U+2028 and U+2029 are E2 80 A8 and E2 80 A9. The size tests come
        // before each look ahead, so a sequence cut off at the end is copied as it stands.
        if (byte == 0xC2 && i + 1 < size && byteAt(i + 1) == 0x85) {
            ++i;
            continue;
        }
        if (byte == 0xE2 && i + 2 < size && byteAt(i + 1) == 0x80 && (byteAt(i + 2) == 0xA8 || byteAt(i + 2) == 0xA9)) {
            i += 2;
            continue;
        }
        text[kept++] = text[i];
    }
    text.resize(kept);
}

std::uint64_t CountCaretStops(const UnicodeTextAnalysis& analysis, std::uint64_t a, std::uint64_t b) noexcept
{
    const std::uint64_t length = analysis.Length();
    a = std::min(a, length);
    b = std::min(b, length);
    if (b < a)
        std::swap(a, b);
    // With stops at 0, 3 and 4, the offsets 1 and 4 become 0 and 4, and the walk counts the steps
    // to 3 and to 4: two clusters.
    if (!analysis.IsCaretStop(a))
        a = analysis.PreviousCaretStop(a);
    if (!analysis.IsCaretStop(b))
        b = analysis.PreviousCaretStop(b);
    std::uint64_t count = 0;
    for (std::uint64_t position = a;;) {
        const std::uint64_t next = analysis.NextCaretStop(position);
        // A stop that does not advance ends the walk, which would otherwise loop forever at the
        // end of the text.
        if (next <= position || next > b)
            break;
        position = next;
        ++count;
    }
    return count;
}

void TruncateToCaretStops(std::string& text, std::uint64_t count)
{
    // Nothing is kept here, so a count of 0 clears even ill-formed text instead of throwing.
    if (text.empty() || count == 0) {
        text.clear();
        return;
    }
    // A paste can be megabytes of which a few clusters are kept: the walk
    // goes as far as they reach, and nothing is held per byte of the text.
    if (!IsWellFormedUtf8(text))
        throw std::invalid_argument("Unicode text analysis requires well-formed UTF-8 input.");
    GraphemeWalker walker;
    const std::size_t kept = walker.PrefixOfCaretStops(text, count);
    if (kept < text.size())
        text.resize(kept);
}

TextPreeditSegment SnapPreeditSegment(const UnicodeTextAnalysis& analysis, TextPreeditSegment segment) noexcept
{
    // Platform values: summed in 64 bits.
    const std::int64_t limit = std::min<std::int64_t>(
        static_cast<std::int64_t>(analysis.Length()), std::numeric_limits<std::int32_t>::max());
    const std::int64_t start64 = segment.Start;
    // Taking the larger of the start and the sum turns a negative length into an empty segment at
    // its start.
    const auto end = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::max(start64, start64 + segment.Length), 0, limit));
    std::int64_t start = TextNavigation::SnapToCaretStop(analysis, segment.Start);
    std::int64_t snappedEnd = TextNavigation::SnapToCaretStop(analysis, end);
    // Only an end that had to move is pushed on to the next stop; one already on a stop would take
    // in a cluster too many. With stops at 0, 3 and 4, start 1 and length 1 give the end 2, which
    // snaps to 0 and then advances to 3.
    if (snappedEnd != end)
        snappedEnd = TextNavigation::NextCaretStop(analysis, static_cast<std::int32_t>(snappedEnd));
    start = std::clamp<std::int64_t>(start, 0, limit);
    snappedEnd = std::clamp<std::int64_t>(snappedEnd, 0, limit);
    if (snappedEnd < start)
        std::swap(start, snappedEnd);
    return TextPreeditSegment { static_cast<std::int32_t>(start), static_cast<std::int32_t>(snappedEnd - start),
        segment.Kind };
}

std::int32_t ClampSegmentEnd(const TextPreeditSegment& segment, std::int32_t limit) noexcept
{
    // A negative limit counts as 0, since std::clamp needs ordered bounds. Start 4 and length 10
    // with limit 8 give 14, cut to 8.
    const std::int64_t clampedLimit = std::max(limit, 0);
    const std::int64_t start = std::clamp<std::int64_t>(segment.Start, 0, clampedLimit);
    return static_cast<std::int32_t>(std::min(std::max(start + segment.Length, start), clampedLimit));
}

bool IsPlaceholderVisible(bool textIsEmpty, std::string_view placeholder, bool focused) noexcept
{
    return textIsEmpty && !placeholder.empty() && !focused;
}

std::shared_ptr<IClipboard> GetHostClipboard(const Visual& visual)
{
    ITextInputHost* host = FindTextInputHost(&visual);
    return host == nullptr ? nullptr : host->GetClipboard();
}

void CopyToSelectionClipboard(const Visual& visual, std::string text)
{
    // An empty text leaves the primary selection as it was.
    if (text.empty())
        return;
    const auto clipboard = GetHostClipboard(visual);
    if (clipboard != nullptr)
        clipboard->WriteText(PrimarySelectionKind, std::move(text));
}

} // namespace Tovalin
