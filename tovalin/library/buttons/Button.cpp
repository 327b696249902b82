/*
 * Adds a flyout to the clicking, command and press handling of ButtonBase. A click lets the base
 * raise Click and run the command, then hides the flyout if it is open for this button or shows it
 * otherwise. One subscription record ties the button to the current flyout, and its callbacks keep
 * m_isFlyoutOpen in step, which is mirrored as a pseudo-class on the button and on its root part.
 * Replacing the flyout, leaving the tree or becoming disabled closes a flyout that is open for
 * this button.
 */
#include "tovalin/library/buttons/Button.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/FlyoutBase.h"

#include <utility>

namespace Tovalin {

Button::Button() = default;

// The flyout itself stays as it is: leaving the tree closed it already.
Button::~Button()
{
    // Disconnected first, so that neither callback can reach a button that is being destroyed.
    m_flyoutSubscription.reset();
    try {
        if (m_isFlyoutOpen) {
            m_isFlyoutOpen = false;
            SetDropDownOpenPseudoClass(false);
        }
        Button::UpdateRootPressedState();
    } catch (...) {
        // Nothing can report it from a destructor; the root part goes with
        // the template.
    }
}

// Properties

const StyledProperty<std::shared_ptr<FlyoutBase>>& Button::FlyoutProperty()
{
    // Registration runs once, on the first call. The same object must come back each time, since
    // OnPropertyChanged recognises the property by its address.
    static const auto& property = *StyledProperty<std::shared_ptr<FlyoutBase>>::Register<Button>(
        "Flyout", StyledPropertyMetadata<std::shared_ptr<FlyoutBase>>());
    return property;
}

const StyledProperty<bool>& Button::IsCancelProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<Button>("IsCancel", StyledPropertyMetadata<bool>(false));
    return property;
}

const StyledProperty<bool>& Button::IsDefaultProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<Button>("IsDefault", StyledPropertyMetadata<bool>(false));
    return property;
}

std::shared_ptr<FlyoutBase> Button::GetFlyout() const { return GetValue<std::shared_ptr<FlyoutBase>>(FlyoutProperty()); }
void Button::SetFlyout(std::shared_ptr<FlyoutBase> value) { SetValue(FlyoutProperty(), std::move(value)); }
bool Button::GetIsCancel() const { return GetValue<bool>(IsCancelProperty()); }
void Button::SetIsCancel(bool value) { SetValue(IsCancelProperty(), value); }
bool Button::GetIsDefault() const { return GetValue<bool>(IsDefaultProperty()); }
void Button::SetIsDefault(bool value) { SetValue(IsDefaultProperty(), value); }

Control::ControlThemeKey Button::AccentThemeKey() { return ControlThemeKey("Tovalin.Button.Accent"); }
Control::ControlThemeKey Button::IconThemeKey() { return ControlThemeKey("Tovalin.Button.Icon"); }

Control::ControlThemeKey Button::GetStyleKey() const { return ControlThemeKey::ForType(typeid(Button)); }

std::shared_ptr<AutomationPeer> Button::OnCreateAutomationPeer()
{
    return CreateInvokeAutomationPeer(*this, AutomationControlType::Button, "Button");
}

// Clicking

// The Click event and the command come first; a command that disables its
// own button keeps the flyout shut.
void Button::PerformClick()
{
    if (!ComputeIsEffectivelyEnabled())
        return;
    ButtonBase::PerformClick();
    if (!ComputeIsEffectivelyEnabled())
        return;
    // Read after the click, so a flyout that a Click handler has just set is the one used.
    const std::shared_ptr<FlyoutBase> flyout = GetFlyout();
    if (flyout == nullptr)
        return;
    // Open alone is not enough, because buttons can share a flyout: if it is open for button A, a
    // click on B skips this branch and shows it at B.
    if (flyout->GetIsOpen() && flyout->GetTarget() == this) {
        flyout->TryHide();
        return;
    }
    flyout->ShowAt(*this);
}

