#pragma once

#include "tovalin/library/items/FilterIndex.h"
#include "tovalin/library/items/IItemsSource.h"
#include "tovalin/runtime/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin {

class ItemsSourceView;
class PreparedSourceReplacement;

using ItemsEqualityComparer = std::function<bool(const ContentValue&, const ContentValue&)>;

// The source through which an items control reads whichever items are in
// effect. It re-announces the source's changes under its own version, turns
// every notification it cannot trust into a Reset, replaces its source in
// three stages (prepare, commit, publish) and can show only the items that
// pass a filter.
class ItemsSourceView : public IItemsSource {
public:
    // Whether a source callback still speaks for a view. Callbacks hold it
    // weakly, so a late one from a replaced source or a destroyed view is inert.
    class SourceSubscriptionGate {
    public:
        ItemsSourceView* view = nullptr;
        bool active = false;
    };

    ItemsSourceView();
    ~ItemsSourceView() override;

    std::uint64_t GetCount() const override;
    ContentValue GetAt(std::uint64_t index) const override;
    std::uint64_t GetVersion() const override;
    Subscription Subscribe(ItemsChangedCallback callback) override;

    bool IsEmpty() const;
    bool HasSource() const;
    std::shared_ptr<IItemsSource> GetSource() const;
    bool IsFiltered() const;

    // The first index whose item equals `item` (by the comparer when set), or
    // -1. Searches at most 2^31 items.
    std::int64_t IndexOf(const ContentValue& item, const ItemsEqualityComparer& comparer = {}) const;

    // Prepares, commits and publishes at once.
    void SetSource(std::shared_ptr<IItemsSource> source);
    // Invalid when the source is already the current one. The view is unchanged.
    PreparedSourceReplacement PrepareReplacement(std::shared_ptr<IItemsSource> source);
    void CommitReplacement(PreparedSourceReplacement& prepared);
    // Raises the Reset of a committed replacement; versionOut receives the
    // view's new version.
    void PublishReplacement(PreparedSourceReplacement& prepared, std::uint64_t* versionOut);

    // Shows only the items that pass (all items for an empty filter) and
    // raises a Reset.
    void SetFilter(ItemsFilter filter);

    void RaiseItemsChanged(const ItemsChange& change, std::uint64_t* versionOut = nullptr);

private:
    using FilterHolder = std::shared_ptr<const ItemsFilter>;

    static Subscription SubscribeThroughGate(IItemsSource& source, const std::shared_ptr<SourceSubscriptionGate>& gate);
    static void ReleaseGate(const std::shared_ptr<SourceSubscriptionGate>& gate) noexcept;
    void OnSourceItemsChanged(const ItemsChangedEventArgs& args);
    void ApplyUnfilteredChange(const ItemsChangedEventArgs& args, bool trusted, std::uint64_t version, std::uint64_t count);
    void ApplyFilteredChange(const ItemsChangedEventArgs& args, bool trusted, std::uint64_t version, std::uint64_t count);

    std::shared_ptr<IItemsSource> m_source;
    FilterHolder m_filter;
    FilterIndex m_filterIndex;
    std::uint64_t m_sourceVersionSeen = 0;
    std::uint64_t m_sourceCountSeen = 0;
    std::uint64_t m_version = 0;
    Subscription m_sourceSubscription;
    std::shared_ptr<SourceSubscriptionGate> m_gate;
    Signal<const ItemsChangedEventArgs&> m_itemsChanged;
};

// A source change of a view between its stages. Dropping it before commit
// releases the new source's subscription; dropping it after commit releases
// the old source without raising anything.
class PreparedSourceReplacement {
public:
    PreparedSourceReplacement() noexcept = default;
    PreparedSourceReplacement(PreparedSourceReplacement&& other) noexcept;
    PreparedSourceReplacement& operator=(PreparedSourceReplacement&& other) noexcept;
    ~PreparedSourceReplacement();

    bool IsValid() const noexcept { return m_valid; }
    bool IsCommitted() const noexcept { return m_committed; }
    bool IsPublished() const noexcept { return m_published; }

    const std::shared_ptr<IItemsSource>& GetNewSource() const noexcept { return m_newSource; }
    // The number of items the view will show: those that pass its filter, or
    // the new source's count at preparation.
    std::uint64_t GetPreparedCount() const noexcept;
    // The new source's index of the view's index-th item; index below the
    // prepared count.
    std::uint64_t GetPreparedSourceIndex(std::uint64_t index) const;

private:
    friend class ItemsSourceView;

    void Release() noexcept;

    ItemsSourceView* m_view = nullptr;
    std::shared_ptr<IItemsSource> m_newSource;
    std::shared_ptr<ItemsSourceView::SourceSubscriptionGate> m_newGate;
    bool m_filtered = false;
    FilterIndex m_newFilterIndex;
    std::uint64_t m_newVersion = 0;
    std::uint64_t m_newCount = 0;
    std::shared_ptr<IItemsSource> m_oldSource;
    std::shared_ptr<ItemsSourceView::SourceSubscriptionGate> m_oldGate;
    // After the sources, so that the connections end before a source is let go.
    Subscription m_newSubscription;
    Subscription m_oldSubscription;
    std::weak_ptr<ItemsSourceView::SourceSubscriptionGate> m_committedGate;
    std::uint64_t m_viewVersionAtCommit = 0;
    bool m_valid = false;
    bool m_committed = false;
    bool m_published = false;
};

} // namespace Tovalin
