/*
 * Checks how grids that share a GridSharedSizeScope agree on one size for each named group. A
 * grid's Measure reports what its grouped columns need, the scope merges the reports to the
 * largest value, and the grid takes that value as its column size. When the merged value changes,
 * the other members are invalidated and must be measured again to pick it up. The scope and its
 * grids are bound to the thread that created them, so several tests use a grid or a scope from
 * another thread to make a report fail halfway and then check that nothing of it remains.
 */
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/GridSharedSizeScope.h"

#include "ControlTestSupport.h"
#include "GridTestSupport.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::AddProbe;
using Testing::ExceptionMessageOf;
using Testing::ScaledVisualRoot;

// Tests compare the full text, so a runtime_error raised for some other reason does not pass as
// the ownership check.
constexpr const char* kNonOwner = "Tovalin UI object was accessed from a non-owner thread.";

// A grid with one Auto column in the group "Actions" whose content needs the given width.
std::shared_ptr<Grid> MakeMember(const std::shared_ptr<GridSharedSizeScope>& scope, double contentWidth)
{
    auto grid = std::make_shared<Grid>();
    GridDefinition column(GridLength::Auto());
    column.SetSharedSizeGroup("Actions");
    grid->AddColumnDefinition(std::move(column));
    // Having a scope does not yet make the grid a member. It is counted once a measure has
    // reported successfully; where that measure throws, the tests below find the member count
    // unchanged.
    grid->SetSharedSizeScope(scope);
    AddProbe(*grid, Size { contentWidth, 10 });
    return grid;
}

// The lookup goes by the text of the group, so a newly made string finds the entry. A missing
// group gives -1, which cannot be confused with a real size, not even 0.
double MergedColumnSize(const GridSharedSizeScope& scope, const char* group)
{
    const GridSharedSizeEntry* entry
        = scope.GetMergedColumnSizes().Find(std::make_shared<const std::string>(group));
    return entry != nullptr ? entry->size : -1.0;
}

void Remeasure(Grid& grid)
{
    // The constraint is the same each time, so the grid is invalidated first to make it run its
    // measure and report to the scope again.
    grid.InvalidateMeasure();
    grid.Measure(Size { kInfinity, kInfinity });
}

// Counts the entries the root recorded for this one visual and only those of the Measure kind.
// Callers clear the list first, so that the count covers a single step.
int MeasureInvalidations(const ScaledVisualRoot& root, const Visual& visual)
{
    int count = 0;
    for (const auto& [target, kind] : root.invalidations)
        count += target == &visual && kind == VisualInvalidationKind::Measure ? 1 : 0;
    return count;
}

// A grid owned by a thread that lives until the grid has been released there.
class ForeignGrid {
public:
    // The thread creates the grid, so the grid belongs to it, and passes out a plain pointer while
    // keeping the owning one on its own stack. The constructor waits for that pointer, so the grid
    // exists by the time the object can be used. The thread then sleeps until the destructor
    // releases it.
    ForeignGrid()
    {
        std::promise<Grid*> created;
        std::future<Grid*> grid = created.get_future();
        m_thread = std::thread([&created, release = m_release.get_future()] {
            auto owned = std::make_shared<Grid>();
            created.set_value(owned.get());
            release.wait();
        });
        m_grid = grid.get();
    }
    // The release must come before the join, or both threads would wait for each other. Once
    // released, the thread destroys the grid itself, and pointers to the grid are invalid from
    // then on.
    ~ForeignGrid()
    {
        m_release.set_value();
        m_thread.join();
    }
    ForeignGrid(const ForeignGrid&) = delete;
    ForeignGrid& operator=(const ForeignGrid&) = delete;

    // Lets the test thread name the grid in calls to the scope. Invalidating it from there throws,
    // which is what the failure tests build on.
    Grid& operator*() const { return *m_grid; }

private:
    std::promise<void> m_release;
    std::thread m_thread;
    Grid* m_grid = nullptr;
};

TEST(GridSharedSize, MembersTakeTheLargestSizeOfTheirGroup)
{
    const auto scope = std::make_shared<GridSharedSizeScope>();
    auto narrow = MakeMember(scope, 40);
    auto wide = MakeMember(scope, 90);
    // Two strings of equal text name one group.
    ASSERT_NE(narrow->GetColumnDefinitions()[0].GetSharedSizeGroup(), wide->GetColumnDefinitions()[0].GetSharedSizeGroup());

    narrow->Measure(Size { kInfinity, kInfinity });
    EXPECT_EQ(MergedColumnSize(*scope, "Actions"), 40.0);
    wide->Measure(Size { kInfinity, kInfinity });
    EXPECT_EQ(MergedColumnSize(*scope, "Actions"), 90.0);
    // The rise from 40 to 90 makes the narrow grid's result outdated. It is only marked here; its
    // column changes with its next measure.
    EXPECT_FALSE(narrow->IsMeasureValid());

    narrow->Measure(Size { kInfinity, kInfinity });
    EXPECT_EQ(narrow->GetDesiredSize().width, 90.0);
    EXPECT_EQ(narrow->GetColumnDefinitions()[0].GetActualSize(), 90.0);
    // The narrow grid keeps reporting its content size, which lowers nothing.
    Remeasure(*narrow);
    EXPECT_EQ(MergedColumnSize(*scope, "Actions"), 90.0);
    EXPECT_TRUE(wide->IsMeasureValid());
    EXPECT_EQ(scope->GetMemberCount(), 2U);
}

