/*
 * Merges a control's own validation result with those of its registered sources into one summary
 * and tells listeners when that summary differs from the last. A changed or removed source raises
 * a revision; Recompute builds a summary from the results and publishes it only if the revision
 * still matches. Removal on another thread just erases the source and posts a recompute to the
 * owner thread, and owner-thread reads catch up on pending changes first. The state is stored on
 * the control and refers back by raw pointer, guarded by a weak reference.
 */
#include "tovalin/controls/ValidationState.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/tree/IVisualRoot.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {
constexpr const char* kValidationTargetGone = "Validation target is no longer alive.";
} // namespace

namespace Internal {

ValidationTargetState::ValidationTargetState(Control& target, std::uint32_t ownerThreadId)
    : m_target(&target)
    , m_targetLifetime(target.weak_from_this())
    , m_ownerThreadId(ownerThreadId)
{
}

ValidationTargetState::~ValidationTargetState() = default;

void ValidationTargetState::VerifyTarget() const
{
    if (!IsTargetAlive())
        throw std::logic_error(kValidationTargetGone);
    VerifyOwnerThread(m_ownerThreadId);
}

std::uint64_t ValidationTargetState::AddSource()
{
    VerifyTarget();
    // The counter starts at 1 and stops before it could wrap, so ids are not reused and 0 is never
    // handed out.
    if (m_nextSourceId == std::numeric_limits<std::uint64_t>::max())
        throw std::overflow_error("Validation source identity space is exhausted.");
    const std::uint64_t id = m_nextSourceId++;
    std::lock_guard lock(m_mutex);
    m_sources.push_back(Source { id, ValidationResult() });
    return id;
}

void ValidationTargetState::SetSourceResult(std::uint64_t id, ValidationResult result)
{
    VerifyTarget();
    CaptureDispatcher();
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_sources.begin(), m_sources.end(), [id](const Source& source) { return source.id == id; });
        if (found == m_sources.end())
            throw std::logic_error("Validation source is no longer active.");
        if (!(found->result == result)) {
            found->result = std::move(result);
            ++m_revision;
            changed = true;
        }
    }
    // A recompute can be due even when this result is unchanged, for instance when another thread
    // removed a source and the posted recompute has not run yet.
    if (changed || NeedsRecompute())
        Recompute();
}

void ValidationTargetState::RemoveSource(std::uint64_t id)
{
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_sources.begin(), m_sources.end(), [id](const Source& source) { return source.id == id; });
        if (found == m_sources.end())
            return;
        m_sources.erase(found);
        ++m_revision;
    }
    // Another thread may not touch the control: its owner thread catches up.
    if (!IsOwnerThread(m_ownerThreadId)) {
        ScheduleRecompute();
        return;
    }
    // With the control gone there is nothing to recompute for, and the calls below would follow a
    // dangling target pointer.
    if (!IsTargetAlive())
        return;
    CaptureDispatcher();
    Recompute();
}

void ValidationTargetState::RemoveSourceNoThrow(std::uint64_t id) noexcept
{
    try {
        RemoveSource(id);
        return;
    } catch (...) {
        // The failure is the dispatcher's to report, as for any posted work,
        // and a summary the failure left unpublished is recomputed there.
        std::exception_ptr failure = std::current_exception();
        // This function is noexcept, so an exception escaping from the posting itself would end
        // the program; it is dropped instead.
        try {
            DispatcherHandle dispatcher;
            {
                std::lock_guard lock(m_mutex);
                m_dirty = true;
                dispatcher = m_dispatcher;
            }
            dispatcher.Post([failure] { std::rethrow_exception(failure); });
            ScheduleRecompute();
        } catch (...) {
        }
    }
}

void ValidationTargetState::ScheduleRecompute()
{
    // The exchange lets one caller through; later ones return, because the recompute already
    // queued will see their changes too.
    if (m_recomputePosted.exchange(true))
        return;
    DispatcherHandle dispatcher;
    {
        std::lock_guard lock(m_mutex);
        dispatcher = m_dispatcher;
    }
    bool posted = false;
    try {
        // The weak pointer keeps queued work from extending the life of the state.
        posted = dispatcher.Post([weakState = weak_from_this()] { OnRecomputePosted(weakState); });
    } catch (...) {
        m_recomputePosted.store(false);
        throw;
    }
    // If the post was refused, the flag is lowered so that a later call can try again. Until then
    // the revision stays ahead of the published one, and the next owner-thread read recomputes.
    if (!posted)
        m_recomputePosted.store(false);
}

void ValidationTargetState::OnRecomputePosted(const std::weak_ptr<ValidationTargetState>& weakState)
{
    const std::shared_ptr<ValidationTargetState> state = weakState.lock();
    if (!state)
        return;
    // Cleared first, so that a release during this recompute posts another.
    state->m_recomputePosted.store(false);
    if (!state->IsTargetAlive() || !IsOwnerThread(state->m_ownerThreadId))
        return;
    state->CaptureDispatcher();
    state->Recompute();
}

