#include "tovalin/library/items/HeaderedSelectingItemsControl.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/HeaderedControlSupport.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <utility>

namespace Tovalin {
namespace {

constexpr std::string_view HeaderedSelectingItemsControlOwnerName = "HeaderedSelectingItemsControl";

std::shared_ptr<Visual> HeaderedSelectingElementIn(const ValueBox& value)
{
    const ContentValue* header = value.TryUnbox<ContentValue>();
    return header != nullptr ? header->GetElement() : nullptr;
}

} // namespace

HeaderedSelectingItemsControl::HeaderedSelectingItemsControl() = default;

HeaderedSelectingItemsControl::~HeaderedSelectingItemsControl()
{
    m_headerPresenter.reset();
    try {
        const std::shared_ptr<Visual> element = GetHeaderElement();
        if (element != nullptr && element->GetLogicalParent() == this)
            DetachLogicalChild(element.get());
    } catch (...) {
        // Nothing can report it from a destructor.
    }
}

const StyledProperty<ContentValue>& HeaderedSelectingItemsControl::HeaderProperty()
{
    return HeaderedControlSupport::HeaderProperty();
}

const StyledProperty<DataTemplateRef>& HeaderedSelectingItemsControl::HeaderTemplateProperty()
{
    return HeaderedControlSupport::HeaderTemplateProperty();
}

const TemplatePartKey& HeaderedSelectingItemsControl::HeaderPresenterPartKey()
{
    return HeaderedControlSupport::HeaderPresenterPartKey();
}

// Header

void HeaderedSelectingItemsControl::SetHeader(ContentValue&& value)
{
    HeaderedControlSupport::SetHeader(*this, HeaderProperty(), std::move(value), HeaderedSelectingItemsControlOwnerName);
}

ContentValue HeaderedSelectingItemsControl::GetHeader() const
{
    return HeaderedControlSupport::GetHeader(*this, HeaderProperty());
}

void HeaderedSelectingItemsControl::ClearHeader() { ClearValue(HeaderProperty(), ValueSource::Local); }

void HeaderedSelectingItemsControl::SetHeaderTemplate(DataTemplateRef&& value)
{
    HeaderedControlSupport::SetHeaderTemplate(*this, HeaderTemplateProperty(), std::move(value));
}

DataTemplateRef HeaderedSelectingItemsControl::GetHeaderTemplate() const
{
    return HeaderedControlSupport::GetHeaderTemplate(*this, HeaderTemplateProperty());
}

void HeaderedSelectingItemsControl::ClearHeaderTemplate() { ClearValue(HeaderTemplateProperty(), ValueSource::Local); }

void HeaderedSelectingItemsControl::RefreshHeaderPresenter()
{
    VerifyOwnerThread(*this);
    if (const std::shared_ptr<ContentPresenter> presenter = m_headerPresenter.lock())
        static_cast<IContentControl&>(*presenter).RefreshPresenter();
}

std::shared_ptr<Visual> HeaderedSelectingItemsControl::GetHeaderElement() const
{
    return HeaderedControlSupport::GetHeaderElement(*this, HeaderProperty());
}

std::shared_ptr<ContentPresenter> HeaderedSelectingItemsControl::GetHeaderPresenter() const
{
    return m_headerPresenter.lock();
}

bool HeaderedSelectingItemsControl::RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter)
{
    if (!HeaderedControlSupport::IsHeaderPresenterPart(*this, presenter))
        return false;
    m_headerPresenter = presenter;
    return true;
}

// Change handling

bool HeaderedSelectingItemsControl::RequiresPreparedChange(const PropertyBase& property) const
{
    return &property == &HeaderProperty() || SelectingItemsControl::RequiresPreparedChange(property);
}

// A style or binding writes "Header" without SetHeader; the same check
// refuses an element owned elsewhere before the value is stored.
void HeaderedSelectingItemsControl::ValidatePropertyChange(const PropertyChangedEventArgs& args)
{
    if (args.property != &HeaderProperty()) {
        SelectingItemsControl::ValidatePropertyChange(args);
        return;
    }
    HeaderedControlSupport::VerifyHeaderChange(*this, HeaderedSelectingElementIn(args.oldValue),
        HeaderedSelectingElementIn(args.newValue), HeaderedSelectingItemsControlOwnerName);
}

void HeaderedSelectingItemsControl::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    SelectingItemsControl::OnPropertyChanged(args);
    if (args.property == &HeaderProperty())
        HeaderedControlSupport::OnHeaderChanged(*this, args, nullptr, HeaderedSelectingItemsControlOwnerName);
}

void HeaderedSelectingItemsControl::OnTemplateChanging()
{
    m_headerPresenter.reset();
    SelectingItemsControl::OnTemplateChanging();
}

} // namespace Tovalin
