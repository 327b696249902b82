#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tovalin {

class IClipboard;
class UnicodeTextAnalysis;
class Visual;
struct TextPreeditSegment;

// Whether text may become a text value: at most 2^31 - 1 bytes of
// well-formed UTF-8. Text from the clipboard, the input method or a file is
// checked with this before it reaches an editor.
bool IsValidTextValue(std::string_view text) noexcept;

// While alive, IsValidTextValue takes this one string (the same bytes at the
// same address) as well formed without reading it: an editor that spliced
// valid text into a valid text at code point boundaries vouches for the result,
// so an edit costs the inserted text, not a scan of the whole. One per thread;
// scopes nest.
class ValidTextScope {
public:
    explicit ValidTextScope(const std::string& text) noexcept;
    ~ValidTextScope();
    ValidTextScope(const ValidTextScope&) = delete;
    ValidTextScope& operator=(const ValidTextScope&) = delete;

private:
    std::string_view m_previous;
};

// Whether an offset of a well-formed UTF-8 text falls between code points.
bool IsCodePointBoundary(std::string_view text, std::size_t offset) noexcept;

// Removes CR, LF, U+0085, U+2028 and U+2029 in place, keeping every other byte.
void StripLineBreaks(std::string& text) noexcept;

// The grapheme clusters between two offsets, in either order; offsets inside
// a cluster count from the stop before them.
std::uint64_t CountCaretStops(const UnicodeTextAnalysis& analysis, std::uint64_t a, std::uint64_t b) noexcept;

// Keeps the first count grapheme clusters. Throws std::invalid_argument for
// ill-formed UTF-8.
void TruncateToCaretStops(std::string& text, std::uint64_t count);

// The segment with its start moved back and its end rounded up to caret
// stops of the composition text, clamped to it.
TextPreeditSegment SnapPreeditSegment(const UnicodeTextAnalysis& analysis, TextPreeditSegment segment) noexcept;

// The segment's end inside a text of limit units; a negative length yields the clamped start.
std::int32_t ClampSegmentEnd(const TextPreeditSegment& segment, std::int32_t limit) noexcept;

bool IsPlaceholderVisible(bool textIsEmpty, std::string_view placeholder, bool focused) noexcept;

// The clipboard of the visual's text input host; empty without a host.
std::shared_ptr<IClipboard> GetHostClipboard(const Visual& visual);

// Publishes non-empty text to the primary selection where the clipboard has one.
void CopyToSelectionClipboard(const Visual& visual, std::string text);

} // namespace Tovalin
