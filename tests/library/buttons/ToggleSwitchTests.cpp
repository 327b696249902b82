/*
 * Tests a two-state toggle control and the track part that places its thumb. The ToggleSwitch
 * tests give the switch a template built in code, then compare its value, its events and its
 * refusals with what the track under PART_SwitchTrack shows. The ToggleSwitchTrack tests use the
 * track alone, with plain sized controls as track and thumb, and read back the desired size and
 * arrange slots. In those tests Measure comes before the first Arrange, and a change of the
 * checked state needs only another Arrange.
 */
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/library/buttons/ToggleSwitchTrack.h"

#include "tests/library/buttons/ToggleTestSupport.h"
#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// Returns the track as the switch itself looks it up after templating. The cast gives null for a
// part of another type, so the caller asserts the result before using it.
std::shared_ptr<ToggleSwitchTrack> ApplyToggleSwitchTestTemplate(ToggleSwitch& toggle)
{
    Testing::ApplyPartsTemplate(toggle, { Testing::MakeCodeTemplatePart<ToggleSwitchTrack>("PART_SwitchTrack") });
    return std::dynamic_pointer_cast<ToggleSwitchTrack>(toggle.FindTemplateElement("PART_SwitchTrack"));
}

TEST(ToggleSwitch, ClicksAlternateAndTheTrackFollows)
{
    auto toggle = std::make_shared<ToggleSwitch>();
    // Checked before any template exists, so the track can only learn the state when the template
    // is applied, not from a change notification.
    toggle->SetIsChecked(true);
    const std::shared_ptr<ToggleSwitchTrack> track = ApplyToggleSwitchTestTemplate(*toggle);
    ASSERT_NE(track, nullptr);
    // The track takes the switch's state when the template is applied.
    EXPECT_TRUE(track->GetIsChecked());

    // The log starts after the first SetIsChecked, which keeps that change out of the expected
    // list.
    Testing::ToggleEventLog log(*toggle);
    // The switch starts checked, so three clicks give false, true, false. This covers both
    // directions and shows that no click lands on the empty third value.
    for (bool expected : { false, true, false }) {
        toggle->PerformClick();
        EXPECT_EQ(toggle->GetIsCheckedValue(), std::optional<bool>(expected));
        EXPECT_EQ(track->GetIsChecked(), expected);
    }
    // Each click raises the state event before Click, so three clicks make six entries and a Click
    // handler already sees the new state.
    EXPECT_EQ(log.Events(),
        (std::vector<std::string> { "Unchecked", "Click", "Checked", "Click", "Unchecked", "Click" }));
}

TEST(ToggleSwitch, RefusesTheThirdState)
{
    auto toggle = std::make_shared<ToggleSwitch>();
    // Starting from true lets the later check tell a refused value, which leaves true in place,
    // from a silent reset to false.
    toggle->SetIsChecked(true);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { toggle->SetIsChecked(std::nullopt); }),
        "Property value failed validation.");
    EXPECT_EQ(toggle->GetIsCheckedValue(), std::optional<bool>(true));
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { toggle->SetIsThreeState(true); }),
        "Property value failed validation.");
    // IsThreeState belongs to the base class, so the refused value is read back through the
    // ToggleButton property.
    EXPECT_FALSE(toggle->GetValue<bool>(ToggleButton::IsThreeStateProperty()));

    // The button itself still takes all three.
    auto button = std::make_shared<ToggleButton>();
    EXPECT_NO_THROW(button->SetIsChecked(std::nullopt));
    EXPECT_NO_THROW(button->SetIsThreeState(true));
}

TEST(ToggleSwitch, TemplateNeedsASwitchTrack)
{
    struct Case {
        const char* name;
        std::vector<Testing::CodeTemplatePart> parts;
    };
    // The lookup checks the type as well as the name: no part at all and a plain Control under the
    // right name must fail with the same message.
    const Case cases[] = {
        { "missing", {} },
        { "another control", { Testing::MakeCodeTemplatePart<Control>("PART_SwitchTrack") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto toggle = std::make_shared<ToggleSwitch>();
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Testing::ApplyPartsTemplate(*toggle, c.parts); }),
            "Required template part is missing or has a different type: PART_SwitchTrack");
    }
}

TEST(ToggleSwitch, StylesAndReportsPartsAsItsOwnType)
{
    auto toggle = std::make_shared<ToggleSwitch>();
    // The theme key is the control's own type, so a switch is not styled with the theme meant for
    // a ToggleButton.
    EXPECT_EQ(toggle->GetControlThemeKey(), Control::ControlThemeKey::ForType(typeid(ToggleSwitch)));
    auto button = std::make_shared<ToggleButton>();
    EXPECT_EQ(button->GetControlThemeKey(), Control::ControlThemeKey::ForType(typeid(ToggleButton)));

    std::vector<std::string> names;
    auto collect = [&](const TemplatePartKey& key) { names.emplace_back(StringInterner::GetString(key.name)); };
    toggle->VisitTemplatePartNames(TemplatePartVisitor::For(collect));
    ASSERT_FALSE(names.empty());
    // Only the last name is compared, so the base class may report parts of its own first without
    // breaking the test.
    EXPECT_EQ(names.back(), "PART_SwitchTrack");
    EXPECT_EQ(StringInterner::GetString(ToggleSwitch::SwitchTrackPartName()), "PART_SwitchTrack");
}

// ToggleSwitchTrack

std::shared_ptr<Control> SwitchTrackTestElement(double width, double height)
{
    // Explicit sizes make the expected slots and desired sizes below follow from the case tables
    // alone.
    auto element = std::make_shared<Control>();
    element->SetWidth(width);
    element->SetHeight(height);
    return element;
}

