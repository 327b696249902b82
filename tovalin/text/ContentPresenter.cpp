/*
 * Keeps one record, m_content, holding the presented child together with what must be undone when
 * it leaves. Changes set m_contentDirty, and BuildPendingContent, called from layout and
 * rendering, then updates the text in place, recycles the template instance, or creates a new
 * record and swaps it in. A record is created without touching the current one. Subscriptions to
 * the logical parent target, the theme and the application scope trigger further rebuilds. Content
 * leaves by three routes: DetachOldContent reports failures, ResetContent recovers from them, and
 * ReleaseContent works silently during teardown.
 */
#include "tovalin/text/ContentPresenter.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/IContentPresenterHost.h"
#include "tovalin/text/AccessText.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/properties/DataTemplateResolution.h"
#include "tovalin/runtime/DemangledTypeName.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/text/TextBlock.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tovalin {

namespace {

constexpr const char* ContentPresenterVisualParentMessage = "ContentPresenter content already has a visual parent.";
constexpr const char* ContentPresenterInheritanceOverrideMessage
    = "ContentPresenter content already has an inheritance-parent override.";
constexpr const char* ContentPresenterGeneratedParentMessage
    = "ContentPresenter generated content already has a logical parent.";
constexpr const char* ContentPresenterDetachedRootMessage = "DataTemplate root must be detached when built.";

// A difference of sizes as a constraint: never negative, NaN as 0.
double ContentPresenterNonNegative(double value)
{
    // The comparison is false for NaN, which is how NaN becomes 0. A width of 10 less a padding of
    // 16 gives -6 and so 0, while an infinite constraint stays infinite.
    return value > 0.0 ? value : 0.0;
}

// The null test must come first, because typeid on a dereferenced null pointer throws
// std::bad_typeid. For a real object the name is that of its dynamic type, not LogicalObject.
std::string ContentPresenterTypeName(const LogicalObject* object)
{
    return object != nullptr ? DemangledTypeName(typeid(*object)) : std::string("null");
}

// Only a context that holds text lets a text child be reused: any other
// context was set for something the new text must replace.
bool ContentPresenterHoldsText(const DataContextValue& context)
{
    if (context.value == nullptr)
        return false;
    if (context.value->TryUnbox<std::string>() != nullptr)
        return true;
    // Text may also be held through a shared pointer; an empty pointer does not count as text.
    const auto* shared = context.value->TryUnbox<std::shared_ptr<std::string>>();
    return shared != nullptr && *shared != nullptr;
}

// Child length along one axis: the whole inner length when stretched or when
// the child asks for nothing, else what it asks up to the inner length.
double ContentPresenterChildLength(double inner, double desired, bool stretch)
{
    // The negated comparison also catches NaN. With an inner length of 100, a desired 30 gives 30,
    // a desired 140 gives 100, and a desired 0 gives 100.
    if (stretch || !(desired > 0.0))
        return inner;
    return desired < inner ? desired : inner;
}

// Places a child of the given length inside the inner span. With origin 10, inner 100 and length
// 40, alignment 1 gives 40, alignment 2 gives 70 and any other value gives 10. A stretched child
// fills the span, so the origin is right for it too.
double ContentPresenterChildOffset(double origin, double inner, double length, std::int32_t alignment)
{
    switch (alignment) {
    case 1:
        return origin + (inner - length) * 0.5;
    case 2:
        return origin + inner - length;
    default:
        return origin;
    }
}

} // namespace

ContentPresenter::ContentPresenter()
{
    // The hook is a static function taking a LogicalObject, so RunTemplatedParentReleasedHook has
    // to cast back to this class before it can reach OnTemplatedParentReleased.
    SetTemplatedParentDetachedHook(&ContentPresenter::RunTemplatedParentReleasedHook);
}

ContentPresenter::~ContentPresenter()
{
    // The subscriptions go first because their callbacks capture a raw this pointer and must not
    // fire while the content is being released.
    m_hostSubscription.Reset();
    m_themeSubscription.Reset();
    m_scopeSubscription.Reset();
    m_logicalParentOverride = nullptr;
    ReleaseContent();
}

// Properties

