/*
 * Checks the template and theme that Fluent gives a scroll viewer. The fixture's Over makes a
 * setup function for a viewer of fixed size around a block, and the block's size decides whether
 * the content overflows. Tests pass it to a control window, then read the template's grid, its two
 * bars, its presenter and its corner square by part name. Others call the template, the theme's
 * target test or the resource lookup directly, and the last compares rendered pictures.
 */
#include "tovalin/themes/fluent/FluentScrollViewerTheme.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

namespace Tovalin {
namespace {

using Testing::FluentControlWindow;

// A 200 x 150 scroll viewer over a text block of the given size.
class FluentScrollViewerThemeTest : public ::testing::Test {
protected:
    // The returned function runs after this one has returned, so it holds the size by value.
    // Against the viewer's 200 x 150, a block of 400 x 300 overflows both ways and one of 50 x 40
    // fits both ways.
    static std::function<void(ScrollViewer&)> Over(Size content)
    {
        return [content](ScrollViewer& viewer) {
            viewer.SetWidth(200);
            viewer.SetHeight(150);
            auto block = std::make_shared<Border>();
            block->SetWidth(content.width);
            block->SetHeight(content.height);
            viewer.SetContent(ContentValue(std::static_pointer_cast<Visual>(block)));
        };
    }

    // Row and column are properties stored on the child itself, so they can be read without asking
    // the grid.
    static int RowOf(const Visual& element) { return element.GetValue<int>(Grid::RowProperty()); }
    static int ColumnOf(const Visual& element) { return element.GetValue<int>(Grid::ColumnProperty()); }
};

// Compares the unit as well as the number, since one star and one pixel both have the value 1.
void ExpectLength(const GridDefinition& definition, GridUnitType unit, double value)
{
    EXPECT_EQ(definition.Length.GetUnit(), unit);
    EXPECT_DOUBLE_EQ(definition.Length.GetValue(), value);
}

// The presenter fills the star cell, the bars take the auto row and column,
// and the corner square sits between them, in this child order; the bars
// start with their orientations and the presenter shows the viewer's content.
TEST_F(FluentScrollViewerThemeTest, LaysOutPresenterBarsAndCornerInATwoByTwoGrid)
{
    FluentControlWindow<ScrollViewer> view(false, Over(Size { 400, 300 }));
    const auto root = std::dynamic_pointer_cast<Grid>(view.control->GetTemplateRoot());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetColumnDefinitions().size(), 2u);
    ASSERT_EQ(root->GetRowDefinitionCount(), 2u);
    ExpectLength(root->GetColumnDefinitions()[0], GridUnitType::Star, 1);
    // An auto column is as wide as what it holds, so it gives its room back to the star cell when
    // the bar takes none.
    EXPECT_TRUE(root->GetColumnDefinitions()[1].Length.IsAuto());
    ExpectLength(root->GetRowDefinition(0), GridUnitType::Star, 1);
    EXPECT_TRUE(root->GetRowDefinition(1).Length.IsAuto());
    EXPECT_TRUE(root->GetClasses().empty());

    const auto presenter = view.Part<ScrollContentPresenter>("PART_ContentPresenter");
    const auto horizontal = view.Part<ScrollBar>("PART_HorizontalScrollBar");
    const auto vertical = view.Part<ScrollBar>("PART_VerticalScrollBar");
    const auto corner = view.Part<Border>("PART_ScrollBarsSeparator");
    // Comparing the whole list fixes the number of children as well as their order, so an extra
    // child fails too.
    const std::vector<std::shared_ptr<Visual>> order { presenter, horizontal, vertical, corner };
    EXPECT_EQ(root->GetVisualChildren(), order);