void Button::CloseOwnFlyout()
{
    const std::shared_ptr<FlyoutBase> flyout = GetFlyout();
    if (flyout != nullptr && flyout->GetIsOpen() && flyout->GetTarget() == this)
        flyout->Hide(false);
}

// Flyout tracking

void Button::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ButtonBase::OnPropertyChanged(args);
    if (args.property != &FlyoutProperty())
        return;
    // The property already holds the new flyout here, so the old one is reachable only through the
    // record.
    if (m_flyoutSubscription.has_value()) {
        // Held across the close: a Closed handler may clear the property.
        const std::shared_ptr<FlyoutBase> old = m_flyoutSubscription->flyout;
        if (old->GetIsOpen() && old->GetTarget() == this)
            old->Hide(false);
    }
    // Reads the property rather than the event's new value: if a Closed handler set Flyout again
    // during the hide, the latest value is the one to track.
    OnFlyoutChanged(GetFlyout());
}

bool Button::IsTracked(const FlyoutBase& flyout) const noexcept
{
    return m_flyoutSubscription.has_value() && m_flyoutSubscription->flyout.get() == &flyout;
}

void Button::OnFlyoutChanged(const std::shared_ptr<FlyoutBase>& flyout)
{
    const FlyoutBase* tracked = m_flyoutSubscription.has_value() ? m_flyoutSubscription->flyout.get() : nullptr;
    // The same flyout keeps its subscriptions. Two nulls also match, and the recompute then yields
    // closed.
    if (flyout.get() == tracked) {
        RecomputeFlyoutOpen();
        return;
    }
    m_flyoutSubscription.reset();
    if (m_isFlyoutOpen) {
        m_isFlyoutOpen = false;
        SetDropDownOpenPseudoClass(false);
    }
    UpdateRootPressedState();
    if (flyout != nullptr) {
        // The callbacks hold a plain pointer: the record, and with it the
        // subscriptions, goes before the button does.
        FlyoutSubscription record { flyout, {}, {} };
        record.opened = flyout->SubscribeOpened([this](FlyoutBase& opened) {
            if (IsTracked(opened) && opened.GetTarget() == this)
                SetFlyoutOpen(true);
        });
        // No target test is needed here: once closed, the flyout is open for no element.
        record.closed = flyout->SubscribeClosed([this](FlyoutBase& closed) {
            if (IsTracked(closed))
                SetFlyoutOpen(false);
        });
        m_flyoutSubscription = std::move(record);
    }
    // Catches a flyout that was already open for this button when it was set, for which no Opened
    // callback was received.
    RecomputeFlyoutOpen();
}

void Button::SetFlyoutOpen(bool open)
{
    if (open != m_isFlyoutOpen) {
        m_isFlyoutOpen = open;
        SetDropDownOpenPseudoClass(open);
    }
    // Runs even when the flag is unchanged, so the root part is brought into line as well.
    UpdateRootPressedState();
}

void Button::RecomputeFlyoutOpen()
{
    const FlyoutBase* tracked = m_flyoutSubscription.has_value() ? m_flyoutSubscription->flyout.get() : nullptr;
    SetFlyoutOpen(tracked != nullptr && tracked->GetIsOpen() && tracked->GetTarget() == this);
}

// States

void Button::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    CloseOwnFlyout();
    ButtonBase::OnDetachedFromVisualTree(args);
}

// A button that becomes disabled (its command can no longer run, say)
// closes its own flyout.
void Button::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    ButtonBase::OnPseudoClassChanged(name, isSet);
    if (name == "disabled" && isSet)
        CloseOwnFlyout();
}

void Button::UpdateRootPressedState()
{
    // ButtonBase calls this virtual method after applying a template, so a new root part also
    // receives the current flyout state.
    ButtonBase::UpdateRootPressedState();
    if (const std::shared_ptr<Control> root = GetRootPart())
        root->SetDropDownOpenPseudoClass(m_isFlyoutOpen);
}

} // namespace Tovalin
