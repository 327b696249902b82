#include "app/canvas/InkSurfaceLayer.h"

#include "app/ink/InkDocument.h"
#include "app/ink/InkStrokeGeometry.h"
#include "tovalin/tree/DrawingContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace Scrivlet {

using Tovalin::PixelRect;
using Tovalin::PixelSize;
using Tovalin::Rect;

namespace {

// A 4K surface at 200 % is 7680 x 4320; beyond this the layer is not worth its memory.
constexpr std::int64_t InkLayerMaxPixels = 8192ll * 8192ll;
// How far past its padded bounds a stroke's antialiased edge may reach, in pixels.
constexpr double InkLayerEdgePixels = 2.0;
// Beyond this many areas one box around them all is redrawn instead.
constexpr std::size_t InkLayerMaxAreas = 32;

bool InkLayerIsWhole(double value) noexcept
{
    return std::abs(value - std::round(value)) < 1e-6;
}

bool InkLayerIsFinite(const Rect& rect) noexcept
{
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

// A stroke whose bounds are not numbers cannot be placed: it is drawn in every area.
bool InkLayerReaches(const Rect& bounds, const Rect& area) noexcept
{
    if (!InkLayerIsFinite(bounds))
        return true;
    return bounds.x < area.Right() && area.x < bounds.Right() && bounds.y < area.Bottom() && area.y < bounds.Bottom();
}

PixelRect InkLayerUnion(const PixelRect& a, const PixelRect& b) noexcept
{
    if (b.width <= 0 || b.height <= 0)
        return a;
    const std::int32_t left = std::min(a.x, b.x);
    const std::int32_t top = std::min(a.y, b.y);
    return PixelRect { left, top, std::max(a.x + a.width, b.x + b.width) - left, std::max(a.y + a.height, b.y + b.height) - top };
}

bool InkLayerHoldsVisibleInk(const InkDocument& document, std::uint64_t limit, std::int64_t now)
{
    for (std::uint64_t index = 0; index < limit; ++index) {
        if (document.IsVisibleAt(index, now))
            return true;
    }
    return false;
}

// The indices whose drawing applying or withdrawing the entry changes.
void InkLayerStrokesOfEntry(const InkDocument& document, const InkHistoryEntry& entry, std::vector<std::uint64_t>& out)
{
    switch (entry.action) {
    case InkHistoryAction::Add: {
        out.push_back(entry.strokeIndex);
        if (entry.strokeIndex >= document.Strokes().size())
            return;
        const InkStroke& stroke = document.Strokes()[entry.strokeIndex];
        if (stroke.kind != InkTool::Eraser)
            return;
        out.insert(out.end(), stroke.erasedStrokes.begin(), stroke.erasedStrokes.end());
        for (const InkCutRecord& record : stroke.cutRecords)
            out.push_back(record.index);
        return;
    }
    case InkHistoryAction::Move:
    case InkHistoryAction::Delete:
        out.insert(out.end(), entry.indices.begin(), entry.indices.end());
        return;
    case InkHistoryAction::Reshape:
    case InkHistoryAction::EditText:
        out.push_back(entry.strokeIndex);
        return;
    }
}

} // namespace

InkSurfaceLayer::InkSurfaceLayer() = default;

InkSurfaceLayer::~InkSurfaceLayer()
{
    Release();
}

bool InkSurfaceLayer::CanServe(const Tovalin::Matrix& transform, double scaleX, double scaleY) noexcept
{
    // Only a translation by whole pixels keeps the layer's pixels on the frame's.
    return transform.m11 == 1.0 && transform.m22 == 1.0 && transform.m12 == 0.0 && transform.m21 == 0.0
        && std::isfinite(transform.offsetX) && std::isfinite(transform.offsetY) && std::isfinite(scaleX)
        && std::isfinite(scaleY) && scaleX > 0.0 && scaleY > 0.0 && InkLayerIsWhole(transform.offsetX * scaleX)
        && InkLayerIsWhole(transform.offsetY * scaleY);
}

void InkSurfaceLayer::Release() noexcept
{
    m_context.Detach();
    m_cairo = {};
    m_surface = {};
    m_bitmap.reset();
    m_pixels.reset();
    m_byteLength = 0;
    m_size = PixelSize {};
    m_valid = false;
    m_count = 0;
    std::vector<Inked>().swap(m_inked);
    m_document = nullptr;
}

bool InkSurfaceLayer::Allocate(PixelSize size)
{
    if (size == m_size && m_pixels)
        return true;
    Release();
    if (size.width <= 0 || size.height <= 0 || std::int64_t(size.width) * size.height > InkLayerMaxPixels)
        return false;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, size.width);
    if (stride != size.width * 4)
        return false;
    m_byteLength = std::uint64_t(stride) * std::uint64_t(size.height);
    m_pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[m_byteLength]);
    m_surface = Tovalin::Rendering::Cairo::CairoSurfaceRef::Adopt(
        cairo_image_surface_create_for_data(m_pixels.get(), CAIRO_FORMAT_ARGB32, size.width, size.height, stride));
    if (cairo_surface_status(m_surface.Get()) != CAIRO_STATUS_SUCCESS) {
        Release();
        return false;
    }
    m_cairo = Tovalin::Rendering::Cairo::CairoContextRef::Adopt(cairo_create(m_surface.Get()));
    if (cairo_status(m_cairo.Get()) != CAIRO_STATUS_SUCCESS) {
        Release();
        return false;
    }
    m_size = size;
    return true;
}

