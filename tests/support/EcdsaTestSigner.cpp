#include "tests/support/EcdsaTestSigner.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace Tovalin::Testing {

namespace {

std::string SignerHex(const unsigned char* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

} // namespace

EcdsaTestSigner::EcdsaTestSigner() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"))
{
    if (m_key == nullptr)
        throw std::runtime_error("Could not make a P-256 test key.");
}

EcdsaTestSigner::~EcdsaTestSigner()
{
    EVP_PKEY_free(m_key);
}

std::string EcdsaTestSigner::PublicKeyHex() const
{
    unsigned char point[65];
    std::size_t length = 0;
    if (!EVP_PKEY_get_octet_string_param(m_key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point), &length)
        || length != sizeof(point))
        throw std::runtime_error("Could not read the test public key.");
    return SignerHex(point + 1, 64);
}

std::string EcdsaTestSigner::SignHex(std::span<const std::uint8_t> message) const
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char der[80];
    std::size_t derLength = sizeof(der);
    const bool signed_ = context != nullptr && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, m_key) == 1
        && EVP_DigestSign(context, der, &derLength, message.data(), message.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!signed_)
        throw std::runtime_error("Could not sign with the test key.");

    const unsigned char* cursor = der;
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength));
    if (signature == nullptr)
        throw std::runtime_error("Could not read the test signature.");
    unsigned char raw[64];
    BN_bn2binpad(ECDSA_SIG_get0_r(signature), raw, 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(signature), raw + 32, 32);
    ECDSA_SIG_free(signature);
    return SignerHex(raw, sizeof(raw));
}

std::string EcdsaTestSigner::SignHex(std::string_view message) const
{
    return SignHex(std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

} // namespace Tovalin::Testing
