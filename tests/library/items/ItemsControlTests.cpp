/*
 * Exercises ItemsControl through a probe subclass that logs some of its hooks and can run test
 * code inside them. The cases start with direct items and ItemsSource, go on to item activation
 * and the presenter with its panel, and end with deferred notifications and presentation
 * transactions. Many of them change the control or throw from inside a hook, then check the change
 * log, the pending-reset flag and whether a transaction is still open. In the later tests the
 * usual order is to apply a template, clear or reset the log, cause the change, and call Measure
 * to run the presentation work left pending.
 */
#include "ItemsSourceTestSupport.h"

#include "tests/controls/ControlTestSupport.h"
#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertDataTemplate.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ObservableCollection.h"
#include "tovalin/library/items/VirtualizingPanel.h"
#include "tovalin/input/ItemActivatedEventArgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tovalin::Testing {
namespace {

// Compared as whole strings with the thrown text, so rewording a message in the control has to be
// matched here.
constexpr const char* kNotConverged = "ItemsControl presentation callbacks did not converge.";
constexpr const char* kDirectItemsNotEmpty = "ItemsControl direct items must be empty before ItemsSource becomes effective.";
constexpr const char* kItemsSourceSet = "ItemsControl items cannot be modified directly while ItemsSource is set.";

// An items control that records what reaches its hooks and lets a test run
// code from them.
class ItemsControlProbe : public ItemsControl {
public:
    // Holds one inner vector per OnItemsChanged call, which lets a test tell one call carrying two
    // changes from two calls carrying one.
    std::vector<std::vector<ItemsChange>> itemsChanges;
    int viewChanges = 0;
    // An empty function is skipped, so assigning nullptr switches injected behaviour off for the
    // remaining steps of a test.
    std::function<void()> onViewChanged;
    std::function<void(std::span<const ItemsChange>)> onItemsChanged;
    std::function<void(const IItemsSource&)> onPrepare;
    // Runs from GetContainerTypeForItem. Tests reach it by calling GetContainerPolicy, which puts
    // their code inside a container callback without needing a realized container.
    std::function<void()> onContainerType;

    using ItemsControl::OnTemplateChanging;

    // Logs first, then runs the injected callback, then the base. A call whose callback throws is
    // therefore still in the log, and the test of a failing reset during unwinding depends on
    // that.
    void OnItemsChanged(std::span<const ItemsChange> changes) override
    {
        // The span does not own its elements, so they are copied into the log, which outlives the
        // call.
        itemsChanges.emplace_back(changes.begin(), changes.end());
        if (onItemsChanged)
            onItemsChanged(changes);
        ItemsControl::OnItemsChanged(changes);
    }

    void OnItemsViewChanged() override
    {
        // Counted before the callback runs, so passes that throw or schedule more work are
        // included. The convergence test compares this number with the iteration limit.
        ++viewChanges;
        if (onViewChanged)
            onViewChanged();
        ItemsControl::OnItemsViewChanged();
    }

    std::unique_ptr<PreparedEffectiveValueChange> PrepareItemsSourceReplacement(const IItemsSource& snapshot,
        std::unique_ptr<ItemsSourceChangePlan> plan) override
    {
        // A throw from here leaves before the plan is moved on to the base. The plan is then
        // destroyed with the parameter that owns it, which is how a test abandons a prepared
        // source change.
        if (onPrepare)
            onPrepare(snapshot);
        return ItemsControl::PrepareItemsSourceReplacement(snapshot, std::move(plan));
    }

protected:
    bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy) override
    {
        if (onContainerType)
            onContainerType();
        return ItemsControl::GetContainerTypeForItem(item, index, policy);
    }
};

// Makes a new template object on each call, so a hook that sets the result repeatedly hands over a
// different template each time.
DataTemplateRef NewItemTemplate() { return DataTemplateRef(std::make_shared<InertDataTemplate>()); }

// Gives the control a template whose root is its items presenter.
void ApplyPresenterTemplate(ItemsControlProbe& control)
{
    ApplyPartsTemplate(control, { MakeCodeTemplatePart<ItemsPresenter>("PART_ItemsPresenter") });
}

