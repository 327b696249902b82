/*
 * Turns a grid's columns into a banded layout, paints the header strip from it and answers pointer
 * queries against it. Column and frozen-count changes only invalidate arrange; ArrangeOverride
 * then rebuilds m_columnLayout, which hit testing and rendering read together with the scroll
 * viewer's current offset. Template parts are held weakly and looked up again for each applied
 * template, so code that uses one locks it first and copes with its absence. A sort request
 * commits the current edit before it raises its event, and a template change ends the edit before
 * the parts are let go.
 */
#include "tovalin/library/items/DataGrid.h"

#include "tovalin/controls/TemplatePartKey.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/items/DataGridCellEditorPresenter.h"
#include "tovalin/library/items/DataGridColumnHeadersPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/ITextServices.h"
#include "tovalin/styling/TemplateInstance.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextLayout.h"
#include "tovalin/text/TextLayoutCache.h"
#include "tovalin/tree/NameScope.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace Tovalin {

// What every header of one render shares, read once.
struct DataGridHeaderPaint {
    double height = 0.0;
    double offset = 0.0;
    Thickness padding;
    std::shared_ptr<Brush> foreground;
    std::shared_ptr<Brush> borderBrush;
    Thickness borderThickness;
    std::shared_ptr<Brush> hoverBrush;
    double fontSize = 0.0;
    // The baseline y shared by the sort glyphs of one render, derived from the font size and the
    // strip height.
    double glyphY = 0.0;
    bool rightToLeft = false;
    // Empty when no header is hovered, in which case it compares unequal to every column index.
    std::optional<std::size_t> hoveredColumn;
};

namespace {

// Properties with these flags cause a redraw but no new measure pass, which suits values that only
// the painting code reads.
constexpr PropertyFlags kDataGridRenderFlags { .AffectsRender = true };
constexpr PropertyFlags kDataGridMeasureAndRenderFlags { .AffectsMeasure = true, .AffectsRender = true };
constexpr Color kDataGridOpaqueBlack = Color::FromArgb(255, 0, 0, 0);
// The distance from a header's trailing edge within which a press resizes.
constexpr double kDataGridResizeGripReach = 5.0;
// The room a sort glyph takes at the trailing side of its header.
constexpr double kDataGridSortGlyphWidth = 12.0;
// Where the glyph's baseline sits relative to the font size.
constexpr double kDataGridGlyphBaselineRatio = 0.72;

const StyledProperty<std::shared_ptr<Brush>>& RegisterDataGridBrush(const char* name)
{
    return *StyledProperty<std::shared_ptr<Brush>>::Register<DataGrid>(
        name, StyledPropertyMetadata<std::shared_ptr<Brush>>(nullptr, kDataGridRenderFlags));
}

Thickness DataGridPositiveSidesOnly(Thickness value)
{
    // The comparison is false for NaN as well, so a NaN side becomes 0 just as a negative one
    // does.
    const auto positive = [](double side) { return side > 0.0 ? side : 0.0; };
    return Thickness { positive(value.left), positive(value.top), positive(value.right), positive(value.bottom) };
}

// The values index the array in DataGridPartKeys, so a new part needs its enumerator and its key
// at the same position, ahead of DataGridPartCount, which sizes that array.
enum DataGridPart : std::size_t {
    DataGridColumnHeadersPresenterPart,
    DataGridCellEditorPresenterPart,
    DataGridScrollViewerPart,
    DataGridPartCount,
};

const std::array<TemplatePartKey, DataGridPartCount>& DataGridPartKeys()
{
    static const std::array<TemplatePartKey, DataGridPartCount> keys {
        TemplatePartKey::Make<DataGridColumnHeadersPresenter>("PART_ColumnHeadersPresenter", false),
        TemplatePartKey::Make<DataGridCellEditorPresenter>("PART_CellEditorPresenter", false),
        TemplatePartKey::Make<ScrollViewer>("PART_ScrollViewer", false),
    };
    return keys;
}

template <class T>
std::shared_ptr<T> FindDataGridPart(DataGridPart part, const NameScope* scope)
{
    // T has to be the type the key at this position was made with. A template without a name scope
    // gives an empty pointer instead of a lookup.
    return scope != nullptr ? TemplatePartKey::Find<T>(DataGridPartKeys()[part], *scope) : nullptr;
}

double ClampToDataGridColumnLimits(const DataGridColumn& column, double width)
{
    // The minimum is applied last and so wins over a smaller maximum: width 60 with MaxWidth 50
    // and MinWidth 80 becomes 50, then 80.
    return std::max(std::min(width, column.GetMaxWidth()), column.GetMinWidth());
}

bool ChangesDataGridColumnWidth(const PropertyBase* property)
{
    return property == &DataGridColumn::WidthProperty() || property == &DataGridColumn::MinWidthProperty()
        || property == &DataGridColumn::MaxWidthProperty();
}

} // namespace

