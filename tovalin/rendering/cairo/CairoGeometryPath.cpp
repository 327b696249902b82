/*
 * Converts a geometry into a Cairo path, either drawn straight into a context or stored as records
 * for later replay. Both entry points first turn the geometry into a GeometryPath, return early if
 * that fails, and then let WalkPathAsCubics drive a sink. The sinks differ only in where they send
 * each move, line, cubic and close, so both routes follow the same walk.
 */
#include "tovalin/rendering/cairo/CairoGeometryPath.h"

#include "tovalin/rendering/GeometryPath.h"

namespace Tovalin::Rendering::Cairo {

namespace {

class CairoPathSink final : public PathSink {
public:
    explicit CairoPathSink(cairo_t* cr) noexcept : m_cr(cr) { }

    void MoveTo(Point p) override { cairo_move_to(m_cr, p.x, p.y); }
    void LineTo(Point p) override { cairo_line_to(m_cr, p.x, p.y); }
    void CubicTo(Point c1, Point c2, Point end) override
    {
        cairo_curve_to(m_cr, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    }
    void Close() override { cairo_close_path(m_cr); }

private:
    cairo_t* m_cr;
};

class CairoPathDataSink final : public PathSink {
public:
    explicit CairoPathDataSink(std::vector<cairo_path_data_t>& data) noexcept : m_data(data) { }

    void MoveTo(Point p) override
    {
        // The length counts the header record itself, so one point gives 2 and the three points of
        // a curve give 4. Cairo steps from one header to the next by this number, so it must match
        // the Append calls that follow.
        Header(CAIRO_PATH_MOVE_TO, 2);
        Append(p);
    }
    void LineTo(Point p) override
    {
        Header(CAIRO_PATH_LINE_TO, 2);
        Append(p);
    }
    void CubicTo(Point c1, Point c2, Point end) override
    {
        Header(CAIRO_PATH_CURVE_TO, 4);
        Append(c1);
        Append(c2);
        Append(end);
    }
    void Close() override { Header(CAIRO_PATH_CLOSE_PATH, 1); }

private:
    void Header(cairo_path_data_type_t type, int length)
    {
        cairo_path_data_t record {};
        record.header.type = type;
        record.header.length = length;
        m_data.push_back(record);
    }
    void Append(Point p)
    {
        cairo_path_data_t record {};
        record.point.x = p.x;
        record.point.y = p.y;
        m_data.push_back(record);
    }

    std::vector<cairo_path_data_t>& m_data;
};

cairo_fill_rule_t ToCairoFillRule(FillRule rule) noexcept
{
    return rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

} // namespace

GeometryOperationStatus AppendGeometryToCairo(cairo_t* cr, const Geometry& geometry) noexcept
{
    // Must come before the conversion, because the early return below does no clean-up of its own.
    cairo_new_path(cr);
    GeometryPath path;
    const GeometryOperationStatus status = GeometryToPath(geometry, path);
    if (status != GeometryOperationStatus::Success)
        return status;
    cairo_set_fill_rule(cr, ToCairoFillRule(path.GetFillRule()));
    CairoPathSink sink(cr);
    WalkPathAsCubics(path.View(), sink);
    return GeometryOperationStatus::Success;
}

GeometryOperationStatus BuildCairoPathData(
    const Geometry& geometry, std::vector<cairo_path_data_t>& data, cairo_fill_rule_t& fillRule) noexcept
{
    data.clear();
    GeometryPath path;
    const GeometryOperationStatus status = GeometryToPath(geometry, path);
    if (status != GeometryOperationStatus::Success)
        return status;
    // Growing the vector can throw, and an exception leaving a noexcept function would end the
    // program, so it is turned into a status.
    try {
        CairoPathDataSink sink(data);
        WalkPathAsCubics(path.View(), sink);
    } catch (...) {
        // Drops the records written before the throw, so the caller never receives half a path.
        data.clear();
        return GeometryOperationStatus::OperationFailed;
    }
    // Written only at this point, so after a failure the caller's fillRule still has its old
    // value.
    fillRule = ToCairoFillRule(path.GetFillRule());
    return GeometryOperationStatus::Success;
}

} // namespace Tovalin::Rendering::Cairo
