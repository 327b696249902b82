#pragma once

#include "tovalin/library/items/HeaderedSelectingItemsControl.h"
#include "tovalin/library/items/ISelectable.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/input/ICommand.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/RoutedEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {

class KeyboardEventArgs;
class MenuFlyout;
class PointerEventArgs;
class RoutedEventArgs;

// Values other than these are stored as given and behave like None.
enum class MenuItemToggleType : std::int32_t {
    None = 0,
    Check = 1,
    Radio = 2,
};

// The item of a menu. Its header is its label and its own items are its
// submenu, shown in a menu flyout beside it. It can show an icon, a gesture
// text, a check or radio mark and a submenu arrow, carry a command (whose
// answer disables the item unless it opens a submenu), and registers its
// access key and its sub-items' hot keys. Activation toggles the check
// state, raises "MenuItem.Click" and runs the command, in that order; a menu
// around the item adds the closing of the menu chain before the Click
// handlers and the exclusivity of radio groups after them.
class MenuItem : public HeaderedSelectingItemsControl,
                 public ICommandSource,
                 public IClickableControl,
                 public ISelectable {
public:
    MenuItem();
    ~MenuItem() override;

    static const StyledProperty<std::shared_ptr<ICommand>>& CommandProperty();
    static const StyledProperty<CommandParameter>& CommandParameterProperty();
    // Not owning: the item follows the target's lifetime through a reference.
    static const StyledProperty<LogicalObject*>& CommandTargetProperty();
    static const StyledProperty<std::string>& GroupNameProperty();
    static const StyledProperty<ContentValue>& IconProperty();
    static const StyledProperty<KeyGesture>& InputGestureProperty();
    static const StyledProperty<bool>& IsCheckedProperty();
    static const StyledProperty<bool>& IsSelectedProperty();
    static const StyledProperty<bool>& IsSubMenuOpenProperty();
    static const StyledProperty<bool>& StaysOpenOnClickProperty();
    static const StyledProperty<MenuItemToggleType>& ToggleTypeProperty();

    static RoutedEvent<MenuItem, RoutedEventArgs>* ClickEvent();
    static RoutedEvent<MenuItem, RoutedEventArgs>* CheckedEvent();
    static RoutedEvent<MenuItem, RoutedEventArgs>* UncheckedEvent();
    static RoutedEvent<MenuItem, RoutedEventArgs>* SubmenuOpenedEvent();
    static RoutedEvent<MenuItem, RoutedEventArgs>* SubmenuClosedEvent();

    static const TemplatePartKey& RootPartKey();
    static const TemplatePartKey& CheckGlyphPartKey();
    static const TemplatePartKey& RadioGlyphPartKey();
    static const TemplatePartKey& IconPresenterPartKey();
    static const TemplatePartKey& InputGestureTextPartKey();
    static const TemplatePartKey& SubMenuGlyphPartKey();

    // Properties
    bool GetIsChecked() const;
    void SetIsChecked(bool value);
    MenuItemToggleType GetToggleType() const;
    void SetToggleType(MenuItemToggleType value);
    ContentValue GetIcon() const;
    void SetIcon(ContentValue icon);
    KeyGesture GetInputGesture() const;
    void SetInputGesture(KeyGesture gesture);
    void ClearInputGesture();
    std::string GetGroupName() const;
    void SetGroupName(std::string name);
    bool GetStaysOpenOnClick() const;
    void SetStaysOpenOnClick(bool value);
    bool GetIsSubMenuOpen() const;
    // Opens or closes the submenu; the property follows what happened.
    void SetIsSubMenuOpen(bool open);
    // The header as text: "" unless the header holds a string.
    std::string GetHeaderText() const;
    void SetHeaderText(std::string text);

    bool HasSubItems() const { return GetHasItems(); }
    bool IsSubMenuFlyoutOpen() const;
    // Null until the submenu first opens.
    MenuFlyout* GetSubMenuFlyout() const noexcept { return m_subMenu.get(); }
    // The key registered with the access-key manager; empty when none.
    const std::string& GetAccessKey() const noexcept { return m_accessKey; }

    // Activation. With a callback (a menu's), the command invocation is
    // captured before the Click raise, the callback runs inside the raise
    // before any Click handler, and the captured invocation runs last.
    bool Activate(std::function<void()> callback = {});
    bool Invoke();

    // Submenu
    bool OpenSubMenu(bool focusFirst);
    void CloseSubMenu();
    void SyncSubMenuItems();

    // IFocusable: also needs sub-items or a command that can execute.
    bool ComputeIsEffectivelyEnabled() const override;

    // ICommandSource
    void SetCommand(std::shared_ptr<ICommand> command) override;
    std::shared_ptr<ICommand> GetCommand() const override;
    void SetCommandParameter(CommandParameter parameter) override;
    CommandParameter GetCommandParameter() const override;
    void SetCommandTarget(LogicalObject* target) override;
    // Null when no target is set or the target died.
    LogicalObject* GetCommandTarget() const override;
    void RefreshCanExecute() override;

    // IClickableControl: Invoke, result dropped.
    void PerformClick() override;

    // ISelectable
    void SetIsSelected(bool value) override;
    bool GetIsSelected() const override;

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;
    void OnItemsViewChanged() override;

protected:
    void OnDetachedFromLogicalTree(const LogicalTreeAttachmentArgs& args) override;
    void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args) override;
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    static void RegisterClassHandlers();
    void OnPointerPressedOutsideMenu(PointerEventArgs& args);
    void OnKeyDownOutsideMenu(KeyboardEventArgs& args);
    bool IsInsideMenu() const;

    void OnSubMenuFlyoutClosed();
    void WriteIsSubMenuOpenInSync(bool open);
    void OnIsSubMenuOpenChanged(bool open);
    void RaiseIfHeard(const RoutedEventBase* event);

    void OnCommandChanged(const std::shared_ptr<ICommand>& command);
    void OnCanExecuteChanged();
    bool CanExecute() const;
    // The set target or the item; false when a set target died.
    bool TryGetCommandTargetOrSelf(LogicalObject*& target) const;

    void UpdatePseudoClasses();
    void UpdateTemplateParts();
    void UpdatePartsDisabled();
    void UpdateAccessKey();
    void UnregisterAccessKey();
    void RegisterSubItemHotKeys(MenuItem& owner, MenuItem& scanned);
    void UnregisterSubItemHotKeys();

    std::shared_ptr<MenuFlyout> m_subMenu;
    Subscription m_subMenuClosed;
    // A template may draw the marks on its root instead of in parts.
    std::weak_ptr<Control> m_root;
    std::weak_ptr<Control> m_checkGlyph;
    std::weak_ptr<Control> m_radioGlyph;
    std::weak_ptr<Control> m_iconPresenter;
    std::weak_ptr<Control> m_inputGestureText;
    std::weak_ptr<Control> m_subMenuGlyph;
    std::shared_ptr<ICommand> m_subscribedCommand;
    Subscription m_canExecuteChanged;
    // Follows the effective CommandTarget, so a dead target is never used.
    ElementReference m_commandTarget;
    std::int32_t m_canExecute = 1;
    MenuItem* m_hotKeyOwner = nullptr;
    ElementReference m_hotKeyOwnerReference;
    std::vector<std::weak_ptr<LogicalObject>> m_registeredSubItems;
    std::string m_accessKey;
    bool m_closingSubMenu = false;
    bool m_destroying = false;
    bool m_syncing = false;
};

} // namespace Tovalin
