/*
 * Turns SVG path text into a PathGeometry in one left-to-right pass. Parse settles the command for
 * each round, Execute reads its operands and hands one segment to the builder, and ReadNumber and
 * ReadArcFlag consume the operand text. Relative coordinates and smooth curves rest on state
 * carried between rounds: the current point, the figure start, the last control points and the
 * previous command. Malformed input throws std::invalid_argument, so a caller gets a whole
 * geometry or none. A parser serves one string, because its position and builder are never reset.
 */
#include "tovalin/rendering/GeometryMessages.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathGeometryBuilder.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace Tovalin {

namespace {

constexpr const char* RequiresCommand = "SVG path requires a command.";
constexpr const char* MustStartWithMove = "SVG path must start with moveto.";
constexpr const char* UnsupportedCommand = "Unsupported SVG path command.";
constexpr const char* UnexpectedComma = "Unexpected SVG comma.";
constexpr const char* InvalidSign = "Invalid SVG path sign.";
constexpr const char* InvalidNumber = "Invalid SVG path number.";
constexpr const char* InvalidArcFlag = "Invalid SVG arc flag.";
constexpr const char* NegativeArcRadius = "Negative SVG arc radius.";
constexpr const char* NegativeViewportExtent = "Negative path viewport extent.";

// The "C" locale's classes, spelled out so no locale can change them.
bool IsSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsLetter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void ValidateViewport(const Rect& viewport)
{
    // Finiteness is tested first because a NaN extent compares false with 0 and would pass the
    // sign test below. Zero extents are accepted.
    if (!std::isfinite(viewport.x) || !std::isfinite(viewport.y) || !std::isfinite(viewport.width)
        || !std::isfinite(viewport.height))
        throw std::invalid_argument(GeometryMessages::NonFiniteCoordinates);
    if (viewport.width < 0.0 || viewport.height < 0.0)
        throw std::invalid_argument(NegativeViewportExtent);
}

// Mirrors a control point through the current point so a smooth curve leaves in the direction the
// last one arrived: current (10, 10) and control (8, 6) give (12, 14).
Point Reflect(Point current, Point control) noexcept
{
    return Point { 2.0 * current.x - control.x, 2.0 * current.y - control.y };
}

class SvgPathParser {
public:
    SvgPathParser(std::string_view data, FillRule fillRule) noexcept : m_data(data) { m_builder.fillRule = fillRule; }

    PathGeometry Parse()
    {
        while (true) {
            SkipSpace();
            if (AtEnd())
                break;
            // Without a letter here the round starts at an operand and repeats m_command, so "L1 1
            // 2 2" draws two lines.
            if (IsLetter(m_data[m_position])) {
                m_command = m_data[m_position];
                ++m_position;
                m_numberStarted = false;
            }
            if (m_command == 0)
                throw std::invalid_argument(RequiresCommand);
            const bool relative = m_command >= 'a' && m_command <= 'z';
            const char command = relative ? static_cast<char>(m_command - ('a' - 'A')) : m_command;
            // m_previous is 0 only until the first command has run, so this rejects any path whose
            // first command is not a moveto, unsupported letters included.
            if (m_previous == 0 && command != 'M')
                throw std::invalid_argument(MustStartWithMove);
            Execute(command, relative);
            // Stores the command that ran, not m_command, which M and Z rewrite inside Execute. It
            // is set afterwards so that S and T still see the preceding command.
            m_previous = command;
        }
        return m_builder.Build();
    }

private:
    bool AtEnd() const noexcept { return m_position >= m_data.size(); }

    void SkipSpace() noexcept
    {
        while (!AtEnd() && IsSpace(m_data[m_position]))
            ++m_position;
    }

    // One comma may separate two values, but never follow a command letter.
    void SkipSeparator()
    {
        SkipSpace();
        if (!AtEnd() && m_data[m_position] == ',') {
            if (!m_numberStarted)
                throw std::invalid_argument(UnexpectedComma);
            ++m_position;
            SkipSpace();
        }
        // Set even when no comma was found: from the first operand on, a comma is legal until the
        // next command letter clears the flag.
        m_numberStarted = true;
    }

    double ReadNumber()
    {
        SkipSeparator();
        // std::from_chars takes a leading minus but no plus, so the plus is skipped by hand. The
        // check after it stops "+-5" from being read as -5.
        if (!AtEnd() && m_data[m_position] == '+') {
            ++m_position;
            if (AtEnd() || m_data[m_position] == '+' || m_data[m_position] == '-')
                throw std::invalid_argument(InvalidSign);
        }
        double value = 0.0;
        const char* first = m_data.data() + m_position;
        const char* last = m_data.data() + m_data.size();
        const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
        // from_chars stops at the first character that cannot extend the number, so "10-5" yields
        // 10 and then -5. It also accepts "inf" and "nan", which the finite test turns away.
        if (error != std::errc {} || !std::isfinite(value))
            throw std::invalid_argument(InvalidNumber);
        m_position += static_cast<std::size_t>(end - first);
        return value;
    }

