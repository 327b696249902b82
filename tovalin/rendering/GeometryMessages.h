#pragma once

// The refusal sentences of path building and parsing, each kept in one place.
namespace Tovalin::GeometryMessages {

inline constexpr const char* NonFiniteCoordinates = "Path coordinates must be finite.";
inline constexpr const char* CurveWithoutMove = "MoveTo must precede a curve.";
inline constexpr const char* ArcWithoutMove = "MoveTo must precede an arc.";
inline constexpr const char* BadConicWeight = "Conic weight must be finite and positive.";
inline constexpr const char* ArcOutOfRange = "SVG arc exceeds the numerical range.";
inline constexpr const char* NullPolyline = "Null polyline points.";

} // namespace Tovalin::GeometryMessages