bool InkSurfaceLayer::Update(const InkDocument& document, std::uint64_t limit, std::int64_t now,
    std::optional<std::uint64_t> excluded, Tovalin::Size localSize, double scaleX, double scaleY)
{
    limit = std::min(limit, document.ActiveCount());
    const double pixelWidth = std::ceil(localSize.width * scaleX - 1e-6);
    const double pixelHeight = std::ceil(localSize.height * scaleY - 1e-6);
    if (!(pixelWidth >= 1.0) || !(pixelHeight >= 1.0) || pixelWidth > InkLayerMaxPixels || pixelHeight > InkLayerMaxPixels) {
        Release();
        return false;
    }
    const PixelSize size { static_cast<std::int32_t>(pixelWidth), static_cast<std::int32_t>(pixelHeight) };
    const bool sameFrame = m_valid && m_document == &document && size == m_size && scaleX == m_scaleX && scaleY == m_scaleY;
    if (sameFrame) {
        const bool unchanged = m_revision == document.Revision() && m_changeCounter == document.ChangeCounter()
            && limit == m_count && excluded == m_excluded && now < m_validUntil;
        if (unchanged)
            return true;
        if (Mend(document, limit, now, excluded)) {
            // Mending keeps the memory of a layer whose ink is all gone; nothing needs it now.
            if (!InkLayerHoldsVisibleInk(document, m_count, now)) {
                Release();
                return false;
            }
            return true;
        }
    }
    // A layer without visible ink would be a screenful of transparent memory.
    if (!InkLayerHoldsVisibleInk(document, limit, now)) {
        Release();
        return false;
    }
    if (!Allocate(size))
        return false;
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    m_document = &document;
    Rebuild(document, limit, now, excluded);
    return true;
}

bool InkSurfaceLayer::StrokesChangedByHistory(const InkDocument& document, std::vector<std::uint64_t>& changed) const
{
    if (document.ChangeCounter() < m_changeCounter)
        return false;
    const std::uint64_t changes = document.ChangeCounter() - m_changeCounter;
    const std::deque<InkHistoryEntry>& history = document.History();
    // Ids grow along the history, so the entries that stood below the cursor
    // then are those up to the remembered id, whatever trimming dropped from
    // the front or pushing dropped from the redo side since.
    const auto boundary = std::upper_bound(history.begin(), history.end(), m_historyId,
        [](std::uint64_t id, const InkHistoryEntry& entry) { return id < entry.id; });
    const std::uint64_t then = static_cast<std::uint64_t>(boundary - history.begin());
    const std::uint64_t cursor = document.HistoryCursor();
    const std::uint64_t low = std::min(then, cursor);
    const std::uint64_t high = std::max(then, cursor);
    if (high > history.size())
        return false;
    // Every change since was one undo, redo or new entry: each moved the
    // cursor by one over an entry that is still there to be read.
    if (changes == 0 || high - low != changes)
        return false;
    for (std::uint64_t position = low; position < high; ++position)
        InkLayerStrokesOfEntry(document, history[position], changed);
    return true;
}

