/*
 * Collects restyle requests for the elements of one visual root, merges overlapping ones and runs
 * them through the style engine at the next flush. A request either joins a pending entry or is
 * appended; Flush moves the list aside and applies it entry by entry. The pending list may contain
 * holes, and an index from element to position has to be kept in step with it. Controls detached
 * while the engine is evaluating are held by strong references and cleaned up once it has
 * finished. Cleanup steps run even after an earlier one failed, and the first exception is
 * rethrown at the end.
 */
#include "tovalin/styling/StyleApplicationQueue.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/controls/DiagnosticsTrace.h"
#include "tovalin/presentation/PresentationStyleHost.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/properties/MemoizedCast.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/styling/StyleEngine.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

namespace Tovalin {

namespace {

const char* StyleQueueScopeName(StyleUpdateScope scope)
{
    switch (scope) {
    case StyleUpdateScope::Self:
        return "self";
    case StyleUpdateScope::Subtree:
        return "subtree";
    }
    return "unknown";
}

const char* StyleQueueReasonName(StyleUpdateReason reason)
{
    switch (reason) {
    case StyleUpdateReason::State:
        return "state";
    case StyleUpdateReason::Scope:
        return "scope";
    }
    return "unknown";
}

bool IsLiveEntry(const StyleApplicationEntry& entry)
{
    // The entry holds a weak reference, so the raw pointer alone proves nothing: a new element may
    // occupy the address of a dead one. A hole has an empty reference and therefore counts as not
    // live.
    const std::shared_ptr<LogicalObject> locked = entry.elementReference.lock();
    return locked && locked.get() == entry.element;
}

// A subtree entry of reason scope covers every request below it; one of
// reason state covers only state requests.
bool Covers(StyleUpdateReason covering, StyleUpdateReason covered)
{
    return covering == StyleUpdateReason::Scope || covered == StyleUpdateReason::State;
}

LogicalObject* AsLogicalObject(Control& control)
{
    return &control;
}

} // namespace

StyleApplicationQueue::StyleApplicationQueue(
    IVisualRoot& root, VisualLayerManager& layerManager, Internal::PresentationStyleHost& styleHost)
    : m_root(&root)
    , m_layerManager(&layerManager)
    , m_styleHost(&styleHost)
    , m_engine(StyleEngine::Create(root))
{
}

StyleApplicationQueue::~StyleApplicationQueue()
{
    // Has to come before Destroy, because it still calls into the engine.
    Shutdown();
    StyleEngine::Destroy(m_engine);
}

bool StyleApplicationQueue::BelongsHere(const LogicalObject& element) const
{
    // A logical object that is not a Visual belongs to no visual root and is therefore turned
    // away.
    const auto* visual = Detail::MemoizedCast<const Visual>(&element);
    return visual != nullptr && BelongsHere(*visual);
}

bool StyleApplicationQueue::BelongsHere(const Visual& element) const
{
    return element.IsAttachedToVisualTree() && element.GetVisualRoot() == m_root;
}

void StyleApplicationQueue::Request(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason,
    StyleStateChange change)
{
    m_engine->ForgetAncestorThemes();
    if (reason == StyleUpdateReason::State) {
        // The engine hears of a state change at once, even for an element outside this root; the
        // membership test below concerns queueing alone.
        if (auto* control = Detail::MemoizedCast<Control>(&element))
            m_engine->OnStyleStateChanged(*control, change);
        DrainDetached(nullptr);
    }
    if (!BelongsHere(element))
        return;
    // A named class or pseudo-class change was handled by the tracked conditions.
    if (reason == StyleUpdateReason::State && change.kind != StyleStateChangeKind::None && change.id != 0)
        return;
    Enqueue(element, scope, reason);
}

void StyleApplicationQueue::Enqueue(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason)
{
    m_engine->ForgetAncestorThemes();
    if (DiagnosticsTrace::IsEnabled()) {
        DiagnosticsTrace::Write("style.queue",
            "target=" + DiagnosticsTrace::DescribeObject(element) + " scope=" + StyleQueueScopeName(scope)
                + " reason=" + StyleQueueReasonName(reason));
    }
    // The earliest entry that takes the request in: the element's own, or a
    // covering subtree entry of an ancestor.
    StyleApplicationEntry* taker = nullptr;
    // Looks up the element and then its logical ancestors. All entries lie in one vector, so
    // comparing their addresses compares their age. With a subtree entry of reason scope for a
    // window at 0 and an entry for its button at 1, a new button request is taken by the window's
    // entry.
    for (const StyledObject* current = &element; current != nullptr; current = current->GetLogicalParent()) {
        StyleApplicationEntry* entry = FindPending(current);
        if (entry == nullptr)
            continue;
        const bool takes = current == &element
            || (entry->scope == StyleUpdateScope::Subtree && Covers(entry->reason, reason));
        if (takes && (taker == nullptr || entry < taker))
            taker = entry;
    }
    if (taker != nullptr) {
        // The element's own entry is widened and never narrowed: self/state joined by
        // subtree/scope becomes subtree/scope. An ancestor's entry already covers the request and
        // stays unchanged.
        if (taker->element == &element) {
            if (scope == StyleUpdateScope::Subtree)
                taker->scope = StyleUpdateScope::Subtree;
            if (reason == StyleUpdateReason::Scope)
                taker->reason = StyleUpdateReason::Scope;
        }
        return;
    }
    // Done before the new entry is appended, since the walk starts at the element itself and would
    // otherwise remove that entry too.
    if (scope == StyleUpdateScope::Subtree)
        RemoveCoveredBy(element, reason);
    // Compacts once holes are numerous and make up more than half of the list: 33 holes among 65
    // entries trigger it, 33 among 66 do not. This moves entries, so pointers from FindPending do
    // not survive it.
    if (m_removedCount > 32 && m_removedCount * 2 > m_pending.size())
        CompactPending();
    m_pending.push_back(StyleApplicationEntry { &element, element.weak_from_this(), scope, reason });
    // Assignment also replaces an index left by a dead element that had the same address.
    m_pendingIndex[&element] = m_pending.size() - 1;
}

StyleApplicationEntry* StyleApplicationQueue::FindPending(const StyledObject* element) noexcept
{
    const auto found = m_pendingIndex.find(element);
    if (found == m_pendingIndex.end())
        return nullptr;
    StyleApplicationEntry& entry = m_pending[found->second];
    return IsLiveEntry(entry) ? &entry : nullptr;
}

void StyleApplicationQueue::RemovePendingAt(std::size_t index) noexcept
{
    // Leaves a hole instead of erasing, so the positions held in the index and in
    // RemoveCoveredBy's list remain valid.
    StyleApplicationEntry& entry = m_pending[index];
    const auto found = m_pendingIndex.find(entry.element);
    // The index may already name a newer entry for the same address; that mapping has to stay.
    if (found != m_pendingIndex.end() && found->second == index)
        m_pendingIndex.erase(found);
    entry.element = nullptr;
    entry.elementReference.reset();
    ++m_removedCount;
}

// Removes the entries a new subtree request covers. The subtree is walked
// while it is no larger than the list; past that the list is scanned.
void StyleApplicationQueue::RemoveCoveredBy(LogicalObject& element, StyleUpdateReason reason)
{
    if (m_pendingIndex.empty())
        return;
    // Bounds the walk: with 4 pending entries the budget is 20, and the loop visits at most 21
    // elements before giving up.
    const std::size_t budget = m_pending.size() + 16;
    std::vector<const StyledObject*> stack { &element };
    std::vector<std::size_t> covered;
    std::size_t visited = 0;
    while (!stack.empty() && visited <= budget) {
        const StyledObject* current = stack.back();
        stack.pop_back();
        ++visited;
        if (const auto found = m_pendingIndex.find(current); found != m_pendingIndex.end())
            covered.push_back(found->second);
        for (std::size_t index = current->GetLogicalChildCount(); index > 0; --index) {
            if (const StyledObject* child = current->GetLogicalChildAt(index - 1))
                stack.push_back(child);
        }
    }
    // Elements left on the stack mean the walk was cut short, so its partial finds are dropped
    // before the list is scanned from the start.
    if (!stack.empty()) {
        covered.clear();
        for (std::size_t index = 0; index < m_pending.size(); ++index) {
            if (m_pending[index].element != nullptr
                && LogicalObject::IsLogicalAncestorOrSelf(&element, m_pending[index].element))
                covered.push_back(index);
        }
    }
    for (const std::size_t index : covered) {
        const StyleApplicationEntry& entry = m_pending[index];
        // A new state request leaves scope entries below it in place, because it would not do
        // their work.
        if (entry.element != nullptr && IsLiveEntry(entry) && Covers(reason, entry.reason))
            RemovePendingAt(index);
    }
}

void StyleApplicationQueue::ClearPending() noexcept
{
    // The index and the hole count describe this list, so the three are reset together.
    m_pending.clear();
    m_pendingIndex.clear();
    m_removedCount = 0;
}

// Drops the holes and the entries of elements that died, and renumbers.
void StyleApplicationQueue::CompactPending() const noexcept
{
    // The order of the remaining entries is kept, so older requests are still applied first. The
    // method is const for the sake of GetPendingEntries, which requires the members it changes to
    // be mutable.
    std::erase_if(m_pending, [](const StyleApplicationEntry& entry) { return entry.element == nullptr || !IsLiveEntry(entry); });
    m_pendingIndex.clear();
    for (std::size_t index = 0; index < m_pending.size(); ++index)
        m_pendingIndex[m_pending[index].element] = index;
    m_removedCount = 0;
}

std::span<const StyleApplicationEntry> StyleApplicationQueue::GetPendingEntries() const noexcept
{
    // Callers thus see neither holes nor dead elements. The span views the pending list itself and
    // must not be used after the list changes.
    CompactPending();
    return m_pending;
}

void StyleApplicationQueue::Flush()
{
    // With no layer content there is nothing to style: the requests are dropped, and the engine
    // lets go of its targets instead.
    if (!m_layerManager->HasLayerContent()) {
        ClearPending();
        std::exception_ptr failure;
        Internal::CollectFirstException(failure, [&] { m_engine->DetachAll(); });
        Internal::CollectFirstException(failure, [&] { DrainDetached(nullptr); });
        Internal::RethrowIfFailed(failure);
        return;
    }
    CompactPending();
    if (m_pending.empty())
        return;
    // Requests made while applying go to the new pending list and wait for
    // the next flush.
    m_processing.clear();
    std::swap(m_pending, m_processing);
    // The swap has already emptied the list, but the index still holds positions in the batch now
    // being processed.
    ClearPending();
    if (DiagnosticsTrace::IsEnabled())
        DiagnosticsTrace::Write("style.apply.queued", "roots=" + std::to_string(m_processing.size()));
    StyleEngine::AncestorThemeReuseScope reusingAncestorThemes(*m_engine);
    for (std::size_t index = 0; index < m_processing.size(); ++index) {
        try {
            ApplyEntry(m_processing[index]);
        } catch (...) {
            // If B fails among A, B and C while D was requested meanwhile, the pending list
            // becomes B, C, D. A is done and is not repeated.
            RequeueUnprocessed(index);
            throw;
        }
    }
    m_processing.clear();
}

void StyleApplicationQueue::ApplyEntry(const StyleApplicationEntry& entry)
{
    const std::shared_ptr<LogicalObject> element = entry.elementReference.lock();
    // Checked again here because an earlier entry of the same flush may have destroyed or detached
    // the element. The locked reference keeps it alive while its styles are applied.
    if (!element || element.get() != entry.element || !BelongsHere(*element))
        return;
    const bool scopeChanged = entry.reason == StyleUpdateReason::Scope;
    if (entry.scope != StyleUpdateScope::Subtree) {
        if (auto* control = Detail::MemoizedCast<Control>(element.get()))
            ApplyStyles(*control, scopeChanged);
        return;
    }
    element->VisitInheritanceSubtree([this, scopeChanged](StyledObject& visited) {
        if (auto* control = Detail::MemoizedCast<Control>(&visited))
            ApplyStyles(*control, scopeChanged);
    });
}

// The failing entry and those after it go back in front of the requests
// that arrived during the flush, which keep their order.
void StyleApplicationQueue::RequeueUnprocessed(std::size_t failedIndex)
{
    std::vector<StyleApplicationEntry> requeued(m_processing.begin() + static_cast<std::ptrdiff_t>(failedIndex),
        m_processing.end());
    // An element requested again during the flush can now have two entries; renumbering makes the
    // index name the later one.
    requeued.insert(requeued.end(), m_pending.begin(), m_pending.end());
    m_pending = std::move(requeued);
    CompactPending();
}

void StyleApplicationQueue::ApplyStyles(Control& element, bool scopeChanged)
{
    auto* templated = Detail::MemoizedCast<TemplatedControl>(&element);
    if (templated != nullptr)
        m_styleHost->BeginTemplateDeferral(*templated);
    // The exception is held back so that the template deferral is ended and detached controls are
    // cleaned up before it leaves.
    std::exception_ptr failure;
    try {
        m_engine->QueueRestyle(element, scopeChanged);
    } catch (...) {
        failure = std::current_exception();
    }
    if (templated != nullptr)
        Internal::CollectFirstException(failure, [&] { m_styleHost->EndTemplateDeferral(*templated); });
    const std::shared_ptr<LogicalObject> detachedSelf = DrainDetached(&element);
    Internal::RethrowIfFailed(failure);
    // A returned reference means the control was detached during its own restyle, so no template
    // is applied. It also keeps the control alive up to this point.
    if (detachedSelf)
        return;
    // DrainDetached also returns null when it is not allowed to run, so its answer alone does not
    // prove that the control is still attached.
    if (!BelongsHere(element))
        return;
    if (templated != nullptr)
        templated->ApplyTemplateIfNeeded();
    // Applying the template may have detached the control, hence another test.
    if (BelongsHere(element))
        m_styleHost->OnStylesApplied(element);
}

void StyleApplicationQueue::RemoveEntries(const LogicalObject& element) noexcept
{
    // Touches the pending list alone; entries already being processed are filtered by ApplyEntry.
    const auto found = m_pendingIndex.find(&element);
    if (found != m_pendingIndex.end())
        RemovePendingAt(found->second);
}

void StyleApplicationQueue::OnControlDetached(Control& control)
{
    m_engine->ForgetAncestorThemes();
    RemoveEntries(control);
    if (m_engine->IsEvaluating()) {
        // One record per control is enough, even if it is detached several times during an
        // evaluation.
        for (const DetachedControl& detached : m_detached) {
            if (detached.control == &control)
                return;
        }
        // The engine may still be working on the control: keep it alive
        // until the engine has finished.
        std::shared_ptr<LogicalObject> reference = control.weak_from_this().lock();
        // Without shared ownership nothing could keep the control alive until the cleanup, so the
        // detachment is refused with an exception.
        if (!reference || reference.get() != AsLogicalObject(control))
            throw std::logic_error("A control detached during style evaluation must have shared ownership.");
        m_detached.push_back(DetachedControl { &control, std::move(reference) });
        return;
    }
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { CleanUpDetachedNow(control); });
    Internal::CollectFirstException(failure, [&] { DrainDetached(nullptr); });
    Internal::RethrowIfFailed(failure);
}

