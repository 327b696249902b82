#include "tovalin/controls/ContentPresenter.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/IContentPresenterHost.h"

#include <utility>

namespace Tovalin {

namespace {


} // namespace

ContentPresenter::ContentPresenter() = default;
ContentPresenter::~ContentPresenter() = default;

const StyledProperty<ContentValue>& ContentPresenter::ContentProperty()
{
    static const auto& property = *StyledProperty<ContentValue>::Register<ContentPresenter>(
        "Content", StyledPropertyMetadata<ContentValue>(ContentValue {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<Thickness>& ContentPresenter::PaddingProperty()
{
    static const auto& property = *StyledProperty<Thickness>::Register<ContentPresenter>(
        "Padding", StyledPropertyMetadata<Thickness>(Thickness {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<DataTemplateRef>& ContentPresenter::ContentTemplateProperty()
{
    return ContentControl::ContentTemplateProperty();
}

void ContentPresenter::SetContent(ContentValue&& value) { SetValue(ContentProperty(), std::move(value)); }
ContentValue ContentPresenter::GetContent() const { return GetValue<ContentValue>(ContentProperty()); }
void ContentPresenter::ClearContent() { ClearValue(ContentProperty(), ValueSource::Local); }
void ContentPresenter::SetContentTemplate(DataTemplateRef&& value) { SetValue(ContentTemplateProperty(), std::move(value)); }
DataTemplateRef ContentPresenter::GetContentTemplate() const { return GetValue<DataTemplateRef>(ContentTemplateProperty()); }
void ContentPresenter::ClearContentTemplate() { ClearValue(ContentTemplateProperty(), ValueSource::Local); }
Thickness ContentPresenter::GetPadding() const { return GetValue<Thickness>(PaddingProperty()); }

void ContentPresenter::RefreshPresenter()
{
    InvalidateMeasure();
}

void ContentPresenter::OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent)
{
    Control::OnTemplatedParentChanged(oldParent, newParent);
    auto* host = dynamic_cast<IContentPresenterHost*>(newParent);
    if (host == nullptr)
        return;
    if (const std::shared_ptr<LogicalObject> self = weak_from_this().lock())
        host->RegisterContentPresenter(std::static_pointer_cast<ContentPresenter>(self));
}

} // namespace Tovalin
