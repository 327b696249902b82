#include "tovalin/library/items/HeaderedSelectorItem.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/HeaderedControlSupport.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <utility>

namespace Tovalin {
namespace {

// Derived tabs keep this name in the refusal, so a message names the rule's owner.
constexpr std::string_view HeaderedSelectorItemOwnerName = "HeaderedSelectorItem";

std::shared_ptr<Visual> HeaderedItemElementIn(const ValueBox& value)
{
    const ContentValue* header = value.TryUnbox<ContentValue>();
    return header != nullptr ? header->GetElement() : nullptr;
}

} // namespace

HeaderedSelectorItem::HeaderedSelectorItem() = default;

HeaderedSelectorItem::~HeaderedSelectorItem()
{
    m_headerPresenter.reset();
    try {
        const std::shared_ptr<Visual> element = GetHeaderElement();
        if (element != nullptr && element->GetLogicalParent() == this && element != GetContentElement())
            DetachLogicalChild(element.get());
    } catch (...) {
        // Nothing can report it from a destructor.
    }
}

const StyledProperty<ContentValue>& HeaderedSelectorItem::HeaderProperty() { return HeaderedControlSupport::HeaderProperty(); }

const StyledProperty<DataTemplateRef>& HeaderedSelectorItem::HeaderTemplateProperty()
{
    return HeaderedControlSupport::HeaderTemplateProperty();
}

const TemplatePartKey& HeaderedSelectorItem::HeaderPresenterPartKey() { return HeaderedControlSupport::HeaderPresenterPartKey(); }

// Header

void HeaderedSelectorItem::SetHeader(ContentValue&& value)
{
    HeaderedControlSupport::SetHeader(*this, HeaderProperty(), std::move(value), HeaderedSelectorItemOwnerName);
}

ContentValue HeaderedSelectorItem::GetHeader() const { return HeaderedControlSupport::GetHeader(*this, HeaderProperty()); }

void HeaderedSelectorItem::ClearHeader() { ClearValue(HeaderProperty(), ValueSource::Local); }

void HeaderedSelectorItem::SetHeaderTemplate(DataTemplateRef&& value)
{
    HeaderedControlSupport::SetHeaderTemplate(*this, HeaderTemplateProperty(), std::move(value));
}

DataTemplateRef HeaderedSelectorItem::GetHeaderTemplate() const
{
    return HeaderedControlSupport::GetHeaderTemplate(*this, HeaderTemplateProperty());
}

void HeaderedSelectorItem::ClearHeaderTemplate() { ClearValue(HeaderTemplateProperty(), ValueSource::Local); }

void HeaderedSelectorItem::RefreshHeaderPresenter()
{
    VerifyOwnerThread(*this);
    if (const std::shared_ptr<ContentPresenter> presenter = m_headerPresenter.lock())
        static_cast<IContentControl&>(*presenter).RefreshPresenter();
}

std::shared_ptr<Visual> HeaderedSelectorItem::GetHeaderElement() const
{
    return HeaderedControlSupport::GetHeaderElement(*this, HeaderProperty());
}

std::shared_ptr<ContentPresenter> HeaderedSelectorItem::GetHeaderPresenter() const { return m_headerPresenter.lock(); }

bool HeaderedSelectorItem::RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter)
{
    if (SelectorItem::RegisterContentPresenter(presenter))
        return true;
    if (!HeaderedControlSupport::IsHeaderPresenterPart(*this, presenter))
        return false;
    m_headerPresenter = presenter;
    return true;
}

// Change handling

bool HeaderedSelectorItem::RequiresPreparedChange(const PropertyBase& property) const
{
    return &property == &HeaderProperty() || SelectorItem::RequiresPreparedChange(property);
}

// A style or binding writes "Header" without SetHeader; the same check
// refuses an element owned elsewhere before the value is stored.
void HeaderedSelectorItem::ValidatePropertyChange(const PropertyChangedEventArgs& args)
{
    if (args.property != &HeaderProperty()) {
        SelectorItem::ValidatePropertyChange(args);
        return;
    }
    HeaderedControlSupport::VerifyHeaderChange(
        *this, HeaderedItemElementIn(args.oldValue), HeaderedItemElementIn(args.newValue), HeaderedSelectorItemOwnerName);
}

void HeaderedSelectorItem::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { SelectorItem::OnPropertyChanged(args); });
    if (args.property == &HeaderProperty()) {
        Internal::CollectFirstException(failure, [&] {
            HeaderedControlSupport::OnHeaderChanged(*this, args, GetContentElement(), HeaderedSelectorItemOwnerName);
        });
    } else if (args.property == &ContentProperty()) {
        // An element that was header and content lost its parent with the content.
        Internal::CollectFirstException(failure, [&] {
            HeaderedControlSupport::AdoptHeader(*this, GetHeaderElement(), HeaderedSelectorItemOwnerName);
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

void HeaderedSelectorItem::OnTemplateChanging()
{
    m_headerPresenter.reset();
    SelectorItem::OnTemplateChanging();
}

} // namespace Tovalin
