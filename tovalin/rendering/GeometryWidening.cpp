#include "tovalin/rendering/GeometryFlattening.h"
#include "tovalin/rendering/GeometryOperations.h"
#include "tovalin/rendering/Pen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

// Widening builds the stroke outline as a union of simple pieces: a band per
// segment, a join piece per corner and a cap piece per open end, all turned
// the same way and merged by Clipper under the non-zero rule. Clipper's own
// offsetting has no bevel join and squares off long miters instead of
// bevelling them, so the outline is assembled here.
//
// A sweep over a long figure costs its length times the edges each scanline
// crosses, which grows with the length too: one union of a long stroke's
// pieces, or of its merged outline, is quadratic. So the pieces are merged in
// runs of neighbouring segments, and the merged runs are left overlapping
// where they meet; every run turns the same way, so the non-zero rule fills
// the overlaps once and the outline draws and tests as one area.
namespace Tovalin {

namespace {

// Dashing a long path finely would otherwise grow without bound.
constexpr std::size_t MaxDashCount = 100000;
// Segments merged together; small enough that a run's sweep stays cheap,
// large enough that the overlaps between runs add little.
constexpr std::size_t SegmentsPerMerge = 32;
// Runs of one long stroke are merged on up to this many threads, each taking
// at least this many runs, so a short stroke starts no thread.
constexpr std::size_t MaxWideningThreads = 4;
constexpr std::size_t RunsPerThread = 8;

struct StrokeStyle {
    double halfWidth = 0.5;
    PenLineCap cap = PenLineCap::Flat;
    PenLineJoin join = PenLineJoin::Miter;
    double miterLimit = 10.0;
};

Point operator+(Point a, Point b) noexcept { return { a.x + b.x, a.y + b.y }; }
Point operator-(Point a, Point b) noexcept { return { a.x - b.x, a.y - b.y }; }
Point operator*(Point a, double s) noexcept { return { a.x * s, a.y * s }; }
double Dot(Point a, Point b) noexcept { return a.x * b.x + a.y * b.y; }
double Cross(Point a, Point b) noexcept { return a.x * b.y - a.y * b.x; }

Point Direction(Point from, Point to) noexcept
{
    const Point d = to - from;
    const double length = std::hypot(d.x, d.y);
    return d * (1.0 / length);
}

Point Normal(Point direction) noexcept
{
    return { -direction.y, direction.x };
}

class OutlinePieces {
public:
    // The pieces of one run after another: the buffers and Clipper are kept
    // from run to run, and each run's merged outline goes where it is told.
    void MergeInto(ClipperLib::Paths& outline) noexcept { m_outline = &outline; }

    bool Failed() const noexcept { return m_failed; }

    // Unites the pieces added since the last merge and appends the result to the outline.
    void Merge()
    {
        if (m_sides.empty() || m_failed)
            return;
        JoinPieces();
        m_sides.clear();
        if (m_failed)
            return;
        // Clipper sweeps down the page, and every scanline crosses the
        // edges beside it: a run lying across the page is swept along its
        // length instead, with its axes swapped and swapped back after.
        const bool across = !m_cycles.empty() && LiesAcross(m_cycles);
        if (across)
            SwapAxes(m_cycles);
        m_clipper.Clear();
        m_clipper.AddPaths(m_cycles, ClipperLib::ptSubject, true);
        ClipperLib::Paths merged;
        if (!m_clipper.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
            m_failed = true;
            return;
        }
        if (across)
            SwapAxes(merged);
        m_outline->insert(m_outline->end(), std::make_move_iterator(merged.begin()), std::make_move_iterator(merged.end()));
    }

    // A piece taken away turns back: it lowers the winding by one where it lies.
    void AddPolygon(const std::vector<Point>& polygon, bool takenAway = false)
    {
        ClipperLib::Path& path = m_path;
        if (!GeometryFlattening::ToClipper(polygon, path)) {
            m_failed = true;
            return;
        }
        if (path.size() < 3 || ClipperLib::Area(path) == 0.0)
            return;
        // Every piece turns the same way, so overlaps add up instead of cancelling.
        if (ClipperLib::Orientation(path) == takenAway)
            ClipperLib::ReversePath(path);
        for (std::size_t i = 0; i < path.size(); ++i) {
            const ClipperLib::IntPoint& a = path[i];
            const ClipperLib::IntPoint& b = path[i + 1 < path.size() ? i + 1 : 0];
            if (a == b)
                continue;
            m_sides.push_back(Before(a, b) ? Side { a.X, a.Y, b.X, b.Y, 1 } : Side { b.X, b.Y, a.X, a.Y, -1 });
        }
    }

