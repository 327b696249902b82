#include "ItemsSourceTestSupport.h"

#include "tests/controls/ControlTestSupport.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/library/items/VirtualizingStackPanel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

constexpr double StackInfinity = std::numeric_limits<double>::infinity();

// The numbers first, first + 1, ...
std::vector<int> StackItems(int count, int first = 0)
{
    std::vector<int> items;
    for (int index = 0; index < count; ++index)
        items.push_back(first + index);
    return items;
}

// Containers as tall (or wide) as their item's number says, with the number
// of containers ever made.
class StackItemsControl : public ItemsControl {
public:
    std::function<double(int)> extentOf = [](int) { return 24.0; };
    bool horizontal = false;
    std::int64_t made = 0;
    std::int64_t indexChanges = 0;
    std::function<void(Control&)> onClear;

protected:
    bool GetContainerTypeForItem(const ContentValue&, std::uint64_t, ContainerPolicy& policy) override
    {
        policy = ContainerPolicy { &typeid(ProbeControl), 0 };
        return true;
    }
    std::shared_ptr<Control> CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&) override
    {
        ++made;
        return std::make_shared<ProbeControl>();
    }
    void PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t) override
    {
        const double extent = extentOf(ValueOf(item));
        static_cast<ProbeControl&>(container).contentSize = horizontal ? Size { extent, 10 } : Size { 10, extent };
        container.InvalidateMeasure();
    }
    void OnContainerIndexChanged(Control&, std::uint64_t, std::uint64_t) override { ++indexChanges; }
    void ClearContainerForItem(Control& container, const ContentValue&, std::uint64_t) override
    {
        if (onClear)
            onClear(container);
    }
};

// A list of numbered items on a virtualising stack panel, laid out at will.
struct StackScene {
    explicit StackScene(int count)
        : source(std::make_shared<ScriptedItemsSource>(StackItems(count))),
          owner(std::make_shared<StackItemsControl>()), panel(std::make_shared<VirtualizingStackPanel>())
    {
        owner->SetValue(ItemsControl::ItemsSourceProperty(), std::static_pointer_cast<IItemsSource>(source));
        panel->AttachOwner(owner.get());
        // The panel hears of changes after the owner's view has taken them.
        forward = source->Subscribe([this](const ItemsChangedEventArgs& args) {
            panel->ApplyItemsChanges(std::vector<ItemsChange>(args.Changes.begin(), args.Changes.end()));
        });
    }
    ~StackScene()
    {
        forward.Reset();
        panel->ForceReset();
    }

    // The scroll viewer's part: the window, then a layout pass.
    void View(double offset, double length, double available = StackInfinity)
    {
        const bool vertical = Place(offset, length);
        Layout(vertical ? Size { 100, available } : Size { available, 100 });
    }
    bool Place(double offset, double length)
    {
        const bool vertical = panel->GetValue<Orientation>(VirtualizingStackPanel::OrientationProperty()) != Orientation::Horizontal;
        panel->SetViewport(vertical ? Point { 0, offset } : Point { offset, 0 },
            vertical ? Size { 100, length } : Size { length, 100 });
        return vertical;
    }
    void Layout(Size available)
    {
        panel->Measure(available);
        const Size desired = panel->GetDesiredSize();
        panel->Arrange(Rect { 0, 0, std::max(desired.width, 100.0), std::max(desired.height, 100.0) });
    }

    // Item index of each child, in child order.
    std::vector<std::int64_t> Realised() const
    {
        std::vector<std::int64_t> indices;
        for (const std::shared_ptr<Visual>& child : panel->GetChildren())
            indices.push_back(panel->IndexFromContainer(*child));
        return indices;
    }
    static std::vector<std::int64_t> Range(std::int64_t first, std::int64_t last)
    {
        std::vector<std::int64_t> indices;
        for (std::int64_t index = first; index <= last; ++index)
            indices.push_back(index);
        return indices;
    }
    // The item number each child shows, in child order.
    std::vector<std::int64_t> Shown() const
    {
        std::vector<std::int64_t> numbers;
        for (const std::shared_ptr<Visual>& child : panel->GetChildren())
            numbers.push_back(ValueOf(panel->ItemFromContainer(*child)));
        return numbers;
    }
    double OffsetOf(std::uint64_t index) const
    {
        const std::shared_ptr<Control> container = panel->ContainerFromIndex(index);
        const Rect slot = container->GetLastArrangeSlot();
        return panel->GetValue<Orientation>(VirtualizingStackPanel::OrientationProperty()) == Orientation::Horizontal ? slot.x
                                                                                                       : slot.y;
    }

    std::shared_ptr<ScriptedItemsSource> source;
    std::shared_ptr<StackItemsControl> owner;
    std::shared_ptr<VirtualizingStackPanel> panel;
    Subscription forward;
};

