// The frames of the style engine: what a rule or a control theme puts into a

// value frame, attaching and detaching them, the ControlTheme frame swap and
// the refresh of dynamic resource values inside attached frames.
#include "tovalin/styling/StyleEngine.h"

#include "tovalin/controls/Control.h"
#include "tovalin/properties/FrameHandle.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/DemangledTypeName.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSetter.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace Tovalin {

namespace {

constexpr const char* kStyleFrameReplaceAttachedHandle = "An attached FrameHandle must be detached before replacement.";
constexpr const char* kStyleFrameSetMismatch = "A style frame no longer matches its declaration set.";

// Setter checks differ between rules and themes only in their wording.
struct StyleSetterCheckMessages {
    const char* readOnlyPrefix;
    const char* notApplicablePrefix;
};
constexpr StyleSetterCheckMessages kStyleRuleSetterMessages { "Style setter cannot target read-only property '",
    "Style setter property '" };
constexpr StyleSetterCheckMessages kControlThemeSetterMessages { "ControlTheme setter cannot target read-only property '",
    "ControlTheme setter property '" };

std::string StyleTargetTypeName(const Control& target)
{
    return DemangledTypeName(typeid(target));
}

// Runs for each setter before its declaration is appended. A failing setter throws out of the
// builder while the frame is still a local variable, so nothing has been attached to the target at
// that point.
void CheckStyleSetterTarget(const Control& target, const StyleSetter& setter, const StyleSetterCheckMessages& messages)
{
    const PropertyBase& property = setter.GetProperty();
    if (property.IsReadOnly())
        throw std::invalid_argument(std::string(messages.readOnlyPrefix) + property.QualifiedName() + "'.");
    if (!property.IsApplicableTo(target)) {
        throw std::invalid_argument(std::string(messages.notApplicablePrefix) + property.QualifiedName()
            + "' does not apply to target type " + StyleTargetTypeName(target) + ".");
    }
}

// Static references answer false here, as do constants and per-object setters;
// CollectResourceUpdates passes over all of these.
bool IsDynamicResourceSetter(const StyleSetter& setter) noexcept
{
    const StyleResourceReference* reference = setter.GetResourceReference();
    return reference != nullptr && reference->dynamic != 0;
}

// Releases the frame so that its values go at the owner's next commit.
void AbandonStyleFrame(FrameHandle& handle) noexcept
{
    // This runs during noexcept teardown, so a throwing Detach must not escape; Reset is the
    // fallback that lets go of the handle.
    try {
        handle.Detach();
    } catch (...) {
        handle.Reset();
    }
}

// An empty key list matches nothing. A change that touches all resources therefore has to come in
// through the separate flag and not through an empty list.
bool ResourceKeyIsAmongChanged(const ResourceKey<>& key, std::span<const ResourceKey<>> keys) noexcept
{
    for (const ResourceKey<>& changed : keys) {
        if (changed == key)
            return true;
    }
    return false;
}

} // namespace

// ---- Building frames ----

ValueFrame StyleEngine::BuildRuleFrame(Control& target, const StyleRule& rule, std::uint32_t depth, std::uint32_t chainIndex)
{
    ValueFrame frame;
    // The source depends on whether the rule has conditions at all, not on which of them hold: a
    // rule without conditions contributes Style values, any other Trigger values.
    const ValueSource source = rule.GetConditions().empty() ? ValueSource::Style : ValueSource::Trigger;
    const std::span<const StyleSetter> setters = rule.GetSetters();
    for (std::size_t i = 0; i < setters.size(); ++i) {
        CheckStyleSetterTarget(target, setters[i], kStyleRuleSetterMessages);
        // The key tells this declaration apart from others for the same property. The third setter
        // of a rule at depth 1 and chain index 2 gets Tier 1, Weight 2 and Index 2, with Rank and
        // Order taken from the rule.
        PropertyStore::PrecedenceKey origin;
        origin.Tier = depth;
        origin.Rank = static_cast<std::uint32_t>(rule.GetSelector().GetSpecificity());
        origin.Order = rule.GetDeclarationOrder();
        origin.Index = static_cast<std::uint32_t>(i);
        origin.Weight = chainIndex;
        // One declaration is appended per setter, in setter order, so position i in the frame
        // belongs to setter i. CollectResourceUpdates depends on this when it addresses entries by
        // setter index.
        AppendSetterDeclaration(target, setters[i], frame, source, origin);
    }
    return frame;
}