    void AddCircle(Point centre, double radius) { AddSector(centre, radius, 0.0, 2.0 * std::numbers::pi, {}, {}); }

    // A pie slice from startAngle turning by sweep (either sign); the full
    // turn is a disc. Only the slice a join or cap adds is built, which keeps
    // round strokes to a few points a corner. The slice's ends are given
    // exactly: recomputed by trigonometry they would miss the bands' corners
    // by a rounding step and leave slivers that make Clipper's merging slow.
    void AddSector(Point centre, double radius, double startAngle, double sweep, Point first, Point last)
    {
        const double tolerance = std::min(GeometryFlattening::Tolerance, radius * 0.25);
        const double step = 2.0 * std::acos(1.0 - tolerance / radius);
        const double fullTurn = 2.0 * std::numbers::pi;
        const double wanted = std::isfinite(step) && step > 0.0 ? std::ceil(fullTurn / step) : 8.0;
        const double perTurn = std::clamp(wanted, 8.0, 720.0);
        const bool disc = std::abs(sweep) >= fullTurn;
        const int count = std::max(1, static_cast<int>(std::ceil(perTurn * std::abs(sweep) / fullTurn)));
        const double angleStep = sweep / count;
        // Vertices a little outside the circle give the polygon the disc's
        // own area instead of always falling short of it.
        const double scaled = radius * std::sqrt(std::abs(angleStep) / std::sin(std::abs(angleStep)));
        std::vector<Point>& polygon = m_polygon;
        polygon.clear();
        if (!disc)
            polygon.push_back(centre);
        for (int i = 0; i <= count; ++i) {
            if (disc && i == count)
                break;
            if (!disc && i == 0) {
                polygon.push_back(first);
                continue;
            }
            if (!disc && i == count) {
                polygon.push_back(last);
                continue;
            }
            const double angle = startAngle + angleStep * i;
            polygon.push_back({ centre.x + scaled * std::cos(angle), centre.y + scaled * std::sin(angle) });
        }
        AddPolygon(polygon);
    }

private:
    struct Edge {
        ClipperLib::IntPoint from;
        ClipperLib::IntPoint to;
    };

    // An edge with its ends in a fixed order, and which way it was traced.
    struct Side {
        ClipperLib::cInt lowX;
        ClipperLib::cInt lowY;
        ClipperLib::cInt highX;
        ClipperLib::cInt highY;
        int turn;

        bool SamePoints(const Side& other) const noexcept
        {
            return lowX == other.lowX && lowY == other.lowY && highX == other.highX && highY == other.highY;
        }
    };

    static bool LiesAcross(const ClipperLib::Paths& paths) noexcept
    {
        ClipperLib::cInt left = paths[0][0].X;
        ClipperLib::cInt right = left;
        ClipperLib::cInt top = paths[0][0].Y;
        ClipperLib::cInt bottom = top;
        for (const ClipperLib::Path& path : paths) {
            for (const ClipperLib::IntPoint& p : path) {
                left = std::min(left, p.X);
                right = std::max(right, p.X);
                top = std::min(top, p.Y);
                bottom = std::max(bottom, p.Y);
            }
        }
        return right - left > bottom - top;
    }

    // A mirror: the paths turn the other way, so they are reversed too.
    static void SwapAxes(ClipperLib::Paths& paths) noexcept
    {
        for (ClipperLib::Path& path : paths) {
            for (ClipperLib::IntPoint& p : path)
                std::swap(p.X, p.Y);
            std::reverse(path.begin(), path.end());
        }
    }

    static bool Before(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) noexcept
    {
        return a.X < b.X || (a.X == b.X && a.Y < b.Y);
    }