TEST(VirtualizingStackPanel, RealisesTheItemsThatCoverTheWindow)
{
    struct Case {
        const char* name;
        std::int64_t count;
        double extent;
        double spacing;
        double cacheLength;
        double offset;
        double viewport;
        double available;
        std::int64_t first;
        std::int64_t last;
        double firstOffset;
        double desired;
    };
    const Case cases[] = {
        // Window 0..200: item 8 starts at 192, item 9 would start at 216.
        { "top of a long list", 1000, 24, 0, 1, 0, 100, StackInfinity, 0, 8, 0, 24000 },
        // Window 1100..1400 from the estimate: item 45 at 1080 is the anchor.
        { "scrolled without measured items", 1000, 24, 0, 1, 1200, 100, StackInfinity, 45, 58, 1080, 24000 },
        { "no cache margin", 1000, 24, 0, 0, 240, 100, StackInfinity, 10, 14, 240, 24000 },
        // Stride 30: window 0..200 holds the starts 0, 30, ... 180.
        { "spacing between items", 1000, 24, 6, 1, 0, 100, StackInfinity, 0, 6, 0, 29994 },
        { "viewport of no height takes the available height", 1000, 24, 0, 1, 0, 0, 100, 0, 8, 0, 24000 },
        { "unbounded window realises everything", 30, 24, 0, 1, 0, 0, StackInfinity, 0, 29, 0, 720 },
        { "shorter list than the window", 3, 24, 0, 1, 0, 100, StackInfinity, 0, 2, 0, 72 },
        // Items of 50 make the average 50: five measured end at 250, 95 more at 50 each.
        { "desired size from the measured average", 100, 50, 0, 1, 0, 100, StackInfinity, 0, 4, 0, 5000 },
    };
    for (const Case& test : cases) {
        StackScene scene(test.count);
        scene.owner->extentOf = [&](int) { return test.extent; };
        scene.panel->SetItemSpacing(test.spacing);
        scene.panel->SetCacheLength(test.cacheLength);
        scene.View(test.offset, test.viewport, test.available);
        EXPECT_EQ(scene.Realised(), StackScene::Range(test.first, test.last)) << test.name;
        EXPECT_DOUBLE_EQ(scene.OffsetOf(static_cast<std::uint64_t>(test.first)), test.firstOffset) << test.name;
        EXPECT_DOUBLE_EQ(scene.panel->GetDesiredSize().height, test.desired) << test.name;
        EXPECT_DOUBLE_EQ(scene.panel->GetDesiredSize().width, 10) << test.name << ": the widest container";
    }
}

TEST(VirtualizingStackPanel, StacksHorizontallyAlongX)
{
    StackScene scene(100);
    scene.owner->horizontal = true;
    scene.panel->SetOrientation(Orientation::Horizontal);
    scene.owner->extentOf = [](int) { return 30.0; };
    scene.View(300, 60);
    // Window 240..420, anchored by the first estimate (24 a item) at item 10;
    // measured items of 30 then run to 420.
    EXPECT_EQ(scene.Realised(), StackScene::Range(10, 16));
    EXPECT_DOUBLE_EQ(scene.OffsetOf(10), 240);
    EXPECT_EQ(scene.panel->GetDesiredSize(), (Size { 2940, 10 }));
    const Rect slot = scene.panel->ContainerFromIndex(11)->GetLastArrangeSlot();
    EXPECT_EQ(slot, (Rect { 270, 0, 30, 100 })) << "stretched across";
}

TEST(VirtualizingStackPanel, KeepsVisibleItemsInPlaceWhenScrollingByLittle)
{
    StackScene scene(1000);
    // Every third item is tall, so the estimate is never exact.
    scene.owner->extentOf = [](int item) { return item % 3 == 0 ? 60.0 : 20.0; };
    scene.View(0, 200);
    scene.View(2000, 200);
    const std::vector<std::int64_t> afterJump = scene.Realised();
    ASSERT_FALSE(afterJump.empty());
    // The items that stay in the window keep their places, and every item
    // follows its predecessor without a gap or an overlap.
    const std::int64_t kept = afterJump[afterJump.size() / 2];
    const double keptOffset = scene.OffsetOf(static_cast<std::uint64_t>(kept));
    scene.View(2030, 200);
    EXPECT_DOUBLE_EQ(scene.OffsetOf(static_cast<std::uint64_t>(kept)), keptOffset);
    const std::vector<std::int64_t> realised = scene.Realised();
    for (std::size_t at = 1; at < realised.size(); ++at) {
        const auto previous = static_cast<std::uint64_t>(realised[at - 1]);
        const double end = scene.OffsetOf(previous) + scene.owner->extentOf(static_cast<int>(realised[at - 1]));
        EXPECT_DOUBLE_EQ(scene.OffsetOf(previous + 1), end) << "item " << realised[at];
    }
    // The window 1830..2430 is covered.
    EXPECT_LE(scene.OffsetOf(static_cast<std::uint64_t>(realised.front())), 1830);
    const auto last = static_cast<std::uint64_t>(realised.back());
    EXPECT_GE(scene.OffsetOf(last) + scene.owner->extentOf(static_cast<int>(realised.back())), 2430);
}

