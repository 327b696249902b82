/*
 * Tracks, per pointer key, which visual a pointer is over, and turns changes of that visual into
 * the "pointerover" pseudo-class, entered and exited events and the root's cursor. New targets
 * claim m_busy and go through Update, which stores the position, and ApplyTarget, where a capture
 * may reduce the target to nothing. A changed target builds a new ancestor chain and adjusts
 * m_overCounts, which the pointers share, so a control keeps its pseudo-class until the last
 * pointer has left it. Counts are committed before events are raised, and records are looked up
 * again by key after calls that can run handlers.
 */
#include "tovalin/input/PointerOverProcessor.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/controls/Cursor.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

constexpr const char* PointerOverPseudoClass = "pointerover";

// The key of the default mouse pointer, primary until another pointer is.
PointerKey DefaultPointerOverKey() noexcept
{
    return PointerKey::FromRaw(1, nullptr, PointerType::Mouse, 1);
}

// Null both when the reference no longer resolves and when the element is not a Visual, so callers
// handle the two cases alike.
Visual* ResolveOverVisual(const ElementReference& reference) noexcept
{
    return dynamic_cast<Visual*>(reference.Resolve());
}

IInputRoot* ResolveOverRoot(const ElementReference& reference) noexcept
{
    return dynamic_cast<IInputRoot*>(reference.Resolve());
}

// Refers to the root's element rather than to the interface pointer; ResolveOverRoot casts that
// element back. A root whose element does not itself implement IInputRoot therefore resolves to
// null, and ApplyTarget ignores it.
ElementReference PointerOverRootReference(IInputRoot* root)
{
    return ElementReference(root != nullptr ? root->GetRootElement() : nullptr);
}

// A control that is still placed, else (for a release) one that only lives.
Control* ResolveOverControl(const ElementReference& reference, bool allowDetached) noexcept
{
    if (auto* control = dynamic_cast<Control*>(reference.Resolve()))
        return control;
    return allowDetached ? dynamic_cast<Control*>(reference.ResolveIfAlive()) : nullptr;
}

// An element lies within itself. A reference that no longer resolves lies in nothing, which is why
// OnElementDetached tests for that case separately.
bool PointerOverLiesWithin(const ElementReference& reference, const Visual& subtree) noexcept
{
    Visual* element = ResolveOverVisual(reference);
    return element != nullptr && Visual::IsVisualAncestorOrSelf(&subtree, element);
}

void RaisePointerOverEvent(const RoutedEventBase* routedEvent, Visual& element, Pointer& pointer, Point position,
    IInputRoot* root)
{
    // Held so that a handler dropping the last other owner of the element cannot destroy it while
    // RaiseEvent is still running.
    const std::shared_ptr<LogicalObject> keepAlive = element.weak_from_this().lock();
    PointerEventArgs args(position, PointerButton::None, 0, &pointer, KeyModifier::None, false, PointerPointProperties {},
        0, WindowsKeyModifierRoles, root);
    element.RaiseEvent(routedEvent, args);
}

void SetPointerOverPseudoClass(Control& control, bool isSet)
{
    const std::shared_ptr<LogicalObject> keepAlive = control.weak_from_this().lock();
    control.SetPseudoClass(PointerOverPseudoClass, isSet);
}

} // namespace

// Marks the processor busy for one entry operation.
class PointerOverProcessor::EntryScope {
public:
    explicit EntryScope(bool& busy) : m_restore(Claim(busy), true) {}

private:
    // Throws before m_restore is built, so a rejected nested call leaves the outer operation's
    // flag set. A PointerEntered handler that calls SetPointerTarget, for instance, gets the
    // logic_error.
    static bool& Claim(bool& busy)
    {
        if (busy)
            throw std::logic_error("PointerOverProcessor rejects synchronous re-entry.");
        return busy;
    }

    Internal::SetAndRestore<bool> m_restore;
};

PointerOverProcessor::PointerOverProcessor() : m_primaryKey(DefaultPointerOverKey()) {}

PointerOverProcessor::~PointerOverProcessor() = default;

