/*
 * Makes a time format a light handle to a shared options record, with a single default record
 * standing in when a handle has none.
 */
#include "tovalin/library/pickers/TimeFormat.h"

#include <utility>

namespace Tovalin {

const std::shared_ptr<const TimeFormatOptions>& TimeFormatOptions::GetDefault()
{
    static const std::shared_ptr<const TimeFormatOptions> options = std::make_shared<const TimeFormatOptions>();
    return options;
}

TimeFormat::TimeFormat() : m_options(TimeFormatOptions::GetDefault()) {}

// A null record is kept as null: such a format reads the defaults but does not compare equal to
// TimeFormat().
TimeFormat::TimeFormat(std::shared_ptr<const TimeFormatOptions> options) noexcept : m_options(std::move(options)) {}

const TimeFormatOptions& TimeFormat::OptionsOrDefault() const noexcept
{
    return m_options != nullptr ? *m_options : *TimeFormatOptions::GetDefault();
}

std::int32_t TimeFormat::GetClockKind() const noexcept { return OptionsOrDefault().ClockKind; }

bool TimeFormat::GetPeriodFirst() const noexcept { return OptionsOrDefault().PeriodFirst; }

} // namespace Tovalin
