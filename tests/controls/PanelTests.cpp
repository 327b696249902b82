/*
 * Exercises a plain Panel through its public interface: measure and arrange results, argument
 * checks on the child list, drawing order, and a child list that changes in the middle of a
 * measure pass. Each test builds its own panel, fills it with sized controls from the shared
 * helpers, and reads back what layout or rendering left on the panel and its children.
 */
#include "PanelTestSupport.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/tree/SolidColorBrush.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace Tovalin::Testing {
namespace {


TEST(Panel, MeasuresToTheLargestChildAndArrangesEveryChildOverTheWholeArea)
{
    auto panel = std::make_shared<Panel>();
    panel->Measure(Size { kInfinity, kInfinity });
    EXPECT_EQ(panel->GetDesiredSize(), Size {});

    auto children = AddSizedChildren(*panel, { { 10, 40 }, { 30, 20 } });
    Layout(*panel, Size { kInfinity, 100 }, Size { 50, 60 });
    // Each axis is taken separately: the width 30 comes from the second child and the height 40
    // from the first, so no single child has this size.
    EXPECT_EQ(panel->GetDesiredSize(), (Size { 30, 40 }));
    for (const auto& child : children) {
        // The infinite width reaches the children unchanged, and both get the same full slot, so
        // they overlap instead of sharing the area.
        EXPECT_EQ(child->lastConstraint, (Size { kInfinity, 100 }));
        EXPECT_EQ(child->GetLastArrangeSlot(), (Rect { 0, 0, 50, 60 }));
    }
}

TEST(Panel, ChildOperationsCheckTheirArguments)
{
    auto panel = std::make_shared<Panel>();
    auto first = MakeSized(1, 1);
    panel->AddChild(first);

    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { panel->AddChild(nullptr); }), "Panel child cannot be null.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { panel->InsertChild(0, nullptr); }),
        "Panel child cannot be null.");
    // With one child, 0 and 1 are valid insert positions and 2 is the first refused. Reading is
    // stricter: index 1 already fails because no child is there yet.
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { panel->InsertChild(2, MakeSized(1, 1)); }),
        "Panel child index is out of range.");
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { panel->GetChildAt(1); }), "Panel child index is out of range.");

    auto appended = MakeSized(1, 1);
    panel->InsertChild(1, appended);
    EXPECT_EQ(panel->GetChildAt(1), appended) << "an index equal to the count appends";
    EXPECT_EQ(panel->GetLogicalChildren().back(), appended);

    auto stranger = MakeSized(1, 1);
    EXPECT_FALSE(panel->RemoveChild(*stranger));
    EXPECT_TRUE(panel->RemoveChild(*first));
    EXPECT_EQ(first->GetVisualParent(), nullptr);
    EXPECT_EQ(first->GetLogicalParent(), nullptr);
    EXPECT_EQ(panel->GetChildCount(), 1u);

    panel->ClearChildren();
    EXPECT_EQ(panel->GetChildCount(), 0u);
    EXPECT_TRUE(panel->GetLogicalChildren().empty());
}

TEST(Panel, RendersTheBackgroundThenTheChildrenInZOrder)
{
    auto panel = std::make_shared<Panel>();
    panel->SetValue(Panel::BackgroundProperty(), std::shared_ptr<Brush>(SolidColorBrush::Create(Color::FromArgb(255, 1, 2, 3))));
    auto first = MakeSized(5, 5, "first");
    auto second = MakeSized(5, 5, "second");
    panel->AddChild(first);
    panel->AddChild(second);
    // The z-indexes reverse the order of insertion, so drawing in insertion order would fail the
    // comparison below.
    first->SetZIndex(1);
    second->SetZIndex(0);
    Layout(*panel, Size { 20, 20 }, Size { 20, 20 });

    RecordingDrawingContext context;
    panel->Render(context);
    std::vector<std::string> drawn;
    for (const auto& operation : context.operations) {
        if (operation.Name == "FillRectangle" || operation.Name == "Draw")
            drawn.push_back(operation.Name == "Draw" ? operation.Label : operation.Name);
    }
    EXPECT_EQ(drawn, (std::vector<std::string> { "FillRectangle", "second", "first" }));
}

TEST(Panel, SkipsChildrenRemovedByAnEarlierChildsMeasure)
{
    auto panel = std::make_shared<Panel>();
    auto remover = std::make_shared<RemovingControl>();
    auto victim = MakeSized(70, 70);
    // The remover is added first, so the victim leaves the list before its own turn. The local
    // pointer keeps the victim alive for the check afterwards.
    remover->onMeasure = [&] { panel->RemoveChild(*victim); };
    panel->AddChild(remover);
    panel->AddChild(victim);

    panel->Measure(Size { 100, 100 });
    EXPECT_EQ(victim->measureOverrideCalls, 0);
    // Had the victim still counted, its 70 by 70 would show up here.
    EXPECT_EQ(panel->GetDesiredSize(), Size {});
}

} // namespace
} // namespace Tovalin::Testing
