/*
 * Checks that severity values are stored without a range check and that the info bar's template
 * needs just a Border named PART_Root. The template cases turn a part list into a template, apply
 * it to a new bar and compare the text of the std::logic_error caught. A success reads as "<no
 * exception>", so good and bad templates share one table.
 */
#include "tovalin/library/content/InfoBadge.h"
#include "tovalin/library/content/InfoBar.h"

#include "tovalin/controls/Border.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/rendering/PathIcon.h"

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

TEST(InfoBar, SeveritiesStartAtZeroAndKeepAnyValue)
{
    auto badge = std::make_shared<InfoBadge>();
    auto bar = std::make_shared<InfoBar>();
    EXPECT_EQ(badge->GetSeverity(), InfoBadgeSeverity::Attention);
    EXPECT_EQ(bar->GetSeverity(), InfoBarSeverity::Informational);
    EXPECT_TRUE(InfoBadge::SeverityProperty().Flags().AffectsRender);
    EXPECT_TRUE(InfoBar::SeverityProperty().Flags().AffectsRender);

    // Values past the table are stored unchanged; the theme shows them as value 0.
    for (const std::int32_t value : { 4, 0, 3, 9, -1 }) {
        SCOPED_TRACE(value);
        badge->SetSeverity(static_cast<InfoBadgeSeverity>(value));
        bar->SetSeverity(static_cast<InfoBarSeverity>(value));
        // Compared as integers, 9 and -1 must come back as 9 and -1, not as the 0 that the theme
        // falls back to.
        EXPECT_EQ(static_cast<std::int32_t>(badge->GetSeverity()), value);
        EXPECT_EQ(static_cast<std::int32_t>(bar->GetSeverity()), value);
    }
}

TEST(InfoBar, TemplateNeedsOnlyARootBorder)
{
    struct Case {
        const char* name;
        // Parts registered by name and type; the optional ones may be left out or have another
        // type.
        std::vector<Testing::CodeTemplatePart> parts;
        std::string error;
    };
    const Case cases[] = {
        { "root alone", { MakeCodeTemplatePart<Border>("PART_Root") }, "<no exception>" },
        { "every part",
            { MakeCodeTemplatePart<Border>("PART_Root"), MakeCodeTemplatePart<Border>("PART_IconRoot"),
                MakeCodeTemplatePart<PathIcon>("PART_IconGlyph"), MakeCodeTemplatePart<Button>("PART_CloseButton") },
            "<no exception>" },
        // Without a part of that name the template's own panel is its root.
        { "root of another type", { MakeCodeTemplatePart<Button>("PART_CloseButton") },
            "Required template part is missing or has a different type: PART_Root" },
        { "an icon root of another type counts as absent", { MakeCodeTemplatePart<Border>("PART_Root"), MakeCodeTemplatePart<Button>("PART_IconRoot") },
            "<no exception>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bar for each row keeps one row's template from affecting the next.
        auto bar = std::make_shared<InfoBar>();
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*bar, c.parts); }), c.error);
    }
}

} // namespace
} // namespace Tovalin
