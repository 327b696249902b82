/*
 * Builds immutable bitmaps over shared or adopted pixel memory and makes bilinear copies at other
 * sizes. Both constructors pass their arguments through one layout check, then store a raw pixel
 * pointer beside the shared owner that keeps it valid, and make a fresh identity token. Layouts
 * without pixels keep their size but get no pointer, owner or token. Resampling reads a source
 * through its accessors and returns its result through the vector constructor, so that layout is
 * checked as well.
 */
#include "tovalin/rendering/Bitmap.h"

#include "tovalin/tree/DrawingContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {


// Checks the layout and returns the byte count the pixels must cover.
std::uint64_t ValidateLayout(PixelSize size, std::int32_t pixelFormat, std::uint64_t byteLength, std::int32_t& stride)
{
    if (size.width < 0 || size.height < 0)
        throw std::invalid_argument("Bitmap size cannot be negative.");
    if (pixelFormat != Bitmap::FormatBgra8888)
        throw std::invalid_argument("Only BGRA8888 bitmaps are supported.");
    if (size.width > Bitmap::MaxWidth)
        throw std::invalid_argument("Bitmap row size is not representable.");
    // The width limit above keeps this within a signed 32-bit stride, which the cast below relies
    // on. A width of 3 needs 12 bytes: a stride of 10 is refused, while 16 is accepted and leaves
    // 4 bytes of padding per row.
    const std::int64_t rowBytes = std::int64_t { size.width } * 4;
    if (stride < 0 || (stride > 0 && stride < rowBytes))
        throw std::invalid_argument("Bitmap stride is smaller than one pixel row.");
    if (stride == 0)
        stride = static_cast<std::int32_t>(rowBytes);
    // Both factors fit in 32 bits, so the product always fits in 64.
    const std::uint64_t required = std::uint64_t(size.height) * std::uint64_t(stride);
    // The last row must be covered to its full stride, padding included. This also holds for a
    // bitmap of zero width with an explicit stride: 0 × 5 at stride 8 still asks for 40 bytes.
    if (byteLength < required)
        throw std::invalid_argument("Bitmap pixel buffer is smaller than size and stride require.");
    return size.width == 0 || size.height == 0 ? 0 : required;
}

// Each call allocates a new object, so two live tokens never share an address, even when two
// bitmaps wrap the same memory.
std::shared_ptr<const void> MakeToken()
{
    struct Token {
    };
    return std::make_shared<const Token>();
}

} // namespace

Bitmap::Bitmap(PixelSize size, std::int32_t pixelFormat, std::shared_ptr<const std::uint8_t> pixels,
    std::uint64_t byteLength, std::int32_t stride)
{
    const std::uint64_t required = ValidateLayout(size, pixelFormat, byteLength, stride);
    m_size = size;
    m_pixelFormat = pixelFormat;
    m_stride = stride;
    if (required == 0)
        return;
    // A shared pointer can hold an address without owning anything, through its aliasing
    // constructor. Its use count is then 0 and nothing would keep the pixels alive, so a non-null
    // address alone is not enough.
    if (!pixels || pixels.use_count() == 0)
        throw std::invalid_argument("Bitmap pixels need a live shared owner.");
    m_pixels = pixels.get();
    m_owner = std::move(pixels);
    m_byteLength = byteLength;
    m_token = MakeToken();
}

Bitmap::Bitmap(PixelSize size, std::int32_t pixelFormat, std::vector<std::uint8_t>&& pixels, std::int32_t stride)
{
    // The bytes are taken before validation, so the caller's vector is empty even when the layout
    // check throws.
    std::vector<std::uint8_t> taken = std::move(pixels);
    pixels.clear();
    const std::uint64_t required = ValidateLayout(size, pixelFormat, taken.size(), stride);
    m_size = size;
    m_pixelFormat = pixelFormat;
    m_stride = stride;
    if (required == 0)
        return;
    auto holder = std::make_shared<const std::vector<std::uint8_t>>(std::move(taken));
    // The address is read only after the vector has reached its final place in the shared holder,
    // which is const, so no later resize can move the bytes.
    m_pixels = holder->data();
    m_byteLength = holder->size();
    m_owner = std::move(holder);
    m_token = MakeToken();
}