// ---- Lookups ----

PointerOverProcessor::PointerOverRecord* PointerOverProcessor::FindRecord(const PointerKey& key) noexcept
{
    // The result points into m_records, so it must not be kept across anything that may add or
    // erase records.
    for (PointerOverRecord& record : m_records) {
        if (record.key == key)
            return &record;
    }
    return nullptr;
}

const PointerOverProcessor::PointerOverRecord* PointerOverProcessor::FindRecord(const PointerKey& key) const noexcept
{
    return const_cast<PointerOverProcessor*>(this)->FindRecord(key);
}

PointerOverProcessor::OverCount* PointerOverProcessor::FindCount(const ControlIdentity& control) noexcept
{
    auto found = m_overCounts.find(control.address);
    if (found == m_overCounts.end())
        return nullptr;
    const std::weak_ptr<void>& lifetime = found->second.lifetime;
    // An address alone is not an identity, since a new control can be allocated where a dead one
    // was. Neither weak pointer ordering before the other means both share one control block, so a
    // leftover entry of the dead control is not taken for the new one.
    const bool sameControl = !lifetime.owner_before(control.lifetime) && !control.lifetime.owner_before(lifetime);
    return sameControl ? &found->second : nullptr;
}

const PointerOverProcessor::OverCount* PointerOverProcessor::FindCount(const ControlIdentity& control) const noexcept
{
    return const_cast<PointerOverProcessor*>(this)->FindCount(control);
}

bool PointerOverProcessor::IsCounted(const ControlIdentity& control) const noexcept
{
    const OverCount* count = FindCount(control);
    // The count is compared as well because DiffChains inserts entries with count 0 that
    // CommitCounts fills in later; until then such a control is not counted.
    return count != nullptr && count->count >= 1;
}

Visual* PointerOverProcessor::GetOverElement(const PointerKey& key) const noexcept
{
    const PointerOverRecord* record = FindRecord(key);
    return record != nullptr ? ResolveOverVisual(record->over) : nullptr;
}

std::int32_t PointerOverProcessor::GetOverCount(Control& control) const
{
    // The reference is made just to obtain the lifetime half of the identity. With two pointers
    // inside one panel the panel reports 2, and a child under one of them reports 1.
    const ElementReference reference(&control);
    const OverCount* count = FindCount({ &control, reference.GetLifetime() });
    return count != nullptr ? count->count : 0;
}

// ---- Entry operations ----

void PointerOverProcessor::SetPointerTarget(IInputRoot* root, Pointer& pointer, Visual* target, Point position)
{
    EntryScope scope(m_busy);
    Update(root, pointer, ElementReference(target), position, false);
}

void PointerOverProcessor::OnPointerLeave(IInputRoot* root, Pointer& pointer, Point position)
{
    EntryScope scope(m_busy);
    const PointerOverRecord* record = FindRecord(pointer.GetKey());
    // A leave from a root the pointer is no longer recorded in is dropped. If the pointer was
    // already reported over window B, a late leave from window A must not clear what B set.
    if (record == nullptr || root == nullptr || ResolveOverRoot(record->root) != root)
        return;
    Update(root, pointer, ElementReference(), position, true);
}

void PointerOverProcessor::RefreshPointer(IInputRoot* root, Pointer& pointer)
{
    EntryScope scope(m_busy);
    const PointerOverRecord* record = FindRecord(pointer.GetKey());
    // After a leave hasPosition is false, so there is no point to hit test and the call does
    // nothing.
    if (record == nullptr || !record->hasPosition || root == nullptr)
        return;
    // Repeats the hit test at the last known position, for when the tree or the capture changed
    // under a pointer that did not move. A miss gives an empty target, which Update treats as
    // being over nothing while the position stays valid.
    const Point position = record->position;
    Visual* hit = root->HitTest(position);
    Visual* target = hit != nullptr ? root->FindInputTarget(hit) : nullptr;
    Update(root, pointer, ElementReference(target), position, false);
}

