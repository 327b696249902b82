#pragma once

#include "tovalin/platform/Thickness.h"
#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/runtime/FlagEnumOperators.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

enum class VisualLayoutFlags : std::uint8_t {
    None = 0,
    MeasureValid = 1,
    ArrangeValid = 2,
    Measuring = 4,
    Arranging = 8,
    Rendering = 16,
    HasMeasureConstraint = 32,
    HasArrangeSlot = 64,
    Rendered = 128,
};

template <>
inline constexpr bool kEnableFlagOperators<VisualLayoutFlags> = true;

// The size properties and margin a control's measure read, unrounded; the
// arrange that follows the measure reuses them.
struct MeasuredLayoutInputs {
    Thickness margin;
    double width = 0.0;
    double height = 0.0;
    double minWidth = 0.0;
    double maxWidth = 0.0;
    double minHeight = 0.0;
    double maxHeight = 0.0;
};

// What the last passes saw and what rendering still owes; made on first need.
struct VisualLayoutRecord {
    Size lastMeasureConstraint;
    Rect lastArrangeSlot;
    Rect lastRenderedBounds;
    Rect dirtyRect;
    MeasuredLayoutInputs measuredInputs;
    // The measure generation the inputs were read in.
    std::uint32_t measuredInputsGeneration = 0;
    bool hasMeasuredInputs = false;
    bool whollyDirty = false;
    bool hasDirtyRect = false;
};

// The measure, arrange and render bookkeeping of one visual: its layout
// flags, desired size, arranged rectangle, placement transform, the two
// invalidation generations and the layout record. It keeps no link to the
// tree; the layout passes of Visual decide when each part of it changes.
class VisualLayoutState {
public:
    bool Has(VisualLayoutFlags flag) const noexcept { return (m_flags & flag) == flag; }
    void Set(VisualLayoutFlags flag, bool value) noexcept { m_flags = value ? (m_flags | flag) : (m_flags & ~flag); }

    Size GetDesiredSize() const noexcept { return m_desiredSize; }
    const Rect& GetArrangedRect() const noexcept { return m_arrangedRect; }
    void SetArrangedRect(const Rect& rect) noexcept { m_arrangedRect = rect; }
    // (max(width, 0), max(height, 0)) of the arranged rectangle; NaN counts as 0.
    Size GetArrangedExtent() const noexcept;

    // The transform the parent assigned; null stands for identity.
    const Matrix* FindPlacement() const noexcept { return m_placement.get(); }
    Matrix GetPlacementOrIdentity() const noexcept;
    // Identity is stored as no transform. Answers the transform it replaced,
    // so that a failed arrange can put it back.
    std::unique_ptr<Matrix> InstallPlacement(const Matrix& placement);
    void RestorePlacement(std::unique_ptr<Matrix> placement) noexcept { m_placement = std::move(placement); }

    // An invalidation while a core call runs advances the generation, which
    // leaves the result of that call stale.
    std::uint32_t GetMeasureGeneration() const noexcept { return m_measureGeneration; }
    std::uint32_t GetArrangeGeneration() const noexcept { return m_arrangeGeneration; }
    void AdvanceGenerations(bool measure) noexcept;
    void InvalidateMeasure() noexcept;
    void InvalidateArrange() noexcept;

    // The result of a measure that ran for the constraint.
    bool IsMeasuredFor(Size available) const noexcept;
    void RecordMeasure(Size available, Size desired, std::uint32_t generationBefore);
    // The result of an arrange that ran in the slot.
    bool IsArrangedInSlot(const Rect& slot) const noexcept;
    void RecordArrange(const Rect& slot, std::uint32_t generationBefore);
    // Inputs read by the running measure. They stay usable only while that
    // measure is valid: every change of a property that affects measure
    // advances the measure generation, which leaves them stale.
    void RememberMeasuredInputs(const MeasuredLayoutInputs& inputs);
    const MeasuredLayoutInputs* FindMeasuredInputs() const noexcept;
    // The constraint to measure again with before an arrange, when one is known.
    const Size* FindLastMeasureConstraint() const noexcept;
    // The last arrange slot, or the arranged rectangle before any arrange.
    Rect GetLayoutSlot() const noexcept;

    const VisualLayoutRecord* FindRecord() const noexcept { return m_record.get(); }
    VisualLayoutRecord& GetOrCreateRecord();

    void MarkWhollyDirty();
    // Widens the dirty rectangle unless the whole visual is dirty already.
    void AddDirtyRect(const Rect& rect);
    bool HasDirtyRectOnly() const noexcept;
    void ClearRenderInvalidation() noexcept;
    // A record is made only for bounds with area: no record reads as empty.
    void RecordRendered(const Rect& bounds);

private:
    VisualLayoutFlags m_flags = VisualLayoutFlags::None;
    Size m_desiredSize;
    Rect m_arrangedRect;
    std::unique_ptr<Matrix> m_placement;
    std::uint32_t m_measureGeneration = 0;
    std::uint32_t m_arrangeGeneration = 0;
    std::unique_ptr<VisualLayoutRecord> m_record;
};

} // namespace Tovalin
