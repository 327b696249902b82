/*
 * Drives InkSessionState through short lists of operations and compares the mode it ends in with a
 * written-out expectation. Small factory functions wrap an operation and its argument in a
 * StateStep, so a table row can hold a whole scenario as data. The table tests build a fresh state
 * per row, run the steps in order, then check either the resulting mode or the bool the last
 * operation returned. Two further tests call the state directly to show how tool styles behave
 * apart from the mode.
 */
#include "app/session/InkSessionState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using StateStep = std::function<void(InkSessionState&)>;

// Captures the argument by value, so the step can sit in a table and run later. The bool that
// SelectTool returns is dropped here; ModeOperationsReportWhetherAnythingChanged calls the
// operations directly to check it.
StateStep StateUseTool(InkTool tool)
{
    return [tool](InkSessionState& state) { state.SelectTool(tool); };
}
StateStep StateDrawing(bool active)
{
    return [active](InkSessionState& state) { state.SetDrawingActive(active); };
}
StateStep StateBoard(InkBoardMode board)
{
    return [board](InkSessionState& state) { state.SetBoardMode(board); };
}
StateStep StateMarks(bool visible)
{
    return [visible](InkSessionState& state) { state.SetAnnotationsVisible(visible); };
}

// The whole expected mode in one value, so a row has to state the parts that should stay untouched
// as well as those that change.
struct StateMode {
    bool drawingActive;
    InkBoardMode board;
    InkTool tool;
    bool annotationsVisible;
    InkTool previousTool; // None: no previous tool
};

// Compares the state with the row first, then checks rules that hold whatever the row says. A row
// whose expectation itself broke such a rule would therefore fail too.
void StateExpectMode(const InkSessionState& state, const StateMode& mode)
{
    EXPECT_EQ(state.drawingActive, mode.drawingActive);
    EXPECT_EQ(state.board, mode.board);
    EXPECT_EQ(state.tool, mode.tool);
    EXPECT_EQ(state.annotationsVisible, mode.annotationsVisible);
    const auto [previous, valid] = state.PreviousTool();
    // PreviousTool gives a tool and a flag that tells whether there is one. The table writes "no
    // previous" as None, so the flag must be false exactly when the row says None.
    EXPECT_EQ(valid, mode.previousTool != InkTool::None);
    // Without a previous tool the first half of the pair has no agreed value, so it is not looked
    // at.
    if (valid) {
        EXPECT_EQ(previous, mode.previousTool);
    }
    // The rules every mode keeps.
    EXPECT_EQ(state.drawingActive, state.tool != InkTool::None);
    // A board implies drawing, but not the reverse: drawing over the plain desktop has board None.
    if (state.board != InkBoardMode::None) {
        EXPECT_TRUE(state.drawingActive);
    }
    // Hidden marks rule out drawing and, through the rule above, a board as well.
    if (!state.annotationsVisible) {
        EXPECT_FALSE(state.drawingActive);
    }
}

