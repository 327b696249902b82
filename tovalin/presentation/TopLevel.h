#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/controls/IFocusScope.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/runtime/Dispatcher.h"

#include <memory>
#include <optional>

namespace Tovalin {

class AdornerLayer;
class RawInputBridge;
class VisualLayerManager;

namespace Internal {
class PresentationInputRouterHost;
}

// The root of a visual tree. It shows its own content presenter under the
// window's visual layers and answers the visual-root, input-root and
// focus-scope questions of its elements by forwarding them to the window's
// presentation services; forwarding without services throws std::logic_error.
// It draws no template, only its background and its layers. UI thread only.
class TopLevel : public ContentControl, public IVisualRoot, public IFocusScope, public IInputRoot {
public:
    TopLevel();
    // Detaches from the services and lets the presenter go; never throws.
    ~TopLevel() override;

    TopLevel(const TopLevel&) = delete;
    TopLevel& operator=(const TopLevel&) = delete;

    // Binds the top level to its window's pipeline and takes the layers as
    // its single visual child, with its presenter as their content. The
    // same layers again are accepted; a failure leaves nothing attached.
    void AttachPresentationServices(PresentationServices* services, std::shared_ptr<VisualLayerManager> layers);
    // Attached or not, forgets the services afterwards.
    void DetachPresentationServices();
    // Makes the element the layers' content (client decoration wraps the
    // presenter this way); an element without parents inherits from the top
    // level while it is shown.
    void SetPresentedRoot(std::shared_ptr<Visual> root);
    std::shared_ptr<Visual> GetPresentedRoot() const;
    std::shared_ptr<ContentPresenter> GetPresenter() const { return m_presenter; }
    std::shared_ptr<VisualLayerManager> GetLayers() const { return m_layers; }
    AdornerLayer* GetAdornerLayerFor(Visual& element);

    // IRoot / IVisualRoot
    const DispatcherHandle* GetDispatcher() const override;
    PresentationServices* GetPresentationServices() const override { return m_services; }
    IAnimationHost* GetAnimationHost() const override;
    DpiScale GetRenderScaling() const override;
    void NotifyVisualInvalidated(Visual& visual, VisualInvalidationKind kind) override;
    void OnVisualDetached(Visual& visual) override;
    void OnVisualDetachedNoThrow(Visual& visual) noexcept override;
    bool QueueStyleUpdate(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason,
        StyleStateChange change) override;
    void BeginStyleUpdateBatch() override;
    void EndStyleUpdateBatch() override;
    void NotifyPropertyChanged(LogicalObject& element, const PropertyChangedEventArgs& args) override;
    void NotifyPopupGeometryChanged(Visual& visual) override;
    void RevalidateFocus(Visual& element) override;

    // IFocusScope and IInputRoot: the active scope's root, else the overlay
    // layer holding the focused element, else the content, else the presenter.
    Visual* GetFocusScopeRoot() const override;

    // IInputRoot
    Visual* GetRootElement() const override { return const_cast<TopLevel*>(this); }
    // Never throws.
    Control* GetRootControl() const override;
    FocusManager* GetFocusManager() const override;
    AccessKeyManager* GetAccessKeyManager() const override;
    TextInputMethodManager* GetTextInputMethodManager() const override;
    void ShowTextCandidates(const TextCandidateEvent& candidates) override;
    Visual* GetKeyboardTarget() const override;
    bool PreProcessKey(const KeyInputRecord& key) override;
    std::int32_t PreviewPointerPress(PointerButton button, Point point) override;
    Visual* HitTest(Point point) override;
    Visual* FindInputTarget(Visual* element) override;
    bool TranslatePointToRoot(const IInputRoot& other, Point point, Point& result) const override;
    // The input root's pointer cursor hides Control::SetCursor (the Cursor
    // property) on purpose: bringing both into scope would make every call
    // with a Cursor ambiguous; the property is set through Control::SetCursor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    void SetCursor(const Cursor& cursor) override;
#pragma GCC diagnostic pop
    void SetPlatformPointerCapture(InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type,
        bool capture, std::uint64_t deviceId) override;
    void OnPointerCaptureChanged(InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type,
        bool isPrimary, std::uint64_t deviceId) override;

    void Render(DrawingContext& context) override;
    void ValidatePropertyChange(const PropertyChangedEventArgs& args) override;

protected:
    // A key of its own: the plain content control's look, a template around the
    // content, is not a top level's, which presents its content itself.
    ControlThemeKey GetStyleKey() const override;
    // A window element that answers for the window's focus and hit testing.
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;

    // How a window maps between its client area and a display; empty
    // without a platform window that can tell.
    virtual std::optional<ScreenPoint> ClientToScreen(Point /*point*/) const { return std::nullopt; }
    virtual std::optional<Point> ScreenToClient(const ScreenPoint& /*point*/) const { return std::nullopt; }
    // The window's text popups, popup light dismissal, cursor and platform
    // capture; null for a top level without a platform window.
    virtual Internal::PresentationInputRouterHost* GetInputRouterHost() { return nullptr; }

private:
    PresentationServices& RequireServices() const;
    RawInputBridge& RequireInputRouter() const;
    void RollBackAttachment(bool childAdded) noexcept;

    PresentationServices* m_services = nullptr;
    std::shared_ptr<VisualLayerManager> m_layers;
    std::shared_ptr<ContentPresenter> m_presenter;
    mutable DispatcherHandle m_dispatcherHandle;
};

} // namespace Tovalin
