#pragma once

namespace Tovalin::Internal {

// How a window's change router asks for a frame; urgency 0 measure, 1
// arrange, 2 render.
class PresentationVisualUpdateHost {
public:
    virtual ~PresentationVisualUpdateHost() = default;
    virtual void RequestFrame(int urgency) = 0;
};

} // namespace Tovalin::Internal
