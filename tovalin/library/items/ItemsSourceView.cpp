/*
 * Presents an items source as a versioned list, optionally narrowed by a filter, and passes the
 * source's changes on to its own subscribers in the view's positions and version numbers. Source
 * notifications arrive through a gate; one that follows directly on the last state seen can be
 * carried over as a single change, otherwise subscribers get a reset. With a filter, an index maps
 * shown positions to source positions. Replacing the source goes in a fixed order: prepare builds
 * and checks everything without touching the view, commit swaps it in silently, and publish lets
 * the old source go and raises the reset.
 */
#include "tovalin/library/items/ItemsSourceView.h"

#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// The highest index a lookup can return is 2^31 - 1, the largest signed 32-bit value; an item
// further on is reported as not found.
constexpr std::uint64_t ItemsSourceViewMaxLookup = std::uint64_t{1} << 31;

// A null holder and a holder around an empty function both count as unfiltered, so callers may
// invoke the filter once this returns true.
bool HasFilter(const std::shared_ptr<const ItemsFilter>& filter) noexcept
{
    return filter != nullptr && static_cast<bool>(*filter);
}

// A single source change carried over to a filtered view: the updated index
// and the change to raise, if any.
struct FilteredItemsTranslation {
    FilterIndex index;
    // Empty when no shown item is affected, for example when an added item fails the filter; the
    // index must still be taken over, since source positions have moved.
    std::optional<ItemsChange> change;
};

// Tests source items [start, start + count) and sets their bits; returns how
// many pass.
std::uint64_t TestFilteredRange(
    FilterIndex& index, const IItemsSource& source, const ItemsFilter& filter, std::uint64_t start, std::uint64_t count)
{
    std::uint64_t passed = 0;
    for (std::uint64_t i = start; i < start + count; ++i) {
        // The source already holds its new state here, so i is a position after the change. The
        // index must have been resized to match before this call.
        const bool passes = filter(source.GetAt(i));
        index.SetIncluded(i, passes);
        passed += passes ? 1 : 0;
    }
    // Ranks are rebuilt once after all bits are set; those before start do not depend on the
    // changed bits.
    index.RebuildRanksFrom(start);
    return passed;
}

bool RangeInsideFilterIndex(const FilterIndex& index, std::uint64_t start, std::uint64_t count) noexcept
{
    // Subtracting instead of adding start and count avoids overflow. With size 5, start 3 and
    // count 3, the test is 3 <= 2 and fails; an empty range at start 5 passes.
    return start <= index.GetSize() && count <= index.GetSize() - start;
}

