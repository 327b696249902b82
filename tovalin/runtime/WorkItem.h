#pragma once

#include "tovalin/runtime/AsyncOperationState.h"

#include <cstdint>
#include <utility>

namespace Tovalin {

enum class WorkItemRejectReason : std::int32_t {
    QueueFull = 1,
    QueueClosed = 2,
    NoWorkerThread = 3,
};

namespace Internal {

// One unit of background work, owned by the queue. Exactly one of Run (accepted)
// or Reject (never accepted) is called, and the item is deleted right after on
// the same thread. Destroying it releases its completer, which ends an issued,
// uncompleted operation as Cancelled or Failed.
class WorkItem {
public:
    explicit WorkItem(AsyncOperationCompleter completer) noexcept : m_completer(std::move(completer)) {}
    WorkItem(const WorkItem&) = delete;
    WorkItem& operator=(const WorkItem&) = delete;
    virtual ~WorkItem() = default;

    // Must not throw: an exception escaping it ends the process.
    virtual void Run() noexcept = 0;
    virtual void Reject(WorkItemRejectReason reason) noexcept = 0;

    AsyncOperationCompleter& GetCompleter() noexcept { return m_completer; }

protected:
    AsyncOperationCompleter m_completer;
};

} // namespace Internal

} // namespace Tovalin
