#pragma once

#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/GridLength.h"
#include "tovalin/library/items/DataGridEditResult.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/properties/StyledProperty.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {

class ContentValue;
class Control;

enum class DataGridSortDirection : std::int32_t {
    None = 0,
    Ascending = 1,
    Descending = 2,
};

// One column of a DataGrid: its header, its width and limits, whether the
// user may resize or sort by it, and the rule by which an editor's value is
// committed to a row. Concrete columns supply the commit rule.
class DataGridColumn : public PropertyObject, public std::enable_shared_from_this<DataGridColumn> {
public:
    DataGridColumn() = default;
    ~DataGridColumn() override = default;

    static const StyledProperty<std::string>& HeaderProperty();
    static const StyledProperty<GridLength>& WidthProperty();
    static const StyledProperty<double>& MinWidthProperty();
    static const StyledProperty<double>& MaxWidthProperty();
    static const StyledProperty<bool>& CanUserResizeProperty();
    static const StyledProperty<bool>& CanUserSortProperty();
    static const StyledProperty<DataGridSortDirection>& SortDirectionProperty();
    static const StyledProperty<HorizontalAlignment>& HeaderHorizontalContentAlignmentProperty();

    std::string GetHeader() const;
    void SetHeader(std::string value);
    GridLength GetWidth() const;
    // Stores the width as the local value, after checking it.
    void SetWidth(GridLength value);
    double GetMinWidth() const;
    void SetMinWidth(double value);
    double GetMaxWidth() const;
    void SetMaxWidth(double value);
    bool GetCanUserResize() const;
    void SetCanUserResize(bool value);
    bool GetCanUserSort() const;
    void SetCanUserSort(bool value);
    DataGridSortDirection GetSortDirection() const;
    void SetSortDirection(DataGridSortDirection value);
    HorizontalAlignment GetHeaderHorizontalContentAlignment() const;
    void SetHeaderHorizontalContentAlignment(HorizontalAlignment value);

    // Writes the editor's value into the row's item, refuses it, or starts a
    // commit that reports later. May throw; the grid then stays editing.
    virtual DataGridEditResult CommitEdit(const ContentValue& item, Control& editor) = 0;

    std::weak_ptr<PropertyObject> WeakSelf() override;
};

} // namespace Tovalin
