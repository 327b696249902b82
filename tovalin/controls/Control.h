#pragma once

#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Cursor.h"
#include "tovalin/controls/IFocusable.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/PropertyTransition.h"
#include "tovalin/input/CommandBinding.h"
#include "tovalin/input/ICommandBindingSource.h"
#include "tovalin/input/KeyBinding.h"
#include "tovalin/properties/DirectProperty.h"
#include "tovalin/properties/ReadOnlyPropertyKey.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/properties/Size.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/runtime/StringInterner.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/RoutedEvent.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/tree/Visual.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

class AccessKeyEventArgs;
class AccessKeyPressedEventArgs;
class AutomationPeer;
class Brush;
class FocusChangingEventArgs;
class FocusEventArgs;
class KeyboardEventArgs;
class RequestBringIntoViewEventArgs;
class SizeChangedEventArgs;
class TextCandidateEventArgs;
class TextCompositionEventArgs;
class TextInputEventArgs;
class ControlTheme;
class IContextFlyout;
struct ManagedPseudoClasses;

// The base of every element the user sees and works with: it carries the
// shared layout, enablement, focus-visual, cursor and theme properties, and
// lays itself out inside its margin and size limits by its alignment.
class Control : public Visual, public IFocusable, public ICommandBindingSource {
public:
    using ControlThemeKey = ResourceKey<std::shared_ptr<ControlTheme>>;

    Control();
    ~Control() override;

    // Properties
    static const StyledProperty<double>& WidthProperty();
    static const StyledProperty<double>& HeightProperty();
    static const StyledProperty<double>& MinWidthProperty();
    static const StyledProperty<double>& MinHeightProperty();
    static const StyledProperty<double>& MaxWidthProperty();
    static const StyledProperty<double>& MaxHeightProperty();
    static const StyledProperty<Thickness>& MarginProperty();
    static const StyledProperty<HorizontalAlignment>& HorizontalAlignmentProperty();
    static const StyledProperty<VerticalAlignment>& VerticalAlignmentProperty();
    static const StyledProperty<HorizontalContentAlignment>& HorizontalContentAlignmentProperty();
    static const StyledProperty<VerticalContentAlignment>& VerticalContentAlignmentProperty();
    static const StyledProperty<bool>& IsEnabledProperty();
    static const StyledProperty<bool>& IsFocusableProperty();
    static const StyledProperty<bool>& IsFocusedProperty();
    static const StyledProperty<bool>& IsFocusVisibleProperty();
    static const StyledProperty<bool>& IsSystemFocusVisualEnabledProperty();
    static const StyledProperty<Thickness>& FocusVisualMarginProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& FocusVisualPrimaryBrushProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& FocusVisualSecondaryBrushProperty();
    static const StyledProperty<Thickness>& FocusVisualPrimaryThicknessProperty();
    static const StyledProperty<Thickness>& FocusVisualSecondaryThicknessProperty();
    static const StyledProperty<CornerRadius>& FocusVisualCornerRadiusProperty();
    static const StyledProperty<std::optional<Cursor>>& CursorProperty();
    static const StyledProperty<std::shared_ptr<IContextFlyout>>& ContextFlyoutProperty();
    static const StyledProperty<std::shared_ptr<ControlTheme>>& ControlThemeProperty();
    static const StyledProperty<ControlThemeKey>& ControlThemeKeyProperty();
    static const DirectProperty<Control, bool>& IsEffectivelyEnabledProperty();
    static const AttachedProperty<KeyboardNavigation, Control, bool>& IsTabStopProperty();

    double GetWidth() const;
    double GetHeight() const;
    double GetMinWidth() const;
    double GetMinHeight() const;
    double GetMaxWidth() const;
    double GetMaxHeight() const;
    Thickness GetMargin() const;
    HorizontalAlignment GetHorizontalAlignment() const;
    VerticalAlignment GetVerticalAlignment() const;
    HorizontalContentAlignment GetHorizontalContentAlignment() const;
    VerticalContentAlignment GetVerticalContentAlignment() const;
    bool GetIsEnabled() const override;
    bool GetIsFocusable() const override;
    bool GetIsFocused() const override;
    bool GetIsFocusVisible() const;
    // The effective cursor, inherited from the nearest ancestor that has one.
    std::optional<Cursor> GetCursor() const override;
    std::shared_ptr<IContextFlyout> GetContextFlyout() const;
    std::shared_ptr<ControlTheme> GetControlTheme() const;
    // The ControlThemeKey when one is set, else the control's style key.
    ControlThemeKey GetControlThemeKey() const;