    // The pieces' boundaries without the edges neighbouring pieces share
    // (a band's end and the sides of the join or cap that meets it, traced
    // once each way), relinked into closed cycles. Winding numbers add over
    // boundaries, so the cycles wind as the pieces do at every point and
    // their union is the same area; but the shared edges, which cross the
    // stroke's whole width, no longer crowd the union's sweep.
    void JoinPieces()
    {
        // Sides on the same two points add up their turns; a pair traced both
        // ways cancels. Found by hashing: a run has hundreds of sides, and
        // sorting them cost more than Clipper's sweep of what is left.
        ResetSlots(m_sides.size());
        m_unique.clear();
        for (std::size_t i = 0; i < m_sides.size(); ++i) {
            const Side& side = m_sides[i];
            for (std::size_t slot = Slot(Mix(side.lowX, side.lowY) ^ Mix(side.highY, side.highX));; slot = (slot + 1) & m_mask) {
                if (m_slots[slot] == NoEntry) {
                    m_slots[slot] = i;
                    m_unique.push_back(i);
                    break;
                }
                Side& seen = m_sides[m_slots[slot]];
                if (seen.SamePoints(side)) {
                    seen.turn += side.turn;
                    break;
                }
            }
        }
        m_kept.clear();
        for (std::size_t index : m_unique) {
            const Side& side = m_sides[index];
            const ClipperLib::IntPoint low { side.lowX, side.lowY };
            const ClipperLib::IntPoint high { side.highX, side.highY };
            for (int net = side.turn; net > 0; --net)
                m_kept.push_back(Edge { low, high });
            for (int net = side.turn; net < 0; ++net)
                m_kept.push_back(Edge { high, low });
        }
        // The edges leaving each point, chained from the first of them, which
        // keeps the point's slot.
        ResetSlots(m_kept.size());
        m_following.assign(m_kept.size(), NoEntry);
        m_head.assign(m_kept.size(), NoEntry);
        m_tail.assign(m_kept.size(), NoEntry);
        for (std::size_t i = 0; i < m_kept.size(); ++i) {
            std::size_t& key = m_slots[FindPoint(m_kept[i].from)];
            if (key == NoEntry) {
                key = i;
                m_head[i] = i;
            } else {
                m_following[m_tail[key]] = i;
            }
            m_tail[key] = i;
        }
        // Every point still has as many edges in as out, so walks from any
        // edge close; each closed walk is one cycle.
        m_used.assign(m_kept.size(), false);
        m_cycles.clear();
        for (std::size_t start = 0; start < m_kept.size(); ++start) {
            if (m_used[start])
                continue;
            ClipperLib::Path cycle;
            std::size_t current = start;
            while (true) {
                m_used[current] = true;
                cycle.push_back(m_kept[current].from);
                const ClipperLib::IntPoint target = m_kept[current].to;
                if (target == m_kept[start].from)
                    break;
                const std::size_t key = m_slots[FindPoint(target)];
                std::size_t next = key == NoEntry ? NoEntry : m_head[key];
                while (next != NoEntry && m_used[next])
                    next = m_following[next];
                if (next == NoEntry) {
                    m_failed = true;
                    return;
                }
                m_head[key] = m_following[next];
                current = next;
            }
            m_cycles.push_back(std::move(cycle));
        }
    }

    static constexpr std::size_t NoEntry = static_cast<std::size_t>(-1);

    static std::uint64_t Mix(ClipperLib::cInt a, ClipperLib::cInt b) noexcept
    {
        std::uint64_t h = static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ULL;
        h ^= static_cast<std::uint64_t>(b) + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ULL;
        return h ^ (h >> 31);
    }

    std::size_t Slot(std::uint64_t hash) const noexcept { return static_cast<std::size_t>(hash) & m_mask; }

    // Empty slots for up to count entries, the table at most half full.
    void ResetSlots(std::size_t count)
    {
        std::size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        m_slots.assign(size, NoEntry);
        m_mask = size - 1;
    }

    // The slot of the point among the kept edges' start points: the one
    // holding an edge from it, or the empty slot where one would go.
    std::size_t FindPoint(const ClipperLib::IntPoint& p) const noexcept
    {
        std::size_t slot = Slot(Mix(p.X, p.Y));
        while (m_slots[slot] != NoEntry && !(m_kept[m_slots[slot]].from == p))
            slot = (slot + 1) & m_mask;
        return slot;
    }

