/*
 * Implements the header half shared by several control bases: storing the header and its template,
 * tracking the presenter that shows it, and keeping a header element as a logical child. A write
 * to Header is first checked by ValidatePropertyChange and then acted on in OnPropertyChanged,
 * where the element is adopted. When the base also has content, one element may serve as both, so
 * adoption and release take the content element into account.
 */
#include "tovalin/controls/HeaderedControl.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/content/HeaderedContentControl.h"
#include "tovalin/library/items/HeaderedSelectingItemsControl.h"
#include "tovalin/library/items/HeaderedSelectorItem.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <concepts>
#include <exception>
#include <utility>

namespace Tovalin {
namespace {

// Decides at compile time whether the base has a content element that the header could share.
template <class TBase>
constexpr bool HeaderedBaseHasContent = std::derived_from<TBase, ContentControl>;

} // namespace

template <class TBase>
HeaderedControl<TBase>::HeaderedControl(std::string_view ownerName)
    : m_ownerName(ownerName)
{
}

// The header is released only if it is still this control's logical child. An element that is also
// the content is left alone here, since the base, destroyed afterwards, still holds it as content.
template <class TBase>
HeaderedControl<TBase>::~HeaderedControl()
{
    m_headerPresenter.reset();
    try {
        const std::shared_ptr<Visual> element = GetHeaderElement();
        if (element != nullptr && element->GetLogicalParent() == this && element != GetContentElementIfAny())
            this->DetachLogicalChild(element.get());
    } catch (...) {
        // Nothing can report it from a destructor.
    }
}

// Header

template <class TBase>
void HeaderedControl<TBase>::SetHeader(ContentValue&& value)
{
    HeaderedControlSupport::SetHeader(*this, HeaderProperty(), std::move(value), m_ownerName);
}

template <class TBase>
ContentValue HeaderedControl<TBase>::GetHeader() const
{
    return HeaderedControlSupport::GetHeader(*this, HeaderProperty());
}

// Removes just the local value, so a header supplied by a style or binding can show through again.
template <class TBase>
void HeaderedControl<TBase>::ClearHeader()
{
    this->ClearValue(HeaderProperty(), ValueSource::Local);
}

template <class TBase>
void HeaderedControl<TBase>::SetHeaderTemplate(DataTemplateRef&& value)
{
    HeaderedControlSupport::SetHeaderTemplate(*this, HeaderTemplateProperty(), std::move(value));
}

template <class TBase>
DataTemplateRef HeaderedControl<TBase>::GetHeaderTemplate() const
{
    return HeaderedControlSupport::GetHeaderTemplate(*this, HeaderTemplateProperty());
}

template <class TBase>
void HeaderedControl<TBase>::ClearHeaderTemplate()
{
    this->ClearValue(HeaderTemplateProperty(), ValueSource::Local);
}

template <class TBase>
void HeaderedControl<TBase>::RefreshHeaderPresenter()
{
    VerifyOwnerThread(*this);
    // The presenter is held weakly: one that has already been destroyed fails to lock, and the
    // refresh does nothing.
    if (const std::shared_ptr<ContentPresenter> presenter = m_headerPresenter.lock())
        static_cast<IContentControl&>(*presenter).RefreshPresenter();
}

template <class TBase>
std::shared_ptr<Visual> HeaderedControl<TBase>::GetHeaderElement() const
{
    return HeaderedControlSupport::GetHeaderElement(*this, HeaderProperty());
}

template <class TBase>
std::shared_ptr<Visual> HeaderedControl<TBase>::GetContentElementIfAny() const
{
    // The branch has to be chosen at compile time, because a base without content need not have
    // GetContentElement at all.
    if constexpr (HeaderedBaseHasContent<TBase>)
        return this->GetContentElement();
    else
        return nullptr;
}

// False means the presenter is not the header's part and nothing was stored, which lets the caller
// treat it as unclaimed.
template <class TBase>
bool HeaderedControl<TBase>::RegisterHeaderPresenter(const std::shared_ptr<ContentPresenter>& presenter)
{
    if (!HeaderedControlSupport::IsHeaderPresenterPart(*this, presenter))
        return false;
    m_headerPresenter = presenter;
    return true;
}

// Change handling

template <class TBase>
bool HeaderedControl<TBase>::RequiresPreparedChange(const PropertyBase& property) const
{
    // Header is always included, and the base still decides for its own properties.
    return &property == &HeaderProperty() || TBase::RequiresPreparedChange(property);
}

// A style or binding writes "Header" without SetHeader; the same check
// refuses an element owned elsewhere before the value is stored.
template <class TBase>
void HeaderedControl<TBase>::ValidatePropertyChange(const PropertyChangedEventArgs& args)
{
    if (args.property != &HeaderProperty()) {
        TBase::ValidatePropertyChange(args);
        return;
    }
    HeaderedControlSupport::VerifyHeaderChange(*this, HeaderedControlSupport::HeaderElementIn(args.oldValue),
        HeaderedControlSupport::HeaderElementIn(args.newValue), m_ownerName);
}

template <class TBase>
void HeaderedControl<TBase>::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    if constexpr (HeaderedBaseHasContent<TBase>) {
        // A failing step does not stop the header's adoption: the change
        // completes and the first failure is reported.
        std::exception_ptr failure;
        // The base runs first, so content changes are settled before the header is looked at.
        Internal::CollectFirstException(failure, [&] { TBase::OnPropertyChanged(args); });
        if (args.property == &HeaderProperty()) {
            Internal::CollectFirstException(failure, [&] {
                // The content element is passed along so that replacing a header that is also the
                // content can be told apart from replacing an ordinary one.
                HeaderedControlSupport::OnHeaderChanged(*this, args, this->GetContentElement(), m_ownerName);
            });
        } else if (args.property == &TBase::ContentProperty()) {
            // An element that was header and content lost its parent with the content.
            Internal::CollectFirstException(
                failure, [&] { HeaderedControlSupport::AdoptHeader(*this, GetHeaderElement(), m_ownerName); });
        }
        // Rethrown only after both steps have had their turn, so the caller learns of the failure
        // with the header work already attempted.
        if (failure)
            std::rethrow_exception(failure);
    } else {
        // Without content there is no shared element to repair, and an exception from the base
        // leaves at once, skipping the header step.
        TBase::OnPropertyChanged(args);
        if (args.property == &HeaderProperty())
            HeaderedControlSupport::OnHeaderChanged(*this, args, nullptr, m_ownerName);
    }
}

// The member definitions live in this source, so each base used with HeaderedControl needs an
// instantiation here or its users fail to link.
template class HeaderedControl<ContentControl>;
template class HeaderedControl<SelectorItem>;
template class HeaderedControl<SelectingItemsControl>;

} // namespace Tovalin
