/*
 * Exercises ItemsSourceView as the layer between an items source and its listeners. Most tests put
 * a view over a real collection or a scripted source, change the source, and compare the changes a
 * recorder saw with the items the view now shows. Recorders usually attach after the source and
 * filter are set, because those calls announce a Reset of their own. Scripted sources expose their
 * values, version and emitter, so a test can announce something that does not match what happened.
 * The last test ties these together by driving random changes through a listener that rebuilds the
 * view's contents from announcements alone.
 */
#include "tests/library/items/ItemsSourceTestSupport.h"
#include "tests/support/ExceptionMessage.h"

#include "tovalin/library/items/ItemsSourceView.h"
#include "tovalin/library/items/ObservableCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <thread>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::ItemOf;
using Testing::ItemsChangeRecorder;
using Testing::ScriptedItemsSource;
using Testing::ValueOf;
using Testing::ValuesOf;

// Compared for equality with the exception text, so it has to change together with the text that
// the ownership check throws.
constexpr const char* ItemsViewNonOwnerMessage = "Tovalin UI object was accessed from a non-owner thread.";

bool ItemsViewIsEven(const ContentValue& item)
{
    return ValueOf(item) % 2 == 0;
}

// Items are added before a caller can attach a view, so filling the collection leaves no trace in
// a recorder. The caller holds the only reference, which the use_count checks further down depend
// on.
std::shared_ptr<ObservableCollection> ItemsViewCollectionOf(std::initializer_list<int> values)
{
    auto collection = std::make_shared<ObservableCollection>();
    for (int value : values)
        collection->Add(ItemOf(value));
    return collection;
}

// ---- Unfiltered notifications ----

TEST(ItemsSourceView, ReannouncesAnAppendUnderItsOwnVersion)
{
    auto collection = ItemsViewCollectionOf({1, 2, 3});
    ItemsSourceView view;
    view.SetSource(collection);
    ItemsChangeRecorder recorder(view);
    // Read after SetSource, whose own announcement moves the version. The append must then lead
    // from exactly this value to the next one, with no gap for a listener to notice.
    const std::uint64_t before = view.GetVersion();

    collection->Add(ItemOf(4));

    ASSERT_EQ(recorder.notifications.size(), 1u);
    EXPECT_EQ(recorder.notifications[0].OldVersion, before);
    EXPECT_EQ(recorder.notifications[0].Version, before + 1);
    EXPECT_EQ(recorder.Changes(), (std::vector<ItemsChange>{ItemsChange::Add(3, 1)}));
    EXPECT_EQ(ValuesOf(view), (std::vector<int>{1, 2, 3, 4}));
}

TEST(ItemsSourceView, PassesEveryTrustedKindOfChangeOn)
{
    // `change` acts on a new source holding 1 2 3 4, `raised` is the single change the view must
    // repeat unaltered, and `after` is what it must then show.
    struct Case {
        const char* name;
        std::function<void(ScriptedItemsSource&)> change;
        ItemsChange raised;
        std::vector<int> after;
    };
    // The target index of a move counts positions once the moved items are taken out. Move(0, 2,
    // 2) lifts 1 2 out of 1 2 3 4, leaving 3 4, and puts them back at index 2, giving 3 4 1 2.
    const Case cases[] = {
        {"add", [](ScriptedItemsSource& s) { s.Insert(1, {7, 8}); }, ItemsChange::Add(1, 2), {1, 7, 8, 2, 3, 4}},
        {"remove", [](ScriptedItemsSource& s) { s.Remove(1, 2); }, ItemsChange::Remove(1, 2), {1, 4}},
        {"replace", [](ScriptedItemsSource& s) { s.Replace(0, 2, {9}); }, ItemsChange::Replace(0, 2, 1), {9, 3, 4}},
        {"move", [](ScriptedItemsSource& s) { s.Move(0, 2, 2); }, ItemsChange::Move(0, 2, 2), {3, 4, 1, 2}},
        {"refresh", [](ScriptedItemsSource& s) { s.Refresh(2, {5}); }, ItemsChange::Refresh(2, 1), {1, 2, 5, 4}},
        {"reset", [](ScriptedItemsSource& s) { s.values = {6}; s.Announce(ItemsChange::Reset()); },
            ItemsChange::Reset(), {6}},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<ScriptedItemsSource>(std::vector<int>{1, 2, 3, 4});
        ItemsSourceView view;
        view.SetSource(source);
        // Attached after SetSource, so the Reset for gaining a source is not counted and the
        // comparison below can demand exactly one change.
        ItemsChangeRecorder recorder(view);
        c.change(*source);
        EXPECT_EQ(recorder.Changes(), (std::vector<ItemsChange>{c.raised})) << c.name;
        EXPECT_EQ(ValuesOf(view), c.after) << c.name;
    }
}