    ClipperLib::Paths* m_outline = nullptr;
    ClipperLib::Clipper m_clipper;
    // The sides of the pieces added since the last merge.
    std::vector<Side> m_sides;
    ClipperLib::Paths m_cycles;
    ClipperLib::Path m_path;
    std::vector<Point> m_polygon;
    std::vector<Edge> m_kept;
    std::vector<bool> m_used;
    // Open-addressed hash slots, then the sides first seen and the chains of
    // kept edges by start point.
    std::vector<std::size_t> m_slots;
    std::size_t m_mask = 0;
    std::vector<std::size_t> m_unique;
    std::vector<std::size_t> m_following;
    std::vector<std::size_t> m_head;
    std::vector<std::size_t> m_tail;
    bool m_failed = false;
};

// One figure of the path without repeated points, cut into runs of
// segments that are widened and merged on their own.
struct StrokeFigure {
    std::vector<Point> points;
    std::vector<bool> corners;
    bool closed = false;
    bool hasSegment = false;

    explicit StrokeFigure(const GeometryFlattening::Contour& contour) : closed(contour.closed), hasSegment(contour.hasSegment)
    {
        for (std::size_t i = 0; i < contour.points.size(); ++i) {
            if (!points.empty() && points.back() == contour.points[i]) {
                corners.back() = corners.back() || contour.corners[i];
                continue;
            }
            points.push_back(contour.points[i]);
            corners.push_back(contour.corners[i]);
        }
        if (closed && points.size() > 1 && points.back() == points.front()) {
            corners.front() = corners.front() || corners.back();
            points.pop_back();
            corners.pop_back();
        }
    }

    std::size_t SegmentCount() const noexcept { return points.size() < 2 ? 0 : (closed ? points.size() : points.size() - 1); }
};

struct StrokeRun {
    const StrokeFigure* figure = nullptr;
    std::size_t firstSegment = 0;
    std::size_t segmentEnd = 0;
};

class Stroker {
public:
    Stroker(const StrokeStyle& style, OutlinePieces& pieces) noexcept : m_style(style), m_pieces(pieces) { }

    // Each segment brings its band and the join at its end, so a run of
    // segments is a connected stretch of the outline; the first and last
    // runs bring the caps, and a figure of one point is a dot.
    void Stroke(const StrokeRun& run)
    {
        const StrokeFigure& figure = *run.figure;
        const std::vector<Point>& points = figure.points;
        const std::size_t count = points.size();
        if (count == 1) {
            if (figure.hasSegment)
                AddDot(points[0]);
            m_pieces.Merge();
            return;
        }
        const std::size_t segments = figure.SegmentCount();
        if (!figure.closed && run.firstSegment == 0)
            AddCap(points[0], Direction(points[1], points[0]));
        // A flat cap leaves a band's end on the outline itself.
        const bool flatEnds = !figure.closed && m_style.cap == PenLineCap::Flat;
        for (std::size_t i = run.firstSegment; i < run.segmentEnd; ++i) {
            const std::size_t end = (i + 1) % count;
            AddBand(points[i], points[end], !(flatEnds && i == 0), !(flatEnds && i + 1 == segments));
            if (figure.closed || end + 1 < count)
                AddJoin(points[i], points[end], points[(end + 1) % count], figure.corners[end]);
        }
        if (!figure.closed && run.segmentEnd == segments)
            AddCap(points[count - 1], Direction(points[count - 2], points[count - 1]));
        m_pieces.Merge();
    }

private:
    // A figure of zero length shows its caps only: a disc or a square.
    void AddDot(Point p)
    {
        const double r = m_style.halfWidth;
        if (m_style.cap == PenLineCap::Round)
            m_pieces.AddCircle(p, r);
        else if (m_style.cap == PenLineCap::Square)
            m_pieces.AddPolygon({ { p.x - r, p.y - r }, { p.x + r, p.y - r }, { p.x + r, p.y + r }, { p.x - r, p.y + r } });
    }

    // The ends pass through the line's own points, where the neighbouring
    // joins and caps meet them, so the edges they share match exactly.
    void AddBand(Point a, Point b, bool throughStart, bool throughEnd)
    {
        const Point n = Normal(Direction(a, b)) * m_style.halfWidth;
        std::vector<Point>& band = m_band;
        band.assign({ a + n, b + n });
        if (throughEnd)
            band.push_back(b);
        band.push_back(b - n);
        band.push_back(a - n);
        if (throughStart)
            band.push_back(a);
        m_pieces.AddPolygon(band);
    }

