/*
 * Keeps one bit for each source position, set when the item passes the filter, and converts
 * between source positions and filtered indices. Beside the bits lies a table holding, for each
 * block of WordsPerRank words, the number of set bits before it, so a lookup counts bits within a
 * single block. Building, inserting and removing refresh that table themselves, while SetIncluded
 * changes the bit alone and needs a rebuild of the ranks before the next lookup. Bits past the
 * last position are kept at 0, because the counts take whole words.
 */
#include "tovalin/library/items/FilterIndex.h"

#include "tovalin/library/items/IItemsSource.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace Tovalin {

namespace {

std::uint64_t FilterIndexWordCount(std::uint64_t size) noexcept
{
    // Rounds up without adding to size first, which could overflow: 128 gives 2 and 130 gives 3.
    return size / 64 + (size % 64 != 0 ? 1 : 0);
}

std::uint64_t FilterIndexLowMask(unsigned bits) noexcept
{
    // Shifting a 64-bit value by 64 is undefined, so the full word is a case of its own. Three
    // bits give 7.
    return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// Up to 64 bits starting at any bit position; positions past the words read 0.
std::uint64_t FilterIndexReadBits(const std::vector<std::uint64_t>& words, std::uint64_t position, unsigned length) noexcept
{
    const std::uint64_t word = position / 64;
    const unsigned offset = static_cast<unsigned>(position % 64);
    std::uint64_t value = word < words.size() ? words[word] >> offset : 0;
    // The range runs into the next word. At position 60 with length 8, the first word supplies 4
    // bits and the next one is shifted left by 4 to supply the rest.
    if (offset != 0 && offset + length > 64 && word + 1 < words.size())
        value |= words[word + 1] << (64 - offset);
    return value & FilterIndexLowMask(length);
}

void FilterIndexWriteBits(std::vector<std::uint64_t>& words, std::uint64_t position, unsigned length, std::uint64_t value) noexcept
{
    const std::uint64_t word = position / 64;
    const unsigned offset = static_cast<unsigned>(position % 64);
    const std::uint64_t mask = FilterIndexLowMask(length);
    value &= mask;
    // Bits outside the range keep their values. Unlike reading, writing does not check the bounds,
    // so the words must already cover the whole range.
    words[word] = (words[word] & ~(mask << offset)) | (value << offset);
    if (offset != 0 && offset + length > 64) {
        const unsigned spill = 64 - offset;
        words[word + 1] = (words[word + 1] & ~(mask >> spill)) | (value >> spill);
    }
}

// Copies bit ranges a word at a time; source and target are distinct vectors.
void FilterIndexCopyBits(const std::vector<std::uint64_t>& source, std::uint64_t from, std::vector<std::uint64_t>& target,
    std::uint64_t to, std::uint64_t length) noexcept
{
    while (length != 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::uint64_t>(length, 64));
        FilterIndexWriteBits(target, to, chunk, FilterIndexReadBits(source, from, chunk));
        from += chunk;
        to += chunk;
        length -= chunk;
    }
}

// The position of the n-th (from 0) set bit of a word holding more than n.
unsigned FilterIndexNthSetBit(std::uint64_t word, std::uint64_t n) noexcept
{
    // Each step clears the lowest set bit. For binary 10110 and n 1 that leaves 10100, whose
    // lowest set bit is at position 2.
    for (; n != 0; --n)
        word &= word - 1;
    return static_cast<unsigned>(std::countr_zero(word));
}

} // namespace

