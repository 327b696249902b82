/*
 * Holds one piece of content, keeps an element in it as a logical child, and feeds a presenter
 * that shows it. A content change is first validated against the tree rules and, once stored,
 * adopted by removing the old element and adding the new one. The presenter is either the
 * template's named part or an explicit one set by code; the explicit kind gets a logical parent
 * override and a frame of bindings from this control's properties. Those bindings must be dropped
 * while the presenter can still be reached, so replacing a presenter detaches them before
 * releasing it.
 */
#include "tovalin/controls/ContentControl.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/styling/TemplateBindingExpression.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {


// Null both when the box holds no ContentValue and when the content has no element, so callers
// need only one test.
std::shared_ptr<Visual> ElementIn(const ValueBox& value)
{
    const ContentValue* content = value.TryUnbox<ContentValue>();
    return content != nullptr ? content->GetElement() : nullptr;
}

// One presenter property fed from one property of the control.
FrameDeclaration DeclarePresenterBinding(ContentControl& control, const PropertyBase& presenterProperty,
    const PropertyBase& controlProperty)
{
    FrameDeclaration declaration;
    declaration.property = &presenterProperty;
    declaration.source = ValueSource::Template;
    declaration.kind = ValueKind::Template;
    declaration.mode = FrameDeclaration::ExpressionMode;
    // The value comes from an expression on the control's property, so the declaration carries a
    // binding instead of a fixed value.
    declaration.expression = TemplateBindingExpression::Create(control, controlProperty);
    return declaration;
}

void VerifyNoOtherLogicalParent(const LogicalObject& element, const LogicalObject& control)
{
    const LogicalObject* parent = element.GetLogicalParent();
    // This control is accepted as the parent, so content that is already its child passes.
    if (parent != nullptr && parent != &control)
        throw std::invalid_argument("ContentControl content already has a logical parent.");
}

} // namespace

ContentControl::ContentControl() = default;

ContentControl::~ContentControl()
{
    // Each teardown step has its own try block, so a failure in one does not keep the later ones
    // from running and no exception leaves the destructor.
    try {
        if (m_presenterBindings.IsAttached())
            m_presenterBindings.Detach();
    } catch (...) {
        m_presenterBindings.Reset();
    }
    if (m_explicitPresenter) {
        try {
            ReleaseExplicitPresenter();
        } catch (...) {
            m_presenter.reset();
            m_explicitPresenter = false;
        }
    }
    try {
        const std::shared_ptr<Visual> element = GetContentElement();
        // Detaches the element only if it is still this control's child; one that has since gone
        // to another parent is left alone.
        if (element != nullptr && element->GetLogicalParent() == this)
            DetachLogicalChild(element.get());
    } catch (...) {
        // Nothing can report it from a destructor.
    }
}

// Properties

