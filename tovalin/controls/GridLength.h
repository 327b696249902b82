#pragma once

#include <cstdint>

namespace Tovalin {

enum class GridUnitType : std::int32_t {
    // Sized to the content of the cells.
    Auto = 0,
    // A fixed size in device-independent units.
    Pixel = 1,
    // A weighted share of the space left over; the value is the weight.
    Star = 2,
};

// The length of one grid row or column: a fixed size, a star weight, or Auto.
class GridLength {
public:
    // Auto.
    constexpr GridLength() noexcept = default;
    // A pixel length; the value must be finite and not negative.
    explicit GridLength(double pixels);
    // The value is tested as for a pixel length; the unit is taken as given.
    GridLength(double value, GridUnitType unit);

    static GridLength Star(double weight);
    static constexpr GridLength Auto() noexcept { return GridLength {}; }

    double GetValue() const noexcept { return m_value; }
    GridUnitType GetUnit() const noexcept { return m_unit; }
    bool IsAuto() const noexcept { return m_unit == GridUnitType::Auto; }
    bool IsPixel() const noexcept { return m_unit == GridUnitType::Pixel; }
    bool IsStar() const noexcept { return m_unit == GridUnitType::Star; }

    // All Auto lengths are equal, whatever their value.
    friend bool operator==(const GridLength& left, const GridLength& right) noexcept
    {
        return left.m_unit == right.m_unit && (left.IsAuto() || left.m_value == right.m_value);
    }

private:
    double m_value = 0.0;
    GridUnitType m_unit = GridUnitType::Auto;
};

} // namespace Tovalin
