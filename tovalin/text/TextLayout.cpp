#include "tovalin/text/TextLayout.h"

#include "tovalin/text/FontManager.h"
#include "tovalin/rendering/GlyphRun.h"
#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/UnicodeTextAnalysis.h"

#include <algorithm>
#include <cmath>

namespace Tovalin {
namespace {

struct LineMetrics {
    double ascent = 0.0;
    double descent = 0.0;
    double lineGap = 0.0;
};

void Include(LineMetrics& metrics, const GlyphTypeface* typeface, double fontSize)
{
    double unitsPerEm = 1000.0;
    FontMetrics font;
    if (typeface != nullptr) {
        unitsPerEm = typeface->GetUnitsPerEm();
        font = typeface->GetMetrics();
    }
    const double scale = fontSize / unitsPerEm;
    metrics.ascent = std::max(metrics.ascent, font.ascent * scale);
    metrics.descent = std::max(metrics.descent, font.descent * scale);
    metrics.lineGap = std::max(metrics.lineGap, font.lineGap * scale);
}

} // namespace

std::unique_ptr<TextLayout> TextLayout::Create(TextLayoutRequest request)
{
    if (!(request.fontSize > 0.0))
        request.fontSize = 14.0;
    std::unique_ptr<TextLayout> layout(new TextLayout());
    layout->m_fontSize = request.fontSize;
    layout->BuildLines(request);
    layout->m_text = std::move(request.text);
    return layout;
}

void TextLayout::BuildLines(const TextLayoutRequest& request)
{
    const UnicodeTextAnalysis analysis(request.text, request.flowDirection, request.language);
    TextShapingProperties properties;
    properties.fontSize = request.fontSize;
    properties.fontRequest = request.typeface;
    properties.language = request.language;
    properties.features = request.features;
    properties.letterSpacing = request.letterSpacing;
    FontManager::Instance().TryGetGlyphTypeface(request.typeface, properties.primaryTypeface);

    double top = 0.0;
    double width = 0.0;
    for (const auto& paragraph : analysis.GetParagraphs()) {
        FormattedLine line;
        line.start = paragraph.offset;
        line.length = paragraph.length - paragraph.separatorLength;
        line.runs = TextRunShaper::Instance().ShapeText(analysis, line.start, line.length, properties);
        LineMetrics metrics;
        for (const TextShapedRun& run : line.runs) {
            Include(metrics, run.Typeface.get(), request.fontSize);
            line.width = std::max(line.width, run.x + run.width);
        }
        if (!(metrics.ascent > 0.0) && !(metrics.descent > 0.0))
            metrics = LineMetrics { 0.8 * request.fontSize, 0.2 * request.fontSize, 0.2 * request.fontSize };
        line.top = top;
        line.baseline = metrics.ascent + metrics.lineGap * 0.5;
        line.height = std::max(metrics.ascent + metrics.descent + metrics.lineGap, request.fontSize);
        top += line.height;
        width = std::max(width, line.width);
        m_lines.push_back(std::move(line));
    }
    m_size = Size { width, top };
}

void TextLayout::EnumerateRuns(
    Point origin, const Rect* clip, std::size_t start, std::size_t end, GlyphRunCallback callback) const
{
    for (const FormattedLine& line : m_lines) {
        const double lineTop = origin.y + line.top;
        if (clip != nullptr && (lineTop + line.height <= clip->y || lineTop >= clip->Bottom()))
            continue;
        const double baseline = lineTop + line.baseline;
        for (const TextShapedRun& run : line.runs) {
            const std::size_t runStart = line.start + run.Start;
            const std::size_t runEnd = runStart + run.Length;
            if (run.Glyphs.empty() || runEnd <= start || runStart >= end)
                continue;
            const double runLeft = origin.x + run.x;
            if (clip != nullptr && (runLeft + run.width < clip->x || runLeft > clip->Right()))
                continue;
            const GlyphTypeface* typeface = run.Typeface.get();
            if (runStart >= start && runEnd <= end) {
                callback(GlyphRun(typeface, m_fontSize, run.Text, run.Glyphs.data(), run.Glyphs.size(),
                    Point { runLeft, baseline }));
                continue;
            }
            // Cut to the range: each stretch of neighbouring glyphs whose
            // clusters fall inside it becomes its own run.
            double pen = 0.0;
            std::size_t first = 0;
            double firstPen = 0.0;
            bool inside = false;
            auto emit = [&](std::size_t last) {
                callback(GlyphRun(typeface, m_fontSize, run.Text, run.Glyphs.data() + first,
                    run.Glyphs.data() + last, Point { runLeft + firstPen, baseline }));
            };
            for (std::size_t i = 0; i < run.Glyphs.size(); ++i) {
                const std::size_t cluster = runStart + run.Glyphs[i].cluster;
                const bool selected = cluster >= start && cluster < end;
                if (selected && !inside) {
                    first = i;
                    firstPen = pen;
                    inside = true;
                } else if (!selected && inside) {
                    emit(i);
                    inside = false;
                }
                pen += run.Glyphs[i].advance;
            }
            if (inside)
                emit(run.Glyphs.size());
        }
    }
}

void TextLayout::ForEachGlyphRunInRangeAndRect(
    Point origin, const Rect& clip, std::size_t start, std::size_t end, GlyphRunCallback callback) const
{
    if (!callback || start >= end || !(clip.width > 0.0) || !(clip.height > 0.0) || !std::isfinite(clip.x)
        || !std::isfinite(clip.y))
        return;
    EnumerateRuns(origin, &clip, start, end, callback);
}

void TextLayout::ForEachGlyphRunInRange(Point origin, std::size_t start, std::size_t end, GlyphRunCallback callback) const
{
    if (!callback || start >= end)
        return;
    EnumerateRuns(origin, nullptr, start, end, callback);
}

void TextLayout::ForEachGlyphRunInRect(Point origin, const Rect& clip, GlyphRunCallback callback) const
{
    ForEachGlyphRunInRangeAndRect(origin, clip, 0, m_text.size() + 1, callback);
}

void TextLayout::ForEachGlyphRun(Point origin, GlyphRunCallback callback) const
{
    ForEachGlyphRunInRange(origin, 0, m_text.size() + 1, callback);
}

} // namespace Tovalin
