#pragma once

#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/Visual.h"

#include <memory>
#include <stdexcept>

namespace Tovalin::Internal {

// The element an opening overlay or popup belongs to when the caller names
// none: its current owner while alive, its logical parent when that is a
// visual, its templated parent, a popup's placement target, else the window.
inline LogicalObject* ResolveOpeningOwner(LogicalObject* given, const LogicalObject& element, Visual* currentOwner,
    Visual* placementTarget, LogicalObject& window)
{
    if (given != nullptr)
        return given;
    if (currentOwner != nullptr)
        return currentOwner;
    if (auto* parent = dynamic_cast<Visual*>(element.GetLogicalParent()))
        return parent;
    if (LogicalObject* templatedParent = element.GetTemplatedParent())
        return templatedParent;
    if (placementTarget != nullptr)
        return placementTarget;
    return &window;
}

// An element opened without a logical root joins the owner's logical
// children, so that it inherits and resolves resources under its owner; one
// already in the tree must sit under that owner. T is Overlay or Popup.
template<class T>
void AdoptUnderOwner(T& element, LogicalObject* owner, const char* deadOwnerMessage, const char* wrongParentMessage)
{
    const std::shared_ptr<LogicalObject> liveOwner = owner != nullptr ? owner->weak_from_this().lock() : nullptr;
    if (liveOwner == nullptr)
        throw std::logic_error(deadOwnerMessage);
    if (!element.IsAttachedToLogicalRoot() && element.GetLogicalParent() == nullptr) {
        liveOwner->AddLogicalChild(element.shared_from_this());
        element.SetAdoptedLogicalParent(liveOwner);
        return;
    }
    if (element.GetLogicalParent() != owner)
        throw std::invalid_argument(wrongParentMessage);
}

// The record is cleared in any case; the child link only when it still holds.
template<class T>
void ReleaseAdoptedParent(T& element)
{
    const std::shared_ptr<LogicalObject> adopted = element.GetAdoptedLogicalParent();
    element.SetAdoptedLogicalParent({});
    if (adopted != nullptr && element.GetLogicalParent() == adopted.get())
        adopted->RemoveLogicalChild(&element);
}

} // namespace Tovalin::Internal
