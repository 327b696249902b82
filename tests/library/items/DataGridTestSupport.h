#pragma once

#include "tests/support/PlacementBoard.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/items/DataGrid.h"
#include "tovalin/library/items/DataGridCellEditorPresenter.h"
#include "tovalin/library/items/DataGridColumnHeadersPresenter.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/LayoutRounds.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A column whose commit rule the test supplies; committing by default.
class ScriptedColumn : public DataGridColumn {
public:
    std::function<DataGridEditResult(const ContentValue&, Control&)> commit;
    int commitCalls = 0;

    DataGridEditResult CommitEdit(const ContentValue& item, Control& editor) override
    {
        ++commitCalls;
        return commit ? commit(item, editor) : DataGridEditResult {};
    }
};

// An asynchronous commit the test finishes when it likes: the outcome is
// delivered inside Attach when `immediate` is set, else by Complete.
struct ControlledCommit {
    std::shared_ptr<DataGridPendingEdit> edit = std::make_shared<DataGridPendingEdit>();
    DataGridPendingEdit::CompletionCallback callback;
    std::optional<DataGridEditOutcome> immediate;
    int attaches = 0;
    int cancels = 0;

    ControlledCommit()
    {
        edit->Attach = [this](DataGridPendingEdit::CompletionCallback completion) {
            ++attaches;
            if (immediate)
                completion(*immediate);
            else
                callback = std::move(completion);
        };
        edit->CancelHandler = [this] { ++cancels; };
    }

    // The grid may still hold the handle; it must not reach a finished test's state.
    ~ControlledCommit()
    {
        edit->Attach = nullptr;
        edit->CancelHandler = nullptr;
    }

    DataGridEditResult Result() const { return DataGridEditResult(DataGridEditResultKind::Pending, {}, edit); }
    void Complete(DataGridEditOutcome outcome) const
    {
        const DataGridPendingEdit::CompletionCallback copy = callback;
        copy(std::move(outcome));
    }
};

// The grid's template as a theme builds it: the header strip in an
// automatic first row, the scroll viewer with the rows and, over it in the
// same row, the cell editor presenter.
inline std::shared_ptr<ControlTemplate<DataGrid>> MakeDataGridTemplate()
{
    return ControlTemplate<DataGrid>::Create([](DataGrid&, TemplateBuildContext& context) {
        auto root = std::make_shared<Grid>();
        root->AddRowDefinition(GridDefinition(GridLength::Auto()));
        root->AddRowDefinition(GridDefinition(GridLength::Star(1.0)));
        auto headers = std::make_shared<DataGridColumnHeadersPresenter>();
        auto scrollViewer = std::make_shared<ScrollViewer>();
        auto itemsPresenter = std::make_shared<ItemsPresenter>();
        scrollViewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(itemsPresenter)));
        auto editorPresenter = std::make_shared<DataGridCellEditorPresenter>();
        Grid::SetRow(*scrollViewer, 1);
        Grid::SetRow(*editorPresenter, 1);
        root->AddChild(headers);
        root->AddChild(scrollViewer);
        root->AddChild(editorPresenter);
        context.RegisterPart("PART_ColumnHeadersPresenter", headers);
        context.RegisterPart("PART_ScrollViewer", scrollViewer);
        context.RegisterPart("PART_ItemsPresenter", itemsPresenter);
        context.RegisterPart("PART_CellEditorPresenter", editorPresenter);
        return std::static_pointer_cast<Visual>(root);
    });
}

// Records every published change of the grid's four edit properties, in order.
struct EditPropertyLog {
    struct Entry {
        std::string name;
        ValueBox oldValue;
        ValueBox newValue;
    };
    std::vector<Entry> entries;
    Subscription subscription;

