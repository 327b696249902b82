/*
 * Turns PNG or JPEG bytes into an upright BGRA bitmap fitted to a requested box. DecodeBitmap
 * recognizes the codec, reads the header, checks the limits and works out the target size before
 * it allocates pixels. The codec then decodes, at a reduced size if it offers one,
 * ApplyEncodedOrigin turns the picture upright and ResampleBitmap makes up the remaining
 * difference in size. The box applies to the upright picture while the codec works on the stored
 * one, so sizes are swapped between the two for origins 5 to 8. A failed check or decode gives an
 * empty optional.
 */
#include "tovalin/services/BitmapDecoding.h"

#include "tovalin/services/imaging/EncodedImageCodecs.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Tovalin {

namespace {


bool SwapsSides(std::int32_t origin) noexcept
{
    return origin >= 5 && origin <= 8;
}

PixelSize Swapped(PixelSize size) noexcept
{
    return PixelSize { size.height, size.width };
}

enum class Codec { Png, Jpeg };

// The position in the stored picture that lands at (x, y) once upright.
void SourceOf(std::int32_t origin, std::int32_t x, std::int32_t y, PixelSize source, std::int32_t& sx,
    std::int32_t& sy) noexcept
{
    const std::int32_t w = source.width;
    const std::int32_t h = source.height;
    // For origins 5 to 8 the stored column comes from y, as the sides are exchanged. A stored 4x2
    // picture with origin 6 becomes 2x4: target (0, 0) reads (0, 1) and target (1, 0) reads (0,
    // 0), a quarter turn clockwise.
    switch (origin) {
    case 2: sx = w - 1 - x; sy = y; return;
    case 3: sx = w - 1 - x; sy = h - 1 - y; return;
    case 4: sx = x; sy = h - 1 - y; return;
    case 5: sx = y; sy = x; return;
    case 6: sx = y; sy = h - 1 - x; return;
    case 7: sx = w - 1 - y; sy = h - 1 - x; return;
    case 8: sx = w - 1 - y; sy = x; return;
    default: sx = x; sy = y; return;
    }
}

bool ReadInfo(Codec codec, const std::uint8_t* bytes, std::size_t count, Imaging::EncodedImageInfo& info) noexcept
{
    return codec == Codec::Png ? Imaging::ReadPngInfo(bytes, count, info) : Imaging::ReadJpegInfo(bytes, count, info);
}

// The codec's nearest reduced size for the factor; PNG offers none.
PixelSize ScaledSize(Codec codec, const std::uint8_t* bytes, std::size_t count, PixelSize full, float scale) noexcept
{
    return codec == Codec::Png ? full : Imaging::ScaledJpegSize(bytes, count, scale);
}

bool DecodeInto(Codec codec, const std::uint8_t* bytes, std::size_t count, PixelSize size, std::uint8_t* pixels) noexcept
{
    return codec == Codec::Png ? Imaging::DecodePng(bytes, count, size, pixels) : Imaging::DecodeJpeg(bytes, count, size, pixels);
}

} // namespace

PixelSize FitBitmapSize(PixelSize size, const BitmapDecodeOptions& options) noexcept
{
    if (size.width <= 0 || size.height <= 0 || options.maxWidth <= 0 || options.maxHeight <= 0)
        return size;
    // The tighter side decides: 4000x3000 in an 800x800 box scales by 0.2 to 800x600.
    const double scale = std::min(static_cast<double>(options.maxHeight) / size.height,
        static_cast<double>(options.maxWidth) / size.width);
    if (!std::isfinite(scale) || scale <= 0.0 || (scale >= 1.0 && !options.allowUpscale))
        return size;
    // Rounds to nearest, but at least 1: 1000x2 in a 100x100 box gives 100x1, not a height of 0.
    const double width = std::max(1.0, std::floor(scale * size.width + 0.5));
    const double height = std::max(1.0, std::floor(scale * size.height + 0.5));
    return PixelSize { static_cast<std::int32_t>(width), static_cast<std::int32_t>(height) };
}

bool IsDecodableBitmapSize(PixelSize size, const BitmapDecodeOptions& options) noexcept
{
    if (size.width <= 0 || size.height <= 0 || size.width > Bitmap::MaxWidth)
        return false;
    // Dividing instead of multiplying avoids overflow. With maxPixels 10, 10 / 3 is 3, so 3x3
    // passes and 4x3 does not.
    return options.maxPixels == 0
        || static_cast<std::uint64_t>(size.width) <= options.maxPixels / static_cast<std::uint64_t>(size.height);
}

