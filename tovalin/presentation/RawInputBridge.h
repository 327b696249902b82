#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/properties/Point.h"

#include <cstdint>

namespace Tovalin {

class AccessKeyManager;
class ContentControl;
class Cursor;
class FocusManager;
class IInputRoot;
class InputManager;
class PopupManager;
class TextInputMethodManager;
class Visual;
class VisualLayerManager;
struct KeyInputRecord;

namespace Internal {
class PresentationInputRouterHost;
}

// The window's side of the input path: forwards the window's raw input to
// the input manager of its presentation domain while the window shows
// something, and answers the input-root questions the input manager and
// its devices ask a window (hit testing, input and keyboard targets, the
// focus scope, the press preview, key pre-processing). It holds the
// window's services without owning them and lives as long as the window's
// presentation services. UI thread only.
class RawInputBridge {
public:
    // The window must also be its own input root.
    RawInputBridge(ContentControl* window, PopupManager* popups, VisualLayerManager* layers, FocusManager* focus,
        AccessKeyManager* accessKeys, InputManager* input, TextInputMethodManager* textInput,
        Internal::PresentationInputRouterHost* routerHost);
    RawInputBridge(const RawInputBridge&) = delete;
    RawInputBridge& operator=(const RawInputBridge&) = delete;

    // A window that shows nothing takes no key, wheel, gesture, text or drop.
    InputDispatchResult ProcessKeyboardInput(const KeyboardInputEvent& input);
    void ProcessScrollInput(const ScrollInputEvent& input);
    void ProcessNativeGesture(const NativeGestureInputEvent& input);
    void ProcessTextInput(const PlatformTextInputEvent& input);
    void ProcessTextComposition(const PlatformTextCompositionEvent& input);
    void ProcessTextInputTransaction(const PlatformTextInputTransaction& input);
    void ProcessTextCandidates(const TextCandidateEvent& input);
    void ProcessDragInput(DragInputEvent& input);

    // The window's popups and overlays first, then its content.
    Visual* HitTest(Point point);
    Visual* HitTestForDecoration(Point point);
    // Disabled controls pass input to their nearest enabled ancestor; the
    // layer containers and the window's own background take none.
    Visual* FindInputTarget(Visual* element);
    Visual* GetKeyboardTarget() const;
    Visual* GetFocusScopeRoot() const;
    // 0 the press goes on, 1 a popup consumed it, 2 a light-dismiss popup
    // closed and the press goes on.
    std::int32_t PreviewPointerPress(PointerButton button, Point point);
    bool PreProcessKey(const KeyInputRecord& key);
    void OnPointerCaptureChanged(InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType pointerType,
        bool isPrimary, std::uint64_t deviceId);
    void SetCursor(const Cursor& cursor);
    void ResetInput();

    ContentControl* GetRootVisual() const noexcept { return m_window; }
    TextInputMethodManager* GetTextInputMethodManager() const noexcept { return m_textInput; }

private:
    bool ShowsContent() const;
    Visual* HitTestContent(Visual* layerHit, Point point) const;

    ContentControl* m_window;
    PopupManager* m_popups;
    VisualLayerManager* m_layers;
    FocusManager* m_focus;
    AccessKeyManager* m_accessKeys;
    InputManager* m_input;
    TextInputMethodManager* m_textInput;
    Internal::PresentationInputRouterHost* m_routerHost;
    IInputRoot* m_root;
};

} // namespace Tovalin
