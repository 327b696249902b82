#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Tovalin {

class Bitmap;
struct BitmapDecodeOptions;
struct PixelSize;

// The application's icon in several pixel sizes, validated and sorted once
// (ascending by area, then width, then height) and never changed. Copies
// share the list; a default icon has no representations.
class DesktopIcon {
public:
    static constexpr std::size_t MaxRepresentations = 16;

    DesktopIcon() noexcept = default;
    explicit DesktopIcon(std::vector<std::shared_ptr<Bitmap>> representations);

    // One representation decoded from PNG or JPEG bytes; absent when they do not decode.
    static std::optional<DesktopIcon> FromEncodedImage(
        const std::uint8_t* data, std::size_t size, const BitmapDecodeOptions& options);
    // Any asset that exposes its bytes through Data and Size.
    template <typename EncodedAsset>
    static std::optional<DesktopIcon> FromEncodedImage(const EncodedAsset& asset, const BitmapDecodeOptions& options)
    {
        return FromEncodedImage(reinterpret_cast<const std::uint8_t*>(asset.Data()), asset.Size(), options);
    }

    // The smallest representation at least as large as the request on both
    // sides, else the largest; null without representations. Never scales.
    std::shared_ptr<Bitmap> SelectRepresentation(PixelSize requested) const;
    const std::vector<std::shared_ptr<Bitmap>>& Representations() const noexcept;

private:
    std::shared_ptr<const std::vector<std::shared_ptr<Bitmap>>> m_representations;
};

} // namespace Tovalin