const StyledProperty<ContentValue>& ContentControl::ContentProperty()
{
    static const auto& property = *StyledProperty<ContentValue>::Register<ContentControl>(
        "Content", StyledPropertyMetadata<ContentValue>(ContentValue {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<DataTemplateRef>& ContentControl::ContentTemplateProperty()
{
    // The presenter's owner entry is added in the same first call, so it is
    // complete before anyone uses the property.
    static const auto& property = [] () -> const StyledProperty<DataTemplateRef>& {
        // Registered here and shared with the presenter through AddOwner, so both types use one
        // property.
        const auto* registered = StyledProperty<DataTemplateRef>::Register<ContentControl>(
            "ContentTemplate", StyledPropertyMetadata<DataTemplateRef>(DataTemplateRef {}, MeasureAndRenderFlags));
        return *registered->AddOwner<ContentPresenter>();
    }();
    return property;
}

const StyledProperty<HorizontalContentAlignment>& ContentControl::HorizontalContentAlignmentProperty()
{
    return Control::HorizontalContentAlignmentProperty();
}

const StyledProperty<VerticalContentAlignment>& ContentControl::VerticalContentAlignmentProperty()
{
    return Control::VerticalContentAlignmentProperty();
}

const TemplatePartKey& ContentControl::ContentPresenterPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ContentPresenter>("PART_ContentPresenter", false);
    return key;
}

// Content

// Checked here as well as before the commit: a write from inside a change
// handler of this control is committed only after that handler, and its
// refusal belongs to this call.
void ContentControl::SetContent(ContentValue&& value)
{
    VerifyContentChange(GetContentElement(), value.GetElement());
    SetValue(ContentProperty(), std::move(value));
}

ContentValue ContentControl::GetContent() const { return GetValue<ContentValue>(ContentProperty()); }
void ContentControl::ClearContent() { ClearValue(ContentProperty(), ValueSource::Local); }
void ContentControl::SetContentTemplate(DataTemplateRef&& value) { SetValue(ContentTemplateProperty(), std::move(value)); }
DataTemplateRef ContentControl::GetContentTemplate() const { return GetValue<DataTemplateRef>(ContentTemplateProperty()); }
void ContentControl::ClearContentTemplate() { ClearValue(ContentTemplateProperty(), ValueSource::Local); }

void ContentControl::SetContentElement(std::shared_ptr<Visual> element)
{
    static_cast<IContentControl&>(*this).SetContent(ContentValue(std::move(element)));
}

std::shared_ptr<Visual> ContentControl::GetContentElement() const
{
    return GetContent().GetElement();
}

// Every rule the adoption would apply, tested before the value is stored, so a
// refused content changes nothing.
void ContentControl::VerifyContentChange(const std::shared_ptr<Visual>& oldElement, const std::shared_ptr<Visual>& newElement)
{
    // Setting the same element again moves nothing in the tree, so no rule needs testing.
    if (newElement == oldElement)
        return;
    if (newElement != nullptr) {
        VerifyOwnerThread(*newElement);
        VerifyNoOtherLogicalParent(*newElement, *this);
    }
    // Removing the old element changes both sides of the link, so the control and the element must
    // each allow a mutation. An old element that is no longer a child here will not be removed and
    // needs no test.
    if (oldElement != nullptr && oldElement->GetLogicalParent() == this) {
        LogicalObject::VerifyTreeMutationAllowed();
        oldElement->LogicalObject::VerifyTreeMutationAllowed();
    }
    if (newElement != nullptr)
        VerifyLogicalChildCanBeAdded(*newElement);
}

bool ContentControl::RequiresPreparedChange(const PropertyBase& property) const
{
    // Content joins whatever properties the base class already names.
    return &property == &ContentProperty() || TemplatedControl::RequiresPreparedChange(property);
}

// Content the control cannot adopt is refused before it is stored, whichever
// path writes it, so "Content" never names an element that is not this
// control's child.
void ContentControl::ValidatePropertyChange(const PropertyChangedEventArgs& args)
{
    if (args.property != &ContentProperty()) {
        TemplatedControl::ValidatePropertyChange(args);
        return;
    }
    VerifyContentChange(ElementIn(args.oldValue), ElementIn(args.newValue));
}

void ContentControl::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    // The base class sees the change first; the logical tree is updated after that.
    TemplatedControl::OnPropertyChanged(args);
    if (args.property == &ContentProperty())
        AdoptContent(args);
}

// A failing detach callback of the old element does not stop the new one's
// adoption: the change completes and the first failure is reported.
void ContentControl::AdoptContent(const PropertyChangedEventArgs& args)
{
    const std::shared_ptr<Visual> oldElement = ElementIn(args.oldValue);
    const std::shared_ptr<Visual> newElement = ElementIn(args.newValue);
    std::exception_ptr failure;
    // The parent is checked again because the old element may have left this control already, and
    // an unchanged element must not be removed.
    if (oldElement != nullptr && oldElement != newElement && oldElement->GetLogicalParent() == this)
        Internal::CollectFirstException(failure, [&] { RemoveLogicalChild(oldElement.get()); });
    if (newElement != nullptr) {
        Internal::CollectFirstException(failure, [&] {
            // Repeats the check made before the commit, since detach callbacks of the old element
            // have run in between and may have given the new one a parent.
            VerifyNoOtherLogicalParent(*newElement, *this);
            AddLogicalChild(newElement);
        });
    }
    // Reported only after both steps were tried. If removal and adoption both fail, the caller
    // gets the removal's exception.
    if (failure)
        std::rethrow_exception(failure);
}

Control::ControlThemeKey ContentControl::GetStyleKey() const
{
    VerifyOwnerThread(*this);
    // A derived control that does not override this is looked up under the ContentControl theme
    // key.
    return ControlThemeKey::ForType(typeid(ContentControl));
}

// Presenter

bool ContentControl::RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter)
{
    const std::shared_ptr<NameScope> scope = GetTemplateNameScope();
    if (scope == nullptr || presenter == nullptr)
        return false;
    const std::shared_ptr<ContentPresenter> part = TemplatePartKey::Find<ContentPresenter>(ContentPresenterPartKey(), *scope);
    // Only the presenter that the template's name scope holds under the part name is accepted;
    // another one, such as a presenter nested in the content, gets false.
    if (part != presenter)
        return false;
    // The template's part takes over from an explicit presenter. Bindings go first, because
    // releasing resets the pointer through which they are detached.
    if (m_explicitPresenter) {
        DropPresenterBindings();
        ReleaseExplicitPresenter();
    }
    m_presenter = presenter;
    return true;
}

std::shared_ptr<ContentPresenter> ContentControl::GetPresenter() const
{
    return m_presenter.lock();
}

void ContentControl::SetPresenter(std::shared_ptr<ContentPresenter>&& presenter)
{
    // Done while m_presenter still points at the old presenter, whose frame is the one to detach.
    // ActivatePresenterBindings would also throw if the old bindings were still attached.
    DropPresenterBindings();
    if (m_explicitPresenter)
        ReleaseExplicitPresenter();
    m_presenter = presenter;
    // Passing null leaves the control with no presenter and nothing to release later.
    m_explicitPresenter = presenter != nullptr;
    if (presenter == nullptr)
        return;
    // What a presenter of this control's own shows is this control's logical child.
    presenter->SetLogicalParentOverride(this);
    ActivatePresenterBindings(*presenter);
}

// The presenter goes back to placing what it shows under its own host.
void ContentControl::ReleaseExplicitPresenter()
{
    const std::shared_ptr<ContentPresenter> presenter = m_presenter.lock();
    // The control's own state is cleared before the presenter is called, so it no longer counts
    // the presenter as explicit even if that call throws.
    m_presenter.reset();
    m_explicitPresenter = false;
    // An override that now names another control belongs to that control and is kept.
    if (presenter != nullptr && presenter->GetLogicalParentOverride() == this)
        presenter->SetLogicalParentOverride(nullptr);
}

std::shared_ptr<ContentPresenter> ContentControl::AdoptOwnPresenter(bool asVisualChild)
{
    auto presenter = std::make_shared<ContentPresenter>();
    // The override and bindings are in place before the presenter joins the logical tree and, if
    // asked for, the visual tree.
    SetPresenter(std::shared_ptr<ContentPresenter>(presenter));
    AddLogicalChild(presenter);
    if (asVisualChild)
        AddVisualChild(presenter);
    return presenter;
}

void ContentControl::ReleaseOwnPresenter(std::shared_ptr<ContentPresenter>& presenter) noexcept
{
    try {
        // Bindings and override go before the presenter leaves the trees, the reverse of
        // AdoptOwnPresenter. The parent checks let this run on a presenter that was only partly
        // added or already removed.
        ResetPresenter();
        if (presenter != nullptr) {
            if (presenter->GetVisualParent() == this)
                RemoveVisualChild(presenter);
            if (presenter->GetLogicalParent() == this)
                RemoveLogicalChild(presenter.get());
        }
    } catch (...) {
        // Teardown goes on; the presenter is released below.
    }
    presenter.reset();
}

void ContentControl::ResetPresenter()
{
    if (m_presenterBindings.IsAttached())
        m_presenterBindings.Detach();
    if (m_explicitPresenter)
        ReleaseExplicitPresenter();
}

void ContentControl::RefreshPresenter()
{
    VerifyOwnerThread(*this);
    // Does nothing when no presenter is set or the last one has been destroyed.
    if (const std::shared_ptr<ContentPresenter> presenter = m_presenter.lock())
        static_cast<IContentControl&>(*presenter).RefreshPresenter();
}

void ContentControl::ActivatePresenterBindings(ContentPresenter& presenter)
{
    // One handle tracks one frame, so a second activation would lose the way to detach the first.
    if (m_presenterBindings.IsAttached())
        throw std::logic_error("Infrastructure content presenter bindings are already active.");
    ValueFrame frame;
    // The five bindings travel in one frame, so they are attached and detached together through a
    // single handle.
    frame.push_back(DeclarePresenterBinding(*this, ContentPresenter::ContentProperty(), ContentProperty()));
    frame.push_back(DeclarePresenterBinding(*this, ContentPresenter::ContentTemplateProperty(), ContentTemplateProperty()));
    frame.push_back(DeclarePresenterBinding(*this, ContentPresenter::PaddingProperty(), PaddingProperty()));
    frame.push_back(DeclarePresenterBinding(*this, Control::HorizontalContentAlignmentProperty(),
        Control::HorizontalContentAlignmentProperty()));
    frame.push_back(DeclarePresenterBinding(*this, Control::VerticalContentAlignmentProperty(),
        Control::VerticalContentAlignmentProperty()));
    presenter.AttachEngineFrameByValue(std::move(frame), m_presenterBindings);
}

void ContentControl::DropPresenterBindings()
{
    if (!m_presenterBindings.IsAttached())
        return;
    // With the presenter alive, it detaches the frame itself as a batch of one. When it is gone,
    // the handle is detached directly.
    if (const std::shared_ptr<ContentPresenter> presenter = m_presenter.lock()) {
        FrameHandle* handles[] = { &m_presenterBindings };
        presenter->DetachFrameBatch(handles);
        return;
    }
    m_presenterBindings.Detach();
}

} // namespace Tovalin
