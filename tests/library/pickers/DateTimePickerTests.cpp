/*
 * Tests the date and time pickers through their properties and templates, without showing a
 * window. Templates are built in code, and the checks cover who owns a shared property, which
 * parts are required and how a value set on a control reaches the elements inside it. The styling
 * test attaches a presenter to a small visual root that passes state changes to a StyleEngine, so
 * that a new TimeFormat moves the selector lists between grid columns. Checks common to both
 * pickers run from one table or one function template.
 */
#include "tovalin/library/pickers/CalendarDatePicker.h"
#include "tovalin/library/pickers/CalendarView.h"
#include "tovalin/library/pickers/TimePicker.h"
#include "tovalin/library/pickers/TimePickerPresenter.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleEngine.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::MakeCodeTemplatePart;

// TimePicker hands out the presenter's own descriptor instead of registering a second one, so the
// qualified name and the owner class name the presenter. CalendarView serves as the counterexample
// that the property does not apply to.
TEST(TimePicker, TimeFormatIsOneDescriptorOwnedByThePresenter)
{
    const StyledProperty<TimeFormat>& property = TimePicker::TimeFormatProperty();
    EXPECT_STREQ(property.QualifiedName(), "Tovalin::TimePickerPresenter.TimeFormat");
    EXPECT_EQ(&property.OwnerClass(), &typeid(TimePickerPresenter));
    EXPECT_EQ(property.Flags(), PropertyFlags {});
    EXPECT_FALSE(property.IsReadOnly());

    auto picker = std::make_shared<TimePicker>();
    auto presenter = std::make_shared<TimePickerPresenter>();
    EXPECT_TRUE(property.IsApplicableTo(*picker));
    EXPECT_TRUE(property.IsApplicableTo(*presenter));
    EXPECT_FALSE(property.IsApplicableTo(*std::make_shared<CalendarView>()));
    for (const TimeFormat& format : { picker->GetTimeFormat(), presenter->GetTimeFormat() }) {
        EXPECT_EQ(format, TimeFormat {});
        EXPECT_EQ(format.GetOptions()->AmDesignator, "AM");
        EXPECT_EQ(format.GetOptions()->PmDesignator, "PM");
    }
    EXPECT_EQ(property.GetOwnerFlags(*picker), property.GetOwnerFlags(*presenter));
}

// A change counts exactly when the record differs, on either owner.
TEST(TimePicker, ANewFormatRecordIsAChangeOnBothOwners)
{
    auto picker = std::make_shared<TimePicker>();
    auto presenter = std::make_shared<TimePickerPresenter>();
    // Both controls go through the same generic SetValue path by way of their common base, so the
    // property has to behave alike on either owner.
    for (TemplatedControl* control : std::vector<TemplatedControl*> { picker.get(), presenter.get() }) {
        int changes = 0;
        // The handler also hears about other properties, hence the filter. The subscription is
        // declared after the counter and is therefore destroyed first, so the lambda cannot write
        // to a counter that is gone.
        const Subscription subscription = control->SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
            if (args.property == &TimePicker::TimeFormatProperty())
                ++changes;
        });
        // A default TimeFormat holds the same default record as the current value, so setting it
        // is no change and raises no notification.
        control->SetValue(TimePicker::TimeFormatProperty(), TimeFormat {});
        EXPECT_EQ(changes, 0);
        TimeFormatOptions options;
        options.ClockKind = 1;
        options.PeriodFirst = true;
        const TimeFormat periodFirst(std::make_shared<const TimeFormatOptions>(options));
        control->SetValue(TimePicker::TimeFormatProperty(), periodFirst);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(control->GetValue<TimeFormat>(TimePicker::TimeFormatProperty()), periodFirst);
    }
    EXPECT_TRUE(presenter->GetTimeFormat().GetPeriodFirst());
}

