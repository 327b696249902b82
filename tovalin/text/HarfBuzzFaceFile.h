#pragma once

#include <cstdint>
#include <memory>
#include <string>

typedef struct hb_face_t hb_face_t;

namespace Tovalin::Internal {

// A HarfBuzz face shared by its users and destroyed with the last of them.
using SharedHarfBuzzFace = std::shared_ptr<hb_face_t>;

// Loads one face of a font file; empty when the file is missing, unreadable
// or has no such face (HarfBuzz would hand back its empty face instead).
SharedHarfBuzzFace LoadHarfBuzzFace(const std::string& path, std::int32_t faceIndex);

} // namespace Tovalin::Internal
