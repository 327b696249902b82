#pragma once

#include "app/canvas/PointerHighlightSettings.h"
#include "tovalin/platform/IDesktopPointerService.h"
#include "tovalin/properties/Point.h"
#include "tovalin/runtime/Color.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Scrivlet {

// One marker of the pointer view, in the canvas's units.
struct PointerMarker {
    enum : std::uint8_t {
        FilledDisc = 0,
        Ring = 1,
        DoubleRing = 2,
    };

    Tovalin::Point center;
    double radius = 0;
    Tovalin::Color color;
    std::uint8_t ring = FilledDisc;
    bool visible = false;
};

// The highlight disc, the primary-click ring and the secondary-click double ring.
using PointerMarkers = std::array<PointerMarker, 3>;

// Where the desktop pointer is and which clicks still show, computed per
// display. Fed with every desktop pointer event on the UI thread.
class PointerHighlightState {
public:
    // A released ring grows and fades for this long.
    static constexpr std::int64_t ClickAnimationNanoseconds = 400'000'000;

    // Normalises the given settings in place and takes a copy; disabling
    // clicks drops the rings shown.
    void ApplySettings(PointerHighlightSettings& settings);
    const PointerHighlightSettings& Settings() const noexcept { return m_settings; }

    void OnPointerEvent(const Tovalin::DesktopPointerEvent& event);

    // The markers of one display at a steady-clock time in nanoseconds.
    PointerMarkers ComputeMarkers(const std::string& displayId, std::int64_t now) const;

    // True while a released ring still grows and fades.
    bool HasRunningAnimation(std::int64_t now) const noexcept;

    // Forgets the pointer and both clicks.
    void Reset() noexcept;

    bool IsPointerKnown() const noexcept { return m_pointerKnown; }
    const std::string& PointerDisplayId() const noexcept { return m_displayId; }
    Tovalin::Point PointerPosition() const noexcept { return m_position; }

private:
    struct ClickRecord {
        std::string displayId;
        Tovalin::Point position;
        bool pressed = false;
        std::int64_t releaseTime = 0; // 0 while pressed
    };

    static std::optional<PointerMarker> ClickMarker(
        const std::optional<ClickRecord>& record, double radius, Tovalin::Color color, std::uint8_t ring,
        const std::string& displayId, std::int64_t now);
    static bool IsAnimating(const std::optional<ClickRecord>& record, std::int64_t now) noexcept;

    PointerHighlightSettings m_settings;
    bool m_pointerKnown = false;
    std::string m_displayId;
    Tovalin::Point m_position;
    std::optional<ClickRecord> m_primary;
    std::optional<ClickRecord> m_secondary;
};

} // namespace Scrivlet
