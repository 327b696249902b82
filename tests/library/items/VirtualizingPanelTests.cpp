/*
 * Drives a virtualising panel by hand through the life of its item slots: a handle is reserved,
 * realised with a container from the owner, updated or moved, and finally retired, with the
 * container pooled or dropped. The fixture pairs the panel with an owner that logs its container
 * callbacks and can be made to fail through a hook. Together the tests pin down which handles stay
 * valid, which calls are refused and in what order, and what state remains after a failure. Where
 * a container operation fails halfway, the owner's pending presentation reset is the sign to look
 * for.
 */
#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/VirtualizingPanel.h"

#include "tests/library/items/PanelOwnerTestSupport.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::CallbackLoggingItemsControl;
using Testing::PanelOwnerFixture;

// A virtualising panel whose realisation the test drives by hand.
class ManualVirtualizingPanel final : public VirtualizingPanel {
public:
    using VirtualizingPanel::DiscardRecyclePool;
    using VirtualizingPanel::DiscardReservation;
    using VirtualizingPanel::GetItemCount;
    using VirtualizingPanel::GetRecyclePool;
    using VirtualizingPanel::GetSlotTable;
    using VirtualizingPanel::GetViewportOffset;
    using VirtualizingPanel::GetViewportSize;
    using VirtualizingPanel::MoveRealizedChild;
    using VirtualizingPanel::NotifyRealizedIndexChanged;
    using VirtualizingPanel::RealizeItem;
    using VirtualizingPanel::ReleaseSlot;
    using VirtualizingPanel::ReserveItem;
    using VirtualizingPanel::RetireItem;
    using VirtualizingPanel::TryGetSlot;
    using VirtualizingPanel::UpdateItem;
    using VirtualizingPanel::UpdateRealizedIndex;

    int viewportChanges = 0;
    int refreshes = 0;
    // Holds the previous owner of each change, not the new one.
    std::vector<ItemsControl*> ownerChanges;

    // Reserves the item and realises it at the end of the children.
    RealizedItemHandle Realize(std::uint64_t index)
    {
        const RealizedItemHandle handle = ReserveItem(index);
        // A reservation adds no child, so the count read here is still the append position.
        RealizeItem(handle, GetChildCount());
        return handle;
    }
    std::shared_ptr<Control> ContainerOf(const RealizedItemHandle& handle)
    {
        // Null covers two cases: a handle that no longer names a slot, and a reservation that has
        // no container yet.
        const RealizedItemSlot* slot = TryGetSlot(handle);
        return slot == nullptr ? nullptr : slot->Record.container;
    }

protected:
    void OnViewportChanged(Point previousOffset, Size previousSize) override
    {
        // Counts and then forwards, so the base behaviour stays under test. A refused or unchanged
        // viewport never gets here.
        ++viewportChanges;
        VirtualizingPanel::OnViewportChanged(previousOffset, previousSize);
    }
    void RefreshRealizedItems() override
    {
        ++refreshes;
        VirtualizingPanel::RefreshRealizedItems();
    }
    void OnOwnerChanged(ItemsControl* previous) override { ownerChanges.push_back(previous); }
};

// The base builds the owner before the panel member exists, and the constructor body then joins
// them. Destruction runs the other way, so the fixture lets go of the panel while the owner,
// passed as a raw pointer, is still there.
struct PanelFixture : PanelOwnerFixture {
    explicit PanelFixture(int count)
        : PanelOwnerFixture(count)
    {
        panel->AttachOwner(owner.get());
    }

    std::shared_ptr<ManualVirtualizingPanel> panel = std::make_shared<ManualVirtualizingPanel>();
};