std::vector<int> ItemsControlValues(const ItemsControl& control)
{
    return ValuesOf(control.GetItemsView());
}

// The log of a single call that carried one Reset. To compare the whole of itemsChanges, wrap it
// in another pair of braces.
const std::vector<ItemsChange> kOneReset { ItemsChange::Reset() };

// ---- Items, ItemsSource and HasItems ----

TEST(ItemsControl, HasItemsIsPublishedOnlyWhenItFlips)
{
    // The item count goes 0, 1, 2, 0. HasItems flips at the first add and at the clearing, so
    // three changes give two notifications.
    ItemsControlProbe control;
    ChangeCounter hasItems(control, ItemsControl::HasItemsProperty());
    EXPECT_FALSE(control.GetHasItems());
    EXPECT_EQ(control.GetItemCount(), 0u);

    control.AddItem(ItemOf(1));
    EXPECT_TRUE(control.GetHasItems());
    EXPECT_EQ(hasItems.Count(), 1);
    control.AddItem(ItemOf(2));
    EXPECT_EQ(hasItems.Count(), 1) << "still has items";
    EXPECT_EQ(ItemsControlValues(control), (std::vector<int> { 1, 2 }));
    // The arguments are index and count: the second item lands at index 1 and is one item long.
    EXPECT_EQ(control.itemsChanges.back(), (std::vector<ItemsChange> { ItemsChange::Add(1, 1) }));

    control.SetItems({});
    EXPECT_FALSE(control.GetHasItems());
    EXPECT_EQ(hasItems.Count(), 2);
    EXPECT_EQ(control.itemsChanges.back(), kOneReset);
    // Reads the value again through the boxed property path, which has to agree with the typed
    // getter.
    EXPECT_FALSE(control.GetBoxedValue(ItemsControl::HasItemsProperty()).Unbox<bool>());
}

TEST(ItemsControl, DirectItemsAndItemsSourceExcludeEachOther)
{
    // Here arrange puts the control into one mode, direct items or ItemsSource, and act attempts
    // the change that this mode forbids.
    struct Case {
        const char* name;
        std::function<void(ItemsControl&)> arrange;
        std::function<void(ItemsControl&)> act;
        const char* message;
    };
    const auto source = std::make_shared<ScriptedItemsSource>(std::vector<int> { 7 });
    const Case cases[] = {
        { "ItemsSource over direct items", [](ItemsControl& c) { c.AddItem(ItemOf(1)); },
            [&](ItemsControl& c) { c.SetItemsSource(source); }, kDirectItemsNotEmpty },
        { "AddItem under ItemsSource", [&](ItemsControl& c) { c.SetItemsSource(source); },
            [](ItemsControl& c) { c.AddItem(ItemOf(1)); }, kItemsSourceSet },
        { "SetItems under ItemsSource", [&](ItemsControl& c) { c.SetItemsSource(source); },
            [](ItemsControl& c) { c.SetItems({ ItemOf(1) }); }, kItemsSourceSet },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ItemsControlProbe control;
        test.arrange(control);
        // Captured after arrange so that the same assertions serve both directions: the first case
        // must keep { 1 } and no source, the other two must keep { 7 } and the shared source.
        const std::vector<int> before = ItemsControlValues(control);
        const auto sourceBefore = control.GetItemsSource();
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { test.act(control); }), test.message);
        EXPECT_EQ(ItemsControlValues(control), before) << "a refused change leaves the items";
        EXPECT_EQ(control.GetItemsSource(), sourceBefore);
        EXPECT_FALSE(control.IsItemsSourceChangePending());
    }
}

