#pragma once

#include "app/canvas/PointerHighlightState.h"
#include "tovalin/controls/Control.h"

namespace Scrivlet {

// Draws the pointer highlight's markers over a canvas. Never takes pointer
// input or focus from the surface below it.
class InkPointerView final : public Tovalin::Control {
public:
    InkPointerView();
    ~InkPointerView() override;

    // Repaints only the squares of markers that changed; equal markers cost nothing.
    void SetMarkers(const PointerMarkers& markers);
    const PointerMarkers& Markers() const noexcept { return m_markers; }

    void Render(Tovalin::DrawingContext& context) override;

private:
    PointerMarkers m_markers;
};

} // namespace Scrivlet
