#pragma once

#include "tovalin/properties/PropertyObject.h"
#include "tovalin/tree/LogicalTreeChange.h"
#include "tovalin/tree/Visual.h"
#include "tovalin/tree/VisualTreeChange.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

// Replaces the single child of an element (a decorator's child, a presenter's
// content) as one step of a property commit: construction checks and
// prepares everything and reserves the owner and both children; Apply swaps
// the lists in without callbacks; Complete runs the callbacks; Cancel gives
// up before Apply.
class Visual::ChildReplacement final : public PropertyObject::PreparedEffectiveValueChange {
public:
    ChildReplacement(Visual& owner, std::shared_ptr<Visual> oldChild, std::shared_ptr<Visual> newChild);
    ChildReplacement(const ChildReplacement&) = delete;
    ChildReplacement& operator=(const ChildReplacement&) = delete;
    ~ChildReplacement() override;

    void Apply() override;
    void Cancel() override;
    void Complete() override;

private:
    void VerifyOwnerHoldsOnlyOldChild() const;
    void PrepareOldChild();
    void PrepareNewChild();
    void SetReserved(bool owner, bool children) noexcept;
    void LinkNewChild() noexcept;

    Visual* m_owner;
    std::shared_ptr<Visual> m_ownerReference;
    std::shared_ptr<Visual> m_oldChild;
    std::shared_ptr<Visual> m_newChild;
    std::shared_ptr<LogicalObject::ChildList> m_preparedLogicalChildren;
    std::shared_ptr<VisualChildrenSnapshot::State> m_preparedVisualChildren;
    LogicalTreeChange m_logicalChange;
    VisualTreeChange m_visualChange;
    std::uint64_t m_token = 0;
    bool m_prepared = false;
    bool m_applied = false;
};

} // namespace Tovalin