void PointerOverProcessor::OnPointerRemoved(Pointer& pointer, Point position)
{
    EntryScope scope(m_busy);
    const PointerOverRecord* record = FindRecord(pointer.GetKey());
    if (record == nullptr)
        return;
    // The root comes from the record and may be null when it is gone; RemovePointer then cleans up
    // without the leaving update.
    RemovePointer(ResolveOverRoot(record->root), pointer, position);
}

void PointerOverProcessor::OnElementDetached(Visual& visual)
{
    EntryScope scope(m_busy);
    // Read before the loop, because clearing pseudo-classes there can change a control's cursor
    // property and so run the subscription that rewrites the cursor fields.
    const bool cursorInside = PointerOverLiesWithin(m_cursorElement, visual);
    IInputRoot* cursorRoot = ResolveOverRoot(m_cursorRoot);
    std::exception_ptr failure;
    // Handles one record per pass and searches from the start again, since ReleaseChain runs
    // control code and no pointer into m_records should outlive it. Each pass clears what made its
    // record match (over and chain, or cursorElement), so the loop ends. No exited event is raised
    // for the detached element.
    for (;;) {
        PointerOverRecord* match = nullptr;
        bool overMatches = false;
        bool cursorMatches = false;
        for (PointerOverRecord& record : m_records) {
            // An over element that no longer resolves has left with the subtree.
            overMatches = record.over.IsEmpty() ? record.chain != nullptr
                                                : (ResolveOverVisual(record.over) == nullptr || PointerOverLiesWithin(record.over, visual));
            cursorMatches = PointerOverLiesWithin(record.cursorElement, visual);
            if (overMatches || cursorMatches) {
                match = &record;
                break;
            }
        }
        if (match == nullptr)
            break;
        std::shared_ptr<Chain> chain;
        if (overMatches) {
            match->over.Reset();
            // Moved to a local first, so the record is already consistent when ReleaseChain
            // changes pseudo-classes, and the chain's counts cannot be released twice.
            chain = std::move(match->chain);
            match->enteredRaised = false;
            // What replaces the subtree (a new template) may lie under the still pointer.
            match->refreshAfterLayout = match->hasPosition;
        }
        if (cursorMatches)
            match->cursorElement.Reset();
        if (chain != nullptr)
            Internal::CollectFirstException(failure, [&] { ReleaseChain(*chain); });
    }
    // Runs even when no record matched. The cursor may now have to come from another pointer; if
    // the result equals the current cursor, UpdateCursor does not push it again.
    if (cursorRoot != nullptr)
        Internal::CollectFirstException(failure, [&] { SelectCursorPointer(cursorRoot); });
    else if (cursorInside)
        ForgetCursor();
    Internal::RethrowIfFailed(failure);
}

std::vector<PointerKey> PointerOverProcessor::TakePointersToRefresh(IInputRoot* root)
{
    std::vector<PointerKey> keys;
    if (root == nullptr)
        return keys;
    // Hands out each pending refresh once: the flag is cleared as the key is collected, so a
    // second call returns nothing until another detach sets it. Records of other roots keep their
    // flags.
    for (PointerOverRecord& record : m_records) {
        if (!record.refreshAfterLayout || ResolveOverRoot(record.root) != root)
            continue;
        record.refreshAfterLayout = false;
        if (record.hasPosition)
            keys.push_back(record.key);
    }
    return keys;
}

// ---- Target changes ----

void PointerOverProcessor::Update(
    IInputRoot* root, Pointer& pointer, const ElementReference& target, Point position, bool leaving)
{
    // The shortcut is skipped under capture, because the cursor then comes from the captured
    // element and the target may lie outside it.
    if (!leaving && pointer.GetCaptured() == nullptr && TryMoveWithinElement(root, pointer, target, position))
        return;
    const PointerKey key = pointer.GetKey();
    PointerOverRecord* record = FindRecord(key);
    if (record == nullptr)
        record = &m_records.emplace_back(PointerOverRecord { key, {}, {}, {}, nullptr, {}, false, false, false });
    // A pointer that left is not evaluated again by a capture change.
    record->hasPosition = !leaving;
    // This evaluation takes the place of a refresh that was still pending.
    record->refreshAfterLayout = false;
    if (!leaving)
        record->position = position;
    ApplyTarget(key, root, pointer, target, position, leaving);
}

