#include "tovalin/tree/LogicalObject.h"

#include "tovalin/runtime/Dispatcher.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

const LogicalObject::ChildList& EmptyChildList()
{
    static const LogicalObject::ChildList empty;
    return empty;
}

} // namespace

LogicalObject::LogicalObject() = default;

LogicalObject::~LogicalObject()
{
    if (!IsOwnerThread(*this))
        std::terminate();
    // Children are released silently: no callbacks, no inheritance update.
    std::shared_ptr<ChildList> children = std::move(m_children);
    if (!children)
        return;
    for (const auto& child : *children) {
        if (child != nullptr && child->m_logicalParent == this)
            child->m_logicalParent = nullptr;
    }
}

std::weak_ptr<PropertyObject> LogicalObject::WeakSelf()
{
    return weak_from_this();
}

const DispatcherHandle* LogicalObject::GetDispatcher() const
{
    // Only logical roots know a dispatcher, and this form has none yet.
    return nullptr;
}

LogicalObject* LogicalObject::GetLogicalParent() const
{
    VerifyOwnerThread(*this);
    return m_logicalParent;
}

const LogicalObject::ChildList& LogicalObject::GetLogicalChildren() const noexcept
{
    return m_children ? *m_children : EmptyChildList();
}

bool LogicalObject::IsLogicalAncestorOrSelf(const LogicalObject* ancestor, const LogicalObject* node)
{
    for (const LogicalObject* current = node; current != nullptr; current = current->GetLogicalParent()) {
        if (current == ancestor)
            return true;
    }
    return false;
}

LogicalObject::ChildList& LogicalObject::MutableChildren()
{
    if (!m_children)
        m_children = std::make_shared<ChildList>();
    else if (m_children.use_count() > 1)
        m_children = std::make_shared<ChildList>(*m_children);
    return *m_children;
}

void LogicalObject::AddLogicalChild(std::shared_ptr<LogicalObject> child)
{
    InsertLogicalChild(GetLogicalChildren().size(), std::move(child));
}

void LogicalObject::VerifyChildCanBeInserted(std::size_t index, const std::shared_ptr<LogicalObject>& child) const
{
    VerifyOwnerThread(*this);
    if (child == nullptr)
        throw std::invalid_argument("Logical child cannot be null.");
    VerifyOwnerThread(*child);
    if (index > GetLogicalChildren().size())
        throw std::out_of_range("Logical child index is out of range.");
    if (IsLogicalAncestorOrSelf(child.get(), this))
        throw std::invalid_argument("Logical child would create a parent cycle.");
    if (child->m_logicalParent != nullptr && child->m_logicalParent != this)
        throw std::invalid_argument("Logical child already has a parent.");
}

void LogicalObject::InsertLogicalChild(std::size_t index, std::shared_ptr<LogicalObject> child)
{
    VerifyChildCanBeInserted(index, child);
    const ChildList& current = GetLogicalChildren();
    if (std::find(current.begin(), current.end(), child) != current.end())
        return;
    std::shared_ptr<PropertyObject> keepAlive = WeakSelf().lock();
    ValidateLogicalParent(*child, this);
    LogicalObject* adopted = child.get();
    ChildList& children = MutableChildren();
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    adopted->m_logicalParent = this;
    adopted->OnLogicalParentChanged(nullptr);
}

void LogicalObject::RemoveLogicalChild(LogicalObject* child)
{
    VerifyOwnerThread(*this);
    if (child == nullptr)
        return;
    VerifyOwnerThread(*child);
    const ChildList& current = GetLogicalChildren();
    auto found = std::find_if(current.begin(), current.end(), [child](const auto& entry) { return entry.get() == child; });
    if (found == current.end())
        return;
    std::shared_ptr<PropertyObject> keepParent = WeakSelf().lock();
    std::shared_ptr<LogicalObject> keepChild = *found;
    ChildList& children = MutableChildren();
    children.erase(std::find(children.begin(), children.end(), keepChild));
    if (child->m_logicalParent == this)
        child->m_logicalParent = nullptr;
    child->OnLogicalParentChanged(this);
}

// Templated parent

LogicalObject::SparseState& LogicalObject::GetOrCreateSparseState()
{
    if (!m_sparseState)
        m_sparseState = std::make_unique<SparseState>();
    return *m_sparseState;
}

LogicalObject* LogicalObject::GetTemplatedParent() const
{
    VerifyOwnerThread(*this);
    return m_sparseState ? m_sparseState->templatedParent : nullptr;
}

void LogicalObject::SetTemplatedParent(LogicalObject* control)
{
    VerifyOwnerThread(*this);
    LogicalObject* previous = m_sparseState ? m_sparseState->templatedParent : nullptr;
    if (previous == control)
        return;
    SparseState& state = GetOrCreateSparseState();
    state.templatedParent = control;
    std::exception_ptr failure;
    try {
        OnTemplatedParentChanged(previous, control);
    } catch (...) {
        failure = std::current_exception();
    }
    if (state.templatedParentChanged)
        state.templatedParentChanged->Emit();
    if (failure)
        std::rethrow_exception(failure);
}

void LogicalObject::OnTemplatedParentChanged(LogicalObject*, LogicalObject*)
{
}

Subscription LogicalObject::SubscribeTemplatedParentChanged(NotifyCallback callback)
{
    VerifyOwnerThread(*this);
    if (!callback)
        return {};
    SparseState& state = GetOrCreateSparseState();
    if (!state.templatedParentChanged)
        state.templatedParentChanged = std::make_unique<Signal<>>();
    return state.templatedParentChanged->Connect(std::move(callback));
}

} // namespace Tovalin
