/*
 * Builds an icon's list of bitmaps and picks one by size. The constructor checks the input, sorts
 * it and refuses repeated sizes, and SelectRepresentation relies on that order to take the first
 * match it meets. Decoded image bytes go through the same constructor.
 */
#include "tovalin/runtime/DesktopIcon.h"

#include "tovalin/rendering/Bitmap.h"
#include "tovalin/services/BitmapDecoding.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {

namespace {

// Widening before the multiplication keeps large sizes exact: 65536 by 65536 gives 4294967296,
// which 32 bits cannot hold.
std::int64_t Area(const Bitmap& bitmap) noexcept
{
    const PixelSize size = bitmap.GetPixelSize();
    return std::int64_t { size.width } * std::int64_t { size.height };
}

bool IsUsable(const std::shared_ptr<Bitmap>& bitmap)
{
    return bitmap != nullptr && !bitmap->IsEmpty();
}

} // namespace

DesktopIcon::DesktopIcon(std::vector<std::shared_ptr<Bitmap>> representations)
{
    if (representations.empty())
        throw std::invalid_argument("DesktopIcon requires at least one bitmap representation.");
    if (representations.size() > MaxRepresentations)
        throw std::length_error("DesktopIcon exceeds the representation limit.");
    // Must come before the sort, whose comparison dereferences each pointer.
    if (!std::all_of(representations.begin(), representations.end(), IsUsable))
        throw std::invalid_argument("DesktopIcon requires non-empty immutable bitmap representations.");
    std::sort(representations.begin(), representations.end(),
        [](const std::shared_ptr<Bitmap>& a, const std::shared_ptr<Bitmap>& b) {
            const PixelSize sa = a->GetPixelSize();
            const PixelSize sb = b->GetPixelSize();
            // 16x64 and 32x32 both cover 1024 pixels, so width decides and 16x64 comes first.
            if (Area(*a) != Area(*b))
                return Area(*a) < Area(*b);
            if (sa.width != sb.width)
                return sa.width < sb.width;
            return sa.height < sb.height;
        });
    // The sort leaves equal sizes next to each other, so comparing neighbours finds every repeat.
    const auto duplicate = std::adjacent_find(representations.begin(), representations.end(),
        [](const std::shared_ptr<Bitmap>& a, const std::shared_ptr<Bitmap>& b) {
            return a->GetPixelSize() == b->GetPixelSize();
        });
    if (duplicate != representations.end())
        throw std::invalid_argument("DesktopIcon bitmap representation sizes must be unique.");
    m_representations = std::make_shared<const std::vector<std::shared_ptr<Bitmap>>>(std::move(representations));
}

std::optional<DesktopIcon> DesktopIcon::FromEncodedImage(
    const std::uint8_t* data, std::size_t size, const BitmapDecodeOptions& options)
{
    std::optional<Bitmap> decoded = DecodeBitmap(data, size, options);
    if (!decoded || decoded->IsEmpty())
        return std::nullopt;
    return DesktopIcon({ std::make_shared<Bitmap>(std::move(*decoded)) });
}

std::shared_ptr<Bitmap> DesktopIcon::SelectRepresentation(PixelSize requested) const
{
    const auto& list = Representations();
    if (list.empty())
        return nullptr;
    if (requested.width < 1 || requested.height < 1)
        return list.back();
    // With 16x16, 32x32 and 48x48, a request of 20x20 returns 32x32, and 64x64 falls through to
    // 48x48.
    for (const std::shared_ptr<Bitmap>& bitmap : list) {
        const PixelSize size = bitmap->GetPixelSize();
        if (size.width >= requested.width && size.height >= requested.height)
            return bitmap;
    }
    return list.back();
}

const std::vector<std::shared_ptr<Bitmap>>& DesktopIcon::Representations() const noexcept
{
    // Gives an icon without representations an empty list to return by reference.
    static const std::vector<std::shared_ptr<Bitmap>> none;
    return m_representations ? *m_representations : none;
}

} // namespace Tovalin
