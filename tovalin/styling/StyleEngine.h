#pragma once

#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/properties/PropertyStore.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/runtime/HashPointer.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/styling/PendingStyleWork.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/styling/StyleDependencyEntry.h"
#include "tovalin/styling/StyleTargetState.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tovalin {

class Control;
class ControlTheme;
class PropertyBase;
class PropertyObject;
class StyleRule;
class StyleSetter;
class StyleSheet;
struct ManagedFrameUpdate;
struct ResourceChangedEventArgs;

// One rule that can style a target, with where it came from.
struct StyleCandidate {
    const StyleSheet* sheet = nullptr;
    std::shared_ptr<const StyleRule> rule;
    std::uint32_t depth = 0;
    std::uint32_t chainIndex = 0; // in the ControlTheme Extends chain, root-most 0
    bool fromTheme = false; // a rule of a ControlTheme's sheet
};

using StyleCandidateList = Internal::InlineVector<StyleCandidate, 4>;

// Hashes an object by its address, for the engine's identity-keyed tables.
struct ObjectIdentityHash {
    std::size_t operator()(const void* object) const noexcept { return static_cast<std::size_t>(HashPointer(object)); }
};

// The per-window engine that turns style sheets and control themes into value
// frames on the controls of one window. It never writes a property value
// itself: everything a rule or theme sets reaches the control's store as a
// frame at the ControlTheme, Style or Trigger source. UI thread only; no locks.
class StyleEngine {
public:
    explicit StyleEngine(IVisualRoot& root);
    StyleEngine(const StyleEngine&) = delete;
    StyleEngine& operator=(const StyleEngine&) = delete;
    // Abandons every frame; opens no transaction.
    ~StyleEngine();

    static std::unique_ptr<StyleEngine> Create(IVisualRoot& root);
    // AbandonAll, then frees the engine.
    static void Destroy(std::unique_ptr<StyleEngine>& engine) noexcept;

    IVisualRoot& GetRoot() const noexcept { return *m_root; }
    StyleTargetState* FindState(const Control& target) noexcept;
    std::size_t GetTargetCount() const noexcept { return m_targets.size(); }

    // ---- Applying styles and control themes ----
    void ApplyStyles(Control& target, bool rebuild);
    StyleCandidateList CollectCandidates(Control& target, const std::shared_ptr<ControlTheme>& theme);
    void CollectSheetCandidates(StyleSheet& sheet, Control& target, std::uint32_t depth, std::uint32_t chainIndex,
        bool fromTheme, StyleCandidateList& list);
    void CollectThemeChainCandidates(const std::shared_ptr<ControlTheme>& theme, Control& target, std::uint32_t depth,
        StyleCandidateList& list);
    void UpdateResourceSubscription(Control& target, StyleTargetState& state, const std::shared_ptr<ControlTheme>& theme);
    void RemoveTarget(Control& target, bool full);
    void DetachAll();
    void AbandonAll() noexcept;

    // ---- Style frames ----
    ValueFrame BuildRuleFrame(Control& target, const StyleRule& rule, std::uint32_t depth, std::uint32_t chainIndex);
    ValueFrame BuildControlThemeFrame(Control& target, ControlTheme& theme);
    void AppendSetterDeclaration(Control& target, const StyleSetter& setter, ValueFrame& frame, ValueSource source,
        const PropertyStore::PrecedenceKey& origin);
    void EvaluateRuleFrame(Control& target, StyleRuleFrame& ruleFrame);
    void DeactivateRuleFrame(Control& target, StyleRuleFrame& ruleFrame);
    void ApplyControlThemeFrame(Control& target, StyleTargetState& state);
    void CommitControlThemeFrame(StyleTargetState& state, FrameHandle& newHandle, std::shared_ptr<ControlTheme> theme);
    void RefreshResourceValues(Control& target, bool allResources, std::span<const ResourceKey<>> changedKeys);
    void CollectResourceUpdates(Control& target, std::span<const StyleSetter> setters, FrameHandle& handle,
        bool allResources, std::span<const ResourceKey<>> changedKeys, std::vector<ManagedFrameUpdate>& updates);
    void DetachTargetFrames(Control& target, StyleTargetState& state);
    static void AbandonTargetFrames(StyleTargetState& state) noexcept;

    // ---- Triggers, dependencies and update batches ----
    void RegisterDependencies(Control& target, StyleTargetState& state);
    void RegisterPropertyDependency(Control& target, StyleTargetState& state, PropertyObject& source,
        const PropertyBase* property, std::uint8_t flag, const StyleRule& rule);
    void RegisterClassDependency(Control& target, StyleTargetState& state, Control& source, StyleDependencyKind kind,
        StringInternerId name, const StyleRule& rule);
    void UnregisterDependencies(Control& target, StyleTargetState& state);
    void OnStyleStateChanged(Control& control, StyleStateChange change);
    void OnPropertyChanged(Control& target, PropertyObject& source, const PropertyBase* property, std::uint8_t flag);
    void OnResourcesChanged(Control& target, const ResourceChangedEventArgs& args);
    void QueueRestyle(Control& target, bool rebuild);
    void QueueRuleReevaluation(Control& target, const StyleRule& rule);
    void ProcessPending();
    void ReevaluateRules(Control& target, std::span<const StyleRule* const> rules);
    void BeginBatch();
    void EndBatch();
    bool IsEvaluating() const noexcept { return m_evaluationDepth > 0; }
    bool IsWithdrawing() const noexcept { return m_withdrawalDepth > 0; }

