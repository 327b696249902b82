#pragma once

#include "app/ink/InkStroke.h"
#include "app/ink/InkToolStyles.h"

#include "tovalin/runtime/SteadyClock.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Scrivlet {

class InkDocument;

// One undoable change of one display's document, in the session-wide order.
struct InkSessionChange {
    std::string displayId;
    std::uint64_t historyId = 0;
};

// A finished mosaic stroke waiting for a capture of its display.
struct InkMosaicRequest {
    std::string displayId;
    InkStroke stroke;
    // Painted from the colours the canvas had when the drag began, where no fresh capture could be taken
    // during the drag: the capture recolours it, and it keeps its colours when that capture fails.
    bool recolour = false;
};

// The annotation session's mode, styles, documents and undo order. The mode
// operations keep three rules: drawing is on exactly while a tool is chosen, a
// board implies drawing, and hidden marks mean no drawing, board or tool.
struct InkSessionState {
    static constexpr std::size_t MaxSessionChanges = 256;

    // Mode operations; each answers whether anything changed.
    bool SelectTool(InkTool tool);
    bool SetDrawingActive(bool active);
    bool SetBoardMode(InkBoardMode board);
    bool SetAnnotationsVisible(bool visible);
    // Throws std::invalid_argument for invalid styles and then changes nothing.
    bool SetToolAndStyles(InkTool tool, const InkToolStyles& newStyles);
    bool SetToolStyles(const InkToolStyles& newStyles);
    std::pair<InkTool, bool> PreviousTool() const;

    // Documents and the session-wide history.
    std::shared_ptr<InkDocument> GetOrCreateDocument(const std::string& displayId);
    InkDocument* DocumentFor(const std::string& displayId) const;
    void SetCurrentDisplays(const std::vector<std::string>& displayIds);
    bool IsCurrentDisplay(const std::string& displayId) const;
    bool RecordChange(const std::string& displayId);
    std::optional<std::string> Undo();
    std::optional<std::string> Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    bool PruneExpired(std::int64_t now);
    void ClearAllDocuments();
    bool EndAllFading(std::int64_t now);
    bool HasPendingFade() const;
    std::optional<std::int64_t> NextFadeDeadline(std::int64_t now) const;
    bool SetFadeMode(InkFadeMode mode);
    void Reset();

    bool drawingActive = false;
    InkBoardMode board = InkBoardMode::None;
    InkTool tool = InkTool::None;
    InkFadeMode fadeMode = InkFadeMode::Short;
    InkToolStyles styles;
    bool annotationsVisible = true;
    InkTool lastTool = InkTool::None;
    bool hasLastTool = false;
    InkTool previousTool = InkTool::None;
    bool hasPreviousTool = false;
    bool savedDrawingActive = false;
    InkBoardMode savedBoard = InkBoardMode::None;
    InkTool savedTool = InkTool::None;
    bool hasSavedState = false;
    std::unordered_map<std::string, std::shared_ptr<InkDocument>> documents;
    std::deque<InkSessionChange> undoStack;
    std::deque<InkSessionChange> redoStack;
    std::optional<std::unordered_set<std::string>> currentDisplays;
    // The clock of new documents and of compaction; tests put a manual one in.
    const Tovalin::SteadyClock* clock = &Tovalin::SteadyClock::System();

private:
    // Changes pushed out of the session's order become final in their documents.
    void TrimUndoStack();
    // Hidden marks come back (with the mode they hid) before a mode change.
    bool ShowFirst();
    // Drawing starts with the last drawing tool, else the pen.
    void ChooseToolForDrawing();
    void ApplyToolChoice(InkTool chosen);
};

} // namespace Scrivlet
