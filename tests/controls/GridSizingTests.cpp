/*
 * Tests the arithmetic behind Grid's layout directly on lists of GridLayoutRecord, without a grid
 * or children. Tables of plain values are turned into records, one of Grid's static functions or a
 * record's own method works on them, and the resulting sizes are compared. Star resolution writes
 * its result to StarSize, while span requests and single children raise MeasuredSize, so the tests
 * read different fields depending on the step.
 */
#include "tovalin/controls/Grid.h"
#include "tests/controls/GridTestSupport.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace Tovalin {
namespace {

// The tables fill these fields by position, and values left out keep their defaults: { Star(1), 0,
// 80 } sets a minimum of 80 and leaves the maximum infinite. Reordering the fields would change
// the meaning of the tables without a compile error.
struct RecordValues {
    GridLength length;
    double measured = 0.0;
    double minimum = 0.0;
    double maximum = kInfinity;
    double starSize = 0.0;
};

std::vector<GridLayoutRecord> MakeRecords(const std::vector<RecordValues>& rows)
{
    std::vector<GridLayoutRecord> records;
    for (const RecordValues& row : rows) {
        // The reference is good only until the next emplace_back, which may move the records, so
        // it is not kept beyond one turn of the loop.
        GridLayoutRecord& record = records.emplace_back();
        record.Length = row.length;
        record.MeasuredSize = row.measured;
        record.Minimum = row.minimum;
        record.Maximum = row.maximum;
        record.StarSize = row.starSize;
    }
    return records;
}

using Testing::kAuto;
using Testing::Pixel;
using Testing::Star;

TEST(GridSizing, ResolvesStarsWithinTheirLimits)
{
    struct Case {
        const char* name;
        std::vector<RecordValues> records;
        double available;
        std::vector<double> expected;
    };
    // Limits decide which stars are fixed before the rest is shared. Two equal stars in 100 would
    // get 50 each; a minimum of 80 fixes the first and leaves 20, while a maximum of 30 fixes it
    // and leaves 70. Where pixel and Auto records already take 130 of 100, the star falls back to
    // its minimum of 5.
    const Case cases[] = {
        { "weights share the space", { { Star(1) }, { Star(2) }, { Star(1) } }, 400, { 100, 200, 100 } },
        { "a minimum is fixed first", { { Star(1), 0, 80 }, { Star(1) } }, 100, { 80, 20 } },
        { "a maximum is fixed next", { { Star(1), 0, 0, 30 }, { Star(1) } }, 100, { 30, 70 } },
        { "only the weight ratio counts", { { Star(1e6) }, { Star(3e6) } }, 400, { 100, 300 } },
        { "weight 0 resolves like auto", { { Star(0), 25 }, { Star(1), 60 } }, 100, { 25, 75 } },
        { "infinite space leaves stars their minimum", { { Star(1), 0, 10 }, { Star(2) } }, kInfinity, { 10, 0 } },
        { "nothing is left for the stars", { { Pixel(80) }, { kAuto, 50 }, { Star(1), 0, 5 } }, 100, { 80, 50, 5 } },
        { "the minimum wins over a smaller maximum", { { Pixel(100), 0, 50, 20 }, { kAuto, 70, 50, 20 } }, 500,
            { 50, 50 } },
        { "auto keeps its measured size", { { kAuto, 50 }, { Star(1) }, { Star(2) } }, 300, { 50, 250.0 / 3, 500.0 / 3 } },
        { "a star minimum above the space overflows it", { { Star(1), 0, 200 } }, 150, { 200 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GridLayoutRecord> records = MakeRecords(c.records);
        // Pixel and Auto records get a StarSize too, namely their own size within their limits, so
        // the expected lists cover every record.
        Grid::ResolveStarSizes(records, c.available);
        // A wrong count ends the whole test here, which keeps the loop below from indexing past
        // the expected values.
        ASSERT_EQ(records.size(), c.expected.size());
        for (std::size_t index = 0; index < records.size(); ++index)
            EXPECT_NEAR(records[index].StarSize, c.expected[index], 1e-9) << "record " << index;
    }
}

TEST(GridSizing, SpanAvailableSizeReadsStarSizesOnlyOnAFiniteAxis)
{
    const std::vector<GridLayoutRecord> records
        = MakeRecords({ { Star(1), 10, 0, kInfinity, 30 }, { kAuto, 20, 0, kInfinity, 99 }, { Pixel(5), 5 } });
    // On a finite axis the star counts with its StarSize of 30, but the Auto record still counts
    // with its measured 20 and not with 99: 30 + 20 + 5 = 55. On an infinite axis the star's
    // measured 10 is used, giving 35.
    EXPECT_EQ(Grid::SpanAvailableSize(records, 0, 3, true), 55.0);
    EXPECT_EQ(Grid::SpanAvailableSize(records, 0, 3, false), 35.0);
    EXPECT_EQ(Grid::SpanAvailableSize(records, 1, 1, true), 20.0);
    // An empty span has no size.
    EXPECT_EQ(Grid::SpanAvailableSize(records, 1, 0, true), 0.0);
}

TEST(GridSizing, SingleSpanChildRaisesAllButPixelRecordsWithinTheirLimits)
{
    std::vector<GridLayoutRecord> records
        = MakeRecords({ { Pixel(30), 30 }, { kAuto, 10, 0, 40 }, { Star(1), 50 }, { kAuto, 60, 60, 20 } });
    for (GridLayoutRecord& record : records)
        record.RaiseTo(45.0);
    EXPECT_EQ(records[0].MeasuredSize, 30.0);
    EXPECT_EQ(records[1].MeasuredSize, 40.0);
    EXPECT_EQ(records[2].MeasuredSize, 50.0);
    EXPECT_EQ(records[3].MeasuredSize, 60.0);
}

TEST(GridSizing, DistributesSpanRequestsByLevelFillingStarsFirst)
{
    struct Request {
        std::int32_t start;
        std::int32_t count;
        double size;
    };
    struct Case {
        const char* name;
        std::vector<RecordValues> records;
        std::vector<Request> requests;
        double spacing;
        bool finite;
        std::vector<double> expected;
    };
    // The spacing inside a span is taken off first: 150 - 10 leaves 140, so 40 and 20 become 70
    // each. For the stars with shares of 10 and 40, a request of 60 fills both shares, which makes
    // 50, and the last 10 raises the lower star to 20. With narrow spans first, the span of two
    // brings its records to 50 each, which already covers the wider request of 90; the reverse
    // order would have left 30 in the first record.
    const Case cases[] = {
        { "lowest level rises first", { { kAuto, 40 }, { kAuto, 20 } }, { { 0, 2, 150 } }, 10, true, { 70, 70 } },
        { "pixel records never grow", { { Pixel(30), 30 }, { kAuto } }, { { 0, 2, 100 } }, 0, true, { 30, 70 } },
        { "a pixel-only span is dropped", { { Pixel(30), 30 }, { Pixel(20), 20 } }, { { 0, 2, 100 } }, 0, true,
            { 30, 20 } },
        { "a met request grows nothing", { { kAuto, 40 }, { kAuto, 20 } }, { { 0, 2, 60 } }, 0, true, { 40, 20 } },
        { "stars grow into their share", { { Star(1), 0, 0, 60, 40 }, { kAuto } }, { { 0, 2, 30 } }, 0, true,
            { 30, 0 } },
        // Each star first stops at its own share, so the star with the
        // smaller share takes only what is left after both shares are full.
        { "each star stops at its share first", { { Star(1), 0, 0, kInfinity, 10 }, { Star(1), 0, 0, kInfinity, 40 } },
            { { 0, 2, 60 } }, 0, true, { 20, 40 } },
        { "then stars grow to their maximum", { { Star(1), 0, 0, 60, 40 }, { kAuto } }, { { 0, 2, 50 } }, 0, true,
            { 50, 0 } },
        { "and only then auto records", { { Star(1), 0, 0, 60, 40 }, { kAuto } }, { { 0, 2, 100 } }, 0, true,
            { 60, 40 } },
        { "stars on an infinite axis are auto-like", { { Star(1), 0, 0, kInfinity, 40 }, { kAuto } }, { { 0, 2, 100 } },
            0, false, { 50, 50 } },
        { "narrow spans are met first", { { kAuto }, { kAuto }, { kAuto } }, { { 0, 3, 90 }, { 1, 2, 100 } }, 0, true,
            { 0, 50, 50 } },
        { "a record stops at its maximum", { { kAuto, 0, 0, 10 }, { kAuto } }, { { 0, 2, 100 } }, 0, true, { 10, 90 } },
        { "leftover need is dropped", { { kAuto, 0, 0, 10 }, { kAuto, 0, 0, 20 } }, { { 0, 2, 100 } }, 0, true,
            { 10, 20 } },
        // The minimum wins over a smaller maximum: such a record is never lowered.
        { "a record above its maximum keeps its size", { { kAuto, 50, 50, 20 }, { kAuto, 50 } }, { { 0, 2, 200 } }, 0,
            true, { 50, 150 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GridLayoutRecord> records = MakeRecords(c.records);
        // The copy is taken before the call because records is changed in place, while the
        // function also needs the sizes from before.
        const std::vector<GridLayoutRecord> reference = records;
        GridSpanRequestList requests;
        for (const Request& request : c.requests)
            requests.Add(request.start, request.count, request.size);
        // The list is passed in the order the case wrote it. The case with a span of three ahead
        // of a span of two shows that this order does not decide which is met first.
        Grid::DistributeSpanRequests(records, reference, requests, c.spacing, c.finite);
        ASSERT_EQ(records.size(), c.expected.size());
        for (std::size_t index = 0; index < records.size(); ++index)
            EXPECT_NEAR(records[index].MeasuredSize, c.expected[index], 1e-9) << "record " << index;
    }
}

TEST(GridSizing, SpanRequestListKeepsOneLargestRequestPerSpan)
{
    GridSpanRequestList requests;
    requests.Add(0, 2, 50);
    requests.Add(1, 2, 10);
    requests.Add(0, 2, 80);
    requests.Add(0, 2, 30);
    // The 80 replaces the 50 and the later 30 is ignored, all in one entry. The request starting
    // at 1 has the same count but is a different span, so it keeps its own entry.
    ASSERT_EQ(requests.Size(), 2U);
    EXPECT_EQ(requests.begin()->size, 80.0);
}

} // namespace
} // namespace Tovalin
