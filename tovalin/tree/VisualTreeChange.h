#pragma once

#include "tovalin/tree/TreeChangeScratch.h"

#include <exception>
#include <memory>
#include <vector>

namespace Tovalin {

class IVisualRoot;
class Visual;

// Moves visual subtrees between roots in three steps, like LogicalTreeChange:
// Prepare lists every visual (parents first) and changes nothing; Apply sets
// roots and the Attaching or Detaching states; RunCallbacks tells the roots
// and runs the hooks (detach children first, attach parents first), then
// writes the final states. Lives on the mutating call's stack; one change
// attaches to one root and detaches from one root.
class VisualTreeChange {
public:
    struct Node {
        Visual* visual = nullptr;
        bool attaching = false;
        bool isTop = false;
    };

    struct Scratch {
        std::vector<Node> nodes;
        std::vector<std::shared_ptr<Visual>> keepAlive;
        std::vector<Visual*> work;
        std::vector<Visual*> sorted;

        void Clear() noexcept;
    };

    VisualTreeChange() noexcept = default;
    VisualTreeChange(const VisualTreeChange&) = delete;
    VisualTreeChange& operator=(const VisualTreeChange&) = delete;
    // Writes final states still pending (an unguarded call threw between
    // Apply and the end of RunCallbacks) and releases the scratch.
    ~VisualTreeChange();

    void Prepare(Visual& top, IVisualRoot* newRoot);
    void Apply() noexcept;
    // Keeps the first exception in failure; later ones are dropped.
    void RunCallbacks(std::exception_ptr& failure);

    bool HasStatesSet() const noexcept { return m_statesSet; }

private:
    void RecordRoots(Visual& top, IVisualRoot* newRoot);
    void ListSubtree(Visual& top, bool attaching, IVisualRoot* current);
    void RunDetachHooks(std::exception_ptr& failure);
    void NotifyAttachedTops(std::exception_ptr& failure);
    void RunAttachHooks(std::exception_ptr& failure);
    void WriteFinalStates() noexcept;
    void RunDetachCompletedHooks(std::exception_ptr& failure);
    void QueueStyles(std::exception_ptr& failure);

    Internal::TreeChangeScratch<Scratch> m_scratch;
    IVisualRoot* m_attachRoot = nullptr;
    IVisualRoot* m_detachRoot = nullptr;
    bool m_statesSet = false;
};

} // namespace Tovalin
