/*
 * Turns raw drag input into enter, over, leave and drop events, with a table that remembers the
 * current target for each pair of pointer and device. HandleDragInput picks the event by the
 * input's kind and writes the resulting effect and handled flag back into the input. Handlers may
 * change the tree and, through OnElementDetached, the table, so targets are held as element
 * references and no pointer to an entry is used after an event was raised.
 */
#include "tovalin/input/DragDropDevice.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/DragDrop.h"
#include "tovalin/input/DragEventArgs.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/Visual.h"

#include <stdexcept>

namespace Tovalin {

namespace {

// Elements other than controls count as enabled.
bool AcceptsDrops(const Visual& visual)
{
    const auto* control = dynamic_cast<const Control*>(&visual);
    if (control != nullptr && !control->ComputeIsEffectivelyEnabled())
        return false;
    return DragDrop::GetAllowDrop(visual);
}

// The element under the position and its ancestors: the first that takes drops.
Visual* FindDropTarget(IInputRoot& root, Point position)
{
    Visual* rootElement = root.GetRootElement();
    if (rootElement == nullptr)
        return nullptr;
    // A visual that takes no drops does not block the search; its parent is tried next.
    for (Visual* visual = rootElement->HitTest(position); visual != nullptr; visual = visual->GetVisualParent()) {
        if (AcceptsDrops(*visual))
            return visual;
    }
    return nullptr;
}

// Clears the flag on every way out, including a throwing handler; otherwise all later input would
// be rejected as reentrant.
class DragProcessingFlag {
public:
    explicit DragProcessingFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~DragProcessingFlag() { m_flag = false; }
    DragProcessingFlag(const DragProcessingFlag&) = delete;
    DragProcessingFlag& operator=(const DragProcessingFlag&) = delete;

private:
    bool& m_flag;
};

} // namespace

DragDropDevice::DragDropDevice() : m_table(std::make_unique<TargetTable>()) {}

DragDropDevice::~DragDropDevice() = default;

std::size_t DragDropDevice::GetTrackedDragCount() const noexcept
{
    return m_table->entries.size();
}

// The result points into the table, so it is good only until an entry is added or erased.
DragDropDevice::TargetEntry* DragDropDevice::Find(const DragKey& key)
{
    for (TargetEntry& entry : m_table->entries) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

void DragDropDevice::Store(const DragKey& key, Visual& target)
{
    if (TargetEntry* entry = Find(key); entry != nullptr) {
        entry->target = ElementReference(&target);
        return;
    }
    m_table->entries.push_back(TargetEntry { key, ElementReference(&target) });
}

ElementReference DragDropDevice::Take(const DragKey& key)
{
    TargetEntry* entry = Find(key);
    if (entry == nullptr)
        return {};
    // Copied before the erase destroys the entry. As the entry is gone before the caller raises
    // its event, a throwing leave or drop handler cannot leave the drag tracked.
    ElementReference target = entry->target;
    m_table->entries.erase(entry);
    return target;
}

std::int32_t DragDropDevice::RaiseDragEvent(const ElementReference& target, const RoutedEventBase* routedEvent,
    const DragInputEvent& input, bool& handled)
{
    // An empty reference or one that no longer resolves raises nothing and gives effect 0, as for
    // a drop without a stored target.
    auto* visual = dynamic_cast<Visual*>(target.Resolve());
    if (visual == nullptr || input.payload == nullptr)
        return 0;
    // Keeps the visual alive until its handlers have returned, even if they remove it from the
    // tree.
    const std::shared_ptr<Visual> keepAlive = visual->GetSharedSelf();
    DragEventArgs args(input.payload, input.position, static_cast<std::uint32_t>(input.effects), input.modifiers,
        input.header);
    try {
        visual->RaiseEvent(routedEvent, args);
    } catch (...) {
        handled = handled || args.IsHandled();
        throw;
    }
    // Only ever turns the flag on, so what a leave handler marked survives the enter event that
    // follows.
    handled = handled || args.IsHandled();
    return static_cast<std::int32_t>(args.GetEffects());
}

void DragDropDevice::HandleOver(IInputRoot& root, const ElementReference& rootReference, const DragKey& key,
    const DragInputEvent& input, std::int32_t& effect, bool& handled)
{
    Visual* found = FindDropTarget(root, input.position);
    TargetEntry* entry = Find(key);
    Visual* stored = entry != nullptr ? dynamic_cast<Visual*>(entry->target.Resolve()) : nullptr;
    // The null test matters: with nothing found and nothing stored both pointers are equal, and
    // the branch would dereference null.
    if (found != nullptr && found == stored) {
        Store(key, *found);
        effect = RaiseDragEvent(ElementReference(found), Visual::DragOverEvent(), input, handled);
        return;
    }
    // The target changes, say from a list to a button: the list's entry is removed and it gets
    // DragLeave, then the button is stored and gets DragEnter. The button's first DragOver comes
    // with a later input.
    const ElementReference oldTarget = Take(key);
    const ElementReference newTarget = found != nullptr ? ElementReference(found) : ElementReference {};
    const std::shared_ptr<Visual> newHold = found != nullptr ? found->GetSharedSelf() : nullptr;
    // A throwing leave handler does not cost the new target its enter event; the failure is
    // rethrown once both have been tried.
    std::exception_ptr failure;
    if (!oldTarget.IsEmpty()) {
        Internal::CollectFirstException(failure, [&] {
            static_cast<void>(RaiseDragEvent(oldTarget, Visual::DragLeaveEvent(), input, handled));
        });
    }
    // The leave handlers may have changed the tree: check the new target again.
    auto* entering = dynamic_cast<Visual*>(newTarget.Resolve());
    if (rootReference.Resolve() != nullptr && entering != nullptr && AcceptsDrops(*entering)) {
        // Stored before the event, so that OnElementDetached can find the entry if an enter
        // handler detaches the element. Storing afterwards could bring back a target already
        // forgotten.
        Store(key, *entering);
        Internal::CollectFirstException(failure, [&] {
            effect = RaiseDragEvent(newTarget, Visual::DragEnterEvent(), input, handled);
        });
    }
    Internal::RethrowIfFailed(failure);
}

void DragDropDevice::HandleDragInput(IInputRoot* root, DragInputEvent& input)
{
    if (root == nullptr || input.payload == nullptr) {
        input.effects = 0;
        input.handled = false;
        return;
    }
    // Must come before the flag object is made, whose destructor would otherwise clear the flag of
    // the call still running.
    if (m_table->processing)
        throw std::logic_error("DragDropDevice rejects reentrant raw input.");
    const DragProcessingFlag processing(m_table->processing);

    Visual* rootElement = root->GetRootElement();
    const std::shared_ptr<Visual> rootHold = rootElement != nullptr ? rootElement->GetSharedSelf() : nullptr;
    const ElementReference rootReference(rootElement);
    std::int32_t effect = 0;
    bool handled = input.handled;
    // Pointer id 0 is folded into 1, so ids 0 and 1 of the same device share one entry, while
    // equal ids of two devices stay apart.
    const DragKey key { input.pointerId == 0 ? 1 : input.pointerId, input.header.deviceId };

    if (rootReference.Resolve() != nullptr) {
        switch (input.kind) {
        case 0:
            if (Visual* target = FindDropTarget(*root, input.position); target != nullptr) {
                Store(key, *target);
                effect = RaiseDragEvent(ElementReference(target), Visual::DragEnterEvent(), input, handled);
            } else {
                // Drops what an earlier drag with the same key may have left, without a leave
                // event.
                static_cast<void>(Take(key));
            }
            break;
        case 1:
            HandleOver(*root, rootReference, key, input, effect, handled);
            break;
        case 2:
            // The handlers' effect is discarded, so a leave reports 0.
            static_cast<void>(RaiseDragEvent(Take(key), Visual::DragLeaveEvent(), input, handled));
            break;
        case 3:
            // Goes to the target stored earlier; the position is not hit tested again.
            effect = RaiseDragEvent(Take(key), Visual::DropEvent(), input, handled);
            break;
        default:
            break;
        }
    }
    input.effects = effect;
    input.handled = handled;
}

void DragDropDevice::OnElementDetached(const Visual& element)
{
    auto& entries = m_table->entries;
    // The index stands still after an erase, because the next entry has moved into the freed slot.
    for (std::size_t index = 0; index < entries.size();) {
        const auto* target = dynamic_cast<const Visual*>(entries.begin()[index].target.ResolveIfAlive());
        if (target != nullptr && Visual::IsVisualAncestorOrSelf(&element, target))
            entries.erase(entries.begin() + index);
        else
            ++index;
    }
}

} // namespace Tovalin
