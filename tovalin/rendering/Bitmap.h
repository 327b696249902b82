#pragma once

#include "tovalin/rendering/IImage.h"
#include "tovalin/tree/PixelSize.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Tovalin {

// An immutable block of BGRA8888 pixels (premultiplied, rows top-down),
// shared with whoever owns the memory. The renderer draws the pixels in
// place and caches its own image of them by the identity token, which lives
// exactly as long as the bitmap's content.
class Bitmap final : public IImage {
public:
    static constexpr std::int32_t FormatBgra8888 = 0;
    // The widest row whose byte count (width × 4) still fits a signed 32-bit stride.
    static constexpr std::int32_t MaxWidth = 536870911;

    Bitmap() noexcept = default;
    // Wraps memory the owner keeps alive; copies nothing. A stride of 0
    // means width × 4.
    Bitmap(PixelSize size, std::int32_t pixelFormat, std::shared_ptr<const std::uint8_t> pixels,
        std::uint64_t byteLength, std::int32_t stride);
    // Takes the vector's bytes; the vector is left empty in every case.
    Bitmap(PixelSize size, std::int32_t pixelFormat, std::vector<std::uint8_t>&& pixels, std::int32_t stride);

    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap() override = default;

    PixelSize GetPixelSize() const noexcept { return m_size; }
    std::int32_t GetPixelFormat() const noexcept { return m_pixelFormat; }
    std::int32_t GetStride() const noexcept { return m_stride; }
    const std::uint8_t* GetPixels() const noexcept { return m_pixels; }
    const std::shared_ptr<const void>& GetPixelOwner() const noexcept { return m_owner; }
    std::uint64_t GetByteLength() const noexcept { return m_byteLength; }
    // Null for an empty bitmap.
    const std::shared_ptr<const void>& GetIdentityToken() const noexcept { return m_token; }

    Size GetSize() const override;
    bool IsEmpty() const override;
    void Draw(DrawingContext& context, const Rect& source, const Rect& destination) const override;
    // A bitmap never changes: the handler is dropped unused.
    Subscription SubscribeChanged(std::function<void(int)> handler) const override;

private:
    PixelSize m_size;
    std::int32_t m_pixelFormat = FormatBgra8888;
    const std::uint8_t* m_pixels = nullptr;
    std::shared_ptr<const void> m_owner;
    std::uint64_t m_byteLength = 0;
    std::int32_t m_stride = 0;
    std::shared_ptr<const void> m_token;
};

// A bilinear copy at another size, tightly packed; nothing when the source
// or the target size cannot give one.
std::optional<Bitmap> ResampleBitmap(const Bitmap& source, PixelSize target);

} // namespace Tovalin