TEST(VirtualizingPanel, ValidatesAndStoresTheViewport)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string badOffset = "VirtualizingPanel viewport offset must be finite and non-negative.";
    const std::string badSize = "VirtualizingPanel viewport size must be non-negative and cannot contain NaN.";
    struct Case {
        const char* name;
        Point offset;
        Size size;
        std::string error; // empty: accepted
    };
    // The size may be infinite, as when a panel is measured without a limit, but the offset must
    // be finite.
    const Case cases[] = {
        { "plain", { 0, 40 }, { 100, 400 }, "" },
        { "infinite width", { 0, 0 }, { inf, 400 }, "" },
        { "negative x offset", { -1, 0 }, { 100, 400 }, badOffset },
        { "infinite y offset", { 0, inf }, { 100, 400 }, badOffset },
        { "NaN offset", { nan, 0 }, { 100, 400 }, badOffset },
        { "NaN height", { 0, 0 }, { 100, nan }, badSize },
        { "negative width", { 0, 0 }, { -5, 400 }, badSize },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a known valid viewport, which counts as one change. An accepted
        // case therefore ends at 2 and a refused one at 1, with the first values still in place.
        ManualVirtualizingPanel panel;
        panel.SetViewport(Point { 1, 2 }, Size { 3, 4 });
        const std::string message
            = ExceptionMessageOf<std::invalid_argument>([&] { panel.SetViewport(c.offset, c.size); });
        if (c.error.empty()) {
            EXPECT_EQ(message, "<no exception>");
            EXPECT_EQ(panel.GetViewportOffset(), c.offset);
            EXPECT_EQ(panel.GetViewportSize(), c.size);
            EXPECT_EQ(panel.viewportChanges, 2);
        } else {
            EXPECT_EQ(message, c.error);
            EXPECT_EQ(panel.GetViewportOffset(), (Point { 1, 2 })) << "a refused viewport changes nothing";
            EXPECT_EQ(panel.GetViewportSize(), (Size { 3, 4 }));
            EXPECT_EQ(panel.viewportChanges, 1);
        }
    }

    ManualVirtualizingPanel panel;
    panel.SetViewport(Point { 0, 10 }, Size { 50, 50 });
    panel.SetViewport(Point { 0, 10 }, Size { 50, 50 });
    EXPECT_EQ(panel.viewportChanges, 1) << "the same viewport twice is one change";
}

// Checks every realised slot against the model: index, container among the
// children, and the item the container shows.
void ExpectRealizedMatch(ManualVirtualizingPanel& panel, CallbackLoggingItemsControl& owner,
    const std::map<std::uint64_t, RealizedItemHandle>& realized, const std::vector<int>& model)
{
    // An ASSERT leaves just this helper, not the test that called it, so the caller has to check
    // for failures itself. Comparing the counts also catches a container left among the children
    // after its handle was retired.
    ASSERT_EQ(panel.GetChildCount(), realized.size());
    for (const auto& [index, handle] : realized) {
        SCOPED_TRACE("item " + std::to_string(index));
        const RealizedItemSlot* slot = panel.TryGetSlot(handle);
        ASSERT_NE(slot, nullptr);
        ASSERT_NE(slot->Record.container, nullptr);
        EXPECT_EQ(slot->Record.index, index);
        EXPECT_EQ(slot->Record.container->GetVisualParent(), &panel);
        EXPECT_EQ(owner.shown[slot->Record.container.get()], model[index]);
    }
}

// Applies random operations to the panel and to a plain vector of numbers, and compares the two
// after each step. The map holds one handle per realised index and must be kept in step with every
// insertion and retirement.
TEST(VirtualizingPanel, RealisesRetiresAndUpdatesAgainstAPlainModel)
{
    PanelFixture fixture(30);
    ManualVirtualizingPanel& panel = *fixture.panel;
    CallbackLoggingItemsControl& owner = *fixture.owner;
    std::vector<int> model(30);
    for (int i = 0; i < 30; ++i)
        model[i] = i;
    std::map<std::uint64_t, RealizedItemHandle> realized;
    // The fixed seed makes the generator give the same sequence on each run, so a failing step
    // number can be reproduced.
    std::mt19937 random(20261215);
    // Replacements count up from 1000, clear of the first numbers 0 to 29, so a container still
    // showing an old item cannot match by chance.
    int nextNumber = 1000;

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // The model starts with 30 items and only grows, so the modulo never divides by zero.
        const std::uint64_t index = random() % model.size();
        switch (random() % 5) {
        case 0:
        case 1:
            // An index that is already realised is skipped, because the map has room for one
            // handle per index and the first would be lost.
            if (!realized.contains(index))
                realized[index] = panel.Realize(index);
            break;
        case 2:
            if (auto found = realized.find(index); found != realized.end()) {
                // Half of the retirements recycle and half discard. RetireItem resets the handle
                // it is given, here the one inside the map, so the entry is useless afterwards and
                // is erased.
                panel.RetireItem(found->second, random() % 2 == 0);
                EXPECT_EQ(found->second, RealizedItemHandle {});
                realized.erase(found);
            }
            break;
        case 3: {
            // The model takes the number before the post-increment on the next line, so both sides
            // get the same value. An unrealised item needs no update, since a later realisation
            // reads the source.
            model[index] = nextNumber;
            fixture.source->Refresh(index, { nextNumber++ });
            if (auto found = realized.find(index); found != realized.end()) {
                EXPECT_TRUE(panel.UpdateItem(found->second)) << "the same kind of container is reused";
            }
            break;
        }
        default: {
            // An insertion before the realised items moves them up by one.
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(index), nextNumber);
            fixture.source->Insert(index, { nextNumber++ });
            std::map<std::uint64_t, RealizedItemHandle> shifted;
            for (auto& [oldIndex, handle] : realized) {
                // Inserting at 5 turns index 5 into 6 and leaves 4 alone. The results go into a
                // second map because writing 6 into the old one would overwrite the handle of the
                // item already there.
                const std::uint64_t newIndex = oldIndex >= index ? oldIndex + 1 : oldIndex;
                panel.UpdateRealizedIndex(handle, newIndex);
                // The slot already has its new index at this point, so the notification passes the
                // old one.
                panel.NotifyRealizedIndexChanged(handle, oldIndex);
                shifted[newIndex] = handle;
            }
            realized = std::move(shifted);
            break;
        }
        }
        ExpectRealizedMatch(panel, owner, realized, model);
        // Stops at the first bad step; otherwise one mismatch would be reported again in each step
        // that follows.
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_LT(owner.created, 400) << "retired containers come back from the pool";

    // Taken by reference because RetireItem changes the handle. With everything retired, no child,
    // live slot or pending reset may remain.
    for (auto& [index, handle] : realized)
        panel.RetireItem(handle, true);
    EXPECT_EQ(panel.GetChildCount(), 0u);
    EXPECT_EQ(panel.GetSlotTable().GetLiveCount(), 0u);
    EXPECT_FALSE(owner.IsPresentationResetPending());
}

