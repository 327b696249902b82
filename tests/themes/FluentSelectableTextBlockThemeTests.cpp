#include "tests/support/FluentThemeWindow.h"
#include "tovalin/text/SelectableTextBlock.h"
#include "tovalin/text/TextBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentVariantName;

// Selected text is highlighted as in a text box of the same variant: the
// accent at alpha 0x6E in Light and 0x82 in Dark, not the built-in #0078D7;
// a block's own brush stays.
TEST(FluentSelectableTextBlockTheme, SelectionTakesTheTextInputHighlight)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        Testing::FluentThemeWindow window(dark);
        auto themed = std::make_shared<SelectableTextBlock>();
        themed->SetText("Themed");
        auto own = std::make_shared<SelectableTextBlock>();
        own->SetText("Own");
        own->SetValue(SelectableTextBlock::SelectionBackgroundProperty(),
            std::shared_ptr<Brush>(SolidColorBrush::Create(Testing::FluentTestArgb(0xFF00FF00))));
        auto box = std::make_shared<TextBox>();
        window.panel->AddChild(themed);
        window.panel->AddChild(own);
        window.panel->AddChild(box);
        window.Settle();

        const auto highlight = themed->GetValue<std::shared_ptr<Brush>>(SelectableTextBlock::SelectionBackgroundProperty());
        EXPECT_EQ(DescribeBrush(highlight), DescribeColor(dark ? 0x820078D4 : 0x6E0078D4));
        EXPECT_EQ(DescribeBrush(highlight), DescribeBrush(box->GetValue<std::shared_ptr<Brush>>(TextBox::SelectionBackgroundProperty())));
        EXPECT_EQ(DescribeBrush(own->GetValue<std::shared_ptr<Brush>>(SelectableTextBlock::SelectionBackgroundProperty())),
            "#FF00FF00");

        // A variant requested on the block follows through the resource.
        themed->SetRequestedThemeVariant(dark ? ThemeVariant::Light() : ThemeVariant::Dark());
        window.Settle();
        EXPECT_EQ(DescribeBrush(themed->GetValue<std::shared_ptr<Brush>>(SelectableTextBlock::SelectionBackgroundProperty())),
            DescribeColor(dark ? 0x6E0078D4 : 0x820078D4));
    }
}

} // namespace
} // namespace Tovalin
