/*
 * Checks that the pointer-over aware controls call PointerOverChanged with the new value when
 * "pointerover" changes, and stay silent for other states. One template drives each of the four
 * kinds of control through the same sequence. A separate test checks that a radio button still
 * keeps its own "checked" state.
 */
#include "app/toolbar/PointerOverAwareControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace Scrivlet {
namespace {

template <typename T>
void ExpectOnlyPointerOverReported(const std::shared_ptr<PointerOverAwareControl<T>>& control)
{
    std::vector<bool> reports;
    // The callback holds a reference to the local reports, so it must be cleared before this
    // function returns; the nullptr below does that.
    control->PointerOverChanged = [&](bool over) { reports.push_back(over); };
    control->SetPseudoClass("pressed", true);
    control->SetPseudoClass("pointerover", true);
    // Released while the pointer is still over, so a change of another state must not repeat the
    // report.
    control->SetPseudoClass("pressed", false);
    control->SetPseudoClass("pointerover", false);
    EXPECT_EQ(reports, (std::vector<bool> { true, false }));
    EXPECT_FALSE(control->HasPseudoClass("pointerover"));
    // Without a callback the control behaves as its base.
    control->PointerOverChanged = nullptr;
    control->SetPseudoClass("pointerover", true);
    EXPECT_TRUE(control->HasPseudoClass("pointerover"));
}

TEST(PointerOverAwareControl, ReportsEnteringAndLeavingForEveryKind)
{
    ExpectOnlyPointerOverReported(MakePointerOverAwareBorder());
    ExpectOnlyPointerOverReported(MakePointerOverAwareCommandBarButton());
    ExpectOnlyPointerOverReported(MakePointerOverAwareCommandBarToggleButton());
    ExpectOnlyPointerOverReported(MakePointerOverAwareRadioButton());
}

TEST(PointerOverAwareControl, TheBaseBehaviourStillRuns)
{
    // A button copies its states onto its template root; a checked radio button keeps "checked".
    auto radio = MakePointerOverAwareRadioButton();
    int reports = 0;
    radio->PointerOverChanged = [&](bool) { ++reports; };
    radio->SetIsChecked(true);
    EXPECT_TRUE(radio->HasPseudoClass("checked"));
    EXPECT_EQ(reports, 0);
}

} // namespace
} // namespace Scrivlet