const StyledProperty<ContentValue>& ContentPresenter::ContentProperty()
{
    // The descriptor is registered once, on first use, and the same object is returned from then
    // on. OnPropertyChanged relies on this, since it tells properties apart by address.
    static const auto& property = *StyledProperty<ContentValue>::Register<ContentPresenter>(
        "Content", StyledPropertyMetadata<ContentValue>(ContentValue {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<DataTemplateRef>& ContentPresenter::ContentTemplateProperty()
{
    return ContentControl::ContentTemplateProperty();
}

const StyledProperty<Thickness>& ContentPresenter::PaddingProperty()
{
    static const auto& property = *StyledProperty<Thickness>::Register<ContentPresenter>(
        "Padding", StyledPropertyMetadata<Thickness>(Thickness {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<TextWrapping>& ContentPresenter::TextWrappingProperty()
{
    static const auto& property = *StyledProperty<TextWrapping>::Register<ContentPresenter>(
        "TextWrapping", StyledPropertyMetadata<TextWrapping>(TextWrapping::NoWrap, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<bool>& ContentPresenter::RecognizesAccessKeyProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<ContentPresenter>(
        "RecognizesAccessKey", StyledPropertyMetadata<bool>(false, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<HorizontalContentAlignment>& ContentPresenter::HorizontalContentAlignmentProperty()
{
    return Control::HorizontalContentAlignmentProperty();
}

const StyledProperty<VerticalContentAlignment>& ContentPresenter::VerticalContentAlignmentProperty()
{
    return Control::VerticalContentAlignmentProperty();
}

// IContentControl and accessors

void ContentPresenter::SetContent(ContentValue&& value)
{
    // The check runs before the value is stored, so a rejected element leaves the current content
    // as it was. An element already under this presenter is accepted, which lets the same content
    // be set again. The reference points into value and must not be used after the move below.
    const std::shared_ptr<Visual>& element = value.GetElement();
    if (element != nullptr && element->GetVisualParent() != nullptr && element->GetVisualParent() != this)
        throw std::invalid_argument(ContentPresenterVisualParentMessage);
    SetValue(ContentProperty(), std::move(value));
}

ContentValue ContentPresenter::GetContent() const { return GetValue<ContentValue>(ContentProperty()); }
// Clears the local value, not values from other sources, so the property may still yield content
// afterwards.
void ContentPresenter::ClearContent() { ClearValue(ContentProperty(), ValueSource::Local); }
void ContentPresenter::SetContentTemplate(DataTemplateRef&& value) { SetValue(ContentTemplateProperty(), std::move(value)); }
DataTemplateRef ContentPresenter::GetContentTemplate() const { return GetValue<DataTemplateRef>(ContentTemplateProperty()); }
void ContentPresenter::ClearContentTemplate() { ClearValue(ContentTemplateProperty(), ValueSource::Local); }
Thickness ContentPresenter::GetPadding() const { return GetValue<Thickness>(PaddingProperty()); }
void ContentPresenter::SetPadding(const Thickness& value) { SetValue(PaddingProperty(), value); }
TextWrapping ContentPresenter::GetTextWrapping() const { return GetValue<TextWrapping>(TextWrappingProperty()); }
void ContentPresenter::SetTextWrapping(TextWrapping value) { SetValue(TextWrappingProperty(), value); }
bool ContentPresenter::GetRecognizesAccessKey() const { return GetValue<bool>(RecognizesAccessKeyProperty()); }
void ContentPresenter::SetRecognizesAccessKey(bool value) { SetValue(RecognizesAccessKeyProperty(), value); }

// Asks for a rebuild at the next pass instead of building here. Content already marked needs no
// second mark, so repeated calls before that pass do nothing more.
void ContentPresenter::RefreshPresenter()
{
    VerifyOwnerThread(*this);
    if (m_contentDirty)
        return;
    m_contentDirty = true;
    InvalidateMeasure();
}

// Does not build pending content, so while the content is marked dirty this is still the child of
// the last successful build, or empty.
std::shared_ptr<Visual> ContentPresenter::GetPresentedChild() const
{
    return m_content.child;
}

// Picks the logical parent for the content: the override first, then the host control, then the
// presenter itself. The result is therefore never null, which InstallContent needs when it adds an
// adopted child. The template lookup starts from the same object.
LogicalObject* ContentPresenter::GetLogicalParentTarget()
{
    if (m_logicalParentOverride != nullptr)
        return m_logicalParentOverride;
    if (m_hostControl != nullptr)
        return m_hostControl;
    return this;
}

void ContentPresenter::MarkContentDirty()
{
    m_contentDirty = true;
}

// Reactions

void ContentPresenter::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    // Padding and the alignments are left out because they change where the child goes, not which
    // child is shown.
    if (property != &ContentProperty() && property != &ContentTemplateProperty() && property != &TextWrappingProperty()
        && property != &RecognizesAccessKeyProperty())
        return;
    m_contentDirty = true;
    if (property == &ContentProperty()) {
        // Removing or placing an element cannot wait for layout: the element
        // must leave or join this presenter's children with the change.
        const ContentValue* content = args.newValue.TryUnbox<ContentValue>();
        // A new value that is not a ContentValue counts as removal. Text and other data wait for
        // the next pass. If this change arrives during a build, BuildPendingContent returns at
        // once and the mark set above stays for the next pass.
        if (content == nullptr || content->IsEmpty() || content->GetElement() != nullptr)
            BuildPendingContent();
    }
    InvalidateMeasure();
}

void ContentPresenter::OnDataTemplatesChanged()
{
    Control::OnDataTemplatesChanged();
    // The content is the same, but another template may now match it.
    m_contentDirty = true;
    InvalidateMeasure();
}

void ContentPresenter::OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args)
{
    Control::OnAttachedToVisualTree(args);
    // Whether the presenter listens to the theme itself depends on attachment, so attaching and
    // detaching both renew the subscriptions.
    RefreshTemplateSubscriptions();
}

void ContentPresenter::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    Control::OnDetachedFromVisualTree(args);
    RefreshTemplateSubscriptions();
}

// Control's handling runs too: it keeps the style state and the peer in step
// with the templated parent.
void ContentPresenter::OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent)
{
    Control::OnTemplatedParentChanged(oldParent, newParent);
    if (newParent != nullptr) {
        // The old host is dropped before the new one is asked, so a new parent that is no host, or
        // that refuses the presenter, leaves none behind.
        ForgetHost();
        auto* host = dynamic_cast<IContentPresenterHost*>(newParent);
        // The lock yields null when no shared pointer owns the presenter. It then cannot be
        // registered and goes without a host.
        const std::shared_ptr<LogicalObject> self = weak_from_this().lock();
        if (host != nullptr && self != nullptr
            && host->RegisterContentPresenter(std::static_pointer_cast<ContentPresenter>(self))) {
            m_host = host;
            // A host that is not a TemplatedControl leaves this null, and GetLogicalParentTarget
            // then falls back to the presenter itself unless an override is set.
            m_hostControl = dynamic_cast<TemplatedControl*>(newParent);
        }
        RefreshTemplateSubscriptions();
        // Content that is already presented follows the new target at once instead of waiting for
        // a rebuild.
        if (m_content.logicalParent != nullptr)
            MoveContentLogicalParent(m_content.logicalParent, GetLogicalParentTarget());
        return;
    }
    m_hostSubscription.Reset();
    // The failure is held back so that the host and override pointers are cleared even when
    // removing the content throws; they are not owned and must not outlive this change of parent.
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { ClearPresentedContent(); });
    ForgetHost();
    m_logicalParentOverride = nullptr;
    m_contentDirty = true;
    if (failure)
        std::rethrow_exception(failure);
}

void ContentPresenter::RunTemplatedParentReleasedHook(LogicalObject& element, LogicalObject&, TemplatedParentBinding&)
{
    // The cast is valid because this hook is set in the ContentPresenter constructor, so the
    // element is a ContentPresenter.
    static_cast<ContentPresenter&>(element).OnTemplatedParentReleased();
}

// The counterpart of the null branch in OnTemplatedParentChanged for a parent that is being
// released. It uses ReleaseContent, which avoids callbacks and reports nothing, and it does not
// invalidate layout. The content stays marked, so a later pass builds it anew.
void ContentPresenter::OnTemplatedParentReleased() noexcept
{
    m_hostSubscription.Reset();
    ReleaseContent();
    ForgetHost();
    m_logicalParentOverride = nullptr;
    m_contentDirty = true;
}

// Both pointers refer to the same host and neither owns it, so they are cleared together.
void ContentPresenter::ForgetHost() noexcept
{
    m_host = nullptr;
    m_hostControl = nullptr;
}

// Logical parent

void ContentPresenter::SetLogicalParentOverride(LogicalObject* parent)
{
    if (parent == m_logicalParentOverride)
        return;
    // Both old values are kept for the rollback, since GetLogicalParentTarget reads the override
    // and the move below changes the recorded parent of the content.
    LogicalObject* const oldOverride = m_logicalParentOverride;
    LogicalObject* const oldContentParent = m_content.logicalParent;
    m_logicalParentOverride = parent;
    try {
        LogicalObject* target = GetLogicalParentTarget();
        if (m_content.logicalParent != nullptr && m_content.logicalParent != target)
            MoveContentLogicalParent(m_content.logicalParent, target);
        RefreshTemplateSubscriptions();
    } catch (...) {
        // The override is restored first because RefreshTemplateSubscriptions works out its target
        // from it.
        m_logicalParentOverride = oldOverride;
        try {
            MoveContentLogicalParent(m_content.logicalParent, oldContentParent);
        } catch (...) {
            // The first failure is the one reported.
        }
        try {
            RefreshTemplateSubscriptions();
        } catch (...) {
            // As above.
        }
        // The inner handlers have finished by now, so this rethrows the failure that started the
        // rollback.
        throw;
    }
    // Moving the child is not enough: template lookup starts at the logical parent target, so the
    // new owner may supply a different template.
    m_contentDirty = true;
    InvalidateMeasure();
}

// Moves the presented child from one logical parent to another and keeps its record in step. It
// does nothing without a child or when both parents are the same. Removal comes before adding,
// because a child that still has another logical parent is refused below.
void ContentPresenter::MoveContentLogicalParent(LogicalObject* oldParent, LogicalObject* newParent)
{
    if (m_content.child == nullptr || oldParent == newParent)
        return;
    const std::shared_ptr<Visual> child = m_content.child;
    // Element content that already had a logical parent is not the presenter's to move. The record
    // just takes over the parent it really has, and the inheritance override is renewed.
    if (!m_content.adopted) {
        m_content.logicalParent = child->GetLogicalParent();
        child->SetInheritanceParentOverride(this);
        return;
    }
    // The child may have left the old parent in the meantime, so it is removed only if it is still
    // there.
    if (oldParent != nullptr && child->GetLogicalParent() == oldParent)
        oldParent->RemoveLogicalChild(child.get());
    if (newParent == nullptr) {
        m_content.logicalParent = nullptr;
        return;
    }
    if (child->GetLogicalParent() != nullptr && child->GetLogicalParent() != newParent)
        throw std::invalid_argument(ContentPresenterGeneratedParentMessage);
    if (child->GetLogicalParent() != newParent) {
        try {
            newParent->AddLogicalChild(child);
        } catch (...) {
            // The add failed and left the child without a parent, so it goes back under the old
            // one. If that fails too, the presenter is emptied so that it does not hold a
            // half-attached child. Either way the failure of the first add is what the caller
            // sees.
            if (child->GetLogicalParent() == nullptr) {
                try {
                    if (oldParent != nullptr)
                        oldParent->AddLogicalChild(child);
                    m_content.logicalParent = oldParent;
                } catch (...) {
                    ResetContent();
                }
            }
            throw;
        }
    }
    m_content.logicalParent = newParent;
    // Renewed after the move so that the child goes on inheriting from the presenter and not from
    // its new logical parent.
    child->SetInheritanceParentOverride(this);
}

// Template subscriptions

void ContentPresenter::RefreshTemplateSubscriptions()
{
    // Builds the host and theme subscriptions afresh for the current target. It must run whenever
    // the target, the attachment to a visual tree or the application scope changes, because each
    // of them decides what to listen to.
    m_hostSubscription.Reset();
    m_themeSubscription.Reset();
    // Recorded as seen, so that OnScopePublished ignores a late notice for this generation and
    // BuildPendingContent does not refresh again.
    m_scopeGeneration = FrameworkApplicationScope::Generation();
    // This subscription does not depend on the target, so it is made once and kept across
    // refreshes.
    if (!m_scopeSubscription)
        SubscribeScopePublication();

    LogicalObject* target = GetLogicalParentTarget();
    bool inVisualTree = false;
    // Starts at the target itself and climbs the logical parents until one is a visual attached to
    // a visual tree. Logical objects that are not visuals are passed over.
    for (LogicalObject* element = target; element != nullptr && !inVisualTree; element = element->GetLogicalParent()) {
        const auto* visual = dynamic_cast<const Visual*>(element);
        inVisualTree = visual != nullptr && visual->IsAttachedToVisualTree();
    }
    // A presenter in a window is rebuilt by the window's theme pass; one
    // outside every window hears of theme changes itself.
    if (!inVisualTree) {
        if (IFrameworkApplicationScope* scope = FrameworkApplicationScope::CurrentOnThisThread())
            m_themeSubscription = scope->SubscribeThemeChanged([this] { RebuildContentNow(); });
    }
    // When the presenter is its own target, its OnDataTemplatesChanged override already covers
    // template changes. Otherwise the target has to be listened to.
    if (target != this) {
        m_hostSubscription = target->SubscribeDataTemplatesChanged([this] {
            m_contentDirty = true;
            InvalidateMeasure();
        });
    }
}

// Publication may come from any thread; only the owner thread acts on it,
// and only on a generation newer than the one seen.
void ContentPresenter::SubscribeScopePublication()
{
    const std::uint32_t subscriberThread = CurrentThreadId();
    m_scopeSubscription = FrameworkApplicationScope::Subscribe(
        [this, subscriberThread](IFrameworkApplicationScope*, std::uint64_t generation) {
            // A notice on another thread is dropped without touching any member. Nothing is lost,
            // since BuildPendingContent compares the generations itself at the next pass.
            if (CurrentThreadId() != subscriberThread)
                return;
            OnScopePublished(generation);
        });
}

void ContentPresenter::OnScopePublished(std::uint64_t generation)
{
    // With generation 4 seen, a notice for 3 or 4 is ignored and one for 5 goes on. The refresh
    // below then records the current generation, which may be later than the one in the notice.
    if (generation <= m_scopeGeneration)
        return;
    m_scopeGeneration = generation;
    RefreshTemplateSubscriptions();
    m_contentDirty = true;
    InvalidateMeasure();
}

// Building

void ContentPresenter::RebuildContentNow()
{
    // Unlike a build in a layout pass, a failure here empties the presenter, so a child built for
    // the old theme or templates does not remain. During a running build the call below returns at
    // once and the mark stays for the next pass.
    m_contentDirty = true;
    try {
        BuildPendingContent();
    } catch (...) {
        ResetContent();
        throw;
    }
    InvalidateMeasure();
}

void ContentPresenter::BuildPendingContent()
{
    // Catches a scope change whose notice has not been acted on, such as one published on another
    // thread. The content is marked even if it was up to date, because the new scope may hold
    // other templates.
    if (m_scopeGeneration != FrameworkApplicationScope::Generation()) {
        RefreshTemplateSubscriptions();
        m_contentDirty = true;
    }
    // The second test stops re-entry: building can run template code or property handlers that
    // lead back here, and a nested build would replace the record in use.
    if (!m_contentDirty || m_building)
        return;
    // A template's build or a handler may drop the last owner.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    // Declared after keepAlive, so it is destroyed first. The flag is thus restored while the
    // presenter still exists, even if keepAlive is the last owner, and also when the build throws.
    const Internal::SetAndRestore building(m_building, true);
    // Cleared before the build and not after it, so that a change made during the build marks the
    // content again and is picked up by the next pass.
    m_contentDirty = false;
    try {
        BuildContent();
    } catch (...) {
        // A failed build stays pending, so the next measure, arrange or render tries again.
        m_contentDirty = true;
        throw;
    }
}

// Tries the ways that keep the current child first. The text update needs content without a
// template, recycling needs the same template as before, and whatever neither accepts gets a new
// record.
void ContentPresenter::BuildContent()
{
    const ContentValue content = GetContent();
    const DataTemplateRef chosen = ChooseTemplate(content);
    if (chosen.IsEmpty() && TryUpdateTextInPlace(content))
        return;
    if (TryRecycleTemplateInstance(content, chosen))
        return;
    // The record is complete before the old content is touched, so a template that throws or an
    // element that is refused leaves the old child in place.
    ApplyPresentedContent(CreatePresentedContent(content, chosen));
}

DataTemplateRef ContentPresenter::ChooseTemplate(const ContentValue& content)
{
    if (content.IsEmpty() || content.GetElement() != nullptr)
        return {};
    const ValueBox& data = content.GetData();
    DataTemplateRef own = GetContentTemplate();
    // The presenter's own template wins if it matches. One that does not match is no error; the
    // lookup from the logical parent target goes on instead.
    if (!own.IsEmpty() && own.Match(data) != 0)
        return own;
    DataTemplateResolution resolution = ResolveDataTemplate(GetLogicalParentTarget(), data);
    // Two equally good templates are reported as an error instead of one being picked silently.
    if (resolution.status == DataTemplateResolutionStatus::Ambiguous)
        throw std::logic_error(resolution.message.value_or(std::string {}));
    if (resolution.status == DataTemplateResolutionStatus::Found)
        return resolution.dataTemplate;
    // Without a template, CreatePresentedContent shows text as a text child and presents nothing
    // for other data.
    return {};
}

// The text child of the right kind takes the new text in place; a failing
// step puts back text, wrapping and context as they were.
bool ContentPresenter::TryUpdateTextInPlace(const ContentValue& content)
{
    // A generated child without a template is one made by CreateTextContent. Element content and
    // template roots are thereby excluded.
    if (!m_content.dataTemplate.IsEmpty() || !m_content.generated || m_content.child == nullptr)
        return false;
    const std::string* text = content.GetData().TryUnbox<std::string>();
    if (text == nullptr || content.GetElement() != nullptr)
        return false;
    // The exact type is compared because an AccessText is also a TextBlock. After
    // RecognizesAccessKey changes, the old child no longer fits and a new one is created.
    const std::type_info& fitting = GetRecognizesAccessKey() ? typeid(AccessText) : typeid(TextBlock);
    Visual& child = *m_content.child;
    if (typeid(child) != fitting || !ContentPresenterHoldsText(m_content.dataContext))
        return false;

    auto& block = static_cast<TextBlock&>(child);
    const DataContextValue oldContext = m_content.dataContext;
    std::string oldText = block.GetText();
    const TextWrapping oldWrapping = block.GetTextWrapping();
    try {
        m_content.dataContext = DataContextValue::FromContent(content.GetData());
        // The context is set on the presenter and reaches the child by inheritance.
        SetValue(DataContextProperty(), ValueBox::Box(DataContextValue(m_content.dataContext)), ValueSource::Presenter,
            ValueKind::Presenter, {});
        block.SetText(*text);
        block.SetTextWrapping(GetTextWrapping());
    } catch (...) {
        // Each restoring step runs on its own, so one that fails does not stop the others. Their
        // failures are discarded and the original one is thrown.
        std::exception_ptr ignored;
        Internal::CollectFirstException(ignored, [&] { block.SetText(std::move(oldText)); });
        Internal::CollectFirstException(ignored, [&] { block.SetTextWrapping(oldWrapping); });
        m_content.dataContext = oldContext;
        Internal::CollectFirstException(ignored, [&] {
            SetValue(DataContextProperty(), ValueBox::Box(DataContextValue(oldContext)), ValueSource::Presenter,
                ValueKind::Presenter, {});
        });
        throw;
    }
    return true;
}

bool ContentPresenter::TryRecycleTemplateInstance(const ContentValue& content, const DataTemplateRef& chosen)
{
    // The current child is reused for new data only if the same template made it and that template
    // allows recycling.
    if (chosen.IsEmpty() || !(chosen == m_content.dataTemplate) || m_content.child == nullptr
        || chosen.GetRecyclePolicy() != IDataTemplate::RecycleInstances)
        return false;
    const ValueBox& data = content.GetData();
    // Computed before anything is torn down, so a failure here leaves the current instance intact.
    DataContextValue newContext = chosen.GetDataContext(data);
    const DataContextValue oldContext = m_content.dataContext;
    // Recycle needs a stack to be passed in, and the build may not have supplied one.
    if (m_content.teardown == nullptr)
        m_content.teardown = std::make_unique<TemplateTeardownStack>();
    // What was set up for the old data is undone before the child is given the new data.
    m_content.teardown->Run();
    // This copy keeps the child alive and fixed while the context change and the template run code
    // that might alter m_content.
    const std::shared_ptr<Visual> child = m_content.child;
    try {
        if (m_content.generated) {
            m_content.dataContext = newContext;
            SetValue(DataContextProperty(), ValueBox::Box(std::move(newContext)), ValueSource::Presenter,
                ValueKind::Presenter, {});
            child->SetInheritanceParentOverride(this);
        }
        chosen.Recycle(child, data, *m_content.teardown);
    } catch (...) {
        // Undoes whatever a partly finished Recycle put on the stack. The old context is then
        // restored, but the old data's teardown has already run; the child stays in place and
        // BuildPendingContent marks the content for another try.
        m_content.teardown->Run();
        if (m_content.generated) {
            std::exception_ptr ignored;
            m_content.dataContext = oldContext;
            Internal::CollectFirstException(ignored, [&] {
                SetValue(DataContextProperty(), ValueBox::Box(DataContextValue(oldContext)), ValueSource::Presenter,
                    ValueKind::Presenter, {});
            });
            Internal::CollectFirstException(ignored, [&] { child->SetInheritanceParentOverride(this); });
        }
        throw;
    }
    return true;
}

// Makes the record for the content without attaching anything; InstallContent does that later. An
// empty record means that nothing is presented.
ContentPresenter::PresentedContent ContentPresenter::CreatePresentedContent(const ContentValue& content,
    const DataTemplateRef& chosen)
{
    if (content.IsEmpty())
        return {};
    if (content.GetElement() != nullptr)
        return CreateElementContent(content.GetElement());
    const ValueBox& data = content.GetData();
    if (!chosen.IsEmpty()) {
        DataTemplateInstance instance = chosen.Build(data);
        // A template that returns no root is not an error: control falls through, and text is
        // still shown as text.
        if (instance.root != nullptr) {
            const Visual& root = *instance.root;
            // The root must be free of all four kinds of parent, because the presenter is about to
            // set its own and could not undo another owner's links.
            if (root.GetVisualParent() != nullptr || root.GetLogicalParent() != nullptr
                || root.GetInheritanceParent() != nullptr || root.GetTemplatedParent() != nullptr)
                throw std::logic_error(ContentPresenterDetachedRootMessage);
            PresentedContent record;
            record.child = std::move(instance.root);
            record.logicalParent = GetLogicalParentTarget();
            record.dataContext = chosen.GetDataContext(data);
            record.adopted = true;
            record.generated = true;
            record.dataTemplate = chosen;
            // The state, subscriptions and teardown of the instance move into the record so that
            // they live as long as the child they serve.
            record.instanceState = std::move(instance.state);
            record.instanceSubscriptions = std::move(instance.subscriptions);
            record.teardown = std::move(instance.teardown);
            return record;
        }
    }
    if (const std::string* text = data.TryUnbox<std::string>())
        return CreateTextContent(*text, content);
    return {};
}

ContentPresenter::PresentedContent ContentPresenter::CreateElementContent(const std::shared_ptr<Visual>& element)
{
    const Visual* visualParent = element->GetVisualParent();
    if (visualParent != nullptr && visualParent != this)
        throw std::invalid_argument(ContentPresenterVisualParentMessage);
    LogicalObject* target = GetLogicalParentTarget();
    LogicalObject* logicalParent = element->GetLogicalParent();
    // An element may have no logical parent or already have the expected one. Any other owner is a
    // conflict.
    if (logicalParent != nullptr && logicalParent != target)
        ThrowLogicalParentConflict(*element);
    const StyledObject* inheritanceParent = element->GetInheritanceParent();
    // An element shown here has the host as logical parent but the presenter as inheritance
    // parent. The two differ because of this presenter's own override, so that case must pass
    // while an override set elsewhere is refused.
    const bool presentedHere = element == m_content.child && inheritanceParent == this;
    if (inheritanceParent != logicalParent && !presentedHere)
        throw std::invalid_argument(ContentPresenterInheritanceOverrideMessage);
    PresentedContent record;
    record.child = element;
    record.logicalParent = target;
    // True if the element came without a logical parent. The presenter then adds it to the target
    // and removes it again later; an element that its owner had already added is left with that
    // owner.
    record.adopted = logicalParent == nullptr;
    return record;
}

ContentPresenter::PresentedContent ContentPresenter::CreateTextContent(const std::string& text, const ContentValue& content)
{
    std::shared_ptr<TextBlock> block;
    if (GetRecognizesAccessKey())
        block = std::make_shared<AccessText>();
    else
        block = std::make_shared<TextBlock>();
    block->SetText(text);
    block->SetTextWrapping(GetTextWrapping());
    PresentedContent record;
    record.child = std::move(block);
    record.logicalParent = GetLogicalParentTarget();
    // Kept in the record because TryUpdateTextInPlace later checks it to decide whether this child
    // can take new text.
    record.dataContext = DataContextValue::FromContent(content.GetData());
    record.adopted = true;
    record.generated = true;
    return record;
}

void ContentPresenter::ThrowLogicalParentConflict(const Visual& element)
{
    std::string message = "ContentPresenter content logical parent conflict: expected ";
    message += ContentPresenterTypeName(GetLogicalParentTarget());
    message += ", actual ";
    message += ContentPresenterTypeName(element.GetLogicalParent());
    message += ", templated parent ";
    message += ContentPresenterTypeName(GetTemplatedParent());
    message += ".";
    throw std::invalid_argument(message);
}

// Applying

void ContentPresenter::ClearPresentedContent()
{
    ApplyPresentedContent(PresentedContent {});
}

void ContentPresenter::ApplyPresentedContent(PresentedContent&& record)
{
    // The same child keeps its existing record. A new record for an element adopted earlier would
    // have adopted set to false, since the element now has its logical parent, and the presenter
    // would later fail to remove it. Clearing an empty presenter also ends here.
    if (record.child == m_content.child)
        return;
    // Whatever happens below, the old record's subscriptions, teardown,
    // template and state are released when it goes out of scope.
    PresentedContent old = std::exchange(m_content, PresentedContent {});
    // If this throws, the new record is dropped without being installed. The presenter is then
    // empty and marked, so the next pass builds the content again.
    DetachOldContent(old);
    if (record.child != nullptr)
        InstallContent(std::move(record));
}

// Every step runs; the last failure is reported once all have.
void ContentPresenter::DetachOldContent(PresentedContent& old)
{
    // The template's teardown runs while the child is still attached and the context is still set.
    RunTemplateTeardown(old.teardown.get());
    std::exception_ptr failure;
    auto collect = [&failure](auto&& step) {
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    collect([&] { ClearSourceValue(DataContextProperty(), ValueSource::Presenter); });
    if (old.child != nullptr) {
        Visual& child = *old.child;
        collect([&] {
            // The child may have been moved or removed already, so the link is checked before it
            // is undone. The logical parent below is treated in the same way.
            if (child.GetVisualParent() == this)
                RemoveVisualChild(old.child);
        });
        collect([&] {
            if (old.adopted && old.logicalParent != nullptr && child.GetLogicalParent() == old.logicalParent)
                old.logicalParent->RemoveLogicalChild(&child);
        });
        collect([&] {
            try {
                child.ClearInheritanceParentOverride();
            } catch (...) {
                // The plain drop makes sure the override is gone even if clearing it fails; the
                // failure is still passed on to be reported.
                child.DropInheritanceParentOverride();
                throw;
            }
        });
    }
    if (!failure)
        return;
    m_contentDirty = true;
    std::rethrow_exception(failure);
}

// Attaches the child from the inside out: context, inheritance, logical parent and finally the
// visual tree. When the child joins the visual tree, the values it inherits are already in place.
void ContentPresenter::InstallContent(PresentedContent&& record)
{
    try {
        m_content = std::move(record);
        const std::shared_ptr<Visual> child = m_content.child;
        // Element content gets no context of its own from the presenter, so the child sees
        // whatever the presenter inherits.
        if (m_content.generated)
            SetValue(DataContextProperty(), ValueBox::Box(DataContextValue(m_content.dataContext)), ValueSource::Presenter,
                ValueKind::Presenter, {});
        child->SetInheritanceParentOverride(this);
        if (m_content.adopted)
            m_content.logicalParent->AddLogicalChild(child);
        AddVisualChild(child);
    } catch (...) {
        // Undoes however many of the steps above were completed, which is why ResetContent checks
        // each link before removing it.
        ResetContent();
        throw;
    }
}

// Recovery after a failure: whatever the presenter holds is let go of.
void ContentPresenter::ResetContent() noexcept
{
    // The record is emptied first, so code called during the removal finds a presenter without
    // content. Every step that can throw has a handler, and the removals fall back to an unchecked
    // variant, so the child ends up detached.
    PresentedContent old = std::exchange(m_content, PresentedContent {});
    RunTemplateTeardown(old.teardown.get());
    if (old.child != nullptr) {
        const std::shared_ptr<Visual> child = old.child;
        try {
            if (child->GetVisualParent() == this)
                RemoveVisualChild(child);
        } catch (...) {
            DiscardVisualChildUnchecked(child);
        }
        // Element content its owner adopted stays with that owner.
        if (old.adopted) {
            // Uses the parent the child has now, not the recorded one, as the two may differ after
            // a move or an install that stopped halfway.
            if (LogicalObject* parent = child->GetLogicalParent()) {
                try {
                    parent->RemoveLogicalChild(child.get());
                } catch (...) {
                    parent->DetachLogicalChildUnchecked(child.get());
                }
            }
        }
        try {
            child->ClearInheritanceParentOverride();
        } catch (...) {
            child->DropInheritanceParentOverride();
        }
    }
    try {
        ClearSourceValue(DataContextProperty(), ValueSource::Presenter);
    } catch (...) {
        // The presenter is empty either way.
    }
    old.instanceSubscriptions.clear();
    // The content property still holds its value, so the next pass tries to build it again.
    m_contentDirty = true;
}

// Teardown: the child leaves silently, without callbacks that could reach
// a templated parent or presenter being destroyed.
void ContentPresenter::ReleaseContent() noexcept
{
    // Unlike ResetContent, this leaves the presenter's context value alone and does not mark the
    // content; a caller that lives on has to do so, as OnTemplatedParentReleased does.
    PresentedContent old = std::exchange(m_content, PresentedContent {});
    RunTemplateTeardown(old.teardown.get());
    if (old.child == nullptr)
        return;
    Visual& child = *old.child;
    try {
        if (child.GetVisualParent() == this)
            DiscardVisualChildUnchecked(old.child);
        if (old.adopted && old.logicalParent != nullptr && child.GetLogicalParent() == old.logicalParent)
            old.logicalParent->DetachLogicalChildUnchecked(&child);
    } catch (...) {
        // Nothing can report it here.
    }
    // Done outside the try block so that the child loses its pointer to this presenter even if a
    // step above failed.
    child.DropInheritanceParentOverride();
    old.instanceSubscriptions.clear();
}

// Layout and rendering

Size ContentPresenter::MeasureOverride(Size constraint)
{
    BuildPendingContent();
    const std::shared_ptr<Visual> child = m_content.child;
    // Without a child the padding takes no space either.
    if (child == nullptr)
        return Size {};
    const Thickness padding = GetPadding();
    const double horizontal = padding.left + padding.right;
    const double vertical = padding.top + padding.bottom;
    // With a constraint of 100 and a padding of 8 on each side, the child is measured with 84. If
    // it then wants 30, the presenter asks for 46.
    child->Measure(Size { ContentPresenterNonNegative(constraint.width - horizontal),
        ContentPresenterNonNegative(constraint.height - vertical) });
    // Measuring the child can run code that replaces the content. The old child's size then means
    // nothing, so just the padding is reported.
    if (m_content.child != child)
        return Size { horizontal, vertical };
    const Size desired = child->GetDesiredSize();
    return Size { desired.width + horizontal, desired.height + vertical };
}

void ContentPresenter::ArrangeOverride(const Rect& finalRect)
{
    BuildPendingContent();
    const std::shared_ptr<Visual> child = m_content.child;
    if (child == nullptr)
        return;
    const Thickness padding = GetPadding();
    const double originX = finalRect.x + padding.left;
    const double originY = finalRect.y + padding.top;
    const double innerWidth = ContentPresenterNonNegative(finalRect.width - padding.left - padding.right);
    const double innerHeight = ContentPresenterNonNegative(finalRect.height - padding.top - padding.bottom);
    // The numbers match ContentPresenterChildOffset: 1 centres, 2 aligns to the far edge, and 3
    // stretches through ContentPresenterChildLength. In a width of 100 with a padding of 8 on each
    // side, a centred child that wants 30 has 84 to sit in and starts at 8 + 27 = 35.
    const auto horizontal = static_cast<std::int32_t>(GetHorizontalContentAlignment());
    const auto vertical = static_cast<std::int32_t>(GetVerticalContentAlignment());
    const Size desired = child->GetDesiredSize();
    const double width = ContentPresenterChildLength(innerWidth, desired.width, horizontal == 3);
    const double height = ContentPresenterChildLength(innerHeight, desired.height, vertical == 3);
    child->Arrange(Rect { ContentPresenterChildOffset(originX, innerWidth, width, horizontal),
        ContentPresenterChildOffset(originY, innerHeight, height, vertical), width, height });
}

void ContentPresenter::Render(DrawingContext& context)
{
    // Content marked since the last layout is built here, so that an outdated child is not drawn.
    // The shared pointer below keeps the child alive while it draws.
    BuildPendingContent();
    if (const std::shared_ptr<Visual> child = m_content.child)
        Visual::RenderChild(*child, context);
}

std::shared_ptr<AutomationPeer> ContentPresenter::OnCreateAutomationPeer()
{
    return CreateRoleAutomationPeer(*this, AutomationControlType::None, "ContentPresenter");
}

} // namespace Tovalin
