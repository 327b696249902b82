#pragma once

#include <string_view>

namespace ScrivletUpdate {

// The maker's feed-signing key: ECDSA P-256, X then Y, 32 bytes each. Built in
// rather than read from a setting, so that nothing a user can write decides
// which feeds are trusted. Only the public half exists in this repository.
inline constexpr std::string_view MakerPublicKey =
    "17dc7ab0d63dc2d249c97e754d4936f31f48e8b55f4c6552398c87ca603b3ea6"
    "a9381bab48f25791107a124c2eb0b60a7cdd8ba3adbb6dbb523c7310fd54a411";

static_assert(MakerPublicKey.size() == 128);

} // namespace ScrivletUpdate
