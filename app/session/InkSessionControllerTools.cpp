/*
 * Carries tool, style and drawing-mode requests from the session state to the canvases and the
 * application. A request first changes m_state, whose answer tells whether anything moved, and the
 * windows, hot keys, focus and mosaic captures follow from that. Tool and drawing switches both
 * end in AfterModeSwitch. Colour and size shortcuts edit a copy of the styles, pass it through
 * SetToolStyles and then announce what m_state holds. Old values needed for a comparison have to
 * be read before m_state changes.
 */
#include "app/session/InkSessionController.h"

#include "app/shell/InkApplication.h"
#include "app/canvas/InkCanvasWindow.h"
#include "app/toolbar/InkToolbarWindow.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace Scrivlet {
namespace {

constexpr const char* ToolsAnnouncementSeparator = " \xC2\xB7 ";

// The size field the announcement names; a filled rectangle or ellipse has none.
std::optional<double> ToolsSizeOf(const InkToolStyles& styles, InkTool tool)
{
    switch (tool) {
    case InkTool::Rectangle:
        return styles.rectangleMode == InkShapeMode::Outline ? std::optional(styles.rectangleThickness) : std::nullopt;
    case InkTool::Ellipse:
        return styles.ellipseMode == InkShapeMode::Outline ? std::optional(styles.ellipseThickness) : std::nullopt;
    case InkTool::Text:
        return styles.textFontSize;
    case InkTool::Eraser:
        return styles.eraserDiameter;
    case InkTool::Mosaic:
        return styles.mosaicWidth;
    default:
        // The style hands out a pointer, null where the tool has no thickness, so such a tool is
        // announced without a size.
        if (const double* thickness = styles.StrokeStyleFor(tool).thickness)
            return *thickness;
        return std::nullopt;
    }
}

// The size as a whole number toward zero, for any finite magnitude.
std::string ToolsSizeText(double size)
{
    // Truncating first keeps "%.0f" from rounding: 4.7 gives "4", not "5".
    const double whole = std::trunc(size);
    // Infinity and NaN become "0" here. So does -0.5, which truncates to negative zero and would
    // otherwise print as "-0".
    if (!std::isfinite(whole) || whole == 0)
        return "0";
    // The largest double has 309 digits before the point, so sign and terminator fit as well.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", whole);
    return buffer;
}

} // namespace

bool InkSessionController::RefusesTool(InkTool tool) const
{
    return tool == InkTool::Mosaic && !IsCaptureAvailable();
}

void InkSessionController::PersistToolStyles()
{
    m_application.SetToolStyles(m_state.styles);
}

// The mosaic tool implies drawing, so its captures run exactly while it is the tool.
void InkSessionController::FollowMosaicTool(bool wasMosaic)
{
    // This also runs when the tool was mosaic already, so a repeated choice that changed something
    // else takes new captures. With mosaic neither before nor after, nothing happens.
    if (m_state.drawingActive && m_state.tool == InkTool::Mosaic)
        CaptureAllDisplays();
    else if (wasMosaic)
        ClearMosaicSources();
}

void InkSessionController::TakeOrReturnFocus(bool engaged)
{
    if (engaged)
        FocusActiveCanvas();
    else
        RestoreClickTarget();
}

void InkSessionController::AfterModeSwitch(bool engaged, bool changed, bool wasMosaic)
{
    // Asking for the mode already in force still moves the focus, but skips the refresh, the
    // announcement and the captures.
    if (!changed) {
        TakeOrReturnFocus(engaged);
        return;
    }
    // The canvases take the new mode before focus moves to one of them and before the announcement
    // is shown on one.
    ApplyStateToCanvases();
    RefreshAll();
    m_application.ScheduleHotKeyRefresh();
    TakeOrReturnFocus(engaged);
    if (engaged)
        AnnounceTool();
    FollowMosaicTool(wasMosaic);
}

void InkSessionController::SelectTool(InkTool tool)
{
    // Refused before any side effect: the colour editor stays open and the state keeps its tool.
    if (RefusesTool(tool))
        return;
    if (m_toolbar != nullptr)
        m_toolbar->CloseCustomColorEditor();
    const InkTool oldTool = m_state.tool;
    const bool changed = m_state.SelectTool(tool);
    // Engagement is read from the resulting state: choosing InkTool::None ends drawing and gives
    // the focus back.
    AfterModeSwitch(m_state.tool != InkTool::None, changed, oldTool == InkTool::Mosaic);
}

void InkSessionController::SelectPreviousTool()
{
    const auto [tool, valid] = m_state.PreviousTool();
    if (!valid) {
        AnnounceTool("scrivlet.shortcut.noPreviousTool");
        return;
    }
    // The choice itself swaps the remembered pair. After Pen then Line, the first call selects Pen
    // and makes Line the previous tool, so the next call returns to Line.
    SelectTool(tool);
}

void InkSessionController::SetToolAndStyles(InkTool tool, const InkToolStyles& styles)
{
    if (RefusesTool(tool))
        return;
    const bool wasActive = m_state.drawingActive;
    const InkBoardMode oldBoard = m_state.board;
    const InkTool oldTool = m_state.tool;
    // Compared before the state takes the new styles; afterwards both sides would be equal and the
    // styles would not be persisted.
    const bool stylesChanged = !(m_state.styles == styles);
    if (!m_state.SetToolAndStyles(tool, styles))
        return;
    ApplyStateToCanvases();
    RefreshAll();
    // A change of styles alone leaves the hot keys and the focus as they are.
    if (m_state.drawingActive != wasActive || m_state.board != oldBoard || m_state.tool != oldTool) {
        m_application.ScheduleHotKeyRefresh();
        FocusActiveCanvas();
    }
    if (stylesChanged)
        PersistToolStyles();
    FollowMosaicTool(oldTool == InkTool::Mosaic);
}

