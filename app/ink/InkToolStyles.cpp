/*
 * Finds, checks and changes the per-tool drawing styles held in an InkToolStyles, and maps colours
 * and tools to message keys. Colour changes go through StrokeStyleFor, which hands out pointers
 * into the struct, so ApplyPaletteColor writes straight into the tool's own field. Size changes go
 * through ToolStylesSizeField instead, since that also reaches text, eraser and mosaic sizes and
 * leaves out the width of a filled shape; StepSize then moves the field along a fixed table.
 * Stepping does not call Validate first, so it has to cope with odd values such as NaN.
 */
#include "app/ink/InkToolStyles.h"

#include <cmath>
#include <stdexcept>

namespace Scrivlet {

namespace {

constexpr Tovalin::Color ToolStylesOpaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept
{
    return Tovalin::Color::FromArgb(255, r, g, b);
}

// Entry i and name i in the next table belong to the same colour, and InkColorNameKey depends on
// that, so reorder both together. No colour appears twice, so a colour has at most one position to
// cycle from.
constexpr std::array<Tovalin::Color, InkPaletteSize> ToolStylesPalette {
    ToolStylesOpaque(0xFF, 0x48, 0x48),
    ToolStylesOpaque(0xFF, 0xBA, 0x00),
    ToolStylesOpaque(0x4C, 0xD9, 0x64),
    ToolStylesOpaque(0x0A, 0x84, 0xFF),
    ToolStylesOpaque(0xFF, 0xFF, 0xFF),
    ToolStylesOpaque(0x1C, 0x1C, 0x1E),
};

constexpr std::array<const char*, InkPaletteSize> ToolStylesPaletteNames {
    "scrivlet.color.red",
    "scrivlet.color.yellow",
    "scrivlet.color.green",
    "scrivlet.color.blue",
    "scrivlet.color.white",
    "scrivlet.color.black",
};

// Must stay ascending: both step helpers and SizeRange rely on the order.
constexpr std::array<double, 13> ToolStylesTextSteps { 12, 16, 18, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72 };

// The finite test is what refuses infinity, which would pass a plain comparison with zero.
bool ToolStylesIsPositive(double value) noexcept
{
    return std::isfinite(value) && value > 0;
}

// The size field of a tool, or null when it has none or its size does not
// apply (a filled shape has no outline width).
double* ToolStylesSizeField(InkToolStyles& styles, InkTool tool) noexcept
{
    switch (tool) {
    case InkTool::Pen:
        return &styles.penThickness;
    case InkTool::Highlighter:
        return &styles.highlighterThickness;
    case InkTool::Line:
        return &styles.lineThickness;
    case InkTool::Arrow:
        return &styles.arrowThickness;
    case InkTool::Rectangle:
        return styles.rectangleMode == InkShapeMode::Fill ? nullptr : &styles.rectangleThickness;
    case InkTool::Ellipse:
        return styles.ellipseMode == InkShapeMode::Fill ? nullptr : &styles.ellipseThickness;
    case InkTool::Text:
        return &styles.textFontSize;
    case InkTool::Eraser:
        return &styles.eraserDiameter;
    case InkTool::Mosaic:
        return &styles.mosaicWidth;
    default:
        return nullptr;
    }
}

// Largest value below v, or v when there is none.
template <std::size_t N>
double ToolStylesStepDown(const std::array<double, N>& steps, double v) noexcept
{
    // Because the steps ascend, the last one that passes is the largest below v: for 30 in the
    // text steps, result climbs from 12 to 28. At or below the first step, or for NaN, v comes
    // back and StepSize reports no change.
    double result = v;
    for (double step : steps) {
        if (step < v)
            result = step;
    }
    return result;
}

// Smallest value above v, or the fallback when there is none.
template <std::size_t N>
double ToolStylesStepUp(const std::array<double, N>& steps, double v, double fallback) noexcept
{
    // The first match is the nearest one above. The fallback decides what happens past the top:
    // passing v stops there, passing the first preset wraps round.
    for (double step : steps) {
        if (step > v)
            return step;
    }
    return fallback;
}

} // namespace

void InkToolStyles::Validate() const
{
    struct PositiveField {
        double value;
        const char* message;
    };
    // Checked in this order, so with several bad sizes the exception names the first.
    const PositiveField positives[] {
        { penThickness, "Scrivlet pen thickness must be positive." },
        { highlighterThickness, "Scrivlet highlighter thickness must be positive." },
        { lineThickness, "Scrivlet line thickness must be positive." },
        { arrowThickness, "Scrivlet arrow thickness must be positive." },
        { rectangleThickness, "Scrivlet rectangle thickness must be positive." },
        { ellipseThickness, "Scrivlet ellipse thickness must be positive." },
        { textFontSize, "Scrivlet text font size must be positive." },
        { mosaicWidth, "Scrivlet mosaic width must be positive." },
    };
    for (const PositiveField& field : positives) {
        if (!ToolStylesIsPositive(field.value))
            throw std::invalid_argument(field.message);
    }
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(eraserDiameter >= 8 && eraserDiameter <= 96))
        throw std::invalid_argument("Scrivlet eraser diameter must be between 8 and 96 logical pixels.");
    // InkBoardMode::None is refused too: the field says which board to turn on, not whether one
    // shows.
    if (boardStyle != static_cast<std::uint8_t>(InkBoardMode::Whiteboard)
        && boardStyle != static_cast<std::uint8_t>(InkBoardMode::Blackboard))
        throw std::invalid_argument("Scrivlet board style must be whiteboard or blackboard.");
}

