#pragma once

#include "tovalin/presentation/PopupSurfaceOptions.h"
#include "tovalin/presentation/Window.h"

#include <memory>

namespace Tovalin {

class Popup;

// The top level of a popup shown in a native window of its own: a window
// of kind 3 owned by the window it was made for, sharing that window's
// presentation domain, realized as a popup surface of the owner's native
// window. Its only child is a NativePopupHost holding the popup. The popup
// manager makes, configures, recycles and releases popup roots.
class PopupRoot final : public Window {
    struct CreationKey {
        explicit CreationKey() = default;
    };

public:
    // Requires a realized owner on the owner's dispatcher thread. The owner
    // relation is made once the root is shared, since it refers to the root
    // weakly; a failing step leaves nothing behind.
    static std::shared_ptr<PopupRoot> Create(Window& owner);
    PopupRoot(Window& owner, CreationKey);
    ~PopupRoot() override;

    // Nothing for a null popup.
    void SetPopup(std::shared_ptr<Popup> popup);
    // Takes the popup back out of the host and clears the content; null when
    // the content was not a popup host.
    std::shared_ptr<Popup> ReleasePopup();
    // Forwarded to the popup host, which refuses a scale outside its range;
    // nothing without a popup host.
    void SetContentScale(double x, double y);
    void SetPlacementRequest(const PopupPlacementRequest& request);

    PopupSurfaceOptions GetSurfaceOptions() const;
    void ApplySurfaceOptions(const PopupSurfaceOptions& options);
    // What the realize step hands the owner's popup-surface feature.
    PopupSurfaceOptions DescribePopupSurface() const override { return GetSurfaceOptions(); }

    // The popup manager's chain of popup roots waiting for release.
    const std::shared_ptr<PopupRoot>& GetNext() const noexcept { return m_next; }
    std::shared_ptr<PopupRoot>& GetNextLink() noexcept { return m_next; }
    void SetNext(std::shared_ptr<PopupRoot> next) noexcept { m_next = std::move(next); }
    std::shared_ptr<PopupRoot> TakeNext() noexcept { return std::move(m_next); }

private:
    std::shared_ptr<PopupRoot> m_next;
    PopupPlacementRequest m_placementRequest;
    bool m_placementRequestPresent = false;
    PopupSurfaceKind m_surfaceKind = PopupSurfaceKind::Popup;
    std::uint8_t m_dismissOnOutsidePress = 0;
    std::uint64_t m_parentSurfaceToken = 0;
};

} // namespace Tovalin