// Empty when the change cannot be carried over (Move, Reset, a range outside
// the index): the caller rebuilds the index then.
std::optional<FilteredItemsTranslation> TranslateFilteredChange(
    const FilterIndex& current, const ItemsChange& change, const IItemsSource& source, const ItemsFilter& filter)
{
    // Works on a copy, so a filter that throws or a change that is given up leaves the view's
    // current index as it was.
    FilteredItemsTranslation result{current, std::nullopt};
    FilterIndex& index = result.index;
    const std::uint64_t s = change.OldStartingIndex;
    switch (change.Kind) {
    case ItemsChangeKind::Add: {
        const std::uint64_t at = change.NewStartingIndex;
        if (at > index.GetSize())
            return std::nullopt;
        // The rank is the number of passing items before the position, which is the view position
        // of the insertion. With bits 1,0,1 and two passing items added at 2, r is 1 and k is 2,
        // giving Add(1, 2).
        const std::uint64_t r = index.Rank(at);
        index.InsertPositions(at, change.NewCount);
        const std::uint64_t k = TestFilteredRange(index, source, filter, at, change.NewCount);
        if (k != 0)
            result.change = ItemsChange::Add(r, k);
        return result;
    }
    case ItemsChangeKind::Remove: {
        if (!RangeInsideFilterIndex(index, s, change.OldCount))
            return std::nullopt;
        // Both ranks must be read before the positions go. With bits 1,0,1,1 and two items removed
        // at 1, a is 1 and b is 2, so the view loses one item at 1.
        const std::uint64_t a = index.Rank(s);
        const std::uint64_t b = index.Rank(s + change.OldCount);
        index.RemovePositions(s, change.OldCount);
        if (a != b)
            result.change = ItemsChange::Remove(a, b - a);
        return result;
    }
    case ItemsChangeKind::Replace: {
        if (!RangeInsideFilterIndex(index, s, change.OldCount))
            return std::nullopt;
        const std::uint64_t a = index.Rank(s);
        const std::uint64_t b = index.Rank(s + change.OldCount);
        if (change.OldCount == change.NewCount) {
            for (std::uint64_t i = s; i < s + change.OldCount; ++i)
                index.SetIncluded(i, false);
        } else {
            index.RemovePositions(s, change.OldCount);
            index.InsertPositions(s, change.NewCount);
        }
        // With bits 1,1,0 and source item 1 replaced by two passing items, a is 1, b is 2 and k is
        // 2, which gives Replace(1, 1, 2). When neither old nor new items pass, nothing is raised.
        const std::uint64_t k = TestFilteredRange(index, source, filter, s, change.NewCount);
        if (a != b || k != 0)
            result.change = ItemsChange::Replace(a, b - a, k);
        return result;
    }
    case ItemsChangeKind::Refresh: {
        if (!RangeInsideFilterIndex(index, s, change.OldCount))
            return std::nullopt;
        const std::uint64_t a = index.Rank(s);
        const std::uint64_t b = index.Rank(s + change.OldCount);
        // Refreshed items may pass or fail differently than before, so the range is tested again
        // after its old ranks were read. If one item was shown and three pass now, the refresh
        // becomes Replace(a, 1, 3).
        const std::uint64_t k = TestFilteredRange(index, source, filter, s, change.OldCount);
        if (a == b && k == 0)
            return result;
        // None of the range was shown before, so there is nothing to refresh; the passing items
        // enter as a replacement of zero items.
        if (a == b)
            result.change = ItemsChange::Replace(a, 0, k);
        else if (b - a == k)
            result.change = ItemsChange::Refresh(a, k);
        else
            result.change = ItemsChange::Replace(a, b - a, k);
        return result;
    }
    case ItemsChangeKind::Move:
    case ItemsChangeKind::Reset:
        break;
    }
    return std::nullopt;
}

} // namespace

// ---- ItemsSourceView ----

ItemsSourceView::ItemsSourceView() : m_gate(std::make_shared<SourceSubscriptionGate>(SourceSubscriptionGate{this, true})) {}

ItemsSourceView::~ItemsSourceView()
{
    // The gate closes first, so that a notification raised while the members below are released
    // cannot reach a view that is being destroyed.
    ReleaseGate(m_gate);
    m_sourceSubscription.Reset();
    m_source.reset();
    m_filter.reset();
    m_itemsChanged.DisconnectAll();
}

void ItemsSourceView::ReleaseGate(const std::shared_ptr<SourceSubscriptionGate>& gate) noexcept
{
    if (gate == nullptr)
        return;
    // Source callbacks test both fields, so from here on a subscription that is still connected
    // does nothing.
    gate->active = false;
    gate->view = nullptr;
}

Subscription ItemsSourceView::SubscribeThroughGate(IItemsSource& source, const std::shared_ptr<SourceSubscriptionGate>& gate)
{
    // The callback holds the gate weakly, so a subscription does not keep it alive. The locked
    // pointer then keeps the gate in existence for the whole call, even if the view replaces its
    // source meanwhile.
    std::weak_ptr<SourceSubscriptionGate> weakGate = gate;
    return source.Subscribe([weakGate](const ItemsChangedEventArgs& args) {
        const std::shared_ptr<SourceSubscriptionGate> alive = weakGate.lock();
        if (alive == nullptr || !alive->active || alive->view == nullptr)
            return;
        alive->view->OnSourceItemsChanged(args);
    });
}