TEST(TimePickerPresenter, AllThreeSelectorListsAreRequired)
{
    struct Case {
        const char* name;
        std::vector<Testing::CodeTemplatePart> parts;
        // The row expects "<no exception>" when applying the template should succeed, so good and
        // bad templates go through the same comparison.
        std::string error;
    };
    const auto hour = MakeCodeTemplatePart<ListBox>("PART_HourSelector");
    const auto minute = MakeCodeTemplatePart<ListBox>("PART_MinuteSelector");
    const auto period = MakeCodeTemplatePart<ListBox>("PART_PeriodSelector");
    // The three lists must be present and of type ListBox. The buttons are optional, and an accept
    // button of the wrong type is tolerated where a list of the wrong type is an error.
    const Case cases[] = {
        { "three lists", { hour, minute, period }, "<no exception>" },
        { "every part",
            { hour, minute, period, MakeCodeTemplatePart<Button>("PART_AcceptButton"),
                MakeCodeTemplatePart<Button>("PART_DismissButton") },
            "<no exception>" },
        { "buttons of another type", { hour, minute, period, MakeCodeTemplatePart<TextBlock>("PART_AcceptButton") },
            "<no exception>" },
        { "no hour list", { minute, period }, "Required template part is missing or has a different type: PART_HourSelector" },
        { "no minute list", { hour, period }, "Required template part is missing or has a different type: PART_MinuteSelector" },
        { "no period list", { hour, minute }, "Required template part is missing or has a different type: PART_PeriodSelector" },
        { "period of another type", { hour, minute, MakeCodeTemplatePart<TextBlock>("PART_PeriodSelector") },
            "Required template part is missing or has a different type: PART_PeriodSelector" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new presenter for each case keeps the parts of one template from standing in for those
        // missing in the next.
        auto presenter = std::make_shared<TimePickerPresenter>();
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*presenter, c.parts); }), c.error);
    }
}

// A root that hands the state changes of its controls to a style engine.
class PresenterStyleRoot final : public Testing::InertVisualRoot {
public:
    // Not owned. While it is null, updates are accepted and dropped.
    StyleEngine* engine = nullptr;

    // Passes on only updates whose reason is State and whose element is a Control. The result is
    // true either way, so the caller cannot tell whether an update reached the engine. The engine
    // is called directly, before this returns.
    bool QueueStyleUpdate(LogicalObject& element, StyleUpdateScope, StyleUpdateReason reason, StyleStateChange change) override
    {
        auto* control = dynamic_cast<Control*>(&element);
        if (engine != nullptr && control != nullptr && reason == StyleUpdateReason::State)
            engine->OnStyleStateChanged(*control, change);
        return true;
    }
};

// Makes a new record on each call, so two formats from the same arguments are not equal and
// setting the second one after the first still counts as a change.
TimeFormat MakeTimeFormat(std::int32_t clockKind, bool periodFirst)
{
    TimeFormatOptions options;
    options.ClockKind = clockKind;
    options.PeriodFirst = periodFirst;
    return TimeFormat(std::make_shared<const TimeFormatOptions>(options));
}