TEST(ItemsSourceView, TurnsNotificationsItCannotTrustIntoAReset)
{
    // Each case breaks one condition for passing a change on: the old version must be the one last
    // seen, the new version must be the source's, the item count must fit, and there must be a
    // single change.
    struct Case {
        const char* name;
        std::function<void(ScriptedItemsSource&)> announce;
    };
    const Case cases[] = {
        {"old version not the one seen", [](ScriptedItemsSource& s) {
             // The view has followed this source from version 0, so a step from 4 to 5 means it
             // missed something in between.
             s.values.push_back(9);
             s.version = 5;
             s.Emit({4, 5, {}});
         }},
        {"version not the source's", [](ScriptedItemsSource& s) {
             // The count fits here, as 3 items plus 1 make 4. Only the versions disagree: the
             // arguments claim 2 while the source reports 1.
             s.values.push_back(9);
             ItemsChangedEventArgs args{0, 2, {}};
             args.Changes.push_back(ItemsChange::Add(3, 1));
             s.version = 1;
             s.Emit(args);
         }},
        {"count disagrees with the change", [](ScriptedItemsSource& s) {
             // Two items arrive but one is announced: 3 plus 1 gives 4, while the source now holds
             // 5.
             s.values.push_back(9);
             s.values.push_back(10);
             s.Announce(ItemsChange::Add(3, 1));
         }},
        {"two consistent changes", [](ScriptedItemsSource& s) {
             // Versions and counts both agree, 3 plus 1 plus 1 being 5, so the Reset comes purely
             // from there being two changes in one notification.
             s.values = {1, 2, 3, 9, 10};
             ItemsChangedEventArgs args{0, 1, {}};
             args.Changes.push_back(ItemsChange::Add(3, 1));
             args.Changes.push_back(ItemsChange::Add(4, 1));
             s.version = 1;
             s.Emit(args);
         }},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<ScriptedItemsSource>(std::vector<int>{1, 2, 3});
        ItemsSourceView view;
        view.SetSource(source);
        ItemsChangeRecorder recorder(view);
        c.announce(*source);
        EXPECT_EQ(recorder.Changes(), (std::vector<ItemsChange>{ItemsChange::Reset()})) << c.name;
        EXPECT_EQ(ValuesOf(view), source->values) << c.name;
        // Resynchronised: the next well-formed change is trusted again.
        source->Insert(0, {0});
        EXPECT_EQ(recorder.Changes().back(), ItemsChange::Add(0, 1)) << c.name;
    }
}

TEST(ItemsSourceView, AThrowingListenerDoesNotDesynchroniseTheView)
{
    auto collection = ItemsViewCollectionOf({1});
    ItemsSourceView view;
    view.SetSource(collection);
    bool throwing = true;
    // Subscribed ahead of the recorder on purpose. The exception cuts the first announcement
    // short, so the recorder never sees Add(1, 1) and the exception travels out of the
    // collection's Add.
    Subscription thrower = view.Subscribe([&](const ItemsChangedEventArgs&) {
        if (throwing)
            throw std::runtime_error("listener");
    });
    ItemsChangeRecorder recorder(view);
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { collection->Add(ItemOf(2)); }), "listener");
    throwing = false;
    collection->Add(ItemOf(3));
    // Add(2, 1) rather than a Reset shows that the view had already taken note of the first change
    // before the listener threw. Otherwise the second change would start from a version the view
    // had not seen.
    EXPECT_EQ(recorder.Changes(), (std::vector<ItemsChange>{ItemsChange::Add(2, 1)}));
    EXPECT_EQ(ValuesOf(view), (std::vector<int>{1, 2, 3}));
}

TEST(ItemsSourceView, ListenersMayReplaceTheSourceOrDestroyTheViewWhileAChangeIsAnnounced)
{
    auto first = ItemsViewCollectionOf({1});
    auto second = ItemsViewCollectionOf({7, 8});
    ItemsSourceView view;
    view.SetSource(first);
    std::vector<ItemsChange> seen;
    Subscription replacer = view.Subscribe([&](const ItemsChangedEventArgs& args) {
        // Stored before the source is replaced, because SetSource calls this same listener again
        // from inside itself. That inner call finds `second` as the source and stops there, so the
        // order seen is Add and then Reset.
        seen.push_back(args.Changes[0]);
        if (view.GetSource() == first)
            view.SetSource(second);
    });
    first->Add(ItemOf(2));
    EXPECT_EQ(seen, (std::vector<ItemsChange>{ItemsChange::Add(1, 1), ItemsChange::Reset()}));
    first->Add(ItemOf(3));
    EXPECT_EQ(seen.size(), 2u) << "the replaced source no longer reaches the view";
    EXPECT_EQ(ValuesOf(view), (std::vector<int>{7, 8}));
    // `view` still follows `second`, so without this the additions below would keep running the
    // listener and filling `seen`.
    replacer.Reset();

    auto owned = std::make_unique<ItemsSourceView>();
    owned->SetSource(second);
    // Destroys the view while it is still calling this listener, so the view may not touch its own
    // members once the call returns. The subscription also outlives the view it came from.
    Subscription destroyer = owned->Subscribe([&](const ItemsChangedEventArgs&) { owned.reset(); });
    second->Add(ItemOf(9));
    EXPECT_EQ(owned, nullptr);
    second->Add(ItemOf(10));
    EXPECT_EQ(second->GetCount(), 4u);
}

