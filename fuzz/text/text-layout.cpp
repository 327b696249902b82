// Layout text comes from files, the clipboard and the input method. Any bytes
// must either lay out or be refused with the analysis' sentence; a layout must
// answer every query with offsets inside its text and lines in order.
//
// The first two bytes pick the paragraph settings; the rest is the text.

#include "tovalin/text/GlyphRun.h"
#include "tovalin/text/TextLayout.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

Tovalin::TextLayoutRequest RequestFrom(const std::uint8_t* data, std::size_t size)
{
    Tovalin::TextLayoutRequest request;
    const std::uint8_t settings = size > 0 ? data[0] : 0;
    const std::uint8_t width = size > 1 ? data[1] : 0;
    request.wrapping = static_cast<Tovalin::TextWrapping>(settings & 1);
    request.trimming = static_cast<Tovalin::TextTrimming>((settings >> 1) % 3);
    request.alignment = static_cast<Tovalin::TextAlignment>((settings >> 3) & 3);
    request.flowDirection = (settings >> 5) & 1;
    request.lineHeight = (settings & 0x40) != 0 ? 40.0 : 0.0;
    request.maxWidth = width == 0 ? std::nan("") : static_cast<double>(width);
    request.fontSize = (settings & 0x80) != 0 ? 9.0 : 0.0;
    request.typeface.family.Name = "DejaVu Sans";
    const std::size_t skip = size < 2 ? size : 2;
    request.text.assign(reinterpret_cast<const char*>(data) + skip, size - skip);
    return request;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Shaping cost grows with the text; longer inputs find nothing new.
    if (size > 4096)
        return 0;
    std::unique_ptr<Tovalin::TextLayout> layout;
    try {
        layout = Tovalin::TextLayout::Create(RequestFrom(data, size));
    } catch (const std::invalid_argument& error) {
        Require(std::strcmp(error.what(), "Unicode text analysis requires well-formed UTF-8 input.") == 0);
        return 0;
    }

    const std::uint64_t length = layout->GetText().size();
    const auto& lines = layout->GetLines();
    Require(!lines.empty());
    std::uint64_t previousEnd = 0;
    for (const Tovalin::FormattedLine& line : lines) {
        Require(line.start >= previousEnd && line.start + line.length <= length);
        previousEnd = line.start + line.length;
    }
    const Tovalin::Size extent = layout->GetSize();
    Require(extent.width >= 0.0 && extent.height > 0.0);

    for (std::uint64_t offset = 0; offset <= length + 1; offset += 1 + length / 64) {
        for (bool leading : { true, false }) {
            const Tovalin::TextCaretPosition position { offset, leading };
            const Tovalin::Rect caret = layout->GetCaretBounds(position);
            Require(caret.width == 1.0 && caret.height > 0.0);
            Require(layout->NextCaretPosition(position).Offset <= length);
            Require(layout->PreviousCaretPosition(position).Offset <= length);
            const Tovalin::TextHitTestResult hit
                = layout->HitTest(Tovalin::Point { caret.x, caret.y + caret.height / 2.0 });
            Require(hit.Offset <= length);
        }
        for (const Tovalin::Rect& rect : layout->GetSelectionRects(offset, length - offset / 2))
            Require(rect.width >= 0.0 && rect.height > 0.0);
    }
    std::size_t glyphs = 0;
    layout->DrawAll(Tovalin::Point {}, [&](const Tovalin::GlyphRun& run) { glyphs += run.GetGlyphCount(); });
    layout->DrawClipped(Tovalin::Point {}, Tovalin::Rect { 10.0, 5.0, 30.0, 20.0 },
        [&](const Tovalin::GlyphRun& run) { Require(run.GetGlyphCount() <= glyphs); });
    Require(layout->GetMemoryCost() > 0);
    return 0;
}
