/*
 * Decides which rules apply to a control and keeps the result as one state per control in
 * m_targets. ApplyStyles drives the work: a rebuild resolves the control theme, collects candidate
 * rules, reconciles them with the existing rule frames and registers dependencies again; then the
 * rule frames are evaluated and the theme frame is applied. The order matters, since evaluation
 * works on the frame list the rebuild leaves behind. Removal detaches frames through the control
 * and reports the first failure after cleaning up, while abandoning works on the states alone and
 * cannot throw.
 */
#include "tovalin/styling/StyleEngine.h"

#include "tovalin/controls/Control.h"
#include "tovalin/properties/FrameHandle.h"
#include "tovalin/properties/MemoizedCast.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/properties/ResourceChangedEventArgs.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSetter.h"
#include "tovalin/styling/StyleSheet.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace Tovalin {

namespace {

bool HasDynamicResourceSetter(std::span<const StyleSetter> setters) noexcept
{
    return std::any_of(setters.begin(), setters.end(), [](const StyleSetter& setter) {
        const StyleResourceReference* reference = setter.GetResourceReference();
        // Only dynamic references count; a setter with a static reference needs no resource
        // subscription.
        return reference != nullptr && reference->dynamic != 0;
    });
}

// The target and its ancestors along the inheritance parents, target first.
std::vector<StyledObject*> StyleScopeChain(Control& target)
{
    std::vector<StyledObject*> chain;
    // The position in this chain becomes the depth of the rules found there: 0 for the target, 1
    // for its inheritance parent, and so on.
    for (StyledObject* object = &target; object != nullptr; object = object->GetInheritanceParent())
        chain.push_back(object);
    return chain;
}

} // namespace

StyleEngine::StyleEngine(IVisualRoot& root) : m_root(&root) {}

StyleEngine::~StyleEngine() { AbandonAll(); }

std::unique_ptr<StyleEngine> StyleEngine::Create(IVisualRoot& root) { return std::make_unique<StyleEngine>(root); }

void StyleEngine::Destroy(std::unique_ptr<StyleEngine>& engine) noexcept
{
    if (!engine)
        return;
    // The destructor abandons once more, but by then the tables are empty.
    engine->AbandonAll();
    engine.reset();
}

StyleTargetState* StyleEngine::FindState(const Control& target) noexcept
{
    // The table is keyed by non-const pointers; the cast only forms the key and the control is not
    // modified.
    const auto found = m_targets.find(const_cast<Control*>(&target));
    return found == m_targets.end() ? nullptr : found->second.get();
}

bool StyleEngine::Serves(const Control& target) const
{
    return target.IsAttachedToVisualTree() && target.GetVisualRoot() == m_root;
}

// ---- Applying ----

void StyleEngine::ApplyStyles(Control& target, bool rebuild)
{
    Internal::SetAndRestore evaluating(m_evaluationDepth, m_evaluationDepth + 1);
    if (!Serves(target)) {
        // A control that is detached or under another root gets no frames from this engine, so
        // everything held for it goes, including the list of targets watching it.
        RemoveTarget(target, true);
        return;
    }
    StyleTargetState* state = FindState(target);
    const bool created = state == nullptr;
    if (created) {
        // The state lives on the heap, so this pointer survives a rehash of the table. A new state
        // has no candidates yet, hence the forced rebuild.
        state = m_targets.emplace(&target, std::make_unique<StyleTargetState>()).first->second.get();
        rebuild = true;
    }

    if (rebuild) {
        try {
            RebuildRuleFrames(target, *state);
        } catch (...) {
            // A state that never got its candidates would make every later
            // application skip the rebuild: the next one starts afresh.
            if (created)
                DropStateQuietly(target);
            throw;
        }
    }

    for (StyleRuleFrame& ruleFrame : state->ruleFrames)
        EvaluateRuleFrame(target, ruleFrame);
    ApplyControlThemeFrame(target, *state);
    // The rebuild subscribed for the incoming theme and the one still in the state. Now that the
    // theme frame has been handled, this second pass can drop a subscription that only a replaced
    // theme needed.
    UpdateResourceSubscription(target, *state, state->theme);
    if (state->ruleFrames.empty() && !state->theme)
        RemoveTarget(target, false);
}

