/*
 * Checks the option records behind DateFormat and TimeFormat: what the defaults hold, when two
 * formats are equal and how a format reads through its record. A format is a handle on a shared
 * const record, so most checks compare handles or record addresses instead of contents. The last
 * test asks for the defaults from several threads and expects the same two records throughout.
 */
#include "tovalin/library/pickers/DateFormat.h"
#include "tovalin/library/pickers/TimeFormat.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

TEST(DateTimeFormat, DefaultsHoldTheDesignedNamesAndSeparators)
{
    const DateFormatOptions& date = *DateFormatOptions::GetDefault();
    EXPECT_EQ(date.DateSeparator, '-');
    EXPECT_EQ(date.FieldOrder, 0);
    EXPECT_EQ(date.FirstDayOfWeek, 0);
    EXPECT_FALSE(date.PadsDayAndMonth);
    EXPECT_EQ(date.MonthNames[0], "January");
    EXPECT_EQ(date.MonthNames[8], "September");
    EXPECT_EQ(date.MonthNames[11], "December");
    EXPECT_EQ(date.DayNames[0], "Mon");
    EXPECT_EQ(date.DayNames[6], "Sun");

    const TimeFormatOptions& time = *TimeFormatOptions::GetDefault();
    EXPECT_EQ(time.ClockKind, 0);
    EXPECT_EQ(time.TimeSeparator, ':');
    EXPECT_FALSE(time.ShowsSeconds || time.PadsHour || time.UsesLowerCasePeriod || time.PeriodFirst);
    EXPECT_EQ(time.AmDesignator, "AM");
    EXPECT_EQ(time.PmDesignator, "PM");
}

// Equality is identity of the record: equal contents do not make equal formats.
TEST(DateTimeFormat, FormatsAreEqualExactlyWhenTheyShareTheRecord)
{
    const DateFormat defaultDate;
    const DateFormat copy = defaultDate;
    EXPECT_EQ(copy, defaultDate);
    EXPECT_EQ(defaultDate.GetOptions(), DateFormatOptions::GetDefault());
    // Two new records with the same contents have different addresses, so the formats differ. Two
    // formats without a record are equal, as the null checks below show.
    EXPECT_NE(DateFormat(std::make_shared<const DateFormatOptions>()), DateFormat(std::make_shared<const DateFormatOptions>()));
    EXPECT_NE(DateFormat(std::make_shared<const DateFormatOptions>()), defaultDate);
    EXPECT_EQ(DateFormat(nullptr), DateFormat(nullptr));
    EXPECT_NE(DateFormat(nullptr), defaultDate);

    const TimeFormat defaultTime;
    EXPECT_EQ(TimeFormat(defaultTime), defaultTime);
    EXPECT_NE(TimeFormat(std::make_shared<const TimeFormatOptions>()), TimeFormat(std::make_shared<const TimeFormatOptions>()));
    EXPECT_EQ(TimeFormat(nullptr), TimeFormat(nullptr));
}

TEST(DateTimeFormat, ClockKindAndPeriodOrderAreReadThroughTheRecord)
{
    // The options are filled in first and then copied into a const record, so later changes to
    // this local would not reach the format.
    TimeFormatOptions options;
    options.ClockKind = 1;
    options.PeriodFirst = true;
    const TimeFormat periodFirst(std::make_shared<const TimeFormatOptions>(options));
    EXPECT_EQ(periodFirst.GetClockKind(), 1);
    EXPECT_TRUE(periodFirst.GetPeriodFirst());

    const TimeFormat defaults;
    EXPECT_EQ(defaults.GetClockKind(), 0);
    EXPECT_FALSE(defaults.GetPeriodFirst());
    // A format without a record reads the defaults rather than failing.
    EXPECT_EQ(TimeFormat(nullptr).GetClockKind(), 0);
}

TEST(DateTimeFormat, EveryThreadGetsTheOneDefaultRecord)
{
    // Sized before the threads start, so each thread writes to its own slot without a lock and the
    // vectors do not reallocate.
    std::vector<const DateFormatOptions*> dates(8);
    std::vector<const TimeFormatOptions*> times(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            dates[i] = DateFormat().GetOptions().get();
            times[i] = TimeFormat().GetOptions().get();
        });
    }
    // The joins must come before the slots are read; without them the reads would race with the
    // writes.
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < dates.size(); ++i) {
        EXPECT_EQ(dates[i], DateFormatOptions::GetDefault().get());
        EXPECT_EQ(times[i], TimeFormatOptions::GetDefault().get());
    }
}

} // namespace
} // namespace Tovalin
