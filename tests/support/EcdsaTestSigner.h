#pragma once

// A fresh ECDSA P-256 key pair made with OpenSSL when the test runs, signing
// the way a publisher would: the public key as X then Y and signatures as r
// then s, each 32 big-endian bytes in lower-case hexadecimal. No key is ever
// kept in the repository.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

using EVP_PKEY = struct evp_pkey_st;

namespace Tovalin::Testing {

class EcdsaTestSigner {
public:
    EcdsaTestSigner();
    ~EcdsaTestSigner();
    EcdsaTestSigner(const EcdsaTestSigner&) = delete;
    EcdsaTestSigner& operator=(const EcdsaTestSigner&) = delete;

    // 128 hexadecimal digits.
    std::string PublicKeyHex() const;

    // 128 hexadecimal digits over the SHA-256 of the message.
    std::string SignHex(std::span<const std::uint8_t> message) const;
    std::string SignHex(std::string_view message) const;

private:
    EVP_PKEY* m_key;
};

} // namespace Tovalin::Testing
