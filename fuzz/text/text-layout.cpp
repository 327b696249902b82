// Layout text comes from files, the clipboard and the input method. Any bytes
// must either lay out or be refused with the analysis' sentence; a layout must
// answer every query with offsets inside its text and lines in order. Laid
// out again at other widths from its lines, or measured there from them, a
// wrapped text gives what a fresh layout at that width gives.
//
// The first two bytes pick the paragraph settings; the rest is the text.

#include "tovalin/text/GlyphRun.h"
#include "tovalin/text/TextLayout.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// The lines and size a layout taken over at another width gives, and the size
// measured from the lines at a wider one, against a fresh layout's.
void RequireSameAtOtherWidths(const std::uint8_t* data, std::size_t size)
{
    const Tovalin::TextLayoutRequest request = RequestFrom(data, size);
    if (request.wrapping != Tovalin::TextWrapping::Wrap || !(request.maxWidth > 0.0)
        || request.alignment != Tovalin::TextAlignment::Left || request.trimming != Tovalin::TextTrimming::None)
        return;
    for (const double other : { request.maxWidth * 0.6 + 1.0, request.maxWidth + 3.5, request.maxWidth * 1.8 }) {
        const auto kept = Tovalin::TextLayout::Create(request);
        Tovalin::TextLayoutRequest changed = request;
        changed.maxWidth = other;
        // A measure names the size the layout took, not the one it was asked for.
        changed.fontSize = kept->GetFontSize();
        const auto fresh = Tovalin::TextLayout::Create(changed);
        if (other > request.maxWidth) {
            const std::optional<Tovalin::Size> measured = kept->MeasureFromLines(changed, request.text);
            Require(measured.has_value() && *measured == fresh->GetSize());
            const auto copied = Tovalin::TextLayout::CreateReusing(changed, *kept);
            Require(copied->GetSize() == fresh->GetSize() && copied->GetLines().size() == fresh->GetLines().size());
        }
        const auto taken = Tovalin::TextLayout::CreateReusing(changed, Tovalin::TextLayout::Create(request));
        Require(taken->GetSize() == fresh->GetSize());
        const auto& a = taken->GetLines();
        const auto& b = fresh->GetLines();
        Require(a.size() == b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            Require(a[i].start == b[i].start && a[i].length == b[i].length && a[i].top == b[i].top);
    }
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
    RequireSameAtOtherWidths(data, size);
    return 0;
}
