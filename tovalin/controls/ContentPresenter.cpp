/*
 * Shows the element held in its content as a visual child, with padding around it. A content
 * change swaps the visual child in OnPropertyChanged; layout and rendering then reach it through
 * GetPresentedChild, which yields it only while this presenter is its visual parent. When its
 * templated parent is a presenter host, the presenter registers itself there.
 */
#include "tovalin/controls/ContentPresenter.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/IContentPresenterHost.h"

#include <algorithm>
#include <utility>

namespace Tovalin {

namespace {

std::shared_ptr<Visual> ElementOfContent(const ValueBox& value)
{
    // Null both when the box holds another type and when the content has no element.
    const ContentValue* content = value.TryUnbox<ContentValue>();
    return content != nullptr ? content->GetElement() : nullptr;
}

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
    // Shares the content control's property object instead of registering one, so both classes use
    // the same key for the template.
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

std::shared_ptr<Visual> ContentPresenter::GetPresentedChild() const
{
    std::shared_ptr<Visual> element = GetContent().GetElement();
    // Holding an element as content does not mean showing it: it may sit under another visual
    // parent, and laying it out or drawing it from here would then interfere with that parent.
    if (element == nullptr || element->GetVisualParent() != this)
        return nullptr;
    return element;
}

void ContentPresenter::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    if (args.property != &ContentProperty())
        return;
    const std::shared_ptr<Visual> oldElement = ElementOfContent(args.oldValue);
    const std::shared_ptr<Visual> newElement = ElementOfContent(args.newValue);
    // Two content values can hold the same element; stopping here avoids detaching and attaching
    // it again.
    if (oldElement == newElement)
        return;
    // Removed only while it is still a child here, since another parent may have taken it over in
    // the meantime.
    if (oldElement != nullptr && oldElement->GetVisualParent() == this)
        RemoveVisualChild(oldElement);
    // An element that already has a visual parent is left there. It stays the content, but
    // GetPresentedChild returns null for it.
    if (newElement != nullptr && newElement->GetVisualParent() == nullptr)
        AddVisualChild(newElement);
}

Size ContentPresenter::MeasureOverride(Size constraint)
{
    const std::shared_ptr<Visual> element = GetPresentedChild();
    if (element == nullptr)
        return Size {};
    const Thickness padding = GetPadding();
    const double horizontal = padding.left + padding.right;
    const double vertical = padding.top + padding.bottom;
    element->Measure(
        Size { std::max(constraint.width - horizontal, 0.0), std::max(constraint.height - vertical, 0.0) });
    const Size desired = element->GetDesiredSize();
    // A child 40 wide with a padding of 5 on the left and right asks for 50.
    return Size { desired.width + horizontal, desired.height + vertical };
}

void ContentPresenter::ArrangeOverride(const Rect& finalRect)
{
    const std::shared_ptr<Visual> element = GetPresentedChild();
    if (element == nullptr)
        return;
    const Thickness padding = GetPadding();
    element->Arrange(Rect { finalRect.x + padding.left, finalRect.y + padding.top,
        std::max(finalRect.width - padding.left - padding.right, 0.0),
        std::max(finalRect.height - padding.top - padding.bottom, 0.0) });
}

void ContentPresenter::Render(DrawingContext& context)
{
    if (const std::shared_ptr<Visual> element = GetPresentedChild())
        Visual::RenderChild(*element, context);
}

void ContentPresenter::OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent)
{
    Control::OnTemplatedParentChanged(oldParent, newParent);
    // The cast also gives null for a null parent, so losing the templated parent ends here too.
    auto* host = dynamic_cast<IContentPresenterHost*>(newParent);
    if (host == nullptr)
        return;
    // The lock gives null when no shared_ptr owns the presenter, and registration is then skipped,
    // as the host needs a shared pointer.
    if (const std::shared_ptr<LogicalObject> self = weak_from_this().lock())
        host->RegisterContentPresenter(std::static_pointer_cast<ContentPresenter>(self));
}

} // namespace Tovalin