bool InkSurfaceLayer::Mend(
    const InkDocument& document, std::uint64_t limit, std::int64_t now, std::optional<std::uint64_t> excluded)
{
    std::vector<std::uint64_t> changed;
    if (document.Revision() != m_revision && !StrokesChangedByHistory(document, changed))
        return false;
    if (excluded != m_excluded) {
        if (excluded)
            changed.push_back(*excluded);
        if (m_excluded)
            changed.push_back(*m_excluded);
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());

    const std::uint64_t kept = std::min(limit, m_count);
    std::vector<Rect> areas;
    // Strokes leaving the layer take their pixels with them.
    for (std::uint64_t index = kept; index < m_count; ++index)
        areas.push_back(m_inked[index].bounds);
    for (const std::uint64_t index : changed) {
        if (index >= kept)
            continue;
        const Rect before = m_inked[index].bounds;
        m_inked[index] = Record(document, index, now);
        areas.push_back(before);
        if (!(m_inked[index].bounds == before))
            areas.push_back(m_inked[index].bounds);
    }
    // Strokes that expired since, or came back with an undo's or a redo's fade timing.
    for (std::uint64_t index = 0; index < kept; ++index) {
        const bool expired = document.IsExpired(index, now);
        if (expired == m_inked[index].expired)
            continue;
        areas.push_back(m_inked[index].bounds);
        m_inked[index].expired = expired;
    }
    if (!std::all_of(areas.begin(), areas.end(), InkLayerIsFinite))
        return false;
    if (areas.size() > InkLayerMaxAreas) {
        Rect all = areas.front();
        for (const Rect& area : areas)
            all = Rect::Union(all, area);
        areas.assign(1, all);
    }
    // Mending areas that add up to the whole layer costs more than drawing it all.
    double pixels = 0.0;
    for (const Rect& area : areas)
        pixels += std::max(0.0, area.width * m_scaleX) * std::max(0.0, area.height * m_scaleY);
    if (pixels > double(m_size.width) * double(m_size.height))
        return false;

    m_inked.resize(kept);
    m_count = kept;
    try {
        RedrawAreas(document, areas, now, excluded);
    } catch (...) {
        m_valid = false;
        m_count = 0;
        throw;
    }
    const bool appending = limit > m_count;
    if (appending) {
        DrawStrokes(document, m_count, limit, now, excluded);
        for (std::uint64_t index = m_count; index < limit; ++index)
            m_inked.push_back(Record(document, index, now));
        m_count = limit;
    }
    NoteSync(document, excluded, now);
    if (!areas.empty() || appending)
        Publish();
    return true;
}

PixelRect InkSurfaceLayer::PixelsOf(const Rect& area) const noexcept
{
    const double left = std::clamp(std::floor(area.x * m_scaleX) - InkLayerEdgePixels, 0.0, double(m_size.width));
    const double top = std::clamp(std::floor(area.y * m_scaleY) - InkLayerEdgePixels, 0.0, double(m_size.height));
    const double right = std::clamp(std::ceil(area.Right() * m_scaleX) + InkLayerEdgePixels, 0.0, double(m_size.width));
    const double bottom = std::clamp(std::ceil(area.Bottom() * m_scaleY) + InkLayerEdgePixels, 0.0, double(m_size.height));
    if (!(right > left) || !(bottom > top))
        return {};
    return PixelRect { std::int32_t(left), std::int32_t(top), std::int32_t(right - left), std::int32_t(bottom - top) };
}