TEST(ItemsControl, SwitchingSourcesReachesSubclassesAsOneResetEach)
{
    ItemsControlProbe control;
    // Counts the two flips of this test: from no items to three when the source is set, and back
    // to none when it is cleared. The insertions in between leave HasItems true and add nothing.
    ChangeCounter hasItems(control, ItemsControl::HasItemsProperty());
    const auto source = std::make_shared<ScriptedItemsSource>(std::vector<int> { 4, 5, 6 });

    control.SetItemsSource(source);
    EXPECT_EQ(ItemsControlValues(control), (std::vector<int> { 4, 5, 6 }));
    ASSERT_EQ(control.itemsChanges.size(), 1u);
    EXPECT_EQ(control.itemsChanges.back(), kOneReset);
    EXPECT_EQ(hasItems.Count(), 1);

    control.SetItemsSource(source);
    EXPECT_EQ(control.itemsChanges.size(), 1u) << "the source in effect again changes nothing";

    source->Insert(1, { 9 });
    EXPECT_EQ(control.itemsChanges.back(), (std::vector<ItemsChange> { ItemsChange::Add(1, 1) }))
        << "a trusted change is passed on as it is";
    // Writing to values directly changes the source without telling the control. The announcement
    // then claims two items were added at the front, but the source grew from 4 to 5 where such an
    // Add would make 6. The control cannot apply that, so it reports a Reset and shows the source
    // as it really is.
    source->values.push_back(8);
    source->Announce(ItemsChange::Add(0, 2));
    EXPECT_EQ(control.itemsChanges.back(), kOneReset) << "an inconsistent change becomes a Reset";
    EXPECT_EQ(ItemsControlValues(control), (std::vector<int> { 4, 9, 5, 6, 8 }));

    control.SetItemsSource(nullptr);
    EXPECT_EQ(control.itemsChanges.back(), kOneReset);
    EXPECT_EQ(control.GetItemCount(), 0u);
    EXPECT_EQ(hasItems.Count(), 2);
    // Taken after the source is cleared, so the Reset for the detachment is already counted and a
    // further entry could come from nothing but the old source.
    const std::size_t changesBefore = control.itemsChanges.size();
    source->Insert(0, { 1 });
    EXPECT_EQ(control.itemsChanges.size(), changesBefore) << "the old source no longer reaches the control";
    control.AddItem(ItemOf(3));
    EXPECT_EQ(ItemsControlValues(control), (std::vector<int> { 3 })) << "direct items are in effect again";
}

TEST(ItemsControl, SubclassesPrepareAgainstASnapshotOfTheNewSource)
{
    ItemsControlProbe control;
    const auto source = std::make_shared<ScriptedItemsSource>(std::vector<int> { 10, 20 });
    std::vector<int> seen;
    // Starts at 99, as does the count below, because the expected values are 0. If the hook did
    // not run, the assertions would fail instead of passing on defaults.
    std::uint64_t snapshotVersion = 99;
    std::string pastEnd;
    std::uint64_t countDuringPrepare = 99;
    // Runs inside SetItemsSource, while the new source is prepared but not yet in effect.
    control.onPrepare = [&](const IItemsSource& snapshot) {
        seen = ValuesOf(snapshot);
        snapshotVersion = snapshot.GetVersion();
        // With two items the last index is 1, so asking for index 2 probes the first position past
        // the end.
        pastEnd = ExceptionMessageOf<std::out_of_range>([&] { snapshot.GetAt(snapshot.GetCount()); });
        countDuringPrepare = control.GetItemCount();
        EXPECT_TRUE(control.IsItemsSourceChangePending());
    };
    // Gives the source a version that differs from the 0 expected of the snapshot, which shows
    // that the snapshot does not pass on the version of the source it was taken from.
    source->version = 5;
    control.SetItemsSource(source);
    EXPECT_EQ(seen, (std::vector<int> { 10, 20 }));
    EXPECT_EQ(snapshotVersion, 0u);
    EXPECT_EQ(pastEnd, "Prepared item index is out of range.");
    EXPECT_EQ(countDuringPrepare, 0u) << "the view still shows the old source while the change is prepared";
    EXPECT_FALSE(control.IsItemsSourceChangePending());
}

