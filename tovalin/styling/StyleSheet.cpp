/*
 * Keeps rules and their ids in two parallel vectors sorted by declaration order, and caches the
 * candidates for a control type on first request. Adding a rule assigns its order, drops that
 * cache and then signals the change, or marks it pending inside a batch. A deferred group reserves
 * a block of orders in the main sheet, fills its own sheet from that base, and is later prepared,
 * committed and announced in that order. Preparing does the work that can throw, which leaves the
 * commit to move the rules in.
 */
#include "tovalin/styling/StyleSheet.h"

#include "tovalin/controls/Control.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/styling/StyleRule.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace Tovalin {

namespace {

constexpr std::uint64_t StyleSheetLastOrder = std::numeric_limits<std::uint64_t>::max();
// The last order from which a whole deferred range still fits.
constexpr std::uint64_t StyleSheetLastReservableOrder = StyleSheetLastOrder - StyleSheet::DeferredOrderRangeSize;

[[noreturn]] void ThrowInconsistentDeferredOrder()
{
    throw std::logic_error("A deferred StyleSheet has inconsistent declaration order.");
}

} // namespace

StyleSheet::StyleSheet()
    : m_ownerThreadId(CurrentThreadId())
{
}

StyleSheet::~StyleSheet()
{
    m_changed.DisconnectAll();
}

StyleRuleId StyleSheet::AddRule(StyleRule rule)
{
    VerifyOwnerThread(*this);
    if (m_sealed)
        throw std::logic_error("A sealed StyleSheet is immutable.");
    if (m_lastDeclarationOrder == StyleSheetLastOrder)
        throw std::overflow_error("The StyleSheet declaration order is exhausted.");
    rule.m_declarationOrder = m_lastDeclarationOrder + 1;
    // Taken before the rule is stored; an id lost to a later failure stays used.
    const StyleRuleId id = Internal::TakeProcessStyleRuleId();

    m_rules.push_back(std::make_shared<const StyleRule>(std::move(rule)));
    // Ids pair with rules by index, so if the id cannot be appended the rule is taken out again to
    // keep both vectors the same length.
    try {
        m_ids.push_back(id);
    } catch (...) {
        m_rules.pop_back();
        throw;
    }
    // Advanced only once both appends have succeeded, so a failed add leaves its order free for
    // the next rule.
    m_lastDeclarationOrder = m_rules.back()->GetDeclarationOrder();
    // The cached candidates lack the new rule, so they go before handlers run and can ask for
    // them.
    m_typeIndex.clear();
    EmitOrDeferChange();
    return id;
}

void StyleSheet::BeginUpdate()
{
    VerifyOwnerThread(*this);
    ++m_updateDepth;
}

void StyleSheet::EndUpdate()
{
    VerifyOwnerThread(*this);
    if (m_updateDepth == 0)
        throw std::logic_error("StyleSheet::EndUpdate called without BeginUpdate.");
    // Batches nest, and only the outermost call emits: two BeginUpdate calls, three added rules
    // and two EndUpdate calls give one signal, at the second EndUpdate.
    if (--m_updateDepth != 0 || !m_changePending)
        return;
    // Cleared before emitting, so that a batch a handler opens and leaves open keeps its own
    // pending mark.
    m_changePending = false;
    m_changed.Emit();
}

void StyleSheet::NotifyChanged()
{
    EmitOrDeferChange();
}

void StyleSheet::EmitOrDeferChange()
{
    if (m_updateDepth > 0) {
        m_changePending = true;
        return;
    }
    m_changed.Emit();
}

Subscription StyleSheet::ConnectChanged(std::function<void()> handler)
{
    VerifyOwnerThread(*this);
    return m_changed.Connect(std::move(handler));
}

void StyleSheet::Seal()
{
    VerifyOwnerThread(*this);
    m_sealed = true;
}

bool StyleSheet::IsEmpty() const
{
    VerifyOwnerThread(*this);
    return m_rules.empty();
}

std::span<const SharedStyleRule> StyleSheet::GetRules() const
{
    VerifyOwnerThread(*this);
    return m_rules;
}

std::span<const StyleRuleId> StyleSheet::GetRuleIds() const
{
    VerifyOwnerThread(*this);
    return m_ids;
}

std::uint64_t StyleSheet::GetLastDeclarationOrder() const
{
    VerifyOwnerThread(*this);
    return m_lastDeclarationOrder;
}

const TypeRuleCandidates& StyleSheet::GetRulesForType(const Control& element)
{
    VerifyOwnerThread(*this);
    const std::type_index type(typeid(element));
    if (const auto found = m_typeIndex.find(type); found != m_typeIndex.end())
        return found->second;

    // The type tests run on this element only, so they must depend on the
    // type alone; Selector::OfType's do.
    TypeRuleCandidates candidates;
    for (const SharedStyleRule& rule : m_rules) {
        if (!rule || !rule->GetSelector().AcceptsType(element))
            continue;
        candidates.all.push_back(rule);
        const std::span<const StringInternerId> classes = rule->GetSelector().GetClasses();
        if (classes.empty())
            candidates.withoutClasses.push_back(rule);
        else
            candidates.byFirstClass[classes.front()].push_back(rule);
    }
    // References into an unordered_map survive later insertions, so caching another type does not
    // disturb a result already returned; clearing the index does.
    return m_typeIndex.emplace(type, std::move(candidates)).first->second;
}