    explicit EditPropertyLog(DataGrid& grid)
    {
        subscription = grid.SubscribePropertyChanged([this](const PropertyChangedEventArgs& args) {
            const PropertyBase* property = args.property;
            if (property == &DataGrid::EditingCellProperty() || property == &DataGrid::EditErrorProperty()
                || property == &DataGrid::IsEditingProperty() || property == &DataGrid::IsEditCommitPendingProperty())
                entries.push_back(Entry { property->SimpleName(), args.oldValue, args.newValue });
        });
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Entry& entry : entries)
            names.push_back(entry.name);
        return names;
    }
    int Count(const std::string& name) const
    {
        int count = 0;
        for (const Entry& entry : entries)
            count += entry.name == name ? 1 : 0;
        return count;
    }
};

// A 400 x 300 grid in a window, with three text rows and three 100-wide
// scripted columns "A", "B" and "C", laid out.
class DataGridFixture : public ::testing::Test {
protected:
    DataGridFixture()
    {
        other->SetIsFocusable(true);
        board->Place(grid, Rect { 0, 0, 400, 300 });
        board->Place(other, Rect { 500, 0, 40, 40 });
        window->SetPresentedRoot(board);
        window->AddLogicalChild(board);
        grid->SetTemplate(MakeDataGridTemplate());
        grid->ApplyTemplate();
        for (const char* text : { "one", "two", "three" })
            grid->AddItem(ContentValue::FromData(std::string(text)));
        for (const char* header : { "A", "B", "C" })
            AddColumn(header, 100);
        Layout();
    }

    // The commit rules of the tests refer to their locals, gone by now;
    // tearing the window down may still commit.
    ~DataGridFixture() override
    {
        for (const auto& column : columns)
            column->commit = nullptr;
    }

    std::shared_ptr<ScriptedColumn> AddColumn(const char* header, double width)
    {
        auto column = std::make_shared<ScriptedColumn>();
        column->SetHeader(header);
        column->SetWidth(GridLength(width));
        columns.push_back(column);
        grid->AddColumn(column);
        return column;
    }

    void Layout()
    {
        LayoutOptions options;
        options.measure = true;
        options.arrange = true;
        options.drainQueues = true;
        RunLayoutRounds(window->GetPresentationServices()->GetLayoutManager(), *window, Size { 960, 640 }, nullptr, options);
    }

    FocusManager& Focus() const { return *window->GetFocusManager(); }
    std::shared_ptr<DataGridColumnHeadersPresenter> Headers() const { return grid->GetColumnHeadersPresenterPart(); }
    std::shared_ptr<DataGridCellEditorPresenter> EditorPresenter() const { return grid->GetCellEditorPresenterPart(); }

    // Opens an editor over the cell and focuses it.
    std::shared_ptr<Control> Begin(DataGridCellIndex cell = DataGridCellIndex { 1, 0 })
    {
        auto editor = std::make_shared<Control>();
        editor->SetIsFocusable(true);
        EXPECT_TRUE(grid->BeginEdit(cell, editor, Rect { 0, 0, 100, 24 }, Rect { 0, 0, 400, 200 }));
        Layout();
        Focus().Focus(editor.get(), 1, KeyModifier::None);
        return editor;
    }

    // A pointer event raised on the header strip at x, 10.
    bool RaisePointer(RoutedEvent<Visual, PointerEventArgs>* event, double x, PointerButton button = PointerButton::Left)
    {
        PointerEventArgs args(Point { x, 10 }, button, 1, &pointer, KeyModifier::None, false, PointerPointProperties {}, 0,
            WindowsKeyModifierRoles, nullptr);
        Headers()->RaiseEvent(event, args);
        return args.IsHandled();
    }
    void Click(double x)
    {
        RaisePointer(Visual::PointerPressedEvent(), x);
        RaisePointer(Visual::PointerReleasedEvent(), x);
    }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<PlacementBoard> board = std::make_shared<PlacementBoard>();
    std::shared_ptr<DataGrid> grid = std::make_shared<DataGrid>();
    std::shared_ptr<Control> other = std::make_shared<Control>();
    std::vector<std::shared_ptr<ScriptedColumn>> columns;
    Pointer pointer { 1, nullptr, 1, PointerType::Mouse, true };
};

} // namespace Tovalin::Testing