// A pointer moving within one element: nothing to allocate and nothing to raise.
bool PointerOverProcessor::TryMoveWithinElement(
    IInputRoot* root, Pointer& pointer, const ElementReference& target, Point position)
{
    const PointerKey key = pointer.GetKey();
    PointerOverRecord* record = FindRecord(key);
    // Every condition stands for work the full path would do: an entered event still owed, a
    // cursor not yet pushed, or a changed over element, cursor source or root. If none applies,
    // storing the position and the primary key is enough.
    if (record == nullptr || !record->enteredRaised || m_cursorDirty || target.IsEmpty() || !(target == record->over)
        || !(target == record->cursorElement) || !(target == m_cursorElement) || ResolveOverRoot(m_cursorRoot) != root
        || ResolveOverVisual(target) == nullptr)
        return false;
    m_primaryKey = key;
    record->position = position;
    record->hasPosition = true;
    return true;
}

void PointerOverProcessor::ApplyTarget(const PointerKey& key, IInputRoot* root, Pointer& pointer,
    const ElementReference& target, Point position, bool leaving)
{
    PointerOverRecord* record = FindRecord(key);
    const ElementReference rootReference = PointerOverRootReference(root);
    // Past this point the root is not null, which ChangeOverElement, KeepOverElement and
    // UpdateCursor rely on when they call it.
    if (record == nullptr || ResolveOverRoot(rootReference) == nullptr)
        return;
    // The pointer updated last drives the cursor. This holds for a leaving pointer too;
    // SelectCursorPointer then moves on if that pointer has no cursor element left.
    m_primaryKey = key;

    // A captured pointer is only ever over its captured element or something inside it.
    Visual* targetVisual = ResolveOverVisual(target);
    // With a button captured and the pointer dragged onto a neighbouring list, effective stays
    // empty: the button is exited and the list is not entered.
    Visual* captured = pointer.GetCaptured();
    ElementReference effective;
    if (targetVisual != nullptr && (captured == nullptr || Visual::IsVisualAncestorOrSelf(captured, targetVisual)))
        effective = target;

    if (record->over == effective)
        KeepOverElement(key, root, pointer, effective, position, leaving);
    else
        ChangeOverElement(key, root, pointer, effective, position, leaving);
}

void PointerOverProcessor::ChangeOverElement(const PointerKey& key, IInputRoot* root, Pointer& pointer,
    const ElementReference& effective, Point position, bool leaving)
{
    PointerOverRecord* record = FindRecord(key);
    // Copied before the record is overwritten; the exited event further down still needs the
    // previous element and whether it was ever entered.
    const ElementReference oldOver = record->over;
    const bool oldEntered = record->enteredRaised;
    // Building and diffing may throw, so both come before the record is touched; a failure here
    // leaves the previous over state in force.
    std::shared_ptr<Chain> newChain = BuildChain(ResolveOverVisual(effective));
    ChangeList changes;
    TransitionList transitions;
    DiffChains(record->chain.get(), newChain.get(), changes, transitions);

    record->root = PointerOverRootReference(root);
    record->over = effective;
    const std::shared_ptr<Chain> oldChain = std::exchange(record->chain, newChain);
    // Stays false until the entered event is due. If an exited handler throws first, the next
    // update with the same target reaches KeepOverElement, which raises the entered event still
    // owed.
    record->enteredRaised = false;
    CommitCounts(changes);

    // All "pointerover" changes of one move restyle once.
    if (oldChain != nullptr || newChain != nullptr) {
        std::exception_ptr failure;
        root->BeginStyleUpdateBatch();
        Internal::CollectFirstException(failure, [&] { ApplyPointerOverStates(transitions); });
        // Runs even if applying the states failed, so that the batch begun above is closed.
        Internal::CollectFirstException(failure, [&] { root->EndStyleUpdateBatch(); });
        Internal::RethrowIfFailed(failure);
    }

    if (FindRecord(key) == nullptr)
        return;
    // Exited goes only to an element that was entered and still resolves. Counts, record and
    // pseudo-classes are already new, so a handler asking GetOverElement gets the new element.
    if (Visual* left = oldEntered ? ResolveOverVisual(oldOver) : nullptr)
        RaisePointerExited(*left, pointer, position, root);

    record = FindRecord(key);
    if (record == nullptr || !(record->over == effective))
        return;
    if (Visual* entered = ResolveOverVisual(effective)) {
        // Set before raising, so a handler that throws does not cause a second entered event on
        // the next move.
        record->enteredRaised = true;
        RaisePointerEntered(*entered, pointer, position, root);
    }

    record = FindRecord(key);
    if (record == nullptr)
        return;
    Visual* captured = pointer.GetCaptured();
    // A captured element keeps supplying the cursor while the pointer is outside it and over is
    // empty.
    record->cursorElement = captured != nullptr ? ElementReference(captured) : record->over;
    const ElementReference cursorSource = record->cursorElement;
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { UpdateCursor(root, cursorSource); });
    // A leaving pointer gives up the cursor to another pointer that still has a cursor element, if
    // there is one.
    if (leaving)
        Internal::CollectFirstException(failure, [&] { SelectCursorPointer(root); });
    Internal::RethrowIfFailed(failure);
}

