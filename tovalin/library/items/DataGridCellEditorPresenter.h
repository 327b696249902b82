#pragma once

#include "tovalin/controls/Panel.h"
#include "tovalin/properties/Rect.h"

#include <memory>

namespace Tovalin {

// Hosts the editor of the cell being edited: places it exactly over the cell
// (CellBounds) and clips it to the area in which it may be seen
// (ViewportBounds), both in the presenter's coordinates. Neither panel takes
// a pointer hit itself; the editor does.
class DataGridCellEditorPresenter : public Panel {
public:
    // Arranged over the viewport; its only child is the editor, which it clips.
    class EditorClipHost : public Panel {
    public:
        EditorClipHost();
        ~EditorClipHost() override;

        void SetEditor(std::shared_ptr<Control> editor);
        const std::shared_ptr<Control>& GetEditor() const noexcept { return m_editor; }
        bool HitTestCore(Point point) override;

        // Where the editor goes, in the host's coordinates.
        Rect EditorBounds;

    protected:
        Size MeasureOverride(Size available) override;
        void ArrangeOverride(const Rect& finalRect) override;

    private:
        std::shared_ptr<Control> m_editor;
    };

    DataGridCellEditorPresenter();
    ~DataGridCellEditorPresenter() override;

    // Every new editor gets a fresh clip host; an empty one removes the host.
    void SetEditor(std::shared_ptr<Control> editor);
    void ClearEditor();
    const std::shared_ptr<Control>& GetEditor() const noexcept { return m_editor; }
    const std::shared_ptr<EditorClipHost>& GetClipHost() const noexcept { return m_clipHost; }
    bool HitTestCore(Point point) override;

    Rect CellBounds;
    Rect ViewportBounds;

protected:
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    void UpdateClipHostBounds();

    std::shared_ptr<Control> m_editor;
    std::shared_ptr<EditorClipHost> m_clipHost;
};

} // namespace Tovalin