void StyleEngine::RebuildRuleFrames(Control& target, StyleTargetState& state)
{
    std::shared_ptr<ControlTheme> theme = ResolveControlTheme(target);
    if (theme)
        SealApplicableTheme(*theme, target);
    const StyleCandidateList candidates = CollectCandidates(target, theme);
    ReconcileRuleFrames(target, state, candidates);
    UpdateResourceSubscription(target, state, theme);
}

void StyleEngine::DropStateQuietly(Control& target) noexcept
{
    try {
        RemoveTarget(target, false);
    } catch (...) {
        // The failure of the rebuild is the one reported.
        m_targets.erase(&target);
    }
}

// Keeps the rule frames whose identity is unchanged, frames attached; only
// the frames of rules that no longer apply come off, in one batch.
void StyleEngine::ReconcileRuleFrames(Control& target, StyleTargetState& state, const StyleCandidateList& candidates)
{
    std::vector<StyleRuleFrame>& old = state.ruleFrames;
    // Holds the old frame each candidate takes over, with old.size() meaning none. With old frames
    // A, B and candidates B, C, claimedBy becomes 1, 2 and only B is claimed: A is detached, B is
    // moved across and C starts fresh.
    std::vector<std::size_t> claimedBy(candidates.size(), old.size());
    std::vector<bool> claimed(old.size(), false);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const StyleCandidate& candidate = candidates[c];
        for (std::size_t f = 0; f < old.size(); ++f) {
            // The claimed check lets an old frame be taken only once, even when two candidates
            // have the same identity.
            if (!claimed[f] && old[f].IsSameCandidate(candidate.sheet, candidate.rule.get(), candidate.depth, candidate.chainIndex)) {
                claimed[f] = true;
                claimedBy[c] = f;
                break;
            }
        }
    }

    std::vector<FrameHandle*> unclaimedAttached;
    for (std::size_t f = 0; f < old.size(); ++f) {
        if (!claimed[f] && old[f].frame.IsAttached())
            unclaimedAttached.push_back(&old[f].frame);
    }
    if (!unclaimedAttached.empty()) {
        try {
            target.DetachFrameBatch(unclaimedAttached);
        } catch (...) {
            // The old list is still in place here, so the active flags are matched to what is
            // really attached before the failure is passed on.
            for (std::size_t f = 0; f < old.size(); ++f) {
                if (!claimed[f])
                    old[f].active = old[f].frame.IsAttached();
            }
            throw;
        }
    }
    for (std::size_t f = 0; f < old.size(); ++f) {
        if (!claimed[f])
            old[f].active = false;
    }

    // The new list follows candidate order. Fresh frames start without values; ApplyStyles
    // evaluates them after the rebuild.
    std::vector<StyleRuleFrame> rebuilt;
    rebuilt.reserve(candidates.size());
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (claimedBy[c] < old.size()) {
            rebuilt.push_back(std::move(old[claimedBy[c]]));
            continue;
        }
        StyleRuleFrame fresh;
        fresh.sheet = candidates[c].sheet;
        fresh.rule = candidates[c].rule;
        fresh.depth = candidates[c].depth;
        fresh.chainIndex = candidates[c].chainIndex;
        rebuilt.push_back(std::move(fresh));
    }

    // Dependency entries point to rules they do not own, so they are dropped while the old frames
    // still hold those rules, and registered again from the new list.
    UnregisterDependencies(target, state);
    state.ruleFrames = std::move(rebuilt);
    RegisterDependencies(target, state);
}

// ---- Candidates ----

