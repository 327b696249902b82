/*
 * Turns presses, keys and setting changes into dismissals of open popups. Light-dismiss updates,
 * presses and Escape act from the topmost popup that is not a tooltip, which is found by reading
 * the open list from its newest end. A press is first tested against the popup itself, then passed
 * down the chain of older popups, and only then closes something. Closes from here ask first, so a
 * popup may still be open after the call. Requests that come from a native window's outside-press
 * handler are posted and run later.
 */
#include "tovalin/presentation/PopupManager.h"

#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/presentation/LightDismissOverlayLayer.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupRoot.h"
#include "tovalin/presentation/PresentationDomain.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/controls/AccessKeyManager.h"

namespace Tovalin {

namespace {

constexpr std::int32_t kSecondaryPointerButton = 3;
constexpr std::int32_t kRenderUrgency = 2;

std::shared_ptr<LightDismissOverlayLayer> LightDismissLayerOf(Window& window)
{
    PresentationServices* services = window.GetPresentationServices();
    return services != nullptr ? services->GetLayerManager().GetLightDismissOverlayLayer() : nullptr;
}

// The element whose presses a popup lets through: its pass-through element,
// else its placement target.
Visual* PassThroughElementOf(const Popup& popup) noexcept
{
    Visual* element = popup.GetOverlayDismissPassThroughElement();
    return element != nullptr ? element : popup.GetPlacementTarget();
}

bool IsMenuFlyout(const Popup& popup) noexcept
{
    return popup.GetRole() == PopupRole::MenuFlyout;
}

} // namespace

// Turns a raw pointer into a shared one, so that a caller can still read the popup after a close
// has removed it from the list. The pointer is only compared, not dereferenced.
std::shared_ptr<Popup> PopupManager::FindOpenPopup(const Popup* popup) const noexcept
{
    for (const std::shared_ptr<Popup>& open : m_openPopups) {
        if (open.get() == popup)
            return open;
    }
    return nullptr;
}

Popup* PopupManager::GetTopmostPopup() const noexcept
{
    for (auto it = m_openPopups.rbegin(); it != m_openPopups.rend(); ++it) {
        if ((*it)->GetRole() != PopupRole::ToolTip)
            return it->get();
    }
    return nullptr;
}

// Climbs from a submenu to the menu that started the chain. With A, B and C open in that order, C
// owned by an element in B and B by one in A, a call for C moves to B, then to A, and returns A.
Popup* PopupManager::GetOutermostMenuPopup(Popup* popup) const
{
    std::size_t position = 0;
    while (position < m_openPopups.size() && m_openPopups[position].get() != popup)
        ++position;
    // A popup that is not listed, null included, or that is the oldest has nothing beneath it and
    // comes back unchanged.
    if (position == m_openPopups.size() || position == 0)
        return popup;

    Popup* current = popup;
    while (const Visual* owner = current->GetOwner()) {
        std::size_t found = position;
        // Only entries older than the current one are searched, newest first. The position
        // therefore shrinks with every round, and the outer loop ends even if owner links formed a
        // ring.
        for (std::size_t index = position; index-- > 0;) {
            Popup& older = *m_openPopups[index];
            if (IsMenuFlyout(older) && Visual::IsVisualAncestorOrSelf(&older, owner)) {
                found = index;
                break;
            }
        }
        if (found == position)
            return current;
        current = m_openPopups[found].get();
        position = found;
        if (position == 0)
            return current;
    }
    return current;
}

std::string PopupManager::AccessTextOfKey(Key key)
{
    // Works by distance from the first key of each range, so it relies on the Key values of a
    // range being consecutive. Key::C lies two above Key::A and gives "C"; D7 and Numpad7 both
    // give "7".
    const auto value = static_cast<std::int32_t>(key);
    if (value >= static_cast<std::int32_t>(Key::A) && value <= static_cast<std::int32_t>(Key::Z))
        return std::string(1, static_cast<char>('A' + value - static_cast<std::int32_t>(Key::A)));
    if (value >= static_cast<std::int32_t>(Key::D0) && value <= static_cast<std::int32_t>(Key::D9))
        return std::string(1, static_cast<char>('0' + value - static_cast<std::int32_t>(Key::D0)));
    if (value >= static_cast<std::int32_t>(Key::Numpad0) && value <= static_cast<std::int32_t>(Key::Numpad9))
        return std::string(1, static_cast<char>('0' + value - static_cast<std::int32_t>(Key::Numpad0)));
    return {};
}

// Light-dismiss layer

void PopupManager::UpdateLightDismissLayer()
{
    Popup* topmost = GetTopmostPopup();
    PopupRoot* nativeWindow = topmost != nullptr ? GetNativeWindow(topmost) : nullptr;
    SetOutsidePressHandlers(topmost, nativeWindow);

    // Only the topmost popup counts: if it is not light-dismissable, the layer goes off even when
    // an older popup beneath it is.
    Window* target = topmost != nullptr && topmost->IsLightDismissEnabled() ? GetHostWindow(topmost) : nullptr;
    // A window that stays the target is not switched off in between; switching it on again below
    // just replaces the pass-through element with the new topmost popup's.
    if (m_lightDismissWindow != nullptr && m_lightDismissWindow != target)
        SwitchOffLightDismissLayer(*m_lightDismissWindow);
    m_lightDismissWindow = target;
    if (target != nullptr)
        SwitchOnLightDismissLayer(*target, *topmost);
}

void PopupManager::RefreshLightDismiss()
{
    VerifyThread();
    UpdateLightDismissLayer();
}

// Only the topmost light-dismissable popup's native window hears presses
// outside it; the others lose their handlers.
void PopupManager::SetOutsidePressHandlers(Popup* topmost, PopupRoot* topmostNativeWindow)
{
    for (const auto& [popup, session] : m_nativeSessions) {
        if (session.root != nullptr && session.root.get() != topmostNativeWindow)
            session.root->SetOutsidePointerPressHandler({});
    }
    if (topmostNativeWindow == nullptr)
        return;
    // The popup may have been light-dismissable earlier, so a handler left from then is removed.
    if (!topmost->IsLightDismissEnabled()) {
        topmostNativeWindow->SetOutsidePointerPressHandler({});
        return;
    }
    // The handler may outlive the manager and the popup on a recycled root.
    topmostNativeWindow->SetOutsidePointerPressHandler(
        [this, liveness = std::weak_ptr<int>(m_liveness), popup = topmost->weak_from_this()] {
            // Both locks are held for the whole call. The manager is used only once its token is
            // known to be alive, because the captured this pointer proves nothing by itself.
            const std::shared_ptr<int> alive = liveness.lock();
            const std::shared_ptr<LogicalObject> target = popup.lock();
            if (alive != nullptr && target != nullptr)
                PostCloseRequest(static_cast<Popup*>(target.get()));
        });
}

void PopupManager::SwitchOffLightDismissLayer(Window& window)
{
    if (const std::shared_ptr<LightDismissOverlayLayer> layer = LightDismissLayerOf(window)) {
        // Cleared along with the layer, so that the idle layer keeps no raw pointer to an element
        // that may be destroyed later.
        layer->SetPassThroughTarget(nullptr);
        layer->SetActive(false);
    }
    window.RequestFrame(kRenderUrgency);
}

void PopupManager::SwitchOnLightDismissLayer(Window& window, Popup& popup)
{
    const std::shared_ptr<LightDismissOverlayLayer> layer = LightDismissLayerOf(window);
    if (layer == nullptr)
        return;
    // Cleared first: if the new popup's element fails the check below, the previous popup's
    // element must not stay in place.
    layer->SetPassThroughTarget(nullptr);
    layer->SetActive(true);

    Visual* element = popup.GetOverlayDismissEventPassThrough() ? PassThroughElementOf(popup)
                                                                : popup.GetPlacementTarget();
    // The layer holds a raw pointer: only an element of this window's tree.
    if (element != nullptr && element->IsAttachedToVisualTree()
        && element->GetVisualRoot() == static_cast<IVisualRoot*>(&window))
        layer->SetPassThroughTarget(element);

    // The services cannot be null here, since the layer was obtained through them. The layer is
    // laid out at once over the whole client area instead of waiting for a layout pass.
    const Size client = window.GetPresentationServices()->GetClientSize();
    layer->Measure(client);
    layer->Arrange(Rect { 0.0, 0.0, client.width, client.height });
    window.RequestFrame(kRenderUrgency);
}

void PopupManager::PostCloseRequest(Popup* popup)
{
    if (popup == nullptr || !popup->GetIsOpen() || m_window == nullptr)
        return;
    // The queued step holds the popup weakly, so waiting in the queue does not prolong its life.
    m_window->GetDispatcher().Post(
        [this, liveness = std::weak_ptr<int>(m_liveness), weakPopup = popup->weak_from_this()] {
            const std::shared_ptr<int> alive = liveness.lock();
            const std::shared_ptr<LogicalObject> target = weakPopup.lock();
            if (alive != nullptr && target != nullptr)
                ClosePopup(static_cast<Popup*>(target.get()), true);
        });
}

// Pointer presses

PopupManager::PassThroughTarget PopupManager::FindPassThroughTarget(Popup* popup, Window* window, Point point) const
{
    // Walks from the given popup towards older ones and returns the first element hit in the
    // pressed window. One popup in the walk without event pass-through, or without an attached
    // element, ends it with no target.
    bool keepsChainOpen = true;
    Popup* current = popup;
    for (std::size_t visits = 0; current != nullptr && visits < m_openPopups.size(); ++visits) {
        if (!current->GetOverlayDismissEventPassThrough())
            return {};
        Visual* element = PassThroughElementOf(*current);
        if (element == nullptr || !element->IsAttachedToVisualTree())
            return {};
        // Once one popup has another scope the flag stays false for the rest of the walk, so a
        // single such popup is enough to let the press close something.
        if (current->GetLightDismissScope() != PopupLightDismissScope::PopupAndScopeElement)
            keepsChainOpen = false;

        std::size_t position = 0;
        while (position < m_openPopups.size() && m_openPopups[position].get() != current)
            ++position;
        if (position == m_openPopups.size())
            return {};
        Popup* next = nullptr;
        // Finds the nearest older popup that is not a tooltip. Each step moves to a lower list
        // position.
        for (std::size_t index = position; index-- > 0;) {
            Popup& older = *m_openPopups[index];
            if (older.GetRole() == PopupRole::ToolTip)
                continue;
            // The element must belong to the popup beneath for the press to go on through it.
            if (!Visual::IsVisualAncestorOrSelf(&older, element))
                return {};
            next = &older;
            break;
        }

        // An element shown in another window cannot be hit by this press; the walk then goes on
        // with the popup beneath.
        if (window != nullptr && element->GetVisualRoot() == static_cast<IVisualRoot*>(window)) {
            if (Visual* hit = element->HitTest(point); hit != nullptr)
                return PassThroughTarget { hit, keepsChainOpen };
        }
        current = next;
    }
    return {};
}

bool PopupManager::HandlePointerPressIn(ContentControl& window, std::int32_t button, Point point, bool& passThrough)
{
    // A content control that is not a Window becomes null. Such a press can still dismiss the
    // topmost popup but finds no pass-through target.
    return HandlePointerPress(dynamic_cast<Window*>(&window), button, point, passThrough);
}

bool PopupManager::HandlePointerPress(Window* window, std::int32_t button, Point point, bool& passThrough)
{
    passThrough = false;
    // Held as a shared pointer because the popup's state is read again after it was closed.
    const std::shared_ptr<Popup> topmost = FindOpenPopup(GetTopmostPopup());
    if (topmost == nullptr || !topmost->IsLightDismissEnabled())
        return false;
    Window* nativeWindow = GetNativeWindow(topmost.get());
    if (nativeWindow != nullptr && nativeWindow == window)
        return false;
    // A press on an in-window popup belongs to the popup.
    if (nativeWindow == nullptr && GetHostWindow(topmost.get()) == window && topmost->HitTest(point) != nullptr)
        return false;

    // Looked up before the close, while the popup chain and its elements are still in place.
    const PassThroughTarget target = FindPassThroughTarget(topmost.get(), window, point);
    if (window != nullptr)
        window->DismissTextPopups();
    if (target.element != nullptr && target.keepsChainOpen)
        return false;

    const bool menu = IsMenuFlyout(*topmost);
    // With a target beneath, only the topmost popup closes and the press goes on. Without one, a
    // press beside a submenu closes from the outermost menu of its chain.
    const std::shared_ptr<Popup> closing
        = target.element == nullptr && menu ? FindOpenPopup(GetOutermostMenuPopup(topmost.get())) : topmost;
    ClosePopup(closing.get(), true);
    // A closing handler kept the popup open, so the press is consumed and reaches nothing beneath
    // it.
    if (closing->GetIsOpen())
        return true;
    // A secondary press that dismisses a context menu may open the next one.
    if (target.element != nullptr || (button == kSecondaryPointerButton && menu)) {
        passThrough = true;
        return false;
    }
    return true;
}

void PopupManager::OnOutsidePointerPress(Window* window)
{
    Popup* topmost = GetTopmostPopup();
    // Light dismissal is tested on the topmost popup, but the host window is compared for the
    // outermost menu popup, the one that would close.
    if (topmost == nullptr || !topmost->IsLightDismissEnabled())
        return;
    if (IsMenuFlyout(*topmost))
        topmost = GetOutermostMenuPopup(topmost);
    if (GetHostWindow(topmost) == window)
        ClosePopup(topmost, true);
}

// Keys

bool PopupManager::HandleKeyDown(Window* window, KeyboardEventArgs& args)
{
    // Escape is tested before the handled flag, so it closes the topmost popup even if another
    // handler took the key. It counts as handled even when a closing handler keeps the popup open.
    if (args.GetKey() == Key::Escape) {
        Popup* topmost = GetTopmostPopup();
        if (topmost == nullptr)
            return false;
        ClosePopup(topmost, true);
        args.SetHandled();
        return true;
    }
    if (args.IsHandled())
        return false;
    Popup* topmost = GetTopmostPopup();
    // Shift is not among these, so a shifted letter still works as an access key.
    constexpr KeyModifiers commandModifiers = KeyModifier::Control | KeyModifier::Alt | KeyModifier::Super;
    if (topmost == nullptr || window == nullptr || (args.GetModifiers() & commandModifiers) != 0)
        return false;
    // Text delivered with the event wins over the key; the key is translated only when there is
    // none.
    const std::string text = !args.GetText().empty() ? args.GetText() : AccessTextOfKey(args.GetKey());
    if (text.empty() || m_services == nullptr)
        return false;
    AccessKeyManager& accessKeys = m_services->GetDomain()->GetAccessKeyManager();
    if (!accessKeys.ProcessAccessKey(*window, text, topmost))
        return false;
    args.SetHandled();
    return true;
}

} // namespace Tovalin
