/*
 * Test doubles for the layout tests: a visual whose cores run scripts and count their calls, a
 * root that logs what visuals report, and an animation host that starts nothing and counts
 * visibility refreshes. A test sets a probe's scripts, runs a pass and reads the counters or the
 * root's log. The counters rise before a script runs, so a core that throws is counted too.
 */
#pragma once

#include "tests/support/InertVisualRoot.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/IAnimationHost.h"
#include "tovalin/tree/Visual.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// Counts the visibility refreshes that reach a window's animations.
class CountingAnimationHost final : public IAnimationHost {
public:
    int visibilityChanges = 0;
    bool StartKeyframeAnimation(PropertyObject&, const AnimationRequest&) override { return false; }
    bool HasAnimation(PropertyObject&, const PropertyBase&) override { return false; }
    void CancelAnimation(PropertyObject&, const PropertyBase&) override {}
    Subscription AddFrameCallback(PropertyObject&, std::function<void(std::int64_t)>) override { return {}; }
    bool IsEnabled() const override { return true; }
    void RefreshVisibility() override { ++visibilityChanges; }
};

// A window-side root with a chosen render scaling that records what the
// visuals attached to it report.
class RecordingVisualRoot final : public InertVisualRoot {
public:
    explicit RecordingVisualRoot(DpiScale scale = {})
        : scaling(scale)
    {
    }

    DpiScale scaling;
    // Not owned, and null until a test sets it; the host must outlive its use through this root.
    IAnimationHost* animations = nullptr;
    // Reports in order of arrival. The pointers serve only to identify a visual and do not keep it
    // alive, so tests clear the list after their setup to see just the step they check.
    std::vector<std::pair<const Visual*, VisualInvalidationKind>> invalidations;
    std::vector<const Visual*> popupGeometryChanges;

    IAnimationHost* GetAnimationHost() const override { return animations; }
    DpiScale GetRenderScaling() const override { return scaling; }
    void NotifyVisualInvalidated(Visual& visual, VisualInvalidationKind kind) override
    {
        invalidations.emplace_back(&visual, kind);
    }
    void NotifyPopupGeometryChanged(Visual& visual) override { popupGeometryChanges.push_back(&visual); }

    // Both the address and the kind must match, so a measure report does not count towards the
    // render reports of the same visual.
    int CountFor(const Visual& visual, VisualInvalidationKind kind) const
    {
        int count = 0;
        for (const auto& [target, recorded] : invalidations)
            count += target == &visual && recorded == kind ? 1 : 0;
        return count;
    }
};

// A visual whose layout and rendering cores can be scripted and counted.
// Its Render draws its label and then its children in z-order, as a panel does.
class ProbeVisual : public Visual {
public:
    explicit ProbeVisual(std::string name = "probe")
        : label(std::move(name))
    {
    }

    std::string label;
    int measureCalls = 0;
    int arrangeCalls = 0;
    int arrangeCompletedCalls = 0;
    // An empty function runs the base core. A script replaces that core completely, so it must
    // handle children itself if they matter. It receives the probe so that it can call back into
    // it, for example to invalidate it in mid-pass.
    std::function<Size(ProbeVisual&, Size)> measure;
    std::function<void(ProbeVisual&, Rect)> arrange;
    std::function<void(ProbeVisual&, DrawingContext&)> render;

    Size MeasureCore(Size available) override
    {
        ++measureCalls;
        return measure ? measure(*this, available) : Visual::MeasureCore(available);
    }

    void ArrangeCore(Rect finalRect) override
    {
        ++arrangeCalls;
        if (arrange)
            arrange(*this, finalRect);
        else
            Visual::ArrangeCore(finalRect);
    }

    void Render(DrawingContext& context) override
    {
        // Other kinds of context get no label but still run the script and draw the children.
        if (auto* recorder = dynamic_cast<RecordingDrawingContext*>(&context))
            recorder->Draw(label);
        if (render)
            render(*this, context);
        RenderVisualChildren(context);
    }

protected:
    // Counted apart from arrangeCalls because an arrange whose core is skipped still completes.
    void OnArrangeCompleted() override { ++arrangeCompletedCalls; }
};

inline std::shared_ptr<ProbeVisual> MakeProbe(std::string label = "probe")
{
    return std::make_shared<ProbeVisual>(std::move(label));
}

} // namespace Tovalin::Testing
