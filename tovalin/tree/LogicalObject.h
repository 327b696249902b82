#pragma once

#include "tovalin/properties/StyledObject.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Tovalin {

// The element of the logical tree: a logical parent, the ordered children it
// owns, and the templated control whose template created it. Elements are
// owned by std::shared_ptr. Attachment to logical roots and routed events are
// not part of this class yet; GetDispatcher answers none until they are.
class LogicalObject : public StyledObject, public std::enable_shared_from_this<LogicalObject> {
public:
    using ChildList = std::vector<std::shared_ptr<LogicalObject>>;

    LogicalObject();
    ~LogicalObject() override;

    std::weak_ptr<PropertyObject> WeakSelf() override;
    const DispatcherHandle* GetDispatcher() const override;
    LogicalObject* GetLogicalParent() const override;
    LogicalObject* GetTemplatedParent() const override;
    Subscription SubscribeTemplatedParentChanged(NotifyCallback callback) override;

    // The children in order, or one shared empty list; no thread check.
    const ChildList& GetLogicalChildren() const noexcept;
    static bool IsLogicalAncestorOrSelf(const LogicalObject* ancestor, const LogicalObject* node);

    void AddLogicalChild(std::shared_ptr<LogicalObject> child);
    void InsertLogicalChild(std::size_t index, std::shared_ptr<LogicalObject> child);
    void RemoveLogicalChild(LogicalObject* child);

    void SetTemplatedParent(LogicalObject* control);

protected:
    virtual void OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent);

private:
    struct SparseState {
        LogicalObject* templatedParent = nullptr;
        std::unique_ptr<Signal<>> templatedParentChanged;
    };

    SparseState& GetOrCreateSparseState();
    ChildList& MutableChildren();
    void VerifyChildCanBeInserted(std::size_t index, const std::shared_ptr<LogicalObject>& child) const;

    LogicalObject* m_logicalParent = nullptr;
    // Copy-on-write, so a list handed out earlier never changes.
    std::shared_ptr<ChildList> m_children;
    std::unique_ptr<SparseState> m_sparseState;
};

} // namespace Tovalin
