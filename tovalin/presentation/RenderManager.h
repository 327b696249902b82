#pragma once

#include <vector>

namespace Tovalin {

class Visual;

// The render work of one window: the roots of the visuals invalidated since
// the last frame. This form keeps the roots; frames and damage come with the
// presentation pipeline.
class RenderManager {
public:
    virtual ~RenderManager() = default;

    // Records the element unless a recorded element contains it; recorded
    // elements inside it are dropped.
    virtual void InvalidateRender(Visual& element);
    // Forgets the render roots inside the element's subtree.
    virtual void OnElementDetached(Visual& element);

    const std::vector<Visual*>& GetRenderRoots() const noexcept { return m_renderRoots; }

private:
    std::vector<Visual*> m_renderRoots;
};

} // namespace Tovalin
