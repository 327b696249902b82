/*
 * Shows a pane beside or over a content area, and moves focus and raises events as the pane opens
 * and closes. Writes to the pane and content are checked before they are stored; a change of open
 * state, mode, placement or length then leads to UpdatePaneState, which pushes visibility, sizes
 * and focus into the template parts. Those parts and the remembered focus share one Parts record,
 * made in OnApplyTemplate and dropped in OnTemplateChanging, so without a template the values are
 * merely stored. Escape and presses on the dismiss layer close through TryClosePane, where a
 * handler can refuse.
 */
#include "tovalin/library/content/SplitView.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/library/content/NavigationView.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/tree/NameScope.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tovalin {

namespace {

constexpr PropertyFlags SplitViewMeasureFlags { .AffectsMeasure = true };

// Validator of both pane lengths: 0 and 48.5 pass, while -1, infinity and NaN are refused. The
// finite test is what stops NaN, since NaN < 0.0 is false and the second half alone would let it
// through.
bool SplitViewIsLength(const double& value)
{
    // Negative zero passes: it is not below zero.
    return std::isfinite(value) && !(value < 0.0);
}

// a when a < b, else b.
double SplitViewMin(double a, double b)
{
    return a < b ? a : b;
}

// This test cuts across the next two: each of the four modes is either overlay or inline, and the
// two compact modes also leave a strip of the pane showing when it is closed.
bool SplitViewIsCompactMode(SplitViewDisplayMode mode)
{
    return mode == SplitViewDisplayMode::CompactOverlay || mode == SplitViewDisplayMode::CompactInline;
}

bool SplitViewIsOverlayMode(SplitViewDisplayMode mode)
{
    return mode == SplitViewDisplayMode::Overlay || mode == SplitViewDisplayMode::CompactOverlay;
}

bool SplitViewIsInlineMode(SplitViewDisplayMode mode)
{
    return mode == SplitViewDisplayMode::Inline || mode == SplitViewDisplayMode::CompactInline;
}

std::shared_ptr<Visual> SplitViewElementIn(const ValueBox& value)
{
    // A box holding some other type and content without a visual both come out as null, so callers
    // have one case to handle.
    const ContentValue* content = value.TryUnbox<ContentValue>();
    return content != nullptr ? content->GetElement() : nullptr;
}

// The focus manager of the input root that hosts the control; null while the
// control is in no window, which skips every focus step.
FocusManager* SplitViewFocusManagerOf(const Visual& control)
{
    IInputRoot* root = VisualTree::GetHostInputRoot(control.GetVisualRoot());
    return root != nullptr ? root->GetFocusManager() : nullptr;
}

// A template without the part fails in OnApplyTemplate with the split view's
// own message.
TemplatePartKey MakeSplitViewPartKey(std::string_view name)
{
    return TemplatePartKey::Make<Visual>(name, false).CheckedByControl();
}

std::shared_ptr<Control> SplitViewRequirePart(const std::shared_ptr<NameScope>& scope, const TemplatePartKey& key)
{
    // A missing name scope and a missing part end the same way, in the throw below. Callers use
    // the result without a null test and rely on that.
    std::shared_ptr<Control> part = scope != nullptr ? TemplatePartKey::Find<Control>(key, *scope) : nullptr;
    if (part == nullptr)
        TemplatedControl::ThrowMissingTemplatePart(key);
    return part;
}

} // namespace

SplitView::SplitView()
{
    RegisterClassHandlers();
}

SplitView::~SplitView()
{
    DetachTemplate();
    // An exception leaving a destructor would end the process, so the property read and the
    // detaching are both guarded.
    try {
        // AdoptPane made the pane a logical child of this control, so a pane that outlives it must
        // be let go here or it would keep a dead parent. The parent test leaves alone a pane that
        // belongs to someone else.
        const std::shared_ptr<Visual> pane = GetPane().GetElement();
        if (pane != nullptr && pane->GetLogicalParent() == this)
            DetachLogicalChild(pane.get());
    } catch (...) {
        // Nothing can report it from a destructor.
    }
    m_parts.reset();
}