TEST(ItemsControl, AFailedPreparationKeepsTheOldSource)
{
    ItemsControlProbe control;
    const auto first = std::make_shared<ScriptedItemsSource>(std::vector<int> { 1 });
    // Puts a working source in effect first, so the failed change has something to fall back to.
    // Its own Reset is logged before the count is taken.
    control.SetItemsSource(first);
    const std::size_t changes = control.itemsChanges.size();

    control.onPrepare = [](const IItemsSource&) { throw std::runtime_error("prepare refused"); };
    const auto second = std::make_shared<ScriptedItemsSource>(std::vector<int> { 2, 3 });
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { control.SetItemsSource(second); }), "prepare refused");
    EXPECT_EQ(control.GetItemsSource(), first);
    EXPECT_EQ(ItemsControlValues(control), (std::vector<int> { 1 }));
    EXPECT_EQ(control.itemsChanges.size(), changes);

    // From here on the hook is out of the way. Inserting into the second source shows that nothing
    // still listens to it, and inserting into the first shows that its subscription survived the
    // failure.
    control.onPrepare = nullptr;
    second->Insert(0, { 4 });
    EXPECT_EQ(control.itemsChanges.size(), changes) << "the dropped preparation left no subscription behind";
    first->Insert(1, { 5 });
    EXPECT_EQ(ItemsControlValues(control), (std::vector<int> { 1, 5 }));
}

TEST(ItemsControl, SpacingRefusesNegativeAndNaN)
{
    ItemsControl control;
    // NaN compares false with everything, so a test for values below zero would let it through; it
    // needs a case of its own. After each refusal the spacing must still be 0.
    for (double spacing : { -1.0, std::numeric_limits<double>::quiet_NaN() }) {
        EXPECT_THROW(control.SetSpacing(spacing), std::invalid_argument) << spacing;
        EXPECT_EQ(control.GetSpacing(), 0.0);
    }
    control.SetSpacing(3.0);
    EXPECT_EQ(control.GetSpacing(), 3.0);
}

TEST(ItemsControl, RefusesEveryOperationFromAnotherThread)
{
    struct Case {
        const char* name;
        std::function<void(ItemsControl&)> call;
    };
    // Covers reads as well as changes: GetItemCount and GetItemsPanel are refused like the others.
    const Case cases[] = {
        { "AddItem", [](ItemsControl& c) { c.AddItem(ItemOf(1)); } },
        { "GetItemCount", [](ItemsControl& c) { c.GetItemCount(); } },
        { "SetItemsSource", [](ItemsControl& c) { c.SetItemsSource(nullptr); } },
        { "SetItemsPanelFactory", [](ItemsControl& c) { c.SetItemsPanelFactory(nullptr); } },
        { "ScrollIntoView", [](ItemsControl& c) { c.ScrollIntoView(0); } },
        { "GetItemsPanel", [](ItemsControl& c) { c.GetItemsPanel(); } },
    };
    ItemsControl control;
    for (const Case& test : cases) {
        std::string message;
        // The exception is turned into text inside the worker, because one that leaves a thread
        // function ends the process through std::terminate. The join orders the write to message
        // before the read below.
        std::thread other([&] { message = ExceptionMessageOf<std::runtime_error>([&] { test.call(control); }); });
        other.join();
        EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.") << test.name;
    }
    // Read on the owning thread. AddItem from the other thread must have been refused before it
    // stored its item.
    EXPECT_EQ(control.GetItemCount(), 0u);
}

// ---- Item activation ----

