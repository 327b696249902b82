/*
 * Packs small entries into 64-bit words around a movable gap, so that an edit shifts only what
 * lies between the old and the new place. The free functions work on bit positions, while the
 * class counts in entries and multiplies by m_width. Splice makes room, moves the gap to the edit,
 * lets it swallow the removed entries and fills its front with the new ones. Bits inside the gap
 * are stale, so searches have to skip it.
 */
#include "tovalin/text/GapArrays.h"

#include <bit>
#include <limits>

namespace Tovalin::Internal {
namespace {

constexpr std::size_t GapNoEntry = std::numeric_limits<std::size_t>::max();

// count (1 to 64) bits of bits from start, in the low bits of the result.
std::uint64_t GapReadBits(const std::vector<std::uint64_t>& bits, std::size_t start, std::size_t count) noexcept
{
    const std::size_t word = start / 64;
    const unsigned shift = static_cast<unsigned>(start % 64);
    std::uint64_t value = bits[word] >> shift;
    // The next word is read only when the range crosses into it, so a range ending with the array
    // stays inside. From bit 60, 8 bits take 4 from this word and 4 from the next.
    if (shift != 0 && shift + count > 64)
        value |= bits[word + 1] << (64 - shift);
    // Shifting by 64 is undefined, so a full word skips the mask.
    return count >= 64 ? value : value & ((std::uint64_t(1) << count) - 1);
}

// Sets count (1 to 64) bits of bits from start to the low bits of value.
void GapWriteBits(std::vector<std::uint64_t>& bits, std::size_t start, std::size_t count, std::uint64_t value) noexcept
{
    const std::uint64_t mask = count >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
    value &= mask;
    const std::size_t word = start / 64;
    const unsigned shift = static_cast<unsigned>(start % 64);
    // Bits shifted out at the top here are the ones the next word takes below; neighbours outside
    // the range keep their values.
    bits[word] = (bits[word] & ~(mask << shift)) | (value << shift);
    if (shift != 0 && shift + count > 64)
        bits[word + 1] = (bits[word + 1] & ~(mask >> (64 - shift))) | (value >> (64 - shift));
}

// The 64 bits from start; the caller keeps them inside the array.
std::uint64_t GapWordAt(const std::vector<std::uint64_t>& bits, std::size_t start) noexcept
{
    const std::size_t word = start / 64;
    const unsigned shift = static_cast<unsigned>(start % 64);
    // An aligned start must not touch the next word, which may not exist, nor shift by 64.
    return shift == 0 ? bits[word] : (bits[word] >> shift) | (bits[word + 1] << (64 - shift));
}

// Moves count bits from one place of bits to another, overlapping or not,
// whole destination words at a time.
void GapMoveBits(std::vector<std::uint64_t>& bits, std::size_t from, std::size_t to, std::size_t count) noexcept
{
    if (from == to || count == 0)
        return;
    // The head brings the destination to a word boundary: for to = 70 it is 58 bits, and the loop
    // then writes whole words from bit 128.
    if (to < from) {
        // Forwards: every word read lies at or after the word written.
        const std::size_t head = std::min(count, (64 - to % 64) % 64);
        if (head > 0)
            GapWriteBits(bits, to, head, GapReadBits(bits, from, head));
        std::size_t done = head;
        for (; count - done >= 64; done += 64)
            bits[(to + done) / 64] = GapWordAt(bits, from + done);
        if (done < count)
            GapWriteBits(bits, to + done, count - done, GapReadBits(bits, from + done, count - done));
        return;
    }
    // Backwards: every word read lies at or before the word written.
    const std::size_t tail = std::min(count, (to + count) % 64);
    std::size_t left = count;
    if (tail > 0) {
        left -= tail;
        GapWriteBits(bits, to + left, tail, GapReadBits(bits, from + left, tail));
    }
    for (; left >= 64; left -= 64)
        bits[(to + left - 64) / 64] = GapWordAt(bits, from + left - 64);
    if (left > 0)
        GapWriteBits(bits, to, left, GapReadBits(bits, from, left));
}

// The first set bit in [from, to), or to.
std::size_t GapFirstSetBit(const std::vector<std::uint64_t>& bits, std::size_t from, std::size_t to) noexcept
{
    if (from >= to)
        return to;
    std::size_t word = from / 64;
    std::uint64_t value = bits[word] & (~std::uint64_t(0) << (from % 64));
    while (value == 0) {
        // Checked before the read, since to may be the end of the array.
        if (++word * 64 >= to)
            return to;
        value = bits[word];
    }
    // The last word may hold set bits at or after to; the minimum turns those into not found.
    return std::min(word * 64 + static_cast<std::size_t>(std::countr_zero(value)), to);
}

// The last set bit in [from, to), or GapNoEntry.
std::size_t GapLastSetBit(const std::vector<std::uint64_t>& bits, std::size_t from, std::size_t to) noexcept
{
    if (from >= to)
        return GapNoEntry;
    const std::size_t last = to - 1;
    std::size_t word = last / 64;
    std::uint64_t value = bits[word] & (~std::uint64_t(0) >> (63 - last % 64));
    while (value == 0) {
        if (word * 64 <= from)
            return GapNoEntry;
        value = bits[--word];
    }
    const std::size_t found = word * 64 + 63 - static_cast<std::size_t>(std::countl_zero(value));
    // The lowest word may hold a set bit before from, which does not count.
    return found >= from ? found : GapNoEntry;
}

} // namespace

void GapBitArray::Reset(std::size_t count)
{
    // The spare places of the last word become the gap: 10 entries of 2 bits fill one word of 32
    // places and leave a gap of 22.
    m_words.assign((count * m_width + 63) / 64, 0);
    m_size = count;
    m_gapStart = count;
    m_gapLength = m_words.size() * 64 / m_width - count;
}

std::uint64_t GapBitArray::Get(std::size_t index) const noexcept
{
    const std::size_t bit = Physical(index) * m_width;
    // A width of 1 or 2 divides 64, so an entry never straddles two words.
    return (m_words[bit / 64] >> (bit % 64)) & ((std::uint64_t(1) << m_width) - 1);
}

void GapBitArray::Set(std::size_t index, std::uint64_t value) noexcept
{
    const std::size_t bit = Physical(index) * m_width;
    const std::uint64_t mask = ((std::uint64_t(1) << m_width) - 1) << (bit % 64);
    std::uint64_t& word = m_words[bit / 64];
    word = (word & ~mask) | ((value << (bit % 64)) & mask);
}

std::size_t GapBitArray::NextSet(std::size_t index) const noexcept
{
    // The entry index is used directly as a bit position, here and in PreviousSet, which holds for
    // width 1. The part before the gap is searched first, then the part after it.
    std::size_t from = index + 1;
    if (from < m_gapStart) {
        const std::size_t found = GapFirstSetBit(m_words, from, m_gapStart);
        if (found < m_gapStart)
            return found;
        from = m_gapStart;
    }
    // With 20 entries and a gap of 44 at 10, index 12 starts at bit 57, and a hit at bit 60
    // returns 16. Without a hit the result is m_size.
    return GapFirstSetBit(m_words, from + m_gapLength, m_size + m_gapLength) - m_gapLength;
}

std::size_t GapBitArray::PreviousSet(std::size_t limit) const noexcept
{
    if (limit > m_gapStart) {
        const std::size_t found = GapLastSetBit(m_words, m_gapStart + m_gapLength, limit + m_gapLength);
        if (found != GapNoEntry)
            return found - m_gapLength;
        limit = m_gapStart;
    }
    const std::size_t found = GapLastSetBit(m_words, 0, limit);
    // No hit also gives 0, which is why the first entry has to be set.
    return found != GapNoEntry ? found : 0;
}

void GapBitArray::MoveGapTo(std::size_t at) noexcept
{
    // The entries between the two places jump across the gap; the size and the order of entries
    // stay the same.
    if (at < m_gapStart)
        GapMoveBits(m_words, at * m_width, (at + m_gapLength) * m_width, (m_gapStart - at) * m_width);
    else if (at > m_gapStart)
        GapMoveBits(m_words, (m_gapStart + m_gapLength) * m_width, m_gapStart * m_width, (at - m_gapStart) * m_width);
    m_gapStart = at;
}

void GapBitArray::WidenGap(std::size_t needed)
{
    const std::size_t perWord = 64 / m_width;
    const std::size_t total = m_size + m_gapLength;
    const std::size_t tail = total - m_gapStart - m_gapLength;
    // Rounding up to words can only enlarge the gap: 64 one-bit entries without a gap and needed =
    // 10 ask for 4170 places, get 66 words, and end with a gap of 4160.
    const std::size_t words = (m_gapStart + GapArrayGrownGap(needed, total) + tail + perWord - 1) / perWord;
    m_words.resize(words, 0);
    const std::size_t gap = words * perWord - m_gapStart - tail;
    // The tail moves only after the resize, as its new place may lie past the old end, and before
    // m_gapLength changes, as its old place depends on it.
    GapMoveBits(m_words, (m_gapStart + m_gapLength) * m_width, (m_gapStart + gap) * m_width, tail * m_width);
    m_gapLength = gap;
}

void GapBitArray::Reserve(std::size_t removed, std::size_t count)
{
    // Removed entries count as room: a gap of 3 with 5 removed takes 7 new ones without growing.
    // The test also keeps count - removed from wrapping.
    if (m_gapLength + removed < count)
        WidenGap(count - removed);
}

void GapBitArray::Splice(std::size_t at, std::size_t removed, const GapBitArray& source, std::size_t sourceAt, std::size_t count)
{
    // The only step that can allocate comes first, so a failure leaves the entries as they were.
    Reserve(removed, count);
    MoveGapTo(at);
    // With the gap at the edit, the removed entries directly follow it, so lengthening it drops
    // them without a move.
    m_gapLength += removed;
    m_size -= removed;
    const std::size_t perWord = 64 / m_width;
    for (std::size_t done = 0; done < count;) {
        const std::size_t from = sourceAt + done;
        std::size_t take = std::min(perWord, count - done);
        // A chunk ends at the source's gap, so that it is one unbroken bit range. source has to be
        // another array of the same width, since this one's gap has already moved.
        if (from < source.m_gapStart)
            take = std::min(take, source.m_gapStart - from);
        const std::uint64_t bits = GapReadBits(source.m_words, source.Physical(from) * m_width, take * m_width);
        GapWriteBits(m_words, (m_gapStart + done) * m_width, take * m_width, bits);
        done += take;
    }
    m_gapStart += count;
    m_gapLength -= count;
    m_size += count;
}

} // namespace Tovalin::Internal
