/*
 * Adds, edits, hides and looks up the strokes of a document. The stroke, hidden count, fade group
 * and creation time vectors run in parallel, and m_activeCount parts the strokes in effect from
 * those kept for redo. AddStroke, ReplaceText and DeleteStrokes check their input first, then
 * discard the redo side, record a history entry and advance the counters last. Clear drops the
 * history instead.
 */
#include "app/ink/InkDocument.h"

#include "app/ink/InkStrokeGeometry.h"

#include "tovalin/text/TextLayout.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Scrivlet {

namespace {

bool InkDocumentIsShapeKind(InkTool kind) noexcept
{
    return kind == InkTool::Line || kind == InkTool::Arrow || kind == InkTool::Rectangle || kind == InkTool::Ellipse;
}

bool InkDocumentCutLeavesSomething(const InkCutGeometry& cut)
{
    // No geometry means the stroke was never cut and is whole. Once there is one, bounds without
    // width or height mean that nothing is left.
    if (!cut.geometry)
        return true;
    const Tovalin::Rect bounds = cut.geometry->Bounds();
    return bounds.width > 0.0 && bounds.height > 0.0;
}

std::shared_ptr<Tovalin::Brush> InkDocumentMakeBrush(Tovalin::Color color)
{
    return Tovalin::SolidColorBrush::Create(color);
}

std::shared_ptr<const Tovalin::TextLayout> InkDocumentMakeTextLayout(const InkStroke& stroke)
{
    Tovalin::TextLayoutRequest request;
    request.text = stroke.text;
    // NaN needs its own test because std::max(NaN, 1.0) returns NaN.
    request.fontSize = std::isnan(stroke.fontSize) ? 1.0 : std::max(stroke.fontSize, 1.0);
    request.maxWidth = stroke.maxTextWidth;
    request.wrapping = Tovalin::TextWrapping::Wrap;
    request.typeface.family.Name = stroke.fontFamily.empty() ? std::string("Default") : stroke.fontFamily;
    request.typeface.weight.Value = stroke.bold ? 700 : 400;
    request.typeface.style = stroke.italic ? Tovalin::FontStyle::Italic : Tovalin::FontStyle::Normal;
    try {
        return Tovalin::TextLayout::Create(std::move(request));
    } catch (const std::invalid_argument&) {
        // Text from the input method is outside input: ill-formed bytes get no layout.
        return nullptr;
    }
}

} // namespace

InkDocument::InkDocument(const Tovalin::SteadyClock& clock) noexcept
    : m_clock(&clock)
{
}

InkDocument::~InkDocument() = default;

bool InkStroke::HasSameContent(const InkStroke& a, const InkStroke& b) noexcept
{
    // The tolerances below are written as !(difference < limit) so that NaN counts as a
    // difference; difference >= limit would let it pass as equal.
    if (a.points.empty() || b.points.empty())
        return false;
    if (!(std::abs(a.points.front().x - b.points.front().x) < 0.5)
        || !(std::abs(a.points.front().y - b.points.front().y) < 0.5))
        return false;
    if (a.color != b.color)
        return false;
    if (!(std::abs(a.thickness - b.thickness) < 0.01))
        return false;
    if (a.fontFamily != b.fontFamily || !(std::abs(a.fontSize - b.fontSize) < 0.01))
        return false;
    if (a.bold != b.bold || a.italic != b.italic)
        return false;
    // Equality is tested first because two infinite widths are the same, yet their difference is
    // NaN.
    const bool sameWidth = a.maxTextWidth == b.maxTextWidth
        || (std::isfinite(a.maxTextWidth) && std::isfinite(b.maxTextWidth)
            && std::abs(a.maxTextWidth - b.maxTextWidth) <= 0.5);
    if (!sameWidth)
        return false;
    return a.text == b.text;
}

void InkDocument::AdvanceChangeCounter() noexcept
{
    ++m_changeCounter;
    // Zero is skipped on wrap-around, so neither the counter nor the revision copied from it takes
    // that value.
    if (m_changeCounter == 0)
        m_changeCounter = 1;
}

void InkDocument::AdvanceRevision() noexcept
{
    AdvanceChangeCounter();
    m_revision = m_changeCounter;
}