StyleCandidateList StyleEngine::CollectCandidates(Control& target, const std::shared_ptr<ControlTheme>& theme)
{
    StyleCandidateList list;
    const std::vector<StyledObject*> chain = StyleScopeChain(target);
    const auto count = static_cast<std::uint32_t>(chain.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        StyledObject& scope = *chain[i];
        if (i == 0) {
            if (theme)
                CollectThemeChainCandidates(theme, target, 0, list);
        } else if (const AncestorTheme ancestor = ResolveAncestorTheme(scope); ancestor.theme) {
            CollectThemeChainCandidates(ancestor.theme, target, i, list);
        }
        if (StyleSheet* styles = scope.GetStyles(); styles != nullptr && !styles->IsEmpty())
            CollectSheetCandidates(*styles, target, i, 0, false, list);
    }
    if (IFrameworkApplicationScope* application = FrameworkApplicationScope::CurrentOnThisThread()) {
        // The chain uses depths 0 to count - 1, so the application's own styles come next at count
        // and its theme styles at count + 1, whatever the order of these two calls.
        CollectSheetCandidates(application->GetThemeStyles(), target, count + 1, 0, false, list);
        CollectSheetCandidates(application->GetStyles(), target, count, 0, false, list);
    }
    // Rules inside control themes rank after every other sheet.
    for (StyleCandidate& candidate : list) {
        if (candidate.fromTheme)
            candidate.depth += count + 2;
    }
    return list;
}

StyleEngine::AncestorTheme StyleEngine::ResolveAncestorTheme(StyledObject& scope)
{
    // The cache is read and filled only inside an AncestorThemeReuseScope; outside one, each call
    // resolves afresh.
    if (m_ancestorThemeReuseDepth > 0) {
        if (const auto found = m_ancestorThemes.find(&scope); found != m_ancestorThemes.end())
            return found->second;
    }
    AncestorTheme resolved;
    if (auto* control = Detail::MemoizedCast<Control>(&scope)) {
        resolved.isControl = true;
        resolved.theme = ResolveControlTheme(*control);
    }
    if (m_ancestorThemeReuseDepth > 0)
        m_ancestorThemes.emplace(&scope, resolved);
    return resolved;
}

void StyleEngine::CollectThemeChainCandidates(const std::shared_ptr<ControlTheme>& theme, Control& target,
    std::uint32_t depth, StyleCandidateList& list)
{
    std::vector<ControlTheme*> themes;
    for (ControlTheme* current = theme.get(); current != nullptr; current = current->GetExtends().get()) {
        // A theme met twice means the Extends chain loops; stopping here keeps the walk finite.
        if (std::find(themes.begin(), themes.end(), current) != themes.end())
            break;
        themes.push_back(current);
    }
    // The root-most base theme gets chain index 0.
    std::uint32_t chainIndex = 0;
    // If C extends B and B extends A, the list is C, B, A and the reverse walk numbers A 0, B 1
    // and C 2. A theme with an empty sheet still uses up its number.
    for (auto it = themes.rbegin(); it != themes.rend(); ++it, ++chainIndex) {
        StyleSheet& sheet = (*it)->GetStyleSheet();
        if (!sheet.IsEmpty())
            CollectSheetCandidates(sheet, target, depth, chainIndex, true, list);
    }
}

void StyleEngine::CollectSheetCandidates(StyleSheet& sheet, Control& target, std::uint32_t depth,
    std::uint32_t chainIndex, bool fromTheme, StyleCandidateList& list)
{
    const TypeRuleCandidates& rules = sheet.GetRulesForType(target);
    auto offer = [&](const std::shared_ptr<const StyleRule>& rule) {
        // A class bucket only shows that the target has one class, so the whole selector is tested
        // before the rule is accepted.
        if (rule && rule->GetSelector().Matches(target))
            list.push_back(StyleCandidate { &sheet, rule, depth, chainIndex, fromTheme });
    };
    for (const std::shared_ptr<const StyleRule>& rule : rules.withoutClasses)
        offer(rule);
    // Looking up just the target's own classes skips the rules filed under classes it does not
    // have.
    for (StringInternerId classId : target.GetClassIds()) {
        const auto bucket = rules.byFirstClass.find(classId);
        if (bucket == rules.byFirstClass.end())
            continue;
        for (const std::shared_ptr<const StyleRule>& rule : bucket->second)
            offer(rule);
    }
}