TEST(VirtualizingPanel, RecyclesGeneratedContainersOnly)
{
    PanelFixture fixture(4);
    ManualVirtualizingPanel& panel = *fixture.panel;
    RealizedItemHandle first = panel.Realize(0);
    const std::shared_ptr<Control> container = panel.ContainerOf(first);
    panel.RetireItem(first, true);
    EXPECT_EQ(panel.GetRecyclePool().GetCount(), 1u);
    EXPECT_TRUE(fixture.owner->shown.empty()) << "a pooled container is cleared";

    const int created = fixture.owner->created;
    // Item 3 gets the container that showed item 0: the pool is not tied to an index, and the
    // owner creates nothing new.
    const RealizedItemHandle next = panel.Realize(3);
    EXPECT_EQ(panel.ContainerOf(next), container) << "the pooled container is reused";
    EXPECT_EQ(fixture.owner->created, created);
    EXPECT_TRUE(panel.GetRecyclePool().IsEmpty());

    // An element item is its own container and never waits in a pool.
    auto element = std::make_shared<Border>();
    // Registers the element under the number -7, so that the item inserted next is itself a
    // control and needs no generated container.
    fixture.source->elements[-7] = element;
    fixture.source->Insert(0, { -7 });
    RealizedItemHandle own = panel.Realize(0);
    EXPECT_EQ(panel.ContainerOf(own), element);
    // Recycling is asked for, yet the pool stays empty: an element that is its own container
    // cannot show another item. It does leave the panel, so it ends up without a parent.
    panel.RetireItem(own, true);
    EXPECT_TRUE(panel.GetRecyclePool().IsEmpty());
    EXPECT_EQ(element->GetVisualParent(), nullptr);

    RealizedItemHandle discarded = panel.Realize(2);
    panel.RetireItem(discarded, false);
    EXPECT_TRUE(panel.GetRecyclePool().IsEmpty()) << "retiring without recycling pools nothing";
}