void PointerOverProcessor::KeepOverElement(const PointerKey& key, IInputRoot* root, Pointer& pointer,
    const ElementReference& effective, Point position, bool leaving)
{
    PointerOverRecord* record = FindRecord(key);
    record->root = PointerOverRootReference(root);
    // The over element is unchanged but its entered event was never raised, as when an exited
    // handler threw during the change. It is made up for here.
    if (!record->enteredRaised) {
        if (Visual* entered = ResolveOverVisual(effective)) {
            record->enteredRaised = true;
            RaisePointerEntered(*entered, pointer, position, root);
            record = FindRecord(key);
            if (record == nullptr)
                return;
        }
    }
    Visual* captured = pointer.GetCaptured();
    const ElementReference source = captured != nullptr ? ElementReference(captured) : effective;
    std::exception_ptr failure;
    // The source can change although the over element did not, for example when the pointer is
    // captured by a parent or released again. An unpushed cursor or a different root also needs an
    // update.
    if (!(source == record->cursorElement) || !(source == m_cursorElement) || ResolveOverRoot(m_cursorRoot) != root
        || m_cursorDirty) {
        record->cursorElement = source;
        Internal::CollectFirstException(failure, [&] { UpdateCursor(root, source); });
    }
    if (leaving)
        Internal::CollectFirstException(failure, [&] { SelectCursorPointer(root); });
    Internal::RethrowIfFailed(failure);
}

// ---- Chains and counts ----

std::shared_ptr<PointerOverProcessor::Chain> PointerOverProcessor::BuildChain(Visual* visual)
{
    // Null stands for "over nothing". Otherwise the chain runs from the visual itself to its
    // topmost ancestor, the order in which DiffChains trims the shared end.
    if (visual == nullptr)
        return nullptr;
    auto chain = std::make_shared<Chain>();
    for (Visual* current = visual; current != nullptr; current = current->GetVisualParent())
        chain->emplace_back(current);
    return chain;
}

