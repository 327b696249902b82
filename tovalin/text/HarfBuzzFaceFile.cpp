/*
 * Opens a font file as a HarfBuzz blob and turns one of its faces into a shared pointer, releasing
 * on each failed path what was created before it.
 */
#include "tovalin/text/HarfBuzzFaceFile.h"

#include <hb.h>

namespace Tovalin::Internal {

SharedHarfBuzzFace LoadHarfBuzzFace(const std::string& path, std::int32_t faceIndex)
{
    if (path.empty())
        return {};
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (blob == nullptr)
        return {};
    const unsigned index = faceIndex < 0 ? 0u : static_cast<unsigned>(faceIndex);
    if (index >= hb_face_count(blob)) {
        hb_blob_destroy(blob);
        return {};
    }
    hb_face_t* face = hb_face_create(blob, index);
    // The face holds its own reference to the blob, so this one can go.
    hb_blob_destroy(blob);
    if (face == hb_face_get_empty() || hb_face_get_glyph_count(face) == 0) {
        hb_face_destroy(face);
        return {};
    }
    return SharedHarfBuzzFace(face, hb_face_destroy);
}

} // namespace Tovalin::Internal
