#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/input/ICommand.h"
#include "tovalin/properties/ReadOnlyPropertyKey.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/RoutedEvent.h"

#include <memory>
#include <string_view>

namespace Tovalin {

class KeyboardEventArgs;
class PointerEventArgs;
class RoutedEventArgs;

// The base of every clickable content control. A primary press captures the
// pointer and a release inside clicks; Enter clicks at once and Space clicks
// on its release. A click raises "ButtonBase.Click" and then runs the
// command, whose CanExecute answer narrows the button's enablement. The
// interaction states are mirrored onto the template's "PART_Root".
class ButtonBase : public ContentControl, public ICommandSource, public IClickableControl {
public:
    ButtonBase();
    ~ButtonBase() override;

    static const StyledProperty<std::shared_ptr<ICommand>>& CommandProperty();
    static const StyledProperty<CommandParameter>& CommandParameterProperty();
    // Not owning: the button watches the target's lifetime, and a target
    // that died counts as one that cannot execute the command.
    static const StyledProperty<LogicalObject*>& CommandTargetProperty();
    static const StyledProperty<bool>& IsPressedProperty();
    static RoutedEvent<IClickableControl, RoutedEventArgs>* ClickEvent();
    static StringInternerId RootPartName();
    static const TemplatePartKey& RootPartKey();

    // ICommandSource: every use inside the button reads through these, so a
    // subclass that overrides a getter changes what the button uses.
    void SetCommand(std::shared_ptr<ICommand> command) override;
    std::shared_ptr<ICommand> GetCommand() const override;
    void SetCommandParameter(CommandParameter parameter) override;
    CommandParameter GetCommandParameter() const override;
    void SetCommandTarget(LogicalObject* target) override;
    // Null when no target is set or the target died.
    LogicalObject* GetCommandTarget() const override;
    void RefreshCanExecute() override;

    // IClickableControl: raises "ButtonBase.Click", then runs the command;
    // nothing while the button is not effectively enabled.
    void PerformClick() override;

    bool GetIsPressed() const;
    // The applied template's "PART_Root", or null.
    std::shared_ptr<Control> GetRootPart() const;

    // IFocusable: the button's own enablement and the command's answer.
    bool ComputeIsEffectivelyEnabled() const override;

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    // For subclasses that press the button by other means.
    void UpdateIsPressed();
    // Copies pressed, pointer-over, focus-visible and disabled onto the root part.
    virtual void UpdateRootPressedState();

    void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args) override;
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
    ControlThemeKey GetStyleKey() const override;

private:
    // The subscribed command, kept alive with its CanExecuteChanged handler;
    // dropping it ends the subscription.
    struct CommandSubscription {
        std::shared_ptr<ICommand> command;
        Subscription canExecuteChanged;
    };

    static const ReadOnlyPropertyKey<bool>& IsPressedPropertyKey();
    static void RegisterClassHandlers();
    void OnPointerPressed(PointerEventArgs& args);
    void OnPointerReleased(PointerEventArgs& args);
    void OnPointerCaptureLost();
    void OnKeyDown(KeyboardEventArgs& args);
    void OnKeyUp(KeyboardEventArgs& args);
    void OnCommandChanged(const std::shared_ptr<ICommand>& command);
    void WritePressed(bool pressed);
    // The target the command runs against: the set target or the button.
    // False when a target was set and has died since.
    bool TryGetCommandTargetOrSelf(LogicalObject*& target) const;

    std::weak_ptr<Control> m_rootPart;
    std::unique_ptr<CommandSubscription> m_commandSubscription;
    // Follows the effective CommandTarget, so a dead target is never used.
    ElementReference m_commandTarget;
    bool m_canExecute = true;
    bool m_isPointerPressed = false;
    bool m_isKeyPressed = false;
};

} // namespace Tovalin
