#pragma once

namespace Tovalin {

// The per-window presentation services behind a top level's visual root.
// This form offers only what the visual tree calls.
class PresentationServices {
public:
    // How the window's managers ask for a frame; urgency 0 measure, 1
    // arrange, 2 render.
    class VisualUpdateHost {
    public:
        virtual ~VisualUpdateHost() = default;
        virtual void RequestFrame(int urgency) = 0;
    };

    PresentationServices() = default;
    virtual ~PresentationServices();

    PresentationServices(const PresentationServices&) = delete;
    PresentationServices& operator=(const PresentationServices&) = delete;

    // "IsVisible" changed on a visual attached under these services; the
    // animation manager re-evaluates which running animations have a visible
    // target.
    virtual void OnVisibilityChanged();
};

} // namespace Tovalin
