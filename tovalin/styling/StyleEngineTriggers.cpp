/*
 * Turns changes of properties, classes, pseudo-classes and resources into style work for the
 * targets that depend on them. Each target state holds dependency entries: property entries carry
 * a subscription, while class entries are reached through m_reverseIndex, keyed by the control
 * being watched. The change handlers record work per target in m_pendingTable and put the target
 * on m_pendingStack. ProcessPending drains the stack, but only when no batch is open, no
 * evaluation runs and no drain is under way; otherwise the work waits. Each BeginBatch needs its
 * matching EndBatch, on failure paths too.
 */
#include "tovalin/styling/StyleEngine.h"

#include "tovalin/controls/Control.h"
#include "tovalin/properties/MemoizedCast.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/properties/ResourceChangedEventArgs.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSetter.h"
#include "tovalin/styling/TrackedStyleCondition.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace Tovalin {

namespace {

// A target taken from the pending stack more often than this in one
// processing call is flipping its own triggers.
constexpr std::uint32_t kMaxProcessingsPerTarget = 64;
constexpr const char* kTriggerCycleMessage = "Style trigger cycle or oscillation detected.";

template <class Vector, class Value>
bool AppendUnlessPresent(Vector& values, const Value& value)
{
    // A linear search that keeps insertion order. It makes a rule appear once among an entry's
    // dependents even if several of its conditions watch the same thing.
    if (std::find(values.begin(), values.end(), value) != values.end())
        return false;
    values.push_back(value);
    return true;
}

// How many times each target was taken from the pending stack during one
// processing call; the first targets fit inline, the rest go to a table.
class TriggerProcessingCounts {
public:
    // Returns the count including this call, starting at 1. A target stays in whichever container
    // first counted it, because the inline list is searched first and never shrinks; the ninth
    // distinct target is the first to go to the table.
    std::uint32_t Increment(Control* target)
    {
        for (auto& [counted, count] : m_first) {
            if (counted == target)
                return ++count;
        }
        if (m_first.size() < kInlineTargets) {
            m_first.emplace_back(target, 1u);
            return 1;
        }
        return ++m_more[target];
    }

private:
    static constexpr std::size_t kInlineTargets = 8;
    Internal::InlineVector<std::pair<Control*, std::uint32_t>, kInlineTargets> m_first;
    std::unordered_map<Control*, std::uint32_t, ObjectIdentityHash> m_more;
};

// Whether a dynamic resource reference among the setters can see the change.
bool SettersUseResourceChange(std::span<const StyleSetter> setters, const ResourceChangedEventArgs& args)
{
    for (const StyleSetter& setter : setters) {
        const StyleResourceReference* reference = setter.GetResourceReference();
        // Static references are ignored, matching CollectResourceUpdates, which would not refresh
        // them either.
        if (reference != nullptr && reference->dynamic != 0 && args.Concerns(reference->key))
            return true;
    }
    return false;
}

bool TargetUsesResourceChange(const StyleTargetState& state, const ResourceChangedEventArgs& args)
{
    if (state.theme && SettersUseResourceChange(state.theme->GetEffectiveSetters(), args))
        return true;
    for (const StyleRuleFrame& ruleFrame : state.ruleFrames) {
        // An inactive rule has no values to refresh and looks its resources up when it becomes
        // active, so it does not count as a user of the change.
        if (ruleFrame.active && ruleFrame.rule && SettersUseResourceChange(ruleFrame.rule->GetSetters(), args))
            return true;
    }
    return false;
}

// Closes a batch opened by the caller when the work inside it failed; the
// failure of the close itself is dropped so the first one propagates.
void CloseBatchAfterFailure(StyleEngine& engine) noexcept
{
    try {
        // EndBatch lowers the depth before it processes anything, so the batch is closed even when
        // that processing throws.
        engine.EndBatch();
    } catch (...) {
    }
}

} // namespace

// ---- Registering dependencies ----

