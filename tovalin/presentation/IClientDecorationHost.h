#pragma once

#include "tovalin/platform/WindowDecorations.h"
#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Size.h"

#include <memory>
#include <string>

namespace Tovalin {

class Visual;

// What the client decoration controller needs of its window. Window
// implements it; tests use a fake.
class IClientDecorationHost {
public:
    virtual ~IClientDecorationHost() = default;

    virtual std::string GetTitle() const = 0;
    virtual bool GetCanResize() const = 0;
    virtual bool GetCanMinimize() const = 0;
    virtual bool GetCanMaximize() const = 0;
    virtual WindowState GetWindowState() const = 0;

    // The request reaches the backend only while the window has one.
    virtual bool HasBackend() const = 0;
    virtual void SetBackendDecorationState(const WindowDecorationRequest& request) = 0;

    virtual bool HasPresentationServices() const = 0;
    // In device-independent units.
    virtual Size GetClientSize() const = 0;
    virtual void RequestMeasureFrame() = 0;
    // The element under a point in client coordinates: layer elements first,
    // then the content.
    virtual Visual* HitTestForDecoration(Point point) = 0;

    virtual std::shared_ptr<Visual> GetRootContent() const = 0;
    virtual std::shared_ptr<Visual> GetPresentedRoot() const = 0;
    virtual void SetPresentedRoot(std::shared_ptr<Visual> root) = 0;
};

} // namespace Tovalin
