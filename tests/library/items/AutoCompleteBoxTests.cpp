/*
 * Checks the property surface of AutoCompleteBox: default values, registered names and flags, the
 * correction applied to MaxDropDownHeight, and the refusal to write DropDownContentWidth. The
 * tests work on a bare box without template, items or layout, so they cover only what the property
 * system stores and reports.
 */
#include "tovalin/library/items/AutoCompleteBox.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(AutoCompleteBox, PropertiesHoldTheirDefaultsAndMetadata)
{
    auto box = std::make_shared<AutoCompleteBox>();
    EXPECT_EQ(box->GetText(), "");
    EXPECT_EQ(box->GetPlaceholderText(), "");
    // The content is stored as boxed data. TryUnbox gives a null pointer when the type doesn't
    // match, so the test stops there before reading through it.
    const std::string* noResults = box->GetNoResultsContent().GetData().TryUnbox<std::string>();
    ASSERT_NE(noResults, nullptr);
    EXPECT_EQ(*noResults, "No results found");
    EXPECT_EQ(box->GetMaxDropDownHeight(), 504.0);
    // NaN is the default here and never equals itself, so it needs isnan instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(box->GetDropDownContentWidth()));

    struct Case {
        const PropertyBase* property;
        const char* qualifiedName;
        PropertyFlags flags;
    };
    constexpr PropertyFlags measureAndRender { .AffectsMeasure = true, .AffectsRender = true };
    const Case cases[] = {
        { &AutoCompleteBox::TextProperty(), "Tovalin::AutoCompleteBox.Text",
            { .AffectsMeasure = true, .AffectsRender = true, .DefaultBindingMode = 1 } },
        { &AutoCompleteBox::PlaceholderTextProperty(), "Tovalin::AutoCompleteBox.PlaceholderText", measureAndRender },
        { &AutoCompleteBox::NoResultsContentProperty(), "Tovalin::AutoCompleteBox.NoResultsContent", measureAndRender },
        { &AutoCompleteBox::MaxDropDownHeightProperty(), "Tovalin::AutoCompleteBox.MaxDropDownHeight", measureAndRender },
        { &AutoCompleteBox::DropDownContentWidthProperty(), "Tovalin::AutoCompleteBox.DropDownContentWidth", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qualifiedName);
        EXPECT_STREQ(c.property->QualifiedName(), c.qualifiedName);
        // Compares the whole flag set, so an extra flag fails as well as a missing one. Text alone
        // also expects a default binding mode.
        EXPECT_EQ(c.property->Flags(), c.flags);
        // Compares addresses to expect read-only for DropDownContentWidth and writable for the
        // other four.
        EXPECT_EQ(c.property->IsReadOnly(), c.property == &AutoCompleteBox::DropDownContentWidthProperty());
    }
}

TEST(AutoCompleteBox, ANegativeMaxDropDownHeightBecomesZeroAndNaNIsKept)
{
    struct Case {
        double written;
        double read;
    };
    // Negative values, including minus infinity, are raised to zero, while positive infinity
    // passes through. Negative zero equals zero in this comparison, so its row doesn't fix the
    // sign of the result.
    const Case cases[] = {
        { -10.0, 0.0 },
        { -kInfinity, 0.0 },
        { -0.0, -0.0 },
        { 0.0, 0.0 },
        { 120.5, 120.5 },
        { kInfinity, kInfinity },
    };
    auto box = std::make_shared<AutoCompleteBox>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        box->SetMaxDropDownHeight(c.written);
        EXPECT_EQ(box->GetMaxDropDownHeight(), c.read);
    }
    // Kept out of the table because EXPECT_EQ fails for NaN even when it was stored unchanged.
    box->SetMaxDropDownHeight(kNaN);
    EXPECT_TRUE(std::isnan(box->GetMaxDropDownHeight()));
}

TEST(AutoCompleteBox, TheDropDownContentWidthCannotBeWritten)
{
    auto box = std::make_shared<AutoCompleteBox>();
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { box->SetValue(AutoCompleteBox::DropDownContentWidthProperty(), 200.0); }),
        "Read-only properties cannot be written by the value engine.");
    // The refused write must leave the default in place, not the 200 that was passed.
    EXPECT_TRUE(std::isnan(box->GetDropDownContentWidth()));
}

} // namespace
} // namespace Tovalin
