#pragma once

// A fresh ECDSA P-256 key pair made at run time, signing the way a feed
// publisher would: nothing secret is ever stored with the tests.

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin::Testing {

// Lower-case hexadecimal, two digits a byte.
inline std::string LowerHex(const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

class EcdsaTestSigner {
public:
    EcdsaTestSigner()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"))
    {
        if (m_key == nullptr)
            throw std::runtime_error("P-256 key generation failed");
    }
    ~EcdsaTestSigner() { EVP_PKEY_free(m_key); }
    EcdsaTestSigner(const EcdsaTestSigner&) = delete;
    EcdsaTestSigner& operator=(const EcdsaTestSigner&) = delete;

    // X then Y, 128 hexadecimal digits.
    std::string PublicKeyHex() const
    {
        unsigned char point[65];
        std::size_t length = 0;
        if (EVP_PKEY_get_octet_string_param(m_key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point), &length) != 1
            || length != 65)
            throw std::runtime_error("P-256 public key export failed");
        return LowerHex(point + 1, 64);
    }

    // r then s over the SHA-256 digest of the message, 128 hexadecimal digits.
    std::string SignHex(const void* message, std::size_t size) const
    {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        unsigned char der[80];
        std::size_t derLength = sizeof(der);
        const bool signedOk = context != nullptr
            && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, m_key) == 1
            && EVP_DigestSign(context, der, &derLength, static_cast<const unsigned char*>(message), size) == 1;
        EVP_MD_CTX_free(context);
        if (!signedOk)
            throw std::runtime_error("P-256 signing failed");

        const unsigned char* cursor = der;
        ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength));
        if (signature == nullptr)
            throw std::runtime_error("P-256 signature decoding failed");
        unsigned char raw[64];
        BN_bn2binpad(ECDSA_SIG_get0_r(signature), raw, 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(signature), raw + 32, 32);
        ECDSA_SIG_free(signature);
        return LowerHex(raw, sizeof(raw));
    }

    std::string SignHex(std::string_view message) const { return SignHex(message.data(), message.size()); }
    std::string SignHex(const std::vector<std::uint8_t>& message) const
    {
        return SignHex(message.data(), message.size());
    }

private:
    EVP_PKEY* m_key;
};

} // namespace Tovalin::Testing