void FilterIndex::Build(const IItemsSource& source, std::uint64_t count, const ItemsFilter& filter)
{
    m_size = count;
    m_words.assign(FilterIndexWordCount(count), 0);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (filter(source.GetAt(i)))
            m_words[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    RebuildRanks();
}

bool FilterIndex::IsIncluded(std::uint64_t position) const noexcept
{
    // The size is tested first, since a position past the end may have no word at all.
    return position < m_size && ((m_words[position / 64] >> (position % 64)) & 1) != 0;
}

void FilterIndex::SetIncluded(std::uint64_t position, bool included) noexcept
{
    if (position >= m_size)
        return;
    const std::uint64_t bit = std::uint64_t{1} << (position % 64);
    if (included)
        m_words[position / 64] |= bit;
    else
        m_words[position / 64] &= ~bit;
}

void FilterIndex::RebuildRanks() noexcept
{
    RebuildRanksFrom(0);
}

// The ranks of the blocks before the position's block are still right; the
// walk resumes at the last of them that exists.
void FilterIndex::RebuildRanksFrom(std::uint64_t position) noexcept
{
    std::uint64_t block = std::min<std::uint64_t>(position / ItemsPerRank, m_ranks.size());
    // The block does not exist yet, as after an append. With three ranks and a position in block
    // 3, the count resumes at block 2, whose starting rank still holds.
    if (block == m_ranks.size() && block != 0)
        --block;
    std::uint64_t running = block < m_ranks.size() ? m_ranks[block] : 0;
    // Drops the block's own rank too; the loop adds it again if the block still has words. If a
    // removal left none, the loop does not run and running is already the total.
    m_ranks.resize(block);
    for (std::uint64_t word = block * WordsPerRank; word < m_words.size(); ++word) {
        if (word % WordsPerRank == 0)
            m_ranks.push_back(running);
        running += static_cast<std::uint64_t>(std::popcount(m_words[word]));
    }
    m_included = running;
}

std::uint64_t FilterIndex::Rank(std::uint64_t position) const noexcept
{
    // Counts the included positions before the given one, so for an included position it is the
    // inverse of SourceIndexOf. With bits 1, 4 and 5 set, Rank(5) is 2 and SourceIndexOf(2) is 5.
    if (position == 0 || m_included == 0)
        return 0;
    if (position >= m_size)
        return m_included;
    const std::uint64_t lastWord = position / 64;
    std::uint64_t rank = m_ranks[position / ItemsPerRank];
    for (std::uint64_t word = (position / ItemsPerRank) * WordsPerRank; word < lastWord; ++word)
        rank += static_cast<std::uint64_t>(std::popcount(m_words[word]));
    return rank + static_cast<std::uint64_t>(std::popcount(m_words[lastWord] & FilterIndexLowMask(position % 64)));
}

std::uint64_t FilterIndex::SourceIndexOf(std::uint64_t index) const
{
    if (index >= m_included)
        throw std::out_of_range("Filtered item index is out of range.");
    // Finds the last block that starts at or below the index, which skips blocks without included
    // items. With ranks 0, 3, 3, 7 and index 3, the block is 2 and remaining is 0.
    const auto block = std::upper_bound(m_ranks.begin(), m_ranks.end(), index) - m_ranks.begin() - 1;
    std::uint64_t remaining = index - m_ranks[static_cast<std::size_t>(block)];
    const std::uint64_t firstWord = static_cast<std::uint64_t>(block) * WordsPerRank;
    const std::uint64_t endWord = std::min<std::uint64_t>(firstWord + WordsPerRank, m_words.size());
    for (std::uint64_t word = firstWord; word < endWord; ++word) {
        const auto bits = static_cast<std::uint64_t>(std::popcount(m_words[word]));
        if (remaining < bits) {
            const std::uint64_t position = word * 64 + FilterIndexNthSetBit(m_words[word], remaining);
            if (position >= m_size)
                break;
            return position;
        }
        remaining -= bits;
    }
    // Reached when the ranks promise more bits than the words hold, for instance after SetIncluded
    // cleared a bit and the ranks were not rebuilt.
    throw std::logic_error("Filtered item rank index is inconsistent.");
}

void FilterIndex::InsertPositions(std::uint64_t at, std::uint64_t count)
{
    if (count == 0)
        return;
    if (at > m_size)
        throw std::out_of_range("Filtered source insert is out of range.");
    const std::uint64_t oldSize = m_size;
    m_size += count;
    // Appending moves no bits, so the words only grow. Either way the new positions start out
    // excluded.
    if (at == oldSize) {
        ResizeWords();
    } else {
        std::vector<std::uint64_t> shifted(FilterIndexWordCount(m_size), 0);
        FilterIndexCopyBits(m_words, 0, shifted, 0, at);
        // Inserting 2 positions at 3 into 10 moves the bits 3 to 9 to 5 to 11.
        FilterIndexCopyBits(m_words, at, shifted, at + count, oldSize - at);
        m_words = std::move(shifted);
    }
    RebuildRanksFrom(at);
}

void FilterIndex::RemovePositions(std::uint64_t at, std::uint64_t count)
{
    if (count == 0)
        return;
    // The subtraction cannot wrap once at is known to be in range, whereas at + count could
    // overflow.
    if (at > m_size || count > m_size - at)
        throw std::out_of_range("Filtered source remove is out of range.");
    const std::uint64_t oldSize = m_size;
    m_size -= count;
    std::vector<std::uint64_t> shifted(FilterIndexWordCount(m_size), 0);
    FilterIndexCopyBits(m_words, 0, shifted, 0, at);
    // Removing 2 positions at 3 from 10 moves the bits 5 to 9 to 3 to 7.
    FilterIndexCopyBits(m_words, at + count, shifted, at, oldSize - at - count);
    m_words = std::move(shifted);
    RebuildRanksFrom(at);
}

void FilterIndex::ResizeWords()
{
    m_words.resize(FilterIndexWordCount(m_size), 0);
    // A bit left set past the last position would be counted as an item by the ranks.
    if (m_size % 64 != 0 && !m_words.empty())
        m_words.back() &= FilterIndexLowMask(static_cast<unsigned>(m_size % 64));
}

} // namespace Tovalin
