#pragma once

namespace Tovalin {

class Visual;

// The pointer state of one window: the element under the pointer, the
// capturing element and the cached hit-test result. This form keeps the
// state; pointer input fills it with the input work.
class InputManager {
public:
    virtual ~InputManager() = default;

    virtual void InvalidateHitTestCache();
    // Releases pointer-over, capture and cached state inside the subtree.
    virtual void OnElementDetached(Visual& element);

    void SetPointerOver(Visual* element) noexcept { m_pointerOver = element; }
    void SetCaptured(Visual* element) noexcept { m_captured = element; }
    void SetHitTestCache(Visual* element) noexcept { m_cachedHit = element; }
    Visual* GetPointerOver() const noexcept { return m_pointerOver; }
    Visual* GetCaptured() const noexcept { return m_captured; }
    Visual* GetHitTestCache() const noexcept { return m_cachedHit; }

private:
    Visual* m_pointerOver = nullptr;
    Visual* m_captured = nullptr;
    Visual* m_cachedHit = nullptr;
};

} // namespace Tovalin