// Properties

const StyledProperty<SplitViewDisplayMode>& SplitView::DisplayModeProperty()
{
    static const auto& property = *StyledProperty<SplitViewDisplayMode>::Register<SplitView>("DisplayMode",
        StyledPropertyMetadata<SplitViewDisplayMode>(SplitViewDisplayMode::Overlay, SplitViewMeasureFlags)
            .SetValidator([](const SplitViewDisplayMode& value) {
                // A cast can put any integer into the enum, so the range is checked: 0 to 3 pass,
                // -1 and 4 are refused.
                const auto raw = static_cast<std::int32_t>(value);
                return raw >= 0 && raw < 4;
            }));
    return property;
}

const StyledProperty<SplitViewPanePlacement>& SplitView::PanePlacementProperty()
{
    static const auto& property = *StyledProperty<SplitViewPanePlacement>::Register<SplitView>("PanePlacement",
        StyledPropertyMetadata<SplitViewPanePlacement>(SplitViewPanePlacement::Left, SplitViewMeasureFlags)
            .SetValidator([](const SplitViewPanePlacement& value) {
                const auto raw = static_cast<std::int32_t>(value);
                return raw >= 0 && raw < 2;
            }));
    return property;
}

// The navigation view's pane is a split view; it carries these three too, and
// its owner entries go in with the first call, before either class reads them.
const StyledProperty<bool>& SplitView::IsPaneOpenProperty()
{
    // Registration and owner entry share one static initialiser. It runs once and makes other
    // threads wait, so no caller gets the property without its owner entry. Nothing inside may
    // call this accessor again: re-entering a static's initialisation is undefined behaviour.
    static const auto& property = []() -> const StyledProperty<bool>& {
        constexpr PropertyFlags flags { .AffectsMeasure = true, .DefaultBindingMode = 1 };
        const auto* registered
            = StyledProperty<bool>::Register<SplitView>("IsPaneOpen", StyledPropertyMetadata<bool>(false, flags));
        // A navigation view starts with its pane open.
        registered->AddOwner<NavigationView>(StyledPropertyMetadata<bool>(true, flags));
        return *registered;
    }();
    return property;
}

const StyledProperty<double>& SplitView::CompactPaneLengthProperty()
{
    static const auto& property = []() -> const StyledProperty<double>& {
        const auto* registered = StyledProperty<double>::Register<SplitView>("CompactPaneLength",
            StyledPropertyMetadata<double>(48.0, SplitViewMeasureFlags).SetValidator(SplitViewIsLength));
        registered->AddOwner<NavigationView>();
        return *registered;
    }();
    return property;
}

const StyledProperty<double>& SplitView::OpenPaneLengthProperty()
{
    static const auto& property = []() -> const StyledProperty<double>& {
        const auto* registered = StyledProperty<double>::Register<SplitView>("OpenPaneLength",
            StyledPropertyMetadata<double>(320.0, SplitViewMeasureFlags).SetValidator(SplitViewIsLength));
        registered->AddOwner<NavigationView>();
        return *registered;
    }();
    return property;
}

const StyledProperty<ContentValue>& SplitView::PaneProperty()
{
    static const auto& property = *StyledProperty<ContentValue>::Register<SplitView>(
        "Pane", StyledPropertyMetadata<ContentValue>(ContentValue {}, SplitViewMeasureFlags));
    return property;
}

const StyledProperty<DataTemplateRef>& SplitView::PaneTemplateProperty()
{
    static const auto& property = *StyledProperty<DataTemplateRef>::Register<SplitView>(
        "PaneTemplate", StyledPropertyMetadata<DataTemplateRef>(DataTemplateRef {}, SplitViewMeasureFlags));
    return property;
}

const StyledProperty<bool>& SplitView::IsLightDismissEnabledProperty()
{
    // Has no measure flag, unlike the other properties here: the value is read when the layer is
    // pressed and does not alter the layout.
    static const auto& property
        = *StyledProperty<bool>::Register<SplitView>("IsLightDismissEnabled", StyledPropertyMetadata<bool>(true));
    return property;
}

