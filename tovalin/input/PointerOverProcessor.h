#pragma once

#include "tovalin/input/Pointer.h"
#include "tovalin/properties/Point.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/ElementReference.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Tovalin {

class Control;
class Cursor;
class IInputRoot;
class LogicalObject;
class Visual;

// Keeps, for every mouse and pen pointer, what it is over: the "pointerover"
// pseudo-class of every control under at least one pointer, the direct
// events "Visual.PointerEntered" and "Visual.PointerExited" on the element a
// pointer is over, and the input root's cursor, which follows the primary
// pointer. Touch contacts never reach it. One per input manager; UI thread
// only. Every entry operation refuses synchronous re-entry.
class PointerOverProcessor {
public:
    PointerOverProcessor();
    PointerOverProcessor(const PointerOverProcessor&) = delete;
    PointerOverProcessor& operator=(const PointerOverProcessor&) = delete;
    ~PointerOverProcessor();

    // A move, press or release routed to the target (the input target under
    // the point, or null).
    void SetPointerTarget(IInputRoot* root, Pointer& pointer, Visual* target, Point position);
    // The pointer left the root; ignored when it no longer belongs to it.
    void OnPointerLeave(IInputRoot* root, Pointer& pointer, Point position);
    // The pointer's capture changed: what it is over is evaluated again at
    // its last position.
    void RefreshPointer(IInputRoot* root, Pointer& pointer);
    void OnPointerRemoved(Pointer& pointer, Point position);
    // Empties the state inside a subtree that left its tree, without exit events.
    // A pointer that was over it is evaluated again by the next
    // RefreshAfterLayout, once the tree that replaced it is placed.
    void OnElementDetached(Visual& visual);
    // The pointers of the root whose element left its tree while they stayed
    // still; each is cleared from the list as it is returned.
    std::vector<PointerKey> TakePointersToRefresh(IInputRoot* root);

    PointerKey GetPrimaryPointerKey() const noexcept { return m_primaryKey; }
    std::size_t GetRecordCount() const noexcept { return m_records.size(); }
    // The element the pointer of the key is over, or null.
    Visual* GetOverElement(const PointerKey& key) const noexcept;
    // How many pointer chains hold the control.
    std::int32_t GetOverCount(Control& control) const;

private:
    using Chain = Internal::InlineVector<ElementReference, 8>;

    struct PointerOverRecord {
        PointerKey key;
        ElementReference root;
        ElementReference over;
        ElementReference cursorElement;
        std::shared_ptr<Chain> chain;
        Point position;
        bool hasPosition = false;
        bool enteredRaised = false;
        bool refreshAfterLayout = false;
    };

    // A control as the over counts know it: its address and its lifetime
    // block, so that a new control at a reused address is another key.
    struct ControlIdentity {
        const LogicalObject* address = nullptr;
        std::weak_ptr<void> lifetime;
    };

    struct OverCount {
        std::weak_ptr<void> lifetime;
        std::int32_t count = 0;
    };

    struct PointerOverChange {
        ControlIdentity control;
        ElementReference reference;
        std::int32_t oldCount = 0;
        std::int32_t newCount = 0;
    };

    struct PointerOverTransition {
        ElementReference control;
        bool over = false;
    };

    using ChangeList = Internal::InlineVector<PointerOverChange, 16>;
    using TransitionList = Internal::InlineVector<PointerOverTransition, 8>;

    class EntryScope;

    void Update(IInputRoot* root, Pointer& pointer, const ElementReference& target, Point position, bool leaving);
    bool TryMoveWithinElement(IInputRoot* root, Pointer& pointer, const ElementReference& target, Point position);
    void ApplyTarget(const PointerKey& key, IInputRoot* root, Pointer& pointer, const ElementReference& target,
        Point position, bool leaving);
    void ChangeOverElement(const PointerKey& key, IInputRoot* root, Pointer& pointer,
        const ElementReference& effective, Point position, bool leaving);
    void KeepOverElement(const PointerKey& key, IInputRoot* root, Pointer& pointer, const ElementReference& effective,
        Point position, bool leaving);
    static std::shared_ptr<Chain> BuildChain(Visual* visual);
    void DiffChains(const Chain* oldChain, const Chain* newChain, ChangeList& changes, TransitionList& transitions);
    void CommitCounts(const ChangeList& changes);
    void ApplyPointerOverStates(const TransitionList& transitions);
    void ReleaseChain(const Chain& chain);
    static void RaisePointerEntered(Visual& element, Pointer& pointer, Point position, IInputRoot* root);
    static void RaisePointerExited(Visual& element, Pointer& pointer, Point position, IInputRoot* root);
    void RemovePointer(IInputRoot* root, Pointer& pointer, Point position);
    void SelectCursorPointer(IInputRoot* root);
    void UpdateCursor(IInputRoot* root, const ElementReference& source);
    void ForgetCursor() noexcept;

    PointerOverRecord* FindRecord(const PointerKey& key) noexcept;
    const PointerOverRecord* FindRecord(const PointerKey& key) const noexcept;
    OverCount* FindCount(const ControlIdentity& control) noexcept;
    const OverCount* FindCount(const ControlIdentity& control) const noexcept;
    bool IsCounted(const ControlIdentity& control) const noexcept;

    PointerKey m_primaryKey;
    Internal::InlineVector<PointerOverRecord, 4> m_records;
    std::unordered_map<const LogicalObject*, OverCount> m_overCounts;
    bool m_busy = false;
    ElementReference m_cursorRoot;
    ElementReference m_cursorElement;
    ElementReference m_cursorOwner;
    std::unique_ptr<Cursor> m_cursor;
    Subscription m_cursorSubscription;
    bool m_cursorDirty = false;
};

} // namespace Tovalin