TEST(ItemsControl, ItemActivationBubblesWithItsDetailsAndReportsHandling)
{
    // The event is raised on the child and handled on the parent, so the handler hears it through
    // bubbling alone.
    auto parent = std::make_shared<Panel>();
    auto control = std::make_shared<ItemsControl>();
    parent->AddChild(control);
    EXPECT_FALSE(control->RaiseItemActivated(ItemOf(5), 2, ItemActivatedEventArgs::KeyboardActivation, 4))
        << "nobody listens";

    struct Heard {
        int item = 0;
        std::uint64_t index = 0;
        std::uint32_t kind = 9;
        std::int32_t modifiers = 0;
        LogicalObject* source = nullptr;
    } heard;
    // Captured by reference, so one handler first leaves the event unhandled and later handles it.
    // The first call returns false although the handler ran: the result reports the handled flag,
    // not whether somebody listened.
    bool handle = false;
    parent->AddHandler(ItemsControl::ItemActivatedEvent(), [&](LogicalObject&, RoutedEventArgs& raw) {
        // The handler receives the base argument type, and the unchecked cast relies on this event
        // being raised with ItemActivatedEventArgs.
        auto& args = static_cast<ItemActivatedEventArgs&>(raw);
        heard = { ValueOf(args.GetItem()), args.GetIndex(), args.GetActivationKind(), args.GetModifiers(), args.GetSource() };
        args.SetHandled(handle);
    });
    EXPECT_FALSE(control->RaiseItemActivated(ItemOf(5), 2, ItemActivatedEventArgs::KeyboardActivation, 4));
    EXPECT_EQ(heard.item, 5);
    EXPECT_EQ(heard.index, 2u);
    EXPECT_EQ(heard.kind, ItemActivatedEventArgs::KeyboardActivation);
    EXPECT_EQ(heard.modifiers, 4);
    EXPECT_EQ(heard.source, control.get());
    handle = true;
    EXPECT_TRUE(control->RaiseItemActivated(ItemOf(6), 0, ItemActivatedEventArgs::PointerActivation, 0));
    EXPECT_EQ(ItemsControl::ItemActivatedEvent()->GetName(), "ItemsControl.ItemActivated");
}

// ---- Presenter and items panel ----

TEST(ItemsControl, APresenterInTheTemplateGetsAPanelOfTheControlsMaking)
{
    ItemsControlProbe control;
    // Set before the template exists, so the panel has to pick up 6 when it is made. The later
    // change to 2 checks the other path, an update of a live panel.
    control.SetSpacing(6);
    ApplyPresenterTemplate(control);
    ItemsPresenter* presenter = control.GetItemsPresenter();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->GetOwner(), &control);
    const auto panel = std::dynamic_pointer_cast<StackPanel>(control.GetItemsPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(presenter->HasExplicitPanel());
    EXPECT_EQ(panel->GetValue<double>(StackPanel::SpacingProperty()), 6.0);
    control.SetSpacing(2);
    EXPECT_EQ(panel->GetValue<double>(StackPanel::SpacingProperty()), 2.0) << "spacing follows on a panel the control owns";

    // The factory returns this same object on each call, which allows the identity check and keeps
    // the panel within the test's reach.
    auto made = std::make_shared<StackPanel>();
    control.SetItemsPanelFactory([&] { return made; });
    EXPECT_EQ(control.GetItemsPanel(), made) << "a new factory takes effect at once";
    EXPECT_EQ(made->GetValue<double>(StackPanel::SpacingProperty()), 2.0);
    EXPECT_FALSE(control.IsItemsPanelRefreshPending());

    // A virtualising panel takes the spacing as its item spacing.
    struct SpacingPanel : VirtualizingPanel {
        // Keeps the calls in order. The expected 2 comes from installing the panel while the
        // spacing is 2, and the 4 from the SetSpacing after it.
        std::vector<double> spacings;
        void SetItemSpacing(double spacing) override { spacings.push_back(spacing); }
    };
    auto virtualizing = std::make_shared<SpacingPanel>();
    control.SetItemsPanelFactory([&] { return virtualizing; });
    control.SetSpacing(4);
    EXPECT_EQ(virtualizing->spacings, (std::vector<double> { 2.0, 4.0 }));
}

TEST(ItemsControl, AnExplicitPanelIsLeftAlone)
{
    ItemsControlProbe control;
    auto explicitPanel = std::make_shared<StackPanel>();
    ApplyCodeTemplate<ItemsControlProbe>(control, [&](ItemsControlProbe&, TemplateBuildContext& context) {
        auto presenter = std::make_shared<ItemsPresenter>();
        // The panel is given to the presenter before the part is registered and returned as the
        // root, so the control meets a presenter that already has one.
        presenter->SetItemsPanel(explicitPanel);
        context.RegisterPart("PART_ItemsPresenter", presenter);
        return std::static_pointer_cast<Visual>(presenter);
    });
    ASSERT_NE(control.GetItemsPresenter(), nullptr);
    control.SetSpacing(9);
    // The 9 must not reach a panel the control did not make; it keeps its own default of 0.
    EXPECT_EQ(explicitPanel->GetValue<double>(StackPanel::SpacingProperty()), 0.0);
    control.SetItemsPanelFactory([] { return std::make_shared<StackPanel>(); });
    EXPECT_EQ(control.GetItemsPanel(), explicitPanel);
}

