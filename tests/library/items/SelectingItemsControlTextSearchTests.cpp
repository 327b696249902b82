/*
 * Checks how typed text picks an item in a selecting control. Each test fills a list, raises text
 * input events with chosen timestamps and looks at two results: whether the event was marked
 * handled and which index is selected afterwards. The timestamps and the selection left by earlier
 * input both affect the outcome, so the order of the inputs within a test matters. Tests that
 * reach for a container realise the containers first.
 */
#include "HeaderedTestItem.h"
#include "SelectingItemsTestSupport.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/input/TextInputEventArgs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

// One character as the keyboard delivers it; timestamps in microseconds
// decide whether inputs belong to one burst.
bool TypeInto(Control& target, const std::string& text, std::int64_t timestampUs)
{
    // The time comes from the caller, so a test can place two inputs in one burst or in separate
    // ones without waiting.
    TextInputEventArgs args(InputRecordHeader { timestampUs, nullptr, 7 }, 0, text, false, 0, 0);
    target.RaiseEvent(Control::TextInputEvent(), args);
    return args.IsHandled();
}

// Leaves nothing selected and realises no containers; a test that needs them calls
// RealizeContainers itself.
std::shared_ptr<RecordingSelectingItemsControl> SearchableList(std::initializer_list<const char*> texts)
{
    auto control = std::make_shared<RecordingSelectingItemsControl>();
    TextItems(*control, texts);
    control->SetIsTextSearchEnabled(true);
    return control;
}

