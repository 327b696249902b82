/*
 * Keeps the logical-parent link of a header element in step with the header value stored on a
 * control. A write is vetted against the current header before the value enters the property; the
 * change handler then detaches the old element and adopts the new one. Adoption repeats the parent
 * check, because it can also be called by itself. No state is held here: it lives in the control's
 * properties and in the elements' parent links.
 */
#include "tovalin/controls/HeaderedControlSupport.h"

#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/Visual.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace Tovalin {
namespace {

void VerifyNoOtherHeaderParent(const LogicalObject& element, const LogicalObject& control, std::string_view ownerName)
{
    // The control itself passes as parent, so an element that is already its content can become
    // its header as well.
    const LogicalObject* parent = element.GetLogicalParent();
    if (parent != nullptr && parent != &control)
        throw std::invalid_argument(std::string(ownerName) + " header already has a logical parent.");
}

} // namespace

void HeaderedControlSupport::SetHeader(
    LogicalObject& control, const StyledProperty<ContentValue>& property, ContentValue&& value, std::string_view ownerName)
{
    // The check runs while the old header is still stored, so a refusal throws with the property
    // unchanged. It also has to read the element before the next line moves the value away.
    VerifyHeaderChange(control, GetHeaderElement(control, property), value.GetElement(), ownerName);
    control.SetValue(property, std::move(value));
}

void HeaderedControlSupport::VerifyHeaderChange(const LogicalObject& control, const std::shared_ptr<Visual>& oldElement,
    const std::shared_ptr<Visual>& newElement, std::string_view ownerName)
{
    // Clearing the header or storing the same element again brings in no new child, so no rule
    // applies.
    if (newElement == nullptr || newElement == oldElement)
        return;
    VerifyOwnerThread(*newElement);
    VerifyNoOtherHeaderParent(*newElement, control, ownerName);
    control.VerifyLogicalChildCanBeAdded(*newElement);
}

// A failing detach of the old header does not stop the new one's adoption:
// the change completes and the first failure is reported.
void HeaderedControlSupport::OnHeaderChanged(LogicalObject& control, const PropertyChangedEventArgs& args,
    const std::shared_ptr<Visual>& contentElement, std::string_view ownerName)
{
    const std::shared_ptr<Visual> oldElement = HeaderElementIn(args.oldValue);
    const std::shared_ptr<Visual> newElement = HeaderElementIn(args.newValue);
    // Replacing one text header with another gives null on both sides and ends here, with the
    // logical tree untouched.
    if (oldElement == newElement)
        return;
    std::exception_ptr failure;
    // The old element is detached only while it is still this control's child and is not its
    // content too. For example, if one element is both and the header is cleared, contentElement
    // equals oldElement and the link stays.
    if (oldElement != nullptr && oldElement->GetLogicalParent() == &control && oldElement != contentElement)
        Internal::CollectFirstException(failure, [&] { control.RemoveLogicalChild(oldElement.get()); });
    Internal::CollectFirstException(failure, [&] { AdoptHeader(control, newElement, ownerName); });
    if (failure)
        std::rethrow_exception(failure);
}

void HeaderedControlSupport::AdoptHeader(LogicalObject& control, const std::shared_ptr<Visual>& element, std::string_view ownerName)
{
    // An element that is already a child, for instance as the content, must not be added a second
    // time.
    if (element == nullptr || element->GetLogicalParent() == &control)
        return;
    VerifyNoOtherHeaderParent(*element, control, ownerName);
    control.AddLogicalChild(element);
}

std::shared_ptr<Visual> HeaderedControlSupport::GetHeaderElement(
    const LogicalObject& control, const StyledProperty<ContentValue>& property)
{
    return GetHeader(control, property).GetElement();
}

std::shared_ptr<Visual> HeaderedControlSupport::HeaderElementIn(const ValueBox& value)
{
    const ContentValue* header = value.TryUnbox<ContentValue>();
    return header != nullptr ? header->GetElement() : nullptr;
}

ContentValue HeaderedControlSupport::GetHeader(const LogicalObject& control, const StyledProperty<ContentValue>& property)
{
    return control.GetValue<ContentValue>(property);
}

DataTemplateRef HeaderedControlSupport::GetHeaderTemplate(
    const LogicalObject& control, const StyledProperty<DataTemplateRef>& property)
{
    return control.GetValue<DataTemplateRef>(property);
}

void HeaderedControlSupport::SetHeaderTemplate(
    LogicalObject& control, const StyledProperty<DataTemplateRef>& property, DataTemplateRef&& value)
{
    control.SetValue(property, std::move(value));
}

} // namespace Tovalin
