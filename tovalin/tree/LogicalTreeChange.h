#pragma once

#include "tovalin/tree/TreeChangeScratch.h"

#include <exception>
#include <memory>
#include <vector>

namespace Tovalin {

class DispatcherHandle;
class IRoot;
class LogicalObject;

// Attaches subtrees to a root or detaches them in three steps: Prepare lists
// every element (parents first) and changes nothing; Apply sets roots and the
// transitional states; RunCallbacks runs detach callbacks last element first,
// then attach callbacks first element first, and makes the states final.
// While a change is applied, every mutation touching its elements is refused.
// Lives on the caller's stack; one change attaches to one root and detaches
// from one root.
class LogicalTreeChange {
public:
    struct Entry {
        LogicalObject* element = nullptr;
        bool attach = false;
    };

    struct Scratch {
        std::vector<Entry> elements;
        std::vector<std::shared_ptr<LogicalObject>> keepAlive;
        std::vector<Entry> work;

        void Clear() noexcept;
    };

    LogicalTreeChange() noexcept = default;
    LogicalTreeChange(const LogicalTreeChange&) = delete;
    LogicalTreeChange& operator=(const LogicalTreeChange&) = delete;
    ~LogicalTreeChange();

    void Prepare(LogicalObject& element, IRoot* newRoot);
    void Apply() noexcept;
    // Keeps the first exception in firstException (an exception already held
    // there stops the attach callbacks as well).
    void RunCallbacks(std::exception_ptr& firstException);

    bool IsApplied() const noexcept { return m_applied; }

private:
    void RecordRoots(LogicalObject& element, IRoot* newRoot);
    void ListSubtree(LogicalObject& element, bool attach, IRoot* formerRoot);
    void RunDetachCallbacks(std::exception_ptr& firstException);
    void RunAttachCallbacks(std::exception_ptr& firstException);
    void Finalise() noexcept;

    Internal::TreeChangeScratch<Scratch> m_scratch;
    IRoot* m_targetRoot = nullptr;
    IRoot* m_sourceRoot = nullptr;
    const DispatcherHandle* m_targetDispatcher = nullptr;
    bool m_applied = false;
};

} // namespace Tovalin