void InkSessionController::SetToolStyles(const InkToolStyles& styles)
{
    // Equal styles end here, so they cause neither a refresh nor a save.
    if (!m_state.SetToolStyles(styles))
        return;
    ApplyStateToCanvases();
    RefreshAll();
    PersistToolStyles();
}

void InkSessionController::SetDrawingActive(bool active)
{
    if (m_toolbar != nullptr)
        m_toolbar->CloseCustomColorEditor();
    // Read before the switch, because turning drawing off resets the tool to None and the captures
    // would then not be cleared.
    const bool wasMosaic = m_state.drawingActive && m_state.tool == InkTool::Mosaic;
    const bool changed = m_state.SetDrawingActive(active);
    AfterModeSwitch(active, changed, wasMosaic);
}

void InkSessionController::ToggleDrawingActive()
{
    SetDrawingActive(!m_state.drawingActive);
}

bool InkSessionController::AcceptsShortcut()
{
    // Refused without a message. By default these shortcuts are bare keys such as 1 or the left
    // bracket, which are also ordinary text while the user types.
    if (IsEditingText() || !m_state.drawingActive)
        return false;
    for (const std::shared_ptr<InkCanvasWindow>& canvas : m_canvases) {
        // One busy canvas on any display blocks the shortcut, since the styles are shared by all
        // canvases.
        if (canvas->IsInteracting()) {
            AnnounceTool("scrivlet.shortcut.finishGesture");
            return false;
        }
    }
    return true;
}

void InkSessionController::FinishStyleShortcut(const InkToolStyles& changed, int result, const char* missingKey)
{
    // Result 0 carries a changed copy to store, and 2 means the tool lacks the attribute, which
    // adds the missingKey message. Storing comes first because the announcement reads
    // m_state.styles.
    if (result == 0)
        SetToolStyles(changed);
    // An unchanged value is announced too, so the user sees where it stands.
    AnnounceTool(result == 2 ? std::optional<std::string>(missingKey) : std::nullopt);
}

void InkSessionController::ApplyColorShortcut(std::uint32_t index)
{
    if (!AcceptsShortcut())
        return;
    // Work on a copy: if m_state.styles were edited in place, SetToolStyles would find no
    // difference and skip the canvases and the save.
    InkToolStyles copy = m_state.styles;
    const int result = copy.ApplyPaletteColor(m_state.tool, index);
    FinishStyleShortcut(copy, result, "scrivlet.shortcut.noColor");
}

void InkSessionController::ApplySizeShortcut(int direction)
{
    if (!AcceptsShortcut())
        return;
    InkToolStyles copy = m_state.styles;
    const int result = copy.StepSize(m_state.tool, direction);
    FinishStyleShortcut(copy, result, "scrivlet.shortcut.noSize");
}

InkCanvasWindow* InkSessionController::AnnouncementTarget() const
{
    if (InkCanvasWindow* canvas = FindCanvas(m_currentDisplayId))
        return canvas;
    // The current display may have no canvas, so the first one stands in; null is left only when
    // there are no canvases.
    return m_canvases.empty() ? nullptr : m_canvases.front().get();
}

std::optional<Tovalin::Rect> InkSessionController::ToolbarRectOn(const InkCanvasWindow& canvas) const
{
    if (m_toolbar == nullptr || !m_toolbar->GetIsPlatformVisible())
        return std::nullopt;
    const std::optional<Tovalin::ScreenPoint> toolbarAt = m_toolbar->GetActualPosition();
    const std::optional<Tovalin::ScreenPoint> canvasAt = canvas.GetActualPosition();
    // The offsets below make sense only when both positions lie on the same display.
    if (!toolbarAt || !canvasAt || toolbarAt->displayId != canvasAt->displayId)
        return std::nullopt;
    const Tovalin::Size size = m_toolbar->GetClientContentSize();
    // Relative to the canvas origin: a toolbar at x 300 over a canvas at x 100 gives x 200.
    return Tovalin::Rect { toolbarAt->x - canvasAt->x, toolbarAt->y - canvasAt->y, size.width, size.height };
}

void InkSessionController::AnnounceTool(std::optional<std::string> messageKey)
{
    InkCanvasWindow* target = AnnouncementTarget();
    if (target == nullptr || !target->GetIsPlatformVisible() || !m_state.drawingActive)
        return;
    const InkTool tool = m_state.tool;
    const char* toolKey = InkToolAnnouncementKey(tool);
    // A tool without an announcement key of its own is named with the pen's key.
    std::string text = m_application.Localize(toolKey != nullptr ? toolKey : InkToolAnnouncementKey(InkTool::Pen));
    // Each optional part brings its own separator in front, so a missing colour or size leaves no
    // doubled one. The order is tool, colour, size, message.
    if (const Tovalin::Color* color = m_state.styles.StrokeStyleFor(tool).color) {
        text += ToolsAnnouncementSeparator;
        text += m_application.Localize(InkColorNameKey(*color));
    }
    if (const std::optional<double> size = ToolsSizeOf(m_state.styles, tool)) {
        text += ToolsAnnouncementSeparator;
        text += m_application.Localize("scrivlet.shortcut.size");
        text += ' ';
        text += ToolsSizeText(*size);
    }
    if (messageKey) {
        text += ToolsAnnouncementSeparator;
        text += m_application.Localize(*messageKey);
    }
    target->ShowAnnouncement(std::move(text), ToolbarRectOn(*target));
}

} // namespace Scrivlet