void StyleApplicationQueue::CleanUpDetachedNow(Control& control)
{
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { RemoveFromEngine(control); });
    // Comes after the engine's removal, so that any request made while values are withdrawn is
    // dropped as well, and it runs even if that removal failed.
    RemoveEntries(control);
    Internal::RethrowIfFailed(failure);
}

// Withdrawn values start no transitions.
void StyleApplicationQueue::RemoveFromEngine(Control& control)
{
    StyleEngine::WithdrawalScope withdrawal(*m_engine);
    m_engine->RemoveTarget(control, true);
}

std::shared_ptr<LogicalObject> StyleApplicationQueue::DrainDetached(const LogicalObject* target)
{
    // A cleanup can lead back here through OnControlDetached. The nested call returns at once, and
    // the outer loop picks up whatever was added.
    if (m_draining || m_engine->IsEvaluating())
        return nullptr;
    // Resets the flag on every way out, including the rethrow; otherwise later drains would do
    // nothing.
    struct DrainingMark {
        bool& draining;
        ~DrainingMark() { draining = false; }
    } mark { m_draining };
    m_draining = true;

    std::shared_ptr<LogicalObject> found;
    std::exception_ptr failure;
    while (!m_detached.empty()) {
        // The record is moved out and popped before the cleanup, which may itself add to the list.
        DetachedControl detached = std::move(m_detached.back());
        m_detached.pop_back();
        if (detached.reference.get() != AsLogicalObject(*detached.control))
            continue;
        // Hands the caller a strong reference, so the target outlives its record. A null target
        // matches nothing, as the reference is known to be non-null here.
        if (detached.reference.get() == target)
            found = detached.reference;
        Internal::CollectFirstException(failure, [&] { CleanUpDetachedNow(*detached.control); });
    }
    Internal::RethrowIfFailed(failure);
    return found;
}

void StyleApplicationQueue::EndUpdateBatch()
{
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { m_engine->EndBatch(); });
    // Controls detached during the batch are cleaned up even if ending it threw.
    Internal::CollectFirstException(failure, [&] { DrainDetached(nullptr); });
    Internal::RethrowIfFailed(failure);
}

void StyleApplicationQueue::Shutdown() noexcept
{
    // Releases the held controls without the usual cleanup, as the engine abandons everything
    // next.
    m_detached.clear();
    if (m_engine)
        m_engine->AbandonAll();
}

bool StyleApplicationQueue::SuppressesTransitions(ValueKind oldKind) const noexcept
{
    // During evaluation a property leaving its default value takes the styled value without a
    // transition, while a change from a value of another kind may still animate. Withdrawal
    // suppresses transitions whatever the old kind was.
    return m_engine->IsWithdrawing() || (m_engine->IsEvaluating() && oldKind == ValueKind::Default);
}

} // namespace Tovalin
