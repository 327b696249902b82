#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/text/TextOffset.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

struct TextFindOptions {
    // 0 forward, anything else backward.
    std::int32_t direction = 0;
    // 1 folds A to Z to lower case before comparing; anything else compares
    // bytes exactly.
    std::int32_t caseMode = 0;
};

struct TextFindResult {
    std::int32_t start = 0;
    std::int32_t end = 0;
    TextOffsetUnit unit = TextOffsetUnit::Utf8Bytes;
    bool found = false;
};

// A text document as readers of text see it: lines, search and geometry.
// Rectangles and points are in the coordinates of the visual root.
class ITextDocumentView {
public:
    virtual ~ITextDocumentView() = default;

    virtual std::uint64_t GetDocumentVersion() const = 0;
    virtual TextOffsetUnit GetOffsetUnit() const = 0;
    virtual std::int32_t GetTextLength(TextOffsetUnit unit) const = 0;
    virtual std::string GetTextInRange(TextRange range) const = 0;
    virtual std::string GetText() const = 0;
    virtual std::int32_t GetLineCount() const = 0;
    virtual std::int32_t GetLineIndex(TextOffset offset) const = 0;
    virtual TextRange GetLineRange(std::int32_t line, TextOffsetUnit unit) const = 0;
    virtual TextFindResult FindText(std::string_view search, TextRange range, TextFindOptions options) const = 0;
    virtual TextRange GetSelection() const = 0;
    virtual TextRange GetVisibleRange() const = 0;
    virtual TextOffset ConvertOffset(TextOffset offset, TextOffsetUnit target) const = 0;
    virtual TextOffset GetOffsetFromPoint(Point point) const = 0;
    virtual Rect GetCharacterBounds(TextOffset offset) const = 0;
    virtual std::vector<Rect> GetRangeBounds(TextRange range) const = 0;
};

// A document whose selection and text a reader may change.
class IEditableTextDocumentView : public ITextDocumentView {
public:
    virtual bool SetSelection(TextRange range) = 0;
    virtual bool ReplaceText(TextRange range, std::string_view text) = 0;
};

} // namespace Tovalin
