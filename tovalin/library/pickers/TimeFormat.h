#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {

// How the time controls write and read times. Immutable once built and shared
// by every TimeFormat that refers to it; a different format is a new record.
struct TimeFormatOptions {
    // 0: a 24-hour clock; 1: a 12-hour clock with a period.
    std::int32_t ClockKind = 0;
    char TimeSeparator = ':';
    bool ShowsSeconds = false;
    bool PadsHour = false;
    bool UsesLowerCasePeriod = false;
    std::string AmDesignator = "AM";
    std::string PmDesignator = "PM";
    // With a 12-hour clock, the period comes before the hour.
    bool PeriodFirst = false;

    // The process-wide record with the defaults above, made on first use.
    static const std::shared_ptr<const TimeFormatOptions>& GetDefault();
};

// The value of "TimeFormat": a reference to an options record, equal to
// another exactly when they share the record (or both have none).
class TimeFormat {
public:
    // The default format, sharing the default record.
    TimeFormat();
    explicit TimeFormat(std::shared_ptr<const TimeFormatOptions> options) noexcept;

    const std::shared_ptr<const TimeFormatOptions>& GetOptions() const noexcept { return m_options; }
    // Read through the record; a format without one reads the defaults.
    std::int32_t GetClockKind() const noexcept;
    bool GetPeriodFirst() const noexcept;

    friend bool operator==(const TimeFormat& a, const TimeFormat& b) noexcept { return a.m_options == b.m_options; }

private:
    const TimeFormatOptions& OptionsOrDefault() const noexcept;

    std::shared_ptr<const TimeFormatOptions> m_options;
};

} // namespace Tovalin
