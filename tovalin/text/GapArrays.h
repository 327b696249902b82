#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Tovalin::Internal {

// Room a gap array keeps for what later edits insert: at least this many
// entries, or a sixteenth of the array, so regrowing stays rare.
constexpr std::size_t GapArrayMinimumGap = 4096;

inline std::size_t GapArrayGrownGap(std::size_t needed, std::size_t total) noexcept
{
    return needed + std::max(GapArrayMinimumGap, total / 16);
}

// Bytes with a gap at the place of the last edit, so that edits at one place
// move only what lies between them, never everything after them.
class GapByteArray {
public:
    // count zero bytes, the gap at the end.
    void Reset(std::size_t count)
    {
        m_bytes.assign(count, 0);
        m_gapStart = count;
        m_gapLength = 0;
    }

    std::size_t Size() const noexcept { return m_bytes.size() - m_gapLength; }
    bool IsEmpty() const noexcept { return Size() == 0; }
    std::size_t Capacity() const noexcept { return m_bytes.capacity(); }

    std::uint8_t operator[](std::size_t index) const noexcept { return m_bytes[Physical(index)]; }

    // Writes count bytes of value from index.
    void Fill(std::size_t index, std::size_t count, std::uint8_t value) noexcept
    {
        for (; count > 0 && index < m_gapStart; --count, ++index)
            m_bytes[index] = value;
        std::fill_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(index + m_gapLength), count, value);
    }

    // Copies [index, index + count) to out.
    void CopyOut(std::size_t index, std::size_t count, std::uint8_t* out) const noexcept
    {
        const std::size_t before = index < m_gapStart ? std::min(count, m_gapStart - index) : 0;
        if (before > 0)
            std::memcpy(out, m_bytes.data() + index, before);
        if (count > before)
            std::memcpy(out + before, m_bytes.data() + index + before + m_gapLength, count - before);
    }

    // Makes room for a Splice of removed bytes into count; the bytes stay as they are.
    void Reserve(std::size_t removed, std::size_t count)
    {
        if (m_gapLength + removed < count)
            WidenGap(count - removed);
    }

    // Replaces [at, at + removed) with count bytes of source from sourceAt;
    // after Reserve(removed, count) it allocates nothing.
    void Splice(std::size_t at, std::size_t removed, const GapByteArray& source, std::size_t sourceAt, std::size_t count)
    {
        Reserve(removed, count);
        MoveGapTo(at);
        m_gapLength += removed;
        source.CopyOut(sourceAt, count, m_bytes.data() + m_gapStart);
        m_gapStart += count;
        m_gapLength -= count;
    }

private:
    std::size_t Physical(std::size_t index) const noexcept { return index < m_gapStart ? index : index + m_gapLength; }

    void MoveGapTo(std::size_t at) noexcept
    {
        std::uint8_t* data = m_bytes.data();
        if (at < m_gapStart)
            std::memmove(data + at + m_gapLength, data + at, m_gapStart - at);
        else if (at > m_gapStart)
            std::memmove(data + m_gapStart, data + m_gapStart + m_gapLength, at - m_gapStart);
        m_gapStart = at;
    }

    void WidenGap(std::size_t needed)
    {
        const std::size_t tail = m_bytes.size() - m_gapStart - m_gapLength;
        const std::size_t gap = GapArrayGrownGap(needed, m_bytes.size());
        m_bytes.resize(m_gapStart + gap + tail);
        std::uint8_t* data = m_bytes.data();
        if (tail > 0)
            std::memmove(data + m_gapStart + gap, data + m_gapStart + m_gapLength, tail);
        m_gapLength = gap;
    }

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_gapStart = 0;
    std::size_t m_gapLength = 0;
};

// Entries of 1 or 2 bits with a gap at the place of the last edit, packed
// in 64-bit words.
class GapBitArray {
public:
    explicit GapBitArray(std::size_t width = 1) noexcept
        : m_width(width)
    {
    }

    // count zero entries, the gap at the end.
    void Reset(std::size_t count);

    std::size_t Size() const noexcept { return m_size; }
    // In words.
    std::size_t Capacity() const noexcept { return m_words.capacity(); }

    std::uint64_t Get(std::size_t index) const noexcept;
    void Set(std::size_t index, std::uint64_t value) noexcept;
    // The smallest index above index with a non-zero entry; the caller keeps the last one set.
    std::size_t NextSet(std::size_t index) const noexcept;
    // The largest index below limit (limit > 0) with a non-zero entry; the caller keeps the first one set.
    std::size_t PreviousSet(std::size_t limit) const noexcept;

    // Makes room for a Splice of removed entries into count; the entries stay as they are.
    void Reserve(std::size_t removed, std::size_t count);
    // Replaces [at, at + removed) with count entries of source from sourceAt;
    // after Reserve(removed, count) it allocates nothing.
    void Splice(std::size_t at, std::size_t removed, const GapBitArray& source, std::size_t sourceAt, std::size_t count);

private:
    std::size_t Physical(std::size_t index) const noexcept { return index < m_gapStart ? index : index + m_gapLength; }
    void MoveGapTo(std::size_t at) noexcept;
    void WidenGap(std::size_t needed);

    std::size_t m_width = 1;
    std::vector<std::uint64_t> m_words;
    std::size_t m_size = 0;
    std::size_t m_gapStart = 0;
    // The gap and the unused bits of the last word are entries too, so the
    // physical entry count is m_size + m_gapLength.
    std::size_t m_gapLength = 0;
};

} // namespace Tovalin::Internal