void PointerOverProcessor::DiffChains(
    const Chain* oldChain, const Chain* newChain, ChangeList& changes, TransitionList& transitions)
{
    // For old chain button, panel, window and new chain text, panel, window, both lengths shrink
    // from 3 to 1. The button then goes from 1 to 0 and the text from 0 to 1, while panel and
    // window keep their counts.
    std::size_t oldLength = oldChain != nullptr ? oldChain->size() : 0;
    std::size_t newLength = newChain != nullptr ? newChain->size() : 0;
    // The shared ancestors at the root end are neither left nor entered.
    while (oldLength > 0 && newLength > 0 && (*oldChain)[oldLength - 1] == (*newChain)[newLength - 1]) {
        --oldLength;
        --newLength;
    }
    auto findChange = [&changes](const LogicalObject* address) -> PointerOverChange* {
        for (PointerOverChange& change : changes) {
            if (change.control.address == address)
                return &change;
        }
        return nullptr;
    };

    for (std::size_t index = 0; index < oldLength; ++index) {
        const ElementReference& reference = (*oldChain)[index];
        // A control being left is accepted while merely alive, because it may have been detached
        // and its count must still drop. The entering pass below uses Resolve, so a control must
        // still be placed to gain a count.
        auto* control = dynamic_cast<Control*>(reference.ResolveIfAlive());
        if (control == nullptr)
            continue;
        if (PointerOverChange* change = findChange(control)) {
            change->newCount = std::max(change->newCount - 1, 0);
            continue;
        }
        ControlIdentity identity { control, reference.GetLifetime() };
        if (const OverCount* count = FindCount(identity); count != nullptr && count->count >= 1)
            changes.push_back({ std::move(identity), reference, count->count, std::max(count->count - 1, 0) });
    }
    for (std::size_t index = 0; index < newLength; ++index) {
        const ElementReference& reference = (*newChain)[index];
        auto* control = dynamic_cast<Control*>(reference.Resolve());
        if (control == nullptr)
            continue;
        // A control moved to another parent can be in both remaining parts. Its change then goes 1
        // to 0 and back to 1, which is no transition, so its pseudo-class does not flicker.
        if (PointerOverChange* change = findChange(control)) {
            change->newCount += 1;
            change->reference = reference;
            continue;
        }
        ControlIdentity identity { control, reference.GetLifetime() };
        const OverCount* count = FindCount(identity);
        const std::int32_t current = count != nullptr ? count->count : 0;
        changes.push_back({ std::move(identity), reference, current, current + 1 });
    }
    for (const PointerOverChange& change : changes) {
        // A transition exists only where the count crosses zero. A second pointer entering the
        // same control takes it from 1 to 2 and leaves the pseudo-class alone.
        if ((change.oldCount > 0) != (change.newCount > 0))
            transitions.push_back({ change.reference, change.newCount > 0 });
    }

    // Growing the counts is all or nothing: room first, then the entries.
    std::size_t added = 0;
    for (const PointerOverChange& change : changes)
        added += change.oldCount < 1 && change.newCount > 0 ? 1 : 0;
    if (added == 0)
        return;
    m_overCounts.max_load_factor(1.0f);
    // Room for all new entries is made up front so that the insertions below need no rehash. Each
    // can still fail to allocate its node, hence the rollback.
    m_overCounts.reserve(m_overCounts.size() + added);
    Internal::InlineVector<const LogicalObject*, 8> inserted;
    try {
        for (const PointerOverChange& change : changes) {
            if (change.oldCount >= 1 || change.newCount <= 0)
                continue;
            // A stale entry at the address belonged to a control that died.
            m_overCounts.insert_or_assign(change.control.address, OverCount { change.control.lifetime, 0 });
            inserted.push_back(change.control.address);
        }
    } catch (...) {
        for (const LogicalObject* address : inserted)
            m_overCounts.erase(address);
        throw;
    }
}

void PointerOverProcessor::CommitCounts(const ChangeList& changes)
{
    // Allocates nothing: DiffChains has already inserted an entry for each control that gains its
    // first pointer, so this can run after the record was switched without leaving counts and
    // chains apart. Erasing goes through FindCount, so an entry that now belongs to another
    // control at the same address is kept.
    for (const PointerOverChange& change : changes) {
        if (change.newCount < 1) {
            if (FindCount(change.control) != nullptr)
                m_overCounts.erase(change.control.address);
        } else if (OverCount* count = FindCount(change.control)) {
            count->count = change.newCount;
        }
    }
}

