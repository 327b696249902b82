#include "tovalin/runtime/Utf8Validation.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tovalin {

namespace {

// Length of the sequence a lead byte opens, or 0 for a byte that cannot start one.
std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0; // continuation byte, overlong two-byte lead C0/C1, or beyond U+10FFFF
}

// The second byte's range closes the overlong, surrogate and above-U+10FFFF forms of longer sequences.
bool IsValidUtf8SecondByte(unsigned char lead, unsigned char second)
{
    if (lead == 0xE0)
        return second >= 0xA0 && second <= 0xBF;
    if (lead == 0xED)
        return second >= 0x80 && second <= 0x9F;
    if (lead == 0xF0)
        return second >= 0x90 && second <= 0xBF;
    if (lead == 0xF4)
        return second >= 0x80 && second <= 0x8F;
    return second >= 0x80 && second <= 0xBF;
}

} // namespace

bool IsWellFormedUtf8(std::string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size();) {
        // Long texts are mostly ASCII: skip 32, else eight, such bytes at a time.
        if (i + 32 <= text.size()) {
            std::uint64_t words[4];
            std::memcpy(words, text.data() + i, sizeof words);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) == 0) {
                i += 32;
                continue;
            }
        }
        if (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = Utf8SequenceLength(lead);
        if (length == 0 || i + length > text.size())
            return false;
        if (length > 1 && !IsValidUtf8SecondByte(lead, static_cast<unsigned char>(text[i + 1])))
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            auto continuation = static_cast<unsigned char>(text[i + k]);
            if (continuation < 0x80 || continuation > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

std::size_t Utf8WholeCharacterPrefix(std::string_view text, std::size_t maxBytes) noexcept
{
    if (maxBytes >= text.size())
        return text.size();
    // A character is at most four bytes: the cut moves back over at most
    // three continuation bytes, to the lead byte of the character it splits.
    std::size_t cut = maxBytes;
    for (int step = 0; step < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++step)
        --cut;
    return cut;
}

} // namespace Tovalin
