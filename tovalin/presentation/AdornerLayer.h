#pragma once

#include "tovalin/controls/Control.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

// Draws adorners over the elements they decorate. Each entry makes its adorner
// a visual child of the layer and a logical child of the adorned element, and
// places it over that element on every layout pass. The layer has no size of
// its own: its coordinate space is the top level's.
class AdornerLayer : public Control {
public:
    // The kind of an element's system focus visual.
    static constexpr std::int32_t FocusAdornerKind = 1;

    AdornerLayer();
    ~AdornerLayer() override;

    static const AttachedProperty<AdornerLayer, Visual, Visual*>& AdornedElementProperty();
    static const AttachedProperty<AdornerLayer, Visual, bool>& IsClipEnabledProperty();

    // True when a new entry was made, false when an existing one was updated.
    bool Add(Visual& adornedElement, std::shared_ptr<Visual> adorner, bool clipEnabled, std::int32_t kind);
    bool RemoveAt(std::size_t index);
    void Clear();
    void RemoveAdornersUnder(Visual& element);
    void RemoveFocusAdornerOf(Visual& element);
    void UpdateFocusAdorner(Visual& element);
    void InvalidateAdornersOf(Visual& element);
    Visual* HitTest(Point point);
    void MeasureAndArrangeAtOrigin(Size size);
    std::size_t GetEntryCount() const noexcept { return m_entries.size(); }

    // The layer the element's top level assigns to it; null outside a top level.
    static AdornerLayer* GetAdornerLayerFor(Visual& element);

    void Render(DrawingContext& context) override;
    bool HitTestCore(Point point) override;
    bool MirrorsChildrenForFlowDirection() const override;

protected:
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    struct Entry {
        Visual* adornedElement = nullptr;
        std::weak_ptr<void> adornedLifetime;
        std::shared_ptr<Visual> adorner;
        bool clipEnabled = false;
        std::int32_t kind = 0;

        Visual* GetLiveAdornedElement() const noexcept;
    };

    // The live entry with this adorner and adorned element, looked up again
    // because adorners may change the list while a pass walks its copy.
    Entry* FindEntry(const Entry& snapshot);
    void VerifyCanAdd(Visual& adornedElement, const std::shared_ptr<Visual>& adorner) const;
    void AppendEntry(Visual& adornedElement, const std::shared_ptr<Visual>& adorner, bool clipEnabled,
        std::int32_t kind);
    Rect ComputePlacementRect(const Entry& entry) const;
    // Empty when the adorner and its element don't overlap.
    Rect ComputeClipRect(const Entry& entry) const;
    Rect MapBoundsIntoLayer(const Visual& visual) const;

    std::vector<Entry> m_entries;
};

} // namespace Tovalin
