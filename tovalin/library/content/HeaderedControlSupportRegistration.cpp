/*
 * Creates the Header and HeaderTemplate properties and recognises the template part that shows the
 * header. Each property is registered once for HeaderedContentControl and then shared with three
 * further owners, so all four families use the same property object and can compare it by address.
 */
#include "tovalin/controls/HeaderedControlSupport.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/TemplatePartKey.h"

#include "tovalin/library/content/HeaderedContentControl.h"
#include "tovalin/library/items/HeaderedItemsControl.h"
#include "tovalin/library/items/HeaderedSelectingItemsControl.h"
#include "tovalin/library/items/HeaderedSelectorItem.h"

#include "tovalin/tree/NameScope.h"

#include <utility>

namespace Tovalin {
namespace {

// Every owner is added in the first call, before the property can be used,
// so none of AddOwner's refusals (sealed, repeated owner) can occur.
template <class T>
const StyledProperty<T>& RegisterHeaderedProperty(const char* simpleName, T defaultValue)
{
    const auto* registered = StyledProperty<T>::template Register<HeaderedContentControl>(
        simpleName, StyledPropertyMetadata<T>(std::move(defaultValue), MeasureAndRenderFlags));
    registered->template AddOwner<HeaderedItemsControl>();
    registered->template AddOwner<HeaderedSelectingItemsControl>();
    registered->template AddOwner<HeaderedSelectorItem>();
    return *registered;
}

} // namespace

// The static makes registration and owner adding happen together on the first call; later calls
// just return the same reference.
const StyledProperty<ContentValue>& HeaderedControlSupport::HeaderProperty()
{
    static const auto& property = RegisterHeaderedProperty<ContentValue>("Header", ContentValue {});
    return property;
}

const StyledProperty<DataTemplateRef>& HeaderedControlSupport::HeaderTemplateProperty()
{
    static const auto& property = RegisterHeaderedProperty<DataTemplateRef>("HeaderTemplate", DataTemplateRef {});
    return property;
}

const TemplatePartKey& HeaderedControlSupport::HeaderPresenterPartKey()
{
    // The part is optional, so a template without a header presenter is accepted.
    static const TemplatePartKey key = TemplatePartKey::Make<ContentPresenter>("PART_HeaderPresenter", false);
    return key;
}

bool HeaderedControlSupport::IsHeaderPresenterPart(
    const TemplatedControl& control, const std::shared_ptr<ContentPresenter>& presenter)
{
    const std::shared_ptr<NameScope> scope = control.GetTemplateNameScope();
    // The null test on the presenter matters: a template without the part makes the lookup below
    // return null, which would otherwise equal a null presenter and report a match.
    if (scope == nullptr || presenter == nullptr)
        return false;
    // Compares the object and not just the name, so a presenter from another template does not
    // qualify.
    return TemplatePartKey::Find<ContentPresenter>(HeaderPresenterPartKey(), *scope) == presenter;
}

} // namespace Tovalin