// The selector columns as a theme orders them: a style condition that tracks
// the presenter's "TimeFormat" puts the period list first for a 12-hour clock
// that names the period first.
TEST(TimePickerPresenter, AStyleConditionOnTheFormatOrdersTheSelectorColumns)
{
    PresenterStyleRoot root;
    StyleEngine engine(root);
    // The engine needs the root when it is built, so the link back can be set only afterwards.
    root.engine = &engine;
    auto presenter = std::make_shared<TimePickerPresenter>();
    presenter->AttachToVisualRoot(&root);

    const char* const classes[] = { "time-picker-hour", "time-picker-minute", "time-picker-period" };
    std::vector<std::shared_ptr<ListBox>> lists;
    Testing::ApplyCodeTemplate<TimePickerPresenter>(*presenter, [&](TimePickerPresenter&, TemplateBuildContext& context) {
        auto grid = std::make_shared<Grid>();
        const char* const names[] = { "PART_HourSelector", "PART_MinuteSelector", "PART_PeriodSelector" };
        // Starts from an empty list in case the builder runs more than once. The position in lists
        // has to match the position in classes and in the column tables.
        lists.clear();
        for (int i = 0; i < 3; ++i) {
            auto list = std::make_shared<ListBox>();
            list->AddClass(classes[i]);
            grid->AddChild(list);
            context.RegisterPart(names[i], list);
            lists.push_back(list);
        }
        return std::static_pointer_cast<Visual>(grid);
    });
    ASSERT_EQ(lists.size(), 3u);

    // The condition is evaluated for a list but reads the presenter, which it reaches as the
    // list's templated parent; with no parent or one of another type it is false. The dependency
    // ties it to TimeFormat on that parent, so setting the format on the presenter gets the
    // condition checked again for the lists.
    const auto periodFirst = TrackedStyleCondition::Make(
        [](const Control& control) {
            const auto* owner = dynamic_cast<const TimePickerPresenter*>(control.GetTemplatedParent());
            return owner != nullptr && owner->GetTimeFormat().GetClockKind() == 1 && owner->GetTimeFormat().GetPeriodFirst();
        },
        StyleDependency::PropertyWithFlag(&TimePicker::TimeFormatProperty(), StyleDependencyScope::TemplatedParent));
    const int plainColumns[] = { 0, 1, 2 };
    // Indexed by list, not by column: the hour list goes to column 1, the minute list to column 2
    // and the period list to column 0.
    const int periodFirstColumns[] = { 1, 2, 0 };
    StyleSheet& styles = presenter->GetOrCreateStyles();
    // Each list gets a plain rule and a conditional one for the same property. While the condition
    // holds, the conditional column wins; when it stops holding, the plain column shows again.
    for (int i = 0; i < 3; ++i) {
        styles.AddRule(StyleRule(Selector::OfType<ListBox>().Class(classes[i])).AddSetter(Grid::ColumnProperty(), plainColumns[i]));
        styles.AddRule(StyleRule(Selector::OfType<ListBox>().Class(classes[i]).When(periodFirst))
                           .AddSetter(Grid::ColumnProperty(), periodFirstColumns[i]));
    }
    // The rules were added after the lists were built, so the lists are queued for a restyle here,
    // before the first format is set.
    for (const auto& list : lists)
        engine.QueueRestyle(*list, true);

    struct Case {
        const char* name;
        TimeFormat format;
        std::vector<int> columns;
    };
    // The order of the rows matters, because one presenter goes through them in turn: the
    // condition switches on, goes off, stays off for two more rows and comes on again. The 24-hour
    // row has the flag set but fails on the clock kind.
    const Case cases[] = {
        { "12-hour, period first", MakeTimeFormat(1, true), { 1, 2, 0 } },
        { "default", TimeFormat {}, { 0, 1, 2 } },
        { "12-hour, period last", MakeTimeFormat(1, false), { 0, 1, 2 } },
        { "24-hour with the period-first flag", MakeTimeFormat(0, true), { 0, 1, 2 } },
        { "12-hour, period first again", MakeTimeFormat(1, true), { 1, 2, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->SetTimeFormat(c.format);
        std::vector<int> columns;
        // The columns are read straight after the format is set, with no layout or queue run in
        // between, so the restyle has to be finished by then.
        for (const auto& list : lists)
            columns.push_back(list->GetValue<int>(Grid::ColumnProperty()));
        EXPECT_EQ(columns, c.columns);
    }
    // Unlinks the engine before detaching, so state changes raised by the detach are not passed to
    // it. The presenter is detached while the root still exists.
    root.engine = nullptr;
    presenter->DetachFromVisualRoot(&root);
}

// What the two pickers share in shape: their own placeholder, two part
// names and a named theme key.
struct PickerCase {
    const char* name;
    // Points at the class's own descriptor, which the table does not own.
    const StyledProperty<std::string>* placeholder;
    StringInternerId textBoxPart;
    StringInternerId openButtonPart;
    Control::ControlThemeKey themeKey;
    const char* themeKeyName;
};

std::vector<PickerCase> PickerCases()
{
    return {
        { "date picker", &CalendarDatePicker::PlaceholderTextProperty(), CalendarDatePicker::TextBoxPartName(),
            CalendarDatePicker::OpenButtonPartName(), CalendarDatePicker::CalendarThemeKey(),
            "Tovalin.CalendarDatePicker.Calendar" },
        { "time picker", &TimePicker::PlaceholderTextProperty(), TimePicker::TextBoxPartName(),
            TimePicker::OpenButtonPartName(), TimePicker::PresenterThemeKey(), "Tovalin.TimePicker.Presenter" },
    };
}

TEST(DateTimePickers, PartNamesAndThemeKeysAreTheInternedNames)
{
    for (const PickerCase& c : PickerCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.textBoxPart, StringInterner::Intern("PART_TextBox"));
        EXPECT_EQ(c.openButtonPart, StringInterner::Intern("PART_OpenButton"));
        // A named key is identified by its interned name alone, so its type field stays null.
        EXPECT_EQ(c.themeKey.GetKind(), ResourceKeyKind::Named);
        EXPECT_EQ(c.themeKey.GetName(), StringInterner::Intern(c.themeKeyName));
        EXPECT_EQ(c.themeKey.GetFields().type, nullptr);
        EXPECT_EQ(c.placeholder->Flags(), PropertyFlags {});
    }
    // Interning the same text gives the same id, so both pickers share one part name. The
    // placeholder properties are separate descriptors, compared by address, unlike TimeFormat,
    // which the time picker shares with its presenter.
    EXPECT_EQ(CalendarDatePicker::TextBoxPartName(), TimePicker::TextBoxPartName());
    EXPECT_NE(&CalendarDatePicker::PlaceholderTextProperty(), &TimePicker::PlaceholderTextProperty());
    EXPECT_STREQ(CalendarDatePicker::PlaceholderTextProperty().QualifiedName(), "Tovalin::CalendarDatePicker.PlaceholderText");
    EXPECT_STREQ(TimePicker::PlaceholderTextProperty().QualifiedName(), "Tovalin::TimePicker.PlaceholderText");
}

// The theme's text box shows the picker's placeholder through a template binding.
template <class Picker>
void ExpectPlaceholderReachesTheTextBox(const StyledProperty<std::string>& placeholder)
{
    auto picker = std::make_shared<Picker>();
    EXPECT_EQ(picker->GetPlaceholderText(), "");
    std::shared_ptr<TextBox> textBox;
    // The builder stores the text box in the outer variable so the checks can read it. The binding
    // it adds runs from the picker's property to the text box's property.
    Testing::ApplyCodeTemplate<Picker>(*picker, [&](Picker&, TemplateBuildContext& context) {
        textBox = std::make_shared<TextBox>();
        context.RegisterPart("PART_TextBox", textBox);
        context.AddTemplateBinding(placeholder, textBox, TextBox::PlaceholderTextProperty());
        return std::static_pointer_cast<Visual>(textBox);
    });
    // A failed ASSERT returns from this helper only, so the caller would still go on to the other
    // picker.
    ASSERT_NE(textBox, nullptr);
    // Set after the template is applied, so the text can arrive only through a live binding and
    // not through a copy made while building.
    picker->SetPlaceholderText("Pick one");
    EXPECT_EQ(textBox->PlaceholderText(), "Pick one");
    picker->SetPlaceholderText("");
    EXPECT_EQ(textBox->PlaceholderText(), "");
}

TEST(DateTimePickers, PlaceholderTextReachesTheTemplateTextBox)
{
    ExpectPlaceholderReachesTheTextBox<CalendarDatePicker>(CalendarDatePicker::PlaceholderTextProperty());
    ExpectPlaceholderReachesTheTextBox<TimePicker>(TimePicker::PlaceholderTextProperty());
}

TEST(DateTimePickers, TheDatePickerSharesTheDefaultDateFormat)
{
    auto picker = std::make_shared<CalendarDatePicker>();
    auto calendar = std::make_shared<CalendarView>();
    // DateFormat equality compares the record, not its contents, so these checks prove that the
    // picker and the calendar hold the one default record.
    EXPECT_EQ(picker->GetDateFormat(), DateFormat {});
    EXPECT_EQ(picker->GetDateFormat(), calendar->GetDateFormat());
}

} // namespace
} // namespace Tovalin
