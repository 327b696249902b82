/*
 * Turns Alt plus a character into the click or focus of a registered element, and tracks the
 * underlines and menu mode that go with it. ProcessKeyInput keeps the Alt flags and hands plain
 * keys to ProcessAccessKey, which prunes the registrations, copies the matching candidates, asks
 * each through an event which target it stands for, then picks one target and invokes it. Events
 * run arbitrary handlers, so elements travel with a weak lifetime that is tested again before
 * later use. With several targets left, the chosen one is focused rather than clicked, and the
 * next press moves on from it.
 */
#include "tovalin/controls/AccessKeyManager.h"

#include "tovalin/controls/AccessKeyEventArgs.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/InteractiveRoute.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <cctype>

namespace Tovalin {

namespace {

constexpr std::int32_t kAccessKeyNavigationMethod = 1;

bool IsAltKey(Key key) noexcept
{
    return key == Key::LeftAlt || key == Key::RightAlt;
}

bool HasAny(KeyModifiers modifiers, KeyModifiers bits) noexcept
{
    return (modifiers & bits) != 0;
}

// Neither repeated nor chorded with Ctrl or Super.
bool IsPlainKey(const RawKeyInput& input) noexcept
{
    return !input.isRepeat && !HasAny(input.modifiers, KeyModifier::Control | KeyModifier::Super);
}

// Prefers the text the input carries and falls back to the key code, so a key event without text
// can still match. Two past Key::A gives "C" and seven past Key::Numpad0 gives "7"; a key outside
// the three ranges gives no text.
std::string AccessKeyTextOf(const RawKeyInput& input)
{
    if (!input.text.empty())
        return input.text;
    const auto key = static_cast<std::int32_t>(input.logicalKey);
    // The offset arithmetic needs A to Z, like the digit ranges below, to be consecutive in Key.
    if (key >= static_cast<std::int32_t>(Key::A) && key <= static_cast<std::int32_t>(Key::Z))
        return std::string(1, static_cast<char>('A' + (key - static_cast<std::int32_t>(Key::A))));
    if (key >= static_cast<std::int32_t>(Key::D0) && key <= static_cast<std::int32_t>(Key::D9))
        return std::string(1, static_cast<char>('0' + (key - static_cast<std::int32_t>(Key::D0))));
    if (key >= static_cast<std::int32_t>(Key::Numpad0) && key <= static_cast<std::int32_t>(Key::Numpad9))
        return std::string(1, static_cast<char>('0' + (key - static_cast<std::int32_t>(Key::Numpad0))));
    return {};
}

bool IsLive(const WeakElementEntry& entry) noexcept
{
    return entry.element != nullptr && !entry.lifetime.expired();
}

bool IsAlive(LogicalObject* element, const std::weak_ptr<void>& lifetime) noexcept
{
    return element != nullptr && !lifetime.expired();
}

// Copies the route into weak entries, so callers must test each entry before they dereference it.
InteractiveRoute RouteOf(LogicalObject& element)
{
    InteractiveRoute route;
    CopyInteractiveRoute(&element, route);
    return route;
}

// A null scope accepts every element. A dead entry met before the scope ends the walk with false,
// because the path up to the scope is broken.
bool IsInScope(LogicalObject& element, LogicalObject* scope)
{
    if (scope == nullptr)
        return true;
    for (const WeakElementEntry& entry : RouteOf(element)) {
        if (!IsLive(entry))
            return false;
        if (entry.element == scope)
            return true;
    }
    return false;
}

// One hidden visual anywhere on the route is enough to refuse the element; entries that are not
// visuals do not count.
bool HasVisibleRoute(LogicalObject& element)
{
    for (const WeakElementEntry& entry : RouteOf(element)) {
        if (!IsLive(entry))
            return false;
        auto* visual = dynamic_cast<Visual*>(entry.element);
        if (visual != nullptr && !visual->GetIsVisible())
            return false;
    }
    return true;
}

bool HasEnabledRoute(LogicalObject& element)
{
    for (const WeakElementEntry& entry : RouteOf(element)) {
        if (!IsLive(entry))
            return false;
        auto* control = dynamic_cast<Control*>(entry.element);
        if (control != nullptr && !control->ComputeIsEffectivelyEnabled())
            return false;
    }
    return true;
}

// Applied to candidates and again to their targets, since a handler may name a control that is
// hidden, disabled or outside the scope.
bool IsActivatable(LogicalObject& element, LogicalObject* scope)
{
    return IsInScope(element, scope) && HasVisibleRoute(element) && HasEnabledRoute(element);
}

// The first clickable along the route wins. Dead entries are skipped here instead of ending the
// walk, as a later one may still serve.
LogicalObject* FindClickableOnRoute(LogicalObject& element)
{
    for (const WeakElementEntry& entry : RouteOf(element)) {
        if (!IsLive(entry))
            continue;
        if (dynamic_cast<IClickableControl*>(entry.element) != nullptr)
            return entry.element;
        // An element built by a template can stand for the control that owns the template. A null
        // parent is harmless, because dynamic_cast of null gives null.
        LogicalObject* templatedParent = entry.element->GetTemplatedParent();
        if (dynamic_cast<IClickableControl*>(templatedParent) != nullptr)
            return templatedParent;
    }
    return nullptr;
}

LogicalObject* FindFocusableOnRoute(LogicalObject& element)
{
    for (const WeakElementEntry& entry : RouteOf(element)) {
        if (!IsLive(entry))
            continue;
        auto* control = dynamic_cast<Control*>(entry.element);
        if (control != nullptr && control->GetIsFocusable())
            return control;
    }
    return nullptr;
}

bool FocusControl(IInputRoot& root, Control& control)
{
    FocusManager* focusManager = root.GetFocusManager();
    if (focusManager == nullptr)
        return false;
    return focusManager->Focus(&control, kAccessKeyNavigationMethod, KeyModifier::None);
}

} // namespace

// A candidate paired with the control it activates.
struct AccessKeyManager::Activation {
    LogicalObject* candidate = nullptr;
    std::weak_ptr<void> candidateLifetime;
    LogicalObject* target = nullptr;
    std::weak_ptr<void> targetLifetime;

