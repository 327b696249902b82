/*
 * Feeds key and pointer input on an item to its selecting control and shows the item's state.
 * Class handlers forward each event to an instance method, which may move focus, capture the
 * pointer and set the pressed state before RequestSelection climbs the logical parents. Changes to
 * the selected property, the pressed flag or a mirrored pseudo-class end in MirrorToRootPart,
 * which copies the state to the template's root part. That part is held weakly and may be absent.
 */
#include "tovalin/library/items/SelectorItem.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/ManagedPseudoClasses.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/tree/NameScope.h"

namespace Tovalin {

namespace {

// Bubbling brings in events raised on elements inside the item, such as a press on its content.
constexpr RoutingStrategies kSelectorItemHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;

// "pressed" is the item's own flag; focus is mirrored too, since the root part
// usually draws the focus visual.
ManagedPseudoClasses SelectorItemMirroredClasses(bool isPressed) { return ManagedPseudoClasses(isPressed, true); }

} // namespace

SelectorItem::SelectorItem()
{
    RegisterClassHandlers();
    SetIsFocusable(true);
}

SelectorItem::~SelectorItem() { m_rootPart.reset(); }

// The property must stay one object, because OnPropertyChanged recognises it by address.
const StyledProperty<bool>& SelectorItem::IsSelectedProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<SelectorItem>("IsSelected",
        StyledPropertyMetadata<bool>(false, PropertyFlags { .AffectsRender = true, .DefaultBindingMode = 1 }));
    return property;
}

const TemplatePartKey& SelectorItem::RootPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Control>("PART_Root", false);
    return key;
}

void SelectorItem::SetIsSelected(bool value) { SetCurrentValue(IsSelectedProperty(), ValueBox::Box(value)); }

bool SelectorItem::GetIsSelected() const { return GetValue<bool>(IsSelectedProperty()); }

// ---- Selection requests ----

bool SelectorItem::RequestSelection(RoutedEventArgs& args)
{
    for (LogicalObject* parent = GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        // The nearest selecting ancestor has the last word: if it declines, no outer one is asked,
        // so nested lists do not select for each other.
        if (auto* selecting = dynamic_cast<SelectingItemsControl*>(parent))
            return selecting->OnContainerSelectionRequest(*this, args);
    }
    return false;
}

void SelectorItem::RegisterClassHandlers()
{
    // A function-local static is initialised once, so the handlers are registered with the first
    // item and not again. Registering per item would run them several times for one event.
    static const bool registered = [] {
        Control::KeyDownEvent()->RegisterClassHandler<SelectorItem>(
            [](SelectorItem& item, KeyboardEventArgs& args) { item.OnKeyDown(args); }, kSelectorItemHandlerPhases);
        Visual::PointerPressedEvent()->RegisterClassHandler<SelectorItem>(
            [](SelectorItem& item, PointerEventArgs& args) { item.OnPointerPressed(args); },
            kSelectorItemHandlerPhases);
        Visual::PointerReleasedEvent()->RegisterClassHandler<SelectorItem>(
            [](SelectorItem& item, PointerEventArgs& args) { item.OnPointerReleased(args); },
            kSelectorItemHandlerPhases);
        Visual::PointerCaptureLostEvent()->RegisterClassHandler<SelectorItem>(
            [](SelectorItem& item, PointerEventArgs&) { item.OnPointerCaptureLost(); }, kSelectorItemHandlerPhases);
        return true;
    }();
    (void)registered;
}

// The selecting control marks the key handled when it selects.
void SelectorItem::OnKeyDown(KeyboardEventArgs& args)
{
    if (args.GetKey() != Key::Enter && args.GetKey() != Key::Space)
        return;
    // Selecting can lead to this item being removed, so it is held until the call returns. Locking
    // the weak pointer gives null instead of throwing when no shared pointer owns the item.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    RequestSelection(args);
}

void SelectorItem::OnPointerPressed(PointerEventArgs& args)
{
    // Focus and selection handlers may drop the last other reference.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    // A right press focuses and asks for selection, but takes no capture, sets no pressed state
    // and is not marked handled here.
    if (args.GetButton() == PointerButton::Right) {
        FocusFromPointer(args);
        RequestSelection(args);
        return;
    }
    // A second left press while the first is still held is ignored.
    if (args.GetButton() != PointerButton::Left || m_isPressed)
        return;
    FocusFromPointer(args);
    // Capture lets the release reach this item even when the pointer has left it by then;
    // otherwise the pressed state could stick.
    if (Pointer* pointer = args.GetPointer())
        pointer->Capture(this);
    SetPressed(true);
    RequestSelection(args);
    // Handled whatever the request returned, so an outer item around this one does not treat the
    // same press as its own.
    args.SetHandled();
}