void StyleEngine::RegisterDependencies(Control& target, StyleTargetState& state)
{
    // Resolves each dependency's scope to actual source objects, once, at the time of the call.
    // The entries keep pointing at those objects, so after a move in the logical tree they must be
    // dropped and registered again.
    for (const StyleRuleFrame& ruleFrame : state.ruleFrames) {
        if (!ruleFrame.rule)
            continue;
        const StyleRule& rule = *ruleFrame.rule;
        for (const TrackedStyleCondition& condition : rule.GetConditions()) {
            for (const StyleDependency& dependency : condition.GetDependencies()) {
                auto registerFor = [&](LogicalObject& source) {
                    if (dependency.kind == StyleDependencyKind::Property) {
                        RegisterPropertyDependency(target, state, source, dependency.property, dependency.flag, rule);
                        return;
                    }
                    // Only controls become sources of class entries; other logical objects are
                    // passed over. DropClassWatcher relies on this when it casts a source back to
                    // Control.
                    if (auto* control = Detail::MemoizedCast<Control>(&source))
                        RegisterClassDependency(target, state, *control, dependency.kind, dependency.name, rule);
                };
                switch (dependency.scope) {
                case StyleDependencyScope::Self:
                    registerFor(target);
                    break;
                case StyleDependencyScope::LogicalParent:
                    if (LogicalObject* parent = target.GetLogicalParent())
                        registerFor(*parent);
                    break;
                case StyleDependencyScope::LogicalAncestor:
                    // Each ancestor up to the root gets its own registration, since a change on
                    // any of them may decide the condition. Three ancestors give up to three
                    // entries for one dependency.
                    for (LogicalObject* ancestor = target.GetLogicalParent(); ancestor != nullptr;
                         ancestor = ancestor->GetLogicalParent())
                        registerFor(*ancestor);
                    break;
                case StyleDependencyScope::TemplatedParent:
                    if (LogicalObject* templatedParent = target.GetTemplatedParent())
                        registerFor(*templatedParent);
                    break;
                }
            }
        }
    }
}

namespace {

// What a property subscription of the engine needs when it fires; the engine
// outlives every subscription, which its target states own.
struct PropertyDependencyHandler {
    // Copied into the subscription's callback, so it holds addresses and not a position in the
    // dependency list, which may grow and move.
    StyleEngine* engine;
    Control* target;
    PropertyObject* source;
    const PropertyBase* property;
    std::uint8_t flag;

    // Const because the callbacks call it on a captured copy, which is const inside a non-mutable
    // lambda. A target without a state is ignored.
    void Fire() const
    {
        if (engine->FindState(*target) != nullptr)
            engine->OnPropertyChanged(*target, *source, property, flag);
    }
};

// A nonzero flag listens to property changes, zero to base value changes; a null property means
// any property of the source.
Subscription SubscribeToWatchedProperty(PropertyObject& source, const PropertyDependencyHandler& handler)
{
    if (handler.flag != 0) {
        if (handler.property == nullptr)
            return source.SubscribePropertyChanged([handler](const PropertyChangedEventArgs&) { handler.Fire(); });
        // This subscription is not told which property is meant, so applicability is checked here
        // and the callback filters by property itself. The base value overload below receives the
        // property directly.
        source.EnsurePropertyApplicable(*handler.property);
        return source.SubscribePropertyChanged([handler](const PropertyChangedEventArgs& args) {
            if (args.property == handler.property)
                handler.Fire();
        });
    }
    if (handler.property == nullptr)
        return source.SubscribeBaseValueChanged([handler](const Internal::BaseValueChangedEventArgs&) { handler.Fire(); });
    return source.SubscribeBaseValueChanged(*handler.property,
        [handler](const Internal::BaseValueChangedEventArgs&) { handler.Fire(); });
}

} // namespace

void StyleEngine::RegisterPropertyDependency(Control& target, StyleTargetState& state, PropertyObject& source,
    const PropertyBase* property, std::uint8_t flag, const StyleRule& rule)
{
    // Skipped without an error, because an ancestor walk can pass objects of types that the
    // property does not apply to.
    if (property != nullptr && !property->IsApplicableTo(source))
        return;
    // Entries are shared by source, property and flag. A second rule watching the same thing joins
    // the dependents and needs no second subscription.
    for (StyleDependencyEntry& entry : state.dependencies) {
        if (entry.kind == StyleDependencyKind::Property && entry.source == &source && entry.property == property
            && entry.flag == flag) {
            AppendUnlessPresent(entry.dependents, &rule);
            return;
        }
    }
    StyleDependencyEntry entry;
    entry.source = &source;
    entry.property = property;
    entry.flag = flag;
    entry.kind = StyleDependencyKind::Property;
    entry.dependents.push_back(&rule);
    // Subscribing comes before the entry is stored, so if it throws the state holds no entry
    // without a subscription.
    entry.subscription = SubscribeToWatchedProperty(source, PropertyDependencyHandler { this, &target, &source, property, flag });
    state.dependencies.push_back(std::move(entry));
}