SplitViewDisplayMode SplitView::GetDisplayMode() const { return GetValue<SplitViewDisplayMode>(DisplayModeProperty()); }
void SplitView::SetDisplayMode(SplitViewDisplayMode value) { SetValue(DisplayModeProperty(), value); }
SplitViewPanePlacement SplitView::GetPanePlacement() const { return GetValue<SplitViewPanePlacement>(PanePlacementProperty()); }
void SplitView::SetPanePlacement(SplitViewPanePlacement value) { SetValue(PanePlacementProperty(), value); }
bool SplitView::GetIsPaneOpen() const { return GetValue<bool>(IsPaneOpenProperty()); }
void SplitView::SetIsPaneOpen(bool value) { SetValue(IsPaneOpenProperty(), value); }
double SplitView::GetCompactPaneLength() const { return GetValue<double>(CompactPaneLengthProperty()); }
void SplitView::SetCompactPaneLength(double value) { SetValue(CompactPaneLengthProperty(), value); }
double SplitView::GetOpenPaneLength() const { return GetValue<double>(OpenPaneLengthProperty()); }
void SplitView::SetOpenPaneLength(double value) { SetValue(OpenPaneLengthProperty(), value); }
ContentValue SplitView::GetPane() const { return GetValue<ContentValue>(PaneProperty()); }
// Checked here as well as before the commit: a write from inside a change
// handler is committed after that handler, and its refusal belongs to this call.
void SplitView::SetPane(ContentValue value)
{
    VerifyElementChange(PaneProperty(), GetPane().GetElement(), value.GetElement());
    SetValue(PaneProperty(), std::move(value));
}

// Makes the same early check as SetPane, with the present content as the old element, so that
// writing the same visual again is not refused for already having a parent.
void SplitView::SetContent(ContentValue&& value)
{
    VerifyElementChange(ContentProperty(), GetContentElement(), value.GetElement());
    ContentControl::SetContent(std::move(value));
}
DataTemplateRef SplitView::GetPaneTemplate() const { return GetValue<DataTemplateRef>(PaneTemplateProperty()); }
void SplitView::SetPaneTemplate(DataTemplateRef value) { SetValue(PaneTemplateProperty(), std::move(value)); }
bool SplitView::GetIsLightDismissEnabled() const { return GetValue<bool>(IsLightDismissEnabledProperty()); }
void SplitView::SetIsLightDismissEnabled(bool value) { SetValue(IsLightDismissEnabledProperty(), value); }

// Events