// ---- Sources and replacement ----

TEST(ItemsSourceView, WithoutASourceItIsEmptyAndRefusesReads)
{
    ItemsSourceView view;
    EXPECT_FALSE(view.HasSource());
    EXPECT_TRUE(view.IsEmpty());
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { view.GetAt(0); }), "ItemsSourceView index is out of range.");
    auto collection = ItemsViewCollectionOf({1});
    view.SetSource(collection);
    // An index equal to the count is refused just like any index on a view without a source, and
    // with the same message.
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { view.GetAt(1); }), "ItemsSourceView index is out of range.");
}

TEST(ItemsSourceView, SettingTheCurrentSourceRaisesNothing)
{
    auto collection = ItemsViewCollectionOf({1});
    ItemsSourceView view;
    ItemsChangeRecorder recorder(view);
    view.SetSource(nullptr);
    view.SetSource(collection);
    view.SetSource(collection);
    // Of the three calls only the middle one changes the source: null over null and the same
    // collection twice stay silent.
    EXPECT_EQ(recorder.notifications.size(), 1u);
    // Preparing the source already in place gives an invalid replacement, the staged counterpart
    // of SetSource doing nothing.
    EXPECT_FALSE(view.PrepareReplacement(collection).IsValid());

    view.SetSource(nullptr);
    EXPECT_EQ(recorder.Changes().size(), 2u);
    EXPECT_EQ(view.GetCount(), 0u);
    collection->Add(ItemOf(2));
    EXPECT_EQ(recorder.Changes().size(), 2u) << "a dropped source no longer reaches the view";
}

TEST(ItemsSourceView, TwoViewsOverOneCollectionAnnounceIndependently)
{
    auto collection = ItemsViewCollectionOf({1, 2});
    ItemsSourceView first;
    ItemsSourceView second;
    first.SetSource(collection);
    second.SetSource(collection);
    ItemsChangeRecorder firstRecorder(first);
    ItemsChangeRecorder secondRecorder(second);

    // The view ends up with the only reference to this collection, so reading 5 from it below also
    // shows that a view keeps its source alive.
    first.SetSource(ItemsViewCollectionOf({5}));
    collection->Add(ItemOf(3));

    EXPECT_EQ(firstRecorder.Changes(), (std::vector<ItemsChange>{ItemsChange::Reset()}));
    EXPECT_EQ(secondRecorder.Changes(), (std::vector<ItemsChange>{ItemsChange::Add(2, 1)}));
    EXPECT_EQ(ValuesOf(first), (std::vector<int>{5}));
    EXPECT_EQ(ValuesOf(second), (std::vector<int>{1, 2, 3}));
}

TEST(ItemsSourceView, StagedReplacementSwitchesSourcesAtCommitAndAnnouncesAtPublish)
{
    auto oldSource = ItemsViewCollectionOf({1, 2});
    auto newSource = ItemsViewCollectionOf({7, 8, 9});
    ItemsSourceView view;
    view.SetSource(oldSource);
    ItemsChangeRecorder recorder(view);

    // Preparing does the work that can fail, reading and filtering the new source, while the view
    // goes on serving the old one. Commit then changes what the view shows, and publish tells the
    // listeners.
    PreparedSourceReplacement prepared = view.PrepareReplacement(newSource);
    ASSERT_TRUE(prepared.IsValid());
    EXPECT_EQ(prepared.GetPreparedCount(), 3u);
    EXPECT_EQ(view.GetSource(), oldSource) << "preparing leaves the view alone";
    oldSource->Add(ItemOf(3));
    // A change from the old source is still passed on between preparing and committing, and it
    // does not spoil the replacement, which commits normally afterwards.
    EXPECT_EQ(recorder.Changes(), (std::vector<ItemsChange>{ItemsChange::Add(2, 1)}));

    view.CommitReplacement(prepared);
    EXPECT_EQ(ValuesOf(view), (std::vector<int>{7, 8, 9}));
    oldSource->Add(ItemOf(4));
    // The count stays at 1 for two reasons: the old source's new item is ignored, and the commit
    // itself announces nothing until publish.
    EXPECT_EQ(recorder.notifications.size(), 1u) << "the old source is ignored once committed";

    std::uint64_t version = 0;
    view.PublishReplacement(prepared, &version);
    EXPECT_EQ(recorder.Changes().back(), ItemsChange::Reset());
    EXPECT_EQ(version, view.GetVersion());
    EXPECT_FALSE(oldSource->Subscribe([](const ItemsChangedEventArgs&) {}).IsEmpty());
    // `prepared` is still in scope here, so a count of 1 means that neither it nor the view holds
    // on to the old source after publishing.
    EXPECT_EQ(oldSource.use_count(), 1) << "publishing lets the old source go";

    const std::size_t announced = recorder.notifications.size();
    view.PublishReplacement(prepared, &version);
    view.CommitReplacement(prepared);
    EXPECT_EQ(recorder.notifications.size(), announced) << "each stage runs once";
}

