/*
 * Walks the inheritance or logical tree below a styled object to announce changed resources,
 * styles and data templates, and creates the object's own style sheet and template collection.
 * Both walks go depth first over an explicit stack leased from the thread. Visitors run hooks that
 * can reshape the tree, so a pushed child is visited only if it still has the parent it was pushed
 * under. Changes in an own sheet or collection come back to the Notify methods, which start these
 * walks.
 */
#include "tovalin/properties/StyledObject.h"

#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/styling/StyleSheet.h"

#include <memory>
#include <utility>

namespace Tovalin {

namespace {

// The walk holds its objects weakly: the lifetime must be tested before the object pointer is
// used. The expected parent may itself be gone by then, so it is compared but not dereferenced.
struct InheritanceWalkEntry {
    StyledObject* object = nullptr;
    std::weak_ptr<void> lifetime;
    StyledObject* expectedParent = nullptr;
    bool root = false;
};

struct LogicalWalkEntry {
    StyledObject* object = nullptr;
    StyledObject* expectedParent = nullptr;
    std::shared_ptr<PropertyObject> strong; // keeps a pending child alive; null for the root
    bool root = false;
};

// Gathered during a refresh and used after it, when hooks may have destroyed the child; the
// lifetime tells.
struct OverrideChildEntry {
    StyledObject* object;
    std::weak_ptr<void> lifetime;
};

// A stack that grew this far gives its storage back when the walk ends.
constexpr std::size_t RetainedWalkStackLimit = 1639;

// One per thread and entry type, so an inheritance walk and a logical walk can each use their
// shared stack at the same time.
template <class Entry>
struct ThreadWalkStack {
    Internal::InlineVector<Entry, 8> entries;
    bool inUse = false;
};

template <class Entry>
ThreadWalkStack<Entry>& GetThreadWalkStack()
{
    thread_local ThreadWalkStack<Entry> stack;
    return stack;
}

// The thread's stack when no walk of the same kind is running on the thread,
// else a fresh one, so that a visitor may start another walk.
template <class Entry>
class WalkStackLease {
public:
    WalkStackLease()
    {
        ThreadWalkStack<Entry>& shared = GetThreadWalkStack<Entry>();
        if (shared.inUse) {
            // A nested walk needs its own storage, because the loops run until their stack is
            // empty and would otherwise consume the outer walk's pending entries.
            m_fresh = std::make_unique<Internal::InlineVector<Entry, 8>>();
            m_stack = m_fresh.get();
            return;
        }
        shared.inUse = true;
        m_shared = &shared;
        m_stack = &shared.entries;
    }

    // Runs on exceptions too, so a throwing visitor leaves no entries behind and does not keep the
    // shared stack marked as in use. A lease with a fresh stack has nothing to hand back.
    ~WalkStackLease()
    {
        if (m_shared == nullptr)
            return;
        auto& entries = m_shared->entries;
        if (entries.capacity() >= RetainedWalkStackLimit)
            entries.clear();
        else
            entries.erase(entries.begin(), entries.end());
        m_shared->inUse = false;
    }

    WalkStackLease(const WalkStackLease&) = delete;
    WalkStackLease& operator=(const WalkStackLease&) = delete;