RoutedEvent<SplitView, RoutedEventArgs>* SplitView::PaneOpenedEvent()
{
    static auto* const event = RoutedEvent<SplitView, RoutedEventArgs>::Register("PaneOpened", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<SplitView, PaneClosingEventArgs>* SplitView::PaneClosingEvent()
{
    static auto* const event
        = RoutedEvent<SplitView, PaneClosingEventArgs>::Register("PaneClosing", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<SplitView, RoutedEventArgs>* SplitView::PaneClosedEvent()
{
    static auto* const event = RoutedEvent<SplitView, RoutedEventArgs>::Register("PaneClosed", RoutingStrategies::Bubble);
    return event;
}

// Template parts

const TemplatePartKey& SplitView::PaneRootPartKey()
{
    static const TemplatePartKey key = MakeSplitViewPartKey("PART_PaneRoot");
    return key;
}

const TemplatePartKey& SplitView::ContentRootPartKey()
{
    static const TemplatePartKey key = MakeSplitViewPartKey("PART_ContentRoot");
    return key;
}

const TemplatePartKey& SplitView::LightDismissLayerPartKey()
{
    static const TemplatePartKey key = MakeSplitViewPartKey("PART_LightDismissLayer");
    return key;
}

const TemplatePartKey& SplitView::PanePresenterPartKey()
{
    static const TemplatePartKey key = MakeSplitViewPartKey("PART_PanePresenter");
    return key;
}

void SplitView::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    visitor(PaneRootPartKey());
    visitor(ContentRootPartKey());
    visitor(LightDismissLayerPartKey());
    visitor(PanePresenterPartKey());
}

void SplitView::OnTemplateChanging()
{
    ContentControl::OnTemplateChanging();
    // The remembered focus and the overlay flag go with the record, so under the next template an
    // open overlay pane counts as newly opened. An UpdatePaneState still running holds its own
    // pointer and notices the swap.
    m_parts.reset();
}

void SplitView::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ContentControl::OnApplyTemplate(args);
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    // Filled as a local first: if a part is missing, the throw leaves no half-filled record in
    // m_parts.
    auto parts = std::make_shared<Parts>();
    parts->paneRoot = SplitViewRequirePart(scope, PaneRootPartKey());
    parts->contentRoot = SplitViewRequirePart(scope, ContentRootPartKey());
    parts->lightDismissLayer = SplitViewRequirePart(scope, LightDismissLayerPartKey());
    m_parts = parts;
    // The handler captures this, so the subscription is handed over to be owned along with the
    // template and not left to outlive it.
    OwnTemplateSubscription(parts->lightDismissLayer->SubscribeHandler(
        Visual::PointerPressedEvent(), [this](LogicalObject&, RoutedEventArgs& event) { OnLightDismissPressed(event); },
        this, RoutingStrategies::Bubble, false));
    // Brings the new parts in line with values set before the template existed.
    UpdatePaneState();
}

bool SplitView::RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter)
{
    // The template has two presenters. The base class gets the first say; a presenter it turns
    // down is accepted if it is the very object the template's scope holds under the pane
    // presenter's name.
    if (ContentControl::RegisterContentPresenter(presenter))
        return true;
    const std::shared_ptr<NameScope> scope = GetTemplateNameScope();
    // The null test on the presenter matters: a lookup that finds nothing is null as well, and the
    // two would compare equal below.
    if (scope == nullptr || presenter == nullptr)
        return false;
    return TemplatePartKey::Find<ContentPresenter>(PanePresenterPartKey(), *scope) == presenter;
}

Control::ControlThemeKey SplitView::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(SplitView));
}

std::shared_ptr<AutomationPeer> SplitView::OnCreateAutomationPeer()
{
    return CreateSplitViewAutomationPeer(*this);
}

// Pane state

bool SplitView::IsOverlayOpen() const
{
    return GetIsPaneOpen() && SplitViewIsOverlayMode(GetDisplayMode());
}

// Sets the pane's width and the margin that keeps content clear of it. Take lengths 48 and 320
// with 1000 available. In CompactOverlay a closed pane is 48 wide with a margin of 48; open, it is
// 320 wide and the margin stays 48, so it covers 272 of the content. In the inline modes the
// margin equals the pane's width, and in Overlay it stays 0.
void SplitView::ApplyPaneLayout(double availableWidth)
{
    const std::shared_ptr<Parts> parts = m_parts;
    if (parts == nullptr)
        return;
    const SplitViewDisplayMode mode = GetDisplayMode();
    // Infinity passes and leaves the lengths uncapped; zero, negative and NaN widths all fail the
    // comparison and become 0.
    const double limit = availableWidth > 0.0 ? availableWidth : 0.0;
    const double openWidth = SplitViewMin(limit, GetOpenPaneLength());
    // Capped by the open width and not just by the limit: with an open length of 40 and a compact
    // length of 48 both come out as 40, so a closed pane is not wider than an open one.
    const double compactWidth = SplitViewMin(openWidth, GetCompactPaneLength());
    double paneWidth = 0.0;
    if (GetIsPaneOpen())
        paneWidth = openWidth;
    else if (SplitViewIsCompactMode(mode))
        paneWidth = compactWidth;
    double inset = 0.0;
    if (SplitViewIsInlineMode(mode))
        inset = paneWidth;
    else if (mode == SplitViewDisplayMode::CompactOverlay)
        inset = compactWidth;

    const bool left = GetPanePlacement() == SplitViewPanePlacement::Left;
    parts->paneRoot->SetWidth(paneWidth);
    parts->paneRoot->SetHorizontalAlignment(left ? HorizontalAlignment::Left : HorizontalAlignment::Right);
    parts->contentRoot->SetMargin(left ? Thickness(inset, 0, 0, 0) : Thickness(0, 0, inset, 0));
}

