#pragma once

#include "tovalin/platform/Thickness.h"
#include "tovalin/library/items/DataGridCellIndex.h"
#include "tovalin/library/items/DataGridColumn.h"
#include "tovalin/library/items/DataGridColumnLayout.h"
#include "tovalin/library/items/DataGridEditResult.h"
#include "tovalin/library/items/DataGridSortEventArgs.h"
#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/properties/DirectProperty.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/runtime/StringInterner.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/RoutedEvent.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

class Brush;
class DataGridCellEditorPresenter;
class DataGridColumnHeadersPresenter;
struct DataGridHeaderPaint;
class DrawingContext;
class FocusManager;
class KeyboardEventArgs;
class ScrollViewer;
class TextLayout;

enum class DataGridEditState : std::uint8_t {
    NotEditing = 0,
    // An editor is open and may be committed; also the state after a refused commit.
    Editing = 2,
    // The column's commit is running, or its asynchronous outcome is awaited.
    CommitPending = 3,
    // EndEdit is taking the edit down.
    Ending = 4,
};

// A tabular items control: every item is a row, and Columns describe the
// columns. Its template holds the column header strip, the rows in a scroll
// viewer and, over them, the presenter of the one cell editor that may be
// open. Sorting is requested, never done: a handler of SortRequested sorts
// the rows and sets the column's SortDirection.
class DataGrid : public ItemsControl {
public:
    // The identity of one asynchronous commit; the grid detaches a completion
    // it no longer wants by clearing Grid, so a late outcome is dropped.
    struct PendingEditCompletion {
        DataGrid* Grid = nullptr;
    };
    // An asynchronous commit the grid waits for.
    struct PendingEditState {
        std::shared_ptr<PendingEditCompletion> Completion;
        std::shared_ptr<DataGridPendingEdit> PendingEdit;
        // Keyboard focus was inside the editor when the commit started.
        bool RestoreFocus = false;
        bool EditorWasEnabled = true;
        // The completion callback has been handed to PendingEdit.
        bool CompletionAttached = false;
    };

    DataGrid();
    ~DataGrid() override;

    static const StyledProperty<std::shared_ptr<Brush>>& AlternatingRowBackgroundProperty();
    static const StyledProperty<Thickness>& CellPaddingProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& ColumnHeaderBackgroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& ColumnHeaderBorderBrushProperty();
    static const StyledProperty<Thickness>& ColumnHeaderBorderThicknessProperty();
    static const StyledProperty<double>& ColumnHeaderHeightProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& ColumnHeaderPointerOverBackgroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& CurrentCellBorderBrushProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& GridLinesBrushProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& RowPointerOverBackgroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& SelectedCellBackgroundProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& SelectedRowBackgroundProperty();

    static const DirectProperty<DataGrid, DataGridCellIndex>& EditingCellProperty();
    static const DirectProperty<DataGrid, std::string>& EditErrorProperty();
    static const DirectProperty<DataGrid, bool>& IsEditingProperty();
    static const DirectProperty<DataGrid, bool>& IsEditCommitPendingProperty();

    static StringInternerId ColumnHeadersPresenterPartName();
    static StringInternerId CellEditorPresenterPartName();
    static StringInternerId ScrollViewerPartName();

    static RoutedEvent<DataGrid, DataGridSortEventArgs>* SortRequestedEvent();

    double GetColumnHeaderHeight() const;
    void SetColumnHeaderHeight(double value);
    Thickness GetCellPadding() const;
    Thickness GetColumnHeaderBorderThickness() const;
    void SetColumnHeaderBorderThickness(Thickness value);

    // Columns, addressed everywhere by their index.
    const std::vector<std::shared_ptr<DataGridColumn>>& GetColumns() const noexcept { return m_columns; }
    void AddColumn(std::shared_ptr<DataGridColumn> column);
    // How many leading and trailing columns stay put while the others scroll.
    void SetFrozenColumnCounts(std::size_t frozenStart, std::size_t frozenEnd);