    // For a queued target removal, which runs with both depths raised.
    class WithdrawalScope;

    // While a flush of the style queue runs, each inheritance ancestor's
    // control theme is resolved once for all the targets below it. Any style
    // request or detachment meanwhile forgets what was resolved.
    class AncestorThemeReuseScope;
    void ForgetAncestorThemes() noexcept
    {
        // Called on every style request: an empty table costs nothing to keep.
        if (!m_ancestorThemes.empty())
            m_ancestorThemes.clear();
    }

private:
    using TargetTable = std::unordered_map<Control*, std::unique_ptr<StyleTargetState>, ObjectIdentityHash>;

    // An inheritance ancestor's control theme; null for one that is no control.
    struct AncestorTheme {
        bool isControl = false;
        std::shared_ptr<ControlTheme> theme;
    };
    AncestorTheme ResolveAncestorTheme(StyledObject& scope);

    bool Serves(const Control& target) const;
    static void SealApplicableTheme(ControlTheme& theme, const Control& target);
    void RebuildRuleFrames(Control& target, StyleTargetState& state);
    void DropStateQuietly(Control& target) noexcept;
    void ReconcileRuleFrames(Control& target, StyleTargetState& state, const StyleCandidateList& candidates);
    void DetachHandleAlone(Control& target, FrameHandle& handle);
    void WithdrawUncommittedThemeFrame(Control& target, StyleTargetState& state, FrameHandle& newHandle) noexcept;
    void ForgetPendingWork(Control& target) noexcept;
    // Triggers: defined with the other trigger operations.
    void QueueDependentsOfStateChange(Control& control, StyleStateChange change);
    PendingStyleWork& FindOrCreatePendingWork(Control& target);
    bool IsIdle() const noexcept;
    void ProcessPendingIfIdle();

    IVisualRoot* m_root;
    TargetTable m_targets;
    // The targets whose class or pseudo-class entries watch one control, as
    // (target, entry index) in order of registration. A dropped pair leaves a
    // gap (null target) until gaps outnumber the pairs in use, so that a
    // control watched by many targets (a shared ancestor) drops each in
    // constant time.
    struct ClassWatchers {
        std::vector<std::pair<Control*, std::size_t>> pairs;
        std::size_t live = 0;
    };
    void AddClassWatcher(Control& source, Control& target, std::size_t index, StyleDependencyEntry& entry);
    void DropClassWatcher(Control& target, std::size_t index, const StyleDependencyEntry& entry);
    void CompactClassWatchers(ClassWatchers& watchers);

    std::unordered_map<Control*, ClassWatchers, ObjectIdentityHash> m_reverseIndex;
    std::vector<Control*> m_pendingStack;
    std::unordered_map<Control*, PendingStyleWork, ObjectIdentityHash> m_pendingTable;
    bool m_draining = false;
    std::int32_t m_evaluationDepth = 0;
    std::int32_t m_withdrawalDepth = 0;
    std::int32_t m_batchDepth = 0;
    // Pooled: the table is filled and forgotten many times in a flush.
    std::pmr::unsynchronized_pool_resource m_ancestorThemePool;
    std::pmr::unordered_map<const StyledObject*, AncestorTheme, ObjectIdentityHash> m_ancestorThemes { &m_ancestorThemePool };
    std::int32_t m_ancestorThemeReuseDepth = 0;
};

class StyleEngine::AncestorThemeReuseScope {
public:
    explicit AncestorThemeReuseScope(StyleEngine& engine) noexcept : m_engine(&engine)
    {
        ++m_engine->m_ancestorThemeReuseDepth;
    }
    ~AncestorThemeReuseScope()
    {
        if (--m_engine->m_ancestorThemeReuseDepth == 0)
            m_engine->m_ancestorThemes.clear();
    }
    AncestorThemeReuseScope(const AncestorThemeReuseScope&) = delete;
    AncestorThemeReuseScope& operator=(const AncestorThemeReuseScope&) = delete;

private:
    StyleEngine* m_engine;
};

// Raises the evaluation and withdrawal depths for its lifetime.
class StyleEngine::WithdrawalScope {
public:
    explicit WithdrawalScope(StyleEngine& engine) noexcept : m_engine(&engine)
    {
        ++m_engine->m_evaluationDepth;
        ++m_engine->m_withdrawalDepth;
    }
    ~WithdrawalScope()
    {
        --m_engine->m_withdrawalDepth;
        --m_engine->m_evaluationDepth;
    }
    WithdrawalScope(const WithdrawalScope&) = delete;
    WithdrawalScope& operator=(const WithdrawalScope&) = delete;

private:
    StyleEngine* m_engine;
};

} // namespace Tovalin