DataGrid::DataGrid() = default;

DataGrid::~DataGrid()
{
    // No notification may reach handlers of a grid being destroyed; the
    // outstanding commit is detached and cancelled, its outcome unwanted.
    m_editorSubscriptions = {};
    if (std::shared_ptr<DataGridPendingEdit> pending = TakePendingEdit()) {
        try {
            pending->Cancel();
        } catch (...) {
            // Nothing can report it from a destructor.
        }
    }
    m_columnSubscriptions.clear();
}

// Properties and events

const StyledProperty<std::shared_ptr<Brush>>& DataGrid::AlternatingRowBackgroundProperty()
{
    static const auto& property = RegisterDataGridBrush("AlternatingRowBackground");
    return property;
}

const StyledProperty<Thickness>& DataGrid::CellPaddingProperty()
{
    static const auto& property = *StyledProperty<Thickness>::Register<DataGrid>(
        "CellPadding", StyledPropertyMetadata<Thickness>(Thickness { 12, 0, 12, 0 }, kDataGridRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& DataGrid::ColumnHeaderBackgroundProperty()
{
    static const auto& property = RegisterDataGridBrush("ColumnHeaderBackground");
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& DataGrid::ColumnHeaderBorderBrushProperty()
{
    static const auto& property = RegisterDataGridBrush("ColumnHeaderBorderBrush");
    return property;
}

const StyledProperty<Thickness>& DataGrid::ColumnHeaderBorderThicknessProperty()
{
    // The normalizer turns negative sides into 0 before the value is used, so -1 on the left draws
    // no left line.
    static const auto& property = *StyledProperty<Thickness>::Register<DataGrid>("ColumnHeaderBorderThickness",
        StyledPropertyMetadata<Thickness>(Thickness {}, kDataGridRenderFlags).SetNormalizer(&DataGridPositiveSidesOnly));
    return property;
}

const StyledProperty<double>& DataGrid::ColumnHeaderHeightProperty()
{
    // Zero, negative, infinite and NaN heights are rejected by the validator. Unlike the brushes,
    // the height also affects measure, because it changes the room the strip needs.
    static const auto& property = *StyledProperty<double>::Register<DataGrid>("ColumnHeaderHeight",
        StyledPropertyMetadata<double>(36.0, kDataGridMeasureAndRenderFlags).SetValidator([](const double& value) {
            return std::isfinite(value) && value > 0.0;
        }));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& DataGrid::ColumnHeaderPointerOverBackgroundProperty()
{
    static const auto& property = RegisterDataGridBrush("ColumnHeaderPointerOverBackground");
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& DataGrid::CurrentCellBorderBrushProperty()
{
    static const auto& property = RegisterDataGridBrush("CurrentCellBorderBrush");
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& DataGrid::GridLinesBrushProperty()
{
    static const auto& property = RegisterDataGridBrush("GridLinesBrush");
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& DataGrid::RowPointerOverBackgroundProperty()
{
    static const auto& property = RegisterDataGridBrush("RowPointerOverBackground");
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& DataGrid::SelectedCellBackgroundProperty()
{
    static const auto& property = RegisterDataGridBrush("SelectedCellBackground");
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& DataGrid::SelectedRowBackgroundProperty()
{
    static const auto& property = RegisterDataGridBrush("SelectedRowBackground");
    return property;
}

const DirectProperty<DataGrid, DataGridCellIndex>& DataGrid::EditingCellProperty()
{
    static const auto& property = *DirectProperty<DataGrid, DataGridCellIndex>::Register(
        "EditingCell", [](const DataGrid& grid) { return grid.m_editingCell; });
    return property;
}

const DirectProperty<DataGrid, std::string>& DataGrid::EditErrorProperty()
{
    static const auto& property = *DirectProperty<DataGrid, std::string>::Register(
        "EditError", [](const DataGrid& grid) { return grid.m_editError; });
    return property;
}

const DirectProperty<DataGrid, bool>& DataGrid::IsEditingProperty()
{
    // Derived from the edit state rather than stored, so there is no separate flag to keep in
    // step. Whoever changes m_editState has to raise the change notification for this property.
    static const auto& property = *DirectProperty<DataGrid, bool>::Register(
        "IsEditing", [](const DataGrid& grid) { return grid.m_editState != DataGridEditState::NotEditing; });
    return property;
}

const DirectProperty<DataGrid, bool>& DataGrid::IsEditCommitPendingProperty()
{
    // Independent of IsEditing: it follows the presence of a pending edit object, not the edit
    // state.
    static const auto& property = *DirectProperty<DataGrid, bool>::Register(
        "IsEditCommitPending", [](const DataGrid& grid) { return grid.m_pendingEditState != nullptr; });
    return property;
}

StringInternerId DataGrid::ColumnHeadersPresenterPartName()
{
    return DataGridPartKeys()[DataGridColumnHeadersPresenterPart].name;
}

StringInternerId DataGrid::CellEditorPresenterPartName() { return DataGridPartKeys()[DataGridCellEditorPresenterPart].name; }

StringInternerId DataGrid::ScrollViewerPartName() { return DataGridPartKeys()[DataGridScrollViewerPart].name; }

RoutedEvent<DataGrid, DataGridSortEventArgs>* DataGrid::SortRequestedEvent()
{
    static RoutedEvent<DataGrid, DataGridSortEventArgs>* const event
        = RoutedEvent<DataGrid, DataGridSortEventArgs>::Register("DataGrid.SortRequested", RoutingStrategies::Bubble);
    return event;
}

double DataGrid::GetColumnHeaderHeight() const { return GetValue<double>(ColumnHeaderHeightProperty()); }
void DataGrid::SetColumnHeaderHeight(double value) { SetValue(ColumnHeaderHeightProperty(), value); }
Thickness DataGrid::GetCellPadding() const { return GetValue<Thickness>(CellPaddingProperty()); }

Thickness DataGrid::GetColumnHeaderBorderThickness() const
{
    return GetValue<Thickness>(ColumnHeaderBorderThicknessProperty());
}

void DataGrid::SetColumnHeaderBorderThickness(Thickness value) { SetValue(ColumnHeaderBorderThicknessProperty(), value); }

DataGridCellIndex DataGrid::GetEditingCell() const { return m_editingCell; }
std::string DataGrid::GetEditError() const { return m_editError; }
bool DataGrid::GetIsEditing() const { return m_editState != DataGridEditState::NotEditing; }
bool DataGrid::GetIsEditCommitPending() const { return m_pendingEditState != nullptr; }

// Columns

void DataGrid::AddColumn(std::shared_ptr<DataGridColumn> column)
{
    VerifyOwnerThread(GetOwnerThreadId());
    if (column == nullptr)
        throw std::invalid_argument("A DataGrid column must not be null.");
    // A width change lays the headers out again; any other change redraws them.
    // The grid owns the subscription, so it never outlives the grid.
    m_columnSubscriptions.push_back(column->SubscribePropertyChanged([this](const PropertyChangedEventArgs& args) {
        if (ChangesDataGridColumnWidth(args.property))
            InvalidateArrange();
        if (const std::shared_ptr<DataGridColumnHeadersPresenter> presenter = m_columnHeadersPresenter.lock())
            presenter->InvalidateVisual();
    }));
    m_columns.push_back(std::move(column));
    // The new column has no layout entry until the next arrange. Until then hit tests cannot
    // return it and GetColumnLayoutWidth gives 0 for it.
    InvalidateArrange();
}

void DataGrid::SetFrozenColumnCounts(std::size_t frozenStart, std::size_t frozenEnd)
{
    // The counts are kept as given, even when they exceed the number of columns, so they can be
    // set before the columns are added. UpdateColumnLayout limits them on each pass.
    m_frozenStartCount = frozenStart;
    m_frozenEndCount = frozenEnd;
    InvalidateArrange();
}

// Column layout

void DataGrid::UpdateColumnLayout(double viewportWidth)
{
    const std::size_t count = m_columns.size();
    // The start band is served first and the end band gets what is left, so no column falls into
    // both. With 3 columns and counts of 2 and 2, the bands hold 2 and 1.
    const std::size_t frozenStart = std::min(m_frozenStartCount, count);
    const std::size_t frozenEnd = std::min(m_frozenEndCount, count - frozenStart);
    // An infinite or NaN viewport counts as 0. Star columns then have no space to share and fall
    // back to their minimum widths.
    const double available = std::isfinite(viewportWidth) ? std::max(viewportWidth, 0.0) : 0.0;

    // Widths are found in two passes, since the star columns share what the others leave. With 500
    // available, one pixel column of 100 and stars of 1 and 3, the star space is 400 and the stars
    // get 100 and 300.
    std::vector<double> widths(count, 0.0);
    double fixedTotal = 0.0;
    double starTotal = 0.0;
    for (std::size_t index = 0; index < count; ++index) {
        const DataGridColumn& column = *m_columns[index];
        const GridLength width = column.GetWidth();
        if (width.IsStar()) {
            starTotal += width.GetValue();
            continue;
        }
        // A width that is neither star nor pixel is not measured from content here; the column
        // takes its minimum width.
        widths[index] = ClampToDataGridColumnLimits(column, width.IsPixel() ? width.GetValue() : column.GetMinWidth());
        fixedTotal += widths[index];
    }
    const double starSpace = std::max(available - fixedTotal, 0.0);
    // The starTotal test guards the division below. Each star share is clamped on its own and the
    // difference is not spread over the other stars, so the columns together can be wider or
    // narrower than the viewport.
    for (std::size_t index = 0; index < count && starTotal > 0.0; ++index) {
        const GridLength width = m_columns[index]->GetWidth();
        if (width.IsStar())
            widths[index] = ClampToDataGridColumnLimits(*m_columns[index], starSpace * width.GetValue() / starTotal);
    }

    DataGridColumnLayout layout;
    layout.ViewportWidth = available;
    layout.IsMirrored = GetFlowDirection() == FlowDirection::RightToLeft;
    layout.Entries.reserve(count);
    const auto bandOf = [&](std::size_t index) {
        if (index < frozenStart)
            return DataGridColumnBand::FrozenStart;
        return index >= count - frozenEnd ? DataGridColumnBand::FrozenEnd : DataGridColumnBand::Scrollable;
    };
    for (std::size_t index = 0; index < count; ++index) {
        const DataGridColumnBand band = bandOf(index);
        // Each entry's offset is the width its band has gathered so far, so offsets restart at 0
        // in every band. Widths 100, 50 and 80 with one column frozen at the start give offsets 0,
        // 0 and 50, a FrozenStartWidth of 100 and a ScrollableExtent of 130.
        double& bandWidth = band == DataGridColumnBand::FrozenStart ? layout.FrozenStartWidth
            : band == DataGridColumnBand::FrozenEnd                ? layout.FrozenEndWidth
                                                                   : layout.ScrollableExtent;
        layout.Entries.push_back(DataGridColumnLayoutEntry { index, bandWidth, widths[index], band });
        bandWidth += widths[index];
    }
    m_columnLayout = std::move(layout);
}

void DataGrid::ArrangeOverride(const Rect& finalRect)
{
    // The base arranges first so that the presenter's bounds are read after this pass has reached
    // it. Columns are fitted to the presenter's width, which may differ from the grid's; finalRect
    // only stands in when the template has no such part.
    ItemsControl::ArrangeOverride(finalRect);
    const std::shared_ptr<DataGridColumnHeadersPresenter> presenter = m_columnHeadersPresenter.lock();
    UpdateColumnLayout(presenter != nullptr ? presenter->GetLocalBounds().width : finalRect.width);
    if (presenter != nullptr)
        presenter->InvalidateVisual();
}

double DataGrid::GetHorizontalOffset() const
{
    const std::shared_ptr<ScrollViewer> scrollViewer = m_scrollViewer.lock();
    // Without a scroll viewer the columns count as unscrolled.
    return scrollViewer != nullptr ? scrollViewer->GetOffset().x : 0.0;
}

std::optional<std::size_t> DataGrid::HitTestColumnHeader(double x) const
{
    return m_columnLayout.HitTest(x, GetHorizontalOffset());
}

std::optional<std::size_t> DataGrid::HitTestColumnResizeGrip(double x) const
{
    const double offset = GetHorizontalOffset();
    const bool rightToLeft = GetFlowDirection() == FlowDirection::RightToLeft;
    for (const DataGridColumnLayoutEntry& entry : m_columnLayout.Entries) {
        // The layout dates from the last arrange, so its index is checked against the current
        // columns before it is used.
        if (entry.ColumnIndex >= m_columns.size() || !m_columns[entry.ColumnIndex]->GetCanUserResize())
            continue;
        const double left = m_columnLayout.GetEntryX(entry, offset);
        // The grip sits on the trailing edge, which is the left one in right-to-left flow. A
        // column at x 100 with width 80 has its edge at 180 left to right, and x from 175 to 185
        // hits it, both ends included.
        const double edge = rightToLeft ? left : left + entry.Width;
        const double bandStart = m_columnLayout.GetBandStart(entry.Band);
        const double bandEnd = bandStart + m_columnLayout.GetBandWidth(entry.Band);
        // An edge scrolled outside its band is hidden there and must not be grabbed through a
        // frozen header. Where two grips overlap, the column earlier in the layout wins.
        if (bandStart <= edge && edge <= bandEnd && std::abs(x - edge) <= kDataGridResizeGripReach)
            return entry.ColumnIndex;
    }
    return std::nullopt;
}

double DataGrid::GetColumnLayoutWidth(std::size_t columnIndex) const
{
    const DataGridColumnLayoutEntry* entry = m_columnLayout.FindEntry(columnIndex);
    return entry != nullptr ? entry->Width : 0.0;
}

// std::min and std::max keep their first argument when the second is NaN,
// so the width goes first: a NaN width becomes MinWidth.
void DataGrid::ResizeColumn(std::size_t columnIndex, double width)
{
    if (columnIndex >= m_columns.size())
        return;
    DataGridColumn& column = *m_columns[columnIndex];
    // A NaN width fails this comparison and passes through, to be caught by the isnan test below.
    // The minimum is tested second, so it prevails over a smaller maximum.
    double clamped = width > column.GetMaxWidth() ? column.GetMaxWidth() : width;
    const double minimum = column.GetMinWidth();
    if (std::isnan(clamped) || clamped < minimum)
        clamped = minimum;
    // No layout is done here: the width change reaches the handler AddColumn installed, which
    // invalidates arrange and redraws the headers.
    column.SetWidth(GridLength(clamped));
}

// Header strip

void DataGrid::RenderColumnHeaders(DataGridColumnHeadersPresenter& presenter, DrawingContext& context)
{
    const Rect bounds = presenter.GetLocalBounds();
    if (const std::shared_ptr<Brush> background = GetValue<std::shared_ptr<Brush>>(ColumnHeaderBackgroundProperty()))
        context.FillRectangle(bounds, background);

    DataGridHeaderPaint paint;
    paint.height = bounds.height;
    paint.offset = GetHorizontalOffset();
    paint.padding = GetCellPadding();
    paint.foreground = TextElement::GetForeground(*this);
    paint.borderBrush = GetValue<std::shared_ptr<Brush>>(ColumnHeaderBorderBrushProperty());
    paint.borderThickness = GetColumnHeaderBorderThickness();
    paint.hoverBrush = GetValue<std::shared_ptr<Brush>>(ColumnHeaderPointerOverBackgroundProperty());
    paint.fontSize = TextElement::GetFontSize(*this);
    // Centres the glyph by its baseline: font size 14 in a strip 36 high gives (14 * 0.72 + 36) /
    // 2 = 23.04.
    paint.glyphY = (paint.fontSize * kDataGridGlyphBaselineRatio + bounds.height) / 2.0;
    paint.rightToLeft = GetFlowDirection() == FlowDirection::RightToLeft;
    paint.hoveredColumn = presenter.GetHoveredColumn();

    // The frozen bands are drawn last so that they lie over the scrolled headers.
    for (const DataGridColumnBand band :
        { DataGridColumnBand::Scrollable, DataGridColumnBand::FrozenStart, DataGridColumnBand::FrozenEnd })
        RenderColumnHeaderBand(presenter, context, band, paint);

    // The strip's top and bottom lines come after all bands so that hover fills and header text
    // cannot cover them. Their thickness is capped at the strip height.
    if (paint.borderBrush == nullptr)
        return;
    const Thickness& border = paint.borderThickness;
    if (border.top > 0.0)
        context.FillRectangle(Rect { bounds.x, bounds.y, bounds.width, std::min(bounds.height, border.top) }, paint.borderBrush);
    if (border.bottom > 0.0) {
        const double thickness = std::min(bounds.height, border.bottom);
        context.FillRectangle(
            Rect { bounds.x, bounds.y + bounds.height - thickness, bounds.width, thickness }, paint.borderBrush);
    }
}

void DataGrid::RenderColumnHeaderBand(DataGridColumnHeadersPresenter&, DrawingContext& context, DataGridColumnBand band,
    const DataGridHeaderPaint& paint)
{
    const double bandStart = m_columnLayout.GetBandStart(band);
    const double bandWidth = m_columnLayout.GetBandWidth(band);
    // Written as a negated comparison so that a NaN width is skipped along with an empty band.
    if (!(bandWidth > 0.0))
        return;
    const double h = paint.height;
    // This clip keeps scrolled headers from spilling into the frozen bands. Clips nest, so each
    // push needs its pop: the early continues in the loop sit where no header clip is open.
    context.PushClipAxisAlignedRect(Rect { bandStart, 0.0, bandWidth, h });
    for (const DataGridColumnLayoutEntry& entry : m_columnLayout.Entries) {
        if (entry.Band != band || entry.ColumnIndex >= m_columns.size())
            continue;
        const double x = m_columnLayout.GetEntryX(entry, paint.offset);
        // A header that merely touches the band is skipped too: at x 40 with width 60 it ends at
        // 100 and is not drawn in a band starting at 100.
        const double cw = entry.Width;
        // Headers scrolled out of the band cost nothing, not even a layout.
        if (x + cw <= bandStart || x >= bandStart + bandWidth)
            continue;
        const DataGridColumn& column = *m_columns[entry.ColumnIndex];
        const Rect header { x, 0.0, cw, h };
        if (paint.hoveredColumn == entry.ColumnIndex && paint.hoverBrush != nullptr)
            context.FillRectangle(header, paint.hoverBrush);

        context.PushClipAxisAlignedRect(header);
        const std::shared_ptr<const TextLayout> layout = CreateColumnHeaderLayout(entry.ColumnIndex);
        const Size textSize = layout->GetSize();
        const std::shared_ptr<Brush> textBrush
            = paint.foreground != nullptr ? paint.foreground : SolidColorBrush::Create(kDataGridOpaqueBlack);
        const HorizontalAlignment alignment = column.GetHeaderHorizontalContentAlignment();
        // Left and Right swap sides in right-to-left flow, and any alignment other than Center or
        // Right is treated as Left. For x 100, width 120, padding 12 and text 40 wide, left to
        // right, Left gives 112, Right gives 100 + 120 - 12 - 40 = 168, and Center gives 140
        // without regard to padding.
        double textX = 0.0;
        if (alignment == HorizontalAlignment::Center)
            textX = x + (cw - textSize.width) / 2.0;
        else if (paint.rightToLeft == (alignment == HorizontalAlignment::Right))
            textX = x + paint.padding.left;
        else
            textX = x + cw - paint.padding.right - textSize.width;
        TextLayout::DrawInRect(context, *layout, Point { textX, (h - textSize.height) / 2.0 }, textBrush, header);

        const DataGridSortDirection direction = column.GetSortDirection();
        if (direction != DataGridSortDirection::None) {
            const char* glyph = direction == DataGridSortDirection::Ascending ? "\xE2\x86\x91" : "\xE2\x86\x93";
            // The glyph takes the trailing side inside the padding: for x 100, width 120 and
            // padding 12 it starts at 196 left to right and at 112 right to left. The text
            // position does not reserve this room.
            const Point origin { paint.rightToLeft ? x + paint.padding.left : x + cw - paint.padding.right - kDataGridSortGlyphWidth,
                paint.glyphY };
            if (paint.foreground != nullptr)
                context.DrawText(glyph, origin, paint.fontSize, paint.foreground);
            else
                context.DrawText(glyph, origin, paint.fontSize, kDataGridOpaqueBlack);
        }
        // The header clip ends before the separators are drawn; those stay inside the header
        // because their thickness is capped at its width.
        context.PopClip();

        if (paint.borderBrush == nullptr)
            continue;
        const Thickness& border = paint.borderThickness;
        if (border.left > 0.0)
            context.FillRectangle(Rect { x, 0.0, std::min(cw, border.left), h }, paint.borderBrush);
        if (border.right > 0.0) {
            const double thickness = std::min(cw, border.right);
            context.FillRectangle(Rect { x + cw - thickness, 0.0, thickness, h }, paint.borderBrush);
        }
    }
    context.PopClip();
}

std::shared_ptr<const TextLayout> DataGrid::CreateColumnHeaderLayout(std::size_t columnIndex) const
{
    if (columnIndex >= m_columns.size())
        throw std::out_of_range("invalid vector subscript");
    ITextServices* services = TextServicesScope::CurrentOnThisThread();
    TextLayoutRequest request;
    request.text = m_columns[columnIndex]->GetHeader();
    request.fontSize = TextElement::GetFontSize(*this);
    request.flowDirection = static_cast<std::int32_t>(GetFlowDirection());
    // Header text is never wrapped to its column; the header's clip cuts it instead. As the column
    // width is not part of the request, resizing a column does not call for a different layout.
    request.maxWidth = std::numeric_limits<double>::infinity();
    request.typeface = TextElement::GetTypeface(*this);
    request.features = TextElement::GetFontFeatures(*this);
    request.letterSpacing = TextElement::GetLetterSpacing(*this);
    // Without text services on this thread the layout is built afresh on each call, with no
    // shaping cache.
    if (services == nullptr)
        return std::shared_ptr<const TextLayout>(TextLayout::Create(std::move(request)));
    request.shapingCache = &services->GetShapedTextCache();
    return services->GetTextLayoutCache().GetOrCreateLayout(std::move(request));
}

void DataGrid::RequestSort(std::size_t columnIndex)
{
    // The sort permission is tested before the commit, so a request on an unsortable column leaves
    // the current edit alone. An edit that cannot be committed stops the sort.
    if (columnIndex >= m_columns.size() || !m_columns[columnIndex]->GetCanUserSort() || !TryCommitEdit())
        return;
    // TryCommitEdit may have run handlers that changed the columns.
    if (columnIndex >= m_columns.size())
        return;
    // Held by shared pointer so that the column outlives handlers that remove it from the grid.
    const std::shared_ptr<DataGridColumn> column = m_columns[columnIndex];
    // Only Ascending leads to Descending; both None and Descending lead to Ascending, so repeated
    // sorting never returns to None.
    const DataGridSortDirection direction = column->GetSortDirection() == DataGridSortDirection::Ascending
        ? DataGridSortDirection::Descending
        : DataGridSortDirection::Ascending;
    DataGridSortEventArgs args(column, columnIndex, direction);
    // The event merely proposes the direction. Neither the items nor the column's SortDirection is
    // changed here, so the next request repeats the same direction unless a handler updates the
    // column.
    RaiseEvent(SortRequestedEvent(), args);
}

// Template

std::shared_ptr<DataGridColumnHeadersPresenter> DataGrid::GetColumnHeadersPresenterPart() const
{
    return m_columnHeadersPresenter.lock();
}

std::shared_ptr<DataGridCellEditorPresenter> DataGrid::GetCellEditorPresenterPart() const
{
    return m_cellEditorPresenter.lock();
}

void DataGrid::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    ItemsControl::VisitTemplatePartNames(visitor);
    for (const TemplatePartKey& key : DataGridPartKeys())
        visitor(key.CheckedByControl());
}

// Its own theme, not the items control's it derives from.
Control::ControlThemeKey DataGrid::GetStyleKey() const { return ControlThemeKey::ForType(typeid(DataGrid)); }

// An edit's editor lives in the old template's presenter; it cannot outlive it.
void DataGrid::OnTemplateChanging()
{
    // Comes before the resets, while the editor presenter can still be reached through its weak
    // pointer.
    EndEdit(false);
    m_columnHeadersPresenter.reset();
    m_cellEditorPresenter.reset();
    m_scrollViewer.reset();
    m_rowsVisual.reset();
    ItemsControl::OnTemplateChanging();
}

void DataGrid::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ItemsControl::OnApplyTemplate(args);
    const NameScope* scope = args.GetNameScope().get();
    m_columnHeadersPresenter = FindDataGridPart<DataGridColumnHeadersPresenter>(DataGridColumnHeadersPresenterPart, scope);
    m_cellEditorPresenter = FindDataGridPart<DataGridCellEditorPresenter>(DataGridCellEditorPresenterPart, scope);
    // Both fields below refer to this one scroll viewer. Every part is assigned even when the
    // lookup finds nothing, which leaves its pointer empty.
    const std::shared_ptr<ScrollViewer> scrollViewer = FindDataGridPart<ScrollViewer>(DataGridScrollViewerPart, scope);
    m_scrollViewer = scrollViewer;
    m_rowsVisual = scrollViewer;
}

} // namespace Tovalin