    bool IsCandidateAlive() const noexcept { return IsAlive(candidate, candidateLifetime); }
    bool IsTargetAlive() const noexcept { return IsAlive(target, targetLifetime); }
};

const AttachedProperty<AccessKeyManager, Visual, bool>& AccessKeyManager::ShowAccessKeysProperty()
{
    // Inherits lets the one value set on the root element reach the visuals below it, and
    // AffectsRender has them redrawn when it changes.
    static const auto* property = AttachedProperty<AccessKeyManager, Visual, bool>::Register("ShowAccessKeys",
        StyledPropertyMetadata<bool>(false, PropertyFlags { .Inherits = true, .AffectsRender = true }));
    return *property;
}

bool AccessKeyManager::GetShowAccessKeys(const Visual& visual)
{
    return visual.GetValue<bool>(ShowAccessKeysProperty());
}

std::string AccessKeyManager::NormalizeKey(std::string_view text)
{
    if (text.empty())
        return {};
    // std::toupper is undefined for negative values other than EOF, so the char must become
    // unsigned first.
    const auto first = static_cast<unsigned char>(text.front());
    // Cutting such text after one byte could split a multi-byte character. It is kept whole and
    // must match exactly, case included.
    if (first >= 0x80)
        return std::string(text);
    return std::string(1, static_cast<char>(std::toupper(first)));
}

// An element holds at most one registration: a new key replaces the old one, and an empty key just
// removes it.
void AccessKeyManager::Register(std::string_view key, LogicalObject& element)
{
    // Copied before Unregister, which would leave the view dangling if it pointed into the entry
    // being erased.
    std::string normalized = NormalizeKey(key);
    Unregister(element);
    if (normalized.empty())
        return;
    m_registrations.push_back(Registration { std::move(normalized), &element, element.GetWeakLifetime() });
}

void AccessKeyManager::Unregister(LogicalObject& element)
{
    // Compares addresses only and never dereferences the stored pointers, so entries of dead
    // elements do no harm here.
    std::erase_if(m_registrations, [&element](const Registration& entry) { return entry.element == &element; });
}

void AccessKeyManager::OnElementDetached(LogicalObject& element)
{
    Unregister(element);
}

void AccessKeyManager::SetAccessKeysShown(IInputRoot& root, bool shown)
{
    // Repeated Alt key-downs stop here instead of setting the property again.
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (Visual* rootElement = root.GetRootElement())
        rootElement->SetValue<bool>(ShowAccessKeysProperty(), shown);
}

void AccessKeyManager::EnterMenuMode(LogicalObject& owner, Control* focusedBefore)
{
    m_menuModeOwner = ElementReference(&owner);
    m_focusBeforeMenuMode = ElementReference(focusedBefore);
}

bool AccessKeyManager::IsInMenuMode(const LogicalObject& owner) const noexcept
{
    // A dead owner resolves to null, which cannot equal the address of the one passed in.
    return m_menuModeOwner.ResolveIfAlive() == &owner;
}

bool AccessKeyManager::LeaveMenuMode(IInputRoot& root, const LogicalObject& owner, bool restoreFocus)
{
    if (!IsInMenuMode(owner))
        return false;
    // Resolved first, because the resets below drop the record.
    auto* focusedBefore = dynamic_cast<Control*>(m_focusBeforeMenuMode.ResolveIfAlive());
    // Menu mode ends before the focus moves, so code that runs on the focus change no longer finds
    // it active.
    m_menuModeOwner.Reset();
    m_focusBeforeMenuMode.Reset();
    // True means that menu mode ended, not that the focus was given back.
    if (!restoreFocus || focusedBefore == nullptr)
        return true;
    FocusManager* focus = root.GetFocusManager();
    if (focus != nullptr && focus->CanFocus(focusedBefore))
        focus->Focus(focusedBefore, NavigationMethod::Programmatic, KeyModifier::None);
    return true;
}

// Clears the Alt state and the underlines but leaves registrations and menu mode alone.
void AccessKeyManager::Reset(IInputRoot& root)
{
    m_altDown = false;
    m_altUsed = false;
    SetAccessKeysShown(root, false);
}

bool AccessKeyManager::ProcessKeyInput(IInputRoot& root, const RawKeyInput& input, bool popupOpen)
{
    if (input.kind == RawKeyInputKind::KeyDown)
        return OnKeyDown(root, input, popupOpen);
    // Any kind other than KeyDown ends up here, and only Alt matters then.
    if (IsAltKey(input.logicalKey))
        return OnAltUp(root);
    return false;
}

bool AccessKeyManager::OnKeyDown(IInputRoot& root, const RawKeyInput& input, bool popupOpen)
{
    if (IsAltKey(input.logicalKey)) {
        m_altDown = true;
        SetAccessKeysShown(root, true);
        // Alt itself is not consumed, so it is still routed.
        return false;
    }
    // F10 alone or with Shift takes the underlines away and is routed on; the Alt flags stay as
    // they are.
    if (input.logicalKey == Key::F10 && !input.isRepeat
        && !HasAny(input.modifiers, KeyModifier::Control | KeyModifier::Alt | KeyModifier::Super)) {
        SetAccessKeysShown(root, false);
        return false;
    }
    if (popupOpen) {
        // The popup manager offers the key to the popup itself.
        if (m_altDown)
            m_altUsed = true;
        return false;
    }
    if (!m_altDown)
        return false;
    // Set before it is known whether the key matches, so even an unmatched key keeps the coming
    // Alt release from hiding the underlines.
    m_altUsed = true;
    // Alt+Ctrl+S, for example, hides the underlines and goes on to normal routing.
    if (!IsPlainKey(input)) {
        SetAccessKeysShown(root, false);
        return false;
    }
    const std::string text = AccessKeyTextOf(input);
    if (text.empty())
        return false;
    // No scope, so all registrations take part. An unmatched key leaves the underlines up for
    // another try.
    const bool activated = ProcessAccessKey(root, text, nullptr);
    if (activated)
        SetAccessKeysShown(root, false);
    return activated;
}

// Only an Alt press during which no other key was counted hides the underlines on release. The
// release is never consumed.
bool AccessKeyManager::OnAltUp(IInputRoot& root)
{
    m_altDown = false;
    if (m_altUsed) {
        // Alt served a key: the underlines stay until the next reset.
        m_altUsed = false;
        return false;
    }
    SetAccessKeysShown(root, false);
    return false;
}

bool AccessKeyManager::ProcessAccessKey(IInputRoot& root, std::string_view text, LogicalObject* scope)
{
    const std::string key = NormalizeKey(text);
    if (key.empty())
        return false;
    // Must come before the search, so that elements that have died or left this domain cannot
    // match.
    PruneRegistrations(root);
    const std::vector<Registration> candidates = FindCandidates(key, scope);
    if (candidates.empty())
        return false;
    // Counts candidates, while the flag passed to InvokeAccessKey counts distinct live targets.
    // Two labels naming one text box are told true here, yet leave one activation, so the box is
    // invoked as a single target.
    const bool multiple = candidates.size() > 1;
    std::vector<Activation> activations = FindTargets(candidates, key, scope, multiple);
    std::erase_if(activations, [](const Activation& entry) { return !entry.IsCandidateAlive() || !entry.IsTargetAlive(); });
    if (activations.empty())
        return false;
    LogicalObject* target = ChooseTarget(root, activations);
    // Handlers of later candidates may have disabled a target accepted earlier, so this is tested
    // again.
    if (target == nullptr || !HasEnabledRoute(*target))
        return false;
    return InvokeAccessKey(root, *target, key, activations.size() > 1);
}

// Elements that are not visuals need only a logical root; visuals must also belong to this top
// level or to a popup it hosts.
bool AccessKeyManager::IsPlacedInDomain(IInputRoot& root, LogicalObject& element) const
{
    auto* visual = dynamic_cast<Visual*>(&element);
    if (visual == nullptr)
        return element.IsAttachedToLogicalRoot();
    if (!visual->IsAttachedToVisualTree())
        return false;
    Visual* rootElement = root.GetRootElement();
    IVisualRoot* domainRoot = rootElement != nullptr ? rootElement->GetVisualRoot() : nullptr;
    // Without a root to compare against, being attached is enough.
    if (domainRoot == nullptr)
        return true;
    IVisualRoot* elementRoot = visual->GetVisualRoot();
    // Popups of this top level register here too, so their roots are kept.
    return elementRoot == domainRoot || VisualTree::GetHostInputRoot(elementRoot) == &root;
}

// Removal is lasting: an element dropped here must register again before its key works.
void AccessKeyManager::PruneRegistrations(IInputRoot& root)
{
    std::erase_if(m_registrations, [&](const Registration& entry) {
        return !IsAlive(entry.element, entry.lifetime) || !IsPlacedInDomain(root, *entry.element);
    });
}

// Returns copies, so handlers raised later by FindTargets may register or unregister without
// disturbing the loop over the candidates.
std::vector<AccessKeyManager::Registration> AccessKeyManager::FindCandidates(const std::string& key,
    LogicalObject* scope) const
{
    std::vector<Registration> candidates;
    for (const Registration& entry : m_registrations) {
        if (entry.key != key || !IsAlive(entry.element, entry.lifetime))
            continue;
        if (IsActivatable(*entry.element, scope))
            candidates.push_back(entry);
    }
    return candidates;
}

std::vector<AccessKeyManager::Activation> AccessKeyManager::FindTargets(const std::vector<Registration>& candidates,
    const std::string& key, LogicalObject* scope, bool multiple) const
{
    std::vector<Activation> activations;
    for (const Registration& candidate : candidates) {
        // Handlers of earlier candidates may have destroyed this one.
        if (!IsAlive(candidate.element, candidate.lifetime))
            continue;
        LogicalObject* target = RaiseAccessKeyPressed(*candidate.element, key, multiple);
        if (target == nullptr || !IsActivatable(*target, scope))
            continue;
        // Several candidates may lead to one control. Counting it twice would make a single target
        // look ambiguous and stop it from being clicked.
        const bool taken = std::any_of(activations.begin(), activations.end(),
            [target](const Activation& entry) { return entry.IsTargetAlive() && entry.target == target; });
        if (taken)
            continue;
        activations.push_back(Activation { candidate.element, candidate.lifetime, target, target->GetWeakLifetime() });
    }
    return activations;
}

// Needs a non-empty list. With targets A, B and C, focus on A gives B, focus on C wraps round to
// A, and focus elsewhere gives A.
LogicalObject* AccessKeyManager::ChooseTarget(IInputRoot& root, const std::vector<Activation>& activations)
{
    const Activation* chosen = &activations.front();
    FocusManager* focusManager = root.GetFocusManager();
    Control* focused = focusManager != nullptr ? focusManager->GetFocusedElement() : nullptr;
    if (activations.size() > 1 && focused != nullptr) {
        const auto holdsFocus = [focused](const Activation& entry) {
            LogicalObject* element = entry.IsTargetAlive() ? entry.target : nullptr;
            if (element == focused)
                return true;
            // The candidate itself may hold the focus while its target is another element; that
            // counts as the current entry too.
            return entry.IsCandidateAlive() && entry.candidate == focused;
        };
        const auto current = std::find_if(activations.begin(), activations.end(), holdsFocus);
        if (current != activations.end()) {
            const auto next = current + 1 == activations.end() ? activations.begin() : current + 1;
            chosen = &*next;
        }
    }
    return chosen->IsTargetAlive() ? chosen->target : nullptr;
}

// Finds the target in falling order: the one a handler named, the nearest clickable, the nearest
// focusable, then the element itself. Null therefore means that the element died during the event.
LogicalObject* AccessKeyManager::RaiseAccessKeyPressed(LogicalObject& element, const std::string& key, bool multiple)
{
    // Taken before the raise, since the reference may dangle afterwards.
    const std::weak_ptr<void> lifetime = element.GetWeakLifetime();
    AccessKeyPressedEventArgs args(key, multiple);
    element.RaiseEvent(Control::AccessKeyPressedEvent(), args);
    if (lifetime.expired())
        return nullptr;
    if (LogicalObject* named = args.GetTarget())
        return named;
    if (LogicalObject* clickable = FindClickableOnRoute(element))
        return clickable;
    if (LogicalObject* focusable = FindFocusableOnRoute(element))
        return focusable;
    return &element;
}

bool AccessKeyManager::InvokeAccessKey(IInputRoot& root, LogicalObject& target, const std::string& key, bool multiple)
{
    const std::weak_ptr<void> lifetime = target.GetWeakLifetime();
    AccessKeyEventArgs args(key, multiple);
    target.RaiseEvent(Control::AccessKeyEvent(), args);
    // Tested before the lifetime, so a handler that handles the key and destroys the target still
    // consumes it.
    if (args.IsHandled())
        return true;
    if (lifetime.expired())
        return false;
    auto* control = dynamic_cast<Control*>(&target);
    // A shared key must not click. Focusing the target lets ChooseTarget move to the next one on
    // the following press.
    if (multiple)
        return control != nullptr ? FocusControl(root, *control) : true;
    if (auto* clickable = dynamic_cast<IClickableControl*>(&target)) {
        // The click may drop the last other reference to the target.
        const std::shared_ptr<LogicalObject> keepAlive = target.weak_from_this().lock();
        clickable->PerformClick();
        return true;
    }
    // What is left is a control that cannot be clicked; the key counts as consumed only if it
    // takes the focus.
    return control != nullptr && FocusControl(root, *control);
}

} // namespace Tovalin
