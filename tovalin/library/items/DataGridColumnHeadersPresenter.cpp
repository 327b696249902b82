/*
 * Turns pointer events on the header strip into one gesture at a time and leaves geometry, drawing
 * and sorting to the grid. A left press starts either a resize or a header click and captures the
 * pointer; moves then resize the column, and the release ends the gesture and may request a sort.
 * Losing the capture drops the gesture. The grid is looked up anew for each event, not stored.
 */
#include "tovalin/library/items/DataGridColumnHeadersPresenter.h"

#include "tovalin/library/items/DataGrid.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/controls/Cursor.h"

#include <cmath>

namespace Tovalin {

namespace {

constexpr RoutingStrategies kDataGridHeaderHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;
constexpr std::int32_t kDataGridArrowCursor = 0;
constexpr std::int32_t kDataGridResizeCursor = 5;
constexpr double kDataGridDefaultHeaderHeight = 36.0;

double DataGridHeaderPointerX(const PointerEventArgs& args, const Visual& presenter) { return args.GetPosition(presenter).x; }

} // namespace

DataGridColumnHeadersPresenter::DataGridColumnHeadersPresenter()
{
    RegisterClassHandlers();
    SetIsClipToBoundsEnabled(true);
    SetCursor(Cursor::FromStandard(kDataGridArrowCursor));
}

DataGridColumnHeadersPresenter::~DataGridColumnHeadersPresenter() = default;

void DataGridColumnHeadersPresenter::RegisterClassHandlers()
{
    // The static initializer runs once, for the first presenter constructed. Registering again for
    // each instance would add the same class handlers repeatedly; the lambdas capture nothing and
    // receive their presenter as an argument.
    static const bool registered = [] {
        Visual::PointerMovedEvent()->RegisterClassHandler<DataGridColumnHeadersPresenter>(
            [](DataGridColumnHeadersPresenter& presenter, PointerEventArgs& args) { presenter.OnPointerMoved(args); },
            kDataGridHeaderHandlerPhases);
        Visual::PointerPressedEvent()->RegisterClassHandler<DataGridColumnHeadersPresenter>(
            [](DataGridColumnHeadersPresenter& presenter, PointerEventArgs& args) { presenter.OnPointerPressed(args); },
            kDataGridHeaderHandlerPhases);
        Visual::PointerReleasedEvent()->RegisterClassHandler<DataGridColumnHeadersPresenter>(
            [](DataGridColumnHeadersPresenter& presenter, PointerEventArgs& args) { presenter.OnPointerReleased(args); },
            kDataGridHeaderHandlerPhases);
        Visual::PointerExitedEvent()->RegisterClassHandler<DataGridColumnHeadersPresenter>(
            [](DataGridColumnHeadersPresenter& presenter, PointerEventArgs& args) { presenter.OnPointerExited(args); },
            kDataGridHeaderHandlerPhases);
        Visual::PointerCaptureLostEvent()->RegisterClassHandler<DataGridColumnHeadersPresenter>(
            [](DataGridColumnHeadersPresenter& presenter, PointerEventArgs& args) {
                presenter.OnPointerCaptureLost(args);
            },
            kDataGridHeaderHandlerPhases);
        return true;
    }();
    (void)registered;
}

// Null when there is no templated parent or it is not a DataGrid, so callers check the result.
DataGrid* DataGridColumnHeadersPresenter::GetGrid() const { return dynamic_cast<DataGrid*>(GetTemplatedParent()); }

Size DataGridColumnHeadersPresenter::MeasureOverride(Size available)
{
    // An infinite offer cannot be returned as a desired width, so the strip then asks for 0.
    const double width = std::isfinite(available.width) ? available.width : 0.0;
    const DataGrid* grid = GetGrid();
    return Size { width, grid != nullptr ? grid->GetColumnHeaderHeight() : kDataGridDefaultHeaderHeight };
}

void DataGridColumnHeadersPresenter::Render(DrawingContext& context)
{
    if (DataGrid* grid = GetGrid())
        grid->RenderColumnHeaders(*this, context);
}

void DataGridColumnHeadersPresenter::OnPointerPressed(PointerEventArgs& args)
{
    if (args.GetButton() != PointerButton::Left)
        return;
    DataGrid* grid = GetGrid();
    if (grid == nullptr)
        return;
    const double x = DataGridHeaderPointerX(args, *this);
    // The grip is tested before the header, so a press on it starts a resize and is not also taken
    // as a click that sorts.
    m_resizingColumn = grid->HitTestColumnResizeGrip(x);
    if (m_resizingColumn) {
        m_resizeStartX = x;
        // The laid-out width is the starting point, not the column's Width, which may be a star or
        // Auto and hold no pixel value.
        m_resizeStartWidth = grid->GetColumnLayoutWidth(*m_resizingColumn);
    } else {
        m_pressedColumn = grid->HitTestColumnHeader(x);
    }
    // Capture keeps moves and the release coming here when the pointer leaves the strip in
    // mid-drag.
    if (Pointer* pointer = args.GetPointer())
        pointer->Capture(this);
    args.SetHandled();
}

void DataGridColumnHeadersPresenter::OnPointerMoved(PointerEventArgs& args)
{
    DataGrid* grid = GetGrid();
    if (grid == nullptr)
        return;
    const double x = DataGridHeaderPointerX(args, *this);
    if (m_resizingColumn) {
        const bool rightToLeft = grid->GetFlowDirection() == FlowDirection::RightToLeft;
        // The change is measured from the press, not from the previous move, so widths clamped on
        // the way do not add up to a drift. From x 200 and width 120, a move to x 230 asks for
        // 150; in a right-to-left grid it asks for 90.
        const double change = rightToLeft ? m_resizeStartX - x : x - m_resizeStartX;
        grid->ResizeColumn(*m_resizingColumn, m_resizeStartWidth + change);
        args.SetHandled();
        return;
    }
    SetCursor(Cursor::FromStandard(grid->HitTestColumnResizeGrip(x) ? kDataGridResizeCursor : kDataGridArrowCursor));
    const std::optional<std::size_t> hovered = grid->HitTestColumnHeader(x);
    // Repaints only when the hovered header changes, not on each move within it.
    if (hovered != m_hoveredColumn) {
        m_hoveredColumn = hovered;
        InvalidateVisual();
    }
}

void DataGridColumnHeadersPresenter::OnPointerReleased(PointerEventArgs& args)
{
    if (args.GetButton() != PointerButton::Left)
        return;
    // Both values are copied and the members cleared before the capture is released, because
    // losing the capture resets them too and the click would be forgotten.
    const std::optional<std::size_t> pressed = m_pressedColumn;
    const bool wasResizing = m_resizingColumn.has_value();
    m_pressedColumn.reset();
    m_resizingColumn.reset();
    if (Pointer* pointer = args.GetPointer())
        pointer->ReleaseCapture();
    // A click counts only if it ends on the header where it began: pressed on column 2 and
    // released on column 3, it sorts nothing. A press beside the headers leaves pressed empty and
    // is ignored.
    if (!wasResizing && pressed) {
        // Looked up after the release: the capture change may have run handlers.
        if (DataGrid* grid = GetGrid(); grid != nullptr && grid->HitTestColumnHeader(DataGridHeaderPointerX(args, *this)) == pressed)
            grid->RequestSort(*pressed);
    }
    args.SetHandled();
}

void DataGridColumnHeadersPresenter::OnPointerExited(PointerEventArgs&)
{
    // During a resize the pointer may leave the strip, so the resize cursor stays until the
    // gesture ends.
    if (!m_resizingColumn)
        SetCursor(Cursor::FromStandard(kDataGridArrowCursor));
    if (m_hoveredColumn) {
        m_hoveredColumn.reset();
        InvalidateVisual();
    }
}

void DataGridColumnHeadersPresenter::OnPointerCaptureLost(PointerEventArgs&)
{
    // Abandons the gesture without a sort request. Widths already applied by earlier moves stay as
    // they are.
    m_resizingColumn.reset();
    m_pressedColumn.reset();
    SetCursor(Cursor::FromStandard(kDataGridArrowCursor));
}

} // namespace Tovalin