void SelectorItem::OnPointerReleased(PointerEventArgs& args)
{
    // A release counts only after a press this item accepted, not when the button went down
    // elsewhere.
    if (args.GetButton() != PointerButton::Left || !m_isPressed)
        return;
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    // Cleared before the capture is released, so that a capture-lost event raised by the release
    // finds nothing left to do.
    SetPressed(false);
    if (Pointer* pointer = args.GetPointer())
        pointer->ReleaseCapture();
    // The control is offered the release as well as the press and decides from the event whether
    // to select.
    RequestSelection(args);
    args.SetHandled();
}

// Losing the capture ends the press without a selection request.
void SelectorItem::OnPointerCaptureLost()
{
    if (m_isPressed)
        SetPressed(false);
}

// A focusable, enabled control inside the item (a text box, a button) takes
// the focus itself; otherwise the item, or its nearest focusable ancestor, does.
void SelectorItem::FocusFromPointer(const PointerEventArgs& args)
{
    // The lock keeps the source alive during the walk. If it has already gone, the walk is skipped
    // and the item itself asks for focus.
    const std::shared_ptr<void> sourceAlive = args.GetSourceLifetime().lock();
    const auto* source = sourceAlive != nullptr ? dynamic_cast<Visual*>(args.GetSource()) : nullptr;
    for (const Visual* element = source; element != nullptr && element != this; element = element->GetVisualParent()) {
        const auto* control = dynamic_cast<const Control*>(element);
        if (control != nullptr && control->GetIsFocusable() && control->ComputeIsEffectivelyEnabled())
            return;
    }
    IVisualRoot* visualRoot = GetVisualRoot();
    // An item outside a visual tree has no root and therefore no focus manager to ask.
    if (visualRoot == nullptr)
        return;
    IInputRoot* inputRoot = VisualTree::GetHostInputRoot(visualRoot);
    FocusManager* focus = inputRoot != nullptr ? inputRoot->GetFocusManager() : nullptr;
    if (focus != nullptr)
        focus->FocusNearestFocusableAncestor(this, args.GetModifiers());
}

// ---- States ----

void SelectorItem::SetPressed(bool value)
{
    if (m_isPressed == value)
        return;
    m_isPressed = value;
    // Set before mirroring, because MirrorToRootPart reads the pseudo-class and not m_isPressed.
    SetPseudoClass("pressed", value);
    MirrorToRootPart();
}

void SelectorItem::MirrorToRootPart()
{
    const std::shared_ptr<Control> root = m_rootPart.lock();
    if (root == nullptr)
        return;
    root->UpdateSelectedPseudoClasses(*this, GetIsSelected(), SelectorItemMirroredClasses(HasPseudoClass("pressed")));
}

void SelectorItem::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ContentControl::OnPropertyChanged(args);
    if (args.property != &IsSelectedProperty())
        return;
    // A new value that does not unbox to a bool counts as not selected.
    const bool* selected = args.newValue.TryUnbox<bool>();
    SetPseudoClass("selected", selected != nullptr && *selected);
    MirrorToRootPart();
}

void SelectorItem::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    ContentControl::OnPseudoClassChanged(name, isSet);
    // Mirrored classes such as focus change outside this class's own methods, so the root part is
    // refreshed from here too.
    if (SelectorItemMirroredClasses(false).Contains(name))
        MirrorToRootPart();
}

// ---- Template and automation ----

void SelectorItem::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ContentControl::OnApplyTemplate(args);
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    // Each template replaces the part, and one without a scope or a matching part leaves it empty.
    // Mirroring at once gives a new part the states the item already has.
    m_rootPart = scope != nullptr ? TemplatePartKey::Find<Control>(RootPartKey(), *scope) : nullptr;
    MirrorToRootPart();
}

void SelectorItem::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    ContentControl::VisitTemplatePartNames(visitor);
    visitor(RootPartKey().CheckedByControl());
}

std::shared_ptr<AutomationPeer> SelectorItem::OnCreateAutomationPeer()
{
    return CreateSelectionItemAutomationPeer(*this, AutomationControlType::ListItem, "SelectorItem");
}

} // namespace Tovalin
