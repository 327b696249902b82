#pragma once

#include "tovalin/controls/Control.h"

#include <cstddef>
#include <optional>

namespace Tovalin {

class DataGrid;
class PointerEventArgs;

// The header strip of a DataGrid's template. It draws the headers through
// its grid and turns pointer input into hover feedback, column resizing by
// the trailing edge of a header, and sort requests on clicks. Outside a
// grid's template it draws nothing and ignores the pointer.
class DataGridColumnHeadersPresenter : public Control {
public:
    DataGridColumnHeadersPresenter();
    ~DataGridColumnHeadersPresenter() override;

    void Render(DrawingContext& context) override;

    std::optional<std::size_t> GetHoveredColumn() const noexcept { return m_hoveredColumn; }
    std::optional<std::size_t> GetPressedColumn() const noexcept { return m_pressedColumn; }
    std::optional<std::size_t> GetResizingColumn() const noexcept { return m_resizingColumn; }

protected:
    Size MeasureOverride(Size available) override;

private:
    static void RegisterClassHandlers();
    DataGrid* GetGrid() const;

    void OnPointerMoved(PointerEventArgs& args);
    void OnPointerPressed(PointerEventArgs& args);
    void OnPointerReleased(PointerEventArgs& args);
    void OnPointerExited(PointerEventArgs& args);
    void OnPointerCaptureLost(PointerEventArgs& args);

    std::optional<std::size_t> m_hoveredColumn;
    std::optional<std::size_t> m_pressedColumn;
    std::optional<std::size_t> m_resizingColumn;
    double m_resizeStartX = 0.0;
    double m_resizeStartWidth = 0.0;
};

} // namespace Tovalin