void StyleEngine::RegisterClassDependency(Control& target, StyleTargetState& state, Control& source,
    StyleDependencyKind kind, StringInternerId name, const StyleRule& rule)
{
    PropertyObject* const sourceObject = &source;
    // An index is used because it survives a reallocation of the list, and because the watcher
    // pair stores it to find this entry again.
    std::size_t index = 0;
    while (index < state.dependencies.size()) {
        const StyleDependencyEntry& entry = state.dependencies[index];
        if (entry.source == sourceObject && entry.kind == kind && entry.name == name)
            break;
        ++index;
    }
    // The entry is stored first and then handed over by reference, so that AddClassWatcher writes
    // the slot into the stored entry and not into a temporary.
    if (index == state.dependencies.size()) {
        StyleDependencyEntry entry;
        entry.source = sourceObject;
        entry.kind = kind;
        entry.name = name;
        state.dependencies.push_back(std::move(entry));
        // A new entry is the only way a (target, index) pair comes to be.
        AddClassWatcher(source, target, index, state.dependencies[index]);
    }
    AppendUnlessPresent(state.dependencies[index].dependents, &rule);
}

void StyleEngine::UnregisterDependencies(Control& target, StyleTargetState& state)
{
    // Watchers must go before the list is cleared, since each withdrawal needs the entry's index
    // and slot. Property entries need no such step: their subscriptions go with them.
    for (std::size_t index = 0; index < state.dependencies.size(); ++index) {
        const StyleDependencyEntry& entry = state.dependencies[index];
        if (entry.kind != StyleDependencyKind::Property)
            DropClassWatcher(target, index, entry);
    }
    state.dependencies.clear();
}

void StyleEngine::AddClassWatcher(Control& source, Control& target, std::size_t index, StyleDependencyEntry& entry)
{
    ClassWatchers& watchers = m_reverseIndex[&source];
    // Remembering the position lets DropClassWatcher go straight to the pair without a search. The
    // live count covers only pairs whose target is not null, so size minus live is the number of
    // holes.
    entry.watcherSlot = watchers.pairs.size();
    watchers.pairs.emplace_back(&target, index);
    ++watchers.live;
}

void StyleEngine::DropClassWatcher(Control& target, std::size_t index, const StyleDependencyEntry& entry)
{
    // Class and pseudo-class entries are registered for controls only.
    // The source is not touched: it may be gone by now.
    auto found = m_reverseIndex.find(static_cast<Control*>(entry.source));
    if (found == m_reverseIndex.end())
        return;
    ClassWatchers& watchers = found->second;
    // The source's list was dropped with it, and another control may have
    // taken its address since: only this entry's own pair is withdrawn.
    const std::pair<Control*, std::size_t> pair(&target, index);
    if (entry.watcherSlot >= watchers.pairs.size() || watchers.pairs[entry.watcherSlot] != pair)
        return;
    // The pair is blanked and not erased, because erasing would shift the later pairs and make the
    // slots stored in their entries wrong.
    watchers.pairs[entry.watcherSlot].first = nullptr;
    // Erasing the list at zero also protects the loop below: once past this point at least one
    // pair is not null, so trimming stops before the vector is empty.
    if (--watchers.live == 0) {
        m_reverseIndex.erase(found);
        return;
    }
    // A restyle drops and adds the newest pairs: their room is taken again.
    while (watchers.pairs.back().first == nullptr)
        watchers.pairs.pop_back();
    // Compacts once holes outnumber live pairs: ten slots with five live stay as they are, with
    // four live the six holes trigger it.
    if (watchers.pairs.size() - watchers.live > watchers.live)
        CompactClassWatchers(watchers);
}

void StyleEngine::CompactClassWatchers(ClassWatchers& watchers)
{
    // Slides the live pairs forward in place, keeping their order. The write position never passes
    // the read position, so no unread pair is overwritten.
    std::size_t kept = 0;
    for (const auto& [watcher, index] : watchers.pairs) {
        if (watcher == nullptr)
            continue;
        // The entry on the target's side must learn its new slot, or a later DropClassWatcher
        // would miss the pair and leave it behind.
        if (StyleTargetState* state = FindState(*watcher); state != nullptr && index < state->dependencies.size())
            state->dependencies[index].watcherSlot = kept;
        watchers.pairs[kept++] = { watcher, index };
    }
    watchers.pairs.resize(kept);
}

// ---- Changes that reach the engine ----

void StyleEngine::OnStyleStateChanged(Control& control, StyleStateChange change)
{
    // The batch holds processing back until both the control's own restyle and its dependents are
    // queued, so nothing is processed on half of the change.
    BeginBatch();
    try {
        // Only a class change restyles the control itself, with a rebuild; other kinds reach just
        // the rules registered as dependents.
        if (change.kind == StyleStateChangeKind::Class)
            QueueRestyle(control, true);
        QueueDependentsOfStateChange(control, change);
    } catch (...) {
        CloseBatchAfterFailure(*this);
        throw;
    }
    EndBatch();
}