    // outward: the unit direction pointing away from the line at this end.
    void AddCap(Point end, Point outward)
    {
        const double r = m_style.halfWidth;
        if (m_style.cap == PenLineCap::Round) {
            // Half a disc, from one side of the line round the far end to the other.
            const Point n = Normal(outward);
            const double turn = Cross(n, outward) > 0.0 ? std::numbers::pi : -std::numbers::pi;
            m_pieces.AddSector(end, r, std::atan2(n.y, n.x), turn, end + n * r, end - n * r);
        } else if (m_style.cap == PenLineCap::Square) {
            const Point n = Normal(outward) * r;
            const Point reach = outward * r;
            m_pieces.AddPolygon({ end + n, end + n + reach, end - n + reach, end - n });
        }
    }

    void AddJoin(Point previous, Point vertex, Point next, bool corner)
    {
        const Point d1 = Direction(previous, vertex);
        const Point d2 = Direction(vertex, next);
        const double cross = Cross(d1, d2);
        const double dot = Dot(d1, d2);
        if (std::abs(cross) < 1e-12 && dot > 0.0)
            return;
        const double r = m_style.halfWidth;
        PenLineJoin join = m_style.join;
        double miterLimit = m_style.miterLimit;
        if (!corner) {
            // Inside a flattened curve the turns are slight: a miter follows
            // the curve's outer edge closely, a disc covers a sharp cusp.
            join = dot > std::cos(std::numbers::pi / 6.0) ? PenLineJoin::Miter : PenLineJoin::Round;
            miterLimit = 4.0;
        }
        // The outer side is away from the turn.
        const double side = cross > 0.0 ? -1.0 : 1.0;
        const Point n1 = Normal(d1) * (side * r);
        const Point n2 = Normal(d2) * (side * r);
        // On the inner side the two bands overlap in the triangle between
        // their ends, which lies in both while each band reaches past the
        // other's inner corner. Taking it away once leaves it covered and
        // replaces the bands' two half ends there by one short edge.
        const double reach = r * std::abs(cross);
        if (dot > -0.999 && reach < std::hypot(vertex.x - previous.x, vertex.y - previous.y)
            && reach < std::hypot(next.x - vertex.x, next.y - vertex.y))
            m_pieces.AddPolygon({ vertex, vertex - n1, vertex - n2 }, true);
        if (join == PenLineJoin::Round) {
            // Doubling back needs the whole disc; otherwise the outer slice between the bands.
            if (dot < -0.999) {
                m_pieces.AddCircle(vertex, r);
                return;
            }
            const double start = std::atan2(n1.y, n1.x);
            double sweep = std::atan2(n2.y, n2.x) - start;
            if (sweep > std::numbers::pi)
                sweep -= 2.0 * std::numbers::pi;
            else if (sweep < -std::numbers::pi)
                sweep += 2.0 * std::numbers::pi;
            m_pieces.AddSector(vertex, r, start, sweep, vertex + n1, vertex + n2);
            return;
        }
        if (join == PenLineJoin::Miter) {
            // The miter's length over the stroke width is 1 / sin of half the
            // angle between the segments; beyond the limit it bevels.
            const double sinHalf = std::sqrt(std::max(0.0, (1.0 + dot) / 2.0));
            if (sinHalf > 0.0 && 1.0 / sinHalf <= miterLimit) {
                const Point tip = vertex + (n1 + n2) * (1.0 / (1.0 + dot));
                m_pieces.AddPolygon({ vertex, vertex + n1, tip, vertex + n2 });
                return;
            }
        }
        m_pieces.AddPolygon({ vertex, vertex + n1, vertex + n2 });
    }

    StrokeStyle m_style;
    OutlinePieces& m_pieces;
    std::vector<Point> m_band;
};

// Cuts contours into dashes by the intervals, starting the pattern at the
// phase; each dash is an open contour.
class Dasher {
public:
    Dasher(const std::vector<double>& intervals, double phase) : m_intervals(intervals)
    {
        double sum = 0.0;
        for (double interval : intervals)
            sum += interval;
        m_phase = std::fmod(phase, sum);
        if (m_phase < 0.0)
            m_phase += sum;
        if (!(m_phase < sum))
            m_phase = 0.0;
    }