TEST(ItemsControl, ATemplateWithoutPresenterShowsNothing)
{
    ItemsControlProbe control;
    // With an item present, the empty results below come from the missing presenter and not from
    // an empty control.
    control.AddItem(ItemOf(1));
    ApplyPartsTemplate(control, { MakeCodeTemplatePart<Panel>("PART_Other") });
    EXPECT_EQ(control.GetItemsPresenter(), nullptr);
    EXPECT_EQ(control.GetItemsPanel(), nullptr);
    // The control passes itself as a visual that is not one of its item containers; -1 means not
    // found.
    EXPECT_EQ(control.IndexFromContainer(control), -1);
    EXPECT_EQ(control.ContainerFromIndex(0), nullptr);
    EXPECT_TRUE(control.GetRealizedContainers().empty());
    EXPECT_FALSE(control.ScrollIntoView(0));
    control.Measure(Size { 100, 100 });
}

TEST(ItemsControl, ChangingTheTemplateDetachesThePresenter)
{
    ItemsControlProbe control;
    ApplyPresenterTemplate(control);
    // Shares ownership of the presenter so it outlives the template that held it. With the raw
    // pointer alone, the owner check at the end could read a destroyed object.
    const std::shared_ptr<Visual> oldPresenter
        = std::static_pointer_cast<Visual>(control.GetItemsPresenter()->weak_from_this().lock());
    ApplyPartsTemplate(control, { MakeCodeTemplatePart<Panel>("PART_Other") });
    EXPECT_EQ(control.GetItemsPresenter(), nullptr);
    EXPECT_EQ(static_cast<ItemsPresenter&>(*oldPresenter).GetOwner(), nullptr);
}

// ---- Deferral and passes ----

// Notifications that arrive while containers are being worked on become one
// Reset, announced when the work is done.
TEST(ItemsControl, ChangesDuringATransactionOrCallbackAreAnnouncedLaterAsOneReset)
{
    struct Case {
        const char* name;
        // Runs the given body while the control is in the state named by the case.
        std::function<void(ItemsControlProbe&, const std::function<void()>&)> around;
    };
    const Case cases[] = {
        { "transaction",
            [](ItemsControlProbe& control, const std::function<void()>& body) {
                // With NoPasses, Commit closes the transaction but does not run the pending reset.
                // That is why the log is still empty after the commit and Measure has to do the
                // announcing.
                auto transaction = control.BeginPresentationTransaction(PresentationTransactionKind::NoPasses);
                body();
                transaction.Commit();
            } },
        { "container callback",
            [](ItemsControlProbe& control, const std::function<void()>& body) {
                // GetContainerPolicy calls GetContainerTypeForItem, which runs the body inside a
                // container callback. The hook is cleared afterwards, since a later container
                // lookup would otherwise add the items again.
                control.onContainerType = body;
                ContainerPolicy policy;
                control.GetContainerPolicy(ItemOf(0), 0, policy);
                control.onContainerType = nullptr;
            } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ItemsControlProbe control;
        ApplyPresenterTemplate(control);
        // Drops whatever applying the template logged, so the comparison with the complete log
        // below covers the two added items alone.
        control.itemsChanges.clear();
        test.around(control, [&] {
            control.AddItem(ItemOf(1));
            control.AddItem(ItemOf(2));
            EXPECT_TRUE(control.itemsChanges.empty()) << "nothing runs now";
        });
        EXPECT_TRUE(control.IsPresentationResetPending());
        EXPECT_TRUE(control.itemsChanges.empty());
        // The two additions are served here by a single Reset, not by two Add changes.
        control.Measure(Size { 100, 100 });
        EXPECT_EQ(control.itemsChanges, (std::vector<std::vector<ItemsChange>> { kOneReset }));
        EXPECT_FALSE(control.IsPresentationResetPending());
        EXPECT_TRUE(control.GetHasItems());
    }
}

TEST(ItemsControl, PassesThatKeepSchedulingWorkStopAfterSixteen)
{
    ItemsControlProbe control;
    ApplyPresenterTemplate(control);
    // Setting a different template from within a pass schedules another pass, so the work does not
    // settle by itself and the iteration limit has to stop it.
    control.onViewChanged = [&] { control.SetItemTemplate(NewItemTemplate()); };
    // Calls made while the template was applied must not count towards the limit.
    control.viewChanges = 0;
    // Requesting the reset just marks it as pending; the passes, and the exception, come from
    // Measure.
    control.RequestPresentationReset();
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { control.Measure(Size { 100, 100 }); }), kNotConverged);
    EXPECT_EQ(control.viewChanges, ItemsControl::MaxPresentationIterations);
    EXPECT_TRUE(control.IsPresentationResetPending()) << "a later measure tries again";
    EXPECT_FALSE(control.IsInPresentationTransaction());

    control.onViewChanged = nullptr;
    // The next Measure uses the same size as the one that failed, so the control is first marked
    // as needing measurement again.
    control.InvalidateMeasure();
    control.Measure(Size { 100, 100 });
    EXPECT_FALSE(control.IsPresentationResetPending());
}