void StyleEngine::QueueDependentsOfStateChange(Control& control, StyleStateChange change)
{
    // Must be called with a batch open, as OnStyleStateChanged does, because each queued rule
    // would otherwise be processed at once, in the middle of the walk.
    auto watchers = m_reverseIndex.find(&control);
    if (watchers == m_reverseIndex.end())
        return;
    // Queueing never processes inside the open batch, but a copy keeps the
    // walk safe whatever the reverse index does meanwhile.
    const std::vector<std::pair<Control*, std::size_t>> pairs = watchers->second.pairs;
    const StyleDependencyKind wanted
        = change.kind == StyleStateChangeKind::Class ? StyleDependencyKind::Class : StyleDependencyKind::PseudoClass;
    for (const auto& [target, index] : pairs) {
        if (target == nullptr)
            continue;
        StyleTargetState* state = FindState(*target);
        // The copied pair may be out of date by now, so the state, the index and then the entry's
        // kind and source are checked again before use.
        if (state == nullptr || index >= state->dependencies.size())
            continue;
        const StyleDependencyEntry& entry = state->dependencies[index];
        if (entry.kind == StyleDependencyKind::Property || entry.source != static_cast<PropertyObject*>(&control))
            continue;
        // A change of kind None names nothing in particular and wakes every class and pseudo-class
        // dependent of the control.
        if (change.kind != StyleStateChangeKind::None) {
            if (entry.kind != wanted)
                continue;
            // An entry with name 0 reacts to any name of its kind; other entries need the exact
            // id.
            if (entry.name != 0 && entry.name != change.id)
                continue;
        }
        const std::vector<const StyleRule*> dependents = entry.dependents;
        for (const StyleRule* rule : dependents)
            QueueRuleReevaluation(*target, *rule);
    }
}

void StyleEngine::OnPropertyChanged(Control& target, PropertyObject& source, const PropertyBase* property, std::uint8_t flag)
{
    StyleTargetState* state = FindState(target);
    if (state == nullptr)
        return;
    BeginBatch();
    try {
        // Rules are gathered before any is queued, so queueing does not run while the dependency
        // list is being walked. The key of source, property and flag is the one used at
        // registration.
        std::vector<const StyleRule*> rules;
        for (const StyleDependencyEntry& entry : state->dependencies) {
            if (entry.kind == StyleDependencyKind::Property && entry.source == &source && entry.property == property
                && entry.flag == flag)
                rules.insert(rules.end(), entry.dependents.begin(), entry.dependents.end());
        }
        for (const StyleRule* rule : rules)
            QueueRuleReevaluation(target, *rule);
    } catch (...) {
        CloseBatchAfterFailure(*this);
        throw;
    }
    EndBatch();
}

void StyleEngine::OnResourcesChanged(Control& target, const ResourceChangedEventArgs& args)
{
    StyleTargetState* state = FindState(target);
    if (state == nullptr)
        return;
    // While evaluating, the frames may be changing under the test, so the
    // change is queued without it.
    if (m_evaluationDepth == 0 && !TargetUsesResourceChange(*state, args))
        return;
    PendingStyleWork& work = FindOrCreatePendingWork(target);
    // A change of every key swallows single keys: after A, B and then everything, the key list is
    // empty and allResources is 1, and a later C is not added.
    if (args.ConcernsEveryKey()) {
        work.allResources = 1;
        work.changedKeys.clear();
    } else if (work.allResources == 0) {
        AppendUnlessPresent(work.changedKeys, args.key);
    }
    ProcessPendingIfIdle();
}

// ---- Queueing and processing ----

PendingStyleWork& StyleEngine::FindOrCreatePendingWork(Control& target)
{
    // A target is pushed only when its table entry is new, so repeated changes gather in one piece
    // of work instead of several stack positions.
    auto [position, inserted] = m_pendingTable.try_emplace(&target);
    if (inserted) {
        try {
            m_pendingStack.push_back(&target);
        } catch (...) {
            // Without this rollback the entry would remain with no stack position, and later calls
            // would find it present and never push the target.
            m_pendingTable.erase(position);
            throw;
        }
    }
    return position->second;
}

bool StyleEngine::IsIdle() const noexcept
{
    // While any of the three holds, new work just stays queued. During a drain the running loop
    // picks it up, which avoids recursion into ProcessPending.
    return m_batchDepth == 0 && m_evaluationDepth == 0 && !m_draining;
}

