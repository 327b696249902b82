/*
 * Implements one entry of a menu: its properties and events, its command, its look and its
 * keyboard shortcuts. Changes arrive in OnPropertyChanged, which renews the command subscription,
 * the pseudo-classes and the template parts. The command's answer is stored in m_canExecute, from
 * which ComputeIsEffectivelyEnabled decides whether a leaf item is enabled. Access keys and hot
 * keys need a window, so they are registered on attachment to the visual tree, removed on
 * detachment and rebuilt when the items change. Pointers to the command target and the hot key
 * owner are each paired with an ElementReference that tells whether the element still exists.
 */
#include "tovalin/library/items/MenuItem.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/text/AccessText.h"
#include "tovalin/controls/MenuFlyout.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/controls/AccessKeyManager.h"
#include "tovalin/controls/HotKeyManager.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <utility>

namespace Tovalin {

namespace {

// For states that the control changes by itself as well as the application: checked, selected and
// submenu open.
constexpr PropertyFlags kMenuItemTwoWayFlags { .AffectsRender = true, .DefaultBindingMode = 1 };

template <class T>
const T* MenuItemNewValue(const PropertyChangedEventArgs& args)
{
    // Null when the new value does not hold a T; the callers then go on with an empty command or
    // target.
    return args.newValue.TryUnbox<T>();
}

AccessKeyManager* MenuItemAccessKeys(const Visual& element)
{
    // The manager belongs to the window's input root, so an item that has no such root gets null.
    IInputRoot* root = VisualTree::GetHostInputRoot(element.GetVisualRoot());
    return root != nullptr ? root->GetAccessKeyManager() : nullptr;
}

} // namespace

MenuItem::MenuItem()
{
    RegisterClassHandlers();
    // The interaction controller moves keyboard focus to the highlighted item.
    SetIsFocusable(true);
}

// The destroying flag goes first: from here on property changes raise
// nothing and open nothing.
MenuItem::~MenuItem()
{
    m_destroying = true;
    // An exception leaving a destructor ends the program, so failures in these steps are
    // swallowed.
    try {
        UnregisterSubItemHotKeys();
        // The owner may have been destroyed before this item, so its pointer is followed only
        // while the reference resolves.
        if (m_hotKeyOwner != nullptr && m_hotKeyOwnerReference.ResolveIfAlive() != nullptr)
            HotKeyManager::RemoveRegistration(*this, *m_hotKeyOwner);
        HotKeyManager::RemoveAllForTarget(*this);
        CloseSubMenu();
        UnregisterAccessKey();
    } catch (...) {
        // Nothing can report it from a destructor.
    }
    // The subscriptions end before the submenu is released, so its teardown cannot call back into
    // the item. Placed after the try block, this runs even when a step above threw.
    m_canExecuteChanged.Reset();
    m_subMenuClosed.Reset();
    m_subMenu.reset();
}

// ---- Descriptors ----

const StyledProperty<std::shared_ptr<ICommand>>& MenuItem::CommandProperty()
{
    // The function-local static registers the property on the first call and returns the same
    // object from then on. OnPropertyChanged depends on this, as it recognises properties by
    // address. The other descriptors here work the same way.
    static const auto& property = *StyledProperty<std::shared_ptr<ICommand>>::Register<MenuItem>(
        "Command", StyledPropertyMetadata<std::shared_ptr<ICommand>>());
    return property;
}

const StyledProperty<CommandParameter>& MenuItem::CommandParameterProperty()
{
    static const auto& property = *StyledProperty<CommandParameter>::Register<MenuItem>(
        "CommandParameter", StyledPropertyMetadata<CommandParameter>());
    return property;
}

const StyledProperty<LogicalObject*>& MenuItem::CommandTargetProperty()
{
    // A plain pointer that does not keep its target alive. GetCommandTarget checks it against
    // m_commandTarget before handing it out.
    static const auto& property = *StyledProperty<LogicalObject*>::Register<MenuItem>(
        "CommandTarget", StyledPropertyMetadata<LogicalObject*>(nullptr));
    return property;
}

const StyledProperty<std::string>& MenuItem::GroupNameProperty()
{
    static const auto& property
        = *StyledProperty<std::string>::Register<MenuItem>("GroupName", StyledPropertyMetadata<std::string>());
    return property;
}

const StyledProperty<ContentValue>& MenuItem::IconProperty()
{
    // Icon content changes the size the item needs, hence measuring as well as rendering.
    static const auto& property = *StyledProperty<ContentValue>::Register<MenuItem>(
        "Icon", StyledPropertyMetadata<ContentValue>(ContentValue {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<KeyGesture>& MenuItem::InputGestureProperty()
{
    static const auto& property = *StyledProperty<KeyGesture>::Register<MenuItem>(
        "InputGesture", StyledPropertyMetadata<KeyGesture>(KeyGesture(), MeasureAndRenderFlags));
    return property;
}

const StyledProperty<bool>& MenuItem::IsCheckedProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<MenuItem>("IsChecked", StyledPropertyMetadata<bool>(false, kMenuItemTwoWayFlags));
    return property;
}

const StyledProperty<bool>& MenuItem::IsSelectedProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<MenuItem>("IsSelected", StyledPropertyMetadata<bool>(false, kMenuItemTwoWayFlags));
    return property;
}

const StyledProperty<bool>& MenuItem::IsSubMenuOpenProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<MenuItem>(
        "IsSubMenuOpen", StyledPropertyMetadata<bool>(false, kMenuItemTwoWayFlags));
    return property;
}

const StyledProperty<bool>& MenuItem::StaysOpenOnClickProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<MenuItem>("StaysOpenOnClick", StyledPropertyMetadata<bool>(false));
    return property;
}

const StyledProperty<MenuItemToggleType>& MenuItem::ToggleTypeProperty()
{
    static const auto& property = *StyledProperty<MenuItemToggleType>::Register<MenuItem>(
        "ToggleType", StyledPropertyMetadata<MenuItemToggleType>(MenuItemToggleType::None, RenderFlags));
    return property;
}

RoutedEvent<MenuItem, RoutedEventArgs>* MenuItem::ClickEvent()
{
    // Bubbling lets one handler on a menu or another ancestor hear the clicks of the items below
    // it.
    static auto* const event = RoutedEvent<MenuItem, RoutedEventArgs>::Register("MenuItem.Click", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<MenuItem, RoutedEventArgs>* MenuItem::CheckedEvent()
{
    static auto* const event
        = RoutedEvent<MenuItem, RoutedEventArgs>::Register("MenuItem.Checked", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<MenuItem, RoutedEventArgs>* MenuItem::UncheckedEvent()
{
    static auto* const event
        = RoutedEvent<MenuItem, RoutedEventArgs>::Register("MenuItem.Unchecked", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<MenuItem, RoutedEventArgs>* MenuItem::SubmenuOpenedEvent()
{
    static auto* const event
        = RoutedEvent<MenuItem, RoutedEventArgs>::Register("MenuItem.SubmenuOpened", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<MenuItem, RoutedEventArgs>* MenuItem::SubmenuClosedEvent()
{
    static auto* const event
        = RoutedEvent<MenuItem, RoutedEventArgs>::Register("MenuItem.SubmenuClosed", RoutingStrategies::Bubble);
    return event;
}

const TemplatePartKey& MenuItem::RootPartKey()
{
    // The name is the contract with the templates: renaming a part here means renaming it in them
    // too.
    static const TemplatePartKey key = TemplatePartKey::Make<Control>("PART_Root", false);
    return key;
}

const TemplatePartKey& MenuItem::CheckGlyphPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Control>("PART_CheckGlyph", false);
    return key;
}

const TemplatePartKey& MenuItem::RadioGlyphPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Control>("PART_RadioGlyph", false);
    return key;
}

const TemplatePartKey& MenuItem::IconPresenterPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Control>("PART_IconPresenter", false);
    return key;
}

const TemplatePartKey& MenuItem::InputGestureTextPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Control>("PART_InputGestureText", false);
    return key;
}

const TemplatePartKey& MenuItem::SubMenuGlyphPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Control>("PART_SubMenuGlyph", false);
    return key;
}

// ---- Accessors ----

bool MenuItem::GetIsChecked() const { return GetValue<bool>(IsCheckedProperty()); }
void MenuItem::SetIsChecked(bool value) { SetValue(IsCheckedProperty(), value); }
MenuItemToggleType MenuItem::GetToggleType() const { return GetValue<MenuItemToggleType>(ToggleTypeProperty()); }
void MenuItem::SetToggleType(MenuItemToggleType value) { SetValue(ToggleTypeProperty(), value); }
ContentValue MenuItem::GetIcon() const { return GetValue<ContentValue>(IconProperty()); }
void MenuItem::SetIcon(ContentValue icon) { SetValue(IconProperty(), std::move(icon)); }
KeyGesture MenuItem::GetInputGesture() const { return GetValue<KeyGesture>(InputGestureProperty()); }
void MenuItem::SetInputGesture(KeyGesture gesture) { SetValue(InputGestureProperty(), std::move(gesture)); }
// Removes the local value instead of storing an empty one, so the gesture text can fall back to
// the hot key in UpdateTemplateParts.
void MenuItem::ClearInputGesture() { ClearValue(InputGestureProperty(), ValueSource::Local); }
std::string MenuItem::GetGroupName() const { return GetValue<std::string>(GroupNameProperty()); }
void MenuItem::SetGroupName(std::string name) { SetValue(GroupNameProperty(), std::move(name)); }
bool MenuItem::GetStaysOpenOnClick() const { return GetValue<bool>(StaysOpenOnClickProperty()); }
void MenuItem::SetStaysOpenOnClick(bool value) { SetValue(StaysOpenOnClickProperty(), value); }
bool MenuItem::GetIsSubMenuOpen() const { return GetValue<bool>(IsSubMenuOpenProperty()); }

void MenuItem::SetIsSubMenuOpen(bool open)
{
    // Goes through the open and close operations rather than writing the property. A change of the
    // property itself is picked up in OnPropertyChanged.
    if (open)
        OpenSubMenu(false);
    else
        CloseSubMenu();
}

std::string MenuItem::GetHeaderText() const
{
    // The header is kept in a local because text points into it. A header that holds no string
    // gives an empty result, and so no access key.
    const ContentValue header = GetHeader();
    const auto* text = header.GetData().TryUnbox<std::string>();
    return text != nullptr ? *text : std::string {};
}

void MenuItem::SetHeaderText(std::string text) { SetHeader(ContentValue::FromData(std::move(text))); }

void MenuItem::SetIsSelected(bool value) { SetCurrentValue(IsSelectedProperty(), ValueBox::Box(value)); }
bool MenuItem::GetIsSelected() const { return GetValue<bool>(IsSelectedProperty()); }

// ---- Command source ----

void MenuItem::SetCommand(std::shared_ptr<ICommand> command) { SetValue(CommandProperty(), std::move(command)); }

std::shared_ptr<ICommand> MenuItem::GetCommand() const { return GetValue<std::shared_ptr<ICommand>>(CommandProperty()); }

void MenuItem::SetCommandParameter(CommandParameter parameter)
{
    SetValue(CommandParameterProperty(), std::move(parameter));
}

CommandParameter MenuItem::GetCommandParameter() const { return GetValue<CommandParameter>(CommandParameterProperty()); }

void MenuItem::SetCommandTarget(LogicalObject* target) { SetValue(CommandTargetProperty(), target); }

LogicalObject* MenuItem::GetCommandTarget() const
{
    // The stored pointer may belong to a destroyed element, so it is only compared, not followed,
    // until the reference confirms it.
    LogicalObject* stored = GetValue<LogicalObject*>(CommandTargetProperty());
    if (stored == nullptr || m_commandTarget.ResolveIfAlive() != stored)
        return nullptr;
    return stored;
}

bool MenuItem::TryGetCommandTargetOrSelf(LogicalObject*& target) const
{
    // There are three outcomes: a living target is used; a target that was set but is gone gives
    // false; with none set, the item itself is the target.
    target = GetCommandTarget();
    if (target != nullptr)
        return true;
    if (GetValue<LogicalObject*>(CommandTargetProperty()) != nullptr)
        return false;
    // Commands take a mutable target, while the question whether they can run is asked from a
    // const method.
    target = const_cast<MenuItem*>(this);
    return true;
}

void MenuItem::RefreshCanExecute() { OnCanExecuteChanged(); }

bool MenuItem::CanExecute() const
{
    const std::shared_ptr<ICommand> command = GetCommand();
    // An item without a command can still be clicked for its Click event or its check mark.
    if (command == nullptr)
        return true;
    LogicalObject* target = nullptr;
    // A target that was set but no longer exists makes the answer false, so the item is disabled
    // instead of acting on something else.
    return TryGetCommandTargetOrSelf(target) && CanExecuteCommand(command, GetCommandParameter(), target);
}

void MenuItem::OnCanExecuteChanged()
{
    // The answer is stored so that computing the enabled state does not ask the command each time.
    // It has to be stored before the refresh, which reads it.
    m_canExecute = CanExecute() ? 1 : 0;
    RefreshIsEffectivelyEnabled();
}

// The item's destructor ends the subscription, so the callback never
// outlives the item.
void MenuItem::OnCommandChanged(const std::shared_ptr<ICommand>& command)
{
    // Setting the same command again keeps the existing subscription, but the command is still
    // asked anew below.
    if (command != m_subscribedCommand) {
        m_canExecuteChanged.Reset();
        m_subscribedCommand = command;
        if (command != nullptr)
            m_canExecuteChanged = command->SubscribeCanExecuteChanged([this] { OnCanExecuteChanged(); });
    }
    OnCanExecuteChanged();
}

bool MenuItem::ComputeIsEffectivelyEnabled() const
{
    // An item with sub items stays enabled even if its command cannot run, since opening the
    // submenu does not need the command.
    return HeaderedSelectingItemsControl::ComputeIsEffectivelyEnabled() && (HasSubItems() || m_canExecute != 0);
}

// The same call that ActivateItem makes for an item that stays open, so no closing callback is
// passed.
void MenuItem::PerformClick() { Invoke(); }

// ---- Property changes ----

void MenuItem::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    HeaderedSelectingItemsControl::OnPropertyChanged(args);
    // Descriptors are single static objects, so comparing addresses identifies the property.
    const PropertyBase* property = args.property;
    if (property == &HeaderProperty()) {
        UpdateAccessKey();
    } else if (property == &IconProperty() || property == &ToggleTypeProperty()) {
        UpdatePseudoClasses();
        UpdateTemplateParts();
    } else if (property == &CommandProperty()) {
        const auto* command = MenuItemNewValue<std::shared_ptr<ICommand>>(args);
        OnCommandChanged(command != nullptr ? *command : nullptr);
    } else if (property == &CommandTargetProperty()) {
        const auto* target = MenuItemNewValue<LogicalObject*>(args);
        // Renewed before the command is asked again: GetCommandTarget compares the stored pointer
        // with this reference, and the old one would make the new target look dead.
        m_commandTarget = ElementReference(target != nullptr ? *target : nullptr);
        OnCanExecuteChanged();
    } else if (property == &CommandParameterProperty()) {
        OnCanExecuteChanged();
    } else if (property == &IsSelectedProperty()) {
        SetPseudoClass("selected", GetIsSelected());
    } else if (property == &IsSubMenuOpenProperty()) {
        OnIsSubMenuOpenChanged(GetIsSubMenuOpen());
    } else if (property == &IsCheckedProperty()) {
        const bool checked = GetIsChecked();
        // Look and parts are brought up to date before the event is raised, so a handler sees the
        // item in its new state.
        SetPseudoClass("checked", checked);
        UpdateTemplateParts();
        if (!m_destroying)
            RaiseIfHeard(checked ? static_cast<const RoutedEventBase*>(CheckedEvent()) : UncheckedEvent());
    } else if (property == &InputGestureProperty()) {
        UpdateTemplateParts();
    } else if (property == &HotKeyManager::HotKeyProperty()) {
        // The registration is kept by the owner's side, so a changed hot key must be passed on
        // there. The gesture text is updated either way because it may be showing the hot key.
        if (m_hotKeyOwner != nullptr && m_hotKeyOwnerReference.ResolveIfAlive() != nullptr)
            HotKeyManager::UpdateRegistration(*this, *m_hotKeyOwner);
        UpdateTemplateParts();
    }
}

void MenuItem::RaiseIfHeard(const RoutedEventBase* event)
{
    if (!HasEventHandlers(event))
        return;
    RoutedEventArgs args;
    RaiseEvent(event, args);
}

// ---- Look ----

void MenuItem::UpdatePseudoClasses()
{
    const MenuItemToggleType toggle = GetToggleType();
    SetPseudoClass("checked", GetIsChecked());
    // Taken from the flyout itself, not from the IsSubMenuOpen property.
    SetPseudoClass("open", IsSubMenuFlyoutOpen());
    SetPseudoClass("toggle", toggle == MenuItemToggleType::Check);
    SetPseudoClass("radio", toggle == MenuItemToggleType::Radio);
    SetPseudoClass("icon", !GetIcon().IsEmpty());
}

void MenuItem::UpdateTemplateParts()
{
    const MenuItemToggleType toggle = GetToggleType();
    const bool checked = GetIsChecked();
    // A template may leave parts out: the weak pointer is then empty and the step is skipped. The
    // same holds for the parts below.
    if (const std::shared_ptr<Control> part = m_checkGlyph.lock())
        part->SetIsVisible(toggle == MenuItemToggleType::Check && checked);
    if (const std::shared_ptr<Control> part = m_radioGlyph.lock())
        part->SetIsVisible(toggle == MenuItemToggleType::Radio && checked);
    if (const std::shared_ptr<Control> part = m_iconPresenter.lock())
        part->SetIsVisible(!GetIcon().IsEmpty());
    if (const std::shared_ptr<Control> part = m_inputGestureText.lock()) {
        // A gesture that was set wins over the hot key, even an empty one. With the hot key Ctrl+S
        // and no gesture set, the text is Ctrl+S; setting an empty gesture hides it.
        const KeyGesture gesture = GetValueKind(InputGestureProperty()) != ValueKind::Default
            ? GetInputGesture()
            : HotKeyManager::GetHotKey(*this);
        // The part may be another kind of control; then just its visibility is managed.
        if (auto* text = dynamic_cast<TextBlock*>(part.get()))
            text->SetText(gesture.IsEmpty() ? std::string {} : gesture.ToString());
        part->SetIsVisible(!gesture.IsEmpty());
    }
    if (const std::shared_ptr<Control> part = m_subMenuGlyph.lock())
        part->SetIsVisible(HasSubItems());
    // A root that draws the check, radio and submenu marks itself reads the
    // item as it renders, so it renders again on every change of them.
    if (const std::shared_ptr<Control> root = m_root.lock())
        root->InvalidateVisual();
    UpdatePartsDisabled();
}

void MenuItem::UpdatePartsDisabled()
{
    // Copies the item's state onto the parts, so that their own styles can react to "disabled".
    const bool disabled = !ComputeIsEffectivelyEnabled();
    for (const std::weak_ptr<Control>* reference :
        { &m_checkGlyph, &m_radioGlyph, &m_iconPresenter, &m_inputGestureText, &m_subMenuGlyph }) {
        if (const std::shared_ptr<Control> part = reference->lock())
            part->SetPseudoClass("disabled", disabled);
    }
}

void MenuItem::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    HeaderedSelectingItemsControl::OnPseudoClassChanged(name, isSet);
    // The parts follow here when the enabled state changes without a call to UpdateTemplateParts.
    if (name == "disabled")
        UpdatePartsDisabled();
}

void MenuItem::OnTemplateChanging()
{
    // The old parts are let go before the base class changes the template, so an update in between
    // cannot touch them.
    m_root.reset();
    m_checkGlyph.reset();
    m_radioGlyph.reset();
    m_iconPresenter.reset();
    m_inputGestureText.reset();
    m_subMenuGlyph.reset();
    HeaderedSelectingItemsControl::OnTemplateChanging();
}

void MenuItem::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    HeaderedSelectingItemsControl::OnApplyTemplate(args);
    m_root = GetTemplatePart<Control>(args, RootPartKey());
    m_checkGlyph = GetTemplatePart<Control>(args, CheckGlyphPartKey());
    m_radioGlyph = GetTemplatePart<Control>(args, RadioGlyphPartKey());
    m_iconPresenter = GetTemplatePart<Control>(args, IconPresenterPartKey());
    m_inputGestureText = GetTemplatePart<Control>(args, InputGestureTextPartKey());
    m_subMenuGlyph = GetTemplatePart<Control>(args, SubMenuGlyphPartKey());
    // Changes made before the template existed had no parts to act on, so the new ones are set
    // from the current values.
    UpdateTemplateParts();
}

void MenuItem::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    HeaderedSelectingItemsControl::VisitTemplatePartNames(visitor);
    // This list and the lookups in OnApplyTemplate have to name the same parts.
    for (const TemplatePartKey* key : { &RootPartKey(), &CheckGlyphPartKey(), &RadioGlyphPartKey(),
             &IconPresenterPartKey(), &InputGestureTextPartKey(), &SubMenuGlyphPartKey() })
        visitor(*key);
}

