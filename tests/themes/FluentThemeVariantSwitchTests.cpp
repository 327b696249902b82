/*
 * Renders one small scene started in the dark theme, then renders the same scene started light and
 * switched to dark while running, and expects the window and tooltip pictures to agree within a
 * tolerance. Both ways of switching run through one loop body. The background brushes of template
 * parts are then compared with colors looked up in a separately built theme package, so a wrong
 * brush is reported by part as well as by pixels. The dark scene is destroyed before the first
 * light one is built, and only its images are kept for comparison.
 */
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Border.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/Label.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/controls/ToolTipService.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Tovalin::Testing::CompareImages;
using Tovalin::Testing::ImageTolerance;
using Tovalin::Testing::ReferenceScene;
using Tovalin::Testing::ReferenceTheme;
using Tovalin::Testing::RgbaImage;

// Two themed buttons under a label whose tooltip the resting pointer opened.
// The pointer rests on the label, not on a button: a new template detaches
// the subtree under the pointer, which drops its pointer-over state until
// the pointer moves again, and a button would then show its rest look.
struct VariantSwitchView {
    std::shared_ptr<Tovalin::StackPanel> panel = std::make_shared<Tovalin::StackPanel>();
    std::shared_ptr<Tovalin::Label> label = std::make_shared<Tovalin::Label>();
    std::shared_ptr<Tovalin::Button> save = std::make_shared<Tovalin::Button>();
    std::shared_ptr<Tovalin::Button> go = std::make_shared<Tovalin::Button>();
    // Declared last so that it is destroyed first, while the members above still hold the controls
    // it shows.
    std::unique_ptr<ReferenceScene> scene;

    explicit VariantSwitchView(ReferenceTheme theme)
    {
        label->SetContent(Tovalin::ContentValue::FromData(std::string("Drawing")));
        Tovalin::ToolTip::SetTip(*label, Tovalin::ContentValue::FromData(std::string("Saves the drawing")));
        save->SetContent(Tovalin::ContentValue::FromData(std::string("Save")));
        go->SetContent(Tovalin::ContentValue::FromData(std::string("Go")));
        // Only this button takes the accent key; the other keeps its default, so the switch is
        // checked for two different background resources.
        go->SetControlThemeKey(Tovalin::Button::AccentThemeKey());
        go->SetMargin(Tovalin::Thickness { 0, 8, 0, 0 });
        panel->AddChild(label);
        panel->AddChild(save);
        panel->AddChild(go);
        scene = std::make_unique<ReferenceScene>(panel, Tovalin::Testing::ReferenceVariant { theme, 1.0 });
        // The order of these steps opens the tooltip: the pointer goes onto the label, a frame is
        // captured, the clock moves on, and another frame is captured. The delay is read from the
        // label itself, so the clock advances by exactly what that label asks for and no real
        // waiting is involved.
        scene->MovePointer(Tovalin::Point { 4, 4 });
        scene->Capture();
        scene->ToolTipClock().AdvanceMilliseconds(Tovalin::ToolTip::GetInitialShowDelay(*label));
        scene->Capture();
    }

    // Dereferences the scene, so it must not be called once scene has been reset.
    Tovalin::ToolTipService& ToolTips() const { return *scene->GetWindow().GetToolTipService(); }
};

std::shared_ptr<Tovalin::Brush> VariantSwitchBackgroundOf(const std::shared_ptr<Tovalin::LogicalObject>& part)
{
    // The cast gives null both for a missing part and for one that is not a Border, and either way
    // the caller gets a null brush.
    const auto border = std::dynamic_pointer_cast<Tovalin::Border>(part);
    return border != nullptr ? border->GetBackground() : nullptr;
}

// A family's dark value, from a package of its own.
Tovalin::Color VariantSwitchDarkColor(const char* name)
{
    // The package lives only for this call, so the color is returned by value. It is built, then
    // published, then read, and the lookup names the dark variant explicitly.
    Tovalin::ThemePackage package;
    Tovalin::Themes::Fluent::FluentTheme().Build(std::nullopt, package);
    package.Publish();
    return Tovalin::Testing::SolidColorOf(Tovalin::Themes::Fluent::GetBrushResourceForVariant(
        package.GetResources(), Tovalin::ResourceKey<>(name), Tovalin::ThemeVariant::Dark()));
}