    struct Case {
        const char* name;
        const Visual* element;
        int row;
        int column;
    };
    // The raw pointers stay valid because the shared pointers above live until the end of the
    // test.
    const Case cells[] = {
        { "presenter", presenter.get(), 0, 0 },
        { "horizontal", horizontal.get(), 1, 0 },
        { "vertical", vertical.get(), 0, 1 },
        { "corner", corner.get(), 1, 1 },
    };
    for (const Case& cell : cells) {
        SCOPED_TRACE(cell.name);
        EXPECT_EQ(RowOf(*cell.element), cell.row);
        EXPECT_EQ(ColumnOf(*cell.element), cell.column);
    }
    EXPECT_EQ(horizontal->GetOrientation(), Orientation::Horizontal);
    EXPECT_EQ(vertical->GetOrientation(), Orientation::Vertical);
    EXPECT_TRUE(corner->HasClass("fluent-scrollviewer-separator"));
    EXPECT_EQ(corner->GetChild(), nullptr);
    // Asserted first, since two null contents would also compare equal in the next line.
    ASSERT_NE(view.control->GetContent().GetElement(), nullptr);
    EXPECT_EQ(presenter->GetContent().GetElement(), view.control->GetContent().GetElement());
}

// The bars' margins are the resource, not a copy of its value: a nearer
// definition of it reaches them.
TEST_F(FluentScrollViewerThemeTest, BarMarginsFollowTheMarginResource)
{
    FluentControlWindow<ScrollViewer> view(false, Over(Size { 400, 300 }));
    const auto horizontal = view.Part<ScrollBar>("PART_HorizontalScrollBar");
    const auto vertical = view.Part<ScrollBar>("PART_VerticalScrollBar");
    // Both margins start at zero, so the values seen later must come from the entry added below.
    for (const auto& bar : { horizontal, vertical })
        EXPECT_EQ(bar->GetMargin(), Thickness {});

    // Added on the viewer itself, which is nearer to the bars than the theme. The four sides
    // differ, so swapped sides would show as well.
    view.control->GetOrCreateResources().Add(ResourceKey<Thickness>("ScrollViewerScrollBarMargin"), Thickness { 1, 2, 3, 4 });
    view.Settle();
    for (const auto& bar : { horizontal, vertical })
        EXPECT_EQ(bar->GetMargin(), (Thickness { 1, 2, 3, 4 }));
}

// The corner square is there and transparent in both variants whether the
// content overflows or fits, so hiding the bars is left to the viewer.
TEST_F(FluentScrollViewerThemeTest, CornerSquareIsAlwaysThereAndTransparent)
{
    struct Case {
        const char* name;
        bool dark;
        Size content;
    };
    const Case cases[] = {
        { "light, overflowing", false, Size { 400, 300 } },
        { "dark, overflowing", true, Size { 400, 300 } },
        { "light, fitting", false, Size { 50, 40 } },
        { "dark, fitting", true, Size { 50, 40 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FluentControlWindow<ScrollViewer> view(row.dark, Over(row.content));
        // The bars must exist as parts even when the content fits: the template does not leave
        // them out.
        for (const char* name : { "PART_ContentPresenter", "PART_HorizontalScrollBar", "PART_VerticalScrollBar" })
            EXPECT_NE(view.control->FindTemplateElement(name), nullptr) << name;
        const auto corner = view.Part<Border>("PART_ScrollBarsSeparator");
        EXPECT_EQ(Testing::DescribeBrush(corner->GetBackground()), "#00FFFFFF");
        // The brush compares equal for both variants, which is why one expected colour serves the
        // light and the dark rows.
        EXPECT_EQ(Testing::FluentThemeWindow::ThemeBrush("ScrollViewerScrollBarSeparatorBackground", false),
            Testing::FluentThemeWindow::ThemeBrush("ScrollViewerScrollBarSeparatorBackground", true));
    }
}

// The template refuses any owner but a scroll viewer.
TEST_F(FluentScrollViewerThemeTest, TemplateRefusesAnotherOwner)
{
    // The window supplies a real template and a matching owner, so the refusal below can be tied
    // to the owner's type alone.
    FluentControlWindow<ScrollViewer> view(false, Over(Size { 50, 40 }));
    const std::shared_ptr<IControlTemplate> viewerTemplate = view.control->GetTemplate();
    ASSERT_NE(viewerTemplate, nullptr);
    EXPECT_EQ(viewerTemplate->GetTargetType(), typeid(ScrollViewer));
    Thumb other;
    // Checks the message as well as the exception type, because another invalid argument would
    // raise the same type.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { viewerTemplate->Instantiate(other); }),
        "ControlTemplate target type is incompatible with the owner.");
    // The theme has a test of its own for its targets, apart from the template's. It takes the
    // viewer and turns down the same thumb that the template refused.
    const auto theme = Themes::Fluent::CreateScrollViewerTheme();
    EXPECT_TRUE(theme->GetTargetTest()(*view.control));
    EXPECT_FALSE(theme->GetTargetTest()(other));
}

// A margin lookup before any scroll viewer exists builds the whole family;
// the theme is then found, the same object each time.
TEST_F(FluentScrollViewerThemeTest, ResourceLookupBuildsTheFamilyOnce)
{
    // A themed window without a scroll viewer, so nothing has asked for the family yet; the check
    // on the theme key below confirms it.
    Testing::FluentThemeWindow view(false);
    ResourceDictionary& resources = FrameworkApplicationScope::CurrentOnThisThread()->GetThemePackage().GetResources();
    const ResourceKey<> themeKey = ResourceKey<>::ForType(typeid(ScrollViewer));
    EXPECT_FALSE(resources.Contains(themeKey));
    ValueBox margin;
    // The lookup is made for its side effect: neither its result nor the margin is read. Asking
    // for one resource of the family must register the viewer's theme too.
    view.app.application->TryFindResource(ResourceKey<>("ScrollViewerScrollBarMargin"), &typeid(Thickness), margin);
    EXPECT_TRUE(resources.Contains(themeKey));
    // Compares two lookups by identity, so a theme built anew at each request would fail.
    const auto first = Themes::Fluent::GetControlThemeResource(resources, themeKey);
    EXPECT_EQ(Themes::Fluent::GetControlThemeResource(resources, themeKey), first);

    // A viewer created after the family was built by lookup must still get the template and its
    // brushes.
    auto viewer = view.Add<ScrollViewer>("text");
    EXPECT_EQ(Testing::DescribeBrush(
                  std::dynamic_pointer_cast<Border>(viewer->FindTemplateElement("PART_ScrollBarsSeparator"))->GetBackground()),
        "#00FFFFFF");
}

// Content that fits shows through the presenter alone: no bar and no corner
// square take room from it.
TEST(FluentScrollViewerTheme, MatchesItsReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        auto viewer = std::make_shared<ScrollViewer>();
        viewer->SetWidth(120);
        viewer->SetHeight(80);
        auto block = std::make_shared<Border>();
        block->SetBackground(Color::FromArgb(0xFF, 0x2E, 0x7D, 0x32));
        // Exactly the viewer's own size, with an opaque fill, so a bar or corner that took even
        // one unit would change the picture.
        block->SetWidth(120);
        block->SetHeight(80);
        viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(block)));
        Testing::ReferenceScene scene(viewer, { theme, 1.0 });
        Testing::ExpectMatchesReference(scene, "scrollviewer", "fitting");
    }
}

} // namespace
} // namespace Tovalin