// The fixed type means a derived item is styled as a MenuItem unless it overrides this method.
Control::ControlThemeKey MenuItem::GetStyleKey() const { return ControlThemeKey::ForType(typeid(MenuItem)); }

std::shared_ptr<AutomationPeer> MenuItem::OnCreateAutomationPeer()
{
    return CreateMenuItemAutomationPeer(*this);
}

// ---- Access key and hot keys ----

void MenuItem::UnregisterAccessKey()
{
    // An empty string means nothing is registered, which spares the walk up to the window.
    if (m_accessKey.empty())
        return;
    // Finding the manager needs the visual root, so this has to run while the item is still in its
    // window.
    if (AccessKeyManager* manager = MenuItemAccessKeys(*this))
        manager->Unregister(*this);
    m_accessKey.clear();
}

void MenuItem::UpdateAccessKey()
{
    // The old key goes first, also when the new header has none.
    UnregisterAccessKey();
    // The header first: most items have no access key, and finding the
    // manager walks up to the window.
    std::string key = AccessText::Parse(GetHeaderText()).accessKey;
    if (key.empty())
        return;
    AccessKeyManager* manager = MenuItemAccessKeys(*this);
    // Outside a window nothing is registered; OnAttachedToVisualTree tries again.
    if (manager == nullptr)
        return;
    manager->Register(key, *this);
    // Remembered only after registering, so a non-empty value means there is a registration to
    // remove.
    m_accessKey = std::move(key);
}