void VariantSwitchExpectSamePicture(const RgbaImage& actual, const RgbaImage& expected, const char* what)
{
    // One tolerance serves both the comparison and the verdict. The check is an EXPECT, so a
    // window mismatch still lets the tooltip and brush checks run.
    const ImageTolerance tolerance;
    const auto comparison = CompareImages(actual, expected, tolerance);
    EXPECT_TRUE(comparison.Agrees(tolerance)) << what << ": " << comparison.pixelsBeyond << " pixels apart, sizes "
                                              << actual.width << "x" << actual.height << " and " << expected.width
                                              << "x" << expected.height;
}

// Whether the user picks dark or the platform turns dark under a theme that
// follows it, the next frames of the window and of the open tooltip show
// what a dark start shows, with nothing but the switch in between: the
// buttons' and the card's brushes re-resolve and the retained frames repaint.
TEST(FluentThemeVariantSwitchTest, LightToDarkRepaintsShownButtonsAndAnOpenToolTip)
{
    VariantSwitchView dark(ReferenceTheme::Dark);
    ASSERT_TRUE(dark.ToolTips().IsShown());
    const RgbaImage darkWindow = dark.scene->Capture();
    const std::vector<RgbaImage> darkPopups = dark.scene->CapturePopups();
    // Fatal, because the loop below reads darkPopups[0].
    ASSERT_EQ(darkPopups.size(), 1u);
    dark.scene.reset();

    struct Case {
        const char* name;
        std::function<void(Tovalin::ApplicationBase&)> switchToDark;
    };
    const Case cases[] = {
        { "the user picks dark",
            [](Tovalin::ApplicationBase& application) {
                Tovalin::Themes::Fluent::FluentThemeOptions options;
                options.mode = 2;
                // Replaces the whole theme object, whereas the second case leaves the theme in
                // place and changes only the platform colors.
                application.SetTheme(std::make_unique<Tovalin::Themes::Fluent::FluentTheme>(options));
            } },
        { "the platform turns dark",
            [](Tovalin::ApplicationBase& application) {
                application.ApplyPlatformColors(
                    Tovalin::Testing::ReferenceVariant { ReferenceTheme::Dark, 1.0 }.PlatformColors());
            } },
    };
    for (const Case& row : cases) {
        // Adds the case name to failures. A failed ASSERT in the loop leaves the whole test, so
        // the remaining case would not run.
        SCOPED_TRACE(row.name);
        VariantSwitchView view(ReferenceTheme::Light);
        ASSERT_TRUE(view.ToolTips().IsShown());
        // Held from before the switch, so the last check below examines the tooltip that was
        // already open, not one opened later.
        const std::shared_ptr<Tovalin::ToolTip> tip = view.ToolTips().GetToolTip();
        const RgbaImage lightWindow = view.scene->Capture();
        const std::vector<RgbaImage> lightPopups = view.scene->CapturePopups();
        ASSERT_EQ(lightPopups.size(), 1u);
        // Proves that light and dark differ by more than the default tolerance; otherwise the
        // comparisons below would pass even if the switch changed nothing.
        ASSERT_FALSE(CompareImages(lightWindow, darkWindow, {}).Agrees({}));

        row.switchToDark(view.scene->GetApplication());
        const RgbaImage window = view.scene->Capture();
        const std::vector<RgbaImage> popups = view.scene->CapturePopups();

        ASSERT_TRUE(view.ToolTips().IsShown());
        ASSERT_EQ(popups.size(), 1u);
        VariantSwitchExpectSamePicture(window, darkWindow, "window");
        VariantSwitchExpectSamePicture(popups[0], darkPopups[0], "tooltip");
        // The part is looked up after the switch, because a new template would leave an earlier
        // pointer on a detached element.
        EXPECT_EQ(Tovalin::Testing::SolidColorOf(VariantSwitchBackgroundOf(view.save->FindTemplateElement("PART_Root"))),
            VariantSwitchDarkColor("ButtonBackground"));
        EXPECT_EQ(Tovalin::Testing::SolidColorOf(VariantSwitchBackgroundOf(view.go->FindTemplateElement("PART_Root"))),
            VariantSwitchDarkColor("AccentButtonBackground"));
        EXPECT_EQ(Tovalin::Testing::SolidColorOf(VariantSwitchBackgroundOf(tip->FindTemplateElement("PART_Root"))), VariantSwitchDarkColor("ToolTipBackground"));
    }
}

} // namespace