// Content smaller than the pixel value neither shrinks the column nor lowers
// what the group needs.
TEST(GridSharedSize, AGroupedPixelColumnKeepsItsValueAsItsMinimum)
{
    const auto scope = std::make_shared<GridSharedSizeScope>();
    auto pixel = std::make_shared<Grid>();
    pixel->SetSharedSizeScope(scope);
    GridDefinition column(GridLength(100.0));
    column.SetSharedSizeGroup("Actions");
    pixel->AddColumnDefinition(std::move(column));
    AddProbe(*pixel, Size { 10, 10 });
    auto automatic = MakeMember(scope, 40);

    pixel->Measure(Size { kInfinity, kInfinity });
    // The scope already holds 100 when this grid reports 40, so it takes 100 in its first measure
    // and the merged value does not move.
    automatic->Measure(Size { kInfinity, kInfinity });
    EXPECT_EQ(MergedColumnSize(*scope, "Actions"), 100.0);
    EXPECT_EQ(pixel->GetColumnDefinitions()[0].GetActualSize(), 100.0);
    EXPECT_EQ(pixel->GetDesiredSize().width, 100.0);
    EXPECT_EQ(automatic->GetDesiredSize().width, 100.0);
}

TEST(GridSharedSize, OneGridsRepeatedGroupIsStoredOnceAtItsLargest)
{
    const auto scope = std::make_shared<GridSharedSizeScope>();
    auto grid = std::make_shared<Grid>();
    grid->SetSharedSizeScope(scope);
    for (int index = 0; index < 2; ++index) {
        GridDefinition column(GridLength(index == 0 ? 30.0 : 10.0));
        column.SetSharedSizeGroup("Labels");
        grid->AddColumnDefinition(std::move(column));
    }
    // The child sits in the second column, whose own value is 10. The group needs the largest of
    // 30, 10 and 50, and both columns take it, so the grid is 2 * 50 = 100 wide.
    AddProbe(*grid, Size { 50, 10 }, 1);
    grid->Measure(Size { kInfinity, kInfinity });

    ASSERT_EQ(scope->GetMergedColumnSizes().Size(), 1U);
    EXPECT_EQ(MergedColumnSize(*scope, "Labels"), 50.0);
    // A grouped pixel column keeps its value as a minimum; both are pinned to the group.
    EXPECT_EQ(grid->GetColumnDefinitions()[0].GetActualSize(), 50.0);
    EXPECT_EQ(grid->GetColumnDefinitions()[1].GetActualSize(), 50.0);
    EXPECT_EQ(grid->GetDesiredSize().width, 100.0);
}

TEST(GridSharedSize, LeavingMemberLowersTheSizeAndInvalidatesEachOtherMemberOnce)
{
    const auto scope = std::make_shared<GridSharedSizeScope>();
    ScaledVisualRoot root;
    auto first = MakeMember(scope, 40);
    auto widest = MakeMember(scope, 90);
    auto third = MakeMember(scope, 60);
    for (const auto& grid : { first, widest, third }) {
        grid->AttachToVisualRoot(&root);
        grid->Measure(Size { kInfinity, kInfinity });
    }
    // The first grid was measured before the 90 was known. Measuring again leaves the grids up to
    // date, so that the invalidations counted below come from the departure alone.
    first->Measure(Size { kInfinity, kInfinity });
    third->Measure(Size { kInfinity, kInfinity });
    ASSERT_EQ(MergedColumnSize(*scope, "Actions"), 90.0);

    root.invalidations.clear();
    widest->DetachFromVisualRoot(&root);
    // The loop's list held copies of the pointers, but they ended with the loop, so this destroys
    // the grid and makes it leave the scope.
    widest.reset();
    // The scope remembers what each member asked for, not the 90 that each was given. From the
    // remaining requests of 40 and 60 it can therefore find the new maximum.
    EXPECT_EQ(MergedColumnSize(*scope, "Actions"), 60.0);
    EXPECT_EQ(scope->GetMemberCount(), 2U);
    EXPECT_EQ(MeasureInvalidations(root, *first), 1);
    EXPECT_EQ(MeasureInvalidations(root, *third), 1);

    // A report that matches what is stored changes nothing and tells nobody.
    root.invalidations.clear();
    third->Measure(Size { kInfinity, kInfinity });
    first->Measure(Size { kInfinity, kInfinity });
    EXPECT_EQ(first->GetDesiredSize().width, 60.0);
    // Clears what the two measures above recorded, so that only the repeated report of 60 is
    // observed.
    root.invalidations.clear();
    Remeasure(*third);
    EXPECT_EQ(MeasureInvalidations(root, *first), 0);
    for (const auto& grid : { first, third })
        grid->DetachFromVisualRoot(&root);
}