std::uint64_t StyleSheet::ReserveDeferredOrderRange()
{
    VerifyOwnerThread(*this);
    if (m_sealed)
        throw std::logic_error("A sealed StyleSheet cannot reserve deferred style order.");
    if (m_lastDeclarationOrder > StyleSheetLastReservableOrder)
        throw std::overflow_error("The StyleSheet deferred declaration order is exhausted.");
    // With the last order at 5, this returns 5 and moves the last order to 0x100005. The group may
    // then use 6 to 0x100005, and the next rule added here gets 0x100006.
    const std::uint64_t base = m_lastDeclarationOrder;
    m_lastDeclarationOrder += DeferredOrderRangeSize;
    return base;
}

void StyleSheet::SetDeferredOrderBase(std::uint64_t base)
{
    VerifyOwnerThread(*this);
    // With rules already present, a lower base could give later rules smaller orders and break the
    // ascending order that the insertion search relies on.
    if (m_sealed || !m_rules.empty())
        throw std::logic_error("A deferred StyleSheet order base requires an empty mutable sheet.");
    m_lastDeclarationOrder = base;
}

void StyleSheet::CheckDeferredOrderRange(std::uint64_t base) const
{
    VerifyOwnerThread(*this);
    // The first test keeps the unsigned subtraction from wrapping. For base 5, a last order of 5
    // means that no order was used, and 0x100005 is the highest accepted.
    if (m_lastDeclarationOrder < base || m_lastDeclarationOrder - base > DeferredOrderRangeSize)
        throw std::overflow_error("A deferred theme group exceeded its reserved style order range.");
}

void StyleSheet::CheckDeferredGroupOrder(const StyleSheet& group) const
{
    if (group.m_rules.size() != group.m_ids.size())
        ThrowInconsistentDeferredOrder();
    // AddRule hands out orders from 1 up in a new sheet, so 0 lets the first rule pass.
    std::uint64_t previous = 0;
    for (const SharedStyleRule& rule : group.m_rules) {
        // A null rule cannot be spliced; treat it as the inconsistency it is.
        if (!rule || rule->GetDeclarationOrder() < previous)
            ThrowInconsistentDeferredOrder();
        previous = rule->GetDeclarationOrder();
    }
}

std::size_t StyleSheet::FindDeferredInsertionIndex(const StyleSheet& group) const
{
    const std::uint64_t first = group.m_rules.front()->GetDeclarationOrder();
    const std::uint64_t last = group.m_rules.back()->GetDeclarationOrder();
    // The binary search needs m_rules sorted by declaration order. If this sheet holds orders 1, 2
    // and 0x100003 and the group holds 3 and 4, the search stops at index 2.
    const auto position = std::partition_point(m_rules.begin(), m_rules.end(),
        [first](const SharedStyleRule& rule) { return rule->GetDeclarationOrder() < first; });
    const auto index = static_cast<std::size_t>(position - m_rules.begin());

    // The group must end before the next rule begins: in that example 4 is below 0x100003, so it
    // fits. A group that is already spliced in meets its own orders here and is refused.
    const bool reachesNext = index < m_rules.size() && last >= m_rules[index]->GetDeclarationOrder();
    const bool reachesPrevious = index > 0 && m_rules[index - 1]->GetDeclarationOrder() >= first;
    if (reachesNext || reachesPrevious)
        throw std::logic_error("Deferred StyleSheet declaration ranges overlap.");
    return index;
}

DeferredRuleInsertion StyleSheet::PrepareDeferredInsertion(const StyleSheet& group)
{
    VerifyOwnerThread(*this);
    VerifyOwnerThread(group);
    if (group.m_rules.empty())
        return {};
    CheckDeferredGroupOrder(group);

    DeferredRuleInsertion insertion;
    insertion.insertionIndex = FindDeferredInsertionIndex(group);
    // The shared pointers are copied, so the group's sheet keeps its rules.
    insertion.rules = group.m_rules;
    insertion.ids = group.m_ids;
    // Room for both now, so that the commit cannot fail.
    m_rules.reserve(m_rules.size() + insertion.rules.size());
    // Reserving leaves the contents alone but may move the storage, so spans taken earlier from
    // GetRules or GetRuleIds must not be used afterwards.
    m_ids.reserve(m_ids.size() + insertion.ids.size());
    return insertion;
}

// The index and the reserved room date from PrepareDeferredInsertion, so this sheet's rules must
// not change between the two calls. An exception here would end the process, because the function
// is noexcept.
void StyleSheet::CommitDeferredInsertion(DeferredRuleInsertion&& insertion) noexcept
{
    if (insertion.rules.empty())
        return;
    const auto index = static_cast<std::ptrdiff_t>(insertion.insertionIndex);
    m_rules.insert(m_rules.begin() + index, std::make_move_iterator(insertion.rules.begin()),
        std::make_move_iterator(insertion.rules.end()));
    // Uses the same index as the rules, which keeps each id beside its rule.
    m_ids.insert(m_ids.begin() + index, insertion.ids.begin(), insertion.ids.end());
    insertion.rules.clear();
    insertion.ids.clear();
    // Candidate lists built before the splice lack the group's rules.
    m_typeIndex.clear();
}

} // namespace Tovalin