// The pointers lead into this object and must not outlive it. A filled rectangle or ellipse still
// gets its thickness here, unlike in ToolStylesSizeField.
InkStrokeStyleRef InkToolStyles::StrokeStyleFor(InkTool tool) noexcept
{
    switch (tool) {
    case InkTool::Pen:
        return { &penColor, &penThickness };
    case InkTool::Highlighter:
        return { &highlighterColor, &highlighterThickness };
    case InkTool::Line:
        return { &lineColor, &lineThickness };
    case InkTool::Arrow:
        return { &arrowColor, &arrowThickness };
    case InkTool::Rectangle:
        return { &rectangleColor, &rectangleThickness };
    case InkTool::Ellipse:
        return { &ellipseColor, &ellipseThickness };
    case InkTool::Text:
        return { &textColor, nullptr };
    default:
        return {};
    }
}

InkConstStrokeStyleRef InkToolStyles::StrokeStyleFor(InkTool tool) const noexcept
{
    // Casting const away is harmless because the other overload only takes addresses, and the
    // result is handed on as pointers to const.
    const InkStrokeStyleRef ref = const_cast<InkToolStyles&>(*this).StrokeStyleFor(tool);
    return { ref.color, ref.thickness };
}

int InkToolStyles::ApplyPaletteColor(InkTool tool, std::uint32_t index) noexcept
{
    Tovalin::Color* color = StrokeStyleFor(tool).color;
    if (!color)
        return 2;
    // Any index past the palette asks for the next colour. From the last entry, (5 + 1) % 6 leads
    // back to 0; a colour outside the palette, such as the highlighter's default, finds no match
    // and starts at 0.
    if (index >= InkPaletteSize) {
        index = 0;
        for (std::size_t i = 0; i < InkPaletteSize; ++i) {
            if (ToolStylesPalette[i] == *color) {
                index = static_cast<std::uint32_t>((i + 1) % InkPaletteSize);
                break;
            }
        }
    }
    const Tovalin::Color chosen = ToolStylesPalette[index];
    // Only a directly picked index can end here, since cycling lands on a different colour each
    // time.
    if (chosen == *color)
        return 1;
    *color = chosen;
    return 0;
}