std::uint64_t ItemsSourceView::GetCount() const
{
    VerifyOwnerThread();
    if (IsFiltered())
        return m_filterIndex.GetIncluded();
    // The count last taken over, not the source's current one: the source may have changed already
    // while its notification has yet to be handled here.
    return m_source != nullptr ? m_sourceCountSeen : 0;
}

ContentValue ItemsSourceView::GetAt(std::uint64_t index) const
{
    VerifyOwnerThread();
    if (m_source != nullptr) {
        if (IsFiltered())
            return m_source->GetAt(m_filterIndex.SourceIndexOf(index));
        if (index < m_sourceCountSeen)
            return m_source->GetAt(index);
    }
    throw std::out_of_range("ItemsSourceView index is out of range.");
}

std::uint64_t ItemsSourceView::GetVersion() const
{
    VerifyOwnerThread();
    return m_version;
}

Subscription ItemsSourceView::Subscribe(ItemsChangedCallback callback)
{
    VerifyOwnerThread();
    return m_itemsChanged.Connect(std::move(callback));
}

bool ItemsSourceView::IsEmpty() const
{
    return GetCount() == 0;
}

bool ItemsSourceView::HasSource() const
{
    VerifyOwnerThread();
    return m_source != nullptr;
}

std::shared_ptr<IItemsSource> ItemsSourceView::GetSource() const
{
    VerifyOwnerThread();
    return m_source;
}

bool ItemsSourceView::IsFiltered() const
{
    VerifyOwnerThread();
    return HasFilter(m_filter);
}

