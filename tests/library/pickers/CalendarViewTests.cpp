/*
 * Checks a calendar control from outside: its fixed grid size, the date format it starts with and
 * the template parts it needs. Each test builds its own controls, so no state passes between
 * tests. Failures are compared by exact message text through ExceptionMessageOf, which also turns
 * a call that does not throw into a text that can be compared.
 */
#include "tovalin/library/pickers/CalendarView.h"

#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/text/TextBlock.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::MakeCodeTemplatePart;

TEST(CalendarView, TheGridIsSevenBySixAndCannotBeWritten)
{
    auto calendar = std::make_shared<CalendarView>();
    EXPECT_EQ(calendar->GetColumns(), 7);
    EXPECT_EQ(calendar->GetRows(), 6);
    // The value 5 differs from both 7 and 6, so a write that got through could not pass for the
    // old value.
    for (const StyledProperty<std::int32_t>* property : { &CalendarView::ColumnsProperty(), &CalendarView::RowsProperty() }) {
        SCOPED_TRACE(property->QualifiedName());
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { calendar->SetValue(*property, 5); }),
            "Read-only properties cannot be written by the value engine.");
    }
    EXPECT_EQ(calendar->GetColumns(), 7);
}

TEST(CalendarView, ReportsTheSharedDefaultDateFormat)
{
    auto first = std::make_shared<CalendarView>();
    auto second = std::make_shared<CalendarView>();
    EXPECT_EQ(first->GetDateFormat(), DateFormat {});
    // Compares the options object itself, not its contents: two separate calendars must hand out
    // the same record.
    EXPECT_EQ(first->GetDateFormat().GetOptions(), second->GetDateFormat().GetOptions());
    // Indices count from zero, so 11 is the twelfth month, and Sunday sits at 6 rather than at the
    // front.
    EXPECT_EQ(first->GetDateFormat().GetOptions()->MonthNames[11], "December");
    EXPECT_EQ(first->GetDateFormat().GetOptions()->DayNames[6], "Sun");
    EXPECT_STREQ(DateSelectionControl::DateFormatProperty().QualifiedName(), "Tovalin::DateSelectionControl.DateFormat");

    // A new record is a change even with the same contents.
    int changes = 0;
    // The handler captures changes by reference; changes is declared first, so it outlives the
    // subscription.
    const Subscription subscription = first->SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
        if (args.property == &DateSelectionControl::DateFormatProperty())
            ++changes;
    });
    // Equal to the value already reported, so no notification is expected and the count stays 0.
    first->SetDateFormat(DateFormat {});
    EXPECT_EQ(changes, 0);
    first->SetDateFormat(DateFormat(std::make_shared<const DateFormatOptions>()));
    EXPECT_EQ(changes, 1);
}

TEST(CalendarView, OnlyTheItemsHostIsRequired)
{
    struct Case {
        const char* name;
        std::vector<Testing::CodeTemplatePart> parts;
        std::string error;
    };
    // The error column holds the whole expected message. A part that is absent and one of the
    // wrong type give the same text, which names the part.
    const Case cases[] = {
        { "items host alone", { MakeCodeTemplatePart<Panel>("PART_ItemsHost") }, "<no exception>" },
        { "every part",
            { MakeCodeTemplatePart<Button>("PART_HeaderButton"), MakeCodeTemplatePart<Button>("PART_PreviousButton"),
                MakeCodeTemplatePart<Button>("PART_NextButton"), MakeCodeTemplatePart<Panel>("PART_WeekdaysHost"),
                MakeCodeTemplatePart<Panel>("PART_ItemsHost") },
            "<no exception>" },
        { "no items host", { MakeCodeTemplatePart<Panel>("PART_WeekdaysHost") },
            "Required template part is missing or has a different type: PART_ItemsHost" },
        { "items host of another type", { MakeCodeTemplatePart<TextBlock>("PART_ItemsHost") },
            "Required template part is missing or has a different type: PART_ItemsHost" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh control for each case keeps parts applied by an earlier one from satisfying a
        // later one.
        auto calendar = std::make_shared<CalendarView>();
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*calendar, c.parts); }), c.error);
    }
}

} // namespace
} // namespace Tovalin