ValueFrame StyleEngine::BuildControlThemeFrame(Control& target, ControlTheme& theme)
{
    ValueFrame frame;
    const std::span<const StyleSetter> setters = theme.GetEffectiveSetters();
    for (std::size_t i = 0; i < setters.size(); ++i) {
        CheckStyleSetterTarget(target, setters[i], kControlThemeSetterMessages);
        // Only Index is filled in, because a theme's declarations need to be told apart only by
        // setter position; the other fields keep their defaults.
        PropertyStore::PrecedenceKey origin;
        origin.Index = static_cast<std::uint32_t>(i);
        AppendSetterDeclaration(target, setters[i], frame, ValueSource::ControlTheme, origin);
    }
    return frame;
}

// Appends exactly one declaration on each normal return, even when a resource lookup finds
// nothing. Skipping one would shift the later entries against their setters.
void StyleEngine::AppendSetterDeclaration(Control& target, const StyleSetter& setter, ValueFrame& frame,
    ValueSource source, const PropertyStore::PrecedenceKey& origin)
{
    FrameDeclaration declaration;
    declaration.property = &setter.GetProperty();
    declaration.source = source;
    declaration.kind = setter.GetOrigin();
    declaration.key = origin;
    if (const StyleResourceReference* reference = setter.GetResourceReference()) {
        ValueBox found;
        const bool wasFound =
            target.TryFindResource(reference->key, reference->valueType, found) == ResourceLookupStatus::Found;
        // A static reference that resolves is frozen here as a plain value, so later resource
        // changes do not reach it while this frame lives.
        if (wasFound && reference->dynamic == 0) {
            declaration.mode = FrameDeclaration::PlainValueMode;
            declaration.value = std::move(found);
        } else {
            // Kept as a slot that a later resource change fills or replaces.
            declaration.mode = FrameDeclaration::ManagedSlotMode;
            if (wasFound)
                declaration.value = std::move(found);
        }
    } else if (setter.IsPerObject()) {
        // The expression is created for this target while the frame is built, so each activation
        // of a rule creates its own.
        declaration.mode = FrameDeclaration::ExpressionMode;
        declaration.expression = setter.CreateExpression(target);
    } else {
        declaration.mode = FrameDeclaration::PlainValueMode;
        declaration.value = setter.GetConstantValue();
    }
    frame.push_back(std::move(declaration));
}

// ---- Rule frames ----

void StyleEngine::EvaluateRuleFrame(Control& target, StyleRuleFrame& ruleFrame)
{
    const StyleRule& rule = *ruleFrame.rule;
    const bool holds = rule.GetSelector().Matches(target) && rule.GetSelector().ConditionsHold(target);
    // Acts only on a flip between holding and not holding, so evaluating a rule again without a
    // change neither rebuilds nor reattaches its frame.
    if (holds == ruleFrame.active)
        return;
    if (!holds) {
        DeactivateRuleFrame(target, ruleFrame);
        return;
    }
    ValueFrame frame = BuildRuleFrame(target, rule, ruleFrame.depth, ruleFrame.chainIndex);
    // A rule without setters attaches nothing but still becomes active below, which is why active
    // can be true while the handle is unattached.
    if (!frame.empty()) {
        try {
            target.AttachEngineFrameByValue(std::move(frame), ruleFrame.frame);
        } catch (...) {
            // The attach may fail before or after the handle took hold. Copying the handle's real
            // state lets the next evaluation retry or detach correctly.
            ruleFrame.active = ruleFrame.frame.IsAttached();
            throw;
        }
    }
    ruleFrame.active = true;
}

void StyleEngine::DeactivateRuleFrame(Control& target, StyleRuleFrame& ruleFrame)
{
    if (ruleFrame.frame.IsAttached()) {
        try {
            DetachHandleAlone(target, ruleFrame.frame);
        } catch (...) {
            // If the frame is still on, the rule stays active and a later evaluation tries again;
            // if it came off despite the exception, the rule counts as inactive.
            ruleFrame.active = ruleFrame.frame.IsAttached();
            throw;
        }
    }
    ruleFrame.active = false;
}

void StyleEngine::DetachHandleAlone(Control& target, FrameHandle& handle)
{
    // A one-element batch, so that single frames leave through the same DetachFrameBatch call as
    // whole groups.
    FrameHandle* const batch[] = { &handle };
    target.DetachFrameBatch(batch);
}

// ---- The ControlTheme frame ----

void StyleEngine::SealApplicableTheme(ControlTheme& theme, const Control& target)
{
    // ApplyControlThemeFrame calls this before it subscribes or attaches anything, so an
    // incompatible theme throws while the old theme and its frame are still in place.
    theme.Seal();
    if (!theme.IsApplicableTo(target))
        throw std::invalid_argument("ControlTheme target type or Extends chain is incompatible with the target control.");
}

