#pragma once

#include <cstdint>
#include <memory>

namespace Tovalin {

class IVisualRoot;
class LogicalObject;
class Visual;

// A non-owning handle to an element for services and records that outlive it.
// It resolves only while the element lives, has not left its root since the
// capture and, for a visual, still has the same visual root and parent.
// UI thread only.
class ElementReference {
public:
    ElementReference() noexcept = default;
    explicit ElementReference(LogicalObject* element);

    LogicalObject* Resolve() const noexcept;
    // The element while it lives, wherever it is now: for holders that must
    // only never touch a dead element.
    LogicalObject* ResolveIfAlive() const noexcept;
    std::shared_ptr<LogicalObject> LockOwner() const noexcept { return m_owner.lock(); }
    std::weak_ptr<void> GetLifetime() const noexcept { return m_lifetime; }
    bool IsEmpty() const noexcept { return m_element == nullptr; }
    void Reset() noexcept;

    // Makes every reference taken so far stop resolving.
    static void AdvanceGeneration(LogicalObject& element) noexcept;
    // The generation after the given one: wraps around and skips 0, which
    // only empty references carry.
    static constexpr std::uint32_t NextGeneration(std::uint32_t generation) noexcept
    {
        return generation + 1 == 0 ? 1 : generation + 1;
    }

    friend bool operator==(const ElementReference& left, const ElementReference& right) noexcept;

private:
    bool IsStillPlaced() const noexcept;

    LogicalObject* m_element = nullptr;
    std::weak_ptr<void> m_lifetime;
    std::weak_ptr<LogicalObject> m_owner;
    std::int32_t m_generation = 0;
    IVisualRoot* m_visualRoot = nullptr;
    Visual* m_visualParent = nullptr;
    bool m_tracksPlacement = false;
    bool m_ownedAtCapture = false;
};

} // namespace Tovalin