// Pointer, owner and token move together, and the source becomes an empty bitmap of size zero.
// Were its raw pointer left set, it would outlive the ownership that was handed over.
Bitmap::Bitmap(Bitmap&& other) noexcept
    : m_size(std::exchange(other.m_size, {}))
    , m_pixelFormat(std::exchange(other.m_pixelFormat, FormatBgra8888))
    , m_pixels(std::exchange(other.m_pixels, nullptr))
    , m_owner(std::move(other.m_owner))
    , m_byteLength(std::exchange(other.m_byteLength, 0))
    , m_stride(std::exchange(other.m_stride, 0))
    , m_token(std::move(other.m_token))
{
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
{
    // Without this test, assigning a bitmap to itself would reset its size and pixel pointer.
    if (this != &other) {
        m_size = std::exchange(other.m_size, {});
        m_pixelFormat = std::exchange(other.m_pixelFormat, FormatBgra8888);
        m_pixels = std::exchange(other.m_pixels, nullptr);
        m_owner = std::move(other.m_owner);
        m_byteLength = std::exchange(other.m_byteLength, 0);
        m_stride = std::exchange(other.m_stride, 0);
        m_token = std::move(other.m_token);
    }
    return *this;
}

Size Bitmap::GetSize() const
{
    return Size { double(m_size.width), double(m_size.height) };
}

bool Bitmap::IsEmpty() const
{
    return !(m_size.width > 0 && m_size.height > 0 && m_pixels != nullptr);
}

void Bitmap::Draw(DrawingContext& context, const Rect& source, const Rect& destination) const
{
    context.DrawBitmap(*this, source, destination);
}

Subscription Bitmap::SubscribeChanged(std::function<void(int)> handler) const
{
    // The handler's captures are released here, before the call returns, rather than when the
    // caller's argument goes away.
    handler = nullptr;
    return Subscription {};
}

namespace {

struct Sample {
    std::int32_t near;
    std::int32_t far;
    double weight;
};

// Pixel centres aligned: target index i samples source position (i + 0.5) × f − 0.5.
Sample SampleAt(std::int32_t index, double factor, std::int32_t sourceLength)
{
    // Clamping to the first and last pixel centre repeats the edge pixels. Going from 4 to 2
    // pixels, the factor is 2 and index 0 lands on 0.5, which blends pixels 0 and 1 equally. Going
    // from 2 to 4, index 3 lands on 1.25 and is clamped to 1, so near and far are both pixel 1
    // with weight 0.
    const double last = double(sourceLength - 1);
    const double position = std::clamp((index + 0.5) * factor - 0.5, 0.0, last);
    const double floor = std::floor(position);
    const auto near = static_cast<std::int32_t>(floor);
    return Sample { near, std::min(near + 1, sourceLength - 1), std::clamp(position - floor, 0.0, 1.0) };
}

} // namespace

std::optional<Bitmap> ResampleBitmap(const Bitmap& source, PixelSize target)
{
    const PixelSize size = source.GetPixelSize();
    if (source.IsEmpty() || source.GetPixelFormat() != Bitmap::FormatBgra8888 || size.width <= 0 || size.height <= 0
        || size.width > Bitmap::MaxWidth || std::int64_t { source.GetStride() } < std::int64_t { size.width } * 4
        || target.width <= 0 || target.height <= 0 || target.width > Bitmap::MaxWidth)
        return std::nullopt;
    const std::uint64_t rowBytes = std::uint64_t(target.width) * 4;
    if (rowBytes > std::numeric_limits<std::uint64_t>::max() / std::uint64_t(target.height))
        return std::nullopt;
    const std::uint64_t length = rowBytes * std::uint64_t(target.height);
    if (length > std::numeric_limits<std::size_t>::max())
        return std::nullopt;

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(length), 0);
    const std::uint8_t* from = source.GetPixels();
    const std::size_t sourceStride = static_cast<std::size_t>(source.GetStride());
    // At equal size the rows are copied unfiltered. Copying row by row drops any source padding,
    // because the result's stride is exactly width × 4.
    if (target == size) {
        for (std::int32_t row = 0; row < size.height; ++row)
            std::memcpy(pixels.data() + row * rowBytes, from + row * sourceStride, rowBytes);
    } else {
        const double fx = double(size.width) / double(target.width);
        const double fy = double(size.height) / double(target.height);
        for (std::int32_t i = 0; i < target.height; ++i) {
            const Sample y = SampleAt(i, fy, size.height);
            const std::uint8_t* row0 = from + std::size_t(y.near) * sourceStride;
            const std::uint8_t* row1 = from + std::size_t(y.far) * sourceStride;
            std::uint8_t* out = pixels.data() + std::size_t(i) * rowBytes;
            for (std::int32_t j = 0; j < target.width; ++j) {
                const Sample x = SampleAt(j, fx, size.width);
                // The four channels can be blended independently because the colours are
                // premultiplied by alpha. Each pair is mixed along x first, then the two rows
                // along y.
                for (int channel = 0; channel < 4; ++channel) {
                    const double p00 = row0[x.near * 4 + channel];
                    const double p01 = row0[x.far * 4 + channel];
                    const double p10 = row1[x.near * 4 + channel];
                    const double p11 = row1[x.far * 4 + channel];
                    const double top = p00 + x.weight * (p01 - p00);
                    const double bottom = p10 + x.weight * (p11 - p10);
                    const double value = std::round(top + y.weight * (bottom - top));
                    out[j * 4 + channel] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
                }
            }
        }
    }
    return Bitmap(target, Bitmap::FormatBgra8888, std::move(pixels), static_cast<std::int32_t>(rowBytes));
}

} // namespace Tovalin
