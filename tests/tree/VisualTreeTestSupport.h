/*
 * Supplies visuals and a root that write their callbacks as short strings into one shared log, so
 * a test can check the order of events across all of them with a single comparison. The fixture
 * owns the log and the root and passes the log's address to each visual it makes, so neither may
 * go away before those visuals. The list helpers turn child collections into raw pointers that
 * compare directly with expected vectors.
 */
#pragma once

#include "tests/support/InertVisualRoot.h"
#include "tovalin/tree/Visual.h"
#include "tests/support/ExceptionMessage.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

using EventLog = std::vector<std::string>;

// A visual that writes its tree callbacks into a shared log; a hook can
// run code (or throw) from inside the attach or detach callback.
class TrackedVisual : public Visual {
public:
    TrackedVisual(std::string visualName, EventLog* eventLog)
        : name(std::move(visualName))
        , log(eventLog)
    {
    }

    std::string name;
    // Borrowed, not owned; a null pointer turns logging off.
    EventLog* log;
    std::function<void(TrackedVisual&)> onAttached;
    std::function<void(TrackedVisual&)> onDetached;
    int childrenChanged = 0;

protected:
    // The entry is written before the hook runs, so a hook that throws still leaves proof that the
    // callback was reached.
    void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args) override
    {
        Visual::OnAttachedToVisualTree(args);
        Write("attach:" + name);
        if (onAttached)
            onAttached(*this);
    }

    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override
    {
        Visual::OnDetachedFromVisualTree(args);
        Write("detach:" + name);
        if (onDetached)
            onDetached(*this);
    }

    void OnVisualTreeDetachCompleted() override { Write("completed:" + name); }
    // Counted instead of logged, so the exact log comparisons need no entries for it.
    void OnVisualChildrenChanged() override { ++childrenChanged; }

private:
    void Write(std::string entry)
    {
        if (log != nullptr)
            log->push_back(std::move(entry));
    }
};

// Visuals of other types, such as real controls, have no name and yield a question mark.
inline std::string TrackedNameOf(const Visual& visual)
{
    const auto* tracked = dynamic_cast<const TrackedVisual*>(&visual);
    return tracked != nullptr ? tracked->name : "?";
}

// A root that writes what it is told into the same log.
class LoggingVisualRoot : public InertVisualRoot {
public:
    explicit LoggingVisualRoot(EventLog* eventLog)
        : log(eventLog)
    {
    }

    EventLog* log;
    std::vector<const LogicalObject*> styleRequests;
    // Counts departures reported through the call that may not throw; they leave no log entry.
    int detachedNoThrow = 0;

    void NotifyVisualInvalidated(Visual& visual, VisualInvalidationKind kind) override
    {
        if (kind == VisualInvalidationKind::Render)
            log->push_back("render:" + TrackedNameOf(visual));
    }
    void OnVisualDetached(Visual& visual) override { log->push_back("root-detached:" + TrackedNameOf(visual)); }
    // A counter is used because appending to the log can allocate and throw, which would end the
    // program inside a noexcept function.
    void OnVisualDetachedNoThrow(Visual&) noexcept override { ++detachedNoThrow; }
    // Only requests for subtrees whose attachment is final: controls queue
    // their own from inside the attach callbacks.
    bool QueueStyleUpdate(LogicalObject& element, StyleUpdateScope, StyleUpdateReason, StyleStateChange) override
    {
        // The element may be a logical object that is not a visual, in which case it is not
        // recorded.
        const auto* visual = dynamic_cast<const Visual*>(&element);
        if (visual != nullptr && visual->GetVisualAttachState() == VisualAttachState::Attached)
            styleRequests.push_back(&element);
        // Requests that were filtered out get the same answer as recorded ones.
        return true;
    }
    void BeginStyleUpdateBatch() override { log->push_back("batch-begin"); }
    void EndStyleUpdateBatch() override { log->push_back("batch-end"); }
};

// Owns a log, a root and named visuals built against them.
struct TreeFixture {
    // Must stay declared before the root, which takes its address; members are destroyed in
    // reverse order, so the log also outlives the root.
    EventLog log;
    LoggingVisualRoot root { &log };

    std::shared_ptr<TrackedVisual> Make(std::string name) { return std::make_shared<TrackedVisual>(std::move(name), &log); }

    // Clears the whole log after attaching, so a test starts without this visual's own entries.
    // Entries from earlier steps are lost too, so call it first.
    std::shared_ptr<TrackedVisual> MakeAttachedRoot(std::string name)
    {
        auto top = Make(std::move(name));
        top->AttachToVisualRoot(&root);
        log.clear();
        return top;
    }
};

// The pointers own nothing and are good only while the children live.
inline std::vector<Visual*> ChildrenOf(const Visual& parent)
{
    std::vector<Visual*> result;
    for (const auto& child : parent.GetVisualChildren())
        result.push_back(child.get());
    return result;
}

inline std::vector<LogicalObject*> LogicalChildrenOf(const LogicalObject& parent)
{
    std::vector<LogicalObject*> result;
    for (const auto& child : parent.GetLogicalChildren())
        result.push_back(child.get());
    return result;
}

} // namespace Tovalin::Testing