    void SetWidth(double value);
    void SetHeight(double value);
    void SetMinWidth(double value);
    void SetMinHeight(double value);
    void SetMaxWidth(double value);
    void SetMaxHeight(double value);
    void SetMargin(const Thickness& value);
    void SetHorizontalAlignment(HorizontalAlignment value);
    void SetVerticalAlignment(VerticalAlignment value);
    void SetHorizontalContentAlignment(HorizontalContentAlignment value);
    void SetVerticalContentAlignment(VerticalContentAlignment value);
    void SetIsEnabled(bool value) override;
    void SetIsFocusable(bool value) override;
    void SetIsSystemFocusVisualEnabled(bool value);
    void SetCursor(Cursor value) override;
    // Falls back to the styled or inherited cursor, or none.
    void ClearCursor() override;
    void SetControlTheme(std::shared_ptr<ControlTheme> value);
    void SetControlThemeKey(const ControlThemeKey& value);
    void SetIsTabStop(bool value);

    // The effective "IsEnabled"; subclasses narrow it (a command that cannot run).
    bool ComputeIsEffectivelyEnabled() const override;

    // Layout: the margin, size and limit rules around MeasureOverride and
    // ArrangeOverride; subclasses that override these wrap Control's.
    Size MeasureCore(Size availableSize) override;
    void ArrangeCore(Rect finalRect) override;
    bool QueuesStylesOnAttach() const override { return true; }

    // Enablement and focus
    // Recomputes the effective enablement and publishes a change; subclasses
    // call it when something their ComputeIsEffectivelyEnabled reads changes.
    void RefreshIsEffectivelyEnabled();
    // Called by the focus manager.
    void SetIsFocused(bool value);
    void SetIsFocusVisible(bool value);
    // Command routing and key handling consult the control's own bindings,
    // then its class's.
    const std::vector<CommandBinding>& GetCommandBindings() const override;
    std::vector<CommandBinding>& GetMutableCommandBindings();
    const std::vector<KeyBinding>& GetKeyBindings() const override;
    std::vector<KeyBinding>& GetMutableKeyBindings();
    std::span<const CommandBinding> GetClassCommandBindings() const override;
    std::span<const KeyBinding> GetClassKeyBindings() const override;
    const PropertyTransition* FindTransition(const PropertyBase& property) const;
    // The transition that animates later changes of its property.
    void AddTransition(std::unique_ptr<PropertyTransition> transition);

    // Classes
    // Style classes and pseudo-classes, as interned ids in insertion order
    // without duplicates; style selectors match against them.
    void AddClass(std::string_view name);
    void RemoveClass(std::string_view name);
    bool HasClass(std::string_view name) const;
    bool HasClassId(StringInternerId id) const;
    std::span<const StringInternerId> GetClassIds() const;
    std::vector<std::string> GetClasses() const;
    void SetPseudoClass(std::string_view name, bool isSet);
    bool HasPseudoClass(std::string_view name) const;
    bool HasPseudoClassId(StringInternerId id) const;
    std::vector<std::string> GetPseudoClasses() const;
    // Pseudo-classes that controls keep in step with their own state, and
    // the mirroring of a source control's state onto a part of a template.
    void SetDropDownOpenPseudoClass(bool isSet);
    void SetFocusVisiblePseudoClass(bool isSet);
    void SetFocusPseudoClass(bool isSet);
    void SetReadOnlyPseudoClass(bool isSet);
    void UpdateManagedPseudoClasses(const Control& source, const ManagedPseudoClasses& flags);
    void UpdateDropDownPseudoClasses(const Control& source, bool isOpen, const ManagedPseudoClasses& flags);
    void UpdateSelectedPseudoClasses(const Control& source, bool isSelected, const ManagedPseudoClasses& flags);
    // An empty state means indeterminate.
    void UpdateCheckedPseudoClasses(const Control& source, std::optional<bool> state, const ManagedPseudoClasses& flags);
    // The rarely used state; created by its first user and kept for the
    // control's life. GetAuxiliaryState answers null before that.
    struct AuxiliaryState;
    AuxiliaryState& EnsureAuxiliaryState();
    const AuxiliaryState* GetAuxiliaryState() const noexcept { return m_auxiliaryState.get(); }

