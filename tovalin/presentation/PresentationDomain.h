#pragma once

#include <memory>
#include <vector>

namespace Tovalin {

class AccessKeyManager;
class FocusManager;
class InputManager;
class PopupManager;
class PresentationServices;
class TextInputMethodManager;
class ToolTipService;

// What a window shares with the popups it spawns: focus, access keys, input
// and the popup manager. A window's presentation services create one; its
// popup roots are given their owner's, so a window and its popups share one
// input manager. Its text input method manager connects the focused text
// control, wherever it is, to the window's input method.
class PresentationDomain {
public:
    PresentationDomain();
    // Destroys the text input method manager, the input manager, the
    // access-key state and the focus manager, in that order.
    ~PresentationDomain();

    PresentationDomain(const PresentationDomain&) = delete;
    PresentationDomain& operator=(const PresentationDomain&) = delete;

    FocusManager& GetFocusManager() const noexcept { return *m_focusManager; }
    AccessKeyManager& GetAccessKeyManager() const noexcept { return *m_accessKeys; }
    InputManager& GetInputManager() const noexcept { return *m_inputManager; }
    TextInputMethodManager& GetTextInputMethodManager() const noexcept { return *m_textInputMethodManager; }
    // The slot that the services owning the domain fill; null until then.
    PopupManager* GetPopupManager() const noexcept { return m_popupManager; }
    void SetPopupManager(PopupManager* manager) noexcept { m_popupManager = manager; }
    // The tooltip service of the window that created the domain; its popup roots share it.
    ToolTipService* GetToolTipService() const noexcept { return m_toolTipService; }
    void SetToolTipService(ToolTipService* service) noexcept { m_toolTipService = service; }

    // The services of the popup roots made into this domain. They reach the
    // owner's popup manager, so the owner disposes them before its own go.
    void AddDependentServices(PresentationServices& services);
    void RemoveDependentServices(const PresentationServices& services) noexcept;
    const std::vector<PresentationServices*>& GetDependentServices() const noexcept { return m_dependentServices; }

private:
    std::unique_ptr<FocusManager> m_focusManager;
    std::unique_ptr<AccessKeyManager> m_accessKeys;
    std::unique_ptr<InputManager> m_inputManager;
    std::unique_ptr<TextInputMethodManager> m_textInputMethodManager;
    PopupManager* m_popupManager = nullptr;
    ToolTipService* m_toolTipService = nullptr;
    std::vector<PresentationServices*> m_dependentServices;
};

} // namespace Tovalin