void StyleEngine::ProcessPendingIfIdle()
{
    if (IsIdle())
        ProcessPending();
}

void StyleEngine::QueueRestyle(Control& target, bool rebuild)
{
    PendingStyleWork& work = FindOrCreatePendingWork(target);
    work.restyle = 1;
    // The rebuild request is sticky: a later restyle without rebuild does not cancel it. Single
    // dirty rules are dropped below because the restyle supersedes them.
    work.rebuild = static_cast<std::uint8_t>(work.rebuild | (rebuild ? 1 : 0));
    work.dirtyRules.clear();
    ProcessPendingIfIdle();
}

void StyleEngine::QueueRuleReevaluation(Control& target, const StyleRule& rule)
{
    PendingStyleWork& work = FindOrCreatePendingWork(target);
    // With a restyle already queued, a single rule adds nothing. The work must be complete before
    // the next call, which may process and erase it.
    if (work.restyle == 0)
        AppendUnlessPresent(work.dirtyRules, &rule);
    ProcessPendingIfIdle();
}

void StyleEngine::ProcessPending()
{
    struct DrainingScope {
        bool& draining;
        explicit DrainingScope(bool& flag) : draining(flag) { draining = true; }
        // Clears the flag on exceptions too; if it stayed set, IsIdle would be false from then on
        // and no queued work would be processed.
        ~DrainingScope() { draining = false; }
    } drainingScope(m_draining);

    TriggerProcessingCounts counts;
    while (!m_pendingStack.empty()) {
        // The target queued last is processed first. Null positions and targets without a table
        // entry are skipped below.
        Control* target = m_pendingStack.back();
        m_pendingStack.pop_back();
        if (target == nullptr)
            continue;
        auto position = m_pendingTable.find(target);
        if (position == m_pendingTable.end())
            continue;
        // The 65th time one target is taken within this call raises the error; the counts start
        // afresh with the next call.
        if (counts.Increment(target) > kMaxProcessingsPerTarget) {
            // The target's work stays queued, so its frames are brought in
            // line with its conditions by the next processing instead of
            // staying as the last flip left them. It goes under the other
            // targets' work, which a target that keeps flipping must not starve.
            m_pendingStack.insert(m_pendingStack.begin(), target);
            throw std::logic_error(kTriggerCycleMessage);
        }
        // The work is taken out of the table before it is applied, so a change raised meanwhile
        // creates a new entry and pushes the target again instead of being lost. Those repeats are
        // what the counter limits.
        PendingStyleWork work = std::move(position->second);
        m_pendingTable.erase(position);

        if (work.restyle != 0)
            ApplyStyles(*target, work.rebuild != 0);
        else
            ReevaluateRules(*target, std::span<const StyleRule* const>(work.dirtyRules.data(), work.dirtyRules.size()));
        // Runs after the rules, so the refresh sees the frames that are active now and not those
        // from before.
        if (work.allResources != 0 || !work.changedKeys.empty())
            RefreshResourceValues(*target, work.allResources != 0,
                std::span<const ResourceKey<>>(work.changedKeys.data(), work.changedKeys.size()));
    }
}

void StyleEngine::ReevaluateRules(Control& target, std::span<const StyleRule* const> rules)
{
    if (rules.empty())
        return;
    StyleTargetState* state = FindState(target);
    if (state == nullptr || !Serves(target))
        return;
    // Attaching or detaching a frame can raise further changes; the raised depth makes them queue,
    // and the scope object lowers it again even when an evaluation throws.
    ++m_evaluationDepth;
    struct EvaluationScope {
        std::int32_t& depth;
        ~EvaluationScope() { --depth; }
    } evaluationScope { m_evaluationDepth };
    for (StyleRuleFrame& ruleFrame : state->ruleFrames) {
        // Rules are compared by address only, so a queued rule that no longer has a frame here is
        // passed over without being dereferenced. Frames are evaluated in the state's order, not
        // in the order of queueing.
        if (std::find(rules.begin(), rules.end(), ruleFrame.rule.get()) != rules.end())
            EvaluateRuleFrame(target, ruleFrame);
    }
}

// ---- Batches ----

void StyleEngine::BeginBatch()
{
    // Batches nest by counting: after two calls, the first EndBatch only lowers the depth and the
    // second one processes.
    ++m_batchDepth;
}

void StyleEngine::EndBatch()
{
    if (m_batchDepth <= 0)
        throw std::logic_error("Unbalanced style update batch.");
    // The depth has to drop first, since IsIdle would otherwise still see the batch as open and
    // leave the queued work untouched.
    --m_batchDepth;
    ProcessPendingIfIdle();
}

} // namespace Tovalin