// ---- Resource subscription ----

void StyleEngine::UpdateResourceSubscription(Control& target, StyleTargetState& state, const std::shared_ptr<ControlTheme>& theme)
{
    bool needed = theme && HasDynamicResourceSetter(theme->GetEffectiveSetters());
    // During a rebuild the old theme's frame may still be in use, so its dynamic resources keep
    // the subscription needed as well.
    if (!needed && state.theme && state.theme != theme)
        needed = HasDynamicResourceSetter(state.theme->GetEffectiveSetters());
    for (const StyleRuleFrame& ruleFrame : state.ruleFrames) {
        if (needed)
            break;
        needed = ruleFrame.rule && HasDynamicResourceSetter(ruleFrame.rule->GetSetters());
    }
    if (!needed) {
        state.resourceSubscription.Reset();
        return;
    }
    // The handler captures no theme or rule, so an existing subscription stays valid when those
    // change.
    if (state.resourceSubscription)
        return;
    Control* subscriber = &target;
    state.resourceSubscription = target.SubscribeAnyResourceChanged([this, subscriber](const ResourceChangedEventArgs& args) {
        if (FindState(*subscriber) != nullptr)
            OnResourcesChanged(*subscriber, args);
    });
}

// ---- Removal ----

void StyleEngine::RemoveTarget(Control& target, bool full)
{
    std::exception_ptr failure;
    if (const auto found = m_targets.find(&target); found != m_targets.end()) {
        StyleTargetState& state = *found->second;
        try {
            DetachTargetFrames(target, state);
        } catch (...) {
            failure = std::current_exception();
            // Frames that could not be detached normally are abandoned, so the removal can
            // continue and the error is rethrown at the end.
            AbandonTargetFrames(state);
        }
        Internal::CollectFirstException(failure, [&] { UnregisterDependencies(target, state); });
        // The state may have moved while dependencies were dropped.
        m_targets.erase(&target);
    }
    // Runs even when no state was found, because work can be queued for a control that has none.
    ForgetPendingWork(target);
    if (full)
        m_reverseIndex.erase(&target);
    Internal::RethrowIfFailed(failure);
}

void StyleEngine::ForgetPendingWork(Control& target) noexcept
{
    m_pendingTable.erase(&target);
    // Slots are set to null instead of erased, which keeps the positions of the other entries;
    // code that reads the stack has to accept null.
    std::replace(m_pendingStack.begin(), m_pendingStack.end(), &target, static_cast<Control*>(nullptr));
}

void StyleEngine::DetachAll()
{
    WithdrawalScope withdrawing(*this);
    std::exception_ptr failure;
    // One failing target does not stop the rest: its frames are abandoned, and the first error is
    // rethrown once the tables are empty.
    for (auto& [target, state] : m_targets) {
        try {
            DetachTargetFrames(*target, *state);
        } catch (...) {
            Internal::KeepFirstException(failure);
            AbandonTargetFrames(*state);
        }
    }
    m_pendingStack.clear();
    m_pendingTable.clear();
    // Clearing the whole index replaces dropping each target's watchers one by one.
    m_reverseIndex.clear();
    m_targets.clear();
    Internal::RethrowIfFailed(failure);
}

void StyleEngine::AbandonAll() noexcept
{
    for (auto& entry : m_targets)
        AbandonTargetFrames(*entry.second);
    m_pendingStack.clear();
    m_pendingTable.clear();
    m_reverseIndex.clear();
    m_targets.clear();
}

} // namespace Tovalin
