#include "app/InkSurfaceLayer.h"

#include "app/InkDocument.h"
#include "app/InkStrokeGeometry.h"
#include "tovalin/rendering/DrawingContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Scrivlet {

using Tovalin::PixelSize;
using Tovalin::Rect;

namespace {

// A 4K surface at 200 % is 7680 x 4320; beyond this the layer is not worth its memory.
constexpr std::int64_t InkLayerMaxPixels = 8192ll * 8192ll;

bool InkLayerIsWhole(double value) noexcept
{
    return std::abs(value - std::round(value)) < 1e-6;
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
    m_document = nullptr;
    m_patch = Patch {};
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
    const bool sameFrame = m_valid && size == m_size && scaleX == m_scaleX && scaleY == m_scaleY;
    if (sameFrame && m_document == &document && m_revision != document.Revision())
        TakeBackLastAppend(document, now);
    const bool sameInk = m_document == &document && m_revision == document.Revision() && now < m_validUntil;
    if (!sameFrame || !sameInk || limit < m_count) {
        if (limit == 0) {
            // Nothing would be kept: the frame draws everything live.
            m_valid = false;
            m_count = 0;
            return false;
        }
        if (!Allocate(size))
            return false;
        m_scaleX = scaleX;
        m_scaleY = scaleY;
        m_document = &document;
        m_revision = document.Revision();
        Rebuild(document, limit, now, excluded);
        return true;
    }
    if (limit > m_count) {
        // Strokes appended since: drawn on top of those already there.
        if (limit == m_count + 1)
            SavePatch(document, m_count);
        else
            m_patch.valid = false;
        DrawStrokes(document, m_count, limit, now, excluded);
        m_count = limit;
        m_patch.changeCounter = document.ChangeCounter();
        Publish();
    }
    return true;
}

void InkSurfaceLayer::SavePatch(const InkDocument& document, std::uint64_t index)
{
    m_patch.valid = false;
    if (index >= document.Strokes().size())
        return;
    // Padded bounds hold the stroke's ink; two pixels more for its antialiased edge.
    const Rect bounds = PaddedBounds(document.Strokes()[index]);
    const double left = std::clamp(std::floor(bounds.x * m_scaleX) - 2.0, 0.0, double(m_size.width));
    const double top = std::clamp(std::floor(bounds.y * m_scaleY) - 2.0, 0.0, double(m_size.height));
    const double right = std::clamp(std::ceil(bounds.Right() * m_scaleX) + 2.0, 0.0, double(m_size.width));
    const double bottom = std::clamp(std::ceil(bounds.Bottom() * m_scaleY) + 2.0, 0.0, double(m_size.height));
    if (!(right >= left) || !(bottom >= top))
        return;
    m_patch.rect = Tovalin::PixelRect { std::int32_t(left), std::int32_t(top), std::int32_t(right - left),
        std::int32_t(bottom - top) };
    const std::size_t rowBytes = std::size_t(m_patch.rect.width) * 4;
    m_patch.pixels.resize(rowBytes * std::size_t(m_patch.rect.height));
    const std::size_t stride = std::size_t(m_size.width) * 4;
    for (std::int32_t row = 0; row < m_patch.rect.height; ++row) {
        const std::uint8_t* from = m_pixels.get() + (std::size_t(m_patch.rect.y) + row) * stride + std::size_t(m_patch.rect.x) * 4;
        std::memcpy(m_patch.pixels.data() + std::size_t(row) * rowBytes, from, rowBytes);
    }
    m_patch.index = index;
    m_patch.valid = true;
}

bool InkSurfaceLayer::TakeBackLastAppend(const InkDocument& document, std::int64_t now)
{
    if (!m_patch.valid || m_patch.index + 1 != m_count || document.ActiveCount() != m_patch.index)
        return false;
    // Exactly one change since the stroke was drawn, and it is the undo of its addition.
    std::uint64_t expected = m_patch.changeCounter + 1;
    if (expected == 0)
        expected = 1;
    if (document.ChangeCounter() != expected)
        return false;
    const std::deque<InkHistoryEntry>& history = document.History();
    const std::uint64_t cursor = document.HistoryCursor();
    if (cursor >= history.size() || history[cursor].action != InkHistoryAction::Add
        || history[cursor].strokeIndex != m_patch.index)
        return false;
    const std::size_t rowBytes = std::size_t(m_patch.rect.width) * 4;
    const std::size_t stride = std::size_t(m_size.width) * 4;
    for (std::int32_t row = 0; row < m_patch.rect.height; ++row) {
        std::uint8_t* to = m_pixels.get() + (std::size_t(m_patch.rect.y) + row) * stride + std::size_t(m_patch.rect.x) * 4;
        std::memcpy(to, m_patch.pixels.data() + std::size_t(row) * rowBytes, rowBytes);
    }
    cairo_surface_mark_dirty(m_surface.Get());
    m_patch.valid = false;
    m_count = m_patch.index;
    m_revision = document.Revision();
    // Undoing may have given the batch before it its earlier fade timing back.
    m_validUntil = std::numeric_limits<std::int64_t>::max();
    NoteFadeStarts(document, 0, m_count, now);
    Publish();
    return true;
}

void InkSurfaceLayer::Rebuild(
    const InkDocument& document, std::uint64_t limit, std::int64_t now, std::optional<std::uint64_t> excluded)
{
    std::memset(m_pixels.get(), 0, m_byteLength);
    cairo_surface_mark_dirty(m_surface.Get());
    m_validUntil = std::numeric_limits<std::int64_t>::max();
    m_count = 0;
    m_patch.valid = false;
    DrawStrokes(document, 0, limit, now, excluded);
    m_count = limit;
    m_valid = true;
    Publish();
}

void InkSurfaceLayer::DrawStrokes(const InkDocument& document, std::uint64_t first, std::uint64_t end,
    std::int64_t now, std::optional<std::uint64_t> excluded)
{
    NoteFadeStarts(document, first, end, now);
    // The Cairo context keeps its state between attachments: every push is
    // popped before detaching, or the next drawing would be scaled twice.
    m_context.Attach(m_cairo.Get());
    const std::int32_t saved = m_context.GetSaveCount();
    m_context.PushScale(m_scaleX, m_scaleY);
    try {
        document.RenderRange(m_context, now, nullptr, excluded, first, end, nullptr);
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

void InkSurfaceLayer::NoteFadeStarts(
    const InkDocument& document, std::uint64_t first, std::uint64_t end, std::int64_t now)
{
    const std::vector<InkFadeGroup>& groups = document.FadeGroups();
    for (std::uint64_t index = first; index < end; ++index) {
        const std::uint32_t group = document.FadeGroupOf(index);
        if (group < groups.size() && !groups[group].done && groups[group].fadeStart > now)
            m_validUntil = std::min(m_validUntil, groups[group].fadeStart);
    }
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