    // Column layout and header hit testing.
    const DataGridColumnLayout& GetColumnLayout() const noexcept { return m_columnLayout; }
    // Lays the headers out for a strip of the given width: pixel widths
    // clamped to the column's limits, Auto at MinWidth, stars sharing what
    // the strip has left.
    void UpdateColumnLayout(double viewportWidth);
    double GetHorizontalOffset() const;
    std::optional<std::size_t> HitTestColumnHeader(double x) const;
    std::optional<std::size_t> HitTestColumnResizeGrip(double x) const;
    double GetColumnLayoutWidth(std::size_t columnIndex) const;
    void ResizeColumn(std::size_t columnIndex, double width);

    // The header strip's drawing and sort clicks, for its presenter.
    void RenderColumnHeaders(DataGridColumnHeadersPresenter& presenter, DrawingContext& context);
    std::shared_ptr<const TextLayout> CreateColumnHeaderLayout(std::size_t columnIndex) const;
    void RequestSort(std::size_t columnIndex);

    // Cell editing. BeginEdit first commits an open edit; it opens the
    // editor over cellBounds, clipped to viewportBounds (both in the cell
    // editor presenter's coordinates). Enter in the editor commits, Escape
    // ends the edit, and focus leaving the editor commits.
    bool BeginEdit(DataGridCellIndex cell, std::shared_ptr<Control> editor, Rect cellBounds, Rect viewportBounds);
    // True when the caller may go on: no edit, or it ended.
    bool TryCommitEdit();
    void EndEdit(bool restoreFocus);
    void SetEditError(std::string text);
    // Detaches the asynchronous commit and hands it over; whoever takes it
    // cancels it unless its outcome has arrived.
    std::shared_ptr<DataGridPendingEdit> TakePendingEdit();
    void OnPendingEditCompleted(const std::shared_ptr<PendingEditCompletion>& completion, DataGridEditOutcome outcome);

    DataGridCellIndex GetEditingCell() const;
    std::string GetEditError() const;
    bool GetIsEditing() const;
    bool GetIsEditCommitPending() const;
    const std::shared_ptr<Control>& GetEditor() const noexcept { return m_editor; }
    DataGridEditState GetEditState() const noexcept { return m_editState; }

    // Template parts, empty when the applied template has none.
    std::shared_ptr<DataGridColumnHeadersPresenter> GetColumnHeadersPresenterPart() const;
    std::shared_ptr<DataGridCellEditorPresenter> GetCellEditorPresenterPart() const;

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    void ArrangeOverride(const Rect& finalRect) override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    void RenderColumnHeaderBand(DataGridColumnHeadersPresenter& presenter, DrawingContext& context,
        DataGridColumnBand band, const DataGridHeaderPaint& paint);

    FocusManager* GetHostFocusManager() const;
    bool IsFocusWithin(const Control& element) const;
    void SubscribeToEditor(Control& editor);
    void OnEditorKeyDown(KeyboardEventArgs& args);
    void OnEditorLostFocus();
    bool IsEditedCellGone() const;
    bool StartPendingCommit(const std::shared_ptr<Control>& editor, std::shared_ptr<DataGridPendingEdit> pendingEdit,
        bool restoreFocus);
    void RollBackPendingCommit(const std::shared_ptr<Control>& editor, bool editorWasEnabled);
    void ReturnToEditing(const std::shared_ptr<Control>& editor) noexcept;
    template <class T>
    void PublishEditChange(const DirectProperty<DataGrid, T>& property, const T& oldValue, const T& newValue);

    std::vector<std::shared_ptr<DataGridColumn>> m_columns;
    std::vector<Subscription> m_columnSubscriptions;
    std::size_t m_frozenStartCount = 0;
    std::size_t m_frozenEndCount = 0;
    DataGridColumnLayout m_columnLayout;
    std::weak_ptr<DataGridCellEditorPresenter> m_cellEditorPresenter;
    std::weak_ptr<DataGridColumnHeadersPresenter> m_columnHeadersPresenter;
    std::weak_ptr<ScrollViewer> m_scrollViewer;
    std::weak_ptr<Visual> m_rowsVisual;

    DataGridCellIndex m_editingCell;
    std::shared_ptr<Control> m_editor;
    std::string m_editError;
    std::unique_ptr<PendingEditState> m_pendingEditState;
    DataGridEditState m_editState = DataGridEditState::NotEditing;
    bool m_isRaisingEditNotifications = false;
    bool m_isEndEditRequested = false;
    std::array<Subscription, 2> m_editorSubscriptions;
};

} // namespace Tovalin