    bool Dash(const GeometryFlattening::Contour& contour, std::vector<GeometryFlattening::Contour>& dashes)
    {
        if (contour.points.empty() || !contour.hasSegment)
            return true;
        std::vector<Point> points = contour.points;
        std::vector<bool> corners = contour.corners;
        if (contour.closed) {
            points.push_back(points.front());
            corners.push_back(true);
        }
        std::size_t index = 0;
        double remaining = m_phase;
        while (remaining >= m_intervals[index]) {
            remaining -= m_intervals[index];
            index = (index + 1) % m_intervals.size();
        }
        remaining = m_intervals[index] - remaining;
        bool on = index % 2 == 0;
        GeometryFlattening::Contour dash;
        if (on)
            StartDash(dash, points[0], corners[0]);
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const Point a = points[i];
            const Point b = points[i + 1];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            double travelled = 0.0;
            while (length - travelled > remaining) {
                travelled += remaining;
                const double t = travelled / length;
                const Point cut { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
                if (on) {
                    dash.points.push_back(cut);
                    dash.corners.push_back(true);
                    dashes.push_back(std::move(dash));
                    dash = GeometryFlattening::Contour {};
                } else {
                    StartDash(dash, cut, true);
                }
                if (++m_count > MaxDashCount)
                    return false;
                on = !on;
                index = (index + 1) % m_intervals.size();
                remaining = m_intervals[index];
            }
            remaining -= length - travelled;
            if (on) {
                dash.points.push_back(b);
                dash.corners.push_back(corners[i + 1]);
            }
        }
        if (on && !dash.points.empty())
            dashes.push_back(std::move(dash));
        return true;
    }

private:
    static void StartDash(GeometryFlattening::Contour& dash, Point p, bool corner)
    {
        dash = GeometryFlattening::Contour {};
        dash.hasSegment = true;
        dash.points.push_back(p);
        dash.corners.push_back(corner);
    }

