#pragma once

#include "app/ink/InkStroke.h"
#include "tovalin/runtime/Color.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace Scrivlet {

// The background a board lays over every canvas.
enum class InkBoardMode : std::uint8_t {
    None = 0,
    Whiteboard = 1,
    Blackboard = 2,
};

// The colour and size field of one tool inside an InkToolStyles; thickness
// is null for tools whose size is not a stroke width (Text).
struct InkStrokeStyleRef {
    Tovalin::Color* color = nullptr;
    double* thickness = nullptr;
};

struct InkConstStrokeStyleRef {
    const Tovalin::Color* color = nullptr;
    const double* thickness = nullptr;
};

// The one per-tool style set shared by the session, the canvases, the
// surface, the toolbar and the settings record. Sizes are device-independent.
struct InkToolStyles {
    Tovalin::Color penColor = Tovalin::Color::FromArgb(255, 0xFF, 0x48, 0x48);
    double penThickness = 4;
    Tovalin::Color highlighterColor = Tovalin::Color::FromArgb(255, 0xFF, 0xDC, 0x20);
    double highlighterThickness = 14;
    Tovalin::Color lineColor = Tovalin::Color::FromArgb(255, 0xFF, 0x48, 0x48);
    double lineThickness = 4;
    Tovalin::Color arrowColor = Tovalin::Color::FromArgb(255, 0xFF, 0x48, 0x48);
    double arrowThickness = 4;
    InkArrowHeadStyle arrowHeadStyle = InkArrowHeadStyle::Open;
    InkArrowHeadPlacement arrowHeadPlacement = InkArrowHeadPlacement::End;
    Tovalin::Color rectangleColor = Tovalin::Color::FromArgb(255, 0xFF, 0x48, 0x48);
    double rectangleThickness = 4;
    InkShapeMode rectangleMode = InkShapeMode::Outline;
    Tovalin::Color ellipseColor = Tovalin::Color::FromArgb(255, 0xFF, 0x48, 0x48);
    double ellipseThickness = 4;
    InkShapeMode ellipseMode = InkShapeMode::Outline;
    Tovalin::Color textColor = Tovalin::Color::FromArgb(255, 0xFF, 0x48, 0x48);
    std::string textFontFamily; // UTF-8; empty is the default family
    double textFontSize = 28;
    bool textBold = false;
    bool textItalic = false;
    double mosaicWidth = 28;
    double eraserDiameter = 24;
    // The board the board toggle turns on, kept while no board shows.
    std::uint8_t boardStyle = static_cast<std::uint8_t>(InkBoardMode::Whiteboard);

    // Throws std::invalid_argument for the first broken rule; changes nothing.
    void Validate() const;

    // The tool's colour field (Pen to Text) and, for Pen to Ellipse, its
    // thickness; both null for other tools.
    InkStrokeStyleRef StrokeStyleFor(InkTool tool) noexcept;
    InkConstStrokeStyleRef StrokeStyleFor(InkTool tool) const noexcept;

    // index 0..5 picks a palette colour; above 5 the next one after the
    // current colour (the first when the current one is not in the palette).
    // 0 changed, 1 already that colour, 2 the tool has no colour.
    int ApplyPaletteColor(InkTool tool, std::uint32_t index) noexcept;

    // direction 0 cycles the presets, 1 steps down, any other value steps up.
    // 0 changed, 1 unchanged, 2 no size (or a filled rectangle or ellipse).
    int StepSize(InkTool tool, int direction) noexcept;

    static std::array<double, 3> SizePresets(InkTool tool) noexcept;
    // The smallest and largest size the tool's control offers: its presets,
    // or the Text tool's font sizes.
    static std::pair<double, double> SizeRange(InkTool tool) noexcept;

    // The eraser diameter when it lies within 8 to 96, else the default 24.
    double UsableEraserDiameter() const noexcept;

    // Sizes compare as doubles, so a NaN is never equal.
    friend bool operator==(const InkToolStyles&, const InkToolStyles&) = default;
};

inline constexpr std::size_t InkPaletteSize = 6;

// The shortcut colours in index order.
const std::array<Tovalin::Color, InkPaletteSize>& InkPalette() noexcept;

// "scrivlet.color.<name>" of a palette colour or of the highlighter's default
// yellow, "scrivlet.color.custom" else.
const char* InkColorNameKey(Tovalin::Color color) noexcept;

// "scrivlet.tool.<name>", or null for None and values outside the tools.
const char* InkToolAnnouncementKey(InkTool tool) noexcept;

// The smaller and larger steps of the Text tool's size shortcut.
const std::array<double, 13>& InkTextSizeSteps() noexcept;

} // namespace Scrivlet
