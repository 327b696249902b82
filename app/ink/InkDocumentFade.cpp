/*
 * Runs the timing by which strokes fade out and expire. Strokes share fade groups, and a group's
 * schedule follows from its last stroke time: a delay set by its mode, then the fade-out. The
 * queries take a time and tell what is fading, what has expired and when to look again.
 * ExpireFaded then releases the contents of expired strokes but keeps their places, because
 * history entries and eraser records refer to strokes by index.
 */
#include "app/ink/InkDocument.h"

#include "app/ink/InkStrokeGeometry.h"

#include <algorithm>

namespace Scrivlet {

namespace {

// Times are steady-clock readings, but a stored time plus a delay must not overflow.
std::int64_t InkFadeSaturatingAdd(std::int64_t time, std::int64_t delay) noexcept
{
    // Comparing against the maximum less the delay avoids the overflow that adding first would
    // cause. It relies on the delay not being negative.
    if (time > std::numeric_limits<std::int64_t>::max() - delay)
        return std::numeric_limits<std::int64_t>::max();
    return time + delay;
}

} // namespace

// Gives 5, 15 or 30 seconds in nanoseconds; Off yields 0.
std::int64_t InkDocument::FadeDelayNanoseconds(InkFadeMode mode) noexcept
{
    switch (mode) {
    case InkFadeMode::Short:
        return 5'000'000'000;
    case InkFadeMode::Medium:
        return 15'000'000'000;
    case InkFadeMode::Long:
        return 30'000'000'000;
    case InkFadeMode::Off:
        break;
    }
    return 0;
}

// Derives both ends of the fade from one time so that they stay consistent. A Medium group whose
// last stroke came at 100 s starts fading at 115 s and ends FadeOutNanoseconds later. The done
// flag is left alone.
void InkDocument::SetGroupTiming(InkFadeGroup& group, std::int64_t lastStrokeTime) noexcept
{
    group.lastStrokeTime = lastStrokeTime;
    group.fadeStart = InkFadeSaturatingAdd(lastStrokeTime, FadeDelayNanoseconds(group.mode));
    group.fadeEnd = InkFadeSaturatingAdd(group.fadeStart, FadeOutNanoseconds);
}

// The group is looked up without a check, so callers must first make sure that the stroke has a
// valid one.
std::int64_t InkDocument::FadeEndOf(std::uint64_t index) const noexcept
{
    const InkFadeGroup& group = m_fadeGroups[m_fadeGroupOf[index]];
    // Strokes kept for redo do not share the group's later timing.
    if (index >= m_activeCount && index < m_createdAt.size()) {
        // A Short stroke created at 10 s and since undone starts its fade-out at 15 s, even if its
        // group was restarted at 60 s.
        const std::int64_t start = InkFadeSaturatingAdd(m_createdAt[index], FadeDelayNanoseconds(group.mode));
        return InkFadeSaturatingAdd(start, FadeOutNanoseconds);
    }
    return group.fadeEnd;
}

// Strokes without a valid group never expire. A group marked done counts as expired whatever its
// times say.
bool InkDocument::IsExpired(std::uint64_t index, std::int64_t time) const noexcept
{
    const std::uint32_t group = FadeGroupOf(index);
    if (!IsValidGroup(group))
        return false;
    if (m_fadeGroups[group].done)
        return true;
    return time >= FadeEndOf(index);
}

bool InkDocument::IsStrokeFading(std::uint64_t index, std::int64_t time) const
{
    const std::uint32_t group = FadeGroupOf(index);
    if (!IsValidGroup(group) || !IsVisibleAt(index, time))
        return false;
    // The end itself is excluded here and counts as expired in IsExpired, so the two states don't
    // overlap.
    return m_fadeGroups[group].fadeStart <= time && time < m_fadeGroups[group].fadeEnd;
}

bool InkDocument::IsFading(std::int64_t time) const
{
    for (std::uint64_t index = 0; index < m_activeCount; ++index) {
        if (IsStrokeFading(index, time))
            return true;
    }
    return false;
}

std::optional<Tovalin::Rect> InkDocument::FadingBounds(std::int64_t time) const
{
    std::optional<Tovalin::Rect> bounds;
    for (std::uint64_t index = 0; index < m_activeCount; ++index) {
        if (!IsStrokeFading(index, time))
            continue;
        const Tovalin::Rect padded = PaddedBounds(m_strokes[index]);
        if (padded.IsEmpty())
            continue;
        bounds = bounds ? Tovalin::Rect::Union(*bounds, padded) : padded;
    }
    return bounds;
}

// Returns the earliest time at which something changes, or nothing when no wake-up is needed.
// While animating, visible strokes ask for their fade start and then for frame after frame; the
// rest ask only for their expiry.
std::optional<std::int64_t> InkDocument::NextFadeDeadline(std::int64_t time, bool animating) const
{
    if (!m_fadePending)
        return std::nullopt;
    std::optional<std::int64_t> next;
    const auto offer = [&](std::int64_t candidate) {
        if (!next || candidate < *next)
            next = candidate;
    };
    // Strokes kept for redo are included, since they expire too and their contents can then be
    // released.
    const std::uint64_t count = std::min<std::uint64_t>(m_createdAt.size(), m_strokes.size());
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint32_t groupIndex = FadeGroupOf(index);
        if (!IsValidGroup(groupIndex) || m_fadeGroups[groupIndex].done)
            continue;
        const InkFadeGroup& group = m_fadeGroups[groupIndex];
        // During the fade the next frame is capped at the group's end, so the last wake-up lands
        // exactly on it. Frames already lead to that end, so the expiry needs no offer of its own.
        if (animating && IsVisibleAt(index, time)) {
            if (time < group.fadeStart)
                offer(group.fadeStart);
            else if (time < group.fadeEnd)
                offer(std::min(InkFadeSaturatingAdd(time, FadeFrameNanoseconds), group.fadeEnd));
            continue;
        }
        // An end already past is not offered; otherwise the caller would be woken again and again
        // at once.
        const std::int64_t end = FadeEndOf(index);
        if (time < end)
            offer(end);
    }
    return next;
}