// So the hot keys of a whole submenu tree work while its submenus are
// closed, in the window of the top item.
void MenuItem::RegisterSubItemHotKeys(MenuItem& owner, MenuItem& scanned)
{
    // Goes down the tree with the same owner: for File with the item Recent, which holds Clear,
    // both Recent and Clear are registered with File. Entries that are not MenuItem elements are
    // skipped.
    const std::uint64_t count = scanned.GetItemCount();
    for (std::uint64_t index = 0; index < count; ++index) {
        auto* item = dynamic_cast<MenuItem*>(scanned.GetItemAt(index).GetElement().get());
        if (item == nullptr)
            continue;
        item->m_hotKeyOwner = &owner;
        item->m_hotKeyOwnerReference = ElementReference(&owner);
        HotKeyManager::Register(*item, owner);
        item->UpdateTemplateParts();
        // A weak reference lets an item removed from the menu be destroyed while it is still
        // listed here.
        owner.m_registeredSubItems.push_back(item->weak_from_this());
        RegisterSubItemHotKeys(owner, *item);
    }
}

void MenuItem::UnregisterSubItemHotKeys()
{
    // The list is moved to a local first, so it is already empty should removing a registration
    // lead back here.
    std::vector<std::weak_ptr<LogicalObject>> registered = std::move(m_registeredSubItems);
    m_registeredSubItems.clear();
    for (const std::weak_ptr<LogicalObject>& weak : registered) {
        const std::shared_ptr<LogicalObject> alive = weak.lock();
        auto* item = dynamic_cast<MenuItem*>(alive.get());
        if (item == nullptr)
            continue;
        HotKeyManager::RemoveRegistration(*item, *this);
        // Another item may have become the owner since; its link must then stay.
        if (item->m_hotKeyOwner == this) {
            item->m_hotKeyOwner = nullptr;
            item->m_hotKeyOwnerReference.Reset();
        }
    }
}

