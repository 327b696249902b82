#pragma once

#include "app/ink/InkDocument.h"

#include "tests/support/ManualSteadyClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Strokes, clock steps and a document fixture for the annotation model's tests.
namespace Scrivlet::Testing {

inline constexpr std::int64_t kSecond = 1'000'000'000;
inline constexpr std::int64_t kMillisecond = 1'000'000;

inline InkStroke MakeInkStroke(InkTool kind, std::initializer_list<Tovalin::Point> points)
{
    InkStroke stroke;
    stroke.kind = kind;
    stroke.points = points;
    return stroke;
}

// A pen stroke from (x, y) 40 units to the right; the tag goes into its colour
// so that a test can tell strokes apart after they are renumbered.
inline InkStroke MakePenStroke(double x, double y, std::uint8_t tag = 0)
{
    InkStroke stroke = MakeInkStroke(InkTool::Pen, { { x, y }, { x + 20.0, y }, { x + 40.0, y } });
    stroke.color = Tovalin::Color::FromArgb(255, tag, 0, 0);
    return stroke;
}

inline InkStroke MakeTextStroke(Tovalin::Point anchor, std::string text)
{
    InkStroke stroke = MakeInkStroke(InkTool::Text, { anchor });
    stroke.text = std::move(text);
    return stroke;
}

inline InkStroke MakeMosaicStroke(Tovalin::Point at)
{
    InkStroke stroke = MakeInkStroke(InkTool::Mosaic, { at });
    stroke.mosaicCells.push_back({ Tovalin::Rect { 0.0, 0.0, 12.0, 12.0 }, Tovalin::Color::FromArgb(255, 1, 2, 3) });
    return stroke;
}

// A whole-stroke eraser whose path has already been applied: its hits are
// the given targets.
inline InkStroke MakeAppliedEraser(std::vector<std::uint64_t> targets)
{
    InkStroke stroke = MakeInkStroke(InkTool::Eraser, { { -100.0, -100.0 } });
    stroke.thickness = 1.0;
    stroke.eraseWhole = true;
    stroke.erasedStrokes = std::move(targets);
    stroke.erasedPointCount = stroke.points.size();
    return stroke;
}

// A document on a clock that moves only when the test advances it.
class InkDocumentFixture : public ::testing::Test {
protected:
    std::int64_t Now() const { return m_clock.NowNanoseconds(); }
    bool Add(InkStroke stroke, InkFadeMode fade = InkFadeMode::Off)
    {
        return m_document.AddStroke(std::move(stroke), fade, Now());
    }

    Tovalin::Testing::ManualSteadyClock m_clock;
    InkDocument m_document { m_clock };
    const std::int64_t m_start = m_clock.NowNanoseconds();
};

inline std::uint8_t StrokeTag(const InkStroke& stroke) noexcept
{
    return stroke.color.r;
}

} // namespace Scrivlet::Testing
