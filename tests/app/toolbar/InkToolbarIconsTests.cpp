/*
 * Checks the toolbar's icon factories by reading back what they build. The tests make an icon from
 * path data, look through it to its geometry, and compare size, viewport and points. The fade
 * clock is also checked as raw path text, where the parts shared by the modes can be told from the
 * part that differs.
 */
#include "app/toolbar/InkToolbarIcons.h"

#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"

#include <gtest/gtest.h>

#include <string>

namespace Scrivlet {
namespace {

// The reference cast throws std::bad_cast if the icon holds another kind of geometry, which fails
// the test. The result belongs to the icon, so the icon must outlive it.
const Tovalin::PathGeometry& GeometryOf(const Tovalin::PathIcon& icon)
{
    return dynamic_cast<const Tovalin::PathGeometry&>(*icon.GetData());
}

TEST(InkToolbarIcons, APathIconIsCentredAtItsSizeOverTheWholeViewport)
{
    // The path spans only 2 to 4, so a 24 by 24 viewport can only come from the size argument, not
    // from the path's bounds.
    const std::shared_ptr<Tovalin::PathIcon> icon = MakePathIcon("M2 2H4V4Z", 24, 16);
    EXPECT_EQ(icon->GetWidth(), 16);
    EXPECT_EQ(icon->GetHeight(), 16);
    EXPECT_EQ(icon->GetHorizontalAlignment(), Tovalin::HorizontalAlignment::Center);
    EXPECT_EQ(icon->GetVerticalAlignment(), Tovalin::VerticalAlignment::Center);
    const std::optional<Tovalin::Rect> viewport = GeometryOf(*icon).Viewport();
    ASSERT_TRUE(viewport.has_value());
    EXPECT_EQ(*viewport, (Tovalin::Rect { 0, 0, 24, 24 }));
    // Q is given no points here; broken path data must throw rather than yield a partial icon.
    EXPECT_THROW(MakePathIcon("M2 2 Q", 24, 16), std::exception);
}

TEST(InkToolbarIcons, TheFadeClockIsOutlineHandThenThePieceOfTheMode)
{
    const std::string off = FadeModeIconData(0);
    const std::string medium = FadeModeIconData(2);
    // 7 is no mode, so the result stops after the shared pieces and serves as the prefix for the
    // others.
    const std::string unknown = FadeModeIconData(7);
    // The outline and the upright hand are common; only the third piece differs.
    ASSERT_TRUE(medium.starts_with(unknown));
    EXPECT_EQ(medium.substr(unknown.size()), "M511.57 465.976H727.8A32.614 32.614 0 0 1 727.8 531.204H511.57V465.976Z");
    EXPECT_TRUE(unknown.ends_with("V498.59H478.956Z"));
    EXPECT_TRUE(unknown.starts_with("M885.652 185.496"));
    EXPECT_TRUE(off.ends_with("L174.142 128.025Z"));
    const std::shared_ptr<Tovalin::PathIcon> icon = MakeFadeModeIcon(3);
    EXPECT_EQ(icon->GetWidth(), 16);
    EXPECT_EQ(GeometryOf(*icon).Viewport(), (Tovalin::Rect { 0, 0, 1024, 1024 }));
}

TEST(InkToolbarIcons, ItemIconsFollowTheSettingsOrder)
{
    for (std::size_t index = 0; index < 15; ++index) {
        SCOPED_TRACE(index);
        const std::shared_ptr<Tovalin::PathIcon> icon = MakeToolbarItemIcon(index);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->GetWidth(), index == 1 || index == 2 ? 18 : 16);
        EXPECT_FALSE(GeometryOf(*icon).IsEmpty());
    }
    // The fade item is the short-fade clock.
    const auto fadeIcon = MakeToolbarItemIcon(10);
    const auto shortClockIcon = MakeFadeModeIcon(1);
    const auto& fadeItem = GeometryOf(*fadeIcon);
    const auto& shortClock = GeometryOf(*shortClockIcon);
    EXPECT_EQ(fadeItem.Points().size(), shortClock.Points().size());
    EXPECT_EQ(fadeItem.Viewport(), shortClock.Viewport());
    // The indices run from 0 to 14; one past the end gives null, not an exception.
    EXPECT_EQ(MakeToolbarItemIcon(15), nullptr);
    EXPECT_FALSE(GeometryOf(*MakePathIcon(BlackboardIconData, 24, 16)).IsEmpty());
    EXPECT_FALSE(GeometryOf(*MakePathIcon(MouseIconData, 24, 16)).IsEmpty());
}

} // namespace
} // namespace Scrivlet