void InkSurfaceLayer::RedrawAreas(const InkDocument& document, const std::vector<Rect>& areas, std::int64_t now,
    std::optional<std::uint64_t> excluded)
{
    const PixelRect whole { 0, 0, m_size.width, m_size.height };
    std::vector<std::uint64_t> meeting;
    for (const Rect& area : areas) {
        const PixelRect box = PixelsOf(area);
        if (box.width <= 0 || box.height <= 0)
            continue;
        // The strokes whose edges can reach into the box, each drawn whole
        // into a scratch image: clipped to the box, Cairo would cut their
        // outlines there and round the edges inside it apart from the full
        // layer's. The scratch lies on whole pixels of the layer, where a
        // stroke rasterises exactly as it does in the layer.
        const Rect reach { (box.x - InkLayerEdgePixels) / m_scaleX, (box.y - InkLayerEdgePixels) / m_scaleY,
            (box.width + 2.0 * InkLayerEdgePixels) / m_scaleX, (box.height + 2.0 * InkLayerEdgePixels) / m_scaleY };
        meeting.clear();
        PixelRect scratch = box;
        for (std::uint64_t index = 0; index < m_count; ++index) {
            const Rect& bounds = m_inked[index].bounds;
            if (!InkLayerReaches(bounds, reach))
                continue;
            meeting.push_back(index);
            scratch = InkLayerIsFinite(bounds) ? InkLayerUnion(scratch, PixelsOf(bounds)) : whole;
        }
        DrawScratch(document, scratch, meeting, now, excluded);
        CopyIn(box, scratch);
    }
    std::vector<std::uint8_t>().swap(m_scratch);
}

void InkSurfaceLayer::DrawScratch(const InkDocument& document, const PixelRect& scratch,
    const std::vector<std::uint64_t>& strokes, std::int64_t now, std::optional<std::uint64_t> excluded)
{
    using Tovalin::Rendering::Cairo::CairoContextRef;
    using Tovalin::Rendering::Cairo::CairoSurfaceRef;
    m_scratch.assign(std::size_t(scratch.width) * std::size_t(scratch.height) * 4, 0);
    const CairoSurfaceRef surface = CairoSurfaceRef::Adopt(cairo_image_surface_create_for_data(
        m_scratch.data(), CAIRO_FORMAT_ARGB32, scratch.width, scratch.height, scratch.width * 4));
    if (cairo_surface_status(surface.Get()) != CAIRO_STATUS_SUCCESS)
        throw std::bad_alloc();
    // Cairo draws onto a surface it made itself and knows to be clear with a
    // cheaper operator that rounds apart from drawing over transparent
    // pixels; this surface is one it takes as drawn on, as the layer is.
    cairo_surface_mark_dirty(surface.Get());
    const CairoContextRef cairo = CairoContextRef::Adopt(cairo_create(surface.Get()));
    cairo_translate(cairo.Get(), -double(scratch.x), -double(scratch.y));
    m_context.Attach(cairo.Get());
    const std::int32_t saved = m_context.GetSaveCount();
    m_context.PushScale(m_scaleX, m_scaleY);
    try {
        // The scratch in local space, a pixel wider for rounding: a long
        // note draws only the lines that reach it.
        const Rect area { (scratch.x - 1.0) / m_scaleX, (scratch.y - 1.0) / m_scaleY, (scratch.width + 2.0) / m_scaleX,
            (scratch.height + 2.0) / m_scaleY };
        for (const std::uint64_t index : strokes)
            document.RenderRange(m_context, now, nullptr, excluded, index, index + 1, &area);
    } catch (...) {
        m_context.RestoreToCount(saved);
        m_context.Detach();
        throw;
    }
    m_context.RestoreToCount(saved);
    m_context.Detach();
    cairo_surface_flush(surface.Get());
}

void InkSurfaceLayer::CopyIn(const PixelRect& box, const PixelRect& scratch)
{
    const std::size_t fromStride = std::size_t(scratch.width) * 4;
    const std::size_t stride = std::size_t(m_size.width) * 4;
    cairo_surface_flush(m_surface.Get());
    for (std::int32_t row = 0; row < box.height; ++row) {
        std::memcpy(m_pixels.get() + (std::size_t(box.y) + row) * stride + std::size_t(box.x) * 4,
            m_scratch.data() + (std::size_t(box.y - scratch.y) + row) * fromStride + std::size_t(box.x - scratch.x) * 4,
            std::size_t(box.width) * 4);
    }
    cairo_surface_mark_dirty(m_surface.Get());
}

