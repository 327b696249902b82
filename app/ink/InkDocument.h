#pragma once

#include "app/ink/InkStroke.h"

#include "tovalin/runtime/SteadyClock.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace Tovalin {
class DrawingContext;
}

namespace Scrivlet {

// Defined in app/ink/InkHitTesting.h.
enum class InkHandle : std::uint8_t;

// The annotations of one display: strokes in drawing order, their erasing and
// fading bookkeeping, the undo history and the counters that tell viewers when
// to redraw. Strokes are never removed by erasing, deleting or undoing; they
// are hidden and referred to by index until compaction renumbers them.
// UI thread only.
class InkDocument {
public:
    // The fade group index of a stroke without one.
    static constexpr std::uint32_t NoFadeGroup = std::numeric_limits<std::uint32_t>::max();
    // The new index of a stroke that compaction dropped.
    static constexpr std::uint64_t DroppedStroke = std::numeric_limits<std::uint64_t>::max();
    // Entries kept on the undo side.
    static constexpr std::uint64_t HistoryLimit = 256;
    // Two strokes this close in time join one fade batch.
    static constexpr std::int64_t FadeJoinNanoseconds = 1'000'000'000;
    static constexpr std::int64_t FadeOutNanoseconds = 700'000'000;
    // Fade animation step.
    static constexpr std::int64_t FadeFrameNanoseconds = 16'000'000;

    // "Now" is read from the clock, which must outlive the document.
    explicit InkDocument(const Tovalin::SteadyClock& clock = Tovalin::SteadyClock::System()) noexcept;
    InkDocument(const InkDocument&) = delete;
    InkDocument& operator=(const InkDocument&) = delete;
    ~InkDocument();

    // Nanoseconds before a batch of this mode starts fading.
    static std::int64_t FadeDelayNanoseconds(InkFadeMode mode) noexcept;

    std::int64_t Now() const noexcept { return m_clock->NowNanoseconds(); }

    // --- Adding and editing ---
    // False when the stroke is refused; it is then dropped and nothing changes.
    bool AddStroke(InkStroke stroke, InkFadeMode fade, std::int64_t time);
    bool ReplaceText(std::uint64_t index, InkStroke stroke);
    bool DeleteStrokes(std::span<const std::uint64_t> indices);
    void Clear();
    // Fills what derives from the stroke's own fields: brush, text layout, path cache, an eraser's effect lists.
    void PrepareStroke(InkStroke& stroke);

    // --- Queries ---
    bool IsVisibleAt(std::uint64_t index, std::int64_t time) const;
    bool IsVisible(std::uint64_t index) const { return IsVisibleAt(index, Now()); }
    // None at or above the active count.
    InkTool StrokeKind(std::uint64_t index) const noexcept;
    // A text note that can be edited, or null.
    InkStroke* TextStrokeAt(std::uint64_t index) noexcept;
    bool GetEndpoints(std::uint64_t index, Tovalin::Point& start, Tovalin::Point& end) const noexcept;
    // The visible ones, ascending, without duplicates.
    std::vector<std::uint64_t> VisibleStrokes(std::span<const std::uint64_t> indices) const;

    // --- Counters ---
    // Changes whenever strokes already drawn may have changed: redraw everything.
    std::uint64_t Revision() const noexcept { return m_revision; }
    // Changes with every committed change; an appended stroke advances only this one.
    std::uint64_t ChangeCounter() const noexcept { return m_changeCounter; }
    bool CanUndo() const noexcept { return m_historyCursor != 0; }
    // The id of the newest entry on the undo side, 0 when there is none.
    std::uint64_t CurrentHistoryId() const noexcept;
    bool HasPendingFade() const noexcept { return m_fadePending; }

    // --- Read access for viewers ---
    const std::vector<InkStroke>& Strokes() const noexcept { return m_strokes; }
    std::uint64_t StrokeCount() const noexcept { return m_strokes.size(); }
    // Strokes below it are in effect; the rest are kept only for redo.
    std::uint64_t ActiveCount() const noexcept { return m_activeCount; }
    const std::deque<InkHistoryEntry>& History() const noexcept { return m_history; }
    // Entries below it are in effect; the rest can be redone.
    std::uint64_t HistoryCursor() const noexcept { return m_historyCursor; }
    std::uint32_t HiddenCount(std::uint64_t index) const noexcept;
    std::uint32_t FadeGroupOf(std::uint64_t index) const noexcept;
    const std::vector<InkFadeGroup>& FadeGroups() const noexcept { return m_fadeGroups; }

    // --- History ---
    void PushHistory(InkHistoryEntry entry);
    // Drops the strokes and entries kept only for redo.
    void DiscardRedo();
    void TrimHistory();
    bool Undo();
    bool Redo();
    // Undo (redo) down (up) to the entry with this id, passing over expired
    // entries; true only when that entry was reached and is live.
    bool UndoThrough(std::uint64_t id);
    bool RedoThrough(std::uint64_t id);
    // Pops entries from the front up to this id; their changes stay.
    void ForgetHistoryThrough(std::uint64_t id);
    bool IsHistoryEntryExpired(std::uint64_t id, std::int64_t time) const;

    // --- Fading ---
    bool IsExpired(std::uint64_t index, std::int64_t time) const noexcept;
    bool IsStrokeFading(std::uint64_t index, std::int64_t time) const;
    bool IsFading(std::int64_t time) const;
    std::optional<Tovalin::Rect> FadingBounds(std::int64_t time) const;
    // When the next redraw or expiry is due; with animating set, every 16 ms while something fades.
    std::optional<std::int64_t> NextFadeDeadline(std::int64_t time, bool animating) const;
    void RestartFade(std::uint64_t index, std::int64_t time);
    void RestartFadeGroup(std::uint32_t group);
    bool EndFading(std::int64_t time);
    // Frees the content of expired strokes.
    void ExpireFaded(std::int64_t time);

