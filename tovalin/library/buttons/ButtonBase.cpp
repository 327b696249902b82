/*
 * Turns pointer and key input into clicks, and a click into the Click event followed by the
 * command. Class handlers feed two flags, one for the left pointer button and one for Space;
 * either one makes the button pressed, which shows in IsPressed, in the "pressed" pseudo-class and
 * on the template's root part. Whether the command can run is cached in m_canExecute, which
 * enablement combines with the inherited state. That answer is renewed when the command, its
 * parameter or its target changes, when the command signals a change, and when the button enters
 * or leaves the visual tree.
 */
#include "tovalin/library/buttons/ButtonBase.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/ManagedPseudoClasses.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// Tunnelling is left out, so input on the button's content reaches the button on the way up, after
// the content's own handlers.
constexpr RoutingStrategies kButtonBaseHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;

} // namespace

ButtonBase::ButtonBase()
{
    RegisterClassHandlers();
    SetIsFocusable(true);
}

ButtonBase::~ButtonBase()
{
    // Dropped first, so that a can-execute signal cannot reach a button that is being destroyed.
    m_commandSubscription.reset();
    m_rootPart.reset();
}

// ---- Properties ----

const StyledProperty<std::shared_ptr<ICommand>>& ButtonBase::CommandProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<ICommand>>::Register<ButtonBase>(
        "Command", StyledPropertyMetadata<std::shared_ptr<ICommand>>());
    return property;
}

const StyledProperty<CommandParameter>& ButtonBase::CommandParameterProperty()
{
    static const auto& property = *StyledProperty<CommandParameter>::Register<ButtonBase>(
        "CommandParameter", StyledPropertyMetadata<CommandParameter>());
    return property;
}

const StyledProperty<LogicalObject*>& ButtonBase::CommandTargetProperty()
{
    static const auto& property = *StyledProperty<LogicalObject*>::Register<ButtonBase>(
        "CommandTarget", StyledPropertyMetadata<LogicalObject*>(nullptr));
    return property;
}

const ReadOnlyPropertyKey<bool>& ButtonBase::IsPressedPropertyKey()
{
    // The key carries the right to write: WritePressed sets the value through it, while
    // IsPressedProperty hands out the readable property only.
    static const ReadOnlyPropertyKey<bool> key(
        *StyledProperty<bool>::RegisterReadOnly<ButtonBase>("IsPressed", StyledPropertyMetadata<bool>(false, RenderFlags)));
    return key;
}

const StyledProperty<bool>& ButtonBase::IsPressedProperty() { return IsPressedPropertyKey().GetProperty(); }

RoutedEvent<IClickableControl, RoutedEventArgs>* ButtonBase::ClickEvent() { return IClickableControl::ClickEvent(); }

StringInternerId ButtonBase::RootPartName()
{
    static const StringInternerId name = StringInterner::Intern("PART_Root");
    return name;
}

const TemplatePartKey& ButtonBase::RootPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Control>("PART_Root", true);
    return key;
}

bool ButtonBase::GetIsPressed() const { return GetValue<bool>(IsPressedProperty()); }

// The part is held weakly, so this is null before a template supplies one and after that part is
// gone.
std::shared_ptr<Control> ButtonBase::GetRootPart() const { return m_rootPart.lock(); }

// ---- Command source ----

void ButtonBase::SetCommand(std::shared_ptr<ICommand> command)
{
    SetValue(CommandProperty(), std::move(command));
}

std::shared_ptr<ICommand> ButtonBase::GetCommand() const
{
    return GetValue<std::shared_ptr<ICommand>>(CommandProperty());
}

void ButtonBase::SetCommandParameter(CommandParameter parameter)
{
    SetValue(CommandParameterProperty(), std::move(parameter));
}

CommandParameter ButtonBase::GetCommandParameter() const { return GetValue<CommandParameter>(CommandParameterProperty()); }

void ButtonBase::SetCommandTarget(LogicalObject* target) { SetValue(CommandTargetProperty(), target); }

LogicalObject* ButtonBase::GetCommandTarget() const
{
    LogicalObject* stored = GetValue<LogicalObject*>(CommandTargetProperty());
    // The property stores a plain pointer that can outlive its object. It is returned only while
    // the element reference still resolves to the same address; otherwise the caller gets null,
    // and the stale pointer is not dereferenced here.
    if (stored == nullptr || m_commandTarget.ResolveIfAlive() != stored)
        return nullptr;
    return stored;
}

bool ButtonBase::TryGetCommandTargetOrSelf(LogicalObject*& target) const
{
    target = GetCommandTarget();
    if (target != nullptr)
        return true;
    // A null target has two causes. If the property still holds a pointer, the chosen target has
    // died and the command must not be redirected to the button, so the answer is false. If the
    // property is empty, the button itself is the target.
    if (GetValue<LogicalObject*>(CommandTargetProperty()) != nullptr)
        return false;
    target = const_cast<ButtonBase*>(this);
    return true;
}

