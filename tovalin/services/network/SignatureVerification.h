#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Tovalin {

using Sha256Digest = std::array<std::uint8_t, 32>;

enum class SignatureCheck : std::int32_t {
    Valid = 0,
    // The key or signature text is not 128 hexadecimal digits, or the key is not a curve point.
    Malformed = 1,
    Mismatch = 2,
    // This machine cannot verify: hashing or the ECDSA provider failed, or memory ran out.
    Unavailable = 3,
};

// False when the system's hash provider fails; the digest is then not to be used.
bool ComputeSha256(const void* data, std::size_t size, Sha256Digest& digest) noexcept;

// Verifies an ECDSA P-256 signature over the SHA-256 digest of the message.
// The public key is X then Y and the signature r then s, each 32 big-endian
// bytes, written as 128 hexadecimal digits of either case.
SignatureCheck VerifyEcdsaP256Signature(std::span<const std::uint8_t> message, std::string_view publicKeyHex,
    std::string_view signatureHex) noexcept;

} // namespace Tovalin