    const std::vector<double>& m_intervals;
    double m_phase = 0.0;
    std::size_t m_count = 0;
};

// Widens and merges the runs, each on its own, and appends what each leaves
// to the outline in the runs' order. Many runs are shared out among a few
// threads: the outline is the same, and a long stroke's comes sooner.
bool MergeRuns(const StrokeStyle& style, const std::vector<StrokeRun>& runs, ClipperLib::Paths& outline)
{
    std::vector<ClipperLib::Paths> merged(runs.size());
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> failed { false };
    const auto work = [&]() noexcept {
        try {
            OutlinePieces pieces;
            Stroker stroker(style, pieces);
            for (std::size_t i = next++; i < runs.size() && !failed; i = next++) {
                pieces.MergeInto(merged[i]);
                stroker.Stroke(runs[i]);
                if (pieces.Failed())
                    failed = true;
            }
        } catch (...) {
            failed = true;
        }
    };
    // Asking for the cores reads a system file: short strokes do not ask.
    const std::size_t shares = std::min(runs.size() / RunsPerThread, MaxWideningThreads);
    const std::size_t wanted = shares > 1 ? std::min<std::size_t>(shares, std::thread::hardware_concurrency()) : 1;
    const std::size_t helpers = wanted > 1 ? wanted - 1 : 0;
    std::vector<std::thread> threads;
    try {
        threads.reserve(helpers);
        while (threads.size() < helpers)
            threads.emplace_back(work);
    } catch (...) {
        // With fewer helpers this thread does more of the runs itself.
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    if (failed)
        return false;
    for (ClipperLib::Paths& run : merged)
        outline.insert(outline.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
    return true;
}

bool IsCap(PenLineCap cap) noexcept
{
    return static_cast<std::int32_t>(cap) >= 0 && static_cast<std::int32_t>(cap) <= 2;
}

bool IsJoin(PenLineJoin join) noexcept
{
    return static_cast<std::int32_t>(join) >= 0 && static_cast<std::int32_t>(join) <= 2;
}

bool IsNonNegativeInRange(double value) noexcept
{
    return InSinglePrecisionRange(value) && value >= 0.0;
}

// The dash intervals, an odd count repeated once to make it even; empty
// when the pattern does not dash.
GeometryOperationStatus DashIntervals(const Pen& pen, std::vector<double>& intervals)
{
    double sum = 0.0;
    for (double entry : pen.DashArray) {
        if (!IsNonNegativeInRange(entry))
            return GeometryOperationStatus::InvalidInput;
        sum += entry;
    }
    if (!InSinglePrecisionRange(sum))
        return GeometryOperationStatus::InvalidInput;
    if (pen.DashArray.size() < 2 || !(sum > 0.0))
        return GeometryOperationStatus::Success;
    intervals = pen.DashArray;
    if (intervals.size() % 2 != 0)
        intervals.insert(intervals.end(), pen.DashArray.begin(), pen.DashArray.end());
    return GeometryOperationStatus::Success;
}

} // namespace

GeometryOperationStatus GeometryFlattening::WidenToPolygons(
    const Geometry& geometry, const Pen& pen, ClipperLib::Paths& out) noexcept
{
    if (!IsNonNegativeInRange(pen.Thickness) || !IsNonNegativeInRange(pen.MiterLimit)
        || !InSinglePrecisionRange(pen.DashOffset) || !IsCap(pen.StartLineCap) || !IsCap(pen.EndLineCap)
        || !IsCap(pen.DashCap) || !IsJoin(pen.LineJoin))
        return GeometryOperationStatus::InvalidInput;
    // One stroke has one cap for both ends.
    if (pen.StartLineCap != pen.EndLineCap)
        return GeometryOperationStatus::Unsupported;
    try {
        std::vector<double> intervals;
        GeometryOperationStatus status = DashIntervals(pen, intervals);
        if (status != GeometryOperationStatus::Success)
            return status;
        GeometryPath path;
        status = GeometryToPath(geometry, path);
        if (status != GeometryOperationStatus::Success)
            return status;
        if (pen.Thickness == 0.0) {
            out.clear();
            return GeometryOperationStatus::Success;
        }

        const StrokeStyle style { pen.Thickness / 2.0, pen.DashArray.empty() ? pen.StartLineCap : pen.DashCap,
            pen.LineJoin, pen.MiterLimit };
        std::vector<GeometryFlattening::Contour> contours = GeometryFlattening::Flatten(path.View());
        if (!intervals.empty()) {
            Dasher dasher(intervals, pen.DashOffset);
            std::vector<GeometryFlattening::Contour> dashes;
            for (const GeometryFlattening::Contour& contour : contours) {
                if (!dasher.Dash(contour, dashes))
                    return GeometryOperationStatus::OperationFailed;
            }
            contours = std::move(dashes);
        }

        // Figures, like runs of one figure, are merged on their own and may
        // overlap one another.
        std::vector<StrokeFigure> figures;
        figures.reserve(contours.size());
        std::vector<StrokeRun> runs;
        for (const GeometryFlattening::Contour& contour : contours) {
            const StrokeFigure& figure = figures.emplace_back(contour);
            if (figure.points.empty())
                continue;
            const std::size_t segments = figure.SegmentCount();
            if (segments == 0) {
                runs.push_back(StrokeRun { &figure, 0, 0 });
                continue;
            }
            for (std::size_t first = 0; first < segments; first += SegmentsPerMerge)
                runs.push_back(StrokeRun { &figure, first, std::min(first + SegmentsPerMerge, segments) });
        }
        ClipperLib::Paths outline;
        if (!MergeRuns(style, runs, outline))
            return GeometryOperationStatus::OperationFailed;
        out = std::move(outline);
        return GeometryOperationStatus::Success;
    } catch (...) {
        return GeometryOperationStatus::OperationFailed;
    }
}

GeometryOperationStatus WidenGeometry(const Geometry& geometry, const Pen& pen, PathGeometry& out) noexcept
{
    try {
        ClipperLib::Paths outline;
        const GeometryOperationStatus status = GeometryFlattening::WidenToPolygons(geometry, pen, outline);
        if (status != GeometryOperationStatus::Success)
            return status;
        // A pen of no thickness leaves nothing, not even a built path.
        if (pen.Thickness == 0.0) {
            out = PathGeometry {};
            return GeometryOperationStatus::Success;
        }
        PathGeometry widened;
        GeometryFlattening::BuildFromPolygons(outline, widened);
        out = std::move(widened);
        return GeometryOperationStatus::Success;
    } catch (...) {
        return GeometryOperationStatus::OperationFailed;
    }
}

} // namespace Tovalin