void ButtonBase::RefreshCanExecute()
{
    // Without a command nothing can refuse, so the button stays enabled as far as commands go.
    bool answer = true;
    if (const std::shared_ptr<ICommand> command = GetCommand()) {
        LogicalObject* target = nullptr;
        // A dead target gives false before the command is even asked, which disables the button.
        answer = TryGetCommandTargetOrSelf(target) && CanExecuteCommand(command, GetCommandParameter(), target);
    }
    // Stored before the refresh, because ComputeIsEffectivelyEnabled reads this field.
    m_canExecute = answer;
    RefreshIsEffectivelyEnabled();
    UpdateRootPressedState();
}

void ButtonBase::OnCommandChanged(const std::shared_ptr<ICommand>& command)
{
    const std::shared_ptr<ICommand> held = m_commandSubscription ? m_commandSubscription->command : nullptr;
    // Setting the command already held keeps its subscription; otherwise the old one is
    // disconnected before the new one is made.
    if (held != command) {
        m_commandSubscription.reset();
        if (command != nullptr) {
            auto record = std::make_unique<CommandSubscription>();
            record->command = command;
            // The button's destructor drops the record, so the callback never
            // outlives the button.
            record->canExecuteChanged = command->SubscribeCanExecuteChanged(
                [this] { static_cast<ICommandSource*>(this)->RefreshCanExecute(); });
            m_commandSubscription = std::move(record);
        }
    }
    // Also needed when the command became null: a button that its former command had disabled is
    // enabled again here.
    static_cast<ICommandSource*>(this)->RefreshCanExecute();
}

bool ButtonBase::ComputeIsEffectivelyEnabled() const
{
    return ContentControl::ComputeIsEffectivelyEnabled() && m_canExecute;
}

void ButtonBase::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ContentControl::OnPropertyChanged(args);
    if (args.property == &CommandProperty()) {
        const auto* command = args.newValue.TryUnbox<std::shared_ptr<ICommand>>();
        OnCommandChanged(command != nullptr ? *command : nullptr);
    } else if (args.property == &CommandTargetProperty()) {
        const auto* target = args.newValue.TryUnbox<LogicalObject*>();
        // Renewed before the refresh, which compares it with the property. With the old reference
        // still in place, a live new target would count as dead and disable the button.
        m_commandTarget = ElementReference(target != nullptr ? *target : nullptr);
        static_cast<ICommandSource*>(this)->RefreshCanExecute();
    } else if (args.property == &CommandParameterProperty()) {
        static_cast<ICommandSource*>(this)->RefreshCanExecute();
    }
}

// ---- Click ----

// A Click handler may drop the last reference to the button (closing its
// window); the button stays alive until its command has run.
void ButtonBase::PerformClick()
{
    if (!ComputeIsEffectivelyEnabled())
        return;
    // Only a button owned by a shared_ptr can be held this way; for another one the lock yields
    // null and holds nothing.
    const std::shared_ptr<LogicalObject> self = weak_from_this().lock();
    RoutedEventArgs args;
    RaiseEvent(ClickEvent(), args);
    // Read after the event, so a command that a Click handler replaces or clears takes effect for
    // this very click. The local copy keeps the command alive while it runs.
    const std::shared_ptr<ICommand> command = GetCommand();
    if (command == nullptr)
        return;
    const CommandParameter parameter = GetCommandParameter();
    LogicalObject* target = nullptr;
    // A target that has died cancels the command, though Click has already been raised.
    if (!TryGetCommandTargetOrSelf(target))
        return;
    ExecuteCommand(command, parameter, target);
}

// ---- Press state ----

void ButtonBase::WritePressed(bool pressed)
{
    // The property comes first, because UpdateRootPressedState reads it back to fill the root
    // part.
    IsPressedPropertyKey().SetValue(*this, pressed);
    SetPseudoClass("pressed", pressed);
    UpdateRootPressedState();
}

// With Space held and the pointer button just released, false || true keeps the button pressed
// until the key goes up too.
void ButtonBase::UpdateIsPressed() { WritePressed(m_isPointerPressed || m_isKeyPressed); }

void ButtonBase::UpdateRootPressedState()
{
    const std::shared_ptr<Control> root = m_rootPart.lock();
    if (root == nullptr)
        return;
    root->UpdateManagedPseudoClasses(*this, ManagedPseudoClasses(GetIsPressed(), false));
}

void ButtonBase::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    ContentControl::OnPseudoClassChanged(name, isSet);
    // Changes to names outside the managed set leave the root part alone.
    if (ManagedPseudoClasses(false, false).Contains(name))
        UpdateRootPressedState();
}

// ---- Input ----

