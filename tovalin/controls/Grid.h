#pragma once

#include "tovalin/controls/GridDefinition.h"
#include "tovalin/controls/GridLayoutRecord.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/properties/AttachedProperty.h"
#include "tovalin/runtime/InlineVector.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Tovalin {

class GridSharedSizeScope;
struct GridAxes;
struct GridLayoutScratch;
struct GridLayoutPass;
struct GridPreparedPass;

// Places its children in rows and columns of fixed, automatic or star
// lengths. Without definitions on an axis the grid has one 1* row or column.
class Grid : public Panel {
public:
    Grid();
    ~Grid() override;

    static const AttachedProperty<Grid, Visual, int>& ColumnProperty();
    static const AttachedProperty<Grid, Visual, int>& RowProperty();
    static const AttachedProperty<Grid, Visual, int>& ColumnSpanProperty();
    static const AttachedProperty<Grid, Visual, int>& RowSpanProperty();
    static const StyledProperty<double>& ColumnSpacingProperty();
    static const StyledProperty<double>& RowSpacingProperty();

    static void SetColumn(Visual& element, int column);
    static void SetRow(Visual& element, int row);
    static void SetColumnSpan(Visual& element, int span);
    void SetColumnSpacing(double spacing);
    void SetRowSpacing(double spacing);

    void AddColumnDefinition(GridDefinition&& definition);
    void AddRowDefinition(GridDefinition&& definition);
    // Replaces length, limits, group and actual size at once.
    void SetColumnDefinition(std::size_t index, GridDefinition&& definition);
    // Valid until the column definitions change.
    std::span<const GridDefinition> GetColumnDefinitions() const noexcept { return m_columnDefinitions; }
    const GridDefinition& GetRowDefinition(std::size_t index) const { return m_rowDefinitions.at(index); }
    std::size_t GetRowDefinitionCount() const noexcept { return m_rowDefinitions.size(); }

    // Leaves the current scope first; the same scope again changes nothing.
    void SetSharedSizeScope(std::shared_ptr<GridSharedSizeScope> scope);
    const std::shared_ptr<GridSharedSizeScope>& GetSharedSizeScope() const noexcept { return m_sharedSizeScope; }

    // The sizing algorithms that measure and arrange share.

    // The size a span of records offers to a cell, gaps excluded.
    static double SpanAvailableSize(std::span<const GridLayoutRecord> records, std::int32_t start, std::int32_t count,
        bool axisIsFinite) noexcept;
    // Grows the spanned records until each multi-span request is met, stars first.
    static void DistributeSpanRequests(std::span<GridLayoutRecord> records, std::span<const GridLayoutRecord> reference,
        GridSpanRequestList& requests, double spacing, bool axisIsFinite);
    // Gives every record its StarSize in the available size.
    static void ResolveStarSizes(std::span<GridLayoutRecord> records, double available) noexcept;

protected:
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    friend struct GridPreparedPass;

    GridLayoutScratch& ChooseLayoutScratch(std::size_t childCount, GridLayoutScratch& inCall,
        std::unique_ptr<GridLayoutScratch>& forCall);
    void BuildColumnLayout(GridLayoutScratch& scratch) const;
    void BuildRowLayout(GridLayoutScratch& scratch) const;
    void BuildLayoutCells(GridLayoutPass& pass) const;
    void MeasureCells(GridLayoutPass& pass, Size available) const;
    void MeasureCyclicGroups(GridLayoutPass& pass, double availableWidth, double availableHeight) const;
    static void MeasureCellGroup(GridLayoutPass& pass, std::uint8_t group, GridAxes reference, GridAxes target,
        bool updateColumns, bool updateRows, bool forceInfiniteHeight);
    void ApplySharedSizes(GridLayoutPass& pass, Size available, std::uint64_t version);
    void StoreMeasuredSizes(const GridLayoutScratch& scratch, std::uint64_t version);
    void WriteActualSizes(const GridLayoutScratch& scratch, bool fromStarSizes);

    std::vector<GridDefinition> m_columnDefinitions;
    std::vector<GridDefinition> m_rowDefinitions;
    Internal::InlineVector<double, 4> m_measuredColumnSizes;
    Internal::InlineVector<double, 4> m_measuredRowSizes;
    std::uint64_t m_measuredVersion = 0;
    std::uint64_t m_definitionsVersion = 0;
    std::unique_ptr<GridLayoutScratch> m_layoutScratch;
    std::shared_ptr<GridSharedSizeScope> m_sharedSizeScope;
};

} // namespace Tovalin
