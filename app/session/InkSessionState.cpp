/*
 * Holds the mode rules of the session: which tool, board and drawing flag go together, and how
 * hiding the marks suspends them. Each mode change runs ShowFirst before taking its old values, so
 * a hidden mode is restored first and the change is then made on top of it.
 */
#include "app/session/InkSessionState.h"

namespace Scrivlet {

bool InkSessionState::ShowFirst()
{
    if (annotationsVisible)
        return false;
    annotationsVisible = true;
    // Without a saved state, as after a Reset while hidden, the marks return with drawing off.
    if (hasSavedState) {
        drawingActive = savedDrawingActive;
        board = savedBoard;
        tool = savedTool;
        hasSavedState = false;
    }
    return true;
}

void InkSessionState::ChooseToolForDrawing()
{
    tool = hasLastTool ? lastTool : InkTool::Pen;
    lastTool = tool;
    hasLastTool = true;
}

void InkSessionState::ApplyToolChoice(InkTool chosen)
{
    if (chosen == InkTool::None) {
        tool = InkTool::None;
        board = InkBoardMode::None;
        drawingActive = false;
        return;
    }
    // Choosing the same tool again keeps the previous one: Pen, Line, Line still leaves Pen as
    // previous.
    if (!(hasLastTool && chosen == lastTool)) {
        previousTool = lastTool;
        hasPreviousTool = hasLastTool;
        lastTool = chosen;
        hasLastTool = true;
    }
    tool = chosen;
    drawingActive = true;
}

bool InkSessionState::SelectTool(InkTool chosen)
{
    const bool shown = ShowFirst();
    const bool wasActive = drawingActive;
    const InkBoardMode oldBoard = board;
    const InkTool oldTool = tool;
    ApplyToolChoice(chosen);
    return shown || drawingActive != wasActive || board != oldBoard || tool != oldTool;
}

bool InkSessionState::SetDrawingActive(bool active)
{
    const bool shown = ShowFirst();
    const bool wasActive = drawingActive;
    const InkBoardMode oldBoard = board;
    const InkTool oldTool = tool;
    drawingActive = active;
    if (active && tool == InkTool::None)
        ChooseToolForDrawing();
    if (!active) {
        board = InkBoardMode::None;
        tool = InkTool::None;
    }
    return shown || drawingActive != wasActive || board != oldBoard || tool != oldTool;
}

bool InkSessionState::SetBoardMode(InkBoardMode newBoard)
{
    const bool shown = ShowFirst();
    const bool wasActive = drawingActive;
    const InkBoardMode oldBoard = board;
    const InkTool oldTool = tool;
    board = newBoard;
    // Leaving a board only changes the board; drawing and the tool stay on.
    if (newBoard == InkBoardMode::Whiteboard || newBoard == InkBoardMode::Blackboard) {
        drawingActive = true;
        if (tool == InkTool::None)
            ChooseToolForDrawing();
    }
    return shown || drawingActive != wasActive || board != oldBoard || tool != oldTool;
}

bool InkSessionState::SetAnnotationsVisible(bool visible)
{
    if (visible)
        return ShowFirst();
    // A second hide must stop here, or it would overwrite the saved mode with the cleared one.
    if (!annotationsVisible)
        return false;
    savedDrawingActive = drawingActive;
    savedBoard = board;
    savedTool = tool;
    hasSavedState = true;
    annotationsVisible = false;
    drawingActive = false;
    board = InkBoardMode::None;
    tool = InkTool::None;
    return true;
}

bool InkSessionState::SetToolAndStyles(InkTool chosen, const InkToolStyles& newStyles)
{
    // Validation throws before the first assignment, so a bad record leaves both tool and styles
    // alone.
    newStyles.Validate();
    const bool stylesChanged = !(styles == newStyles);
    if (stylesChanged)
        styles = newStyles;
    // SelectTool stands on the left so that it runs in every case; with the operands swapped,
    // changed styles would short-circuit and skip the tool.
    return SelectTool(chosen) || stylesChanged;
}

bool InkSessionState::SetToolStyles(const InkToolStyles& newStyles)
{
    newStyles.Validate();
    if (styles == newStyles)
        return false;
    styles = newStyles;
    return true;
}

std::pair<InkTool, bool> InkSessionState::PreviousTool() const
{
    return { previousTool, hasPreviousTool };
}

} // namespace Scrivlet
