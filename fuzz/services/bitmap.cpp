// Feeds arbitrary bytes to the PNG and JPEG decoders. Bad input must give no
// bitmap; a bitmap that comes back must fit the limits it was decoded under.
#include "tovalin/services/BitmapDecoding.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small limits keep a hostile header from spending the run on one huge picture.
    Tovalin::BitmapDecodeOptions options;
    options.maxEncodedBytes = 1 << 20;
    options.maxPixels = 1 << 20;
    options.maxDecodedBytes = 4u << 20;
    const auto bitmap = Tovalin::DecodeBitmap(data, size, options);
    if (bitmap) {
        const Tovalin::PixelSize pixels = bitmap->GetPixelSize();
        if (pixels.width <= 0 || pixels.height <= 0
            || static_cast<std::uint64_t>(pixels.width) * static_cast<std::uint64_t>(pixels.height) > options.maxPixels)
            __builtin_trap();
    }
    // A box to fit into takes the resampling path too.
    options.maxWidth = 7;
    options.maxHeight = 5;
    if (const auto fitted = Tovalin::DecodeBitmap(data, size, options)) {
        const Tovalin::PixelSize pixels = fitted->GetPixelSize();
        if (pixels.width > 7 || pixels.height > 5)
            __builtin_trap();
    }
    return 0;
}