bool InkDocument::AddStroke(InkStroke stroke, InkFadeMode fade, std::int64_t time)
{
    if (stroke.points.empty())
        return false;
    switch (stroke.kind) {
    case InkTool::Text:
        if (stroke.text.empty())
            return false;
        break;
    case InkTool::Mosaic:
        if (stroke.mosaicCells.empty())
            return false;
        [[fallthrough]];
    case InkTool::Pen:
    case InkTool::Highlighter:
        // A mosaic arrives here too, once it is known to have cells. Simplifying must come before
        // PrepareStroke, which builds the path from the remaining points.
        SimplifyPolyline(stroke.points, InkSimplifyTolerance);
        break;
    case InkTool::Line:
    case InkTool::Arrow:
    case InkTool::Rectangle:
    case InkTool::Ellipse:
        if (stroke.points.size() < 2)
            return false;
        break;
    default:
        break;
    }

    PrepareStroke(stroke);

    // PrepareStroke has just run UpdateEraser, so the effect lists are filled and an eraser that
    // touched nothing can be refused before the document changes.
    if (stroke.kind == InkTool::Eraser) {
        if (stroke.eraseStatus != 0)
            return false;
        if (stroke.eraseWhole ? stroke.erasedStrokes.empty() : stroke.cutRecords.empty())
            return false;
        // Only the effect is kept, not the eraser's path.
        stroke.points = {};
        stroke.erasedPointCount = 0;
    }

    // This must come first: with the redo strokes gone the vectors end at m_activeCount, so the
    // push_backs below land on the index the history entry records. AssignFadeGroup must run
    // before m_activeCount grows, as it takes m_activeCount - 1 for the previous stroke.
    DiscardRedo();
    AssignFadeGroup(stroke.kind, fade, time);
    const InkTool kind = stroke.kind;
    m_strokes.push_back(std::move(stroke));
    m_hiddenCounts.push_back(0);
    m_createdAt.push_back(time);
    ++m_activeCount;
    ApplyEraser(m_strokes.back(), true);

    InkHistoryEntry entry;
    entry.action = InkHistoryAction::Add;
    entry.strokeIndex = m_activeCount - 1;
    PushHistory(std::move(entry));

    ++m_changesSinceCompaction;
    // Anything but an eraser is drawn on top of what is there already.
    if (kind == InkTool::Eraser)
        AdvanceRevision();
    else
        AdvanceChangeCounter();
    return true;
}

// Appends exactly one element to m_fadeGroupOf on each path, which keeps it parallel to m_strokes.
// Only the stroke directly before can offer its batch, so a text note, mosaic or eraser in between
// starts a new one.
void InkDocument::AssignFadeGroup(InkTool kind, InkFadeMode fade, std::int64_t time)
{
    const bool fades = fade != InkFadeMode::Off
        && (kind == InkTool::Pen || kind == InkTool::Highlighter || InkDocumentIsShapeKind(kind));
    if (!fades) {
        m_fadeGroupOf.push_back(NoFadeGroup);
        return;
    }
    std::uint32_t group = NoFadeGroup;
    if (m_activeCount > 0) {
        const std::uint32_t previous = FadeGroupOf(m_activeCount - 1);
        if (IsValidGroup(previous)) {
            const InkFadeGroup& candidate = m_fadeGroups[previous];
            // With a last stroke at 5.0 s, one at 6.0 s joins and one at 6.1 s opens a new batch.
            // The test for an earlier time is needed because a negative difference would pass the
            // limit.
            if (!candidate.done && candidate.mode == fade && time >= candidate.lastStrokeTime
                && time - candidate.lastStrokeTime <= FadeJoinNanoseconds)
                group = previous;
        }
    }
    // The size limit keeps a real group index from equalling NoFadeGroup. Once it is reached, the
    // stroke gets no batch and does not fade.
    if (group == NoFadeGroup && m_fadeGroups.size() < NoFadeGroup) {
        InkFadeGroup created;
        created.mode = fade;
        m_fadeGroups.push_back(created);
        group = static_cast<std::uint32_t>(m_fadeGroups.size() - 1);
    }
    m_fadeGroupOf.push_back(group);
    if (group == NoFadeGroup)
        return;
    SetGroupTiming(m_fadeGroups[group], time);
    m_fadePending = true;
}

void InkDocument::PrepareStroke(InkStroke& stroke)
{
    if (stroke.kind != InkTool::Eraser) {
        stroke.erasedStrokes.clear();
        stroke.cutRecords.clear();
        stroke.erasedPointCount = 0;
    }
    // An existing brush or text layout is kept, so code that changes the colour or text must
    // replace or reset them first, as ReplaceText does.
    if (stroke.kind != InkTool::Eraser && stroke.kind != InkTool::Mosaic && !stroke.brush)
        stroke.brush = InkDocumentMakeBrush(stroke.color);
    if (stroke.kind == InkTool::Text && !stroke.text.empty() && !stroke.textLayout)
        stroke.textLayout = InkDocumentMakeTextLayout(stroke);
    stroke.RebuildPath();
    if (stroke.kind == InkTool::Eraser)
        UpdateEraser(stroke);
}

bool InkDocument::ReplaceText(std::uint64_t index, InkStroke stroke)
{
    if (index >= m_activeCount || stroke.points.empty())
        return false;
    const InkStroke& old = m_strokes[index];
    if (old.kind != InkTool::Text || old.text.empty() || !InkDocumentCutLeavesSomething(old.cut) || HiddenCount(index) != 0)
        return false;

    stroke.kind = InkTool::Text;
    stroke.brush = InkDocumentMakeBrush(stroke.color);
    stroke.path.reset();
    stroke.textLayout.reset();
    // Emptying a note is allowed: the stroke keeps its index, so history can still refer to it,
    // while IsVisibleAt hides it.
    if (!stroke.text.empty())
        PrepareStroke(stroke);
    else
        stroke.erasedStrokes.clear();
    // Compared before anything is touched, so confirming an unchanged note keeps the redo side and
    // the counters.
    if (InkStroke::HasSameContent(old, stroke))
        return false;

    stroke.cut = InkCutGeometry {};
    DiscardRedo();
    InkHistoryEntry entry;
    entry.action = InkHistoryAction::EditText;
    entry.strokeIndex = index;
    // The pair holds full copies, the old note first and the new one second, and must be made
    // before the stroke is moved into place.
    entry.texts = std::make_unique<std::pair<InkStroke, InkStroke>>(m_strokes[index], stroke);
    PushHistory(std::move(entry));
    m_strokes[index] = std::move(stroke);
    ++m_changesSinceCompaction;
    AdvanceRevision();
    return true;
}