TEST(ItemsSourceView, PublishReportsNoVersionWhenTheViewMovedOnAfterCommit)
{
    auto newSource = ItemsViewCollectionOf({1});
    ItemsSourceView view;
    PreparedSourceReplacement prepared = view.PrepareReplacement(newSource);
    view.CommitReplacement(prepared);
    // The committed view already follows the new source, so this addition moves its version past
    // the one the commit produced.
    newSource->Add(ItemOf(2));
    // A starting value that must survive: publish leaves the output alone when the view has moved
    // on, so a caller should set it beforehand and compare afterwards.
    std::uint64_t version = 77;
    view.PublishReplacement(prepared, &version);
    EXPECT_EQ(version, 77u);
    EXPECT_EQ(ValuesOf(view), (std::vector<int>{1, 2}));
}

TEST(ItemsSourceView, DroppedReplacementsReleaseWhatTheyHeldWithoutAnnouncing)
{
    auto oldSource = std::make_shared<ScriptedItemsSource>(std::vector<int>{1});
    auto newSource = std::make_shared<ScriptedItemsSource>(std::vector<int>{2});
    ItemsSourceView view;
    view.SetSource(oldSource);
    ItemsChangeRecorder recorder(view);

    { PreparedSourceReplacement prepared = view.PrepareReplacement(newSource); }
    // Preparing subscribes to the new source early, so a replacement dropped before commit has to
    // take that subscription back.
    EXPECT_FALSE(newSource->changed.HasConnections());
    EXPECT_EQ(view.GetSource(), oldSource);

    {
        PreparedSourceReplacement prepared = view.PrepareReplacement(newSource);
        PreparedSourceReplacement moved = std::move(prepared);
        // Uses the moved-from object deliberately: committing it must do nothing, since the right
        // to switch the source went to `moved`.
        view.CommitReplacement(prepared);
        EXPECT_EQ(view.GetSource(), oldSource) << "a moved-from replacement is inert";
        view.CommitReplacement(moved);
    }
    // Leaving the scope after commit but before publish does not undo the switch. The new source
    // stays, the old one is released, and listeners are told nothing.
    EXPECT_EQ(view.GetSource(), newSource);
    EXPECT_FALSE(oldSource->changed.HasConnections());
    EXPECT_TRUE(newSource->changed.HasConnections());
    EXPECT_EQ(oldSource.use_count(), 1);
    EXPECT_TRUE(recorder.notifications.empty());
}

TEST(ItemsSourceView, PublishFinishesWhenAListenerThrows)
{
    auto oldSource = ItemsViewCollectionOf({1});
    ItemsSourceView view;
    view.SetSource(oldSource);
    Subscription thrower = view.Subscribe([](const ItemsChangedEventArgs&) { throw std::runtime_error("listener"); });
    PreparedSourceReplacement prepared = view.PrepareReplacement(ItemsViewCollectionOf({4, 5}));
    view.CommitReplacement(prepared);
    std::uint64_t version = 0;
    // The exception still reaches the caller, but only with the work finished: the replacement
    // counts as published, the version is written and the old source is released. A caller that
    // catches it must not treat the replacement as failed.
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { view.PublishReplacement(prepared, &version); }), "listener");
    EXPECT_TRUE(prepared.IsPublished());
    EXPECT_EQ(version, view.GetVersion());
    EXPECT_EQ(oldSource.use_count(), 1);
    EXPECT_EQ(ValuesOf(view), (std::vector<int>{4, 5}));
}

