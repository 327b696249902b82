#include "tovalin/library/content/HeaderedContentControl.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/HeaderedControlSupport.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <utility>

namespace Tovalin {
namespace {

constexpr std::string_view HeaderedContentControlOwnerName = "HeaderedContentControl";

std::shared_ptr<Visual> HeaderedElementIn(const ValueBox& value)
{
    const ContentValue* header = value.TryUnbox<ContentValue>();
    return header != nullptr ? header->GetElement() : nullptr;
}

} // namespace

HeaderedContentControl::HeaderedContentControl() = default;

HeaderedContentControl::~HeaderedContentControl()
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

// Properties

const StyledProperty<ContentValue>& HeaderedContentControl::HeaderProperty()
{
    return HeaderedControlSupport::HeaderProperty();
}

const StyledProperty<DataTemplateRef>& HeaderedContentControl::HeaderTemplateProperty()
{
    return HeaderedControlSupport::HeaderTemplateProperty();
}

const TemplatePartKey& HeaderedContentControl::HeaderPresenterPartKey()
{
    return HeaderedControlSupport::HeaderPresenterPartKey();
}

StringInternerId HeaderedContentControl::HeaderPresenterPartName() { return HeaderPresenterPartKey().name; }

// Header

void HeaderedContentControl::SetHeader(ContentValue&& value)
{
    HeaderedControlSupport::SetHeader(*this, HeaderProperty(), std::move(value), HeaderedContentControlOwnerName);
}

ContentValue HeaderedContentControl::GetHeader() const
{
    return HeaderedControlSupport::GetHeader(*this, HeaderProperty());
}

void HeaderedContentControl::ClearHeader() { ClearValue(HeaderProperty(), ValueSource::Local); }

void HeaderedContentControl::SetHeaderTemplate(DataTemplateRef&& value)
{
    HeaderedControlSupport::SetHeaderTemplate(*this, HeaderTemplateProperty(), std::move(value));
}

DataTemplateRef HeaderedContentControl::GetHeaderTemplate() const
{
    return HeaderedControlSupport::GetHeaderTemplate(*this, HeaderTemplateProperty());
}

void HeaderedContentControl::ClearHeaderTemplate() { ClearValue(HeaderTemplateProperty(), ValueSource::Local); }

void HeaderedContentControl::RefreshHeaderPresenter()
{
    VerifyOwnerThread(*this);
    if (const std::shared_ptr<ContentPresenter> presenter = m_headerPresenter.lock())
        static_cast<IContentControl&>(*presenter).RefreshPresenter();
}

std::shared_ptr<Visual> HeaderedContentControl::GetHeaderElement() const
{
    return HeaderedControlSupport::GetHeaderElement(*this, HeaderProperty());
}

std::shared_ptr<ContentPresenter> HeaderedContentControl::GetHeaderPresenter() const { return m_headerPresenter.lock(); }

// Change handling

bool HeaderedContentControl::RequiresPreparedChange(const PropertyBase& property) const
{
    return &property == &HeaderProperty() || ContentControl::RequiresPreparedChange(property);
}

// A header the control cannot adopt is refused before it is stored, whichever
// path writes it, so "Header" never names an element another parent owns.
void HeaderedContentControl::ValidatePropertyChange(const PropertyChangedEventArgs& args)
{
    if (args.property != &HeaderProperty()) {
        ContentControl::ValidatePropertyChange(args);
        return;
    }
    HeaderedControlSupport::VerifyHeaderChange(
        *this, HeaderedElementIn(args.oldValue), HeaderedElementIn(args.newValue), HeaderedContentControlOwnerName);
}

void HeaderedContentControl::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { ContentControl::OnPropertyChanged(args); });
    if (args.property == &HeaderProperty()) {
        Internal::CollectFirstException(failure, [&] {
            HeaderedControlSupport::OnHeaderChanged(*this, args, GetContentElement(), HeaderedContentControlOwnerName);
        });
    } else if (args.property == &ContentProperty()) {
        // An element that was header and content lost its parent with the content.
        Internal::CollectFirstException(failure, [&] {
            HeaderedControlSupport::AdoptHeader(*this, GetHeaderElement(), HeaderedContentControlOwnerName);
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Presenter registration

bool HeaderedContentControl::RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter)
{
    if (ContentControl::RegisterContentPresenter(presenter))
        return true;
    if (!HeaderedControlSupport::IsHeaderPresenterPart(*this, presenter))
        return false;
    m_headerPresenter = presenter;
    return true;
}

} // namespace Tovalin