TEST(VirtualizingPanel, RefusesHandlesThatNameNoEmptyReservation)
{
    PanelFixture fixture(3);
    ManualVirtualizingPanel& panel = *fixture.panel;
    const std::string refused = "A realized item handle must name an empty reserved slot.";
    RealizedItemHandle released = panel.ReserveItem(0);
    // Keeps the handle as it was before the release, to be tried again later.
    const RealizedItemHandle stale = released;
    panel.ReleaseSlot(released);
    const RealizedItemHandle reused = panel.ReserveItem(1);
    // The stale case has a point only if the slot is handed out again: then both handles name the
    // same slot, and the generation alone tells them apart.
    ASSERT_EQ(reused.SlotIndex, stale.SlotIndex);
    const RealizedItemHandle realized = panel.Realize(2);

    struct Case {
        const char* name;
        RealizedItemHandle handle;
    };
    const Case cases[] = {
        { "released earlier, same slot", stale },
        { "default", RealizedItemHandle {} },
        { "already realised", realized },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel.RealizeItem(c.handle, 0); }), refused);
    }

    // Three items have the indices 0 to 2, so 3 is one past the end. Realising it does not throw;
    // the slot stays reserved without a container, and the child count still shows just item 2.
    const RealizedItemHandle beyond = panel.ReserveItem(3);
    EXPECT_NO_THROW(panel.RealizeItem(beyond, 0)) << "an index at the item count stays a reservation";
    ASSERT_NE(panel.TryGetSlot(beyond), nullptr);
    EXPECT_EQ(panel.TryGetSlot(beyond)->Record.container, nullptr);
    EXPECT_EQ(panel.GetChildCount(), 1u);

    // The owner now gives no container for item 1. The earlier handle reserves index 1 as well, so
    // two reservations may name the same item.
    fixture.owner->noContainerAt = 1;
    const RealizedItemHandle containerless = panel.ReserveItem(1);
    panel.RealizeItem(containerless, 0);
    ASSERT_NE(panel.TryGetSlot(containerless), nullptr) << "an item without container stays reserved";
    EXPECT_EQ(panel.TryGetSlot(containerless)->Record.container, nullptr);
    EXPECT_EQ(panel.TryGetSlot(containerless)->Record.index, 1u);
}

TEST(VirtualizingPanel, ForceResetInvalidatesEveryHandleWithoutHooks)
{
    PanelFixture fixture(5);
    ManualVirtualizingPanel& panel = *fixture.panel;
    // Two realised slots and one empty reservation, so the reset is checked against both kinds of
    // live handle.
    const RealizedItemHandle handles[] = { panel.Realize(0), panel.Realize(1), panel.ReserveItem(2) };
    // Fills the recycle pool, so that finding it empty after the reset means something.
    RealizedItemHandle pooled = panel.Realize(3);
    panel.RetireItem(pooled, true);
    const std::size_t logged = fixture.owner->log.size();

    panel.ForceReset();
    EXPECT_EQ(fixture.owner->log.size(), logged) << "no container hook runs";
    EXPECT_FALSE(panel.HasOwner());
    EXPECT_EQ(panel.GetChildCount(), 0u);
    EXPECT_TRUE(panel.GetRecyclePool().IsEmpty());
    for (const RealizedItemHandle& handle : handles)
        EXPECT_EQ(panel.TryGetSlot(handle), nullptr);
    // Reserving works without an owner. The new handle must differ from each old one even if it
    // gets the same slot, or someone still holding an old handle could reach the new item.
    const RealizedItemHandle fresh = panel.ReserveItem(0);
    for (const RealizedItemHandle& handle : handles)
        EXPECT_NE(fresh, handle) << "generations go on after a reset";
}

TEST(VirtualizingPanel, ChangesOwnersOnlyWhenEmpty)
{
    PanelFixture fixture(3);
    ManualVirtualizingPanel& panel = *fixture.panel;
    PanelOwnerFixture other(2);
    RealizedItemHandle handle = panel.Realize(0);

    EXPECT_NO_THROW(panel.AttachOwner(fixture.owner.get())) << "the current owner again is nothing";
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel.AttachOwner(other.owner.get()); }),
        "A VirtualizingPanel must retire its old containers before changing ItemsControl owners.");
    // The container is gone from the children but waits in the pool, where it still belongs to the
    // old owner. That alone is enough to refuse the change.
    panel.RetireItem(handle, true);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel.AttachOwner(other.owner.get()); }),
        "A VirtualizingPanel must discard its recycle pool before changing ItemsControl owners.");
    // The pool still holds its container here, yet the message is about live containers: slots are
    // checked before the pool.
    const RealizedItemHandle reservation = panel.ReserveItem(1);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel.AttachOwner(other.owner.get()); }),
        "A VirtualizingPanel must retire its old containers before changing ItemsControl owners.")
        << "an empty reservation is live too";
    RealizedItemHandle released = reservation;
    panel.DiscardReservation(released);

    // Unlike a direct change of owner, detaching empties the pool by itself. It comes after the
    // last reservation has been given up.
    panel.DetachOwner();
    EXPECT_TRUE(panel.GetRecyclePool().IsEmpty()) << "detaching discards the pool";
    EXPECT_EQ(panel.GetItemCount(), 0u);
    panel.AttachOwner(other.owner.get());
    EXPECT_EQ(panel.GetItemCount(), 2u);
    // One entry for the fixture's attachment, one for the detachment and one for the new owner.
    // The refused attempts and the repeated attachment of the same owner leave no entry.
    const std::vector<ItemsControl*> expected { nullptr, fixture.owner.get(), nullptr };
    EXPECT_EQ(panel.ownerChanges, expected);
}