TEST(ToggleSwitchTrack, StartsUncheckedAndSwapsItsPseudoClasses)
{
    auto track = std::make_shared<ToggleSwitchTrack>();
    // Both classes are checked in both states, because adding one without removing the other would
    // let the styles of both states match.
    EXPECT_TRUE(track->HasPseudoClass("unchecked"));
    EXPECT_FALSE(track->HasPseudoClass("checked"));
    track->SetIsChecked(true);
    EXPECT_TRUE(track->HasPseudoClass("checked"));
    EXPECT_FALSE(track->HasPseudoClass("unchecked"));
}

TEST(ToggleSwitchTrack, PutsTheThumbAtEitherEnd)
{
    struct Case {
        const char* name;
        Size track;
        Size thumb;
        Point unchecked;
        Point checked;
    };
    // The inset is half the spare height, (20 - 12) / 2 = 4, used on both axes, so the checked x
    // is 40 - 12 - 4 = 24. A thumb 30 high leaves no spare height, so the inset is 0 and the
    // checked x is 40 - 12 = 28. A thumb 38 wide would end at 40 - 38 - 4 = -2, which is held at
    // 0.
    const Case cases[] = {
        { "centred", { 40, 20 }, { 12, 12 }, { 4, 4 }, { 24, 4 } },
        { "thumb taller than the track", { 40, 20 }, { 12, 30 }, { 0, 0 }, { 28, 0 } },
        { "thumb wider than the room left", { 40, 20 }, { 38, 12 }, { 4, 4 }, { 0, 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = std::make_shared<ToggleSwitchTrack>();
        const std::shared_ptr<Control> trackElement = SwitchTrackTestElement(c.track.width, c.track.height);
        const std::shared_ptr<Control> thumb = SwitchTrackTestElement(c.thumb.width, c.thumb.height);
        track->SetTrackElement(trackElement);
        track->SetThumbElement(thumb);
        const Rect bounds { 0, 0, c.track.width, c.track.height };
        track->Measure(Size { c.track.width, c.track.height });
        track->Arrange(bounds);
        EXPECT_EQ(trackElement->GetLastArrangeSlot(), bounds);
        EXPECT_EQ(thumb->GetLastArrangeSlot(), (Rect { c.unchecked.x, c.unchecked.y, c.thumb.width, c.thumb.height }));

        // The move needs an arrange, not a measure.
        track->SetIsChecked(true);
        EXPECT_TRUE(track->IsMeasureValid());
        EXPECT_FALSE(track->IsArrangeValid());
        // The bounds are the same as before; the thumb moves only because the state change has
        // invalidated the arrange.
        track->Arrange(bounds);
        EXPECT_EQ(thumb->GetLastArrangeSlot(), (Rect { c.checked.x, c.checked.y, c.thumb.width, c.thumb.height }));
    }
}

TEST(ToggleSwitchTrack, MeasuresToTheLargerOfTrackAndThumb)
{
    struct Case {
        const char* name;
        // An empty optional means that the element is never set on the track.
        std::optional<Size> track;
        std::optional<Size> thumb;
        Size desired;
    };
    // Width and height are taken separately: 40 from the track and 30 from the thumb give 40 by
    // 30, a size neither element has.
    const Case cases[] = {
        { "neither", std::nullopt, std::nullopt, { 0, 0 } },
        { "track only", Size { 40, 20 }, std::nullopt, { 40, 20 } },
        { "thumb taller", Size { 40, 20 }, Size { 12, 30 }, { 40, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = std::make_shared<ToggleSwitchTrack>();
        if (c.track)
            track->SetTrackElement(SwitchTrackTestElement(c.track->width, c.track->height));
        if (c.thumb)
            track->SetThumbElement(SwitchTrackTestElement(c.thumb->width, c.thumb->height));
        // The offered size exceeds every case, so the desired size comes from the elements and not
        // from the limit.
        track->Measure(Size { 100, 100 });
        EXPECT_EQ(track->GetDesiredSize(), c.desired);
        // Arrange has to cope with an absent track or thumb too, not just Measure.
        EXPECT_NO_THROW(track->Arrange(Rect { 0, 0, 100, 100 }));
    }
}

TEST(ToggleSwitchTrack, ReplacingAnElementSwapsTheChild)
{
    auto track = std::make_shared<ToggleSwitchTrack>();
    const std::shared_ptr<Control> trackElement = SwitchTrackTestElement(40, 20);
    const std::shared_ptr<Control> first = SwitchTrackTestElement(12, 12);
    const std::shared_ptr<Control> second = SwitchTrackTestElement(10, 10);
    track->SetTrackElement(trackElement);
    track->SetThumbElement(first);
    EXPECT_EQ(first->GetVisualParent(), track.get());
    EXPECT_EQ(first->GetLogicalParent(), track.get());

    track->SetThumbElement(second);
    // Both parent links of the replaced thumb must be cleared, or it would go on naming a track
    // that no longer holds it.
    EXPECT_EQ(first->GetVisualParent(), nullptr);
    EXPECT_EQ(first->GetLogicalParent(), nullptr);
    // The comparison includes the order: the new thumb comes after the track element, as the old
    // one did.
    EXPECT_EQ(track->GetVisualChildren(), (std::vector<std::shared_ptr<Visual>> { trackElement, second }));
    EXPECT_EQ(track->GetLogicalChildren().size(), 2u);

    // Null removes the thumb without a successor and leaves the track element alone.
    track->SetThumbElement(nullptr);
    EXPECT_EQ(second->GetVisualParent(), nullptr);
    EXPECT_EQ(track->GetVisualChildren(), (std::vector<std::shared_ptr<Visual>> { trackElement }));
}

} // namespace
} // namespace Tovalin