// Restarts the timing of the whole group, so strokes that share it with this one stay longer too.
void InkDocument::RestartFade(std::uint64_t index, std::int64_t time)
{
    if (index >= m_activeCount)
        return;
    const std::uint32_t group = FadeGroupOf(index);
    if (!IsValidGroup(group))
        return;
    SetGroupTiming(m_fadeGroups[group], time);
}

void InkDocument::RestartFadeGroup(std::uint32_t group)
{
    // Text, erasers, mosaics and strokes drawn with fading off have no group.
    if (!IsValidGroup(group))
        return;
    const std::uint64_t count = std::min<std::uint64_t>(m_activeCount, m_createdAt.size());
    // Walks back to the group's last active stroke and times the group from its creation. If
    // strokes were made at 10, 12 and 14 s and the last is undone, the group is timed from 12 s
    // again. With none left, the timing stays as it was.
    for (std::uint64_t index = count; index-- > 0;) {
        if (FadeGroupOf(index) == group) {
            SetGroupTiming(m_fadeGroups[group], m_createdAt[index]);
            return;
        }
    }
}

// Ends the fades in progress at once; groups whose fade has not started keep their schedule.
bool InkDocument::EndFading(std::int64_t time)
{
    bool marked = false;
    for (std::uint64_t index = 0; index < m_activeCount; ++index) {
        if (!IsStrokeFading(index, time))
            continue;
        InkFadeGroup& group = m_fadeGroups[m_fadeGroupOf[index]];
        group.done = true;
        // Moving the end to now makes IsStrokeFading false for the group's other strokes, so each
        // group is handled once.
        group.fadeEnd = time;
        marked = true;
    }
    if (marked) {
        ++m_changesSinceCompaction;
        AdvanceRevision();
    }
    return marked;
}

void InkDocument::ExpireFaded(std::int64_t time)
{
    // Raises the counter to the compaction threshold so that the released strokes can be
    // compacted.
    m_changesSinceCompaction = CompactionChanges;
    const auto expired = [&](std::uint64_t index) { return IsExpired(index, time); };
    for (InkStroke& stroke : m_strokes) {
        if (stroke.kind != InkTool::Eraser)
            continue;
        std::erase_if(stroke.cutRecords, [&](const InkCutRecord& record) { return expired(record.index); });
        // Swapping with an empty vector gives the memory back, which clearing would not.
        if (stroke.cutRecords.empty())
            std::vector<InkCutRecord>().swap(stroke.cutRecords);
        std::erase_if(stroke.erasedStrokes, expired);
        if (stroke.erasedStrokes.empty())
            std::vector<std::uint64_t>().swap(stroke.erasedStrokes);
    }
    // Becomes true when a grouped stroke, active or kept for redo, has not expired yet. While it
    // is false, NextFadeDeadline returns without a scan.
    bool pending = false;
    for (std::uint64_t index = 0; index < m_strokes.size(); ++index) {
        if (!IsValidGroup(FadeGroupOf(index)))
            continue;
        if (!expired(index)) {
            pending = true;
            continue;
        }
        InkStroke& stroke = m_strokes[index];
        std::vector<Tovalin::Point>().swap(stroke.points);
        stroke.path.reset();
        stroke.brush.reset();
        stroke.cut.geometry.reset();
        stroke.cut.transform = Tovalin::Matrix::Identity();
    }
    m_fadePending = pending;
}

} // namespace Scrivlet