TEST(VirtualizingPanel, RefusesItsOperationsFromContainerCallbacks)
{
    struct Case {
        const char* operation;
        // The lambdas capture nothing and so convert to plain function pointers; panel and handle
        // come in as arguments.
        void (*call)(ManualVirtualizingPanel& panel, RealizedItemHandle& handle);
    };
    const Case cases[] = {
        { "VirtualizingPanel item realization",
            [](ManualVirtualizingPanel& panel, RealizedItemHandle&) { panel.Realize(4); } },
        { "VirtualizingPanel item retirement",
            [](ManualVirtualizingPanel& panel, RealizedItemHandle& handle) { panel.RetireItem(handle, true); } },
        { "VirtualizingPanel realized-index update",
            [](ManualVirtualizingPanel& panel, RealizedItemHandle& handle) { panel.UpdateRealizedIndex(handle, 9); } },
        { "VirtualizingPanel realized-child move",
            [](ManualVirtualizingPanel& panel, RealizedItemHandle& handle) { panel.MoveRealizedChild(handle, 0); } },
        { "VirtualizingPanel item update",
            [](ManualVirtualizingPanel& panel, RealizedItemHandle& handle) { panel.UpdateItem(handle); } },
        { "VirtualizingPanel recycle-pool cleanup",
            [](ManualVirtualizingPanel& panel, RealizedItemHandle&) { panel.DiscardRecyclePool(); } },
        { "VirtualizingPanel detachment",
            [](ManualVirtualizingPanel& panel, RealizedItemHandle&) { panel.DetachOwner(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        PanelFixture fixture(6);
        ManualVirtualizingPanel& panel = *fixture.panel;
        // Realised before the hook is set, so it succeeds and gives the forbidden calls a valid
        // handle to work on. Their refusal is therefore due to the callback and not to the handle.
        RealizedItemHandle other = panel.Realize(0);
        fixture.owner->hook = [&](const std::string& callback, Control&, std::uint64_t) {
            if (callback == "prepared")
                c.call(panel, other);
        };
        const RealizedItemHandle handle = panel.ReserveItem(1);
        // Realising item 1 runs the prepared callback, the nested call throws there, and the
        // exception passes out through this outer call. The message names the nested operation.
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel.RealizeItem(handle, 1); }),
            std::string(c.operation) + " cannot run from an item-container lifecycle callback.");
        // The hook refers to a local that is destroyed before the fixture, so it is removed before
        // anything else can run it.
        fixture.owner->hook = nullptr;
        // The failed realisation gave its container up and kept the reservation.
        ASSERT_NE(panel.TryGetSlot(handle), nullptr);
        EXPECT_EQ(panel.TryGetSlot(handle)->Record.container, nullptr);
        EXPECT_EQ(panel.GetChildCount(), 1u);
        // The entry left is the one for item 0.
        EXPECT_EQ(fixture.owner->shown.size(), 1u) << "the given-up container was cleared";
        EXPECT_TRUE(fixture.owner->IsPresentationResetPending());
        // A container whose preparation failed is dropped rather than pooled, since it may be half
        // prepared.
        EXPECT_TRUE(panel.GetRecyclePool().IsEmpty());
    }

    // Attachment is tested apart because it needs the owner, which the table's calls do not
    // receive. Attaching the current owner again normally does nothing, but here it is refused, so
    // the callback check comes before that shortcut.
    PanelFixture fixture(2);
    fixture.owner->hook = [&](const std::string& callback, Control&, std::uint64_t) {
        if (callback == "prepared")
            fixture.panel->AttachOwner(fixture.owner.get());
    };
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { fixture.panel->Realize(0); }),
        "VirtualizingPanel attachment cannot run from an item-container lifecycle callback.");
}