// Brings the theme frame in line with the theme that resolves now. The same theme only refreshes
// the resource subscription, no theme takes the frame off, and a different theme is swapped in by
// attach, detach, commit. An exception before the commit leaves state.theme as it was, except
// where the old frame came off with no successor.
void StyleEngine::ApplyControlThemeFrame(Control& target, StyleTargetState& state)
{
    // Handles that an earlier failure left attached go first, in one batch.
    {
        std::vector<FrameHandle*> attached;
        for (FrameHandle& handle : state.retiredHandles) {
            if (handle.IsAttached())
                attached.push_back(&handle);
        }
        if (!attached.empty())
            target.DetachFrameBatch(attached);
        // Reached only once the batch has come off; if it throws, the handles stay listed for the
        // next application.
        state.retiredHandles.clear();
    }

    std::shared_ptr<ControlTheme> theme = ResolveControlTheme(target);
    // Compared by identity, so two null pointers also count as unchanged.
    if (theme == state.theme) {
        UpdateResourceSubscription(target, state, state.theme);
        return;
    }

    if (!theme) {
        if (state.themeFrame.IsAttached()) {
            try {
                DetachHandleAlone(target, state.themeFrame);
            } catch (...) {
                // The detach can throw although the frame is gone. The theme is then forgotten
                // too, so that the state does not name a theme whose frame is off.
                if (!state.themeFrame.IsAttached())
                    state.theme.reset();
                throw;
            }
        }
        state.theme.reset();
        UpdateResourceSubscription(target, state, nullptr);
        return;
    }

    SealApplicableTheme(*theme, target);

    // Remembered so that a failed swap drops only a subscription it created itself; one that
    // existed before is kept.
    const bool hadSubscription = static_cast<bool>(state.resourceSubscription);
    UpdateResourceSubscription(target, state, theme);
    const bool createdSubscription = !hadSubscription && static_cast<bool>(state.resourceSubscription);

    FrameHandle newHandle;
    bool committed = false;
    try {
        ValueFrame frame = BuildControlThemeFrame(target, *theme);
        // A failure below parks the new handle here, which must not allocate.
        state.retiredHandles.reserve(state.retiredHandles.size() + 1);
        // A theme without setters leaves newHandle unattached, and the swap still commits with
        // that empty handle.
        if (!frame.empty())
            target.AttachEngineFrameByValue(std::move(frame), newHandle);

        // The new theme's frame is attached before the old one goes, so that
        // no property falls back to its default in between.
        std::exception_ptr oldDetachFailure;
        if (state.themeFrame.IsAttached()) {
            try {
                DetachHandleAlone(target, state.themeFrame);
            } catch (...) {
                // Held back instead of thrown, because what happens next depends on whether the
                // old frame came off in spite of the exception.
                oldDetachFailure = std::current_exception();
            }
        }
        // With the old frame still on, the swap cannot be completed; throwing before the commit
        // makes the handler below withdraw the new frame.
        if (oldDetachFailure && state.themeFrame.IsAttached())
            std::rethrow_exception(oldDetachFailure);
        CommitControlThemeFrame(state, newHandle, std::move(theme));
        committed = true;
        // The old frame did come off, so the new theme is already committed when the failure is
        // reported; committed keeps the handler from undoing it.
        if (oldDetachFailure)
            std::rethrow_exception(oldDetachFailure);
    } catch (...) {
        if (!committed) {
            WithdrawUncommittedThemeFrame(target, state, newHandle);
            if (createdSubscription)
                state.resourceSubscription.Reset();
        }
        throw;
    }
}

// A failed swap leaves the old theme in force: the new frame comes off at
// once, so that none of its values outlive the failure; only when that fails
// too is it parked for the next application.
void StyleEngine::WithdrawUncommittedThemeFrame(Control& target, StyleTargetState& state, FrameHandle& newHandle) noexcept
{
    // The handle is unattached when the build or the attach failed, or when the theme had no
    // setters; there is nothing to withdraw then.
    if (!newHandle.IsAttached())
        return;
    try {
        DetachHandleAlone(target, newHandle);
    } catch (...) {
        // The failure of the swap is the one reported.
    }
    if (newHandle.IsAttached())
        state.retiredHandles.push_back(std::move(newHandle));
}

void StyleEngine::CommitControlThemeFrame(StyleTargetState& state, FrameHandle& newHandle, std::shared_ptr<ControlTheme> theme)
{
    // Checked before any field changes, so a throw leaves the old handle and the old theme
    // together and newHandle still with the caller.
    if (state.themeFrame.IsAttached())
        throw std::logic_error(kStyleFrameReplaceAttachedHandle);
    state.themeFrame.Reset();
    state.themeFrame = std::move(newHandle);
    state.theme = std::move(theme);
}