TEST(GridSharedSize, ReportFromAnotherThreadThrowsAndChangesNothing)
{
    std::shared_ptr<GridSharedSizeScope> scope;
    // The scope belongs to a thread that has already ended. The join also guarantees that the
    // pointer is written before this thread reads it.
    std::thread([&] { scope = std::make_shared<GridSharedSizeScope>(); }).join();
    auto grid = MakeMember(scope, 40);
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { grid->Measure(Size { kInfinity, kInfinity }); }), kNonOwner);
    EXPECT_EQ(scope->GetMemberCount(), 0U);
    EXPECT_TRUE(scope->GetMergedColumnSizes().IsEmpty());
    // The report fails before the grid stores its sizes, so the column still has its initial 0 and
    // not 40.
    EXPECT_EQ(grid->GetColumnDefinitions()[0].GetActualSize(), 0.0);
}

// A member that belongs to another thread makes collecting the members to
// invalidate fail; the report that found it must leave no trace.
TEST(GridSharedSize, FailedUpdateRestoresTheMembersAndTheUpdatingState)
{
    const auto scope = std::make_shared<GridSharedSizeScope>();
    const ForeignGrid foreign;
    const GridSharedSizeEntry small { std::make_shared<const std::string>("Actions"), 10 };
    // The first report raises the group from nothing to 10, but there is no other member to
    // invalidate, so it succeeds although the grid belongs to another thread.
    scope->Update(*foreign, { &small, 1 }, {});

    auto local = MakeMember(scope, 50);
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { local->Measure(Size { kInfinity, kInfinity }); }), kNonOwner);
    // Raising the group from 10 to 50 would require invalidating the foreign grid, which throws.
    // Both the new member and the new maximum must be undone, leaving one member and 10.
    EXPECT_EQ(scope->GetMemberCount(), 1U);
    EXPECT_EQ(MergedColumnSize(*scope, "Actions"), 10.0);
    EXPECT_EQ(local->GetColumnDefinitions()[0].GetActualSize(), 0.0);

    // The foreign member's unchanged report is still recognised as such.
    scope->Update(*foreign, { &small, 1 }, {});
    EXPECT_EQ(MergedColumnSize(*scope, "Actions"), 10.0);
    EXPECT_EQ(scope->GetMemberCount(), 1U);

    // A report that changes the merged sizes fails the same way again, and a
    // member whose report changes nothing still joins.
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { local->Measure(Size { kInfinity, kInfinity }); }), kNonOwner);
    // A need of 8 is below the 10 already stored, so nobody has to be invalidated and the foreign
    // member is not touched. The grid joins and is widened to 10.
    auto fitting = MakeMember(scope, 8);
    fitting->Measure(Size { kInfinity, kInfinity });
    EXPECT_EQ(scope->GetMemberCount(), 2U);
    EXPECT_EQ(fitting->GetDesiredSize().width, 10.0);

    fitting->SetSharedSizeScope(nullptr);
    // The foreign grid was entered by calling Update directly, not by giving it the scope, so the
    // test removes it by hand while it is still alive.
    scope->Unregister(*foreign);
    EXPECT_EQ(scope->GetMemberCount(), 0U);
}

TEST(GridSharedSize, GridLeavesTheScopeWhenOtherMembersCannotBeTold)
{
    const auto scope = std::make_shared<GridSharedSizeScope>();
    auto local = MakeMember(scope, 50);
    // This grid has to report first. Its 50 is then the maximum, and the foreign report of 10
    // changes nothing; in the opposite order this measure would throw, as in the test above.
    local->Measure(Size { kInfinity, kInfinity });
    const ForeignGrid foreign;
    const GridSharedSizeEntry small { std::make_shared<const std::string>("Actions"), 10 };
    scope->Update(*foreign, { &small, 1 }, {});
    ASSERT_EQ(scope->GetMemberCount(), 2U);

    // The foreign member cannot be invalidated; the grid still goes.
    local.reset();
    // The departure lowers the group from 50 to 10, which the foreign member should be told. That
    // fails inside a destructor, where an escaping exception would end the program, so the grid
    // has to leave without passing the error on.
    EXPECT_EQ(scope->GetMemberCount(), 1U);
    EXPECT_EQ(MergedColumnSize(*scope, "Actions"), 10.0);
    scope->Update(*foreign, { &small, 1 }, {});
    EXPECT_EQ(MergedColumnSize(*scope, "Actions"), 10.0);
    scope->Unregister(*foreign);
}

} // namespace
} // namespace Tovalin
