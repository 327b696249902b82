#pragma once

#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tests/support/ExceptionMessage.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// A window-side root with a chosen render scaling that records the
// invalidations it is told about.
class ScaledVisualRoot final : public InertVisualRoot {
public:
    explicit ScaledVisualRoot(DpiScale scale = {})
        : m_scale(scale)
    {
    }

    std::vector<std::pair<const Visual*, VisualInvalidationKind>> invalidations;

    DpiScale GetRenderScaling() const override { return m_scale; }
    void NotifyVisualInvalidated(Visual& visual, VisualInvalidationKind kind) override
    {
        invalidations.emplace_back(&visual, kind);
    }

    bool WasInvalidated(const Visual& visual, VisualInvalidationKind kind) const
    {
        for (const auto& [target, recorded] : invalidations) {
            if (target == &visual && recorded == kind)
                return true;
        }
        return false;
    }

private:
    DpiScale m_scale;
};

// A control whose content wants a chosen size and that records what its
// layout overrides receive.
class ProbeControl : public Control {
public:
    Size contentSize;
    Size lastConstraint { -1.0, -1.0 };
    Rect lastArrangeRect { -1.0, -1.0, -1.0, -1.0 };
    int measureOverrideCalls = 0;

protected:
    Size MeasureOverride(Size constraint) override
    {
        ++measureOverrideCalls;
        lastConstraint = constraint;
        return contentSize;
    }

    void ArrangeOverride(const Rect& finalRect) override { lastArrangeRect = finalRect; }
};

// Counts the published changes of one property on one object.
class ChangeCounter {
public:
    ChangeCounter(PropertyObject& object, const PropertyBase& property)
        : m_subscription(object.SubscribePropertyChanged(property, [this](const PropertyChangedEventArgs&) { ++m_count; }))
    {
    }

    int Count() const noexcept { return m_count; }

private:
    int m_count = 0;
    Subscription m_subscription;
};

} // namespace Tovalin::Testing