    bool ReadArcFlag()
    {
        SkipSeparator();
        if (AtEnd() || (m_data[m_position] != '0' && m_data[m_position] != '1'))
            throw std::invalid_argument(InvalidArcFlag);
        // Takes exactly one character, so flags may be packed together: "0110" gives the flags 0
        // and 1 and leaves 10 as the next number.
        return m_data[m_position++] == '1';
    }

    Point ReadPoint(bool relative)
    {
        const double x = ReadNumber();
        const double y = ReadNumber();
        // Segments move m_current only after reading all their points, so the three points of a
        // relative cubic share one origin.
        return relative ? Point { m_current.x + x, m_current.y + y } : Point { x, y };
    }

    void Execute(char command, bool relative)
    {
        switch (command) {
        case 'M': {
            const Point p = ReadPoint(relative);
            m_builder.MoveTo(p);
            m_current = m_figureStart = p;
            // Further pairs after a moveto are lines of the same relativity: "m5 5 1 0" moves by
            // (5, 5), then draws a line by (1, 0).
            m_command = relative ? 'l' : 'L';
            return;
        }
        case 'L':
            LineTo(ReadPoint(relative));
            return;
        case 'H': {
            const double x = ReadNumber();
            LineTo({ relative ? m_current.x + x : x, m_current.y });
            return;
        }
        case 'V': {
            const double y = ReadNumber();
            LineTo({ m_current.x, relative ? m_current.y + y : y });
            return;
        }
        case 'C': {
            const Point c1 = ReadPoint(relative);
            const Point c2 = ReadPoint(relative);
            const Point end = ReadPoint(relative);
            CubicTo(c1, c2, end);
            return;
        }
        case 'S': {
            const Point c2 = ReadPoint(relative);
            const Point end = ReadPoint(relative);
            // The stored control counts only directly after another cubic; otherwise it is stale
            // and the first control falls on the current point.
            const bool follows = m_previous == 'C' || m_previous == 'S';
            CubicTo(follows ? Reflect(m_current, m_lastCubicControl) : m_current, c2, end);
            return;
        }
        case 'Q': {
            const Point control = ReadPoint(relative);
            const Point end = ReadPoint(relative);
            QuadTo(control, end);
            return;
        }
        case 'T': {
            const Point end = ReadPoint(relative);
            const bool follows = m_previous == 'Q' || m_previous == 'T';
            // QuadTo stores the derived control too, so each T in a run reflects the one computed
            // before it.
            QuadTo(follows ? Reflect(m_current, m_lastQuadControl) : m_current, end);
            return;
        }
        case 'A':
            Arc(relative);
            return;
        case 'Z':
            m_builder.Close();
            m_current = m_figureStart;
            // Z takes no operands, so a number after it must not repeat it; clearing the command
            // makes Parse throw instead. A drawing command that follows starts from the figure
            // start restored above.
            m_command = 0;
            return;
        default:
            throw std::invalid_argument(UnsupportedCommand);
        }
    }

    void LineTo(Point p)
    {
        m_builder.LineTo(p);
        m_current = p;
    }

    void CubicTo(Point c1, Point c2, Point end)
    {
        m_builder.CubicTo(c1, c2, end);
        m_lastCubicControl = c2;
        m_current = end;
    }

    void QuadTo(Point control, Point end)
    {
        m_builder.QuadTo(control, end);
        m_lastQuadControl = control;
        m_current = end;
    }

    void Arc(bool relative)
    {
        const double rx = ReadNumber();
        const double ry = ReadNumber();
        const double rotation = ReadNumber();
        const bool largeArc = ReadArcFlag();
        const bool sweep = ReadArcFlag();
        const Point end = ReadPoint(relative);
        if (rx < 0.0 || ry < 0.0)
            throw std::invalid_argument(NegativeArcRadius);
        m_builder.ArcTo({ rx, ry }, rotation, largeArc, sweep, end);
        m_current = end;
    }

    std::string_view m_data;
    std::size_t m_position = 0;
    char m_command = 0;
    char m_previous = 0;
    bool m_numberStarted = false;
    Point m_current;
    Point m_figureStart;
    Point m_lastCubicControl;
    Point m_lastQuadControl;
    PathGeometryBuilder m_builder;
};

} // namespace

PathGeometry PathGeometry::ParseSvg(std::string_view data, std::optional<Rect> viewport, FillRule fillRule)
{
    // Checked before parsing, so a bad viewport is reported even when the path text is malformed
    // as well.
    if (viewport)
        ValidateViewport(*viewport);
    PathGeometry geometry = SvgPathParser(data, fillRule).Parse();
    geometry.m_viewport = viewport;
    return geometry;
}

} // namespace Tovalin