std::optional<Bitmap> ApplyEncodedOrigin(Bitmap bitmap, std::int32_t origin)
{
    // Origin 1 passes in any format, even empty; the other origins copy four bytes per pixel and
    // need FormatBgra8888.
    if (origin == 1)
        return std::optional<Bitmap>(std::move(bitmap));
    if (origin < 1 || origin > 8 || bitmap.IsEmpty() || bitmap.GetPixelFormat() != Bitmap::FormatBgra8888)
        return std::nullopt;
    const PixelSize source = bitmap.GetPixelSize();
    const PixelSize target = SwapsSides(origin) ? Swapped(source) : source;
    std::vector<std::uint8_t> pixels(std::size_t(target.width) * 4 * std::size_t(target.height));
    const std::uint8_t* from = bitmap.GetPixels();
    // The source may pad its rows, so it is stepped by its stride, while the result is packed.
    const std::size_t stride = static_cast<std::size_t>(bitmap.GetStride());
    for (std::int32_t y = 0; y < target.height; ++y) {
        std::uint8_t* row = pixels.data() + std::size_t(y) * std::size_t(target.width) * 4;
        for (std::int32_t x = 0; x < target.width; ++x) {
            std::int32_t sx = 0;
            std::int32_t sy = 0;
            SourceOf(origin, x, y, source, sx, sy);
            std::copy_n(from + std::size_t(sy) * stride + std::size_t(sx) * 4, 4, row + std::size_t(x) * 4);
        }
    }
    return Bitmap(target, Bitmap::FormatBgra8888, std::move(pixels), target.width * 4);
}

std::optional<Bitmap> DecodeBitmap(const std::uint8_t* bytes, std::size_t byteCount, const BitmapDecodeOptions& options)
{
    if (bytes == nullptr || byteCount == 0)
        return std::nullopt;
    if (options.maxEncodedBytes != 0 && byteCount > options.maxEncodedBytes)
        return std::nullopt;
    Codec codec;
    if (Imaging::IsPng(bytes, byteCount))
        codec = Codec::Png;
    else if (Imaging::IsJpeg(bytes, byteCount))
        codec = Codec::Jpeg;
    else
        return std::nullopt;

    Imaging::EncodedImageInfo info;
    if (!ReadInfo(codec, bytes, byteCount, info))
        return std::nullopt;
    std::int32_t w = info.size.width;
    std::int32_t h = info.size.height;
    if (w <= 0 || h <= 0 || w > Bitmap::MaxWidth)
        return std::nullopt;
    // Applies to the stored size, before reduction: with maxPixels 1000000 a 4000x3000 picture is
    // refused even for a 400x300 box.
    if (options.maxPixels != 0 && static_cast<std::uint64_t>(w) > options.maxPixels / static_cast<std::uint64_t>(h))
        return std::nullopt;

    const PixelSize upright = SwapsSides(info.origin) ? Swapped(info.size) : info.size;
    const PixelSize target = FitBitmapSize(upright, options);
    if (!IsDecodableBitmapSize(target, options))
        return std::nullopt;

    // Let the codec reduce first, so a large picture for a small box is not
    // decoded at full size.
    const PixelSize encodedTarget = SwapsSides(info.origin) ? Swapped(target) : target;
    if (encodedTarget.width < w || encodedTarget.height < h) {
        const float scale = std::min(static_cast<float>(encodedTarget.height) / static_cast<float>(h),
            static_cast<float>(encodedTarget.width) / static_cast<float>(w));
        const PixelSize reduced = ScaledSize(codec, bytes, byteCount, info.size, scale);
        // Taken only if it is a positive size no larger than the stored one; otherwise the picture
        // is decoded in full.
        if (reduced.width > 0 && reduced.height > 0 && reduced.width <= w && reduced.height <= h) {
            w = reduced.width;
            h = reduced.height;
        }
    }

    if (!IsDecodableBitmapSize(PixelSize { w, h }, options))
        return std::nullopt;
    if (options.maxDecodedBytes != 0) {
        const std::uint64_t limit = options.maxDecodedBytes;
        // Tests w * 4 * h against the limit without overflow. With a limit of 48, 4x3 passes, as
        // 48 / 16 is 3, and 4x4 fails. The reduced size counts, so a large picture can pass.
        if (static_cast<std::uint64_t>(w) > limit / 4
            || static_cast<std::uint64_t>(h) > limit / (static_cast<std::uint64_t>(w) * 4))
            return std::nullopt;
    }

    std::vector<std::uint8_t> pixels(std::size_t(w) * 4 * std::size_t(h));
    if (!DecodeInto(codec, bytes, byteCount, PixelSize { w, h }, pixels.data()))
        return std::nullopt;
    Bitmap decoded(PixelSize { w, h }, Bitmap::FormatBgra8888, std::move(pixels), w * 4);

    std::optional<Bitmap> turned = ApplyEncodedOrigin(std::move(decoded), info.origin);
    if (!turned)
        return std::nullopt;
    // The codec's size need not match the target. Stored 4000x3000 with origin 6 and a 600x600 box
    // aims at 450x600; if the codec gives 1000x750, turning yields 750x1000, which is scaled by
    // 0.6 to 450x600.
    const PixelSize fitted = FitBitmapSize(turned->GetPixelSize(), options);
    if (fitted == turned->GetPixelSize())
        return turned;
    return ResampleBitmap(*turned, fitted);
}

} // namespace Tovalin