// Handlers may change the properties or the template while this runs: the
// parts record is re-read before the focus moves, which then act only on the
// template they were decided for.
void SplitView::UpdatePaneState()
{
    VerifyOwnerThread(*this);
    const std::shared_ptr<Parts> parts = m_parts;
    if (parts == nullptr)
        return;
    // Handlers run by the writes below may drop the last outside reference; this one keeps the
    // control alive until the method returns. Locking the weak pointer gives null, not an
    // exception, when no shared pointer owns the control.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();

    const bool overlayOpen = IsOverlayOpen();
    const bool compact = SplitViewIsCompactMode(GetDisplayMode());
    FocusManager* focus = SplitViewFocusManagerOf(*this);
    // Read before any part changes, because hiding the pane can itself move the focus, and the
    // decisions below depend on where it stood.
    Control* focused = focus != nullptr ? focus->GetFocusedElement() : nullptr;
    const bool focusInPane = focused != nullptr && Visual::IsVisualAncestorOrSelf(parts->paneRoot.get(), focused);
    // Focus goes back when an overlay pane has just stopped being open and focus is still in the
    // pane or nowhere. If the user has already moved it elsewhere, it stays there.
    const bool restore = parts->overlayFocusActive && !overlayOpen && focus != nullptr && (focused == nullptr || focusInPane);
    // Remembers the focused control just on the step from closed to open, so later updates under
    // an open pane do not overwrite it. Focus already inside the pane is not worth returning to
    // and is not recorded.
    if (!restore && overlayOpen && !parts->overlayFocusActive && focused != nullptr && !focusInPane) {
        VerifyOwnerThread(*focused);
        // The raw pointer keeps the Control type and the weak pointer tells whether the object
        // still exists; the raw one is used after the weak one has been locked.
        parts->focusBeforeOpen = focused;
        parts->focusBeforeOpenLifetime = focused->weak_from_this();
    }

    // The compact modes keep the pane visible when closed, as its strip is still shown; the other
    // two hide it.
    parts->paneRoot->SetIsVisible(compact || GetIsPaneOpen());
    parts->lightDismissLayer->SetIsVisible(overlayOpen);
    // Cycle makes Tab wrap round inside an open overlay pane, so it does not wander into the
    // content underneath.
    KeyboardNavigation::SetTabNavigation(
        *parts->paneRoot, overlayOpen ? KeyboardNavigationMode::Cycle : KeyboardNavigationMode::Continue);
    // The available width is not known outside measure, so the full lengths are set here;
    // MeasureOverride applies the cap when it next runs.
    ApplyPaneLayout(std::numeric_limits<double>::infinity());
    SetPseudoClass("paneopen", GetIsPaneOpen());
    SetPseudoClass("overlay", overlayOpen);

    if (parts != m_parts)
        return;
    // Read again: a handler above may have taken the control out of its window.
    focus = SplitViewFocusManagerOf(*this);
    // Recorded before focus moves: focus handlers may close or reopen the
    // pane, and their own state update must see this one as done.
    const bool wasActive = parts->overlayFocusActive;
    // Stays false while the control is in no window. A pane opened there still counts as new when
    // OnAttachedToVisualTree calls this method again, and takes the focus then.
    parts->overlayFocusActive = overlayOpen && focus != nullptr;
    std::shared_ptr<LogicalObject> restoreHold;
    Control* restoreTarget = nullptr;
    if (restore) {
        // The record is emptied before the focus moves, so an update started by a focus handler
        // cannot restore a second time. The local hold keeps the target alive during the Focus
        // call.
        restoreHold = parts->focusBeforeOpenLifetime.lock();
        restoreTarget = restoreHold != nullptr ? parts->focusBeforeOpen : nullptr;
        parts->focusBeforeOpen = nullptr;
        parts->focusBeforeOpenLifetime.reset();
    }
    if (focus == nullptr)
        return;
    // Moves focus in just on opening. A later change, such as a new pane length, leaves the focus
    // where the user put it inside the pane.
    if (overlayOpen && !wasActive)
        focus->Focus(parts->paneRoot.get(), NavigationMethod::Programmatic, KeyModifier::None);
    // The remembered control may have been removed or moved to another window since; its root then
    // differs and the focus is left alone.
    if (restoreTarget != nullptr && restoreTarget->GetVisualRoot() == GetVisualRoot())
        focus->Focus(restoreTarget, NavigationMethod::Programmatic, KeyModifier::None);
}