// A source that changes itself while a view subscribes to it.
class SourceChangingOnSubscribe : public ScriptedItemsSource {
public:
    using ScriptedItemsSource::ScriptedItemsSource;
    // The callback is registered first and the insertion follows, so the change reaches the view
    // while it is still inside Subscribe and does not yet hold the subscription.
    Subscription Subscribe(ItemsChangedCallback callback) override
    {
        Subscription subscription = ScriptedItemsSource::Subscribe(std::move(callback));
        Insert(0, {99});
        return subscription;
    }
};

TEST(ItemsSourceView, PreparationFailsWhenTheSourceOrTheViewChangesMeanwhile)
{
    auto current = ItemsViewCollectionOf({1});
    ItemsSourceView view;
    view.SetSource(current);
    // Only the `disturbing` source contains 42, so the filter announces a change only while that
    // source is being prepared. The announcement moves the view's version, which is how the
    // preparation notices.
    view.SetFilter([&](const ContentValue& item) {
        if (ValueOf(item) == 42)
            view.RaiseItemsChanged(ItemsChange::Reset());
        return true;
    });
    ItemsChangeRecorder recorder(view);

    auto changing = std::make_shared<SourceChangingOnSubscribe>(std::vector<int>{1, 2});
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { view.PrepareReplacement(changing); }),
        "Items source changed while its view was being prepared.");
    // A failed preparation must leave no connection behind on the source it gave up on.
    EXPECT_FALSE(changing->changed.HasConnections());

    auto disturbing = std::make_shared<ScriptedItemsSource>(std::vector<int>{42});
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { view.PrepareReplacement(disturbing); }),
        "Items source view changed while a replacement was being prepared.");
    EXPECT_FALSE(disturbing->changed.HasConnections());

    EXPECT_EQ(view.GetSource(), current);
    current->Add(ItemOf(2));
    EXPECT_EQ(recorder.Changes().back(), ItemsChange::Add(1, 1)) << "the view still follows its source";
}

TEST(ItemsSourceView, DestroyedViewIgnoresLateCallbacks)
{
    auto source = std::make_shared<ScriptedItemsSource>(std::vector<int>{1});
    ItemsChangedCallback captured;
    // Keep a copy of the view's callback alive past the view, as a source
    // that is slow to drop it would.
    class CapturingSource : public ScriptedItemsSource {
    public:
        // Has to be set before a view subscribes, because Subscribe writes through it without
        // testing for null.
        ItemsChangedCallback* keep = nullptr;
        Subscription Subscribe(ItemsChangedCallback callback) override
        {
            *keep = callback;
            return ScriptedItemsSource::Subscribe(std::move(callback));
        }
    };
    auto capturing = std::make_shared<CapturingSource>();
    capturing->keep = &captured;
    {
        ItemsSourceView view;
        view.SetSource(capturing);
    }
    ItemsChangedEventArgs args{0, 1, {}};
    args.Changes.push_back(ItemsChange::Reset());
    // The view is gone by now, so the callback has to find that out without reaching into it.
    // There is no result to compare; the test is that the call returns.
    captured(args);
    SUCCEED();
}

TEST(ItemsSourceView, RefusesCallsAndSourcesOfOtherThreads)
{
    auto collection = ItemsViewCollectionOf({1});
    ItemsSourceView view;
    view.SetSource(collection);
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"GetCount", [&] { view.GetCount(); }},
        {"GetAt", [&] { view.GetAt(0); }},
        {"GetVersion", [&] { view.GetVersion(); }},
        {"Subscribe", [&] { view.Subscribe([](const ItemsChangedEventArgs&) {}); }},
        {"HasSource", [&] { view.HasSource(); }},
        {"IndexOf", [&] { view.IndexOf(ItemOf(1)); }},
        {"SetSource", [&] { view.SetSource(nullptr); }},
        {"SetFilter", [&] { view.SetFilter(ItemsViewIsEven); }},
        {"RaiseItemsChanged", [&] { view.RaiseItemsChanged(ItemsChange::Reset()); }},
    };
    for (const Case& c : cases) {
        std::string message;
        // The exception is caught inside the new thread, since one escaping a std::thread would
        // terminate the process. The join that follows makes `message` readable here.
        std::thread other([&] { message = ExceptionMessageOf<std::runtime_error>(c.call); });
        other.join();
        EXPECT_EQ(message, ItemsViewNonOwnerMessage) << c.name;
    }

    std::shared_ptr<ObservableCollection> foreign;
    // The collection belongs to the thread that makes it, so handing it to a view owned by the
    // test's thread must be refused.
    std::thread maker([&] { foreign = std::make_shared<ObservableCollection>(); });
    maker.join();
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { view.SetSource(foreign); }), ItemsViewNonOwnerMessage);
    // Also shows that the refused SetSource(nullptr) from the other thread took no effect.
    EXPECT_EQ(view.GetSource(), collection);
    std::thread releaser([&] { foreign.reset(); });
    releaser.join();
}

