/*
 * Presents a desktop icon as a drawable image with a fixed logical size. Construction sanitizes
 * both scales before dividing the first representation's pixel size by them, and size and
 * emptiness rest on that result from then on. Each draw works out the pixels the whole icon would
 * cover, selects a representation for that count and translates the source rectangle into that
 * bitmap's own pixels.
 */
#include "tovalin/presentation/TrayMenuIconSource.h"

#include "tovalin/platform/DpiScale.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/DesktopIcon.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace Tovalin {

namespace {

// The pixels one side covers at the display's scale; 0 when unusable.
std::int32_t TrayIconTargetPixels(double ownLength, double destinationLength, double sourceLength, double scale)
{
    // Scales up from the drawn part to the whole icon: a 16 unit icon drawn in full into 20 units
    // at scale 1.5 asks for 30 pixels.
    const double pixels = std::ceil(ownLength * destinationLength / sourceLength * scale);
    if (!std::isfinite(pixels) || pixels <= 0)
        return 0;
    // Converting a double beyond the integer range is undefined, so huge values are capped before
    // the cast.
    constexpr double largest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(pixels >= largest ? largest : pixels);
}

} // namespace

TrayMenuIconSource::TrayMenuIconSource(std::shared_ptr<DesktopIcon> icon, double scaleX, double scaleY)
    : m_icon(std::move(icon))
    , m_scaleX(DpiScale::SanitizeComponent(scaleX))
    , m_scaleY(DpiScale::SanitizeComponent(scaleY))
{
    // With nothing to measure the size stays 0, which makes IsEmpty true and Draw return early.
    if (m_icon == nullptr || m_icon->Representations().empty())
        return;
    const PixelSize first = m_icon->Representations().front()->GetPixelSize();
    m_width = first.width / m_scaleX;
    m_height = first.height / m_scaleY;
}

bool TrayMenuIconSource::IsEmpty() const { return m_icon == nullptr || !(m_width > 0) || !(m_height > 0); }

void TrayMenuIconSource::Draw(DrawingContext& context, const Rect& source, const Rect& destination) const
{
    if (m_icon == nullptr || !(m_width > 0) || !(m_height > 0))
        return;
    // The negated comparisons also reject NaN, and a positive source keeps the later divisions
    // defined.
    if (!(source.width > 0) || !(source.height > 0) || !(destination.width > 0) || !(destination.height > 0))
        return;
    const PixelSize target { TrayIconTargetPixels(m_width, destination.width, source.width, m_scaleX),
        TrayIconTargetPixels(m_height, destination.height, source.height, m_scaleY) };
    const std::shared_ptr<Bitmap> bitmap = m_icon->SelectRepresentation(target);
    if (bitmap == nullptr || bitmap->IsEmpty())
        return;
    // Source is in logical units: x = 4 of a 16 unit icon becomes pixel 8 in a 32 pixel bitmap.
    const double bitmapWidth = bitmap->GetPixelSize().width;
    const double bitmapHeight = bitmap->GetPixelSize().height;
    const Rect bitmapSource { bitmapWidth * source.x / m_width, bitmapHeight * source.y / m_height,
        source.width * bitmapWidth / m_width, source.height * bitmapHeight / m_height };
    bitmap->Draw(context, bitmapSource, destination);
}

Subscription TrayMenuIconSource::SubscribeChanged(std::function<void(int)>) const { return {}; }

} // namespace Tovalin
