/*
 * Checks what an ItemsPresenter leaves behind after owner changes, panel replacements, scroll
 * requests and item changes, above all when one of those steps throws. The test owner supplies
 * rows of fixed height and can throw or call back from container preparation and clearing, while
 * the scroll host and the virtualizing panel record what the presenter asks of them. The fixture
 * calls the presenter directly: items go into the owner first, then the owner is set, then
 * containers are realized, and a layout pass must follow before any test relies on row positions.
 * Scroll tests then move the viewport by hand, since the host only records.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/IScrollHost.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ItemsChange.h"
#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/VirtualizingPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

// An items control whose preparation and clearing can be made to fail or
// to call back into the presenter.
class PresenterOwner : public ItemsControl {
public:
    // Both hooks may stay empty, which makes preparation and clearing do nothing more. Whatever a
    // hook throws passes straight into the presenter call that caused it.
    std::function<void(std::uint64_t index)> onPrepare;
    std::function<void(std::uint64_t index)> onClear;
    int cleared = 0;
    // The old and new origin of each announced viewport change, in order; the sizes are not kept.
    std::vector<std::pair<Point, Point>> viewportOrigins;
    // Read this just before an operation and hand the value to ResetAskedSince afterwards.
    int viewRefreshes = 0;

    // A failure's reset either waits for the next pass or has already run on
    // the way out of the failed call; either way the containers get rebuilt.
    bool ResetAskedSince(int refreshesBefore) const
    {
        // A pending flag alone would miss a reset that has already run, and the counter alone
        // would miss one still waiting, so either is enough.
        return IsPresentationResetPending() || viewRefreshes > refreshesBefore;
    }

    void OnItemsViewChanged() override
    {
        ItemsControl::OnItemsViewChanged();
        // Counted after the base call, so a refresh that throws there does not pass for a
        // completed one.
        ++viewRefreshes;
    }

    void OnViewportChanged(Point oldOrigin, Size oldSize, Point newOrigin, Size newSize) override
    {
        ItemsControl::OnViewportChanged(oldOrigin, oldSize, newOrigin, newSize);
        viewportOrigins.emplace_back(oldOrigin, newOrigin);
    }

protected:
    // Ignores the item and its policy, so every row is 20 high and row i starts at 20 * i in a
    // vertical stack. The rectangles expected by the scroll tests rest on this.
    std::shared_ptr<Control> CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&) override
    {
        auto row = std::make_shared<Control>();
        row->SetHeight(20);
        return row;
    }
    // Replaces the base preparation instead of adding to it, so the only failure that can arise
    // here is one the test put into the hook.
    void PrepareContainerForItem(Control&, const ContentValue&, std::uint64_t index) override
    {
        if (onPrepare)
            onPrepare(index);
    }
    void ClearContainerForItem(Control&, const ContentValue&, std::uint64_t index) override
    {
        // Counted before the hook runs, so a clearing that throws is still included.
        ++cleared;
        if (onClear)
            onClear(index);
    }
};

// Answers each request with a fixed result and never moves the viewport itself. A test that wants
// the scroll to take effect must call SetViewport afterwards.
class CountingScrollHost : public IScrollHost {
public:
    // The answer given to the presenter: true claims that the host scrolled, false that it could
    // not move.
    bool scrolls = true;
    std::vector<Rect> requests;

    bool BringIntoView(const Rect& rect) override
    {
        requests.push_back(rect);
        return scrolls;
    }
};

// Builds a row that belongs to no item, for use as an unknown container or as a child added to a
// panel by hand.
std::shared_ptr<Control> MakeRow()
{
    auto row = std::make_shared<Control>();
    row->SetHeight(20);
    return row;
}

std::vector<ContentValue> Numbers(std::vector<int> values)
{
    std::vector<ContentValue> items;
    for (int value : values)
        items.push_back(ContentValue::FromData(value));
    return items;
}

// A presenter driven by its owner's calls, with rows of 20 pixels each in a
// vertical stack, attached to a root so that detach callbacks run.
class ItemsPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The presenter is attached before it has an owner, so each panel or row that joins it
        // later enters a tree that already has a root.
        presenter = std::make_shared<ItemsPresenter>();
        presenter->AttachToVisualRoot(&root);
    }

    void Attach(int count)
    {
        // The items are in place before the owner is set, so the presenter meets a complete list
        // and needs no change records for it.
        for (int value = 0; value < count; ++value)
            owner->AddItem(ContentValue::FromData(value));
        presenter->SetOwner(owner.get());
        presenter->RealizeContainers();
    }

    // The default height of 400 leaves room for the ten rows of the scroll tests, which take 200.
    void Layout(Size size = { 100, 400 })
    {
        presenter->Measure(size);
        presenter->Arrange(Rect { 0, 0, size.width, size.height });
    }

    // The invariant every failure must keep: one panel, the presenter's only
    // child, marked by it exactly while it has an owner.
    void ExpectSoundPanel() const
    {
        const std::shared_ptr<Panel> panel = presenter->GetPanel();
        // A failed ASSERT returns from this helper only. It keeps the lines below from using a
        // null panel, but the calling test goes on.
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetVisualParent(), presenter.get());
        EXPECT_EQ(panel->GetLogicalParent(), presenter.get());
        EXPECT_EQ(presenter->GetVisualChildren().size(), 1u);
        // Checks the mark both ways: it must name this presenter while there is an owner, and must
        // be gone once there is none.
        EXPECT_EQ(panel->GetItemsPresenter(), presenter->GetOwner() != nullptr ? presenter.get() : nullptr);
    }

    // The panel in place takes the containers of another owner's items.
    void ExpectPanelServes(int count)
    {
        // Dropping the current owner first shows that the panel can also be released cleanly after
        // a failure, before it has to serve another owner.
        presenter->SetOwner(nullptr);
        auto next = std::make_shared<PresenterOwner>();
        for (int value = 0; value < count; ++value)
            next->AddItem(ContentValue::FromData(value));
        presenter->SetOwner(next.get());
        presenter->RealizeContainers();
        EXPECT_EQ(presenter->GetPanel()->GetChildCount(), static_cast<std::size_t>(count));
        Layout();
        // The stack's height proves that the rows were really measured, not just added: three rows
        // give 60.
        EXPECT_EQ(presenter->GetDesiredSize().height, 20.0 * count);
        // The next owner is local and was passed as a raw pointer, so it has to be taken out
        // before it is destroyed. The presenter has no owner afterwards, which makes this helper a
        // last step in a test.
        presenter->SetOwner(nullptr);
    }

    // Members are destroyed in reverse order, so the presenter goes before the owner and the root,
    // both of which it was given as raw pointers.
    InertVisualRoot root;
    std::shared_ptr<PresenterOwner> owner = std::make_shared<PresenterOwner>();
    std::shared_ptr<ItemsPresenter> presenter;
};

TEST_F(ItemsPresenterTest, AFreshPresenterHoldsAnUnmarkedStackPanel)
{
    const std::shared_ptr<Panel> panel = presenter->GetPanel();
    EXPECT_NE(std::dynamic_pointer_cast<StackPanel>(panel), nullptr);
    EXPECT_EQ(presenter->GetItemsPanel(), panel);
    EXPECT_FALSE(presenter->HasExplicitPanel());
    EXPECT_EQ(presenter->GetOwner(), nullptr);
    // Lookups are allowed without an owner: an unknown container gives -1 and an index without a
    // container gives null, with no exception.
    EXPECT_EQ(presenter->IndexFromContainer(*MakeRow()), -1);
    EXPECT_EQ(presenter->ContainerFromIndex(0), nullptr);
    ExpectSoundPanel();

    presenter->SetItemsPanel(panel);
    EXPECT_TRUE(presenter->HasExplicitPanel()) << "the current panel changes only the flag";
    EXPECT_EQ(presenter->GetPanel(), panel);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { presenter->SetItemsPanel(nullptr); }),
        "ItemsPresenter items panel cannot be null.");
}

TEST_F(ItemsPresenterTest, AnOwnerMarksThePanelAndGetsOneContainerPerItem)
{
    Attach(3);
    const std::shared_ptr<Panel> panel = presenter->GetPanel();
    ExpectSoundPanel();
    EXPECT_EQ(panel->GetChildCount(), 3u);
    const std::vector<std::shared_ptr<Visual>> containers = presenter->GetRealizedContainers();
    ASSERT_EQ(containers.size(), 3u);
    // The same container must be found three ways: by index in the presenter, by position in the
    // panel, and back from the container to its index.
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(presenter->ContainerFromIndex(index), containers[index]);
        EXPECT_EQ(panel->GetChildAt(index), containers[index]);
        EXPECT_EQ(presenter->IndexFromContainer(*containers[index]), index);
    }
    EXPECT_EQ(presenter->ContainerFromIndex(3), nullptr);
    // The refusal hangs on the presenter's mark. Once the owner is gone the same call on the same
    // panel succeeds, as the end of this test shows.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel->AddChild(MakeRow()); }),
        "An items panel's child collection is owned by its ItemsPresenter.");

    const std::uint64_t generation = presenter->GetGeneration();
    presenter->SetOwner(nullptr);
    // Compared with greater-than, so a transition may raise the generation by more than one step.
    EXPECT_GT(presenter->GetGeneration(), generation);
    EXPECT_EQ(owner->cleared, 3);
    EXPECT_EQ(panel->GetChildCount(), 0u);
    ExpectSoundPanel();
    EXPECT_NO_THROW(panel->AddChild(MakeRow())) << "released";
}

TEST_F(ItemsPresenterTest, ReplacingThePanelMovesTheContainersToTheNewOne)
{
    Attach(3);
    // Held here so that the old panel outlives its removal and can still be examined.
    const std::shared_ptr<Panel> old = presenter->GetPanel();
    auto replacement = std::make_shared<StackPanel>();
    const std::uint64_t generation = presenter->GetGeneration();

    presenter->SetItemsPanel(replacement);
    EXPECT_EQ(presenter->GetPanel(), replacement);
    EXPECT_TRUE(presenter->HasExplicitPanel());
    EXPECT_GT(presenter->GetGeneration(), generation);
    ExpectSoundPanel();
    EXPECT_EQ(replacement->GetChildCount(), 3u);
    // The last row stands at the same index in both places, so the order was kept in the new
    // panel.
    EXPECT_EQ(presenter->ContainerFromIndex(2), replacement->GetChildAt(2));
    EXPECT_EQ(old->GetVisualParent(), nullptr);
    EXPECT_EQ(old->GetItemsPresenter(), nullptr);
    EXPECT_EQ(old->GetChildCount(), 0u);

    // The owner installs its own panels as not explicit.
    presenter->ReplaceItemsPanel(std::make_shared<StackPanel>(), false);
    EXPECT_FALSE(presenter->HasExplicitPanel());
    EXPECT_EQ(presenter->GetPanel()->GetChildCount(), 3u);
}

// Where a replacement fails decides what stays: before the old panel is let
// go it stays with its flag; after, an empty stack panel takes its place.
// In every case the presenter keeps a sound panel and the error goes on.
TEST_F(ItemsPresenterTest, AFailedReplacementLeavesEitherTheOldPanelOrAFreshStackPanel)
{
    // The three failures below run on one presenter, each starting from the state the one before
    // it left, so their order matters.
    Attach(3);
    const std::shared_ptr<Panel> original = presenter->GetPanel();

    // Refused before anything changes: the new panel is not empty.
    auto crowded = std::make_shared<StackPanel>();
    crowded->AddChild(MakeRow());
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { presenter->SetItemsPanel(crowded); }),
        "An items panel must be empty before ItemsPresenter takes ownership.");
    EXPECT_EQ(presenter->GetPanel(), original);
    EXPECT_FALSE(presenter->HasExplicitPanel());
    // A refusal that came after clearing would leave fewer than three rows here.
    EXPECT_EQ(original->GetChildCount(), 3u) << "the containers were not touched";
    EXPECT_EQ(crowded->GetItemsPresenter(), nullptr);
    ExpectSoundPanel();

    // Clearing the old containers fails: the old panel stays, the new one is unmarked.
    owner->onClear = [](std::uint64_t) { throw std::runtime_error("clear failed"); };
    auto second = std::make_shared<StackPanel>();
    // Taken anew before each failing call, so refreshes from earlier steps cannot satisfy the
    // check.
    int refreshes = owner->viewRefreshes;
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { presenter->SetItemsPanel(second); }), "clear failed");
    // The hook must go before the presenter is used again, or the next clearing would throw as
    // well.
    owner->onClear = nullptr;
    EXPECT_EQ(presenter->GetPanel(), original);
    EXPECT_EQ(second->GetItemsPresenter(), nullptr);
    EXPECT_TRUE(owner->ResetAskedSince(refreshes)) << "the lost containers are rebuilt by the next pass";
    ExpectSoundPanel();

    // Adding the new panel fails after the old one is gone.
    presenter->RealizeContainers();
    // This panel is empty and so passes the check that refused the crowded one. It fails later,
    // when it is added, because it already has a parent.
    auto adopted = std::make_shared<StackPanel>();
    auto stranger = std::make_shared<Panel>();
    stranger->AddChild(adopted);
    refreshes = owner->viewRefreshes;
    // Only the fact that something was thrown counts here, so the one excluded text is the
    // helper's answer for a call that did not throw.
    EXPECT_NE(ExceptionMessageOf<std::exception>([&] { presenter->SetItemsPanel(adopted); }), "<no exception>");
    // Undoing the failed step must not pull the panel away from the parent it had all along.
    EXPECT_EQ(adopted->GetVisualParent(), stranger.get());
    EXPECT_EQ(adopted->GetItemsPresenter(), nullptr);
    EXPECT_EQ(original->GetVisualParent(), nullptr);
    EXPECT_EQ(original->GetItemsPresenter(), nullptr);
    const std::shared_ptr<Panel> fallback = presenter->GetPanel();
    EXPECT_NE(fallback, original);
    EXPECT_NE(std::dynamic_pointer_cast<StackPanel>(fallback), nullptr);
    EXPECT_FALSE(presenter->HasExplicitPanel());
    EXPECT_TRUE(owner->ResetAskedSince(refreshes));
    ExpectSoundPanel();

    // The fallback serves the owner's next pass; here a new owner stands for it.
    ExpectPanelServes(3);
}

// Fails while it is being taken out of the presenter, after it has left.
class DetachFailingPanel : public StackPanel {
protected:
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override
    {
        // The base runs first, so its own detach work is finished by the time the exception
        // leaves.
        StackPanel::OnDetachedFromVisualTree(args);
        throw std::runtime_error("detach failed");
    }
};

TEST_F(ItemsPresenterTest, AnOldPanelThatFailsAfterLeavingIsReplacedByAFreshOne)
{
    auto failing = std::make_shared<DetachFailingPanel>();
    // Installed before there is an owner, so this first replacement removes the default panel and
    // cannot trigger the failure. The second one, below, does.
    presenter->SetItemsPanel(failing);
    Attach(2);
    auto next = std::make_shared<StackPanel>();
    const int refreshes = owner->viewRefreshes;

    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { presenter->SetItemsPanel(next); }), "detach failed");
    ExpectSoundPanel();
    EXPECT_NE(presenter->GetPanel(), failing);
    // The requested panel is not installed either: the failure came while the old one was leaving,
    // before the new one had its place.
    EXPECT_NE(presenter->GetPanel(), next);
    EXPECT_NE(std::dynamic_pointer_cast<StackPanel>(presenter->GetPanel()), nullptr);
    EXPECT_EQ(failing->GetVisualParent(), nullptr);
    EXPECT_EQ(failing->GetItemsPresenter(), nullptr) << "released once it had left";
    EXPECT_EQ(next->GetItemsPresenter(), nullptr);
    // The failing panel had been set explicitly, but the fallback was chosen by the presenter, so
    // the flag must not carry over.
    EXPECT_FALSE(presenter->HasExplicitPanel());
    EXPECT_TRUE(owner->ResetAskedSince(refreshes));
    ExpectPanelServes(2);
}

TEST_F(ItemsPresenterTest, ARealisationFailureKeepsTheNewPanelAndAsksForAReset)
{
    Attach(3);
    // Set after Attach, so the first realization succeeds. On replacement row 0 is prepared and
    // row 1 throws, which leaves the new panel partly filled.
    owner->onPrepare = [](std::uint64_t index) {
        if (index == 1)
            throw std::runtime_error("prepare failed");
    };
    auto replacement = std::make_shared<StackPanel>();
    const int refreshes = owner->viewRefreshes;
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { presenter->SetItemsPanel(replacement); }), "prepare failed");
    // The new panel was already in place when the rows failed, so it stays and no fallback is
    // made. Only the containers need rebuilding.
    EXPECT_EQ(presenter->GetPanel(), replacement);
    EXPECT_TRUE(owner->ResetAskedSince(refreshes));
    ExpectSoundPanel();
}

TEST_F(ItemsPresenterTest, ReplacementIsRefusedFromCallbacksTransactionsAndTransitions)
{
    Attach(2);
    std::vector<std::string> refusals;
    // The helper catches the refusal inside the hook, so preparation goes on to the next row. Two
    // items therefore give two refusals.
    owner->onPrepare = [&](std::uint64_t) {
        refusals.push_back(ExceptionMessageOf<std::logic_error>(
            [&] { presenter->SetItemsPanel(std::make_shared<StackPanel>()); }));
    };
    presenter->RealizeContainers();
    owner->onPrepare = nullptr;
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0], "ItemsPresenter panel replacement cannot run from an item-container lifecycle callback.");

    {
        // While this transaction is open an explicit panel is refused, but one marked as not
        // explicit is accepted. The difference lies in the caller's claim, not in the panel.
        ItemsControl::PresentationTransaction transaction
            = owner->BeginPresentationTransaction(PresentationTransactionKind::NoPasses);
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { presenter->SetItemsPanel(std::make_shared<StackPanel>()); }),
            "An ItemsPresenter panel cannot be explicitly replaced during an ItemsControl presentation transaction.");
        EXPECT_NO_THROW(presenter->ReplaceItemsPanel(std::make_shared<StackPanel>(), false))
            << "the owner's own panels may come during its passes";
        transaction.Commit();
    }

    // A transition started from inside another is refused.
    std::string nested;
    // Two rows are cleared, but only the first attempt is stored. Its exception is caught here, so
    // the outer replacement can finish.
    owner->onClear = [&](std::uint64_t) {
        if (nested.empty())
            nested = ExceptionMessageOf<std::logic_error>([&] { presenter->SetOwner(nullptr); });
    };
    presenter->SetItemsPanel(std::make_shared<StackPanel>());
    EXPECT_EQ(nested, "ItemsPresenter owner and panel transitions cannot recursively run.");
    // The owner is still set, so the refused inner call changed nothing.
    EXPECT_EQ(presenter->GetOwner(), owner.get());
    ExpectSoundPanel();
}

TEST(ItemsPresenterScrollTarget, MovesThroughEveryKindOfChange)
{
    constexpr std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        // Shown through SCOPED_TRACE when a row of the table fails.
        const char* name;
        std::uint64_t target;
        std::vector<ItemsChange> changes;
        // Empty when the target no longer exists or its index can no longer be expressed.
        std::optional<std::uint64_t> expected;
    };
    // Each change is read against the list as the earlier ones left it: Add(3, 2) moves 5 to 7, so
    // Remove(7, 1) then hits the target. A replacement keeps the offset if the new range reaches
    // that far: 5 has offset 1 in Replace(4, 3, 2) and survives, but not with one new item. A move
    // gives its destination after the removal: for Move(1, 2, 5), target 4 drops to 2 and the
    // items land behind it.
    const Case cases[] = {
        { "add before", 5, { ItemsChange::Add(3, 2) }, 7 },
        { "add at the target", 5, { ItemsChange::Add(5, 1) }, 6 },
        { "add after", 5, { ItemsChange::Add(6, 4) }, 5 },
        { "add then remove the moved target", 5, { ItemsChange::Add(3, 2), ItemsChange::Remove(7, 1) }, std::nullopt },
        { "remove before", 5, { ItemsChange::Remove(1, 2) }, 3 },
        { "remove the target", 5, { ItemsChange::Remove(4, 2) }, std::nullopt },
        { "remove after", 5, { ItemsChange::Remove(6, 2) }, 5 },
        { "replace keeps the offset", 5, { ItemsChange::Replace(4, 3, 2) }, 5 },
        { "replace shrinks past the target", 5, { ItemsChange::Replace(4, 3, 1) }, std::nullopt },
        { "replace before", 9, { ItemsChange::Replace(4, 3, 5) }, 11 },
        { "move the target", 3, { ItemsChange::Move(2, 2, 5) }, 6 },
        { "move forward over it", 4, { ItemsChange::Move(1, 2, 5) }, 2 },
        { "move backward over it", 3, { ItemsChange::Move(5, 2, 1) }, 5 },
        { "move behind it", 0, { ItemsChange::Move(5, 2, 1) }, 0 },
        { "move of nothing", 3, { ItemsChange::Move(2, 0, 5) }, 3 },
        { "refresh", 3, { ItemsChange::Refresh(0, 9) }, 3 },
        { "reset", 3, { ItemsChange::Reset() }, std::nullopt },
        { "add overflows the target", Max - 1, { ItemsChange::Add(0, 2) }, std::nullopt },
        { "range overflows", 3, { ItemsChange::Remove(Max, 2) }, std::nullopt },
        { "lost target stops the walk", 5, { ItemsChange::Reset(), ItemsChange::Add(0, 1) }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ItemsPresenter::MoveScrollTarget(c.target, c.changes), c.expected);
    }
}

// Ten rows of 20 in a 60-high window: row 5 lies at 100..120, below it.
class ItemsPresenterScrollTest : public ItemsPresenterTest {
protected:
    void SetUp() override
    {
        // The base must run first, as it creates the presenter. The rows are then laid out before
        // the viewport is set, leaving rows 0 to 2 visible at 0..60.
        ItemsPresenterTest::SetUp();
        Attach(10);
        Layout();
        presenter->SetViewport(Point { 0, 0 }, Size { 100, 60 });
    }

    CountingScrollHost host;
};

TEST_F(ItemsPresenterScrollTest, AHostThatAlwaysScrollsIsTriedSixteenTimes)
{
    presenter->SetScrollHost(&host);
    // True means the request was accepted, not that the row is visible. The first attempt is made
    // at once, within this call.
    EXPECT_TRUE(presenter->RequestScrollIntoView(5));
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0], (Rect { 0, 100, 100, 20 }));
    // The host claims to scroll but the viewport stays put, so row 5 never shows and each pass
    // gives cause for another attempt. Thirty passes exceed the limit, so the final count shows
    // the cap.
    for (int pass = 0; pass < 30; ++pass) {
        presenter->InvalidateArrange();
        Layout();
    }
    EXPECT_EQ(host.requests.size(), static_cast<std::size_t>(ItemsPresenter::MaxScrollAttempts));
}

TEST_F(ItemsPresenterScrollTest, ARequestEndsOnceTheItemShowsOrNothingCanMoveIt)
{
    // Fully visible: done without asking the host.
    presenter->SetScrollHost(&host);
    // Row 1 lies at 20..40, well inside the 0..60 window.
    EXPECT_TRUE(presenter->RequestScrollIntoView(1));
    EXPECT_TRUE(host.requests.empty());

    // No host and an arranged container: the request ends at once.
    presenter->SetScrollHost(nullptr);
    EXPECT_TRUE(presenter->RequestScrollIntoView(5));
    presenter->SetScrollHost(&host);
    EXPECT_TRUE(host.requests.empty()) << "no request was left pending";

    // A host that does not move ends it too.
    host.scrolls = false;
    EXPECT_TRUE(presenter->RequestScrollIntoView(5));
    EXPECT_EQ(host.requests.size(), 1u);
    // Used as a probe: the window 10..70 still does not show row 5, so a request left pending
    // would have had reason to ask again.
    presenter->SetViewport(Point { 0, 10 }, Size { 100, 60 });
    EXPECT_EQ(host.requests.size(), 1u);

    // The host scrolls; once the window shows the item the request is done.
    host.scrolls = true;
    EXPECT_TRUE(presenter->RequestScrollIntoView(5));
    EXPECT_EQ(host.requests.size(), 2u);
    // The window now covers 60..120, and row 5 at 100..120 just fits at its lower edge.
    presenter->SetViewport(Point { 0, 60 }, Size { 100, 60 });
    EXPECT_EQ(host.requests.size(), 2u);
    // Row 5 is hidden again, so a request that was still pending would ask a third time.
    presenter->SetViewport(Point { 0, 0 }, Size { 100, 60 });
    EXPECT_EQ(host.requests.size(), 2u) << "done";

    EXPECT_FALSE(presenter->RequestScrollIntoView(10)) << "past the items";
}

TEST_F(ItemsPresenterScrollTest, APendingTargetFollowsChangesAndIsDroppedWhenLost)
{
    presenter->SetScrollHost(&host);
    ASSERT_TRUE(presenter->RequestScrollIntoView(5));
    ASSERT_EQ(host.requests.size(), 1u);

    // The owner does not know this presenter; the presenter gets the change directly.
    owner->SetItems(Numbers({ 0, 1, 2, 100, 101, 3, 4, 5, 6, 7, 8, 9 }));
    // The owner's list already holds the two new items when the change is passed on. Both stand
    // before the target, so 5 becomes 7 and the next request asks for 140..160.
    const ItemsChange insert = ItemsChange::Add(3, 2);
    presenter->ApplyItemsChanges(std::span<const ItemsChange>(&insert, 1));
    presenter->InvalidateArrange();
    Layout();
    ASSERT_EQ(host.requests.size(), 2u);
    EXPECT_EQ(host.requests.back(), (Rect { 0, 7 * 20.0, 100, 20 })) << "the target moved to 7";

    owner->SetItems(Numbers({ 0, 1, 2, 100, 101, 3, 4, 6, 7, 8, 9 }));
    // Index 7 counts the earlier insertion: it is where the value 5 stood, the very row the
    // request was for.
    const ItemsChange remove = ItemsChange::Remove(7, 1);
    presenter->ApplyItemsChanges(std::span<const ItemsChange>(&remove, 1));
    // A further pass gives a surviving request its chance to ask, so the unchanged count means
    // that it was dropped.
    presenter->InvalidateArrange();
    Layout();
    EXPECT_EQ(host.requests.size(), 2u) << "lost";
}

// A virtualising panel that realises nothing itself and logs what the
// presenter asks of it; item i lies at 20 i.
class LoggingVirtualizingPanel : public VirtualizingPanel {
public:
    // Holds the calls in order, so comparing it checks their sequence as well as their number.
    std::vector<std::string> log;

    bool TryGetItemBounds(std::uint64_t index, RealizedItemBounds& bounds) override
    {
        // Past the end the bounds are left untouched. Below it they come from arithmetic alone, so
        // scrolling can be tested without any container.
        if (index >= GetItemCount())
            return false;
        bounds.Bounds = Rect { 0, 20.0 * static_cast<double>(index), 100, 20 };
        return true;
    }
    void ApplyItemsChanges(std::span<const ItemsChange> changes) override
    {
        // Logs how many changes arrived in one call, not what they were.
        log.push_back("apply " + std::to_string(changes.size()));
    }

protected:
    void OnOwnerChanged(ItemsControl* previous) override
    {
        // GetOwner already gives the new state when this runs, so it tells attaching from
        // detaching; the previous owner is not needed.
        log.push_back(GetOwner() != nullptr ? "owner set" : "owner cleared");
        VirtualizingPanel::OnOwnerChanged(previous);
    }
    void OnViewportChanged(Point previousOffset, Size previousSize) override
    {
        log.push_back("viewport");
        VirtualizingPanel::OnViewportChanged(previousOffset, previousSize);
    }
    // Logs and builds nothing, which keeps the panel free of rows throughout the test.
    void RefreshRealizedItems() override { log.push_back("refresh"); }
    void OnItemsCleared() override
    {
        log.push_back("cleared");
        VirtualizingPanel::OnItemsCleared();
    }
};

TEST_F(ItemsPresenterTest, AVirtualizingPanelIsAttachedToTheOwnerAndGetsItsCallsForwarded)
{
    Attach(10);
    auto panel = std::make_shared<LoggingVirtualizingPanel>();
    presenter->SetItemsPanel(panel);
    ExpectSoundPanel();
    EXPECT_TRUE(panel->HasOwner());
    // The owner has to be known before the refresh, because a panel takes its items from it.
    EXPECT_EQ(panel->log, (std::vector<std::string> { "owner set", "refresh" }));

    panel->log.clear();
    Layout({ 100, 60 });
    presenter->SetViewport(Point { 0, 40 }, Size { 100, 60 });
    // The same viewport again, which must reach neither the panel nor the owner.
    presenter->SetViewport(Point { 0, 40 }, Size { 100, 60 });
    EXPECT_EQ(panel->log, (std::vector<std::string> { "viewport" }));
    ASSERT_EQ(owner->viewportOrigins.size(), 1u) << "only a change is announced";
    EXPECT_EQ(owner->viewportOrigins[0], (std::pair<Point, Point> { Point {}, Point { 0, 40 } }));

    const ItemsChange add = ItemsChange::Add(0, 1);
    presenter->ApplyItemsChanges(std::span<const ItemsChange>(&add, 1));
    presenter->ClearRealizedContainers();
    EXPECT_EQ(panel->log, (std::vector<std::string> { "viewport", "apply 1", "cleared" }));

    CountingScrollHost host;
    presenter->SetScrollHost(&host);
    // Item 3 lies at 60..80, so the request ends without the host. Item 6 at 120..140 is below the
    // window and has to be asked for.
    EXPECT_TRUE(presenter->RequestScrollIntoView(3)) << "40..100 shows item 3 already";
    EXPECT_TRUE(host.requests.empty());
    EXPECT_TRUE(presenter->RequestScrollIntoView(6));
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0], (Rect { 0, 120, 100, 20 }));
    // The add was only announced and the owner's list never grew, so it still has ten items and
    // index 10 is past the end.
    EXPECT_FALSE(presenter->RequestScrollIntoView(10));

    panel->log.clear();
    presenter->SetOwner(nullptr);
    EXPECT_FALSE(panel->HasOwner());
    // Items are cleared while the panel still has its owner, and only then is the owner taken
    // away.
    EXPECT_EQ(panel->log, (std::vector<std::string> { "cleared", "owner cleared" }));
    ExpectSoundPanel();
}

} // namespace
} // namespace Tovalin::Testing