// ---- Tree ----

void MenuItem::OnDetachedFromLogicalTree(const LogicalTreeAttachmentArgs& args)
{
    HeaderedSelectingItemsControl::OnDetachedFromLogicalTree(args);
    if (m_hotKeyOwner == nullptr)
        return;
    // An item taken out of its menu must not keep its hot key working through the former owner,
    // which may well live on.
    if (m_hotKeyOwnerReference.ResolveIfAlive() != nullptr)
        HotKeyManager::RemoveRegistration(*this, *m_hotKeyOwner);
    m_hotKeyOwner = nullptr;
    m_hotKeyOwnerReference.Reset();
}

void MenuItem::OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args)
{
    HeaderedSelectingItemsControl::OnAttachedToVisualTree(args);
    UpdateAccessKey();
    // Whether the command can run may depend on where its target sits in the tree, so it is asked
    // again after the move.
    OnCanExecuteChanged();
    // Registrations left from before are removed first, so no sub item is listed twice.
    UnregisterSubItemHotKeys();
    if (GetVisualRoot() != nullptr)
        RegisterSubItemHotKeys(*this, *this);
}

void MenuItem::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    // Hot keys, submenu and access key are released before the base class finishes the detachment,
    // while the window can still be reached.
    UnregisterSubItemHotKeys();
    CloseSubMenu();
    UnregisterAccessKey();
    HeaderedSelectingItemsControl::OnDetachedFromVisualTree(args);
    m_canExecute = CanExecute() ? 1 : 0;
    RefreshIsEffectivelyEnabled();
}

