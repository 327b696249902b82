#pragma once

#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace Tovalin::Testing {

// What a command-bar tile shows, as #AARRGGBB: its root border's fill and the
// foregrounds of its icon presenter, of the icon element given as its Icon
// and of its label.
struct CommandBarTileLook {
    std::string fill;
    std::string iconPresenter;
    std::string icon;
    std::string label;

    // One fill and one colour for icon presenter, icon and label.
    static CommandBarTileLook Of(std::uint32_t fill, std::uint32_t text)
    {
        return { DescribeColor(fill), DescribeColor(text), DescribeColor(text), DescribeColor(text) };
    }

    bool operator==(const CommandBarTileLook&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CommandBarTileLook& look)
{
    return out << "fill " << look.fill << ", icon presenter " << look.iconPresenter << ", icon " << look.icon
               << ", label " << look.label;
}

// The parts of a command-bar tile's template. A new theme package gives the
// tile a new template, so tests find them afresh after a switch.
struct CommandBarTileParts {
    std::shared_ptr<Border> root;
    std::shared_ptr<ContentPresenter> iconPresenter;
    std::shared_ptr<TextBlock> label;

    static CommandBarTileParts Of(const TemplatedControl& tile)
    {
        return { std::dynamic_pointer_cast<Border>(tile.FindTemplateElement("PART_Root")),
            std::dynamic_pointer_cast<ContentPresenter>(tile.FindTemplateElement("PART_IconPresenter")),
            std::dynamic_pointer_cast<TextBlock>(tile.FindTemplateElement("PART_LabelTextBlock")) };
    }

    bool Complete() const { return root != nullptr && iconPresenter != nullptr && label != nullptr; }

    CommandBarTileLook Look(const PathIcon& icon) const
    {
        return { DescribeBrush(root->GetBackground()), DescribeBrush(TextElement::GetForeground(*iconPresenter)),
            DescribeBrush(icon.GetForeground()), DescribeBrush(TextElement::GetForeground(*label)) };
    }
};

// The colours every command-bar tile shows, checked or not, per variant:
// the subtle fills under the pointer and pressed, and the text colours.
struct CommandBarTileColours {
    const char* name;
    bool dark;
    std::uint32_t secondary;
    std::uint32_t tertiary;
    std::uint32_t text;
    std::uint32_t disabledText;
};

inline constexpr CommandBarTileColours CommandBarTileVariants[] = {
    { "Light", false, 0x09000000, 0x06000000, 0xFF1B1B1B, 0x5C000000 },
    { "Dark", true, 0x0FFFFFFF, 0x0AFFFFFF, 0xFFFFFFFF, 0x5CFFFFFF },
};

inline constexpr std::uint32_t CommandBarTileClear = 0x00FFFFFF;

// At rest, under the pointer and pressed, as a user reaches them: the fill
// goes from clear to the subtle fills under the one text colour. The tile is
// left pressed.
inline void ExpectCommandBarTileRestOverPressed(FluentThemeWindow& view, const Control& tile,
    const std::function<CommandBarTileLook()>& look, const CommandBarTileColours& colours)
{
    EXPECT_EQ(look(), CommandBarTileLook::Of(CommandBarTileClear, colours.text)) << "at rest";
    view.MoveOver(tile);
    EXPECT_EQ(look(), CommandBarTileLook::Of(colours.secondary, colours.text)) << "pointer over";
    view.Press(tile);
    EXPECT_EQ(look(), CommandBarTileLook::Of(colours.tertiary, colours.text)) << "pressed";
}

// A box in window coordinates.
inline Rect WindowBoxOf(const Visual& visual)
{
    return visual.TransformRectToRoot(visual.GetLocalBounds());
}

// A pen: 24-unit data in a square viewport, as the toolbar makes its icons.
inline std::shared_ptr<PathIcon> MakeCommandBarTestIcon()
{
    auto icon = std::make_shared<PathIcon>();
    icon->SetData(std::make_shared<PathGeometry>(
        PathGeometry::ParseSvg("M3 17 L3 21 L7 21 L18 10 L14 6 Z M15 5 L19 9 L21 7 L17 3 Z", Rect { 0, 0, 24, 24 })));
    return icon;
}

} // namespace Tovalin::Testing
