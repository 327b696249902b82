/*
 * Hosts one cell editor in two nested panels: the presenter arranges a clip host over the
 * viewport, and the clip host arranges the editor over the cell. SetEditor builds or drops the
 * host and requests a measure; both layout passes then read CellBounds and ViewportBounds and do
 * nothing without a host. The two rectangles are plain fields, so changing them does not trigger
 * layout by itself.
 */
#include "tovalin/library/items/DataGridCellEditorPresenter.h"

#include "tovalin/runtime/Dispatcher.h"

#include <utility>

namespace Tovalin {

namespace {

void MakeDataGridEditorPanel(Control& panel)
{
    panel.SetIsClipToBoundsEnabled(true);
    panel.SetIsFocusable(false);
    panel.SetIsTabStop(false);
}

} // namespace

DataGridCellEditorPresenter::EditorClipHost::EditorClipHost() { MakeDataGridEditorPanel(*this); }

DataGridCellEditorPresenter::EditorClipHost::~EditorClipHost() { m_editor.reset(); }

void DataGridCellEditorPresenter::EditorClipHost::SetEditor(std::shared_ptr<Control> editor)
{
    if (editor == m_editor)
        return;
    if (m_editor != nullptr)
        RemoveChild(*m_editor);
    m_editor = std::move(editor);
    if (m_editor != nullptr)
        AddChild(m_editor);
}

bool DataGridCellEditorPresenter::EditorClipHost::HitTestCore(Point) { return false; }

Size DataGridCellEditorPresenter::EditorClipHost::MeasureOverride(Size)
{
    // The editor gets exactly the cell's size to measure in, whatever space the host was offered.
    if (m_editor != nullptr)
        m_editor->Measure(Size { EditorBounds.width, EditorBounds.height });
    return Size {};
}

void DataGridCellEditorPresenter::EditorClipHost::ArrangeOverride(const Rect&)
{
    if (m_editor != nullptr)
        m_editor->Arrange(EditorBounds);
}

DataGridCellEditorPresenter::DataGridCellEditorPresenter() { MakeDataGridEditorPanel(*this); }

DataGridCellEditorPresenter::~DataGridCellEditorPresenter()
{
    m_clipHost.reset();
    m_editor.reset();
}

void DataGridCellEditorPresenter::SetEditor(std::shared_ptr<Control> editor)
{
    VerifyOwnerThread(GetOwnerThreadId());
    if (editor == m_editor)
        return;
    if (m_clipHost != nullptr) {
        // The move empties m_clipHost before the children change, while the local keeps the old
        // host alive until RemoveChild has returned.
        const std::shared_ptr<EditorClipHost> host = std::move(m_clipHost);
        host->SetEditor(nullptr);
        RemoveChild(*host);
    }
    m_editor = std::move(editor);
    if (m_editor != nullptr) {
        auto host = std::make_shared<EditorClipHost>();
        host->SetEditor(m_editor);
        m_clipHost = host;
        AddChild(std::move(host));
    }
    InvalidateMeasure();
}

void DataGridCellEditorPresenter::ClearEditor() { SetEditor(nullptr); }

bool DataGridCellEditorPresenter::HitTestCore(Point) { return false; }

void DataGridCellEditorPresenter::UpdateClipHostBounds()
{
    // Shifts the cell from presenter to host coordinates, whose origin is the viewport's corner.
    // With the viewport at x 50, a cell at x 120 lands at 70; one at x 30 lands at -20 and its
    // left 20 units are clipped.
    m_clipHost->EditorBounds = Rect { CellBounds.x - ViewportBounds.x, CellBounds.y - ViewportBounds.y, CellBounds.width,
        CellBounds.height };
}

// The presenter never asks for space of its own: it floats over the rows.
Size DataGridCellEditorPresenter::MeasureOverride(Size)
{
    if (m_clipHost == nullptr)
        return Size {};
    UpdateClipHostBounds();
    m_clipHost->Measure(Size { ViewportBounds.width, ViewportBounds.height });
    return Size {};
}

void DataGridCellEditorPresenter::ArrangeOverride(const Rect&)
{
    if (m_clipHost == nullptr)
        return;
    // Repeated from the measure pass so that bounds changed since then still take effect.
    UpdateClipHostBounds();
    m_clipHost->Arrange(ViewportBounds);
}

} // namespace Tovalin