// ---- Lookup ----

TEST(ItemsSourceView, IndexOfFindsTheFirstEqualItem)
{
    auto collection = ItemsViewCollectionOf({4, 5, 4, 6});
    ItemsSourceView view;
    view.SetSource(collection);
    // Treats numbers of equal parity as equal, so a search for 7 in 4 5 4 6 stops at 5, index 1,
    // although 7 itself is absent. An empty comparer in a case selects ordinary equality.
    const auto sameParity = [](const ContentValue& a, const ContentValue& b) { return ValueOf(a) % 2 == ValueOf(b) % 2; };
    struct Case {
        int item;
        ItemsEqualityComparer comparer;
        std::int64_t expected;
    };
    const Case cases[] = {
        {4, {}, 0},
        {6, {}, 3},
        {7, {}, -1},
        {7, sameParity, 1},
        {8, sameParity, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.IndexOf(ItemOf(c.item), c.comparer), c.expected) << c.item;
    // Hides both 4s, leaving 5 6, so the item at source index 3 is found at view index 1.
    view.SetFilter([](const ContentValue& item) { return ValueOf(item) != 4; });
    EXPECT_EQ(view.IndexOf(ItemOf(6)), 1) << "indices are the view's, not the source's";
}

TEST(ItemsSourceView, IndexOfRefusesToGoOnWhenTheItemsChangeDuringTheSearch)
{
    auto collection = ItemsViewCollectionOf({1, 2, 3});
    ItemsSourceView view;
    view.SetSource(collection);
    // Never matches and adds an item at each comparison, so a search that simply followed the
    // growing count would have no end.
    const auto appending = [&](const ContentValue&, const ContentValue&) {
        collection->Add(ItemOf(0));
        return false;
    };
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { view.IndexOf(ItemOf(3), appending); }),
        "Items source changed during an item lookup.");
}

// ---- Filtered views ----

TEST(ItemsSourceView, FilteredViewTranslatesSingleChanges)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedItemsSource&)> change;
        // In view positions, with failing items left out. Inserting 8 9 10 at source index 2 has
        // one passing item before it and two inside, hence Add(1, 2). Refreshing 2 3 4 as 1 2 3
        // takes the passing items from two to one, so it becomes Replace(0, 2, 1). An empty list
        // means no passing item was touched and nothing is announced.
        std::vector<ItemsChange> raised;
    };
    // Source 1 2 3 4 5 6, view 2 4 6.
    const Case cases[] = {
        {"add of passing items", [](ScriptedItemsSource& s) { s.Insert(2, {8, 9, 10}); }, {ItemsChange::Add(1, 2)}},
        {"add of failing items", [](ScriptedItemsSource& s) { s.Insert(0, {1, 3}); }, {}},
        {"add at the end", [](ScriptedItemsSource& s) { s.Insert(6, {12}); }, {ItemsChange::Add(3, 1)}},
        {"remove", [](ScriptedItemsSource& s) { s.Remove(1, 3); }, {ItemsChange::Remove(0, 2)}},
        {"remove of failing items", [](ScriptedItemsSource& s) { s.Remove(2, 1); }, {}},
        {"replace growing", [](ScriptedItemsSource& s) { s.Replace(1, 1, {10, 11, 12}); },
            {ItemsChange::Replace(0, 1, 2)}},
        {"replace same count", [](ScriptedItemsSource& s) { s.Replace(0, 2, {8, 7}); },
            {ItemsChange::Replace(0, 1, 1)}},
        {"replace failing by failing", [](ScriptedItemsSource& s) { s.Replace(0, 1, {7}); }, {}},
        {"refresh excluded to included", [](ScriptedItemsSource& s) { s.Refresh(2, {8}); },
            {ItemsChange::Replace(1, 0, 1)}},
        {"refresh keeping the count", [](ScriptedItemsSource& s) { s.Refresh(0, {2, 3}); },
            {ItemsChange::Refresh(0, 1)}},
        {"refresh changing the count", [](ScriptedItemsSource& s) { s.Refresh(1, {1, 2, 3}); },
            {ItemsChange::Replace(0, 2, 1)}},
        {"refresh of failing items", [](ScriptedItemsSource& s) { s.Refresh(0, {9}); }, {}},
        {"move", [](ScriptedItemsSource& s) { s.Move(0, 2, 4); }, {ItemsChange::Reset()}},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<ScriptedItemsSource>(std::vector<int>{1, 2, 3, 4, 5, 6});
        ItemsSourceView view;
        view.SetSource(source);
        view.SetFilter(ItemsViewIsEven);
        ItemsChangeRecorder recorder(view);
        // Taken after SetFilter, which reads the whole source to build the filtered view.
        const std::uint64_t readsBefore = source->reads;
        c.change(*source);
        // Has to be worked out before ValuesOf below, whose own reads would count too.
        const std::uint64_t reads = source->reads - readsBefore;
        EXPECT_EQ(recorder.Changes(), c.raised) << c.name;
        std::vector<int> expected;
        std::copy_if(source->values.begin(), source->values.end(), std::back_inserter(expected),
            [](int value) { return value % 2 == 0; });
        EXPECT_EQ(ValuesOf(view), expected) << c.name;
        // A Reset rebuilds the filtered view from the whole source and is exempt. Elsewhere the
        // limit is 3, the most items that one of the cases inserts or refreshes.
        if (c.raised != std::vector<ItemsChange>{ItemsChange::Reset()}) {
            EXPECT_LE(reads, 3u) << c.name << ": only the affected items are tested";
        }
    }
}