TEST(ItemsControl, AFailingPassKeepsTheResetPendingForTheNextMeasure)
{
    ItemsControlProbe control;
    ApplyPresenterTemplate(control);
    // The counter drops before the throw, so the first call fails and the retry succeeds.
    int failures = 1;
    control.onViewChanged = [&] {
        if (failures > 0) {
            --failures;
            throw std::runtime_error("hook failed");
        }
    };
    control.RequestPresentationReset();
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { control.Measure(Size { 100, 100 }); }), "hook failed");
    EXPECT_TRUE(control.IsPresentationResetPending());
    EXPECT_FALSE(control.IsInPresentationTransaction());
    control.InvalidateMeasure();
    control.Measure(Size { 100, 100 });
    EXPECT_FALSE(control.IsPresentationResetPending());
}

TEST(ItemsControl, AHookThatChangesTheItemsIsServedByAResetAfterIt)
{
    ItemsControlProbe control;
    ApplyPresenterTemplate(control);
    control.itemsChanges.clear();
    bool reentered = false;
    control.onItemsChanged = [&](std::span<const ItemsChange>) {
        // std::exchange returns the old value and sets the flag in one step. The first call sees
        // false and adds an item; the Reset that follows enters this hook again, sees true and
        // adds nothing, which ends the recursion.
        if (!std::exchange(reentered, true))
            control.AddItem(ItemOf(2));
    };
    control.AddItem(ItemOf(1));
    // The first item is announced as Add(0, 1). The second arrives while that announcement is
    // running and is deferred to a Reset, which runs before the outer AddItem returns, without a
    // Measure.
    const std::vector<std::vector<ItemsChange>> expected { { ItemsChange::Add(0, 1) }, kOneReset };
    EXPECT_EQ(control.itemsChanges, expected);
    EXPECT_EQ(ItemsControlValues(control), (std::vector<int> { 1, 2 }));
    EXPECT_FALSE(control.IsPresentationResetPending());
}

TEST(ItemsControl, AHookThatThrowsReachesTheCallerAndLeavesNoTransactionOpen)
{
    ItemsControlProbe control;
    ApplyPresenterTemplate(control);
    control.onItemsChanged = [](std::span<const ItemsChange>) { throw std::runtime_error("hook failed"); };
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { control.AddItem(ItemOf(1)); }), "hook failed");
    EXPECT_FALSE(control.IsInPresentationTransaction());
    EXPECT_EQ(control.GetItemCount(), 1u) << "the item was stored before the announcement";
    control.onItemsChanged = nullptr;
    control.AddItem(ItemOf(2));
    // An ordinary Add at index 1 shows that the first item was kept and that the failed
    // announcement did not leave the control falling back to a Reset.
    EXPECT_EQ(control.itemsChanges.back(), (std::vector<ItemsChange> { ItemsChange::Add(1, 1) }));
}