// Returns true when the pane is closed on return, including when it was closed to begin with.
// Handlers of the closing event run before the value changes, and one that sets Cancel leaves the
// property untouched. A plain SetIsPaneOpen(false) does not come through here and raises no
// closing event.
bool SplitView::TryClosePane(SplitViewPaneCloseReason reason)
{
    VerifyOwnerThread(*this);
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    if (!GetIsPaneOpen())
        return true;
    PaneClosingEventArgs args(reason);
    RaiseEvent(PaneClosingEvent(), args);
    if (args.Cancel)
        return false;
    SetCurrentValue(IsPaneOpenProperty(), ValueBox::Box(false));
    // Read back, not assumed, since a handler run by the write may have opened the pane again.
    return !GetIsPaneOpen();
}

// Input

void SplitView::RegisterClassHandlers()
{
    // Each constructor calls this, but the static lets the registration run once for the class.
    // Registering per instance would run OnKeyDown several times for a single key press.
    static const bool registered = [] {
        Control::KeyDownEvent()->RegisterClassHandler<SplitView>(
            [](SplitView& view, KeyboardEventArgs& args) { view.OnKeyDown(args); }, RoutingStrategies::Bubble);
        return true;
    }();
    (void)registered;
}

// Escape closes an overlay pane whether or not light dismiss is on.
void SplitView::OnKeyDown(KeyboardEventArgs& args)
{
    // With overlay panes nested, the inner split view sees the bubbling key first and marks it
    // handled, so one Escape closes one pane.
    if (args.IsHandled() || args.GetKey() != Key::Escape || !IsOverlayOpen())
        return;
    // Marked before the attempt to close, so the key goes no further even when a handler cancels
    // the closing.
    args.SetHandled();
    TryClosePane(SplitViewPaneCloseReason::EscapeKey);
}

// With light dismiss off, presses on the visible layer are still swallowed,
// so they never reach the content under an open overlay pane.
void SplitView::OnLightDismissPressed(RoutedEventArgs& args)
{
    if (!IsOverlayOpen())
        return;
    args.SetHandled();
    if (GetIsLightDismissEnabled())
        TryClosePane(SplitViewPaneCloseReason::LightDismiss);
}

// Lifecycle

void SplitView::OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args)
{
    ContentControl::OnAttachedToVisualTree(args);
    // The input root can be found from here on, so an overlay pane opened earlier now gets its
    // focus step.
    UpdatePaneState();
}

void SplitView::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    // The remembered control belongs to the window being left. Clearing the flag as well makes a
    // pane that is still open count as new on the next attach.
    if (m_parts != nullptr) {
        m_parts->focusBeforeOpen = nullptr;
        m_parts->focusBeforeOpenLifetime.reset();
        m_parts->overlayFocusActive = false;
    }
    ContentControl::OnDetachedFromVisualTree(args);
}

Size SplitView::MeasureOverride(Size constraint)
{
    // The order matters: the template must exist for ApplyPaneLayout to have parts, and the widths
    // and margin must be set before the base class measures with them.
    ApplyTemplate();
    ApplyPaneLayout(constraint.width);
    return ContentControl::MeasureOverride(constraint);
}