TEST(SelectingItemsControlTextSearch, TypingSelectsTheNextMatchingItem)
{
    struct Step {
        const char* text;
        std::int64_t timestampUs;
        int selected;
    };
    struct Case {
        const char* name;
        int initial;
        std::vector<Step> steps;
    };
    // In the second row "a" moves on from apple to Avocado at 1, then "p" makes the prefix "ap",
    // which only apple matches, so the selection returns to 0. In the third the inputs lie
    // 1,000,001 microseconds apart; joined as "ab" they would match nothing and leave 0. In the
    // fourth "V" comes 100 microseconds after "A" and extends it to "AV", which finds Avocado.
    const Case cases[] = {
        { "a repeat cycles and wraps", -1, { { "a", 1'000'000, 0 }, { "a", 1'100'000, 1 }, { "a", 1'200'000, 0 } } },
        { "a longer prefix may keep the selected item", 0, { { "a", 1'000'000, 1 }, { "p", 1'000'001, 0 } } },
        { "a pause starts a new prefix", -1, { { "a", 1'000'000, 0 }, { "b", 2'000'001, 2 } } },
        { "case is ignored", -1, { { "B", 1'000'000, 2 }, { "A", 3'000'000, 0 }, { "V", 3'000'100, 1 } } },
        { "no match keeps the selection", 2, { { "z", 1'000'000, 2 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = SearchableList({ "apple", "Avocado", "banana" });
        control->SetSelectedIndex(c.initial);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.text);
            // Input counts as handled even when nothing matches, as for "z".
            EXPECT_TRUE(TypeInto(*control, step.text, step.timestampUs));
            EXPECT_EQ(step.selected, control->GetSelectedIndex());
        }
    }
}

TEST(SelectingItemsControlTextSearch, InputsThatAreNotSearchedStayUnhandled)
{
    struct Case {
        const char* name;
        const char* text;
        bool searchEnabled;
        bool controlEnabled;
    };
    // The rows that type a plain "a" would select apple if it were searched, so an index of -1
    // shows that the switch was respected.
    const Case cases[] = {
        { "a control character", "\t", true, true },
        { "a character with a line break", "a\n", true, true },
        { "no text", "", true, true },
        { "search disabled", "a", false, true },
        { "control disabled", "a", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = SearchableList({ "apple", "Avocado" });
        control->SetIsTextSearchEnabled(c.searchEnabled);
        control->SetIsEnabled(c.controlEnabled);
        EXPECT_FALSE(TypeInto(*control, c.text, 1'000'000));
        EXPECT_EQ(-1, control->GetSelectedIndex());
    }
}

TEST(SelectingItemsControlTextSearch, OnlyTheControlAndItsContainersAreSearchedFrom)
{
    auto control = SearchableList({ "apple", "Avocado", "banana" });
    RealizeContainers(*control);
    const std::shared_ptr<Control> container = control->ContainerFromIndex(2);
    ASSERT_NE(nullptr, container);
    EXPECT_TRUE(TypeInto(*container, "b", 1'000'000));
    EXPECT_EQ(2, control->GetSelectedIndex());

    // Text typed into an element inside a container belongs to that element.
    auto inner = std::make_shared<ContentControl>();
    auto* selectorItem = dynamic_cast<SelectorItem*>(container.get());
    ASSERT_NE(nullptr, selectorItem);
    selectorItem->SetContent(ContentValue(inner));
    // Four seconds after the "b" this would start a new prefix, and a search for "a" would move
    // the selection from 2 to 0.
    EXPECT_FALSE(TypeInto(*inner, "a", 5'000'000));
    EXPECT_EQ(2, control->GetSelectedIndex());
}

TEST(SelectingItemsControlTextSearch, DisabledAndHiddenContainersAreSkipped)
{
    auto control = SearchableList({ "apple", "Avocado", "apricot", "almond" });
    RealizeContainers(*control);
    control->ContainerFromIndex(1)->SetIsEnabled(false);
    control->ContainerFromIndex(2)->SetIsVisible(false);
    EXPECT_TRUE(TypeInto(*control, "a", 1'000'000));
    EXPECT_EQ(0, control->GetSelectedIndex());
    // All four items start with "a", so the repeat goes from 0 past the disabled 1 and the hidden
    // 2 to 3.
    EXPECT_TRUE(TypeInto(*control, "a", 1'000'100));
    EXPECT_EQ(3, control->GetSelectedIndex());
}

TEST(SelectingItemsControlTextSearch, ElementItemsMatchByHeaderThenContentAndMayBeDisabled)
{
    auto headered = std::make_shared<HeaderedTestItem>();
    headered->SetHeader(ContentValue::FromData(std::string("header")));
    headered->SetContent(ContentValue::FromData(std::string("content")));
    auto disabled = std::make_shared<ContentControl>();
    disabled->SetContent(ContentValue::FromData(std::string("cherry")));
    disabled->SetIsEnabled(false);
    auto plain = std::make_shared<ContentControl>();
    plain->SetContent(ContentValue::FromData(std::string("citrus")));

    // No containers are realised here, so the disabled state has to come from the item itself.
    auto control = std::make_shared<SelectingItemsControl>();
    control->AddItem(ContentValue(headered));
    control->AddItem(ContentValue(disabled));
    control->AddItem(ContentValue(plain));
    control->SetIsTextSearchEnabled(true);

    EXPECT_TRUE(TypeInto(*control, "c", 1'000'000));
    EXPECT_EQ(2, control->GetSelectedIndex()) << "the header hides the content, the disabled item is skipped";
    // From 2 the search wraps round to the item whose header starts with "h".
    EXPECT_TRUE(TypeInto(*control, "h", 5'000'000));
    EXPECT_EQ(0, control->GetSelectedIndex());
}

TEST(SelectingItemsControlTextSearch, AnItemsChangeEndsTheBurst)
{
    auto control = SearchableList({ "apple", "Avocado" });
    EXPECT_TRUE(TypeInto(*control, "a", 1'000'000));
    EXPECT_EQ(0, control->GetSelectedIndex());
    control->AddItem(TextItem("cherry"));
    // Within the timeout, but the prefix starts again: "v" alone matches nothing.
    EXPECT_TRUE(TypeInto(*control, "v", 1'000'100));
    EXPECT_EQ(0, control->GetSelectedIndex());
    // Turning the search off and on again ends a burst too.
    EXPECT_TRUE(TypeInto(*control, "a", 2'000'000));
    // Joined to the "v" before it, this "a" would have matched nothing and left 0.
    EXPECT_EQ(1, control->GetSelectedIndex());
    control->SetIsTextSearchEnabled(false);
    control->SetIsTextSearchEnabled(true);
    EXPECT_TRUE(TypeInto(*control, "a", 2'000'100));
    // The added cherry at 2 does not match, so the search goes on from there to apple at 0.
    EXPECT_EQ(0, control->GetSelectedIndex()) << "a new burst starts after the selection and wraps";
}

} // namespace
} // namespace Tovalin::Testing