void PointerOverProcessor::ApplyPointerOverStates(const TransitionList& transitions)
{
    std::exception_ptr failure;
    for (const PointerOverTransition& transition : transitions) {
        // Clearing the state also reaches a control that has left the tree but still lives;
        // setting it requires a placed one.
        Control* control = ResolveOverControl(transition.control, !transition.over);
        if (control == nullptr)
            continue;
        const bool counted = IsCounted({ control, transition.control.GetLifetime() });
        // Setting an earlier control's pseudo-class can run code that changes the counts, so a
        // transition that no longer agrees with them is dropped.
        if (counted != transition.over)
            continue;
        Internal::CollectFirstException(failure, [&] {
            // A disabled control is still counted but does not show the pseudo-class.
            SetPointerOverPseudoClass(*control, transition.over && control->ComputeIsEffectivelyEnabled());
        });
    }
    Internal::RethrowIfFailed(failure);
}

void PointerOverProcessor::ReleaseChain(const Chain& chain)
{
    // All counts drop before the first pseudo-class changes, so code run by the second loop sees
    // finished counts. A control that another pointer is also over goes from 2 to 1 and is skipped
    // there.
    for (const ElementReference& reference : chain) {
        auto* control = dynamic_cast<Control*>(reference.ResolveIfAlive());
        if (control == nullptr)
            continue;
        OverCount* count = FindCount({ control, reference.GetLifetime() });
        if (count != nullptr && --count->count < 1)
            m_overCounts.erase(control);
    }
    std::exception_ptr failure;
    for (const ElementReference& reference : chain) {
        Control* control = ResolveOverControl(reference, true);
        if (control == nullptr || IsCounted({ control, reference.GetLifetime() }))
            continue;
        Internal::CollectFirstException(failure, [&] { SetPointerOverPseudoClass(*control, false); });
    }
    Internal::RethrowIfFailed(failure);
}

void PointerOverProcessor::RaisePointerEntered(Visual& element, Pointer& pointer, Point position, IInputRoot* root)
{
    RaisePointerOverEvent(Visual::PointerEnteredEvent(), element, pointer, position, root);
}

void PointerOverProcessor::RaisePointerExited(Visual& element, Pointer& pointer, Point position, IInputRoot* root)
{
    RaisePointerOverEvent(Visual::PointerExitedEvent(), element, pointer, position, root);
}

// ---- Removal ----

void PointerOverProcessor::RemovePointer(IInputRoot* root, Pointer& pointer, Point position)
{
    const PointerKey key = pointer.GetKey();
    if (FindRecord(key) == nullptr)
        return;
    std::exception_ptr failure;
    // The normal way out: exited event, counts and cursor are handled as for a leave. An exception
    // is kept so that the record is still cleaned up below.
    if (root != nullptr)
        Internal::CollectFirstException(failure, [&] { Update(root, pointer, ElementReference(), position, true); });

    // After a successful leaving update the chain is already null and no exited event is due. The
    // block does its real work when the root is gone or the update failed part way, and it drops
    // the cursor element a captured pointer would otherwise keep.
    if (PointerOverRecord* record = FindRecord(key)) {
        const ElementReference oldOver = record->over;
        const bool oldEntered = record->enteredRaised;
        const std::shared_ptr<Chain> chain = std::move(record->chain);
        record->over.Reset();
        record->cursorElement.Reset();
        record->hasPosition = false;
        record->enteredRaised = false;
        if (chain != nullptr) {
            Internal::CollectFirstException(failure, [&] {
                if (root != nullptr)
                    root->BeginStyleUpdateBatch();
                std::exception_ptr released;
                Internal::CollectFirstException(released, [&] { ReleaseChain(*chain); });
                if (root != nullptr)
                    Internal::CollectFirstException(released, [&] { root->EndStyleUpdateBatch(); });
                Internal::RethrowIfFailed(released);
            });
        }
        if (Visual* left = oldEntered ? ResolveOverVisual(oldOver) : nullptr)
            RaisePointerExited(*left, pointer, position, root);
        if (PointerOverRecord* stillThere = FindRecord(key))
            m_records.erase(stillThere);
    }

    // The erased pointer may have been primary, so the cursor passes to a remaining one. Without a
    // root nothing can be pushed, and the state is forgotten if this pointer drove it.
    if (root != nullptr)
        Internal::CollectFirstException(failure, [&] { SelectCursorPointer(root); });
    else if (key == m_primaryKey)
        ForgetCursor();
    Internal::RethrowIfFailed(failure);
}