void ButtonBase::RegisterClassHandlers()
{
    // The static initialiser runs once however many buttons are constructed. Registering per
    // button would make one press run the handlers several times.
    static const bool registered = [] {
        Visual::PointerPressedEvent()->RegisterClassHandler<ButtonBase>(
            [](ButtonBase& button, PointerEventArgs& args) { button.OnPointerPressed(args); }, kButtonBaseHandlerPhases);
        Visual::PointerReleasedEvent()->RegisterClassHandler<ButtonBase>(
            [](ButtonBase& button, PointerEventArgs& args) { button.OnPointerReleased(args); }, kButtonBaseHandlerPhases);
        Visual::PointerCaptureLostEvent()->RegisterClassHandler<ButtonBase>(
            [](ButtonBase& button, PointerEventArgs&) { button.OnPointerCaptureLost(); }, kButtonBaseHandlerPhases);
        Control::KeyDownEvent()->RegisterClassHandler<ButtonBase>(
            [](ButtonBase& button, KeyboardEventArgs& args) { button.OnKeyDown(args); }, kButtonBaseHandlerPhases);
        Control::KeyUpEvent()->RegisterClassHandler<ButtonBase>(
            [](ButtonBase& button, KeyboardEventArgs& args) { button.OnKeyUp(args); }, kButtonBaseHandlerPhases);
        return true;
    }();
    (void)registered;
}

// The press neither takes focus nor tests enablement; the click that may
// follow tests it.
void ButtonBase::OnPointerPressed(PointerEventArgs& args)
{
    // A second left press during a running one is left unhandled and changes nothing.
    if (args.GetButton() != PointerButton::Left || m_isPointerPressed)
        return;
    // Capture brings the release to this button even when the pointer has moved off it, so the
    // press can end.
    if (Pointer* pointer = args.GetPointer())
        pointer->Capture(this);
    m_isPointerPressed = true;
    WritePressed(true);
    args.SetHandled();
}

void ButtonBase::OnPointerReleased(PointerEventArgs& args)
{
    if (args.GetButton() != PointerButton::Left)
        return;
    Pointer* pointer = args.GetPointer();
    // The press may have ended early through a lost capture. Such a release never clicks; it only
    // gives up a capture still held here, and otherwise stays unhandled.
    if (!m_isPointerPressed) {
        if (pointer != nullptr && pointer->GetCaptured() == this) {
            pointer->ReleaseCapture();
            args.SetHandled();
        }
        return;
    }
    const Point position = args.GetPosition(*this);
    const Rect bounds = GetLocalBounds();
    // The right and bottom edges are outside: on a button 100 wide and 30 high, x = 99.5 counts as
    // inside and x = 100 does not.
    const bool inside = position.x >= 0 && position.y >= 0 && position.x < bounds.width && position.y < bounds.height;
    // Cleared before the capture is released and before the click, so a capture-lost report finds
    // nothing left to end and Click handlers no longer see a pointer press.
    m_isPointerPressed = false;
    UpdateIsPressed();
    if (pointer != nullptr && pointer->GetCaptured() == this)
        pointer->ReleaseCapture();
    if (inside)
        PerformClick();
    // Handled even when the release fell outside and did not click, because the press belonged to
    // this button.
    args.SetHandled();
}

void ButtonBase::OnPointerCaptureLost()
{
    // Only the pointer's share ends; a held Space keeps the button pressed.
    m_isPointerPressed = false;
    UpdateIsPressed();
}

void ButtonBase::OnKeyDown(KeyboardEventArgs& args)
{
    if (!ComputeIsEffectivelyEnabled())
        return;
    switch (args.GetKey()) {
    case Key::Enter:
        // Every key-down clicks, so a held Enter clicks with each repeat.
        PerformClick();
        args.SetHandled();
        break;
    case Key::Space:
        // Space clicks on release, unlike Enter. Repeats while it is held set the same flag again
        // and do not click.
        m_isKeyPressed = true;
        UpdateIsPressed();
        args.SetHandled();
        break;
    default:
        break;
    }
}

void ButtonBase::OnKeyUp(KeyboardEventArgs& args)
{
    // A Space pressed elsewhere and released here does not click. Enablement is not tested, so a
    // button disabled in the meantime still drops its pressed look, and PerformClick then refuses
    // the click.
    if (args.GetKey() != Key::Space || !m_isKeyPressed)
        return;
    m_isKeyPressed = false;
    UpdateIsPressed();
    PerformClick();
    args.SetHandled();
}

// ---- Tree, template and automation ----

void ButtonBase::OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args)
{
    ContentControl::OnAttachedToVisualTree(args);
    // Asked again because a command's answer may depend on where the button sits in the tree.
    static_cast<ICommandSource*>(this)->RefreshCanExecute();
}

void ButtonBase::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    ContentControl::OnDetachedFromVisualTree(args);
    static_cast<ICommandSource*>(this)->RefreshCanExecute();
}

void ButtonBase::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ContentControl::OnApplyTemplate(args);
    // Replaced before the update, which writes to whatever part is held. A template applied during
    // a press thus shows its new root as pressed at once.
    m_rootPart = GetTemplatePart<Control>(args, RootPartKey());
    UpdateRootPressedState();
}

void ButtonBase::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const { visitor(RootPartKey().CheckedByControl()); }

std::shared_ptr<AutomationPeer> ButtonBase::OnCreateAutomationPeer()
{
    return CreateInvokeAutomationPeer(*this, AutomationControlType::Button, "ButtonBase");
}

// Names this class rather than the object's dynamic type, so a derived class shares this theme key
// unless it overrides the method, as Button does.
Control::ControlThemeKey ButtonBase::GetStyleKey() const { return ControlThemeKey::ForType(typeid(ButtonBase)); }

} // namespace Tovalin
