#pragma once

#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/StringInterner.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/styling/StyleRuleId.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Tovalin {

class Control;
class StyleRule;

using SharedStyleRule = std::shared_ptr<const StyleRule>;

// The rules of a sheet that can apply to one runtime type, in declaration
// order. Rules that require classes are filed under their first class only:
// Selector::Matches checks the others.
struct TypeRuleCandidates {
    std::vector<SharedStyleRule> all;
    std::vector<SharedStyleRule> withoutClasses;
    std::unordered_map<StringInternerId, std::vector<SharedStyleRule>> byFirstClass;
};

// A deferred group's rules, checked and ready to splice into the main sheet;
// committing it cannot fail.
struct DeferredRuleInsertion {
    std::uint64_t insertionIndex = 0;
    std::vector<SharedStyleRule> rules;
    std::vector<StyleRuleId> ids;

    bool IsEmpty() const noexcept { return rules.empty(); }
};

// An ordered store of style rules. Each added rule gets a process-wide id and
// the next declaration order, and becomes immutable and shared. Change
// notifications batch between BeginUpdate and EndUpdate. Belongs to the
// thread that created it.
class StyleSheet {
public:
    // The block of declaration orders a deferred theme group may use, so its
    // rules sort as if added when the group was registered.
    static constexpr std::uint64_t DeferredOrderRangeSize = 0x100000;

    StyleSheet();
    ~StyleSheet();
    StyleSheet(const StyleSheet&) = delete;
    StyleSheet& operator=(const StyleSheet&) = delete;

    StyleRuleId AddRule(StyleRule rule);

    void BeginUpdate();
    void EndUpdate();
    // Emits the changed signal now, or once at the end of the current batch.
    void NotifyChanged();
    Subscription ConnectChanged(std::function<void()> handler);

    // There is no unseal.
    void Seal();
    bool IsSealed() const noexcept { return m_sealed; }
    bool IsEmpty() const;

    std::span<const SharedStyleRule> GetRules() const;
    std::span<const StyleRuleId> GetRuleIds() const;
    std::uint64_t GetLastDeclarationOrder() const;

    // The candidates for the element's most-derived runtime type, built on
    // first use; valid until the next change of the rules.
    const TypeRuleCandidates& GetRulesForType(const Control& element);

    // Deferred theme groups: the main sheet reserves a range at registration;
    // the group's own sheet starts at its base; the group's rules are later
    // spliced in where the range sits.
    std::uint64_t ReserveDeferredOrderRange();
    void SetDeferredOrderBase(std::uint64_t base);
    void CheckDeferredOrderRange(std::uint64_t base) const;
    // Every check runs here and changes neither sheet, so a failing group
    // leaves the main sheet as it was.
    DeferredRuleInsertion PrepareDeferredInsertion(const StyleSheet& group);
    // Does not notify: the caller calls NotifyChanged when rules were inserted.
    void CommitDeferredInsertion(DeferredRuleInsertion&& insertion) noexcept;

    std::uint32_t GetOwnerThreadId() const noexcept { return m_ownerThreadId; }

private:
    void CheckDeferredGroupOrder(const StyleSheet& group) const;
    std::size_t FindDeferredInsertionIndex(const StyleSheet& group) const;
    void EmitOrDeferChange();

    std::vector<SharedStyleRule> m_rules;
    std::vector<StyleRuleId> m_ids;
    std::unordered_map<std::type_index, TypeRuleCandidates> m_typeIndex;
    Signal<> m_changed;
    std::uint64_t m_lastDeclarationOrder = 0;
    std::uint32_t m_updateDepth = 0;
    std::uint32_t m_ownerThreadId = 0;
    bool m_sealed = false;
    bool m_changePending = false;
};

} // namespace Tovalin