// A transaction left by an exception runs only a pending reset, and what
// that reset throws never replaces the exception on its way.
TEST(ItemsControl, ATransactionLeftByAnExceptionRunsThePendingResetQuietly)
{
    for (bool resetFails : { false, true }) {
        SCOPED_TRACE(resetFails);
        ItemsControlProbe control;
        ApplyPresenterTemplate(control);
        control.itemsChanges.clear();
        control.onItemsChanged = [&](std::span<const ItemsChange>) {
            if (resetFails)
                throw std::runtime_error("reset failed");
        };
        const std::string message = ExceptionMessageOf<std::runtime_error>([&] {
            // Local to the lambda and not committed, so unwinding destroys it before the message
            // is caught. The pending reset runs during that destruction, where a second exception
            // escaping would end the process; the control has to contain it.
            auto transaction = control.BeginPresentationTransaction(PresentationTransactionKind::PassesWithRealization);
            control.AddItem(ItemOf(1));
            throw std::runtime_error("work failed");
        });
        EXPECT_EQ(message, "work failed");
        EXPECT_FALSE(control.IsInPresentationTransaction());
        // Holds in both runs, because the probe logs the call before its callback throws.
        EXPECT_EQ(control.itemsChanges, (std::vector<std::vector<ItemsChange>> { kOneReset }));
        // A reset that failed stays pending for a later attempt; one that succeeded is done.
        EXPECT_EQ(control.IsPresentationResetPending(), resetFails);
    }
}

// ---- Refusals from container callbacks and transactions ----

TEST(ItemsControl, RefusesTemplateAndScrollWorkFromContainerCallbacks)
{
    struct Case {
        const char* name;
        std::function<void(ItemsControlProbe&)> attempt;
        const char* message;
    };
    // The first three cases expect a refusal. The last is accepted from inside the callback, and
    // its expected text is what the helper yields when nothing is thrown.
    const Case cases[] = {
        { "ScrollIntoView", [](ItemsControlProbe& c) { c.ScrollIntoView(0); },
            "ScrollIntoView cannot run from an item-container lifecycle callback." },
        { "template application", [](ItemsControlProbe& c) { c.ApplyTemplate(); },
            "ControlTemplate application cannot run from an item-container lifecycle callback." },
        { "template transition", [](ItemsControlProbe& c) { c.OnTemplateChanging(); },
            "ControlTemplate transition cannot run from an item-container lifecycle callback." },
        { "panel factory is deferred", [](ItemsControlProbe& c) { c.SetItemsPanelFactory(nullptr); }, "<no exception>" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ItemsControlProbe control;
        ApplyPresenterTemplate(control);
        // Tells a hook that did not run apart from one that ran without an exception.
        std::string refusal = "<not run>";
        // The refusal is caught inside the hook, so it does not travel out through
        // GetContainerPolicy.
        control.onContainerType = [&] { refusal = ExceptionMessageOf<std::logic_error>([&] { test.attempt(control); }); };
        ContainerPolicy policy;
        control.GetContainerPolicy(ItemOf(0), 0, policy);
        EXPECT_EQ(refusal, test.message);
        EXPECT_NE(control.GetItemsPresenter(), nullptr) << "the refused work changed nothing";
    }
}

TEST(ItemsControl, RefusesTemplateApplicationInsideItsOwnTransaction)
{
    ItemsControlProbe control;
    auto transaction = control.BeginPresentationTransaction(PresentationTransactionKind::NoPasses);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { control.ApplyTemplate(); }),
        "ControlTemplate application cannot run during an ItemsControl presentation transaction.");
    // Commit ends the transaction although its object stays in scope, and the same ApplyTemplate
    // call is then accepted.
    transaction.Commit();
    EXPECT_NO_THROW(control.ApplyTemplate());
}

} // namespace
} // namespace Tovalin::Testing
