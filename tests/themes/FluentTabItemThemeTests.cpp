/*
 * Checks how the Fluent theme draws a single tab header: text colour, the accent pipe, drag
 * feedback and placement, in both variants. TabItemScene puts three tabs in a strip inside a test
 * window and finds the middle tab's template parts on request. A test brings that tab into a state
 * by selection, pointer, enabling or pseudo-class, settles the window, and only then reads
 * brushes, opacity and bounds. Another test expects a TabItem inside a tab control to look the
 * same, and a reference family compares whole strips with stored pictures.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/items/TabItem.h"
#include "tovalin/library/items/TabStrip.h"
#include "tovalin/library/items/TabStripItem.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;

// A strip of three text tabs, none selected; the tests work on the middle one.
struct TabItemScene {
    // The callback leaves the selection alone; the at-rest row and the measurement taken before
    // selecting both rely on the middle tab starting unselected.
    explicit TabItemScene(bool dark)
        : window(dark, [](TabStrip& strip) {
            for (const char* header : { "One", "Two", "Three" }) {
                auto tab = std::make_shared<TabStripItem>();
                static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData(std::string(header)));
                strip.AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
            }
        })
    {
    }

    // Indexes count from zero, so 1 is the second of the three tabs. The container is looked up on
    // each call and not kept.
    std::shared_ptr<TabStripItem> Tab() const
    {
        return std::dynamic_pointer_cast<TabStripItem>(window.control->ContainerFromIndex(1));
    }
    // A part that is absent or of another type throws with its name in the message, so callers can
    // use the result without a null check.
    template <class P>
    std::shared_ptr<P> Part(const char* name) const
    {
        auto part = std::dynamic_pointer_cast<P>(Tab()->FindTemplateElement(name));
        if (part == nullptr)
            throw std::logic_error(std::string(name) + " is missing");
        return part;
    }
    std::shared_ptr<Border> Root() const { return Part<Border>("PART_Root"); }
    // The pipe is found by position, not by name: it is the last visual child of the panel inside
    // the root. An element added after it in the template would be returned in its place, or give
    // null if it is not a Border.
    std::shared_ptr<Border> Pipe() const
    {
        const auto& children = Root()->GetChild()->GetVisualChildren();
        return std::dynamic_pointer_cast<Border>(children.back());
    }
    // The text block is the presenter's own child for a string header, not a named part. The
    // result is null while the presenter has no children or when the first is of another type, so
    // the tests assert it before use.
    std::shared_ptr<TextBlock> Text() const
    {
        const auto& children = Part<ContentPresenter>("PART_HeaderPresenter")->GetVisualChildren();
        return children.empty() ? nullptr : std::dynamic_pointer_cast<TextBlock>(children.front());
    }
    Testing::FluentControlWindow<TabStrip> window;
};

// The middle tab's centre in the window.
Point TabCentre(const TabItemScene& scene)
{
    const auto tab = scene.Tab();
    // Local bounds start at the tab's own corner, while Move and Click work in window coordinates,
    // so the rectangle is mapped before its centre is taken.
    const Rect bounds = tab->TransformRectToVisual(*scene.window.window, tab->GetLocalBounds());
    return Point { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
}

// Leaves the pointer on the tab, so the hover state lasts while the caller checks it.
void HoverTab(TabItemScene& scene) { scene.window.Move(TabCentre(scene)); }

// One row of the state table: reach brings a fresh scene into the state, and the other fields say
// what must then be seen. The pipe's opacity is the same in both variants.
struct TabItemStateCase {
    const char* name;
    std::function<void(TabItemScene&)> reach;
    // Light first, then Dark, as 0xAARRGGBB. The disabled 0x5C000000 is black at alpha 92 of 255,
    // about 36 percent.
    std::uint32_t text[2];
    double pipeOpacity;
};

TEST(FluentTabItemTheme, EachStateShowsItsTextAndPipe)
{
    // Shared by the rows that combine selection with another state. They capture it by reference,
    // which holds because the table is used only within this test.
    const auto select = [](TabItemScene& s) { s.window.control->SetSelectedIndex(1); };
    const TabItemStateCase cases[] = {
        { "at rest", [](TabItemScene&) {}, { 0xFF5B5B5B, 0xFFC6C6C6 }, 0 },
        { "under the pointer", HoverTab, { 0xFF1B1B1B, 0xFFFFFFFF }, 0 },
        { "selected", select, { 0xFF1B1B1B, 0xFFFFFFFF }, 1 },
        { "selected by a click, pointer gone",
            [](TabItemScene& s) {
                s.window.Click(TabCentre(s));
                // The click leaves the pointer on the tab. Moving it away makes the remaining look
                // come from the selection and not from hovering, whose text colour is the same.
                s.window.MoveAway();
            },
            { 0xFF1B1B1B, 0xFFFFFFFF }, 1 },
        // The selected rule follows the pointer-over rule.
        { "selected under the pointer",
            [&](TabItemScene& s) {
                select(s);
                HoverTab(s);
            },
            { 0xFF1B1B1B, 0xFFFFFFFF }, 1 },
        { "disabled", [](TabItemScene& s) { s.Tab()->SetIsEnabled(false); }, { 0x5C000000, 0x5CFFFFFF }, 0 },
        // Disabled is the control theme's last rule, and the pipe's disabled rule follows its selected rule.
        { "selected and disabled",
            [&](TabItemScene& s) {
                select(s);
                s.Tab()->SetIsEnabled(false);
            },
            { 0x5C000000, 0x5CFFFFFF }, 0 },
    };
    for (const bool dark : { false, true }) {
        const int column = dark ? 1 : 0;
        for (const TabItemStateCase& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            // A new scene for each row and variant, so no selection, pointer position or disabled
            // state carries over from the row before.
            TabItemScene scene(dark);
            row.reach(scene);
            scene.window.Settle();
            EXPECT_EQ(SolidColorOf(scene.Tab()->GetForeground()), FluentTestArgb(row.text[column]));
            // The header's text block, a disabled one too, shows the tab's foreground.
            ASSERT_NE(scene.Text(), nullptr);
            EXPECT_EQ(SolidColorOf(scene.Text()->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())),
                FluentTestArgb(row.text[column]));
            // The pipe is in the tree in unselected states too, where opacity 0 hides it; nothing
            // is added or removed on selection.
            EXPECT_EQ(scene.Pipe()->GetValue<double>(Visual::OpacityProperty()), row.pipeOpacity);
            // Every state of the root is transparent and borderless.
            EXPECT_EQ(SolidColorOf(scene.Root()->GetBackground()), FluentTestArgb(0x00FFFFFF));
            EXPECT_EQ(scene.Root()->GetBorderThickness(), Thickness { 0 });
            // This holds for the disabled rows as well: a disabled tab is dimmed by its
            // translucent text colour and not by fading the root.
            EXPECT_EQ(scene.Root()->GetValue<double>(Visual::OpacityProperty()), 1.0);
        }
    }
}

// "dragging" and "reordertarget" stay on the item; the template's rules ask it.
TEST(FluentTabItemTheme, ADraggedTabFadesAndTheDropTargetShowsAnAccentEdge)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        TabItemScene scene(dark);
        // The class is set by hand, so the look is tested without carrying out a drag.
        scene.Tab()->SetPseudoClass("dragging", true);
        scene.window.Settle();
        EXPECT_EQ(scene.Root()->GetValue<double>(Visual::OpacityProperty()), 0.65);
        // Cleared before the next class is set, so the drop target is seen alone and the root's
        // return to full opacity is checked as well.
        scene.Tab()->SetPseudoClass("dragging", false);
        scene.Tab()->SetPseudoClass("reordertarget", true);
        scene.window.Settle();
        EXPECT_EQ(scene.Root()->GetValue<double>(Visual::OpacityProperty()), 1.0);
        // The edge is 2 thick on the left side only.
        EXPECT_EQ(scene.Root()->GetBorderThickness(), (Thickness { 2, 0, 0, 0 }));
        EXPECT_EQ(SolidColorOf(scene.Root()->GetBorderBrush()), FluentTestArgb(dark ? 0xFF76B9ED : 0xFF005A9E));
        scene.Tab()->SetPseudoClass("reordertarget", false);
        scene.window.Settle();
        EXPECT_EQ(scene.Root()->GetBorderThickness(), Thickness { 0 });
    }
}

// The pipe: 3 high across the whole tab, 2 above its bottom edge, rounded
// 1.5, in the accent's Dark 1 shade (Light 2 in Dark); selecting the tab
// shows it without moving the header text.
TEST(FluentTabItemTheme, TheSelectedPipeLiesAlongTheBottomEdgeWithoutMovingTheText)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        TabItemScene scene(dark);
        const auto tab = scene.Tab();
        const auto presenter = scene.Part<ContentPresenter>("PART_HeaderPresenter");
        // Measured before the selection and compared again at the end; both rectangles are
        // relative to the tab, so they differ if showing the pipe shifts the header.
        const Rect textBefore = presenter->TransformRectToVisual(*tab, presenter->GetLocalBounds());
        scene.window.control->SetSelectedIndex(1);
        scene.window.Settle();
        const Rect tabBounds = tab->GetLocalBounds();
        const auto pipe = scene.Pipe();
        // In a tab 40 high the pipe would run from 35 to 38, leaving 2 free below it.
        EXPECT_EQ(pipe->TransformRectToVisual(*tab, pipe->GetLocalBounds()),
            (Rect { 0, tabBounds.height - 2 - 3, tabBounds.width, 3 }));
        EXPECT_EQ(pipe->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 1.5 });
        EXPECT_EQ(SolidColorOf(pipe->GetBackground()), FluentTestArgb(dark ? 0xFF76B9ED : 0xFF005A9E));
        // The pipe lies over the tab's lower edge, so it must let presses through to the tab.
        EXPECT_FALSE(pipe->GetIsHitTestVisible());
        EXPECT_EQ(presenter->TransformRectToVisual(*tab, presenter->GetLocalBounds()), textBefore);
        // The padding insets the text: 12 from the left, 10 from the top.
        ASSERT_NE(scene.Text(), nullptr);
        const Rect text = scene.Text()->TransformRectToVisual(*tab, scene.Text()->GetLocalBounds());
        // Lower bounds and not exact positions: the text may sit further in than the padding, but
        // never inside it.
        EXPECT_GE(text.x, 12.0);
        EXPECT_GE(text.y, 10.0);
        EXPECT_GE(tabBounds.height, 32.0);
        // The client role keeps the tab clickable when the strip lies in a window's caption area.
        EXPECT_EQ(WindowChrome::GetRole(*scene.Root()), WindowChromeRole::Client);
    }
}

// A tab control's TabItem takes the strip item's theme through its style key.
TEST(FluentTabItemTheme, ATabItemInATabControlLooksLikeAStripItem)
{
    // Only the Light variant is used, so the colours below are the Light column of the state
    // table: at rest for the second tab, selected for the first.
    Testing::FluentControlWindow<TabControl> window(false, [](TabControl& control) {
        for (const char* header : { "One", "Two" }) {
            auto tab = std::make_shared<TabItem>();
            static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData(std::string(header)));
            control.AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
        }
        control.SetSelectedIndex(0);
    });
    const auto selected = std::dynamic_pointer_cast<TabItem>(window.control->ContainerFromIndex(0));
    const auto other = std::dynamic_pointer_cast<TabItem>(window.control->ContainerFromIndex(1));
    ASSERT_NE(selected, nullptr);
    ASSERT_NE(other, nullptr);
    const auto root = std::dynamic_pointer_cast<Border>(other->FindTemplateElement("PART_Root"));
    ASSERT_NE(root, nullptr);
    // The class marks the root of the strip item's template, so it shows that the same template
    // was applied and not just similar colours.
    EXPECT_TRUE(root->HasClass("fluent-tabitem-root"));
    EXPECT_EQ(SolidColorOf(other->GetForeground()), FluentTestArgb(0xFF5B5B5B));
    EXPECT_EQ(SolidColorOf(selected->GetForeground()), FluentTestArgb(0xFF1B1B1B));
    EXPECT_EQ(other->GetPadding(), (Thickness { 12, 10, 12, 7 }));
    EXPECT_GE(other->GetLocalBounds().height, 32.0);
}

// A strip of three tabs: the second selected, then the third disabled too.
Testing::ReferenceFamily TabItemReferenceFamily()
{
    // Both cases start from this factory, so they differ only by the step that the second one
    // runs.
    const auto make = [] {
        auto strip = std::make_shared<TabStrip>();
        for (const char* header : { "Home", "Settings", "About" }) {
            auto tab = std::make_shared<TabStripItem>();
            static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData(std::string(header)));
            strip->AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
        }
        strip->SetSelectedIndex(1);
        return std::static_pointer_cast<Control>(strip);
    };
    return { "tabitem",
        {
            { "selected", make, {} },
            { "disabled", make,
                [](Testing::ReferenceScene& scene) {
                    // The first capture comes before the change, so the tab is disabled on a strip
                    // that has already been shown.
                    scene.Capture();
                    // Index 2 is "About"; "Settings" stays selected, so one picture holds a
                    // resting, a selected and a disabled tab. The unchecked cast relies on the
                    // factory above making a TabStrip.
                    static_cast<TabStrip&>(scene.GetControl()).ContainerFromIndex(2)->SetIsEnabled(false);
                } },
        } };
}

// Registers the family during static initialisation and keeps the result, which the test asserts
// before it compares any picture.
const bool kTabItemReferencesRegistered = Testing::RegisterReferenceFamily(TabItemReferenceFamily);

TEST(FluentTabItemTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kTabItemReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(TabItemReferenceFamily());
}

} // namespace
} // namespace Tovalin
