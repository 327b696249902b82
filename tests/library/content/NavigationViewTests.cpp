/*
 * Checks which properties a navigation view registers itself, which pane properties it shares with
 * SplitView, and which template parts it cannot do without. The shared ones are reached through
 * SplitView's own property objects, so the view must keep their validation and binding flags while
 * opening its pane by default. Template rules are tested by applying part lists to new controls
 * and comparing the exception text. The item tests cover the compact flag, the icon and the
 * optional icon presenter.
 */
#include "tovalin/library/content/NavigationView.h"
#include "tovalin/library/content/NavigationViewItem.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/SplitView.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::MakeCodeTemplatePart;

// Flags are compared as a whole, so a property that gained any other flag, such as AffectsRender,
// would fail along with one that lost AffectsMeasure.
constexpr PropertyFlags kMeasureOnly { .AffectsMeasure = true };

TEST(NavigationView, OwnsItsFourPropertiesWithTheirDefaults)
{
    auto view = std::make_shared<NavigationView>();
    EXPECT_EQ(view->GetPaneTitle(), "");
    EXPECT_TRUE(view->GetPaneFooter().IsEmpty());
    EXPECT_TRUE(view->GetContent().IsEmpty());
    EXPECT_EQ(view->GetContentTemplate(), DataTemplateRef {});

    struct Case {
        // The base type lets one table hold properties whose value types differ, such as the
        // title's string and the footer's content.
        const PropertyBase* property;
        const char* qualifiedName;
    };
    const Case cases[] = {
        { &NavigationView::PaneTitleProperty(), "Tovalin::NavigationView.PaneTitle" },
        { &NavigationView::PaneFooterProperty(), "Tovalin::NavigationView.PaneFooter" },
        { &NavigationView::ContentProperty(), "Tovalin::NavigationView.Content" },
        { &NavigationView::ContentTemplateProperty(), "Tovalin::NavigationView.ContentTemplate" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qualifiedName);
        EXPECT_STREQ(c.property->QualifiedName(), c.qualifiedName);
        EXPECT_EQ(c.property->Flags(), kMeasureOnly);
        EXPECT_FALSE(c.property->IsReadOnly());
    }
    // Its own, not the content control's.
    EXPECT_NE(static_cast<const PropertyBase*>(&NavigationView::ContentProperty()), &ContentControl::ContentProperty());

    // The footer must come back as the very same element, not merely as equal content.
    auto footer = std::make_shared<TextBlock>();
    view->SetPaneFooter(ContentValue(footer));
    view->SetPaneTitle("Settings");
    EXPECT_EQ(view->GetPaneFooter().GetElement(), footer);
    EXPECT_EQ(view->GetPaneTitle(), "Settings");
}

// The pane's three shared properties: open by default on the view only, and
// the lengths keep the split view's validation.
TEST(NavigationView, CarriesTheSplitViewPaneProperties)
{
    auto view = std::make_shared<NavigationView>();
    auto split = std::make_shared<SplitView>();
    EXPECT_TRUE(view->GetIsPaneOpen());
    EXPECT_FALSE(split->GetIsPaneOpen());
    EXPECT_EQ(view->GetCompactPaneLength(), 48.0);
    EXPECT_EQ(view->GetOpenPaneLength(), 320.0);

    // Flags are asked for per owner here, because one property object serves both controls and
    // their metadata could differ, as the default of IsPaneOpen does.
    const StyledProperty<bool>& isPaneOpen = SplitView::IsPaneOpenProperty();
    EXPECT_EQ(isPaneOpen.GetOwnerFlags(*view), isPaneOpen.GetOwnerFlags(*split));
    EXPECT_EQ(isPaneOpen.GetOwnerFlags(*view).DefaultBindingMode, 1);

    view->SetIsPaneOpen(false);
    EXPECT_FALSE(view->GetIsPaneOpen());
    for (const StyledProperty<double>* length : { &SplitView::CompactPaneLengthProperty(), &SplitView::OpenPaneLengthProperty() }) {
        SCOPED_TRACE(length->QualifiedName());
        // Writing through the property object rather than a typed setter shows that the check
        // belongs to the property and holds for the view too: -1 throws, then 10 is stored.
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { view->SetValue(*length, -1.0); }),
            "Property value failed validation.");
        view->SetValue(*length, 10.0);
        EXPECT_EQ(view->GetValue<double>(*length), 10.0);
    }
}

