/*
 * Sizes grid rows and columns along one axis, with the same code for both. ResolveStarSizes shares
 * the available space among weighted stars and writes StarSize. DistributeSpanRequests raises
 * MeasuredSize until the records under a spanning child cover its request, reading the star shares
 * from a separate reference list. Requests are gathered through Add, which keeps one per span, and
 * are sorted before they are distributed.
 */
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/PanelValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tovalin {

namespace {

using Internal::Infinity;

// Needs and size differences up to this are treated as zero, so rounding residue cannot keep the
// growth loop running.
constexpr double Tolerance = 1e-9;

enum class GrowthPhase {
    // Stars first grow into the share they would get anyway.
    StarsToTheirShare,
    StarsToTheirMaximum,
    AutoLikeToTheirMaximum,
};

bool IsEligible(GrowthPhase phase, const GridLayoutRecord& record, bool axisIsFinite) noexcept
{
    if (phase == GrowthPhase::AutoLikeToTheirMaximum)
        return record.IsAutoLike(axisIsFinite);
    return record.IsWeightedStar(axisIsFinite);
}

// In the first phase a star may grow to its reference share but not past its maximum: with a
// measured size of 20, a share of 80 and a maximum of 60, the cap is 60. The inner max keeps a
// share below the measured size from lowering the cap under it.
double GrowthCap(GrowthPhase phase, const GridLayoutRecord& record, const GridLayoutRecord& reference) noexcept
{
    if (phase == GrowthPhase::StarsToTheirShare)
        return std::min(record.Maximum, std::max(record.MeasuredSize, reference.StarSize));
    return record.Maximum;
}

// Level filling: the lowest eligible records rise together until they reach
// the next level or a cap. Returns the need left over.
double GrowSpan(std::span<GridLayoutRecord> span, std::span<const GridLayoutRecord> reference, GrowthPhase phase,
    bool axisIsFinite, double need) noexcept
{
    const auto cap = [&](std::size_t index) { return GrowthCap(phase, span[index], reference[index]); };
    const auto isGrowable = [&](std::size_t index) {
        return IsEligible(phase, span[index], axisIsFinite) && span[index].MeasuredSize + Tolerance < cap(index);
    };

    // Sizes 10, 30 and 50 without caps and a need of 50: the first round lifts 10 to 30 and leaves
    // 30, the second lifts both 30s by 15, giving 45, 45 and 50.
    while (need > Tolerance) {
        double lowest = Infinity;
        bool anyGrowable = false;
        for (std::size_t index = 0; index < span.size(); ++index) {
            if (!isGrowable(index))
                continue;
            anyGrowable = true;
            lowest = std::min(lowest, span[index].MeasuredSize);
        }
        if (!anyGrowable)
            return need;

        // The second scan counts the records at the lowest level and finds the nearest stop, which
        // is either a cap of one of them or the next higher level.
        std::size_t atLowest = 0;
        double limit = Infinity;
        for (std::size_t index = 0; index < span.size(); ++index) {
            if (!isGrowable(index))
                continue;
            const double size = span[index].MeasuredSize;
            if (std::abs(size - lowest) <= Tolerance) {
                ++atLowest;
                limit = std::min(limit, cap(index));
            } else if (size > lowest + Tolerance) {
                limit = std::min(limit, size);
            }
        }

        // With no cap and no higher level there is no stop, so the need alone decides the
        // increment.
        const double step = std::isfinite(limit) ? std::max(limit - lowest, 0.0) : Infinity;
        const double increment = std::min(need / static_cast<double>(atLowest), step);
        // Without this return, and the one after the growth loop, a round that makes no real
        // progress would repeat forever.
        if (increment <= Tolerance)
            return need;

        double grown = 0.0;
        for (std::size_t index = 0; index < span.size(); ++index) {
            GridLayoutRecord& record = span[index];
            // The test is against the level found before this loop, so a record already raised in
            // this round is not raised again.
            if (!IsEligible(phase, record, axisIsFinite) || std::abs(record.MeasuredSize - lowest) > Tolerance)
                continue;
            // Never lower a record: one whose minimum exceeds its maximum sits above its cap.
            const double grownSize = std::max(record.MeasuredSize, std::min(record.MeasuredSize + increment, cap(index)));
            grown += grownSize - record.MeasuredSize;
            record.MeasuredSize = grownSize;
        }
        if (grown <= Tolerance)
            return need;
        need -= grown;
    }
    return need;
}

void DistributeSpanRequest(std::span<GridLayoutRecord> records, std::span<const GridLayoutRecord> reference,
    const GridSpanRequest& request, double spacing, bool axisIsFinite) noexcept
{
    const auto start = static_cast<std::size_t>(request.start);
    const auto count = static_cast<std::size_t>(request.count);
    const std::span<GridLayoutRecord> span = records.subspan(start, count);
    const std::span<const GridLayoutRecord> referenceSpan = reference.subspan(start, count);

    // The gaps inside the span already cover part of the request: 100 over three records with
    // spacing 5 leaves 90 for the records themselves.
    double need = std::max(request.size - static_cast<double>(request.count - 1) * spacing, 0.0);
    for (const GridLayoutRecord& record : span)
        need -= record.MeasuredSize;
    if (need <= Tolerance)
        return;

    // Each phase receives only what the previous one could not place, so auto-like records grow
    // only after the stars have reached their maximum.
    for (const GrowthPhase phase :
        { GrowthPhase::StarsToTheirShare, GrowthPhase::StarsToTheirMaximum, GrowthPhase::AutoLikeToTheirMaximum }) {
        need = GrowSpan(span, referenceSpan, phase, axisIsFinite, need);
        if (need <= Tolerance)
            return;
    }
    // What is left over does not fit: the span's content is larger than its records may become.
}

double NormalisedWeight(const GridLayoutRecord& record, double maxWeight) noexcept
{
    return record.Length.GetValue() / maxWeight;
}

// NaN in StarSize marks a star whose size is still open; ResolveStarSizes sets it and replaces it
// before returning.
bool IsUnresolvedStar(const GridLayoutRecord& record) noexcept
{
    return std::isnan(record.StarSize);
}

} // namespace

// On a finite axis stars count with their resolved share, so ResolveStarSizes must have run on
// these records first. Spacing between the records is not part of the sum.
double Grid::SpanAvailableSize(std::span<const GridLayoutRecord> records, std::int32_t start, std::int32_t count,
    bool axisIsFinite) noexcept
{
    double size = 0.0;
    for (std::int32_t index = start; index < start + count; ++index) {
        const GridLayoutRecord& record = records[static_cast<std::size_t>(index)];
        size += axisIsFinite && record.Length.IsStar() ? record.StarSize : record.MeasuredSize;
    }
    return size;
}

void Grid::DistributeSpanRequests(std::span<GridLayoutRecord> records, std::span<const GridLayoutRecord> reference,
    GridSpanRequestList& requests, double spacing, bool axisIsFinite)
{
    // Narrow spans go first, so a wider span sees the growth they caused and asks only for what is
    // still missing.
    requests.SortForDistribution();
    for (const GridSpanRequest& request : requests)
        DistributeSpanRequest(records, reference, request, spacing, axisIsFinite);
}

// With 300 available and stars of weight 1 and 3, the shares are 75 and 225. If the first has a
// minimum of 100, it is fixed there, 200 remains, and the second gets all of it.
void Grid::ResolveStarSizes(std::span<GridLayoutRecord> records, double available) noexcept
{
    // Weights are normalised so that only their ratios matter and large ones cannot overflow.
    double maxWeight = 0.0;
    for (const GridLayoutRecord& record : records) {
        if (record.Length.IsStar())
            maxWeight = std::max(maxWeight, record.Length.GetValue());
    }

    double used = 0.0;
    double totalWeight = 0.0;
    for (GridLayoutRecord& record : records) {
        if (record.Length.IsPixel()) {
            record.StarSize = record.Clamp(record.Length.GetValue());
            used += record.StarSize;
        } else if (record.Length.IsStar() && record.Length.GetValue() > 0.0) {
            record.StarSize = std::numeric_limits<double>::quiet_NaN();
            totalWeight += NormalisedWeight(record, maxWeight);
        } else {
            // Auto records and stars of weight zero keep their measured size within their limits
            // and take no part in the sharing.
            record.StarSize = record.Clamp(record.MeasuredSize);
            used += record.StarSize;
        }
    }

    // On an infinite axis there is nothing to share, so weighted stars end at their minimum or at
    // zero, within their limits.
    double remaining = std::isfinite(available) ? std::max(available - used, 0.0) : 0.0;
    double perStar = 0.0;
    for (;;) {
        perStar = totalWeight > 0.0 ? std::max(remaining, 0.0) / totalWeight : 0.0;

        // Stars whose share falls below their minimum take the minimum, and the
        // share of the others is worked out again without them.
        bool fixedAny = false;
        for (GridLayoutRecord& record : records) {
            if (!IsUnresolvedStar(record))
                continue;
            const double weight = NormalisedWeight(record, maxWeight);
            // A tiny weight can become zero when divided by a very large one; such a star has no
            // share and takes its minimum.
            if (weight == 0.0 || weight * perStar < record.Minimum) {
                record.StarSize = record.Minimum;
                remaining -= record.Minimum;
                totalWeight -= weight;
                fixedAny = true;
            }
        }
        // Maximums are tested only once no minimum is violated, since fixing a minimum shrinks the
        // other shares. A repeat follows only after at least one star was fixed, so the loop ends.
        if (fixedAny)
            continue;

        for (GridLayoutRecord& record : records) {
            if (!IsUnresolvedStar(record))
                continue;
            const double weight = NormalisedWeight(record, maxWeight);
            if (record.UpperBound() < weight * perStar) {
                record.StarSize = record.UpperBound();
                remaining -= record.UpperBound();
                totalWeight -= weight;
                fixedAny = true;
            }
        }
        if (!fixedAny)
            break;
    }

    for (GridLayoutRecord& record : records) {
        if (IsUnresolvedStar(record))
            record.StarSize = record.Clamp(NormalisedWeight(record, maxWeight) * perStar);
    }
}

// Requests for the same span collapse to the largest, as satisfying that one satisfies the others.
void GridSpanRequestList::Add(std::int32_t start, std::int32_t count, double size)
{
    for (GridSpanRequest& request : m_requests) {
        if (request.start == start && request.count == count) {
            request.size = std::max(request.size, size);
            return;
        }
    }
    m_requests.push_back(GridSpanRequest { start, count, size });
}

void GridSpanRequestList::SortForDistribution()
{
    // No two requests share both start and count when they come through Add, so this order is
    // total and the result does not depend on the order of adding.
    std::sort(m_requests.begin(), m_requests.end(), [](const GridSpanRequest& left, const GridSpanRequest& right) {
        return left.count != right.count ? left.count < right.count : left.start < right.start;
    });
}

} // namespace Tovalin