TEST(InkSessionState, ModeOperationsKeepDrawingBoardAndToolConsistent)
{
    using enum InkTool;
    using Mode = StateMode;
    struct Case {
        const char* name;
        std::vector<StateStep> steps;
        Mode expected;
    };
    // The expected previous tool shows what counts as a tool change. Eraser, None, then drawing on
    // gives Eraser with no previous: None only stops drawing and is not remembered. Highlighter
    // with a whiteboard, hidden, then Line gives Line on the whiteboard with Highlighter as
    // previous, because the hidden mode is restored before the new tool is applied.
    const Case cases[] = {
        { "starts click-through with the marks shown", {}, Mode { false, InkBoardMode::None, None, true, None } },
        { "first tool has no previous", { StateUseTool(Pen) }, Mode { true, InkBoardMode::None, Pen, true, None } },
        { "second tool remembers the first", { StateUseTool(Pen), StateUseTool(Text) },
            Mode { true, InkBoardMode::None, Text, true, Pen } },
        { "reselecting the last tool keeps the previous", { StateUseTool(Pen), StateUseTool(Text), StateUseTool(Text) },
            Mode { true, InkBoardMode::None, Text, true, Pen } },
        { "going back swaps last and previous", { StateUseTool(Pen), StateUseTool(Text), StateUseTool(Pen) },
            Mode { true, InkBoardMode::None, Pen, true, Text } },
        { "drawing without a last tool takes the pen", { StateDrawing(true) },
            Mode { true, InkBoardMode::None, Pen, true, None } },
        { "drawing comes back with the last tool", { StateUseTool(Eraser), StateUseTool(None), StateDrawing(true) },
            Mode { true, InkBoardMode::None, Eraser, true, None } },
        { "stopping drawing removes the board", { StateUseTool(Pen), StateBoard(InkBoardMode::Whiteboard), StateDrawing(false) },
            Mode { false, InkBoardMode::None, None, true, None } },
        { "a board turns drawing on", { StateBoard(InkBoardMode::Blackboard) },
            Mode { true, InkBoardMode::Blackboard, Pen, true, None } },
        { "removing the board keeps drawing", { StateUseTool(Arrow), StateBoard(InkBoardMode::Whiteboard), StateBoard(InkBoardMode::None) },
            Mode { true, InkBoardMode::None, Arrow, true, None } },
        { "hiding the marks stops everything", { StateUseTool(Highlighter), StateBoard(InkBoardMode::Whiteboard), StateMarks(false) },
            Mode { false, InkBoardMode::None, None, false, None } },
        { "showing the marks brings the mode back",
            { StateUseTool(Highlighter), StateBoard(InkBoardMode::Whiteboard), StateMarks(false), StateMarks(true) },
            Mode { true, InkBoardMode::Whiteboard, Highlighter, true, None } },
        { "a tool while hidden shows first, then applies",
            { StateUseTool(Highlighter), StateBoard(InkBoardMode::Whiteboard), StateMarks(false), StateUseTool(Line) },
            Mode { true, InkBoardMode::Whiteboard, Line, true, Highlighter } },
        { "stopping while hidden shows the marks stopped",
            { StateUseTool(Pen), StateMarks(false), StateDrawing(false) }, Mode { false, InkBoardMode::None, None, true, None } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new state per row keeps the last and previous tools of one scenario out of the next.
        InkSessionState state;
        for (const StateStep& step : row.steps)
            step(state);
        StateExpectMode(state, row.expected);
    }
}

TEST(InkSessionState, ModeOperationsReportWhetherAnythingChanged)
{
    // The setup runs unchecked; only the result of the single operation after it is compared.
    struct Case {
        const char* name;
        std::vector<StateStep> setup;
        std::function<bool(InkSessionState&)> operation;
        bool changed;
    };
    // The same call can give either answer depending on visibility: setting board None is no
    // change in a new state, but is one after the marks were hidden, since it brings them back.
    const Case cases[] = {
        { "same tool again", { StateUseTool(InkTool::Pen) }, [](InkSessionState& s) { return s.SelectTool(InkTool::Pen); }, false },
        { "other tool", { StateUseTool(InkTool::Pen) }, [](InkSessionState& s) { return s.SelectTool(InkTool::Line); }, true },
        { "drawing already on", { StateUseTool(InkTool::Pen) }, [](InkSessionState& s) { return s.SetDrawingActive(true); }, false },
        { "no board while none", {}, [](InkSessionState& s) { return s.SetBoardMode(InkBoardMode::None); }, false },
        { "marks already shown", {}, [](InkSessionState& s) { return s.SetAnnotationsVisible(true); }, false },
        { "marks already hidden", { StateMarks(false) }, [](InkSessionState& s) { return s.SetAnnotationsVisible(false); },
            false },
        // The marks coming back is a change even when the mode ends where it was.
        { "click-through while hidden", { StateMarks(false) },
            [](InkSessionState& s) { return s.SelectTool(InkTool::None); }, true },
        { "no board while hidden", { StateMarks(false) },
            [](InkSessionState& s) { return s.SetBoardMode(InkBoardMode::None); }, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        InkSessionState state;
        for (const StateStep& step : row.setup)
            step(state);
        EXPECT_EQ(row.operation(state), row.changed);
    }
}

// A rejected call must leave no trace, neither in the styles nor in the tool.
TEST(InkSessionState, InvalidStylesChangeNothing)
{
    InkSessionState state;
    state.SelectTool(InkTool::Pen);
    const InkToolStyles before = state.styles;
    InkToolStyles broken = state.styles;
    // The changed colour travels with the bad thickness, so a setter that copied field by field
    // before checking would leave the new colour behind and be caught by the comparison below.
    broken.penColor = InkPalette()[3];
    broken.penThickness = std::nan("");

    EXPECT_THROW(state.SetToolAndStyles(InkTool::Line, broken), std::invalid_argument);
    EXPECT_THROW(state.SetToolStyles(broken), std::invalid_argument);
    EXPECT_TRUE(state.styles == before);
    EXPECT_EQ(state.tool, InkTool::Pen);
    // Pen is the only tool chosen so far. Had Line been applied before the styles were rejected,
    // Pen would now be the previous tool.
    EXPECT_FALSE(state.PreviousTool().second);
}

TEST(InkSessionState, StylesAloneCountAsAChangeAndLeaveTheModeAlone)
{
    InkSessionState state;
    // Styles are set while the marks are hidden, because SelectTool in that state would show them
    // again; SetToolStyles must not.
    state.SetAnnotationsVisible(false);
    InkToolStyles wider = state.styles;
    wider.penThickness = 8;

    EXPECT_TRUE(state.SetToolStyles(wider));
    // The same styles a second time are no change.
    EXPECT_FALSE(state.SetToolStyles(wider));
    EXPECT_FALSE(state.annotationsVisible);

    state.SetAnnotationsVisible(true);
    state.SelectTool(InkTool::Pen);
    wider.penThickness = 2;
    // Pen is already the tool, so the true result can only come from the thickness going from 8 to
    // 2.
    EXPECT_TRUE(state.SetToolAndStyles(InkTool::Pen, wider));
    EXPECT_EQ(state.styles.penThickness, 2);
}

} // namespace
} // namespace Scrivlet
