#include "tovalin/properties/ExpressionContext.h"

#include "tovalin/properties/PropertyBase.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace Tovalin {

namespace {

constexpr const char* kPropertyUnavailable = "ExpressionContext property is no longer available.";
constexpr const char* kTargetUnavailable = "ExpressionContext target is no longer available.";
constexpr const char* kBackgroundPublishWithoutDispatcher =
    "A background expression publish requires the target to belong to a Dispatcher-backed tree.";
constexpr const char* kBackgroundUpdateWithoutDispatcher =
    "A background expression update requires the target to belong to a Dispatcher-backed tree.";

constexpr int kPublicationPriority = 1;

// Values of the two posted flags.
constexpr std::uint8_t kIdle = 0;
constexpr std::uint8_t kPosting = 1;
constexpr std::uint8_t kQueued = 2;

} // namespace

class ExpressionContext::State {
public:
    std::weak_ptr<State> self;
    std::weak_ptr<PropertyObject::ExpressionTargetState> target;
    const PropertyBase* property = nullptr;
    std::uint64_t entryId = 0;
    ValueSource valueSource = ValueSource::Default;
    ValueKind valueKind = ValueKind::Default;
    std::uint32_t ownerThreadId = 0;

    std::mutex lock;
    std::optional<ValueBox> pendingValue;
    bool dirty = false;
    bool clearRequested = false;
    bool ready = false;
    bool detached = false;
    std::atomic<std::uint8_t> publishPosted { kIdle };
    std::uint64_t holdCount = 0;
    std::shared_ptr<UpdateCallback> pendingUpdate;
    std::atomic<std::uint8_t> updatePosted { kIdle };

    // Call with the lock held.
    bool CanApply() const noexcept { return !detached && ready && dirty && holdCount == 0; }
    bool CanApplyNow()
    {
        std::lock_guard guard(lock);
        return CanApply();
    }
};

namespace {

using State = ExpressionContext::State;

// What other threads may learn of the target: read under the target state's
// own lock, never under the context's.
struct TargetInfo {
    bool alive = false;
    bool dispatcherBacked = false;
    DispatcherHandle dispatcher;
};

TargetInfo ReadTargetInfo(const State& state)
{
    const std::shared_ptr<PropertyObject::ExpressionTargetState> target = state.target.lock();
    if (!target)
        return {};
    TargetInfo info;
    info.alive = target->GetTarget() != nullptr;
    info.dispatcher = target->GetDispatcher();
    info.dispatcherBacked = target->HasDispatcher();
    return info;
}

// Answers true when the caller has claimed the flag and must post; false when
// an item is already queued, which will see the latest publication.
bool ClaimPostedFlag(std::atomic<std::uint8_t>& flag)
{
    for (;;) {
        std::uint8_t current = flag.load();
        if (current == kQueued)
            return false;
        if (current == kIdle) {
            if (flag.compare_exchange_weak(current, kPosting))
                return true;
            continue;
        }
        // Another thread is between its claim and its post.
        std::this_thread::yield();
    }
}

struct PostAcceptance {
    std::atomic<std::uint8_t>* flag;
    bool accepted = false;
};

// Runs under the dispatcher's queue lock right after the item was queued.
void MarkQueued(void* context)
{
    auto* acceptance = static_cast<PostAcceptance*>(context);
    acceptance->flag->store(kQueued);
    acceptance->accepted = true;
}

using PostedFlag = std::atomic<std::uint8_t> State::*;

// The queued work item of one posted flag. Running it resets the flag before
// the work; a dispatcher torn down with the item still queued destroys it
// unrun, and the destructor then resets the flag, so that the next
// publication posts afresh instead of waiting for an item that never runs.
class PostedWork {
public:
    PostedWork(std::weak_ptr<State> state, PostedFlag flag, void (*work)(const std::shared_ptr<State>&)) noexcept
        : m_state(std::move(state))
        , m_flag(flag)
        , m_work(work)
    {
    }
    PostedWork(const PostedWork&) = delete;
    PostedWork& operator=(const PostedWork&) = delete;

