#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {

// How the date controls write and read dates. Immutable once built and shared
// by every DateFormat that refers to it; a different format is a new record.
struct DateFormatOptions {
    // 0: year, month, day.
    std::int32_t FieldOrder = 0;
    char DateSeparator = '-';
    // Index into DayNames of the day the calendar's week starts with.
    std::int32_t FirstDayOfWeek = 0;
    bool PadsDayAndMonth = false;
    // January first.
    std::array<std::string, 12> MonthNames { "January", "February", "March", "April", "May", "June", "July",
        "August", "September", "October", "November", "December" };
    // Monday first.
    std::array<std::string, 7> DayNames { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };

    // The process-wide record with the defaults above, made on first use.
    static const std::shared_ptr<const DateFormatOptions>& GetDefault();
};

// The value of "DateFormat": a reference to an options record. Two formats
// are equal exactly when they share the record (or both have none), so a
// property change counts only when the record is replaced.
class DateFormat {
public:
    // The default format, sharing the default record.
    DateFormat();
    explicit DateFormat(std::shared_ptr<const DateFormatOptions> options) noexcept;

    const std::shared_ptr<const DateFormatOptions>& GetOptions() const noexcept { return m_options; }

    friend bool operator==(const DateFormat& a, const DateFormat& b) noexcept { return a.m_options == b.m_options; }

private:
    std::shared_ptr<const DateFormatOptions> m_options;
};

} // namespace Tovalin