TEST(VirtualizingPanel, RetirementFinishesAndRethrowsTheFirstFailure)
{
    PanelFixture fixture(4);
    ManualVirtualizingPanel& panel = *fixture.panel;
    RealizedItemHandle handle = panel.Realize(2);
    // Keeps the container alive after the slot has let go of it, so that its parent can still be
    // checked.
    const std::shared_ptr<Control> container = panel.ContainerOf(handle);
    // Both hooks throw, "clear" first. Retirement remembers that failure, finishes its remaining
    // steps, drops the second failure and throws the first again at the end.
    fixture.owner->hook = [](const std::string& callback, Control&, std::uint64_t) {
        if (callback == "clear")
            throw std::runtime_error("clear failed");
        if (callback == "cleared")
            throw std::runtime_error("cleared failed");
    };
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { panel.RetireItem(handle, true); }), "clear failed");
    EXPECT_EQ(handle, RealizedItemHandle {}) << "the slot is released all the same";
    EXPECT_EQ(panel.GetSlotTable().GetLiveCount(), 0u);
    EXPECT_EQ(container->GetVisualParent(), nullptr);
    EXPECT_TRUE(panel.GetRecyclePool().IsEmpty()) << "a failed clearing is not reused";
    EXPECT_EQ(fixture.owner->log.back(), "cleared") << "the second hook still ran";
    EXPECT_TRUE(fixture.owner->IsPresentationResetPending());
}

TEST(VirtualizingPanel, RefusesAContainerOfAnotherParent)
{
    PanelFixture fixture(2);
    ManualVirtualizingPanel& panel = *fixture.panel;
    RealizedItemHandle handle = panel.Realize(0);
    const std::shared_ptr<Control> container = panel.ContainerOf(handle);
    // Takes the container out of the children without touching the slot, whose record goes on
    // naming it while it moves to the other panel.
    panel.RemoveItemContainer(*container);
    auto elsewhere = std::make_shared<StackPanel>();
    elsewhere->AddChild(container);
    // Retiring would have to take the container away from a parent this panel does not control, so
    // it is refused and the handle stays usable.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel.RetireItem(handle, true); }),
        "A realized item container is attached to a different visual parent.");
    EXPECT_NE(panel.TryGetSlot(handle), nullptr) << "the slot keeps its record";
    EXPECT_TRUE(fixture.owner->IsPresentationResetPending());
}

TEST(VirtualizingPanel, DefaultsForPanelsThatOverrideNothing)
{
    PanelFixture fixture(3);
    ManualVirtualizingPanel& panel = *fixture.panel;
    EXPECT_EQ(panel.GetRealizedRange(), (RealizedItemRange {}));
    // Reports an insertion without changing the source; the default ignores the details of a
    // change and refreshes once.
    panel.ApplyItemsChanges(std::vector<ItemsChange> { ItemsChange::Add(0, 1) });
    EXPECT_EQ(panel.refreshes, 1) << "any change realises everything anew";

    RealizedItemHandle first = panel.Realize(0);
    RealizedItemHandle second = panel.Realize(1);
    EXPECT_EQ(panel.GetRealizedRange(), (RealizedItemRange { 0, 1, 2, true }));
    EXPECT_EQ(panel.GetRealizedContainers().size(), 2u);
    RealizedItemBounds bounds;
    EXPECT_FALSE(panel.TryGetItemBounds(0, bounds)) << "the default knows no container by index";
    EXPECT_EQ(bounds.Container, nullptr);

    // Moves the container among the children, so the one realised second now comes first.
    EXPECT_TRUE(panel.MoveRealizedChild(second, 0));
    EXPECT_EQ(panel.GetChildAt(0), panel.ContainerOf(second));
    // With two children the valid targets are 0 and 1. The target is a position among the existing
    // children, so 2 is refused even though an insertion could use it as the end.
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { panel.MoveRealizedChild(first, 2); }),
        "Panel child index is out of range.");

    // Clearing the items does not retire anything on the panel's behalf: with two realised
    // containers left, the default refuses.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel.NotifyItemsCleared(); }),
        "A custom VirtualizingPanel must retire every realized item handle when items are cleared.");
    panel.RetireItem(first, false);
    panel.RetireItem(second, false);
    // A reservation without a container is enough to refuse as well, though with another message,
    // since no realised container is left to complain about.
    const RealizedItemHandle reservation = panel.ReserveItem(0);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel.NotifyItemsCleared(); }),
        "A VirtualizingPanel must retire every realized item handle when items are cleared.");
    RealizedItemHandle released = reservation;
    panel.ReleaseSlot(released);
    // Passes once the last slot has been released.
    EXPECT_NO_THROW(panel.NotifyItemsCleared());
}

} // namespace
} // namespace Tovalin