    Internal::InlineVector<Entry, 8>& Stack() noexcept { return *m_stack; }

private:
    ThreadWalkStack<Entry>* m_shared = nullptr;
    std::unique_ptr<Internal::InlineVector<Entry, 8>> m_fresh;
    Internal::InlineVector<Entry, 8>* m_stack = nullptr;
};

// Moves the entry out before shrinking, so the caller's copy stays valid when later pushes make
// the stack grow. The stack must not be empty.
template <class Entry>
Entry PopLast(Internal::InlineVector<Entry, 8>& stack)
{
    Entry entry = std::move(stack.data()[stack.size() - 1]);
    stack.pop_back();
    return entry;
}

bool IsStillInheritanceChild(StyledObject& object, const StyledObject* expectedParent)
{
    VerifyOwnerThread(object);
    return object.GetInheritanceParent() == expectedParent;
}

} // namespace

// Visits the object, then its override children, then the logical children that inherit directly
// from it. Logical children are pushed last and so popped first, which means they are visited
// before the override children.
void StyledObject::VisitInheritanceSubtree(std::function<void(StyledObject&)> visitor)
{
    VerifyOwnerThread(*this);
    WalkStackLease<InheritanceWalkEntry> lease;
    auto& stack = lease.Stack();
    stack.push_back(InheritanceWalkEntry { this, GetWeakLifetime(), nullptr, true });
    while (!stack.empty()) {
        InheritanceWalkEntry entry = PopLast(stack);
        if (entry.lifetime.expired())
            continue;
        StyledObject& object = *entry.object;
        if (!entry.root && !IsStillInheritanceChild(object, entry.expectedParent))
            continue;
        visitor(object);
        // The visitor may have destroyed the object, and its children can be read only while it
        // lives. Nothing has been pushed for it yet, so skipping it drops its whole subtree.
        if (entry.lifetime.expired())
            continue;
        if (object.m_extendedState) {
            auto& overrides = object.m_extendedState->overrideChildren;
            // Pushed from the back so that the front child is popped first: children 0, 1, 2 go on
            // as 2, 1, 0.
            for (std::size_t index = overrides.size(); index-- > 0;) {
                StyledObject* child = overrides.data()[index];
                // Slots can be null, and a listed child may no longer be an override child of this
                // object.
                if (child != nullptr && child->IsOverrideChildOf(object))
                    stack.push_back(InheritanceWalkEntry { child, child->GetWeakLifetime(), &object, false });
            }
        }
        for (std::size_t index = object.GetLogicalChildCount(); index-- > 0;) {
            StyledObject* child = object.GetLogicalChildAt(index);
            if (child != nullptr && child->InheritsDirectlyFrom(object))
                stack.push_back(InheritanceWalkEntry { child, child->GetWeakLifetime(), &object, false });
        }
    }
}

// Visits parents before children and siblings in index order. Unlike the inheritance walk it owns
// its pending children, so one removed by a visitor is still valid to inspect and is then skipped
// by the parent test.
void StyledObject::VisitLogicalSubtree(std::function<void(StyledObject&)> visitor)
{
    VerifyOwnerThread(*this);
    WalkStackLease<LogicalWalkEntry> lease;
    auto& stack = lease.Stack();
    // The caller holds the root; its lifetime is still tested after its visit,
    // in case the visitor destroyed it.
    std::weak_ptr<void> rootLifetime = GetWeakLifetime();
    stack.push_back(LogicalWalkEntry { this, nullptr, nullptr, true });
    while (!stack.empty()) {
        LogicalWalkEntry entry = PopLast(stack);
        if (entry.object == nullptr)
            continue;
        StyledObject& object = *entry.object;
        if (!entry.root && object.GetLogicalParent() != entry.expectedParent)
            continue;
        visitor(object);
        if (entry.root && rootLifetime.expired())
            continue;
        for (std::size_t index = object.GetLogicalChildCount(); index-- > 0;) {
            StyledObject* child = object.GetLogicalChildAt(index);
            // Null children are pushed as well and dropped when popped.
            std::shared_ptr<PropertyObject> strong = child != nullptr ? child->WeakSelf().lock() : nullptr;
            stack.push_back(LogicalWalkEntry { child, &object, std::move(strong), false });
        }
    }
}

// Per-object steps

void StyledObject::RunResourceChangeStep(StyledObject& object, const ResourceChangedEventArgs& args)
{
    if (object.m_extendedState && object.m_extendedState->ResourcesChanged) {
        // Taken before emitting, since a handler may destroy the object and the hook below must
        // not run on it then.
        std::weak_ptr<void> lifetime = object.GetWeakLifetime();
        object.m_extendedState->ResourcesChanged->Emit(args);
        if (lifetime.expired())
            return;
    }
    object.OnResourcesChanged(args);
}

void StyledObject::RunDataTemplateStep(StyledObject& object)
{
    if (object.m_extendedState && object.m_extendedState->DataTemplatesChanged)
        object.m_extendedState->DataTemplatesChanged->Emit();
    object.OnDataTemplatesChanged();
}

// Entry points

void StyledObject::NotifyResourcesChanged(const ResourceChangedEventArgs& args)
{
    VisitInheritanceSubtree([&args](StyledObject& object) { RunResourceChangeStep(object, args); });
}

void StyledObject::NotifyStylesChanged()
{
    VisitInheritanceSubtree([](StyledObject& object) { object.OnStylesChanged(); });
}

void StyledObject::NotifyDataTemplatesChanged()
{
    VisitLogicalSubtree([](StyledObject& object) { RunDataTemplateStep(object); });
}

// Runs the template step and then the style hook on each object of the logical subtree. With
// collectOverrideChildren set, it also refreshes override children that hang outside that subtree.
void StyledObject::RefreshLogicalSubtree(bool collectOverrideChildren)
{
    // The walk holds every descendant alive, but not this object, which its
    // own hooks may destroy.
    std::weak_ptr<void> selfLifetime = GetWeakLifetime();
    auto isGone = [&](const StyledObject& object) { return &object == this && selfLifetime.expired(); };
    Internal::InlineVector<OverrideChildEntry, 4> outside;
    VisitLogicalSubtree([&](StyledObject& object) {
        RunDataTemplateStep(object);
        if (isGone(object))
            return;
        object.OnStylesChanged();
        if (isGone(object) || !collectOverrideChildren || !object.m_extendedState)
            return;
        for (StyledObject* child : object.m_extendedState->overrideChildren) {
            if (child == nullptr || !child->IsOverrideChildOf(object))
                continue;
            // Those inside the moved subtree are reached by this walk already.
            if (IsLogicalAncestorOrSelf(this, child))
                continue;
            // Only recorded here; notifying at once would start another walk from inside this one.
            outside.push_back(OverrideChildEntry { child, child->GetWeakLifetime() });
        }
    });
    // Override children outside the subtree that inherit from inside it get
    // their styles refreshed too.
    for (const OverrideChildEntry& entry : outside) {
        // This object may be gone by now, so the loop uses only the local entries. An earlier
        // refresh may also have destroyed a later child.
        if (entry.lifetime.expired())
            continue;
        entry.object->NotifyStylesChanged();
    }
}

void StyledObject::NotifyVisualTreeAttachmentChanged()
{
    if (m_extendedState && m_extendedState->VisualTreeAttachmentChanged)
        m_extendedState->VisualTreeAttachmentChanged->Emit();
}

// Own styles and data templates

StyleSheet& StyledObject::GetOrCreateStyles()
{
    VerifyOwnerThread(*this);
    ExtendedState& state = GetOrCreateExtendedState();
    if (state.styles)
        return *state.styles;
    state.styles = std::make_unique<StyleSheet>();
    // The sheet lives in this object's extended state, so a raw owner pointer
    // cannot outlive the object.
    state.stylesSubscription = state.styles->ConnectChanged([this] { NotifyStylesChanged(); });
    return *state.styles;
}

// Null when no sheet was created; reading does not create the extended state.
StyleSheet* StyledObject::GetStyles() const
{
    VerifyOwnerThread(*this);
    return m_extendedState ? m_extendedState->styles.get() : nullptr;
}

DataTemplateCollection* StyledObject::GetDataTemplates() const
{
    VerifyOwnerThread(*this);
    return m_extendedState ? m_extendedState->dataTemplates.get() : nullptr;
}

DataTemplateCollection& StyledObject::GetOrCreateDataTemplates()
{
    VerifyOwnerThread(*this);
    ExtendedState& state = GetOrCreateExtendedState();
    if (state.dataTemplates)
        return *state.dataTemplates;
    state.dataTemplates = std::make_unique<DataTemplateCollection>();
    // Elements below resolve their content through this collection.
    state.dataTemplatesSubscription = state.dataTemplates->SubscribeChanged([this] { NotifyDataTemplatesChanged(); });
    return *state.dataTemplates;
}

Subscription StyledObject::SubscribeDataTemplatesChanged(std::function<void()> callback)
{
    VerifyOwnerThread(*this);
    if (!callback)
        return {};
    // The signal is made for the first subscriber, so objects nobody listens to carry none.
    ExtendedState& state = GetOrCreateExtendedState();
    if (!state.DataTemplatesChanged)
        state.DataTemplatesChanged = std::make_unique<Signal<>>();
    return state.DataTemplatesChanged->Connect(std::move(callback));
}

} // namespace Tovalin