    // Lifecycle
    enum class LifecycleFlags : std::uint8_t {
        None = 0,
        LoadPosted = 1,
        LoadRaised = 2,
        StylesApplied = 4,
        ArrangeCompleted = 8,
        UnloadPending = 16,
    };
    static RoutedEvent<Control, AccessKeyEventArgs>* AccessKeyEvent();
    static RoutedEvent<Control, AccessKeyPressedEventArgs>* AccessKeyPressedEvent();
    static RoutedEvent<Control, FocusChangingEventArgs>* GettingFocusEvent();
    static RoutedEvent<Control, FocusChangingEventArgs>* LosingFocusEvent();
    static RoutedEvent<Control, FocusEventArgs>* GotFocusEvent();
    static RoutedEvent<Control, FocusEventArgs>* LostFocusEvent();
    static RoutedEvent<Control, KeyboardEventArgs>* KeyDownEvent();
    static RoutedEvent<Control, KeyboardEventArgs>* KeyUpEvent();
    static RoutedEvent<Control, TextInputEventArgs>* TextInputEvent();
    static RoutedEvent<Control, TextCompositionEventArgs>* TextCompositionEvent();
    static RoutedEvent<Control, TextCandidateEventArgs>* TextCandidatesEvent();
    static RoutedEvent<Control, RequestBringIntoViewEventArgs>* RequestBringIntoViewEvent();
    static RoutedEvent<Control, RoutedEventArgs>* UnloadedEvent();
    // Raised by the control itself; the accessors let handlers subscribe.
    static RoutedEvent<Control, RoutedEventArgs>* LoadedEvent();
    static RoutedEvent<Control, SizeChangedEventArgs>* SizeChangedEvent();
    // Called by the style manager after it applied the attached control's
    // styles (and, for a templated control, its template).
    void OnStylesApplied();
    bool BringIntoView();
    bool BringIntoView(const Rect& rect);
    // Never null; created on first use.
    std::shared_ptr<AutomationPeer> GetAutomationPeer();
    LifecycleFlags GetLifecycleFlags() const noexcept { return m_lifecycleFlags; }
    std::uint32_t GetAttachGeneration() const noexcept { return m_attachGeneration; }
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

    // Style state
    std::uint64_t GetStyleStateVersion() const;
    // The property layer runs this on the element and its inheritance
    // descendants when its place in the tree or its styles changed.
    void OnStylesChanged() override;
    void OnResourcesChanged(const ResourceChangedEventArgs& args) override;

protected:
    // Only the focus-state code writes these.
    static const ReadOnlyPropertyKey<bool>& IsFocusedPropertyKey();
    static const ReadOnlyPropertyKey<bool>& IsFocusVisiblePropertyKey();

    // Virtual operations Control adds, in slot order.
    // Layout: the content's desired size, margin excluded; the constraint
    // already has margin, explicit size and limits taken into account.
    virtual Size MeasureOverride(Size constraint);
    // Arranges the content in the control's own space, (0, 0, width, height).
    virtual void ArrangeOverride(const Rect& finalRect);
    // The key of the control's default theme; Control answers its own type.
    virtual ControlThemeKey GetStyleKey() const;
    // Lifecycle: a peer returned here replaces the control's own.
    virtual std::shared_ptr<AutomationPeer> GetAutomationPeerOverride();
    virtual std::shared_ptr<AutomationPeer> OnCreateAutomationPeer();
    // Classes: runs after a pseudo-class was set or cleared.
    virtual void OnPseudoClassChanged(std::string_view name, bool isSet);

    // Lifecycle
    void OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent) override;
    void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args) override;
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;
    void OnVisualTreeDetachCompleted() override;
    void OnVisualChildrenChanged() override;
    void OnArrangeCompleted() override;

private:
    // Enablement and focus
    void PublishEffectiveEnablement(bool enabled);
    // Lifecycle
    void ReleaseLifecycleStateOnDestruction() noexcept;
    bool PassesTemplateTest() const;
    void TryPostLoaded() noexcept;
    void RunLoadedCallback(std::uint32_t generation);
    void OnContextFlyoutChanged(const PropertyChangedEventArgs& args);
    void HideContextFlyoutOpenedHere();
    void OnContextFlyoutPointerPressed(RoutedEventArgs& args);
    void RunOwnPropertyReaction(const PropertyChangedEventArgs& args);
    void RaiseSizeChangedIfResized(const PropertyChangedEventArgs& args);
    void ReactToOwnProperty(const PropertyChangedEventArgs& args);
    // Style state
    static const DirectProperty<Control, std::uint64_t>& StyleStateVersionProperty();
    void BumpStyleState(StyleUpdateScope scope, StyleUpdateReason reason, StyleStateChange change = {});

    // Enablement and focus, classes, lifecycle and style state, in this order.
    std::unique_ptr<AuxiliaryState> m_auxiliaryState;
    std::unique_ptr<PropertyTransitionList> m_transitions;
    std::uint64_t m_styleStateVersion = 0;
    std::uint32_t m_attachGeneration = 0;
    LifecycleFlags m_lifecycleFlags = LifecycleFlags::None;
    bool m_isEffectivelyEnabled = true;
};

template <>
inline constexpr bool kEnableFlagOperators<Control::LifecycleFlags> = true;

// Classes: the lists, bindings, peer and flyout subscription of a control.
// Members are destroyed in reverse order: the flyout handler goes first.
struct Control::AuxiliaryState {
    std::vector<StringInternerId> classIds;
    std::vector<StringInternerId> pseudoClassIds;
    std::vector<CommandBinding> commandBindings;
    std::vector<KeyBinding> keyBindings;
    std::shared_ptr<AutomationPeer> automationPeer;
    Subscription contextFlyoutPressSubscription;
};

} // namespace Tovalin