TEST(VirtualizingStackPanel, ReusesRetiredContainersWhileScrolling)
{
    StackScene scene(1000);
    scene.View(0, 100);
    const std::int64_t firstWindow = scene.owner->made;
    EXPECT_EQ(firstWindow, 9);
    std::size_t most = 0;
    for (double offset = 0; offset <= 240; offset += 12) {
        scene.View(offset, 100);
        most = std::max(most, scene.panel->GetChildCount());
    }
    // Steps of one item keep the window's item count: the item that leaves
    // lends its container to the one that enters.
    const std::int64_t before = scene.owner->made;
    for (double offset = 264; offset <= 2400; offset += 24) {
        scene.View(offset, 100);
        most = std::max(most, scene.panel->GetChildCount());
    }
    EXPECT_EQ(scene.owner->made, before);
    // A window of 300 holds at most 14 items of 24.
    EXPECT_LE(most, 14u);
    // A jump far away reuses every container of the window it leaves.
    scene.View(20000, 100);
    EXPECT_EQ(scene.owner->made, before);
    EXPECT_EQ(scene.Realised().front(), 829);
    // The window shrinks at the end of the list; the containers it no longer
    // needs wait for the full window that follows.
    scene.View(23900, 100);
    EXPECT_EQ(scene.Realised().back(), 999);
    EXPECT_LT(scene.panel->GetChildCount(), 10u);
    scene.View(12000, 100);
    EXPECT_EQ(scene.owner->made, before);
}

TEST(VirtualizingStackPanel, ShiftsRealisedItemsThroughItemChanges)
{
    using Indices = std::vector<std::int64_t>;
    const auto join = [](Indices a, const Indices& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::function<void(ScriptedItemsSource&)> change;
        Indices realisedAfterChange; // child order, before the next measure
        Indices realisedAfterLayout;
        Indices itemsAfterLayout; // the item numbers the containers show
    };
    // Window 1100..1400 shows items 45 to 58; the items on screen stay
    // where they are whatever happens above them.
    const Case cases[] = {
        { "insert above the window", [](ScriptedItemsSource& s) { s.Insert(0, StackItems(3, 5000)); },
            StackScene::Range(48, 61), StackScene::Range(48, 61), StackScene::Range(45, 58) },
        { "insert below the window", [](ScriptedItemsSource& s) { s.Insert(500, StackItems(3, 5000)); },
            StackScene::Range(45, 58), StackScene::Range(45, 58), StackScene::Range(45, 58) },
        { "remove above the window", [](ScriptedItemsSource& s) { s.Remove(10, 5); }, StackScene::Range(40, 53),
            StackScene::Range(40, 53), StackScene::Range(45, 58) },
        // The retired containers wait in the pool and serve the items that move up.
        { "remove inside the window", [](ScriptedItemsSource& s) { s.Remove(50, 9); }, StackScene::Range(45, 49),
            StackScene::Range(45, 58), join(StackScene::Range(45, 49), StackScene::Range(59, 67)) },
        // The moved item's old place says nothing about its new one.
        { "move an item from the window to the top", [](ScriptedItemsSource& s) { s.Move(50, 1, 0); },
            join({ 0 }, StackScene::Range(46, 58)), StackScene::Range(46, 59),
            join(StackScene::Range(45, 49), StackScene::Range(51, 59)) },
        { "move an item within the window", [](ScriptedItemsSource& s) { s.Move(50, 1, 52); },
            StackScene::Range(45, 58), StackScene::Range(45, 58),
            join(StackScene::Range(45, 49), join({ 51, 52, 50 }, StackScene::Range(53, 58))) },
        { "replace in the window", [](ScriptedItemsSource& s) { s.Replace(47, 2, { 7000 }); },
            join(StackScene::Range(45, 46), StackScene::Range(48, 57)), StackScene::Range(45, 58),
            join(StackScene::Range(45, 46), join({ 7000 }, StackScene::Range(49, 59))) },
        { "reset",
            [](ScriptedItemsSource& s) {
                s.values = StackItems(1000, 100);
                s.Announce(ItemsChange::Reset());
            }, {}, StackScene::Range(45, 58),
            StackScene::Range(145, 158) },
    };
    for (const Case& test : cases) {
        StackScene scene(1000);
        scene.View(1200, 100);
        ASSERT_EQ(scene.Realised(), StackScene::Range(45, 58));
        test.change(*scene.source);
        EXPECT_EQ(scene.Realised(), test.realisedAfterChange) << test.name;
        const std::int64_t made = scene.owner->made;
        scene.View(1200, 100);
        EXPECT_EQ(scene.Realised(), test.realisedAfterLayout) << test.name;
        EXPECT_EQ(scene.Shown(), test.itemsAfterLayout) << test.name;
        EXPECT_EQ(scene.owner->made, made) << test.name << ": the pool serves every new item";
    }
}