InkSurfaceLayer::Inked InkSurfaceLayer::Record(const InkDocument& document, std::uint64_t index, std::int64_t now) const
{
    Inked inked;
    if (index < document.Strokes().size())
        inked.bounds = PaddedBounds(document.Strokes()[index]);
    inked.expired = document.IsExpired(index, now);
    return inked;
}

void InkSurfaceLayer::NoteSync(const InkDocument& document, std::optional<std::uint64_t> excluded, std::int64_t now)
{
    m_revision = document.Revision();
    m_changeCounter = document.ChangeCounter();
    m_historyId = document.CurrentHistoryId();
    m_excluded = excluded;
    m_validUntil = std::numeric_limits<std::int64_t>::max();
    const std::vector<InkFadeGroup>& groups = document.FadeGroups();
    for (std::uint64_t index = 0; index < m_count; ++index) {
        const std::uint32_t group = document.FadeGroupOf(index);
        if (group < groups.size() && !groups[group].done && groups[group].fadeStart > now)
            m_validUntil = std::min(m_validUntil, groups[group].fadeStart);
    }
}

void InkSurfaceLayer::Rebuild(
    const InkDocument& document, std::uint64_t limit, std::int64_t now, std::optional<std::uint64_t> excluded)
{
    std::memset(m_pixels.get(), 0, m_byteLength);
    cairo_surface_mark_dirty(m_surface.Get());
    m_count = 0;
    m_inked.clear();
    DrawStrokes(document, 0, limit, now, excluded);
    m_inked.reserve(limit);
    for (std::uint64_t index = 0; index < limit; ++index)
        m_inked.push_back(Record(document, index, now));
    m_count = limit;
    m_valid = true;
    ++m_rebuilds;
    NoteSync(document, excluded, now);
    Publish();
}

void InkSurfaceLayer::DrawStrokes(const InkDocument& document, std::uint64_t first, std::uint64_t end,
    std::int64_t now, std::optional<std::uint64_t> excluded)
{
    // The Cairo context keeps its state between attachments: every push is
    // popped before detaching, or the next drawing would be scaled twice.
    m_context.Attach(m_cairo.Get());
    const std::int32_t saved = m_context.GetSaveCount();
    m_context.PushScale(m_scaleX, m_scaleY);
    // The layer in local space, a pixel wider for rounding: what lies
    // beyond it draws nothing, and a long note's lines there are not shaped.
    const Rect area { -1.0 / m_scaleX, -1.0 / m_scaleY, (m_size.width + 2.0) / m_scaleX, (m_size.height + 2.0) / m_scaleY };
    try {
        document.RenderRange(m_context, now, nullptr, excluded, first, end, &area);
    } catch (...) {
        m_context.RestoreToCount(saved);
        m_context.Detach();
        m_valid = false;
        m_count = 0;
        throw;
    }
    m_context.RestoreToCount(saved);
    m_context.Detach();
    cairo_surface_flush(m_surface.Get());
}

void InkSurfaceLayer::Publish()
{
    m_bitmap.reset();
    m_bitmap.emplace(m_size, Tovalin::Bitmap::FormatBgra8888, std::shared_ptr<const std::uint8_t>(m_pixels, m_pixels.get()),
        m_byteLength, m_size.width * 4);
}

void InkSurfaceLayer::Draw(Tovalin::DrawingContext& context, const Rect& area) const
{
    if (!m_valid || !m_bitmap || m_count == 0)
        return;
    // Whole pixels of the layer under the area.
    const double left = std::clamp(std::floor(area.x * m_scaleX), 0.0, double(m_size.width));
    const double top = std::clamp(std::floor(area.y * m_scaleY), 0.0, double(m_size.height));
    const double right = std::clamp(std::ceil(area.Right() * m_scaleX), 0.0, double(m_size.width));
    const double bottom = std::clamp(std::ceil(area.Bottom() * m_scaleY), 0.0, double(m_size.height));
    if (!(right > left) || !(bottom > top))
        return;
    const Rect source { left, top, right - left, bottom - top };
    const Rect destination { left / m_scaleX, top / m_scaleY, source.width / m_scaleX, source.height / m_scaleY };
    context.DrawBitmap(*m_bitmap, source, destination);
}

} // namespace Scrivlet
