/*
 * Finds the orientation entry in a block of TIFF-structured Exif data and returns its value, 1 to
 * 8. The JPEG and PNG readers both hand their Exif payload here. Reads after the byte-order mark
 * go through a bounds-checked reader that knows the byte order, so malformed or short data ends in
 * the default of 1 instead of an error.
 */
#include "tovalin/services/imaging/EncodedImageCodecs.h"

namespace Tovalin::Imaging {

namespace {

constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;

class TiffReader {
public:
    TiffReader(const std::uint8_t* data, std::size_t count, bool bigEndian) noexcept
        : m_data(data), m_count(count), m_bigEndian(bigEndian)
    {
    }

    bool Read16(std::size_t offset, std::uint16_t& value) const noexcept
    {
        // Subtracting after the first test cannot wrap, whereas offset + 2 could for a huge
        // offset.
        if (offset > m_count || m_count - offset < 2)
            return false;
        const std::uint8_t* p = m_data + offset;
        value = m_bigEndian ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
        return true;
    }

    bool Read32(std::size_t offset, std::uint32_t& value) const noexcept
    {
        std::uint16_t first = 0;
        std::uint16_t second = 0;
        if (!Read16(offset, first) || !Read16(offset + 2, second))
            return false;
        value = m_bigEndian ? (std::uint32_t { first } << 16 | second) : (std::uint32_t { second } << 16 | first);
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_count;
    bool m_bigEndian;
};

} // namespace

std::int32_t ReadExifOrientation(const std::uint8_t* tiff, std::size_t count) noexcept
{
    if (tiff == nullptr || count < 8)
        return 1;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return 1;
    const TiffReader reader(tiff, count, bigEndian);
    std::uint16_t magic = 0;
    std::uint32_t directory = 0;
    std::uint16_t entries = 0;
    if (!reader.Read16(2, magic) || magic != 42 || !reader.Read32(4, directory) || !reader.Read16(directory, entries))
        return 1;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // A directory is a two-byte entry count followed by 12-byte entries: tag at 0, type at 2,
        // value at 8. With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22.
        const std::size_t entry = std::size_t { directory } + 2 + std::size_t { i } * 12;
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint16_t value = 0;
        if (!reader.Read16(entry, tag) || !reader.Read16(entry + 2, type) || !reader.Read16(entry + 8, value))
            return 1;
        if (tag != OrientationTag)
            continue;
        // A short sits in the first two bytes of the value field in either byte order, so the
        // Read16 at entry + 8 is enough.
        return type == ShortType && value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

} // namespace Tovalin::Imaging