TEST(VirtualizingStackPanel, BoundsOfAnItemRealiseItWhereTheEstimatePutsIt)
{
    StackScene scene(1000);
    scene.View(0, 100);
    RealizedItemBounds bounds;
    // Arranged: its own bounds in the panel.
    ASSERT_TRUE(scene.panel->TryGetItemBounds(3, bounds));
    EXPECT_EQ(bounds.Bounds, (Rect { 0, 72, 100, 24 }));
    EXPECT_EQ(bounds.Container, scene.panel->ContainerFromIndex(3));
    // Not realised: realised now, 491 estimated items after the measured end at 216.
    ASSERT_TRUE(scene.panel->TryGetItemBounds(500, bounds));
    ASSERT_NE(bounds.Container, nullptr);
    EXPECT_EQ(scene.panel->ContainerFromIndex(500), bounds.Container);
    EXPECT_EQ(bounds.Bounds, (Rect { 0, 12000, 10, 24 }));
    EXPECT_FALSE(scene.panel->TryGetItemBounds(1000, bounds));
    EXPECT_EQ(bounds.Container, nullptr);
}

TEST(VirtualizingStackPanel, EstimatedExtentRefusesValuesBelowOneAndResetsTheAverage)
{
    StackScene scene(100);
    EXPECT_THROW(scene.panel->SetEstimatedItemExtent(0.5), std::exception);
    EXPECT_EQ(scene.panel->GetEstimatedItemExtent(), 24.0);
    scene.panel->SetEstimatedItemExtent(40);
    EXPECT_EQ(scene.panel->GetAverageItemExtent(), 40.0);
    // Unmeasured items are estimated at the new average until the next measure.
    EXPECT_DOUBLE_EQ(scene.panel->GetItemOffset(10), 400);
    scene.View(0, 100);
    EXPECT_EQ(scene.panel->GetAverageItemExtent(), 24.0);
    EXPECT_THROW(scene.panel->SetCacheLength(-1), std::exception);
    EXPECT_THROW(scene.panel->SetItemSpacing(std::nan("")), std::exception);
}

TEST(VirtualizingStackPanel, DefersARefreshAskedForDuringItsOwnPass)
{
    StackScene scene(100);
    bool refreshed = false;
    scene.owner->extentOf = [&](int item) {
        if (item == 3 && !refreshed) {
            refreshed = true;
            scene.panel->RefreshAll();
        }
        return 24.0;
    };
    // A measure alone: arranging measures an invalid panel again first.
    scene.Place(0, 100);
    scene.panel->Measure(Size { 100, StackInfinity });
    // The pass finished, then retired everything and asked to measure again.
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(scene.panel->GetChildCount(), 0u);
    EXPECT_FALSE(scene.panel->IsMeasureValid());
    scene.View(0, 100);
    EXPECT_EQ(scene.Realised(), StackScene::Range(0, 8));
    EXPECT_EQ(scene.owner->made, 9) << "the retired containers serve the new measure";
}

TEST(VirtualizingStackPanel, RetiresEveryContainerWhenOneFailsAndRethrowsTheFirstFailure)
{
    StackScene scene(100);
    scene.View(0, 100);
    ASSERT_EQ(scene.panel->GetChildCount(), 9u);
    int clears = 0;
    scene.owner->onClear = [&](Control&) {
        ++clears;
        if (clears == 2 || clears == 5)
            throw std::runtime_error("clear " + std::to_string(clears));
    };
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { scene.source->Announce(ItemsChange::Reset()); }), "clear 2");
    EXPECT_EQ(clears, 9) << "every container was cleared";
    EXPECT_EQ(scene.panel->GetChildCount(), 0u);
    scene.owner->onClear = nullptr;
    scene.View(0, 100);
    EXPECT_EQ(scene.Realised(), StackScene::Range(0, 8));
}

TEST(VirtualizingStackPanel, DetachedPanelRefusesToDropLiveRealizations)
{
    StackScene scene(100);
    scene.View(0, 100);
    scene.panel->DetachOwner();
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { scene.panel->RefreshAll(); }),
        "A detached VirtualizingStackPanel still owns live realizations.");
}

} // namespace
} // namespace Tovalin::Testing
