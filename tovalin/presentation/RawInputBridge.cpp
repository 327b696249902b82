/*
 * Passes a window's raw input to the input manager while the window has content, and works out
 * where input belongs when asked. Hit tests put the layers before the content, keyboard and focus
 * queries put the focus manager's answer before the content, and both kinds fall back step by step
 * until something is found or null is returned. Presses and keys have a preview step, in which
 * access keys and popups get their turn first. The services are borrowed pointers; the layers,
 * focus manager, access keys, popups and router host may be null, while the input manager is used
 * without a test and must exist.
 */
#include "tovalin/presentation/RawInputBridge.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/input/KeyboardInputContext.h"
#include "tovalin/input/RawKeyInput.h"
#include "tovalin/presentation/AdornerLayer.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/controls/IFocusScope.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/presentation/OverlayLayer.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationInputRouterHost.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/controls/Cursor.h"
#include "tovalin/controls/AccessKeyManager.h"
#include "tovalin/tree/Visual.h"

namespace Tovalin {

// The input root is looked up once by casting the window across to that interface. It is null for
// a null window or one that does not implement it, and the access key steps are then skipped.
RawInputBridge::RawInputBridge(ContentControl* window, PopupManager* popups, VisualLayerManager* layers,
    FocusManager* focus, AccessKeyManager* accessKeys, InputManager* input, TextInputMethodManager* textInput,
    Internal::PresentationInputRouterHost* routerHost)
    : m_window(window)
    , m_popups(popups)
    , m_layers(layers)
    , m_focus(focus)
    , m_accessKeys(accessKeys)
    , m_input(input)
    , m_textInput(textInput)
    , m_routerHost(routerHost)
    , m_root(dynamic_cast<IInputRoot*>(window))
{
}

// Any content counts, an element or a value shown through a template.
bool RawInputBridge::ShowsContent() const
{
    return m_window != nullptr && !m_window->GetContent().IsEmpty();
}

InputDispatchResult RawInputBridge::ProcessKeyboardInput(const KeyboardInputEvent& input)
{
    if (!ShowsContent())
        return InputDispatchResult { false, false };
    return m_input->ProcessKeyboardInput(m_root, input);
}

void RawInputBridge::ProcessScrollInput(const ScrollInputEvent& input)
{
    if (ShowsContent())
        m_input->ProcessScrollInput(m_root, input);
}

void RawInputBridge::ProcessNativeGesture(const NativeGestureInputEvent& input)
{
    if (ShowsContent())
        m_input->ProcessNativeGesture(m_root, input);
}

void RawInputBridge::ProcessTextInput(const PlatformTextInputEvent& input)
{
    if (ShowsContent())
        m_input->ProcessTextInput(m_root, input);
}

void RawInputBridge::ProcessTextComposition(const PlatformTextCompositionEvent& input)
{
    if (ShowsContent())
        m_input->ProcessTextComposition(m_root, input);
}

void RawInputBridge::ProcessTextInputTransaction(const PlatformTextInputTransaction& input)
{
    if (ShowsContent())
        m_input->ProcessTextInputTransaction(m_root, input);
}

void RawInputBridge::ProcessTextCandidates(const TextCandidateEvent& input)
{
    if (ShowsContent())
        m_input->ProcessTextCandidates(m_root, input);
}

void RawInputBridge::ProcessDragInput(DragInputEvent& input)
{
    if (!ShowsContent()) {
        // The effects field carries the answer back to the caller, so it is cleared; a value
        // already in it would otherwise read as an accepted drop.
        input.effects = 0;
        return;
    }
    m_input->ProcessDragInput(m_root, input);
}

// A layer hit on the window's own parts means no layer element is there.
Visual* RawInputBridge::HitTestContent(Visual* layerHit, Point point) const
{
    const std::shared_ptr<ContentPresenter> presenter = m_window->GetPresenter();
    if (layerHit != nullptr && layerHit != presenter.get() && layerHit != dynamic_cast<Visual*>(m_layers)
        && layerHit != m_window)
        return layerHit;
    // The content runs its own hit test, so a point that misses it gives null instead of the
    // window or the presenter around it.
    const std::shared_ptr<Visual> content = m_window->GetContentElement();
    return content != nullptr ? content->HitTest(point) : nullptr;
}

Visual* RawInputBridge::HitTest(Point point)
{
    return HitTestContent(m_layers != nullptr ? m_layers->HitTestWithLightDismiss(point) : nullptr, point);
}

Visual* RawInputBridge::HitTestForDecoration(Point point)
{
    return HitTestContent(m_layers != nullptr ? m_layers->HitTestSkippingLightDismiss(point) : nullptr, point);
}

// Climbs from the element to the first visual that can take input. For a disabled button in an
// enabled panel the button is passed over and the panel is returned. A visual that is not a
// control has no enabled state to check and is returned as it is.
Visual* RawInputBridge::FindInputTarget(Visual* element)
{
    const std::shared_ptr<ContentPresenter> presenter = m_window->GetPresenter();
    const Visual* layerManager = dynamic_cast<Visual*>(m_layers);
    for (Visual* current = element; current != nullptr; current = current->GetVisualParent()) {
        if (current == m_window || current == presenter.get())
            return nullptr;
        const bool isLayer = current == layerManager || dynamic_cast<OverlayLayer*>(current) != nullptr
            || dynamic_cast<AdornerLayer*>(current) != nullptr;
        // A layer container is stepped over without ending the walk, which goes on with its visual
        // parent.
        if (isLayer)
            continue;
        const auto* control = dynamic_cast<const Control*>(current);
        if (control == nullptr || control->ComputeIsEffectivelyEnabled())
            return current;
    }
    return nullptr;
}

Visual* RawInputBridge::GetKeyboardTarget() const
{
    if (m_focus != nullptr) {
        if (Control* focused = m_focus->GetFocusedElement(); focused != nullptr)
            return focused;
    }
    // Without a focused element the content stands in, and the presenter does so when the content
    // has no element of its own. The returned pointer does not keep its target alive, because the
    // local shared pointer ends with this call.
    if (const std::shared_ptr<Visual> content = m_window->GetContentElement(); content != nullptr)
        return content.get();
    return m_window->GetPresenter().get();
}

Visual* RawInputBridge::GetFocusScopeRoot() const
{
    if (m_focus != nullptr) {
        IFocusScope* scope = m_focus->GetActiveScope();
        // The window's own scope is skipped here because the content fallback below answers for
        // it; another active scope, such as a popup's, supplies its own root.
        if (scope != nullptr && scope != dynamic_cast<IFocusScope*>(m_window)) {
            if (Visual* scopeRoot = scope->GetFocusScopeRoot(); scopeRoot != nullptr)
                return scopeRoot;
        }
        // Focus can sit in the overlay layer while no other scope is active. The layer is then the
        // root, so that the content behind it is not taken for the scope of the focused element.
        Control* focused = m_focus->GetFocusedElement();
        if (focused != nullptr && m_layers != nullptr && m_layers->IsInOverlayLayer(*focused))
            return m_layers->GetOverlayLayer().get();
    }
    if (const std::shared_ptr<Visual> content = m_window->GetContentElement(); content != nullptr)
        return content.get();
    return m_window->GetPresenter().get();
}

std::int32_t RawInputBridge::PreviewPointerPress(PointerButton button, Point point)
{
    // Any press hides access keys.
    if (m_accessKeys != nullptr && m_root != nullptr)
        m_accessKeys->Reset(*m_root);
    // Access keys have been reset by now, so a bridge without a router host still hides them
    // before it lets the press go on.
    if (m_routerHost == nullptr)
        return 0;
    const bool overTopLayers = m_layers != nullptr && m_layers->IsOverPopupLayers(point);
    // A right press leaves the text popups open, and so does a press over the popup layers, which
    // may be aimed at one of those popups.
    if (button != PointerButton::Right && !overTopLayers)
        static_cast<void>(m_routerHost->DismissTextPopups());
    const PopupPointerRouting routing = m_routerHost->RoutePopupPointer(*m_window, button, point);
    // Consumption is tested first: a press that both closed a popup and was consumed returns 1,
    // and 2 is left for one that closed a popup but still has to reach what lies below.
    if (routing.consumed)
        return 1;
    return routing.dismissed ? 2 : 0;
}

// Access keys see the key first, and the candidate list gets it when they do not take it. True
// means the key was used up here.
bool RawInputBridge::PreProcessKey(const KeyInputRecord& key)
{
    if (m_accessKeys != nullptr && m_root != nullptr) {
        const RawKeyInput input { key.keyUp != 0 ? RawKeyInputKind::KeyUp : RawKeyInputKind::KeyDown, key.key,
            key.modifiers, key.isRepeat, key.text };
        const bool popupsOpen = m_popups != nullptr && !m_popups->HasNoOpenPopups();
        if (m_accessKeys->ProcessKeyInput(*m_root, input, popupsOpen))
            return true;
    }
    return m_routerHost != nullptr && m_routerHost->HandleCandidateKey(key);
}

// Unlike the Process methods, this and ResetInput do not ask whether the window shows content, so
// capture and input state can still be settled after the content is gone.
void RawInputBridge::OnPointerCaptureChanged(InputDeviceHandle deviceHandle, std::int32_t pointerId,
    PointerType pointerType, bool isPrimary, std::uint64_t deviceId)
{
    m_input->OnPointerCaptureChanged(m_root, deviceHandle, pointerId, pointerType, isPrimary, deviceId);
}

void RawInputBridge::SetCursor(const Cursor& cursor)
{
    if (m_routerHost == nullptr)
        return;
    // The local copy stays unchanged through the host call, even if the object behind the
    // reference is replaced meanwhile.
    const Cursor copy = cursor;
    m_routerHost->SetCursor(copy);
}

void RawInputBridge::ResetInput()
{
    m_input->ResetInputRoot(m_root, Point {});
}

} // namespace Tovalin
