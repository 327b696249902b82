/*
 * Turns desktop pointer events into the three markers of one display. Events update a shared
 * position and two click records, and ComputeMarkers reads them for a display and time without
 * changing them. A finished ring therefore keeps its record and merely stops yielding a marker.
 * The times passed in must come from the same clock as the event timestamps.
 */
#include "app/canvas/PointerHighlightState.h"

#include <algorithm>
#include <cmath>

namespace Scrivlet {

namespace {

constexpr std::uint8_t PointerStateDiscAlpha = 64;
constexpr double PointerStateRingAlpha = 230;
constexpr double PointerStateRingGrowth = 12;

Tovalin::Color PointerStateWithAlpha(Tovalin::Color color, std::uint8_t alpha) noexcept
{
    color.a = alpha;
    return color;
}

} // namespace

void PointerHighlightState::ApplySettings(PointerHighlightSettings& settings)
{
    settings.Normalize();
    m_settings = settings;
    if (!m_settings.clicks) {
        m_primary.reset();
        m_secondary.reset();
    }
}

void PointerHighlightState::OnPointerEvent(const Tovalin::DesktopPointerEvent& event)
{
    using Kind = Tovalin::DesktopPointerEventKind;
    // An event without a usable place counts as losing the pointer, so even a ring still held down
    // goes.
    if (event.Kind == Kind::Reset || event.DisplayId.empty() || !std::isfinite(event.X) || !std::isfinite(event.Y)) {
        Reset();
        return;
    }
    m_displayId = event.DisplayId;
    m_position = { event.X, event.Y };
    m_pointerKnown = true;
    // A held button's ring follows the pointer.
    for (std::optional<ClickRecord>* record : { &m_primary, &m_secondary }) {
        if (*record && (*record)->pressed) {
            (*record)->displayId = m_displayId;
            (*record)->position = m_position;
        }
    }
    // The position is stored before this test because the highlight disc needs it even with clicks
    // off.
    if (!m_settings.clicks)
        return;
    std::optional<ClickRecord>* record = nullptr;
    if (event.Button == Tovalin::DesktopPointerButton::Left)
        record = &m_primary;
    else if (event.Button == Tovalin::DesktopPointerButton::Right)
        record = &m_secondary;
    if (!record)
        return;
    // A new press replaces a ring that is still fading. A release counts only after a recorded
    // press, so one whose press came while clicks were off starts no ring.
    if (event.Kind == Kind::Pressed) {
        *record = ClickRecord { m_displayId, m_position, true, 0 };
    } else if (event.Kind == Kind::Released && *record && (*record)->pressed) {
        (*record)->pressed = false;
        (*record)->releaseTime = event.Timestamp;
    }
}

std::optional<PointerMarker> PointerHighlightState::ClickMarker(const std::optional<ClickRecord>& record,
    double radius, Tovalin::Color color, std::uint8_t ring, const std::string& displayId, std::int64_t now)
{
    if (!record || record->displayId != displayId)
        return std::nullopt;
    double progress = 0;
    // A held ring stays at progress 0. At 100 ms after release, progress is 0.1 / 0.4 = 0.25, so a
    // radius of 20 becomes 23 and alpha is 0.75 * 230, cut to 172. The 0.4 seconds must stay equal
    // to ClickAnimationNanoseconds, or IsAnimating and the drawn ring would end at different
    // times.
    if (!record->pressed) {
        // In double from the start: a clock far from the release must not overflow.
        progress = (static_cast<double>(now) - static_cast<double>(record->releaseTime)) / 1e9 / 0.4;
        progress = std::clamp(progress, 0.0, 1.0);
        if (progress >= 1)
            return std::nullopt;
    }
    PointerMarker marker;
    marker.center = record->position;
    marker.radius = progress * PointerStateRingGrowth + radius;
    marker.color = PointerStateWithAlpha(color, static_cast<std::uint8_t>((1 - progress) * PointerStateRingAlpha));
    marker.ring = ring;
    marker.visible = true;
    return marker;
}

PointerMarkers PointerHighlightState::ComputeMarkers(const std::string& displayId, std::int64_t now) const
{
    // Each marker has a fixed slot, and slots not filled below stay invisible by default.
    PointerMarkers markers {};
    const double radius = m_settings.diameter * 0.5;
    if (m_settings.highlight && m_pointerKnown && m_displayId == displayId) {
        markers[0].center = m_position;
        markers[0].radius = radius;
        markers[0].color = PointerStateWithAlpha(m_settings.highlightColor, PointerStateDiscAlpha);
        markers[0].ring = PointerMarker::FilledDisc;
        markers[0].visible = true;
    }
    if (auto marker = ClickMarker(m_primary, radius, m_settings.primaryColor, PointerMarker::Ring, displayId, now))
        markers[1] = *marker;
    if (auto marker = ClickMarker(m_secondary, radius, m_settings.secondaryColor, PointerMarker::DoubleRing, displayId, now))
        markers[2] = *marker;
    return markers;
}

bool PointerHighlightState::IsAnimating(const std::optional<ClickRecord>& record, std::int64_t now) noexcept
{
    // A held ring does not change with time, so it needs no animation frames.
    if (!record || record->pressed)
        return false;
    return static_cast<double>(now) - static_cast<double>(record->releaseTime) < static_cast<double>(ClickAnimationNanoseconds);
}

bool PointerHighlightState::HasRunningAnimation(std::int64_t now) const noexcept
{
    return IsAnimating(m_primary, now) || IsAnimating(m_secondary, now);
}

void PointerHighlightState::Reset() noexcept
{
    m_pointerKnown = false;
    m_displayId.clear();
    m_position = {};
    m_primary.reset();
    m_secondary.reset();
}

} // namespace Scrivlet