    // --- Compaction ---
    // Removes strokes nothing needs any more once enough changes have piled
    // up. Returns for each old index its new one (DroppedStroke when removed),
    // or nothing when no index changed.
    std::vector<std::uint64_t> Compact(std::int64_t time);

    // --- stroke geometry and drawing ---
    // Draws the document at the current time.
    void Render(Tovalin::DrawingContext& context, const InkStroke* pending,
        std::optional<std::uint64_t> excluded = std::nullopt) const;
    // Draws the strokes in effect, faded as at the time, then a pending
    // stroke that is not an eraser on top; a pending eraser shows its effect
    // live. The excluded stroke (a note being edited) is left out.
    void RenderAt(Tovalin::DrawingContext& context, std::int64_t time, const InkStroke* pending,
        std::optional<std::uint64_t> excluded = std::nullopt) const;
    // The strokes in effect in [first, end) as RenderAt draws them, without
    // the pending stroke; strokes whose padded bounds miss the cull (local
    // space, null for none) are skipped.
    void RenderRange(Tovalin::DrawingContext& context, std::int64_t time, const InkStroke* pending,
        std::optional<std::uint64_t> excluded, std::uint64_t first, std::uint64_t end, const Tovalin::Rect* cull) const;
    // The padded bounds of a stroke visible now.
    std::optional<Tovalin::Rect> StrokeBounds(std::uint64_t index) const;
    void RebuildStrokePath(std::uint64_t index);
    // --- end stroke geometry and drawing ---

    // --- hit testing, moves and reshapes ---
    // The topmost stroke visible now under the point.
    std::optional<std::uint64_t> HitTest(Tovalin::Point point) const;
    // The handle of a reshapable stroke within reach of the point.
    std::optional<InkHandle> HitTestHandle(std::uint64_t index, Tovalin::Point point) const;
    // The strokes visible now whose boxes lie wholly inside the marquee, ascending.
    void StrokesInRect(const Tovalin::Rect& rect, std::vector<std::uint64_t>& out) const;
    // Visible now and a line, arrow, rectangle or ellipse.
    bool IsReshapable(std::uint64_t index) const;
    // A live step of a move; CommitMove records the whole move when it ends.
    void MoveStroke(std::uint64_t index, Tovalin::Point offset);
    bool CommitMove(std::span<const std::uint64_t> indices, Tovalin::Point offset);
    // A live reshape from the state remembered at the press.
    void DragHandle(std::uint64_t index, InkHandle handle, const Tovalin::Rect& boundsAtPress,
        Tovalin::Point startAtPress, Tovalin::Point endAtPress, Tovalin::Point pointer);
    void SetEndpoints(std::uint64_t index, Tovalin::Point start, Tovalin::Point end);
    // Records a reshape whose endpoints moved by more than half a unit.
    bool CommitReshape(std::uint64_t index, Tovalin::Point startBefore, Tovalin::Point endBefore);
    // --- end hit testing, moves and reshapes ---

    // --- erasing ---
    // Applies the eraser's points not yet applied to its own effect lists and
    // returns the area whose drawing changed; a failure lands in eraseStatus.
    std::optional<Tovalin::Rect> UpdateEraser(InkStroke& eraser);
    // Applies (or withdraws) a committed eraser's effect; other kinds do nothing.
    void ApplyEraser(const InkStroke& eraser, bool apply);
    // --- end erasing ---

private:
    // Compaction waits for this many changes; setting the count to it makes the next one run.
    static constexpr std::uint64_t CompactionChanges = 256;

    void AdvanceChangeCounter() noexcept;
    void AdvanceRevision() noexcept;
    void AssignFadeGroup(InkTool kind, InkFadeMode fade, std::int64_t time);
    void SetGroupTiming(InkFadeGroup& group, std::int64_t lastStrokeTime) noexcept;
    std::int64_t FadeEndOf(std::uint64_t index) const noexcept;
    bool IsValidGroup(std::uint32_t group) const noexcept { return group < m_fadeGroups.size(); }
    const InkHistoryEntry* FindHistoryEntry(std::uint64_t id) const noexcept;
    bool AllExpired(std::span<const std::uint64_t> indices, std::int64_t time) const noexcept;
    void PopOldestHistoryEntry();
    void WithdrawEntry(const InkHistoryEntry& entry);
    void ApplyEntry(const InkHistoryEntry& entry);
    void MarkStrokesToKeep(std::int64_t time, std::vector<bool>& keep) const;
    void RenumberStoredIndices(const std::vector<std::uint64_t>& table);

    const Tovalin::SteadyClock* m_clock;
    std::vector<InkStroke> m_strokes;
    std::vector<std::uint32_t> m_hiddenCounts;
    std::vector<std::uint32_t> m_fadeGroupOf;
    std::vector<std::int64_t> m_createdAt;
    std::vector<InkFadeGroup> m_fadeGroups;
    std::deque<InkHistoryEntry> m_history;
    std::uint64_t m_activeCount = 0;
    std::uint64_t m_historyCursor = 0;
    bool m_fadePending = false;
    std::uint64_t m_nextHistoryId = 1;
    std::uint64_t m_changeCounter = 1;
    std::uint64_t m_revision = 1;
    std::uint64_t m_changesSinceCompaction = 0;
};

} // namespace Scrivlet