// ---- Dynamic resources ----

void StyleEngine::RefreshResourceValues(Control& target, bool allResources, std::span<const ResourceKey<>> changedKeys)
{
    StyleTargetState* state = FindState(target);
    if (state == nullptr || !Serves(target))
        return;
    // While the depth is above zero IsIdle is false, so style work raised by the updates below is
    // queued instead of processed in the middle of this walk.
    Internal::SetAndRestore evaluating(m_evaluationDepth, m_evaluationDepth + 1);
    std::vector<ManagedFrameUpdate> updates;
    for (StyleRuleFrame& ruleFrame : state->ruleFrames) {
        // Inactive rules are skipped, since their resources are looked up afresh when
        // EvaluateRuleFrame builds their frame.
        if (ruleFrame.active && ruleFrame.rule)
            CollectResourceUpdates(target, ruleFrame.rule->GetSetters(), ruleFrame.frame, allResources, changedKeys, updates);
    }
    if (state->theme)
        CollectResourceUpdates(target, state->theme->GetEffectiveSetters(), state->themeFrame, allResources, changedKeys, updates);
    if (!updates.empty())
        target.UpdateManagedFrames(updates);
}

void StyleEngine::CollectResourceUpdates(Control& target, std::span<const StyleSetter> setters, FrameHandle& handle,
    bool allResources, std::span<const ResourceKey<>> changedKeys, std::vector<ManagedFrameUpdate>& updates)
{
    if (!handle.IsAttached())
        return;
    // The setter index doubles as the entry index in the frame, which only works while both lists
    // have the same length. With setters constant, dynamic A, dynamic B and a change of B, the
    // single update carries index 2.
    if (handle.GetPlan()->entries.size() != setters.size())
        throw std::logic_error(kStyleFrameSetMismatch);
    for (std::size_t i = 0; i < setters.size(); ++i) {
        if (!IsDynamicResourceSetter(setters[i]))
            continue;
        const StyleResourceReference& reference = *setters[i].GetResourceReference();
        if (!allResources && !ResourceKeyIsAmongChanged(reference.key, changedKeys))
            continue;
        ValueBox found;
        // A key that no longer resolves still produces an update, with an empty box, so the slot
        // is not left holding the earlier resource value.
        if (target.TryFindResource(reference.key, reference.valueType, found) != ResourceLookupStatus::Found)
            found = ValueBox {};
        updates.push_back(ManagedFrameUpdate { &handle, i, std::move(found) });
    }
}

// ---- Taking a target's frames off ----

void StyleEngine::DetachTargetFrames(Control& target, StyleTargetState& state)
{
    // Theme, parked and rule frames are gathered into one batch so that they leave the target
    // together.
    std::vector<FrameHandle*> attached;
    if (state.themeFrame.IsAttached())
        attached.push_back(&state.themeFrame);
    for (FrameHandle& handle : state.retiredHandles) {
        if (handle.IsAttached())
            attached.push_back(&handle);
    }
    for (StyleRuleFrame& ruleFrame : state.ruleFrames) {
        if (ruleFrame.frame.IsAttached())
            attached.push_back(&ruleFrame.frame);
    }
    if (!attached.empty()) {
        try {
            target.DetachFrameBatch(attached);
        } catch (...) {
            // A failed batch may have removed some frames and not others, so each flag is read
            // back from its handle; the parked handles stay listed.
            for (StyleRuleFrame& ruleFrame : state.ruleFrames)
                ruleFrame.active = ruleFrame.frame.IsAttached();
            throw;
        }
    }
    state.retiredHandles.clear();
    for (StyleRuleFrame& ruleFrame : state.ruleFrames)
        ruleFrame.active = false;
}

// Releasing through the handle removes the frame's values lazily, without
// an effective-value transaction of the engine's own.
void StyleEngine::AbandonTargetFrames(StyleTargetState& state) noexcept
{
    // Frames are let go one by one through a helper that swallows a failed detach, so one bad
    // handle does not stop the rest from being released.
    AbandonStyleFrame(state.themeFrame);
    for (FrameHandle& handle : state.retiredHandles)
        AbandonStyleFrame(handle);
    state.retiredHandles.clear();
    for (StyleRuleFrame& ruleFrame : state.ruleFrames) {
        AbandonStyleFrame(ruleFrame.frame);
        ruleFrame.active = false;
    }
}

} // namespace Tovalin
