#pragma once

#include "tovalin/controls/GridLength.h"
#include "tovalin/runtime/InlineVector.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Tovalin {

// One row or column for the duration of one layout pass.
struct GridLayoutRecord {
    // Growth of the snapshot store appends records of this default length.
    GridLength Length = GridLength::Star(1.0);
    double Minimum = 0.0;
    double Maximum = std::numeric_limits<double>::infinity();
    // Measure: what the content asks for so far. Arrange: the measured size.
    double MeasuredSize = 0.0;
    // What star resolution gave the record; NaN while a star is unresolved.
    // In arrange, the final size.
    double StarSize = 0.0;
    // Arrange only: where the row or column starts.
    double Offset = 0.0;

    // The minimum wins over a smaller maximum.
    double UpperBound() const noexcept { return std::max(Maximum, Minimum); }
    double Clamp(double value) const noexcept { return std::max(std::min(value, UpperBound()), Minimum); }

    bool IsWeightedStar(bool axisIsFinite) const noexcept
    {
        return axisIsFinite && Length.IsStar() && Length.GetValue() > 0.0;
    }
    // Grown by content like Auto: a star on an infinite axis or of weight 0 is one.
    bool IsAutoLike(bool axisIsFinite) const noexcept
    {
        return Length.IsAuto() || (Length.IsStar() && !IsWeightedStar(axisIsFinite));
    }

    // A single-span child asks for its desired size; pixel records stay fixed.
    void RaiseTo(double desired) noexcept
    {
        if (!Length.IsPixel())
            MeasuredSize = std::max(MeasuredSize, Clamp(desired));
    }
};

// What a child spanning several rows or columns asks of them together.
struct GridSpanRequest {
    std::int32_t start = 0;
    std::int32_t count = 2;
    double size = 0.0;
};

// One request per span, in insertion order; a span asked for twice keeps the larger size.
class GridSpanRequestList {
public:
    void Add(std::int32_t start, std::int32_t count, double size);
    // Keeps the storage: the list is reused group after group.
    void Clear() { m_requests.erase(m_requests.begin(), m_requests.end()); }
    bool IsEmpty() const noexcept { return m_requests.empty(); }
    std::size_t Size() const noexcept { return m_requests.size(); }

    // Narrow spans first, then by their first record.
    void SortForDistribution();

    const GridSpanRequest* begin() const noexcept { return m_requests.begin(); }
    const GridSpanRequest* end() const noexcept { return m_requests.end(); }

private:
    Internal::InlineVector<GridSpanRequest, 8> m_requests;
};

} // namespace Tovalin