void MenuItem::OnItemsViewChanged()
{
    HeaderedSelectingItemsControl::OnItemsViewChanged();
    // Gaining the first or losing the last sub item can change the enabled state, because the
    // command counts for leaf items only.
    RefreshIsEffectivelyEnabled();
    if (HasSubItems()) {
        // An open submenu takes over the new items in place; an item that has lost its last sub
        // item closes its submenu.
        if (IsSubMenuFlyoutOpen())
            SyncSubMenuItems();
    } else {
        CloseSubMenu();
    }
    UnregisterSubItemHotKeys();
    if (GetVisualRoot() != nullptr)
        RegisterSubItemHotKeys(*this, *this);
    if (m_hotKeyOwner != nullptr && m_hotKeyOwnerReference.ResolveIfAlive() != nullptr) {
        // The owner is kept in a local because its UnregisterSubItemHotKeys clears this item's
        // m_hotKeyOwner. The owner's whole tree is then registered again, as its list also covers
        // the items below this one.
        MenuItem& owner = *m_hotKeyOwner;
        owner.UnregisterSubItemHotKeys();
        if (owner.GetVisualRoot() != nullptr)
            owner.RegisterSubItemHotKeys(owner, owner);
    }
    // The submenu mark depends on whether there are sub items.
    UpdateTemplateParts();
}

} // namespace Tovalin