// Remembers the dispatcher while the control is in a visual tree, because other threads may not
// walk the tree to find it. Outside a tree the last known handle is kept. Callers must have
// checked that the target is alive.
void ValidationTargetState::CaptureDispatcher()
{
    IVisualRoot* root = m_target->GetVisualRoot();
    if (root == nullptr)
        return;
    const DispatcherHandle* handle = root->GetDispatcher();
    if (handle == nullptr)
        return;
    std::lock_guard lock(m_mutex);
    m_dispatcher = *handle;
}

bool ValidationTargetState::NeedsRecompute() const
{
    std::lock_guard lock(m_mutex);
    // The revision covers the sources and the flag covers the rest. Revision 5 with 4 published
    // means a source change is still waiting.
    return m_dirty || m_revision != m_publishedRevision;
}

void ValidationTargetState::OnAttachedResultChanged()
{
    VerifyTarget();
    CaptureDispatcher();
    {
        std::lock_guard lock(m_mutex);
        // The revision does not count the control's own result, so this flag keeps the summary
        // marked as stale if the recompute throws before publishing.
        m_dirty = true;
    }
    Recompute();
}

std::vector<ValidationResult> ValidationTargetState::CollectSourceResults(std::uint64_t& revision) const
{
    std::vector<ValidationResult> results;
    const ValidationResult own = m_target->GetValue<ValidationResult>(Validation::ValidationResultProperty());
    if (!own.IsValid())
        results.push_back(own);
    std::lock_guard lock(m_mutex);
    // Read under the same lock as the results, so the number describes exactly the set of sources
    // that is copied here.
    revision = m_revision;
    for (const Source& source : m_sources) {
        if (!source.result.IsValid())
            results.push_back(source.result);
    }
    return results;
}

void ValidationTargetState::Recompute()
{
    VerifyTarget();
    // A listener may destroy the control, and with it the state.
    const std::shared_ptr<ValidationTargetState> self = shared_from_this();
    bool changed = false;
    // Suppose the results are read at revision 7 and another thread then removes a source, making
    // it 8. The mismatch discards this summary and goes round again; the lock is released on the
    // way, which the next collection needs in order to take it.
    for (;;) {
        std::uint64_t revision = 0;
        ValidationSummary next = ValidationSummary::FromResults(CollectSourceResults(revision));
        std::lock_guard lock(m_mutex);
        // A release on another thread since the results were read: read them again.
        if (m_revision != revision)
            continue;
        if (!(next == m_summary)) {
            m_summary = std::move(next);
            changed = true;
        }
        m_publishedRevision = revision;
        m_dirty = false;
        break;
    }
    // The lock ended with the loop, so a listener can call GetSummary, which takes the same
    // non-recursive mutex, without deadlocking.
    if (changed)
        NotifyListeners();
}

// A recompute inside a listener only asks the running loop to call the
// listeners again, with the newest summary.
void ValidationTargetState::NotifyListeners()
{
    m_notifyAgain = true;
    if (m_notifying)
        return;
    m_notifying = true;
    try {
        while (m_notifyAgain) {
            m_notifyAgain = false;
            ValidationSummary current;
            {
                std::lock_guard lock(m_mutex);
                current = m_summary;
            }
            m_summaryChanged.Emit(current);
        }
    } catch (...) {
        // Left set, this flag would make every later notification return early and silence the
        // listeners for good.
        m_notifying = false;
        m_notifyAgain = false;
        throw;
    }
    m_notifying = false;
}

void ValidationTargetState::RecomputeIfNeeded()
{
    VerifyTarget();
    CaptureDispatcher();
    if (NeedsRecompute())
        Recompute();
}

ValidationSummary ValidationTargetState::GetSummary()
{
    RecomputeIfNeeded();
    std::lock_guard lock(m_mutex);
    return m_summary;
}

Subscription ValidationTargetState::SubscribeSummaryChanged(SummaryCallback callback)
{
    // Catching up before connecting keeps a change that was already pending from being left for
    // the new listener to trip over later.
    RecomputeIfNeeded();
    return m_summaryChanged.Connect(std::move(callback));
}

} // namespace Internal

const AttachedProperty<ValidationStorage, Control, ValidationStorage::StatePointer>& ValidationStorage::ValidationStateProperty()
{
    static const auto* property = AttachedProperty<ValidationStorage, Control, StatePointer>::Register(
        "ValidationState", StyledPropertyMetadata<StatePointer>());
    return *property;
}

ValidationStorage::StatePointer ValidationStorage::GetOrCreateState(Control& control)
{
    VerifyOwnerThread(control);
    if (StatePointer existing = TryGetState(control))
        return existing;
    auto state = std::make_shared<Internal::ValidationTargetState>(control, CurrentThreadId());
    if (!state->IsTargetAlive())
        throw std::logic_error(kValidationTargetGone);
    // The first summary is computed before the state is stored, so if that throws, the control is
    // left without a state and the next call starts afresh.
    state->CaptureDispatcher();
    state->Recompute();
    control.SetCurrentValue(ValidationStateProperty(), ValueBox::Box(state));
    return state;
}

ValidationStorage::StatePointer ValidationStorage::TryGetState(const Control& control)
{
    return control.GetValue<StatePointer>(ValidationStateProperty());
}

} // namespace Tovalin
