/*
 * Decides whether a visual's earlier measure and arrange results can be reused, and gathers the
 * area rendering still has to redraw. The caller takes a generation before its pass and hands it
 * to RecordMeasure or RecordArrange afterwards; the valid flag is set only if no invalidation
 * moved that counter in between. Constraint, slot, measured inputs and dirty area share one record
 * allocated on demand, so readers check it for null and answer null, false or the arranged
 * rectangle without it.
 */
#include "tovalin/tree/VisualLayoutState.h"

namespace Tovalin {

Size VisualLayoutState::GetArrangedExtent() const noexcept
{
    // Every comparison with NaN is false, so NaN takes the 0.0 branch along with negative values.
    const auto nonNegative = [](double value) { return value > 0.0 ? value : 0.0; };
    return Size { nonNegative(m_arrangedRect.width), nonNegative(m_arrangedRect.height) };
}

Matrix VisualLayoutState::GetPlacementOrIdentity() const noexcept
{
    return m_placement ? *m_placement : Matrix::Identity();
}

std::unique_ptr<Matrix> VisualLayoutState::InstallPlacement(const Matrix& placement)
{
    // The move leaves m_placement null, which already stands for identity, so only other matrices
    // need an allocation.
    std::unique_ptr<Matrix> replaced = std::move(m_placement);
    if (!placement.IsIdentity())
        m_placement = std::make_unique<Matrix>(placement);
    return replaced;
}

void VisualLayoutState::AdvanceGenerations(bool measure) noexcept
{
    if (measure)
        ++m_measureGeneration;
    // Advances in both cases, because an arrange built on an outdated measure is outdated too.
    ++m_arrangeGeneration;
}

void VisualLayoutState::InvalidateMeasure() noexcept
{
    Set(VisualLayoutFlags::MeasureValid | VisualLayoutFlags::ArrangeValid, false);
    AdvanceGenerations(true);
}

void VisualLayoutState::InvalidateArrange() noexcept
{
    Set(VisualLayoutFlags::ArrangeValid, false);
    AdvanceGenerations(false);
}

bool VisualLayoutState::IsMeasuredFor(Size available) const noexcept
{
    return Has(VisualLayoutFlags::MeasureValid) && Has(VisualLayoutFlags::HasMeasureConstraint) && m_record
        && m_record->lastMeasureConstraint == available;
}

void VisualLayoutState::RecordMeasure(Size available, Size desired, std::uint32_t generationBefore)
{
    GetOrCreateRecord().lastMeasureConstraint = available;
    m_desiredSize = desired;
    Set(VisualLayoutFlags::HasMeasureConstraint, true);
    // If the measure began at generation 4 and an invalidation made it 5, the size and constraint
    // are kept but MeasureValid stays clear, so IsMeasuredFor answers false.
    if (m_measureGeneration == generationBefore)
        Set(VisualLayoutFlags::MeasureValid, true);
}

bool VisualLayoutState::IsArrangedInSlot(const Rect& slot) const noexcept
{
    return Has(VisualLayoutFlags::ArrangeValid) && Has(VisualLayoutFlags::HasArrangeSlot) && m_record
        && m_record->lastArrangeSlot == slot;
}

void VisualLayoutState::RecordArrange(const Rect& slot, std::uint32_t generationBefore)
{
    GetOrCreateRecord().lastArrangeSlot = slot;
    Set(VisualLayoutFlags::HasArrangeSlot, true);
    if (m_arrangeGeneration == generationBefore)
        Set(VisualLayoutFlags::ArrangeValid, true);
}

void VisualLayoutState::RememberMeasuredInputs(const MeasuredLayoutInputs& inputs)
{
    VisualLayoutRecord& record = GetOrCreateRecord();
    record.measuredInputs = inputs;
    record.measuredInputsGeneration = m_measureGeneration;
    record.hasMeasuredInputs = true;
}

const MeasuredLayoutInputs* VisualLayoutState::FindMeasuredInputs() const noexcept
{
    // AdvanceGenerations(true) alone leaves MeasureValid set, so the flag does not prove the
    // inputs are fresh; the generation must match as well.
    if (!Has(VisualLayoutFlags::MeasureValid) || !m_record || !m_record->hasMeasuredInputs
        || m_record->measuredInputsGeneration != m_measureGeneration)
        return nullptr;
    return &m_record->measuredInputs;
}

const Size* VisualLayoutState::FindLastMeasureConstraint() const noexcept
{
    if (!Has(VisualLayoutFlags::HasMeasureConstraint) || !m_record)
        return nullptr;
    return &m_record->lastMeasureConstraint;
}

Rect VisualLayoutState::GetLayoutSlot() const noexcept
{
    if (Has(VisualLayoutFlags::HasArrangeSlot) && m_record)
        return m_record->lastArrangeSlot;
    return m_arrangedRect;
}

VisualLayoutRecord& VisualLayoutState::GetOrCreateRecord()
{
    if (!m_record)
        m_record = std::make_unique<VisualLayoutRecord>();
    return *m_record;
}

void VisualLayoutState::MarkWhollyDirty()
{
    GetOrCreateRecord().whollyDirty = true;
}

void VisualLayoutState::AddDirtyRect(const Rect& rect)
{
    VisualLayoutRecord& record = GetOrCreateRecord();
    if (record.whollyDirty)
        return;
    // After a clear, dirtyRect still holds old values, so the first rectangle replaces it instead
    // of being joined to it.
    record.dirtyRect = record.hasDirtyRect ? Rect::Union(record.dirtyRect, rect) : rect;
    record.hasDirtyRect = true;
}

bool VisualLayoutState::HasDirtyRectOnly() const noexcept
{
    return m_record && m_record->hasDirtyRect && !m_record->whollyDirty;
}

void VisualLayoutState::ClearRenderInvalidation() noexcept
{
    if (!m_record)
        return;
    m_record->whollyDirty = false;
    m_record->hasDirtyRect = false;
}

void VisualLayoutState::RecordRendered(const Rect& bounds)
{
    Set(VisualLayoutFlags::Rendered, true);
    // An existing record takes even empty bounds, or the previous ones would linger.
    if (!m_record && !Rect::HasArea(bounds))
        return;
    GetOrCreateRecord().lastRenderedBounds = bounds;
}

} // namespace Tovalin