bool InkDocument::DeleteStrokes(std::span<const std::uint64_t> indices)
{
    // Indices 5, 2, 5 become 2, 5, so each hidden count rises by exactly one. Strokes already
    // hidden or expired drop out, and if none remain nothing is recorded.
    std::vector<std::uint64_t> visible = VisibleStrokes(indices);
    if (visible.empty())
        return false;
    DiscardRedo();
    for (std::uint64_t index : visible)
        ++m_hiddenCounts[index];
    InkHistoryEntry entry;
    entry.action = InkHistoryAction::Delete;
    entry.indices = std::move(visible);
    PushHistory(std::move(entry));
    ++m_changesSinceCompaction;
    AdvanceRevision();
    return true;
}

// This cannot be undone, as the history goes too. The change counter and m_nextHistoryId carry on
// instead of restarting, so viewers still see a new revision.
void InkDocument::Clear()
{
    if (m_strokes.empty() && m_history.empty())
        return;
    // Swapping with empty containers releases their storage too.
    std::vector<InkStroke>().swap(m_strokes);
    std::vector<std::uint32_t>().swap(m_hiddenCounts);
    std::vector<std::uint32_t>().swap(m_fadeGroupOf);
    std::vector<std::int64_t>().swap(m_createdAt);
    std::vector<InkFadeGroup>().swap(m_fadeGroups);
    std::deque<InkHistoryEntry>().swap(m_history);
    ++m_changesSinceCompaction;
    m_activeCount = 0;
    m_historyCursor = 0;
    m_fadePending = false;
    AdvanceRevision();
}

bool InkDocument::IsVisibleAt(std::uint64_t index, std::int64_t time) const
{
    if (index >= m_activeCount)
        return false;
    const InkStroke& stroke = m_strokes[index];
    if (stroke.kind == InkTool::Eraser || (stroke.kind == InkTool::Text && stroke.text.empty()))
        return false;
    // The fade frees a stroke kept for redo on its own time, and redo may
    // bring it back into a batch still shown: nothing is left to show or pick.
    if (stroke.points.empty())
        return false;
    if (!InkDocumentCutLeavesSomething(stroke.cut))
        return false;
    if (HiddenCount(index) != 0)
        return false;
    return !IsExpired(index, time);
}

InkTool InkDocument::StrokeKind(std::uint64_t index) const noexcept
{
    return index < m_activeCount ? m_strokes[index].kind : InkTool::None;
}

// The pointer leads into m_strokes and must not be held across calls that add, clear or compact
// strokes. Changes made through it reach neither the history nor the counters by themselves.
InkStroke* InkDocument::TextStrokeAt(std::uint64_t index) noexcept
{
    if (index >= m_activeCount)
        return nullptr;
    InkStroke& stroke = m_strokes[index];
    if (stroke.kind != InkTool::Text || stroke.text.empty() || !InkDocumentCutLeavesSomething(stroke.cut)
        || HiddenCount(index) != 0)
        return nullptr;
    return &stroke;
}

// On false both output points are left untouched.
bool InkDocument::GetEndpoints(std::uint64_t index, Tovalin::Point& start, Tovalin::Point& end) const noexcept
{
    if (index >= m_activeCount || m_strokes[index].points.size() < 2)
        return false;
    start = m_strokes[index].points.front();
    end = m_strokes[index].points.back();
    return true;
}

std::vector<std::uint64_t> InkDocument::VisibleStrokes(std::span<const std::uint64_t> indices) const
{
    // The clock is read once so that all indices are judged at the same instant.
    const std::int64_t now = Now();
    std::vector<std::uint64_t> visible;
    for (std::uint64_t index : indices) {
        if (IsVisibleAt(index, now))
            visible.push_back(index);
    }
    std::sort(visible.begin(), visible.end());
    visible.erase(std::unique(visible.begin(), visible.end()), visible.end());
    return visible;
}

std::uint32_t InkDocument::HiddenCount(std::uint64_t index) const noexcept
{
    return index < m_hiddenCounts.size() ? m_hiddenCounts[index] : 0;
}

std::uint32_t InkDocument::FadeGroupOf(std::uint64_t index) const noexcept
{
    // The fallback fails IsValidGroup, since m_fadeGroups never grows past NoFadeGroup elements
    // here.
    return index < m_fadeGroupOf.size() ? m_fadeGroupOf[index] : NoFadeGroup;
}

} // namespace Scrivlet