// ---- Cursor ----

void PointerOverProcessor::ForgetCursor() noexcept
{
    m_primaryKey = DefaultPointerOverKey();
    m_cursorElement.Reset();
    m_cursorRoot.Reset();
    m_cursor.reset();
    // Nothing is pushed to a root here; the flag makes the next UpdateCursor push its cursor
    // whatever its value.
    m_cursorDirty = true;
    m_cursorSubscription.Reset();
    m_cursorOwner.Reset();
}

void PointerOverProcessor::SelectCursorPointer(IInputRoot* root)
{
    // The primary pointer keeps the cursor as long as its cursor element resolves, which includes
    // a captured pointer that has left. Otherwise the first record with such an element becomes
    // primary, and with none the default cursor is set.
    if (const PointerOverRecord* primary = FindRecord(m_primaryKey);
        primary != nullptr && ResolveOverVisual(primary->cursorElement) != nullptr) {
        // Copied because UpdateCursor can run control code, and a reference into the record might
        // not survive that.
        const ElementReference source = primary->cursorElement;
        UpdateCursor(root, source);
        return;
    }
    for (const PointerOverRecord& record : m_records) {
        if (ResolveOverVisual(record.cursorElement) == nullptr)
            continue;
        m_primaryKey = record.key;
        const ElementReference source = record.cursorElement;
        UpdateCursor(root, source);
        return;
    }
    m_primaryKey = DefaultPointerOverKey();
    UpdateCursor(root, ElementReference());
}

void PointerOverProcessor::UpdateCursor(IInputRoot* root, const ElementReference& source)
{
    IInputRoot* previousRoot = ResolveOverRoot(m_cursorRoot);
    // The nearest control decides; controls further up are not consulted.
    Cursor cursor;
    Control* owner = nullptr;
    for (Visual* current = ResolveOverVisual(source); current != nullptr; current = current->GetVisualParent()) {
        if (auto* control = dynamic_cast<Control*>(current)) {
            owner = control;
            // A nearest control without a cursor of its own yields the default one, even if its
            // parent sets a cursor.
            cursor = control->GetCursor().value_or(Cursor {});
            break;
        }
    }
    const ElementReference ownerReference(owner);
    const bool ownerChanged = !(ownerReference == m_cursorOwner);
    Subscription subscription;
    // Subscribing comes before the members change, so a throw here leaves the previous owner and
    // its subscription in place. While the owner stays the same, the existing subscription is
    // kept.
    if (ownerChanged && owner != nullptr) {
        owner->EnsurePropertyApplicable(Control::CursorProperty());
        subscription = owner->SubscribePropertyChanged(Control::CursorProperty(), [this](const PropertyChangedEventArgs&) {
            if (IInputRoot* cursorRoot = ResolveOverRoot(m_cursorRoot)) {
                // Copied because UpdateCursor assigns m_cursorElement from its argument.
                const ElementReference element = m_cursorElement;
                UpdateCursor(cursorRoot, element);
            }
        });
    }
    const bool changed = m_cursorDirty || previousRoot != root || m_cursor == nullptr || !(*m_cursor == cursor);

    m_cursorRoot = PointerOverRootReference(root);
    m_cursorElement = source;
    if (ownerChanged) {
        m_cursorOwner = ownerReference;
        // With no new owner this stores an empty subscription, which ends the one on the previous
        // control.
        m_cursorSubscription = std::move(subscription);
    }
    if (m_cursor == nullptr)
        m_cursor = std::make_unique<Cursor>(cursor);
    else
        *m_cursor = cursor;
    if (!changed)
        return;
    // Stays set when the root throws, so the next update pushes the cursor again.
    m_cursorDirty = true;
    root->SetCursor(cursor);
    m_cursorDirty = false;
}

} // namespace Tovalin