std::int64_t ItemsSourceView::IndexOf(const ContentValue& item, const ItemsEqualityComparer& comparer) const
{
    VerifyOwnerThread();
    const std::uint64_t version = m_version;
    const std::uint64_t count = std::min(GetCount(), ItemsSourceViewMaxLookup);
    for (std::uint64_t i = 0; i < count; ++i) {
        const ContentValue candidate = GetAt(i);
        const bool equal = comparer ? comparer(candidate, item) : candidate == item;
        // The comparer can run foreign code. If the view raised a change meanwhile, i and count no
        // longer describe the list, so the result is discarded even on a match. Among duplicates
        // the first index wins.
        if (m_version != version)
            throw std::logic_error("Items source changed during an item lookup.");
        if (equal)
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

void ItemsSourceView::SetSource(std::shared_ptr<IItemsSource> source)
{
    // An invalid result means the source is already the current one; then nothing is swapped and
    // no reset is raised.
    PreparedSourceReplacement prepared = PrepareReplacement(std::move(source));
    if (!prepared.IsValid())
        return;
    CommitReplacement(prepared);
    PublishReplacement(prepared, nullptr);
}

PreparedSourceReplacement ItemsSourceView::PrepareReplacement(std::shared_ptr<IItemsSource> source)
{
    VerifyOwnerThread();
    if (source != nullptr)
        Tovalin::VerifyOwnerThread(source->GetOwnerThreadId());
    if (source == m_source)
        return {};

    // These copies detect changes made by foreign code during preparation, and also keep the
    // filter and the old source alive while that code runs.
    const std::shared_ptr<IItemsSource> rememberedSource = m_source;
    const FilterHolder rememberedFilter = m_filter;
    const std::shared_ptr<SourceSubscriptionGate> rememberedGate = m_gate;
    const std::uint64_t rememberedVersion = m_version;

    PreparedSourceReplacement prepared;
    prepared.m_view = this;
    prepared.m_newSource = std::move(source);
    if (prepared.m_newSource != nullptr) {
        prepared.m_newVersion = prepared.m_newSource->GetVersion();
        prepared.m_newCount = prepared.m_newSource->GetCount();
    }
    prepared.m_filtered = HasFilter(m_filter);
    if (prepared.m_filtered && prepared.m_newSource != nullptr)
        prepared.m_newFilterIndex.Build(*prepared.m_newSource, prepared.m_newCount, *m_filter);
    // The new gate starts closed, so the view hears nothing from a source it has not yet taken
    // over.
    prepared.m_newGate = std::make_shared<SourceSubscriptionGate>(SourceSubscriptionGate{this, false});
    if (prepared.m_newSource != nullptr) {
        prepared.m_newSubscription = SubscribeThroughGate(*prepared.m_newSource, prepared.m_newGate);
        // Checked after subscribing, so a change made while the index was built or the
        // subscription set up is noticed. The exception destroys the prepared object, which ends
        // the new subscription.
        if (prepared.m_newSource->GetVersion() != prepared.m_newVersion
            || prepared.m_newSource->GetCount() != prepared.m_newCount)
            throw std::logic_error("Items source changed while its view was being prepared.");
    }
    // A filter or source call may have re-entered the view. The prepared index could then belong
    // to a filter or state that is no longer current.
    if (m_source != rememberedSource || m_filter != rememberedFilter || m_gate != rememberedGate
        || m_version != rememberedVersion)
        throw std::logic_error("Items source view changed while a replacement was being prepared.");
    prepared.m_valid = true;
    return prepared;
}

void ItemsSourceView::CommitReplacement(PreparedSourceReplacement& prepared)
{
    VerifyOwnerThread();
    if (!prepared.m_valid || prepared.m_view != this || prepared.m_committed)
        return;
    // The old source is cut off before the swap. Its subscription and reference move into the
    // prepared object, so they are not released until the view is consistent again.
    ReleaseGate(m_gate);
    prepared.m_oldSource = std::exchange(m_source, std::move(prepared.m_newSource));
    prepared.m_oldSubscription = std::exchange(m_sourceSubscription, std::move(prepared.m_newSubscription));
    prepared.m_oldGate = std::exchange(m_gate, std::move(prepared.m_newGate));
    // A copy: the control's snapshot may still read the prepared index.
    m_filterIndex = prepared.m_newFilterIndex;
    m_sourceVersionSeen = prepared.m_newVersion;
    m_sourceCountSeen = prepared.m_newCount;
    // Commit does not advance the version. Publish compares against this value to see whether
    // another change was raised in between.
    prepared.m_viewVersionAtCommit = m_version;
    m_gate->active = true;
    m_gate->view = this;
    // Lets publish recognise that a later replacement has closed this gate or taken its place.
    prepared.m_committedGate = m_gate;
    prepared.m_committed = true;
}

void ItemsSourceView::PublishReplacement(PreparedSourceReplacement& prepared, std::uint64_t* versionOut)
{
    VerifyOwnerThread();
    if (!prepared.m_valid || !prepared.m_committed || prepared.m_view != this || prepared.m_published)
        return;
    // Set before any foreign code runs, so a nested call to publish returns at once.
    prepared.m_published = true;
    std::exception_ptr failure;
    // Releasing the old source and raising the reset are guarded separately: a failure in the
    // first does not suppress the second, and the first exception is rethrown at the end.
    Internal::CollectFirstException(failure, [&] {
        prepared.m_oldSubscription.Reset();
        prepared.m_oldGate.reset();
        prepared.m_oldSource.reset();
    });
    Internal::CollectFirstException(failure, [&] {
        const std::shared_ptr<SourceSubscriptionGate> gate = prepared.m_committedGate.lock();
        if (gate == nullptr || !gate->active || gate->view != this)
            return;
        // The caller gets the version only if this reset directly follows the commit. Committed at
        // 7, it receives 8; if another change already made it 8, the reset becomes 9 and
        // versionOut stays untouched.
        RaiseItemsChanged(ItemsChange::Reset(), m_version == prepared.m_viewVersionAtCommit ? versionOut : nullptr);
    });
    Internal::RethrowIfFailed(failure);
}

void ItemsSourceView::SetFilter(ItemsFilter filter)
{
    VerifyOwnerThread();
    // The shared holder gives each filter an identity, so running work can tell by pointer that
    // the filter was exchanged. An empty function becomes null, which removes filtering.
    FilterHolder holder = filter ? std::make_shared<const ItemsFilter>(std::move(filter)) : nullptr;
    FilterIndex index;
    std::uint64_t version = 0;
    std::uint64_t count = 0;
    if (m_source != nullptr) {
        version = m_source->GetVersion();
        count = m_source->GetCount();
        // The index is built before any member is assigned, so a throwing filter leaves the view
        // unchanged.
        if (holder != nullptr)
            index.Build(*m_source, count, *holder);
    }
    m_filter = std::move(holder);
    m_filterIndex = std::move(index);
    m_sourceVersionSeen = version;
    m_sourceCountSeen = count;
    RaiseItemsChanged(ItemsChange::Reset());
}

void ItemsSourceView::RaiseItemsChanged(const ItemsChange& change, std::uint64_t* versionOut)
{
    VerifyOwnerThread();
    ItemsChangedEventArgs args;
    args.OldVersion = m_version;
    args.Version = m_version + 1;
    args.Changes.push_back(change);
    // The version is advanced and reported before the callbacks run, so subscribers reading the
    // view see the new version, and a throwing subscriber does not undo it.
    m_version = args.Version;
    if (versionOut != nullptr)
        *versionOut = m_version;
    m_itemsChanged.Emit(args);
}

void ItemsSourceView::OnSourceItemsChanged(const ItemsChangedEventArgs& args)
{
    if (m_source == nullptr)
        return;
    VerifyOwnerThread();
    const std::uint64_t version = m_source->GetVersion();
    const std::uint64_t count = m_source->GetCount();
    // A notification is usable when it starts at the version last seen and ends at the source's
    // present one. Last seen 5, a step from 5 to 6 is usable while the source is at 6, but not
    // once it has reached 7.
    const bool trusted = m_sourceVersionSeen == args.OldVersion && version == args.Version
        && AreItemsChangesConsistent(m_sourceCountSeen, count, args.Changes);
    if (HasFilter(m_filter))
        ApplyFilteredChange(args, trusted, version, count);
    else
        ApplyUnfilteredChange(args, trusted, version, count);
}

void ItemsSourceView::ApplyUnfilteredChange(
    const ItemsChangedEventArgs& args, bool trusted, std::uint64_t version, std::uint64_t count)
{
    // Taken over before raising, so subscribers that ask for the count or items already get the
    // new state.
    m_sourceVersionSeen = version;
    m_sourceCountSeen = count;
    // A batch of several changes is raised as one reset, as is a notification that does not fit
    // the last state seen.
    RaiseItemsChanged(trusted && args.Changes.size() == 1 ? args.Changes[0] : ItemsChange::Reset());
}

// The filter is user code and may change the view or the source while it
// runs; the work then only lands when nothing moved underneath it.
void ItemsSourceView::ApplyFilteredChange(
    const ItemsChangedEventArgs& args, bool trusted, std::uint64_t version, std::uint64_t count)
{
    const std::uint64_t viewVersion = m_version;
    // Local references keep the filter and source alive even if the filter replaces either of them
    // in the view while it runs.
    const FilterHolder filter = m_filter;
    const std::shared_ptr<IItemsSource> source = m_source;

    std::optional<FilteredItemsTranslation> translation;
    if (trusted && args.Changes.size() == 1)
        translation = TranslateFilteredChange(m_filterIndex, args.Changes[0], *source, *filter);
    if (!translation) {
        // A full rebuild tests every source item again, and the reset tells subscribers to drop
        // what they knew about positions.
        translation.emplace();
        translation->index.Build(*source, count, *filter);
        translation->change = ItemsChange::Reset();
    }
    // Leaving the seen version as it was is deliberate for what follows: a later notification that
    // does not start there is not trusted and leads to a rebuild.
    if (m_source != source || m_filter != filter || m_version != viewVersion || source->GetVersion() != version
        || source->GetCount() != count)
        return;
    // Index, version and count move together, even when no change is raised, because the next
    // notification is checked and translated against them.
    m_filterIndex = std::move(translation->index);
    m_sourceVersionSeen = version;
    m_sourceCountSeen = count;
    if (translation->change)
        RaiseItemsChanged(*translation->change);
}

// ---- PreparedSourceReplacement ----

PreparedSourceReplacement::PreparedSourceReplacement(PreparedSourceReplacement&& other) noexcept
    : m_view(std::exchange(other.m_view, nullptr))
    , m_newSource(std::move(other.m_newSource))
    , m_newGate(std::move(other.m_newGate))
    , m_filtered(other.m_filtered)
    , m_newFilterIndex(std::move(other.m_newFilterIndex))
    , m_newVersion(other.m_newVersion)
    , m_newCount(other.m_newCount)
    , m_oldSource(std::move(other.m_oldSource))
    , m_oldGate(std::move(other.m_oldGate))
    , m_newSubscription(std::move(other.m_newSubscription))
    , m_oldSubscription(std::move(other.m_oldSubscription))
    , m_committedGate(std::move(other.m_committedGate))
    , m_viewVersionAtCommit(other.m_viewVersionAtCommit)
    , m_valid(std::exchange(other.m_valid, false))
    , m_committed(std::exchange(other.m_committed, false))
    , m_published(std::exchange(other.m_published, false))
{
}

PreparedSourceReplacement& PreparedSourceReplacement::operator=(PreparedSourceReplacement&& other) noexcept
{
    if (this == &other)
        return *this;
    // Ends this object's own connections before its members are overwritten; the self-assignment
    // test above keeps it from releasing what it is about to move.
    Release();
    m_view = std::exchange(other.m_view, nullptr);
    m_newSource = std::move(other.m_newSource);
    m_newGate = std::move(other.m_newGate);
    m_filtered = other.m_filtered;
    m_newFilterIndex = std::move(other.m_newFilterIndex);
    m_newVersion = other.m_newVersion;
    m_newCount = other.m_newCount;
    m_oldSource = std::move(other.m_oldSource);
    m_oldGate = std::move(other.m_oldGate);
    m_newSubscription = std::move(other.m_newSubscription);
    m_oldSubscription = std::move(other.m_oldSubscription);
    m_committedGate = std::move(other.m_committedGate);
    m_viewVersionAtCommit = other.m_viewVersionAtCommit;
    // Clearing the flags in the moved-from object makes a commit or publish on it return without
    // effect.
    m_valid = std::exchange(other.m_valid, false);
    m_committed = std::exchange(other.m_committed, false);
    m_published = std::exchange(other.m_published, false);
    return *this;
}

PreparedSourceReplacement::~PreparedSourceReplacement()
{
    Release();
}

// Connections end before their sources are let go; the new gate of an
// uncommitted replacement never became active, so it needs no closing.
void PreparedSourceReplacement::Release() noexcept
{
    m_newSubscription.Reset();
    m_oldSubscription.Reset();
    m_oldGate.reset();
    m_newGate.reset();
    m_oldSource.reset();
    m_newSource.reset();
}

std::uint64_t PreparedSourceReplacement::GetPreparedCount() const noexcept
{
    // Still answers after commit, because commit copies the index rather than moving it. With a
    // filter but no source, the index was not built.
    if (m_filtered)
        return m_newFilterIndex.GetIncluded();
    return m_newCount;
}

std::uint64_t PreparedSourceReplacement::GetPreparedSourceIndex(std::uint64_t index) const
{
    return m_filtered ? m_newFilterIndex.SourceIndexOf(index) : index;
}

} // namespace Tovalin
