#pragma once

#include "tovalin/tree/IVisualRoot.h"

namespace Tovalin::Testing {

// A visual root that accepts every notification and does nothing, for tests
// that only need visuals to count as attached.
class InertVisualRoot : public IVisualRoot {
public:
    const DispatcherHandle* GetDispatcher() const override { return nullptr; }
    PresentationServices* GetPresentationServices() const override { return nullptr; }
    DpiScale GetRenderScaling() const override { return DpiScale {}; }
    void NotifyVisualInvalidated(Visual&, VisualInvalidationKind) override {}
    void OnVisualDetached(Visual&) override {}
    void OnVisualDetachedNoThrow(Visual&) noexcept override {}
    bool QueueStyleUpdate(LogicalObject&, StyleUpdateScope, StyleUpdateReason, StyleStateChange) override
    {
        return false;
    }
    void BeginStyleUpdateBatch() override {}
    void EndStyleUpdateBatch() override {}
    void NotifyPropertyChanged(LogicalObject&, const PropertyChangedEventArgs&) override {}
    void NotifyPopupGeometryChanged(Visual&) override {}
    void RevalidateFocus(Visual&) override {}
};

} // namespace Tovalin::Testing
