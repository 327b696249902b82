#pragma once

#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/properties/ValueSource.h"

#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tovalin {

class Control;
class LogicalObject;
class StyleEngine;
class StyledObject;
class Visual;
class VisualLayerManager;

namespace Internal {
class PresentationStyleHost;
}

// One element waiting for its styles to be applied again. The weak
// reference never keeps the element alive; an entry whose reference no longer
// locks to the same element is dead.
struct StyleApplicationEntry {
    LogicalObject* element = nullptr;
    std::weak_ptr<LogicalObject> elementReference;
    StyleUpdateScope scope = StyleUpdateScope::Self;
    StyleUpdateReason reason = StyleUpdateReason::State;
};

// The per-window queue of style requests. Controls send their requests to
// their visual root; the queue merges them so a burst of changes on a subtree
// costs one application per element, and applies them when the presentation
// pass flushes it. It owns the window's style engine and keeps controls that
// leave the tree during style evaluation alive until the engine is done.
// Owner (UI) thread only.
class StyleApplicationQueue {
public:
    StyleApplicationQueue(IVisualRoot& root, VisualLayerManager& layerManager, Internal::PresentationStyleHost& styleHost);
    // Shutdown, then the engine is destroyed.
    ~StyleApplicationQueue();

    StyleApplicationQueue(const StyleApplicationQueue&) = delete;
    StyleApplicationQueue& operator=(const StyleApplicationQueue&) = delete;

    StyleEngine& GetEngine() noexcept { return *m_engine; }

    void Request(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason, StyleStateChange change);
    void Enqueue(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason);
    void Flush();
    bool HasPending() const noexcept { return m_pending.size() > m_removedCount; }
    std::span<const StyleApplicationEntry> GetPendingEntries() const noexcept;
    void RemoveEntries(const LogicalObject& element) noexcept;
    // Called by the change router for a control that left the tree.
    void OnControlDetached(Control& control);
    // Cleans up the controls that left during evaluation. Answers a shared
    // reference to the target when it was among them, else null.
    std::shared_ptr<LogicalObject> DrainDetached(const LogicalObject* target);
    // The end of a style update batch; its begin goes straight to the engine.
    void EndUpdateBatch();
    void Shutdown() noexcept;
    bool SuppressesTransitions(ValueKind oldKind) const noexcept;

private:
    struct DetachedControl {
        Control* control;
        std::shared_ptr<LogicalObject> reference;
    };

    bool BelongsHere(const LogicalObject& element) const;
    // For an element known to be a visual, without the cast.
    bool BelongsHere(const Visual& element) const;
    void ApplyStyles(Control& element, bool scopeChanged);
    void ApplyEntry(const StyleApplicationEntry& entry);
    void RemoveFromEngine(Control& control);
    void CleanUpDetachedNow(Control& control);
    void RequeueUnprocessed(std::size_t failedIndex);
    // The pending entry of the element, live, or null.
    StyleApplicationEntry* FindPending(const StyledObject* element) noexcept;
    void RemovePendingAt(std::size_t index) noexcept;
    void RemoveCoveredBy(LogicalObject& element, StyleUpdateReason reason);
    void ClearPending() noexcept;
    void CompactPending() const noexcept;

    IVisualRoot* m_root;
    VisualLayerManager* m_layerManager;
    Internal::PresentationStyleHost* m_styleHost;
    std::unique_ptr<StyleEngine> m_engine;
    // Removed entries stay as holes (a null element) until the next
    // compaction, so that a removal costs no shift of the list; the index
    // maps each element to its position, so a request costs its depth, not
    // the length of the list.
    mutable std::vector<StyleApplicationEntry> m_pending;
    mutable std::unordered_map<const StyledObject*, std::size_t> m_pendingIndex;
    mutable std::size_t m_removedCount = 0;
    std::vector<StyleApplicationEntry> m_processing;
    std::vector<DetachedControl> m_detached;
    bool m_draining = false;
};

} // namespace Tovalin
