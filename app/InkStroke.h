#pragma once

#include <cstdint>

namespace Scrivlet {

// Names both the annotation tools and the kind of a stroke.
enum class InkTool : std::uint8_t {
    None = 0,
    Select = 1,
    Pen = 2,
    Highlighter = 3,
    Line = 4,
    Arrow = 5,
    Rectangle = 6,
    Ellipse = 7,
    Text = 8,
    Eraser = 9,
    Mosaic = 10,
};

enum class InkArrowHeadStyle : std::uint8_t {
    Open = 0,
    Filled = 1,
};

enum class InkArrowHeadPlacement : std::uint8_t {
    End = 0,
    Start = 1,
    Both = 2,
};

enum class InkShapeMode : std::uint8_t {
    Outline = 0,
    Fill = 1,
};

} // namespace Scrivlet
