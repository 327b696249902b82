#include "tovalin/presentation/TitleBar.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/styling/ControlTemplate.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

TEST(TitleBar, GivesTheTemplatePartsThatExistTheirChromeRoles)
{
    std::shared_ptr<Visual> root;
    std::shared_ptr<Visual> icon;
    std::shared_ptr<Visual> closeButton;
    std::shared_ptr<Visual> text;
    auto titleBarTemplate = ControlTemplate<TitleBar>::Create([&](TitleBar&, TemplateBuildContext& context) {
        root = std::make_shared<Control>();
        icon = std::make_shared<Control>();
        closeButton = std::make_shared<Control>();
        text = std::make_shared<Control>(); // not a registered part
        for (const auto& child : { icon, closeButton, text })
            root->AddChild(child);
        context.RegisterPart("PART_Root", root);
        context.RegisterPart("PART_IconPresenter", icon);
        context.RegisterPart("PART_CloseButton", closeButton);
        return root;
    });
    auto titleBar = std::make_shared<TitleBar>();
    titleBar->SetTemplate(titleBarTemplate);
    titleBar->ApplyTemplate();
    ASSERT_NE(root, nullptr);

    EXPECT_EQ(WindowChrome::GetRole(*root), WindowChromeRole::Caption);
    EXPECT_EQ(WindowChrome::GetRole(*icon), WindowChromeRole::SystemMenu);
    EXPECT_EQ(WindowChrome::GetRole(*closeButton), WindowChromeRole::CloseButton);
    EXPECT_EQ(WindowChrome::GetRole(*text), WindowChromeRole::None);
    EXPECT_EQ(WindowChrome::GetRole(*titleBar), WindowChromeRole::None);

    // The title bar takes presses on its caption and icon, not on buttons.
    EXPECT_TRUE(WindowChrome::IsTitleBarPress(text.get(), *titleBar));
    EXPECT_TRUE(WindowChrome::IsTitleBarPress(icon.get(), *titleBar));
    EXPECT_FALSE(WindowChrome::IsTitleBarPress(closeButton.get(), *titleBar));
}

} // namespace
} // namespace Tovalin
