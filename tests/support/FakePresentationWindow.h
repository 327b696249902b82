#pragma once

#include "tests/support/InertVisualRoot.h"
#include "tests/support/ManualSteadyClock.h"
#include "tovalin/presentation/IPresentationWindow.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/Visual.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Tovalin::Testing {

// A window for presentation tests: a visual that is its own visual root,
// routes its elements' notifications to its presentation services as a
// window does, and records what the services ask of its platform window.
// Its services start active, as after the window's backend session committed.
class FakePresentationWindow : public Visual, public InertVisualRoot, public IPresentationWindow {
public:
    // Builds the window and its services on the calling thread, which owns `dispatcher`.
    static std::shared_ptr<FakePresentationWindow> Create(Dispatcher& dispatcher, const SteadyClock& clock,
        std::shared_ptr<PresentationDomain> domain = {})
    {
        auto window = std::make_shared<FakePresentationWindow>(dispatcher);
        window->services = std::make_unique<PresentationServices>(*window, std::move(domain), clock);
        window->services->Attach();
        // As a window whose backend session has committed.
        window->services->SetPresentationActive(true);
        return window;
    }

    explicit FakePresentationWindow(Dispatcher& dispatcher)
        : m_dispatcher(&dispatcher)
        , m_dispatcherHandle(dispatcher.GetHandle())
    {
    }

    ~FakePresentationWindow() override
    {
        try {
            if (services != nullptr && !services->IsDisposed())
                services->Dispose();
        } catch (...) {
            // A window outliving its dispatcher cannot dispose on its thread.
        }
        services.reset();
    }

    void Render(DrawingContext& context) override
    {
        const VisualChildrenSnapshot children = SnapshotVisualChildrenInZOrder();
        for (std::size_t index = 0; index < children.Size(); ++index) {
            if (children.IsCurrent(index))
                RenderChild(*children.At(index).child, context);
        }
    }

    // IPresentationWindow
    Visual& GetPresentationRoot() override { return *this; }
    IVisualRoot& GetPresentationVisualRoot() override { return *this; }
    Dispatcher& GetWindowDispatcher() const override
    {
        if (!m_dispatcherHandle.IsAlive())
            throw std::logic_error("Window dispatcher is unavailable because its Application has shut down.");
        return *m_dispatcher;
    }
    DispatcherHandle GetWindowDispatcherHandle() const override { return m_dispatcherHandle; }
    bool HasNativeWindow() const override { return hasNativeWindow; }
    void RequestBackendFrame() override { ++backendFrameRequests; }
    int RequestFrameTick() override { return frameTickAnswer; }
    void StopFrameClock() override { ++frameClockStops; }
    std::optional<DpiScale> GetBackendDpiScale() const override { return backendScale; }
    std::optional<PixelSize> GetBackendClientPixelSize() const override { return backendPixelSize; }
    Size GetRequestedClientSize() const override { return requestedSize; }
    Thickness GetDecorationInsets() const override { return decorationInsets; }
    void ApplyFitToContent(Size size) override { fittedSizes.push_back(size); }

    // IVisualRoot: the window's elements report to its services.
    const DispatcherHandle* GetDispatcher() const override { return &m_dispatcherHandle; }
    PresentationServices* GetPresentationServices() const override { return services.get(); }
    IAnimationHost* GetAnimationHost() const override { return services.get(); }
    DpiScale GetRenderScaling() const override { return services != nullptr ? services->GetRenderScale() : DpiScale {}; }
    void NotifyVisualInvalidated(Visual& visual, VisualInvalidationKind kind) override
    {
        if (services != nullptr && !services->IsDisposed())
            services->InvalidateElement(visual, static_cast<FrameInvalidationKind>(kind));
    }
    void OnVisualDetached(Visual& visual) override
    {
        if (services != nullptr)
            services->OnElementDetached(visual);
    }
    void OnVisualDetachedNoThrow(Visual& visual) noexcept override
    {
        try {
            OnVisualDetached(visual);
        } catch (...) {
        }
    }
    bool QueueStyleUpdate(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason,
        StyleStateChange change) override
    {
        if (services == nullptr || services->IsDisposed())
            return false;
        services->QueueStyleUpdate(element, scope, reason, change);
        return true;
    }

    std::unique_ptr<PresentationServices> services;
    bool hasNativeWindow = true;
    int frameTickAnswer = 1;
    int backendFrameRequests = 0;
    int frameClockStops = 0;
    std::optional<DpiScale> backendScale;
    std::optional<PixelSize> backendPixelSize;
    Size requestedSize { 800, 600 };
    Thickness decorationInsets;
    std::vector<Size> fittedSizes;

private:
    Dispatcher* m_dispatcher;
    DispatcherHandle m_dispatcherHandle;
};

} // namespace Tovalin::Testing