// Properties

bool SplitView::RequiresPreparedChange(const PropertyBase& property) const
{
    return &property == &PaneProperty() || &property == &ContentProperty()
        || ContentControl::RequiresPreparedChange(property);
}

// Checked before the value is stored, whichever path writes it, so that
// "Pane" and "Content" never name an element this control does not own.
void SplitView::ValidatePropertyChange(const PropertyChangedEventArgs& args)
{
    if (args.property == &PaneProperty() || args.property == &ContentProperty())
        VerifyElementChange(*args.property, SplitViewElementIn(args.oldValue), SplitViewElementIn(args.newValue));
    ContentControl::ValidatePropertyChange(args);
}

// Throws unless the element may take the slot. Refused are a visual that already has a logical
// parent, this control itself, one of its ancestors, and the visual in the other slot. Clearing
// the slot passes at once.
void SplitView::VerifyElementChange(const PropertyBase& property, const std::shared_ptr<Visual>& oldElement,
    const std::shared_ptr<Visual>& element) const
{
    if (element == nullptr)
        return;
    // Writing back the present element skips these tests, since it already has this control as its
    // parent and would be refused.
    if (element != oldElement) {
        VerifyOwnerThread(*element);
        bool owned = element->GetLogicalParent() != nullptr || element.get() == this;
        // Walks up from this control and stops at the first match. If a border holds this split
        // view, passing that border is refused, as it would end up inside itself.
        for (const StyledObject* ancestor = GetInheritanceParent(); !owned && ancestor != nullptr;
             ancestor = ancestor->GetInheritanceParent())
            owned = ancestor == element.get();
        if (owned)
            throw std::invalid_argument("Content visual is already owned or would create an ownership cycle.");
    }
    // Takes the opposite slot, so a new pane is compared with the content and new content with the
    // pane.
    const std::shared_ptr<Visual> other
        = &property == &PaneProperty() ? GetContentElement() : GetPane().GetElement();
    if (element == other)
        throw std::invalid_argument("Pane and content must be distinct visuals.");
    // Asked for the pane alone, because AdoptPane adds that child itself after the value is
    // stored, when a refusal would come too late.
    if (&property == &PaneProperty())
        VerifyLogicalChildCanBeAdded(*element);
}

void SplitView::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ContentControl::OnPropertyChanged(args);
    // A new pane changes ownership but not the open state, so neither the state update nor an
    // event follows.
    if (args.property == &PaneProperty()) {
        AdoptPane(args);
        return;
    }
    const bool openChanged = args.property == &IsPaneOpenProperty();
    if (openChanged || args.property == &DisplayModeProperty() || args.property == &PanePlacementProperty()
        || args.property == &OpenPaneLengthProperty() || args.property == &CompactPaneLengthProperty())
        UpdatePaneState();
    if (!openChanged)
        return;
    RoutedEventArgs routed;
    // Raised after UpdatePaneState, so handlers find the layout done. The choice uses this
    // change's own value and not the current one, so if a handler has flipped the state meanwhile,
    // each change still reports itself.
    RaiseEvent(args.newValue.Unbox<bool>() ? PaneOpenedEvent() : PaneClosedEvent(), routed);
}

void SplitView::AdoptPane(const PropertyChangedEventArgs& args)
{
    const std::shared_ptr<Visual> oldElement = SplitViewElementIn(args.oldValue);
    const std::shared_ptr<Visual> newElement = SplitViewElementIn(args.newValue);
    // The old pane is released before the new one is added. The parent tests make a repeated call
    // harmless: a pane already adopted is not added twice, and one that now has another parent is
    // not removed. Content without a visual skips both steps.
    if (oldElement != nullptr && oldElement != newElement && oldElement->GetLogicalParent() == this)
        RemoveLogicalChild(oldElement.get());
    if (newElement != nullptr && newElement->GetLogicalParent() != this)
        AddLogicalChild(newElement);
}

} // namespace Tovalin
