/*
 * Checks the default kind that each listed source number maps to, and the text the two name
 * lookups return for known and unknown numbers.
 */
#include "tovalin/properties/ValueSource.h"

#include <gtest/gtest.h>

#include <string>

using Tovalin::ValueKind;
using Tovalin::ValueSource;

TEST(ValueSource, DefaultValueKindFollowsTheSource)
{
    struct Case {
        int Source;
        ValueKind Kind;
    };
    const Case cases[] = {
        { 0, ValueKind::Constant },
        { 10, ValueKind::Inherited },
        { 15, ValueKind::Presenter },
        { 20, ValueKind::Style },
        { 30, ValueKind::Style },
        { 40, ValueKind::Template },
        { 50, ValueKind::Style },
        { 60, ValueKind::Constant },
        { 70, ValueKind::Animation },
        { 55, ValueKind::Constant },
        { 255, ValueKind::Constant },
    };
    // Sources are kept as plain integers and cast here, so a failure message can print the number
    // of the row that broke.
    for (const Case& c : cases)
        EXPECT_EQ(Tovalin::DefaultValueKind(static_cast<ValueSource>(c.Source)), c.Kind) << "source " << c.Source;
}

TEST(ValueSource, DiagnosticNamesShowUnknownValues)
{
    EXPECT_EQ(std::string(Tovalin::ValueSourceName(ValueSource::ControlTheme)), "ControlTheme");
    // A number without a name must still give printable text; wrapping in std::string compares
    // characters, not pointers.
    EXPECT_EQ(std::string(Tovalin::ValueSourceName(static_cast<ValueSource>(11))), "Unknown");
    EXPECT_EQ(std::string(Tovalin::ValueKindName(ValueKind::Binding)), "Binding");
    EXPECT_EQ(std::string(Tovalin::ValueKindName(static_cast<ValueKind>(9))), "Unknown");
}