    ~PostedWork()
    {
        if (m_ran.load())
            return;
        if (const std::shared_ptr<State> state = m_state.lock()) {
            // Only an accepted item owns the mark; a refused post resets it itself.
            std::uint8_t queued = kQueued;
            ((*state).*m_flag).compare_exchange_strong(queued, kIdle);
        }
    }

    void Run()
    {
        m_ran.store(true);
        const std::shared_ptr<State> state = m_state.lock();
        if (!state)
            return;
        ((*state).*m_flag).store(kIdle);
        m_work(state);
    }

private:
    std::weak_ptr<State> m_state;
    PostedFlag m_flag;
    void (*m_work)(const std::shared_ptr<State>&);
    std::atomic<bool> m_ran { false };
};

// The flag is released again when the dispatcher refused the item or the
// post failed before queuing it; once queued, the item resets it when it runs
// or is dropped.
void PostClaimedWorkItem(const DispatcherHandle& dispatcher, State& state, PostedFlag flag,
    void (*work)(const std::shared_ptr<State>&))
{
    std::atomic<std::uint8_t>& posted = state.*flag;
    PostAcceptance acceptance { &posted };
    auto item = std::make_shared<PostedWork>(state.self, flag, work);
    try {
        dispatcher.PostWithInvoker([item = std::move(item)] { item->Run(); }, kPublicationPriority, &MarkQueued,
            &acceptance);
    } catch (...) {
        if (!acceptance.accepted)
            posted.store(kIdle);
        throw;
    }
    if (!acceptance.accepted)
        posted.store(kIdle);
}

void WriteTarget(const State& state, std::optional<ValueBox> value)
{
    PropertyObject* target = PropertyObject::ExpressionTargetState::TryGetTarget(state.target);
    if (target == nullptr)
        return;
    target->ApplyExpressionValue(*state.property, state.entryId, state.valueSource, std::move(value));
}

// The application counts in holdCount while it writes, so that publications
// made meanwhile (by handlers the write triggers) wait and are applied next.
void ApplyOnOwnerThread(const std::shared_ptr<State>& state)
{
    std::exception_ptr failure;
    for (;;) {
        std::optional<ValueBox> taken;
        bool clear = false;
        {
            std::lock_guard guard(state->lock);
            if (!state->CanApply())
                break;
            taken = std::move(state->pendingValue);
            state->pendingValue.reset();
            clear = state->clearRequested;
            state->dirty = false;
            state->clearRequested = false;
            ++state->holdCount;
        }
        try {
            WriteTarget(*state, clear ? std::nullopt : std::move(taken));
        } catch (...) {
            Internal::KeepFirstException(failure);
        }
        {
            std::lock_guard guard(state->lock);
            --state->holdCount;
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void FlushFromAnyThread(const std::shared_ptr<State>& state)
{
    if (IsOwnerThread(state->ownerThreadId)) {
        ApplyOnOwnerThread(state);
        return;
    }
    if (!state->CanApplyNow())
        return;
    const TargetInfo info = ReadTargetInfo(*state);
    if (!state->CanApplyNow())
        return;
    // A dead target never gets the value; it simply stays pending.
    if (!info.alive)
        return;
    if (!info.dispatcherBacked)
        throw std::runtime_error(kBackgroundPublishWithoutDispatcher);
    if (!ClaimPostedFlag(state->publishPosted))
        return;
    PostClaimedWorkItem(info.dispatcher, *state, &State::publishPosted, &ApplyOnOwnerThread);
}

void RunPendingUpdate(State& state)
{
    std::shared_ptr<ExpressionContext::UpdateCallback> update;
    {
        std::lock_guard guard(state.lock);
        if (!state.detached && state.pendingUpdate)
            update = std::move(state.pendingUpdate);
    }
    if (!update)
        return;
    (*update)();
}

void RunPostedUpdate(const std::shared_ptr<State>& state)
{
    RunPendingUpdate(*state);
}

// The target of an attached context, for use on its owner thread; null once
// the context is detached or the target is gone.
PropertyObject* LiveTarget(const std::shared_ptr<State>& state)
{
    if (!state)
        return nullptr;
    VerifyOwnerThread(state->ownerThreadId);
    {
        std::lock_guard guard(state->lock);
        if (state->detached)
            return nullptr;
    }
    return PropertyObject::ExpressionTargetState::TryGetTarget(state->target);
}

} // namespace

// ---- Creation ----

ExpressionContext ExpressionContext::Create(const std::weak_ptr<PropertyObject::ExpressionTargetState>& target,
    const PropertyBase& property, std::uint64_t entryId, ValueSource source, ValueKind kind)
{
    auto state = std::make_shared<State>();
    state->self = state;
    state->target = target;
    state->property = &property;
    state->entryId = entryId;
    state->valueSource = source;
    state->valueKind = kind;
    state->ownerThreadId = CurrentThreadId();
    return ExpressionContext(std::move(state));
}

// ---- Publication ----

namespace {

// Stores the newest publication (a value, or none to clear) and flushes it
// unless the context is not ready yet or a commit holds it. The state is
// taken by value: a flush may destroy the context that published.
void PublishPending(std::shared_ptr<State> state, std::optional<ValueBox> value)
{
    if (!state)
        return;
    std::optional<ValueBox> older;
    bool flush = false;
    {
        std::lock_guard guard(state->lock);
        if (state->detached)
            return;
        older = std::move(state->pendingValue);
        state->clearRequested = !value.has_value();
        state->pendingValue = std::move(value);
        state->dirty = true;
        flush = state->ready && state->holdCount == 0;
    }
    // The replaced value is destroyed outside the lock.
    older.reset();
    if (flush)
        FlushFromAnyThread(state);
}

} // namespace

void ExpressionContext::PublishValue(ValueBox value) const
{
    PublishPending(m_state, std::move(value));
}

void ExpressionContext::PublishUnset() const
{
    PublishPending(m_state, std::nullopt);
}

void ExpressionContext::RequestUpdate(UpdateCallback callback) const
{
    const std::shared_ptr<State> state = m_state;
    if (!state || !callback)
        return;
    auto holder = std::make_shared<UpdateCallback>(std::move(callback));
    {
        std::lock_guard guard(state->lock);
        if (state->detached)
            return;
    }
    const bool onOwnerThread = IsOwnerThread(state->ownerThreadId);
    TargetInfo info;
    if (!onOwnerThread) {
        info = ReadTargetInfo(*state);
        if (!info.alive)
            return;
        if (!info.dispatcherBacked)
            throw std::runtime_error(kBackgroundUpdateWithoutDispatcher);
    }
    // The replaced request is released after the lock, without having run.
    std::shared_ptr<UpdateCallback> previous;
    {
        std::lock_guard guard(state->lock);
        if (state->detached)
            return;
        previous = std::exchange(state->pendingUpdate, std::move(holder));
    }
    previous.reset();
    if (onOwnerThread) {
        RunPendingUpdate(*state);
        return;
    }
    if (!ClaimPostedFlag(state->updatePosted))
        return;
    PostClaimedWorkItem(info.dispatcher, *state, &State::updatePosted, &RunPostedUpdate);
}

void ExpressionContext::Detach() const
{
    const std::shared_ptr<State> state = m_state;
    if (!state)
        return;
    std::optional<ValueBox> value;
    std::shared_ptr<UpdateCallback> update;
    {
        std::lock_guard guard(state->lock);
        state->detached = true;
        state->ready = false;
        state->dirty = false;
        state->clearRequested = false;
        value = std::move(state->pendingValue);
        state->pendingValue.reset();
        update = std::move(state->pendingUpdate);
    }
}

// ---- Queries ----

const PropertyBase& ExpressionContext::GetProperty() const
{
    const std::shared_ptr<State> state = m_state;
    if (!state)
        throw std::logic_error(kPropertyUnavailable);
    std::lock_guard guard(state->lock);
    if (state->detached)
        throw std::logic_error(kPropertyUnavailable);
    return *state->property;
}

PropertyObject& ExpressionContext::GetTarget() const
{
    PropertyObject* target = LiveTarget(m_state);
    if (target == nullptr)
        throw std::logic_error(kTargetUnavailable);
    return *target;
}

ValueBox ExpressionContext::GetTargetValue() const
{
    const std::shared_ptr<State> state = m_state;
    PropertyObject* target = LiveTarget(state);
    if (target == nullptr)
        return {};
    return target->GetBaseValue(*state->property).value;
}

ValueSource ExpressionContext::GetValueSource() const noexcept
{
    return m_state ? m_state->valueSource : ValueSource::Default;
}

void* ExpressionContext::TryGetService(const std::type_info* type) const
{
    if (type == nullptr)
        return nullptr;
    PropertyObject* target = LiveTarget(m_state);
    return target != nullptr ? target->TryGetService(*type) : nullptr;
}

Subscription ExpressionContext::SubscribeTargetChanged(TargetChangedCallback callback, bool sameEntryOnly) const
{
    if (!callback)
        return {};
    const std::shared_ptr<State> state = m_state;
    PropertyObject* target = LiveTarget(state);
    if (target == nullptr)
        return {};
    // While an application runs it counts in holdCount, so an expression is
    // never told of a change that its own publication caused.
    return target->SubscribeBaseValueChanged([weak = state->self, property = state->property, entryId = state->entryId,
                                                 sameEntryOnly, callback = std::move(callback)](
                                                 const Internal::BaseValueChangedEventArgs& args) {
        if (args.property != property || (sameEntryOnly && args.after.entry != entryId))
            return;
        const std::shared_ptr<State> locked = weak.lock();
        if (!locked)
            return;
        {
            std::lock_guard guard(locked->lock);
            if (locked->detached || locked->holdCount != 0)
                return;
        }
        callback(args.after.value);
    });
}

// ---- Engine operations ----

void ExpressionContext::CompleteEvaluation() const
{
    const std::shared_ptr<State> state = m_state;
    if (!state)
        return;
    bool flush = false;
    {
        std::lock_guard guard(state->lock);
        if (state->detached)
            return;
        state->ready = true;
        flush = state->dirty && state->holdCount == 0;
    }
    if (flush)
        FlushFromAnyThread(state);
}

ExpressionContext::PublicationHold ExpressionContext::AcquireHold() const
{
    const std::shared_ptr<State> state = m_state;
    if (!state)
        return {};
    {
        std::lock_guard guard(state->lock);
        if (state->detached)
            return {};
        ++state->holdCount;
    }
    return PublicationHold(state, true);
}

// ---- Publication holds ----

ExpressionContext::PublicationHold::PublicationHold(PublicationHold&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_armed(std::exchange(other.m_armed, false))
{
}

ExpressionContext::PublicationHold& ExpressionContext::PublicationHold::operator=(PublicationHold&& other) noexcept
{
    if (this == &other)
        return *this;
    Suspend();
    m_state = std::move(other.m_state);
    m_armed = std::exchange(other.m_armed, false);
    return *this;
}

void ExpressionContext::PublicationHold::Release()
{
    const std::shared_ptr<State> state = std::move(m_state);
    const bool armed = std::exchange(m_armed, false);
    if (!state)
        return;
    bool flush = false;
    {
        std::lock_guard guard(state->lock);
        if (armed && state->holdCount > 0)
            --state->holdCount;
        flush = state->CanApply();
    }
    if (flush)
        FlushFromAnyThread(state);
}

void ExpressionContext::PublicationHold::Suspend() noexcept
{
    if (!m_armed || !m_state)
        return;
    std::lock_guard guard(m_state->lock);
    if (m_state->holdCount > 0)
        --m_state->holdCount;
    m_armed = false;
}

void ExpressionContext::PublicationHold::Resume() noexcept
{
    if (m_armed || !m_state)
        return;
    std::lock_guard guard(m_state->lock);
    if (m_state->detached)
        return;
    ++m_state->holdCount;
    m_armed = true;
}

void ExpressionContext::PublicationHold::Flush() const
{
    if (m_state)
        FlushFromAnyThread(m_state);
}

} // namespace Tovalin
