#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/properties/DataTemplateRef.h"

#include <memory>
#include <string_view>

namespace Tovalin {

class ContentPresenter;
class LogicalObject;
class TemplatedControl;
class Visual;
struct TemplatePartKey;
struct PropertyChangedEventArgs;

// The header rules every headered control shares: a header element becomes a
// logical child of the control and may belong to no other parent. The owner
// name starts the refusal's message.
class HeaderedControlSupport {
public:
    HeaderedControlSupport() = delete;

    // The one "Header" and "HeaderTemplate" of every headered control. The
    // first owner is HeaderedContentControl; the first use of either adds
    // HeaderedItemsControl, HeaderedSelectingItemsControl and
    // HeaderedSelectorItem as further owners before the property is returned.
    static const StyledProperty<ContentValue>& HeaderProperty();
    static const StyledProperty<DataTemplateRef>& HeaderTemplateProperty();
    // "PART_HeaderPresenter", an optional content presenter.
    static const TemplatePartKey& HeaderPresenterPartKey();
    // Whether the presenter is the applied template's header presenter part.
    static bool IsHeaderPresenterPart(const TemplatedControl& control, const std::shared_ptr<ContentPresenter>& presenter);

    // Stores the value as the local header once VerifyHeaderChange accepts it.
    static void SetHeader(LogicalObject& control, const StyledProperty<ContentValue>& property, ContentValue&& value,
        std::string_view ownerName);
    // Every rule the adoption would apply, tested before a new header is
    // stored, whichever path writes it.
    static void VerifyHeaderChange(const LogicalObject& control, const std::shared_ptr<Visual>& oldElement,
        const std::shared_ptr<Visual>& newElement, std::string_view ownerName);
    // Moves the logical-child relation from the old header element to the
    // new one; an old header that is still the content stays.
    static void OnHeaderChanged(LogicalObject& control, const PropertyChangedEventArgs& args,
        const std::shared_ptr<Visual>& contentElement, std::string_view ownerName);
    static void AdoptHeader(LogicalObject& control, const std::shared_ptr<Visual>& element, std::string_view ownerName);
    static std::shared_ptr<Visual> GetHeaderElement(const LogicalObject& control, const StyledProperty<ContentValue>& property);
    // The element a boxed header value holds, else null.
    static std::shared_ptr<Visual> HeaderElementIn(const ValueBox& value);
    static ContentValue GetHeader(const LogicalObject& control, const StyledProperty<ContentValue>& property);
    static DataTemplateRef GetHeaderTemplate(const LogicalObject& control, const StyledProperty<DataTemplateRef>& property);
    static void SetHeaderTemplate(
        LogicalObject& control, const StyledProperty<DataTemplateRef>& property, DataTemplateRef&& value);
};

} // namespace Tovalin