TEST(NavigationView, ThePaneAndTheContentHostAreRequired)
{
    struct Case {
        const char* name;
        std::vector<Testing::CodeTemplatePart> parts;
        std::string error;
    };
    // These two are the required parts; the rows below add optional parts to them or take one
    // away.
    const auto split = MakeCodeTemplatePart<SplitView>("PART_SplitView");
    const auto content = MakeCodeTemplatePart<ContentPresenter>("PART_ContentPresenter");
    // A required part of the wrong type gives the same message as an absent one, while an optional
    // part of the wrong type is ignored.
    const Case cases[] = {
        { "pane and content", { split, content }, "<no exception>" },
        { "every part",
            { split, content, MakeCodeTemplatePart<Button>("PART_PaneToggleButton"),
                MakeCodeTemplatePart<Button>("PART_BackButton"), MakeCodeTemplatePart<ContentPresenter>("PART_PaneFooterPresenter") },
            "<no exception>" },
        { "optional parts of another type",
            { split, content, MakeCodeTemplatePart<TextBlock>("PART_BackButton"),
                MakeCodeTemplatePart<TextBlock>("PART_PaneFooterPresenter") },
            "<no exception>" },
        { "no split view", { content }, "Required template part is missing or has a different type: PART_SplitView" },
        { "split view of another type", { MakeCodeTemplatePart<ContentPresenter>("PART_SplitView"), content },
            "Required template part is missing or has a different type: PART_SplitView" },
        { "no content presenter", { split }, "Required template part is missing or has a different type: PART_ContentPresenter" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<NavigationView>();
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*view, c.parts); }), c.error);
    }
    // Part names are compared in interned form, so the expected text has to be interned as well.
    EXPECT_EQ(NavigationView::SplitViewPart().name, StringInterner::Intern("PART_SplitView"));
    EXPECT_TRUE(NavigationView::ContentPresenterPart().required);
    EXPECT_FALSE(NavigationView::PaneFooterPresenterPart().required);
}

TEST(NavigationViewItem, HasACompactFlagAndAnIcon)
{
    auto item = std::make_shared<NavigationViewItem>();
    EXPECT_FALSE(item->GetIsCompact());
    EXPECT_TRUE(item->GetIcon().IsEmpty());
    EXPECT_STREQ(NavigationViewItem::IsCompactProperty().QualifiedName(), "Tovalin::NavigationViewItem.IsCompact");
    EXPECT_STREQ(NavigationViewItem::IconProperty().QualifiedName(), "Tovalin::NavigationViewItem.Icon");
    EXPECT_EQ(NavigationViewItem::IsCompactProperty().Flags(), kMeasureOnly);
    EXPECT_EQ(NavigationViewItem::IconProperty().Flags(), kMeasureOnly);

    auto icon = std::make_shared<TextBlock>();
    item->SetIcon(ContentValue(icon));
    item->SetIsCompact(true);
    EXPECT_EQ(item->GetIcon().GetElement(), icon);
    EXPECT_TRUE(item->GetIsCompact());

    // The key describes how the part is looked up: an interned name, whether its absence is an
    // error, and the type it must have.
    const TemplatePartKey& part = NavigationViewItem::IconPresenterPartName();
    EXPECT_EQ(part.name, StringInterner::Intern("PART_IconPresenter"));
    EXPECT_FALSE(part.required);
    EXPECT_EQ(part.partType, &typeid(ContentPresenter));
}

// The icon presenter is optional: missing or of another type, the template applies.
TEST(NavigationViewItem, TheIconPresenterIsOptional)
{
    // The three lists stand for no icon presenter, a proper one, and one of the wrong type; an
    // empty list is a valid template for the item.
    const std::vector<std::vector<Testing::CodeTemplatePart>> templates = {
        {},
        { MakeCodeTemplatePart<ContentPresenter>("PART_IconPresenter") },
        { MakeCodeTemplatePart<TextBlock>("PART_IconPresenter") },
    };
    for (const auto& parts : templates) {
        auto item = std::make_shared<NavigationViewItem>();
        EXPECT_NO_THROW(Testing::ApplyPartsTemplate(*item, parts));
    }
}

} // namespace
} // namespace Tovalin
