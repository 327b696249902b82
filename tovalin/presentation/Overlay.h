#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/presentation/IFocusScope.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Tovalin {

class IOverlayHost;

struct OverlayCloseRequestedEventArgs {
    // A handler sets it to keep the overlay open.
    bool cancel = false;
};

// Content shown above a window through its overlay host (dialogs and the
// like). This form holds the state the overlay manager reads and writes; the
// routed open and close events arrive with the top-level work.
class Overlay : public Control, public IFocusScope {
public:
    // Focus moves into the overlay when it opens.
    static constexpr std::int32_t FocusPolicyTakesFocus = 1;

    // Sets the host and the open flag together; answers whether either changed.
    bool SetHost(IOverlayHost* host) noexcept;
    IOverlayHost* GetHost() const noexcept { return m_host; }
    bool IsOpen() const noexcept { return m_isOpen; }
    bool IsClosing() const noexcept { return m_isClosing; }
    void SetClosing(bool closing) noexcept { m_isClosing = closing; }
    std::int32_t GetFocusPolicy() const noexcept { return m_focusPolicy; }
    void SetFocusPolicy(std::int32_t policy) noexcept { m_focusPolicy = policy; }
    std::shared_ptr<Visual> GetAnchor() const noexcept { return m_anchor.lock(); }
    const std::weak_ptr<Visual>& GetAnchorReference() const noexcept { return m_anchor; }
    void SetAnchor(std::weak_ptr<Visual> anchor) noexcept { m_anchor = std::move(anchor); }
    // The logical parent the overlay was given when it opened.
    std::shared_ptr<LogicalObject> GetRecordedLogicalParent() const noexcept { return m_recordedParent.lock(); }
    void SetRecordedLogicalParent(std::weak_ptr<LogicalObject> parent) noexcept { m_recordedParent = std::move(parent); }
    IFocusScope& GetFocusScope() noexcept { return *this; }
    Visual* GetFocusScopeRoot() const override { return const_cast<Overlay*>(this); }

    // Asks the handlers; answers whether closing may go on.
    virtual bool RequestClose();
    void AddCloseRequestedHandler(std::function<void(Overlay&, OverlayCloseRequestedEventArgs&)> handler);
    // The open state changed: tells the open-state handlers.
    virtual void RaiseOpenStateChanged();
    void AddOpenStateChangedHandler(std::function<void(Overlay&)> handler);

private:
    IOverlayHost* m_host = nullptr;
    bool m_isOpen = false;
    bool m_isClosing = false;
    std::int32_t m_focusPolicy = 0;
    std::weak_ptr<Visual> m_anchor;
    std::weak_ptr<LogicalObject> m_recordedParent;
    std::vector<std::function<void(Overlay&, OverlayCloseRequestedEventArgs&)>> m_closeRequestedHandlers;
    std::vector<std::function<void(Overlay&)>> m_openStateChangedHandlers;
};

} // namespace Tovalin
