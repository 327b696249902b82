#pragma once

#include "tovalin/runtime/StringInterner.h"
#include "tovalin/platform/DpiScale.h"
#include "tovalin/tree/IRoot.h"

#include <cstdint>

namespace Tovalin {

class IAnimationHost;
class LogicalObject;
class PresentationServices;
class Visual;
struct PropertyChangedEventArgs;

enum class VisualInvalidationKind : std::int32_t {
    Measure = 0,
    Arrange = 1,
    Render = 2,
};

enum class StyleUpdateScope : std::int32_t {
    Self = 0,
    Subtree = 1,
};

enum class StyleUpdateReason : std::int32_t {
    State = 0,
    Scope = 1,
};

enum class StyleStateChangeKind : std::uint8_t {
    None = 0,
    Class = 1,
    PseudoClass = 2,
};

// The class or pseudo-class whose change made a style update necessary;
// other requests (visual attachment, a scope change) pass the empty record.
struct StyleStateChange {
    StyleStateChangeKind kind = StyleStateChangeKind::None;
    StringInternerId id = 0;
};

// The window side to which visuals are attached (a top level). Operations
// that reach the presentation services throw std::logic_error when the top
// level has none.
class IVisualRoot : public IRoot {
public:
    // Null when the root is not attached to presentation services.
    virtual PresentationServices* GetPresentationServices() const = 0;
    // The window's animations; null without presentation services.
    virtual IAnimationHost* GetAnimationHost() const { return nullptr; }
    // (1, 1) without presentation services.
    virtual DpiScale GetRenderScaling() const = 0;

    virtual void NotifyVisualInvalidated(Visual& visual, VisualInvalidationKind kind) = 0;
    // Runs every per-window service for the visual that left, then rethrows
    // the first exception.
    virtual void OnVisualDetached(Visual& visual) = 0;
    virtual void OnVisualDetachedNoThrow(Visual& visual) noexcept = 0;

    // The answer is advisory; callers may ignore it.
    virtual bool QueueStyleUpdate(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason,
        StyleStateChange change) = 0;
    virtual void BeginStyleUpdateBatch() = 0;
    virtual void EndStyleUpdateBatch() = 0;

    virtual void NotifyPropertyChanged(LogicalObject& element, const PropertyChangedEventArgs& args) = 0;
    virtual void NotifyPopupGeometryChanged(Visual& visual) = 0;
    virtual void RevalidateFocus(Visual& element) = 0;
};

} // namespace Tovalin