TEST(ItemsSourceView, InstallingOrRemovingAFilterAnnouncesAReset)
{
    auto collection = ItemsViewCollectionOf({1, 2, 3, 4});
    ItemsSourceView view;
    view.SetSource(collection);
    ItemsChangeRecorder recorder(view);
    view.SetFilter(ItemsViewIsEven);
    EXPECT_TRUE(view.IsFiltered());
    EXPECT_EQ(ValuesOf(view), (std::vector<int>{2, 4}));
    view.SetFilter({});
    EXPECT_FALSE(view.IsFiltered());
    EXPECT_EQ(ValuesOf(view), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(recorder.Changes(), (std::vector<ItemsChange>{ItemsChange::Reset(), ItemsChange::Reset()}));

    view.SetFilter(ItemsViewIsEven);
    PreparedSourceReplacement prepared = view.PrepareReplacement(ItemsViewCollectionOf({5, 6, 7, 8, 10}));
    // Filtering happens during preparation: 6, 8 and 10 pass, and the third of them sits at source
    // index 4. Both can be asked for before any commit.
    EXPECT_EQ(prepared.GetPreparedCount(), 3u);
    EXPECT_EQ(prepared.GetPreparedSourceIndex(2), 4u);
}

TEST(ItemsSourceView, FilteredChangeDisturbedByTheFilterIsDroppedAndRepairedByTheNextOne)
{
    auto source = std::make_shared<ScriptedItemsSource>(std::vector<int>{2, 4});
    ItemsSourceView view;
    view.SetSource(source);
    bool disturb = true;
    // The exchange runs only when the item is 100, so filtering 2 and 4 at installation does not
    // use it up. It fires once, which lets the later rebuild test 100 again without a new
    // disturbance.
    view.SetFilter([&](const ContentValue& item) {
        if (ValueOf(item) == 100 && std::exchange(disturb, false))
            view.RaiseItemsChanged(ItemsChange::Refresh(0, 0));
        return ValueOf(item) % 2 == 0;
    });
    ItemsChangeRecorder recorder(view);

    source->Insert(0, {100});
    EXPECT_EQ(recorder.Changes(), (std::vector<ItemsChange>{ItemsChange::Refresh(0, 0)}))
        << "only the filter's own announcement; the translated Add is dropped";
    // The dropped change leaves the filtered view as it was, with two items, although the source
    // now has three.
    EXPECT_EQ(view.GetCount(), 2u);

    source->Insert(3, {6});
    // Adding 6 would normally give a plain Add. With the previous change dropped the view cannot
    // translate it, so it rebuilds and announces a Reset, which brings in 100 as well.
    EXPECT_EQ(recorder.Changes().back(), ItemsChange::Reset());
    EXPECT_EQ(ValuesOf(view), (std::vector<int>{100, 2, 4, 6}));
}

// ---- Randomised against a plain model ----

// Applies the view's announcements to a plain copy of its items, reading new
// items from the view, and checks after every source change that the copy is
// what the view shows, so that every announced change must have been exact.
TEST(ItemsSourceView, SeededChangesKeepAMirrorOfTheViewExact)
{
    for (bool filtered : {false, true}) {
        // Fixed seeds give the same steps on each run, so a reported step number can be
        // reproduced.
        std::mt19937 random(filtered ? 1931 : 1913);
        auto source = std::make_shared<ScriptedItemsSource>();
        ItemsSourceView view;
        view.SetSource(source);
        if (filtered)
            view.SetFilter([](const ContentValue& item) { return ValueOf(item) % 3 != 0; });
        std::vector<int> mirror = ValuesOf(view);
        std::uint64_t lastVersion = view.GetVersion();
        Subscription follower = view.Subscribe([&](const ItemsChangedEventArgs& args) {
            // Each announcement must start at the version where the last one ended, so a skipped
            // or repeated one fails here even if the items happen to match.
            EXPECT_EQ(args.OldVersion, lastVersion);
            lastVersion = args.Version;
            const ItemsChange& c = args.Changes[0];
            // Makes a new iterator at each use, because erasing and inserting invalidate those
            // obtained earlier.
            const auto at = [&](std::uint64_t i) { return mirror.begin() + static_cast<std::ptrdiff_t>(i); };
            // Reads from the view in the middle of an announcement, which works only because the
            // view already shows the new state when it calls its listeners.
            const auto read = [&](std::uint64_t start, std::uint64_t count) {
                std::vector<int> items;
                for (std::uint64_t i = start; i < start + count; ++i)
                    items.push_back(ValueOf(view.GetAt(i)));
                return items;
            };
            switch (c.Kind) {
            case ItemsChangeKind::Add: {
                const std::vector<int> items = read(c.NewStartingIndex, c.NewCount);
                mirror.insert(at(c.NewStartingIndex), items.begin(), items.end());
                break;
            }
            case ItemsChangeKind::Remove:
                mirror.erase(at(c.OldStartingIndex), at(c.OldStartingIndex + c.OldCount));
                break;
            case ItemsChangeKind::Replace: {
                mirror.erase(at(c.OldStartingIndex), at(c.OldStartingIndex + c.OldCount));
                const std::vector<int> items = read(c.NewStartingIndex, c.NewCount);
                mirror.insert(at(c.NewStartingIndex), items.begin(), items.end());
                break;
            }
            case ItemsChangeKind::Move: {
                // Copied out before the erase. The new index counts positions without the moved
                // items, so it can be used directly on the shortened vector.
                std::vector<int> moved(at(c.OldStartingIndex), at(c.OldStartingIndex + c.OldCount));
                mirror.erase(at(c.OldStartingIndex), at(c.OldStartingIndex + c.OldCount));
                mirror.insert(at(c.NewStartingIndex), moved.begin(), moved.end());
                break;
            }
            case ItemsChangeKind::Refresh: {
                // A Refresh keeps the number of items, so they are overwritten in place. A change
                // in number has to arrive as a Replace, or this copy would not fit.
                const std::vector<int> items = read(c.NewStartingIndex, c.NewCount);
                std::copy(items.begin(), items.end(), at(c.NewStartingIndex));
                break;
            }
            case ItemsChangeKind::Reset:
                mirror = ValuesOf(view);
                break;
            }
        });

        int next = 0;
        // Gives out increasing numbers that are never reused, so an item in the wrong place cannot
        // pass for another.
        const auto fresh = [&](std::size_t count) {
            std::vector<int> items;
            for (std::size_t i = 0; i < count; ++i)
                items.push_back(next++);
            return items;
        };
        for (int step = 0; step < 600; ++step) {
            const std::size_t size = source->values.size();
            const std::size_t at = random() % (size + 1);
            // Cut to what is left after `at`: with 10 items and `at` 8, at most 2. When `at`
            // equals the size the count is 0, so empty changes get tested too.
            const std::size_t count = std::min<std::size_t>(random() % 40, size - at);
            // Insertion has two of the seven draws, which offsets what is lost to removals and to
            // replacements that put back at most 4 items.
            switch (random() % 7) {
            case 0:
            case 1:
                source->Insert(at, fresh(random() % 40));
                break;
            case 2:
                source->Remove(at, count);
                break;
            case 3:
                source->Replace(at, count, fresh(random() % 5));
                break;
            case 4:
                // The target must be a valid position once the range is taken out: with 10 items
                // and a count of 3, from 0 to 7.
                source->Move(at, count, random() % (size - count + 1));
                break;
            case 5:
                source->Refresh(at, fresh(count));
                break;
            case 6:
                // Out of step: the view must resynchronise.
                source->values.push_back(next++);
                // An empty Refresh accounts for no new item while the source has grown by one, so
                // the counts disagree and the view falls back to a Reset.
                source->Announce(ItemsChange::Refresh(0, 0));
                break;
            }
            // Worked out from the source's values alone, independent of the view. If the first
            // comparison fails, the view shows the wrong items; if only the second does, an
            // announcement was inexact.
            std::vector<int> expected;
            for (int value : source->values) {
                if (!filtered || value % 3 != 0)
                    expected.push_back(value);
            }
            ASSERT_EQ(ValuesOf(view), expected) << "step " << step << (filtered ? " filtered" : "");
            ASSERT_EQ(mirror, expected) << "step " << step << (filtered ? " filtered" : "");
        }
    }
}

} // namespace
} // namespace Tovalin