int InkToolStyles::StepSize(InkTool tool, int direction) noexcept
{
    double* size = ToolStylesSizeField(*this, tool);
    if (!size)
        return 2;
    const double v = *size;
    double n = v;
    // Text steps up and down through the 13 font sizes, but direction 0 falls through to its three
    // presets: 28 goes to 48, and 48 wraps to 18.
    if (tool == InkTool::Text && direction != 0) {
        n = direction == 1 ? ToolStylesStepDown(ToolStylesTextSteps, v) : ToolStylesStepUp(ToolStylesTextSteps, v, v);
    } else {
        // A size between presets moves to its neighbour: a pen of 5 goes down to 4 or up to 8. At
        // 8, stepping up changes nothing while cycling returns to 2.
        const std::array<double, 3> presets = SizePresets(tool);
        if (direction == 1)
            n = ToolStylesStepDown(presets, v);
        else if (direction == 0)
            n = ToolStylesStepUp(presets, v, presets[0]);
        else
            n = ToolStylesStepUp(presets, v, v);
    }
    // A NaN size that finds no step stays as it is; that is no change.
    if (n == v || (std::isnan(n) && std::isnan(v)))
        return 1;
    *size = n;
    return 0;
}

// Each row must ascend for stepping and for SizeRange. The middle value equals the default size of
// the tools that have one.
std::array<double, 3> InkToolStyles::SizePresets(InkTool tool) noexcept
{
    switch (tool) {
    case InkTool::Highlighter:
        return { 8, 14, 24 };
    case InkTool::Text:
        return { 18, 28, 48 };
    case InkTool::Eraser:
        return { 12, 24, 48 };
    case InkTool::Mosaic:
        return { 16, 28, 44 };
    default:
        return { 2, 4, 8 };
    }
}

std::pair<double, double> InkToolStyles::SizeRange(InkTool tool) noexcept
{
    if (tool == InkTool::Text)
        return { ToolStylesTextSteps.front(), ToolStylesTextSteps.back() };
    const std::array<double, 3> presets = SizePresets(tool);
    return { presets.front(), presets.back() };
}

double InkToolStyles::UsableEraserDiameter() const noexcept
{
    // Same limits as Validate, but a bad value is replaced instead of refused; NaN fails both
    // comparisons and also gives 24.
    return eraserDiameter >= 8 && eraserDiameter <= 96 ? eraserDiameter : 24;
}

const std::array<Tovalin::Color, InkPaletteSize>& InkPalette() noexcept
{
    return ToolStylesPalette;
}

const char* InkColorNameKey(Tovalin::Color color) noexcept
{
    for (std::size_t i = 0; i < InkPaletteSize; ++i) {
        if (ToolStylesPalette[i] == color)
            return ToolStylesPaletteNames[i];
    }
    // The highlighter's default is a lighter yellow than the palette's, but
    // it is no colour the user chose: it keeps the name of yellow.
    if (color == InkToolStyles().highlighterColor)
        return "scrivlet.color.yellow";
    return "scrivlet.color.custom";
}

const char* InkToolAnnouncementKey(InkTool tool) noexcept
{
    switch (tool) {
    case InkTool::Select:
        return "scrivlet.tool.select";
    case InkTool::Pen:
        return "scrivlet.tool.pen";
    case InkTool::Highlighter:
        return "scrivlet.tool.highlighter";
    case InkTool::Line:
        return "scrivlet.tool.line";
    case InkTool::Arrow:
        return "scrivlet.tool.arrow";
    case InkTool::Rectangle:
        return "scrivlet.tool.rectangle";
    case InkTool::Ellipse:
        return "scrivlet.tool.ellipse";
    case InkTool::Text:
        return "scrivlet.tool.text";
    case InkTool::Eraser:
        return "scrivlet.tool.eraser";
    case InkTool::Mosaic:
        return "scrivlet.tool.mosaic";
    default:
        return nullptr;
    }
}

const std::array<double, 13>& InkTextSizeSteps() noexcept
{
    return ToolStylesTextSteps;
}

} // namespace Scrivlet
