/*
 * Connects the root of a visual tree to its window's presentation services. Attaching stores the
 * services and the visual layers, makes the layers the single visual child and puts the top
 * level's own presenter inside them; detaching undoes this. Between the two, most root, focus and
 * input questions are forwarded to the services or their input bridge, and RequireServices and
 * RequireInputRouter throw when those are absent. Measuring, arranging and rendering pass through
 * to the layers. A few queries, such as those for the dispatcher and the render scale, answer
 * without services instead of throwing.
 */
#include "tovalin/presentation/TopLevel.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/IPresentationWindow.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationDomain.h"
#include "tovalin/presentation/PresentationInputRouterHost.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/RawInputBridge.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/properties/ResourceKey.h"

#include <stdexcept>
#include <typeinfo>

namespace Tovalin {

namespace {

// Shared by both Require methods, so a caller sees the same message whether the services or only
// their input bridge are absent.
constexpr const char* TopLevelServicesNotAttached = "TopLevel presentation services are not attached.";

} // namespace

TopLevel::TopLevel()
{
    SetIsFocusable(false);
    // The background is a resource reference stored at control theme level, not as a local value,
    // so it follows the named resource.
    SetResourceReference(BackgroundProperty(), NamedResourceReference { "ApplicationPageBackground", 1 },
        ValueSource::ControlTheme);
    // The presenter exists from construction on, before any services. Attaching puts it into the
    // layers, and only the destructor releases it.
    m_presenter = AdoptOwnPresenter(false);
}

Control::ControlThemeKey TopLevel::GetStyleKey() const { return ControlThemeKey::ForType(typeid(TopLevel)); }

TopLevel::~TopLevel()
{
    // An exception leaving a destructor would end the program. Detaching comes first so that the
    // layers have let go of the presenter before it is released.
    try {
        DetachPresentationServices();
    } catch (...) {
        // Teardown goes on; the layers and the presenter are released below.
    }
    ReleaseOwnPresenter(m_presenter);
    m_layers.reset();
}

void TopLevel::AttachPresentationServices(PresentationServices* services, std::shared_ptr<VisualLayerManager> layers)
{
    // Attaching the same layers again is a no-op, and the services passed with them are not looked
    // at. This test precedes the others because they would reject the repeat as already attached.
    if (layers != nullptr && layers == m_layers)
        return;
    if (layers == nullptr)
        throw std::invalid_argument("TopLevel visual layers cannot be null.");
    if (m_layers != nullptr)
        throw std::logic_error("TopLevel visual layers are already attached.");
    if (m_services != nullptr)
        throw std::logic_error("TopLevel presentation services are already attached.");
    // Layers that still belong to another tree are refused before any field is changed, so a
    // failed check leaves the top level as it was.
    if (layers->GetVisualParent() != nullptr || layers->IsAttachedToVisualTree())
        throw std::invalid_argument("TopLevel visual layers must be detached.");
    // The fields are set before the steps below because SetPresentedRoot throws while m_layers is
    // null.
    m_services = services;
    m_layers = std::move(layers);
    // Tells the rollback whether AddVisualChild completed.
    bool childAdded = false;
    try {
        m_layers->SetInheritanceParentOverride(this);
        m_layers->AttachOwner(*this);
        AddVisualChild(m_layers);
        childAdded = true;
        SetPresentedRoot(m_presenter);
    } catch (...) {
        // The rollback catches its own exceptions, so the bare throw still passes on the one that
        // made the attachment fail.
        RollBackAttachment(childAdded);
        throw;
    }
}

void TopLevel::RollBackAttachment(bool childAdded) noexcept
{
    // Moving the pointer out empties the field at once, while the local copy keeps the layers
    // alive until the cleanup is finished.
    const std::shared_ptr<VisualLayerManager> layers = std::move(m_layers);
    try {
        if (childAdded && layers->GetVisualParent() == this)
            RemoveVisualChild(layers);
    } catch (...) {
    }
    // A separate try block, so that a failure to remove the child does not stop the owner from
    // being detached.
    try {
        layers->DetachOwner();
        layers->SetInheritanceParentOverride(nullptr);
    } catch (...) {
    }
    m_services = nullptr;
}

void TopLevel::DetachPresentationServices()
{
    // Without layers there is nothing to take apart, so calling this twice, or before any
    // attachment, is allowed.
    if (m_layers == nullptr) {
        m_services = nullptr;
        return;
    }
    std::exception_ptr failure;
    const std::shared_ptr<VisualLayerManager> layers = m_layers;
    // Every step runs even when an earlier one throws; the first exception is kept. Content is
    // taken out first, while m_layers is still set, because SetPresentedRoot needs it.
    Internal::CollectFirstException(failure, [&] { SetPresentedRoot(nullptr); });
    Internal::CollectFirstException(failure, [&] {
        if (layers->GetVisualParent() == this)
            RemoveVisualChild(layers);
    });
    Internal::CollectFirstException(failure, [&] { layers->DetachOwner(); });
    Internal::CollectFirstException(failure, [&] { layers->SetInheritanceParentOverride(nullptr); });
    // The fields are cleared before the failure is rethrown, so the top level ends up detached
    // even when the caller sees an exception.
    m_layers.reset();
    m_services = nullptr;
    Internal::RethrowIfFailed(failure);
}

void TopLevel::SetPresentedRoot(std::shared_ptr<Visual> root)
{
    if (m_layers == nullptr)
        throw std::logic_error("TopLevel visual layers are not attached.");
    const Visual* layers = m_layers.get();
    // A root that already sits in these layers is accepted, so presenting the current content
    // again does not fail. One with any other visual parent is refused.
    if (root != nullptr && root->GetVisualParent() != nullptr && root->GetVisualParent() != layers)
        throw std::invalid_argument("TopLevel presented root already has a visual parent.");
    const std::shared_ptr<Visual> current = m_layers->GetContent();
    // Works out whether an earlier call lent the outgoing content its inheritance parent: it has
    // no logical parent and inherits from this object. The top level's own presenter is left out
    // because its link lasts as long as the top level.
    const bool currentAdopted = current != nullptr && current != m_presenter && current != root
        && current->GetLogicalParent() == nullptr && current->GetInheritanceParent() == this;
    bool rootAdopted = false;
    // Only an element with neither a logical nor an inheritance parent is adopted; one that
    // already inherits from somewhere keeps that link. The flag remembers the adoption in case
    // SetContent fails.
    if (root != nullptr && root->GetLogicalParent() == nullptr && root->GetInheritanceParent() == nullptr) {
        root->SetInheritanceParentOverride(this);
        rootAdopted = true;
    }
    try {
        m_layers->SetContent(root);
    } catch (...) {
        // SetContent may fail before or after the swap, so each element is judged by where it
        // ended up. An element loses the borrowed inheritance parent only if it is not in the
        // layers.
        if (rootAdopted && root->GetVisualParent() == nullptr)
            root->SetInheritanceParentOverride(nullptr);
        if (currentAdopted && current->GetVisualParent() != layers)
            current->SetInheritanceParentOverride(nullptr);
        throw;
    }
    // The replaced element stops inheriting from the top level once it has really left the layers.
    if (currentAdopted && current->GetVisualParent() != layers)
        current->SetInheritanceParentOverride(nullptr);
    // The new root may want a different size from the old one.
    InvalidateMeasure();
}

std::shared_ptr<Visual> TopLevel::GetPresentedRoot() const
{
    return m_layers != nullptr ? m_layers->GetContent() : nullptr;
}

AdornerLayer* TopLevel::GetAdornerLayerFor(Visual& element)
{
    return RequireServices().GetAdornerLayerFor(element);
}

// Checks only that services are attached, not that they are still usable; callers that care test
// IsDisposed themselves.
PresentationServices& TopLevel::RequireServices() const
{
    if (m_services == nullptr)
        throw std::logic_error(TopLevelServicesNotAttached);
    return *m_services;
}

RawInputBridge& TopLevel::RequireInputRouter() const
{
    // The window's services own the bridge; it is gone once they are disposed.
    RawInputBridge* bridge = m_services != nullptr ? m_services->GetInputBridge() : nullptr;
    if (bridge == nullptr)
        throw std::logic_error(TopLevelServicesNotAttached);
    return *bridge;
}

// The property system asks every object for its dispatcher, attached or
// not, so a detached top level answers null rather than throwing.
const DispatcherHandle* TopLevel::GetDispatcher() const
{
    if (m_services == nullptr)
        return nullptr;
    IPresentationWindow& window = m_services->GetWindow();
    // The handle is copied into a mutable member so that a pointer can be returned from a const
    // method. The pointer refers to that member, so the next call overwrites what it points at.
    m_dispatcherHandle = window.GetWindowDispatcherHandle();
    if (!m_dispatcherHandle.IsAlive())
        static_cast<void>(window.GetWindowDispatcher());
    return &m_dispatcherHandle;
}

IAnimationHost* TopLevel::GetAnimationHost() const
{
    // Null while detached; this query does not throw.
    return m_services;
}

DpiScale TopLevel::GetRenderScaling() const
{
    // Falls back to a default DpiScale while detached, so scale can be asked for at any time.
    return m_services != nullptr ? m_services->GetRenderScale() : DpiScale {};
}

void TopLevel::NotifyVisualInvalidated(Visual& visual, VisualInvalidationKind kind)
{
    // The services tell the popup manager of layout changes themselves.
    PresentationServices& services = RequireServices();
    // Disposed services drop the request silently, while missing services have already thrown
    // above. The cast keeps the number, so the two enums must agree value by value.
    if (!services.IsDisposed())
        services.InvalidateElement(visual, static_cast<FrameInvalidationKind>(kind));
}

void TopLevel::OnVisualDetached(Visual& visual)
{
    RequireServices().OnElementDetached(visual);
}

void TopLevel::OnVisualDetachedNoThrow(Visual& visual) noexcept
{
    // OnVisualDetached throws when no services are attached, which can happen during teardown;
    // here that exception is swallowed.
    try {
        OnVisualDetached(visual);
    } catch (...) {
        // Destructors and other no-throw paths detach regardless.
    }
}

bool TopLevel::QueueStyleUpdate(
    LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason, StyleStateChange change)
{
    PresentationServices& services = RequireServices();
    // False means that nothing was queued because the services are disposed. A detached top level
    // throws instead of returning false.
    if (services.IsDisposed())
        return false;
    services.QueueStyleUpdate(element, scope, reason, change);
    return true;
}

void TopLevel::BeginStyleUpdateBatch()
{
    RequireServices().BeginStyleUpdateBatch();
}

void TopLevel::EndStyleUpdateBatch()
{
    RequireServices().EndStyleUpdateBatch();
}

void TopLevel::NotifyPropertyChanged(LogicalObject& element, const PropertyChangedEventArgs& args)
{
    RequireServices().NotifyPropertyChanged(element, args);
}

// Asks the popup manager to check again the popups that belong under the moved visual.
void TopLevel::NotifyPopupGeometryChanged(Visual& visual)
{
    RequireServices().GetPopupManager().RevalidatePopupsUnder(visual);
}

void TopLevel::RevalidateFocus(Visual& element)
{
    RequireServices().GetDomain()->GetFocusManager().ValidateFocus(element);
}

Visual* TopLevel::GetFocusScopeRoot() const
{
    return RequireInputRouter().GetFocusScopeRoot();
}

Control* TopLevel::GetRootControl() const
{
    // Reads the top level's own content instead of asking the services, so it works while
    // detached. Content that is absent or is not a Control gives null.
    return dynamic_cast<Control*>(GetContentElement().get());
}

FocusManager* TopLevel::GetFocusManager() const
{
    return &RequireServices().GetDomain()->GetFocusManager();
}

AccessKeyManager* TopLevel::GetAccessKeyManager() const
{
    return &RequireServices().GetDomain()->GetAccessKeyManager();
}

TextInputMethodManager* TopLevel::GetTextInputMethodManager() const
{
    return RequireInputRouter().GetTextInputMethodManager();
}

void TopLevel::ShowTextCandidates(const TextCandidateEvent& candidates)
{
    // Called only for its exception when detached. With services but no input router host, the
    // candidates are dropped without an error.
    RequireServices();
    if (Internal::PresentationInputRouterHost* host = GetInputRouterHost(); host != nullptr)
        host->ShowCandidates(candidates);
}

Visual* TopLevel::GetKeyboardTarget() const
{
    return RequireInputRouter().GetKeyboardTarget();
}

bool TopLevel::PreProcessKey(const KeyInputRecord& key)
{
    return RequireInputRouter().PreProcessKey(key);
}

std::int32_t TopLevel::PreviewPointerPress(PointerButton button, Point point)
{
    return RequireInputRouter().PreviewPointerPress(button, point);
}

Visual* TopLevel::HitTest(Point point)
{
    return RequireInputRouter().HitTest(point);
}

Visual* TopLevel::FindInputTarget(Visual* element)
{
    return RequireInputRouter().FindInputTarget(element);
}

// Converts through screen coordinates. If this client area starts at screen (100, 50) and the
// other at (300, 50), both at scale 1, then (250, 20) becomes screen (350, 70) and then (50, 20).
// On false, result is left untouched.
bool TopLevel::TranslatePointToRoot(const IInputRoot& other, Point point, Point& result) const
{
    // The same root needs no conversion, so this case works without services.
    if (&other == this) {
        result = point;
        return true;
    }
    const auto* target = dynamic_cast<const TopLevel*>(&other);
    if (target == nullptr)
        return false;
    // A missing service on either side throws, while a missing screen mapping returns false. The
    // base versions of ClientToScreen and ScreenToClient give no mapping, so a plain TopLevel
    // reaches no other root.
    RequireServices();
    const std::optional<ScreenPoint> screen = ClientToScreen(point);
    if (!screen)
        return false;
    target->RequireServices();
    const std::optional<Point> client = target->ScreenToClient(*screen);
    if (!client)
        return false;
    result = *client;
    return true;
}

void TopLevel::SetCursor(const Cursor& cursor)
{
    RequireInputRouter().SetCursor(cursor);
}

void TopLevel::SetPlatformPointerCapture(
    InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type, bool capture, std::uint64_t deviceId)
{
    // As with text candidates, missing services throw and a missing host makes the call do
    // nothing.
    RequireServices();
    if (Internal::PresentationInputRouterHost* host = GetInputRouterHost(); host != nullptr)
        host->SetPlatformPointerCapture(deviceHandle, pointerId, type, capture, deviceId);
}

void TopLevel::OnPointerCaptureChanged(
    InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type, bool isPrimary, std::uint64_t deviceId)
{
    RequireInputRouter().OnPointerCaptureChanged(deviceHandle, pointerId, type, isPrimary, deviceId);
}

Size TopLevel::MeasureOverride(Size constraint)
{
    // Without layers there is nothing to show, so the desired size is zero; otherwise the layers
    // decide it.
    if (m_layers == nullptr)
        return Size { 0, 0 };
    m_layers->Measure(constraint);
    return m_layers->GetDesiredSize();
}

void TopLevel::ArrangeOverride(const Rect& finalRect)
{
    if (m_layers != nullptr)
        m_layers->Arrange(finalRect);
}

void TopLevel::Render(DrawingContext& context)
{
    // The background is painted first so that the layers draw over it. Without a brush nothing is
    // filled.
    if (const std::shared_ptr<Brush> background = GetBackground(); background != nullptr)
        context.FillRectangle(GetLocalBounds(), background);
    if (m_layers != nullptr)
        RenderChild(*m_layers, context);
}

// The layers, not a template, make up a top level's visual tree.
void TopLevel::ValidatePropertyChange(const PropertyChangedEventArgs& args)
{
    // Clearing the template or setting a null one is allowed. The emptiness test must come first,
    // because the value is unboxed right after it.
    if (args.property == &TemplateProperty() && !args.newValue.IsEmpty()
        && args.newValue.Unbox<std::shared_ptr<IControlTemplate>>() != nullptr)
        throw std::logic_error("TopLevel does not use a control template.");
    ContentControl::ValidatePropertyChange(args);
}

std::shared_ptr<AutomationPeer> TopLevel::OnCreateAutomationPeer()
{
    return CreateTopLevelAutomationPeer(*this);
}

} // namespace Tovalin
