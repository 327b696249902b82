/*
 * Reads the size and orientation of a JPEG, offers reduced sizes and decodes to opaque BGRA, all
 * through libjpeg. Each call builds its own decompressor and error manager over the caller's
 * bytes, so no state passes between calls. A caller that wants a smaller picture asks
 * ScaledJpegSize first and gives that size to DecodeJpeg, which searches for the eighth that
 * produces it.
 */
#include "tovalin/services/imaging/EncodedImageCodecs.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports fatal errors through a callback that must not return; the
// callback jumps back to the setjmp in each entry point. The functions that
// call setjmp hold no objects with destructors, so the jump skips nothing.
namespace Tovalin::Imaging {

namespace {

// The base has to stay the first member: libjpeg hands back a pointer to it, and the callbacks
// cast that pointer to the whole struct.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated;
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

// Replaces libjpeg's own message output, so warnings other than the early end of data leave no
// mark.
void OnJpegMessage(j_common_ptr info, int level)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    // A warning that the data ended early means a partly decoded picture.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        manager->truncated = true;
}

// Has to run before jpeg_create_decompress, which can already report an error through info.err.
// jpeg_std_error fills in every callback, so the two replacements must follow it.
void PrepareErrors(jpeg_decompress_struct& info, JpegErrorManager& errors) noexcept
{
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.emit_message = OnJpegMessage;
    errors.truncated = false;
}

std::int32_t FindJpegOrientation(const jpeg_decompress_struct& info) noexcept
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        // APP1 also carries other payloads such as XMP, so the six-byte Exif prefix is checked and
        // then skipped; the TIFF header starts right behind it.
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6)
            continue;
        if (std::memcmp(marker->data, "Exif\0\0", 6) != 0)
            continue;
        return ReadExifOrientation(marker->data + 6, marker->data_length - 6);
    }
    return 1;
}

unsigned ScaleNumerator(float scale) noexcept
{
    const float eighths = std::ceil(scale * 8.0f);
    if (!(eighths >= 1.0f))
        return 1;
    return eighths >= 8.0f ? 8u : static_cast<unsigned>(eighths);
}

// Adobe CMYK pictures store inverted inks.
void CmykToBgra(const std::uint8_t* cmyk, std::uint8_t* bgra, std::size_t count, bool inverted) noexcept
{
    for (std::size_t i = 0; i < count; ++i) {
        // All four inputs are read before any output is written, which lets DecodeJpeg pass the
        // same row for both.
        unsigned c = cmyk[i * 4];
        unsigned m = cmyk[i * 4 + 1];
        unsigned y = cmyk[i * 4 + 2];
        unsigned k = cmyk[i * 4 + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // The values now measure light rather than ink, so each colour is multiplied by black,
        // with 127 added for rounding: 200 and 128 give (25600 + 127) / 255 = 100.
        bgra[i * 4] = static_cast<std::uint8_t>((y * k + 127) / 255);
        bgra[i * 4 + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        bgra[i * 4 + 2] = static_cast<std::uint8_t>((c * k + 127) / 255);
        bgra[i * 4 + 3] = 255;
    }
}

} // namespace

bool IsJpeg(const std::uint8_t* bytes, std::size_t count) noexcept
{
    return count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool ReadJpegInfo(const std::uint8_t* bytes, std::size_t count, EncodedImageInfo& info) noexcept
{
    jpeg_decompress_struct decoder;
    JpegErrorManager errors;
    PrepareErrors(decoder, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, bytes, static_cast<unsigned long>(count));
    // Markers are discarded unless asked for before the header is read; 0xFFFF is long enough for
    // any whole APP1 segment.
    jpeg_save_markers(&decoder, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&decoder, TRUE);
    const bool fits = decoder.image_width <= 0x7FFFFFFF && decoder.image_height <= 0x7FFFFFFF;
    info.size = PixelSize { static_cast<std::int32_t>(decoder.image_width), static_cast<std::int32_t>(decoder.image_height) };
    info.origin = FindJpegOrientation(decoder);
    jpeg_destroy_decompress(&decoder);
    return fits;
}

PixelSize ScaledJpegSize(const std::uint8_t* bytes, std::size_t count, float scale) noexcept
{
    jpeg_decompress_struct decoder;
    JpegErrorManager errors;
    PrepareErrors(decoder, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decoder);
        return PixelSize {};
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, bytes, static_cast<unsigned long>(count));
    jpeg_read_header(&decoder, TRUE);
    decoder.scale_num = ScaleNumerator(scale);
    decoder.scale_denom = 8;
    jpeg_calc_output_dimensions(&decoder);
    const PixelSize size { static_cast<std::int32_t>(decoder.output_width), static_cast<std::int32_t>(decoder.output_height) };
    jpeg_destroy_decompress(&decoder);
    return size;
}

bool DecodeJpeg(const std::uint8_t* bytes, std::size_t count, PixelSize size, std::uint8_t* pixels) noexcept
{
    jpeg_decompress_struct decoder;
    JpegErrorManager errors;
    PrepareErrors(decoder, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, bytes, static_cast<unsigned long>(count));
    jpeg_read_header(&decoder, TRUE);
    const bool cmyk = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
    const bool inverted = decoder.saw_Adobe_marker;
    decoder.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // The full size or one of the reduced sizes ScaledJpegSize offered.
    decoder.scale_num = 8;
    decoder.scale_denom = 8;
    // Tries the largest scale first and stops at the first match. For a tiny picture several
    // eighths can round to the same size, and the one closest to full wins.
    for (unsigned numerator = 8; numerator >= 1; --numerator) {
        decoder.scale_num = numerator;
        jpeg_calc_output_dimensions(&decoder);
        if (decoder.output_width == static_cast<JDIMENSION>(size.width)
            && decoder.output_height == static_cast<JDIMENSION>(size.height))
            break;
    }
    if (decoder.output_width != static_cast<JDIMENSION>(size.width)
        || decoder.output_height != static_cast<JDIMENSION>(size.height)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_start_decompress(&decoder);
    const std::size_t rowBytes = std::size_t(size.width) * 4;
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = pixels + std::size_t { decoder.output_scanline } * rowBytes;
        if (jpeg_read_scanlines(&decoder, &row, 1) != 1)
            break;
        // CMYK comes out four bytes a pixel too; convert the row in place.
        if (cmyk)
            CmykToBgra(row, row, std::size_t(size.width), inverted);
    }
    // jpeg_finish_decompress raises a fatal error when scanlines are left unread, so an incomplete
    // picture goes straight to destroy. Finishing reads on to the end marker and can still set
    // truncated, hence the second test in the return.
    const bool complete = decoder.output_scanline == decoder.output_height && !errors.truncated;
    if (complete)
        jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return complete && !errors.truncated;
}

} // namespace Tovalin::Imaging
