#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/library/items/ItemsSourceView.h"
#include "tovalin/properties/DirectProperty.h"
#include "tovalin/properties/DataTemplateRef.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace Tovalin {

class ItemActivatedEventArgs;
class ItemsPresenter;
class ObservableCollection;
class Panel;
struct ContainerPolicy;
struct ContainerRecord;
struct DataContextValue;

// Which presentation passes run when the outermost transaction ends.
enum class PresentationTransactionKind : std::uint8_t {
    NoPasses = 0,
    Passes = 1,
    PassesWithRealization = 2,
};

// What an item's container shows of its selection.
struct ItemSelectionState {
    bool selected = false;
    bool primary = false;
    bool anchor = false;
};

// A templated control that shows a list of items: its own direct items, or
// the source set through "ItemsSource", read through one items view. The
// template's "PART_ItemsPresenter" owns the items panel and realises one
// container per shown item. Work that touches containers runs inside counted
// presentation transactions; what arrives meanwhile is deferred to a bounded
// loop of presentation passes. Owner thread only.
class ItemsControl : public TemplatedControl {
public:
    class PresentationTransaction;
    class PreparedItemsSourceChange;
    class ItemsSourceChangePlan;
    using ItemEqualityComparer = std::function<bool(const ContentValue&, const ContentValue&)>;
    using ItemsPanelFactory = std::function<std::shared_ptr<Panel>()>;
    using ContainerCallback = std::function<void(Control&, const ContentValue&, std::uint64_t)>;

    // At most this many presentation passes run for one request.
    static constexpr int MaxPresentationIterations = 16;

    ItemsControl();
    ~ItemsControl() override;

    static const StyledProperty<std::shared_ptr<IItemsSource>>& ItemsSourceProperty();
    static const StyledProperty<DataTemplateRef>& ItemTemplateProperty();
    static const StyledProperty<double>& SpacingProperty();
    static const DirectProperty<ItemsControl, bool>& HasItemsProperty();
    static RoutedEvent<ItemsControl, ItemActivatedEventArgs>* ItemActivatedEvent();
    static const TemplatePartKey& ItemsPresenterPartKey();

    // Items
    void AddItem(ContentValue item);
    void SetItems(std::vector<ContentValue> items);
    void EnsureDirectItemsMutable() const;
    std::uint64_t GetItemCount() const;
    ContentValue GetItemAt(std::uint64_t index) const;
    bool GetHasItems() const;
    const ItemsSourceView& GetItemsView() const noexcept { return m_itemsView; }
    ItemsSourceView& GetItemsView() noexcept { return m_itemsView; }
    const std::shared_ptr<ObservableCollection>& GetDirectItems() const noexcept { return m_directItems; }
    bool ItemsEqual(const ContentValue& a, const ContentValue& b) const;

    std::shared_ptr<IItemsSource> GetItemsSource() const;
    void SetItemsSource(std::shared_ptr<IItemsSource> source);
    DataTemplateRef GetItemTemplate() const;
    void SetItemTemplate(DataTemplateRef value);
    double GetSpacing() const;
    void SetSpacing(double value);

    // Presenter and containers
    void SetItemsPanelFactory(ItemsPanelFactory factory);
    ItemsPresenter* GetItemsPresenter() const noexcept { return m_itemsPresenter; }
    // -1 when the container shows no item or there is no presenter.
    std::int64_t IndexFromContainer(const Visual& container) const;
    std::shared_ptr<Control> ContainerFromIndex(std::uint64_t index) const;
    std::vector<std::shared_ptr<Visual>> GetRealizedContainers() const;
    std::shared_ptr<Panel> GetItemsPanel() const;
    // True when the presenter took the request and is still the same one,
    // with the same containers, afterwards.
    bool ScrollIntoView(std::uint64_t index);

    // Raises "ItemsControl.ItemActivated" when a handler would hear it;
    // answers whether one handled it.
    bool RaiseItemActivated(const ContentValue& item, std::uint64_t index, std::uint32_t activationKind,
        std::int32_t modifiers);

    // Presentation transactions and container callbacks
    bool IsInPresentationTransaction() const noexcept { return m_transactionDepth != 0; }
    bool IsPresentationResetPending() const noexcept { return m_pendingReset; }
    bool IsItemsPanelRefreshPending() const noexcept { return m_pendingPanelRefresh; }
    [[nodiscard]] PresentationTransaction BeginPresentationTransaction(PresentationTransactionKind kind);
    void RequestPresentationReset();
    void ForgetItemsPresenter(ItemsPresenter& presenter) noexcept;

    // Container generation, for the items panels. Each operation runs the
    // lifecycle callbacks it names with the container-callback flag set.
    bool GetContainerPolicy(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy);
    // The recycled record, when it holds a container, must be of the policy.
    ContainerRecord CreateOrReuseContainer(const ContentValue& item, std::uint64_t index, bool generated,
        const ContainerPolicy& policy, ContainerRecord recycled);
    // True when the record's container could show the item and now does.
    bool UpdateContainerForItem(ContainerRecord& record, const ContentValue& item);
    void NotifyContainerPrepared(ContainerRecord& record);
    void NotifyContainerIndexChanged(ContainerRecord& record, std::uint64_t oldIndex, std::uint64_t newIndex);
    void ClearContainer(ContainerRecord& record, bool keepForRecycling);
    // Throws away a container already cleared for recycling.
    void DiscardContainer(ContainerRecord& record);

    // The container-callback flag.
    void BeginContainerCallback();
    void EndContainerCallback() noexcept;
    // Throws "<operation> cannot run from an item-container lifecycle callback." while a callback runs.
    void EnsureNotInContainerCallback(std::string_view operation) const;
    bool IsInContainerCallback() const noexcept { return m_inContainerCallback; }

    // Overrides
    bool RequiresPreparedChange(const PropertyBase& property) const override;
    void ValidatePropertyChange(const PropertyChangedEventArgs& args) override;
    std::unique_ptr<PreparedEffectiveValueChange> PrepareEffectiveValueChange(const PropertyChangedEventArgs& args) override;
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

    // Virtual operations ItemsControl adds, in slot order.
    virtual void SetItemEqualityComparer(ItemEqualityComparer comparer);
    virtual std::shared_ptr<Panel> CreateItemsPanel();

protected:
    // The container lifecycle callbacks.
    // False (with a policy of no type) when the item is its own container.
    virtual bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy);
    virtual std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy);
    virtual void PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index);
    virtual void OnContainerPrepared(Control& container, const ContentValue& item, std::uint64_t index);
    virtual void OnContainerIndexChanged(Control& container, std::uint64_t oldIndex, std::uint64_t newIndex);
    virtual void ClearContainerForItem(Control& container, const ContentValue& item, std::uint64_t index);
    virtual void OnContainerCleared(Control& container, const ContentValue& item);

public:
    // Before the presenter retires the containers a change removes: they are
    // still in the panel, with the focus they hold. Nothing here.
    virtual void OnItemsChanging(std::span<const ItemsChange> changes);
    virtual void OnItemsChanged(std::span<const ItemsChange> changes);
    virtual void OnItemsViewChanged();
    virtual void OnViewportChanged(Point oldOrigin, Size oldSize, Point newOrigin, Size newSize);
    virtual ItemSelectionState GetItemSelectionState(std::uint64_t index) const;
    virtual std::uint64_t GetSelectionCount() const;
    // Subclasses prepare their own state against the snapshot and may wrap the plan.
    virtual std::unique_ptr<PreparedEffectiveValueChange> PrepareItemsSourceReplacement(const IItemsSource& snapshot,
        std::unique_ptr<ItemsSourceChangePlan> plan);
    virtual bool IsItemsSourceChangePending() const;
    virtual ContainerCallback GetContainerCallback() const;

protected:
    Size MeasureOverride(Size constraint) override;
    ControlThemeKey GetStyleKey() const override;
    void OnTemplateApplying() override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

    // What every generated container gets: the DataContext, the content or
    // header and the item template. The record's data context tells this
    // generator's DataContext from one the application set.
    void PrepareContainerDefaults(Control& container, const ContentValue& item, DataContextValue& dataContext);
    void ClearContainerDefaults(Control& container, const DataContextValue& dataContext);

private:
    friend class PresentationTransaction;

    void OnViewItemsChanged(const ItemsChangedEventArgs& args);
    void ApplyItemsNotification(const ItemsChangedEventArgs& args);
    void RunResetPass();
    void RefreshContainers();
    void RunPresentationPasses(bool includeRealization);
    void RunPanelPass();
    std::shared_ptr<Panel> MakeItemsPanel();
    void ApplySpacing(Panel& panel) const;
    void ApplyTemplateForItems();
    void ApplyTemplateCounted();
    void AttachItemsPresenter(ItemsPresenter& presenter);
    void EndPresentationTransaction(PresentationTransactionKind kind, bool committed);
    void RunPendingPassesAroundMeasure();

    std::shared_ptr<ObservableCollection> m_directItems;
    ItemsSourceView m_itemsView;
    ContainerCallback m_containerCallback;
    ItemsPanelFactory m_itemsPanelFactory;
    ItemEqualityComparer m_itemEqualityComparer;
    ItemsPresenter* m_itemsPresenter = nullptr;
    bool m_ownsPanel = false;
    Subscription m_viewSubscription;
    std::uint64_t m_transactionDepth = 0;
    std::uint8_t m_templateApplicationDepth = 0;
    bool m_inContainerCallback = false;
    bool m_pendingReset = false;
    bool m_resetNotificationPending = false;
    bool m_pendingPanelRefresh = false;
    std::uint64_t m_panelFactoryGeneration = 0;
    bool m_hasItems = false;
    bool m_destroying = false;
    bool m_applyingTemplateForItems = false;
};

// Keeps a presentation transaction open; Commit ends it and runs the passes
// of its kind at depth 0. Ended by an exception instead, it runs only a
// pending reset and swallows what that throws.
class ItemsControl::PresentationTransaction {
public:
    PresentationTransaction(PresentationTransaction&& other) noexcept;
    PresentationTransaction& operator=(PresentationTransaction&&) = delete;
    ~PresentationTransaction();

    void Commit();

private:
    friend class ItemsControl;
    PresentationTransaction(ItemsControl& owner, PresentationTransactionKind kind) noexcept;

    ItemsControl* m_owner;
    // Passes may drop the last other reference to the control.
    std::shared_ptr<LogicalObject> m_keepAlive;
    PresentationTransactionKind m_kind;
};

// A staged change of "ItemsSource".
class ItemsControl::PreparedItemsSourceChange : public PropertyObject::PreparedEffectiveValueChange {
public:
    // Publishes the committed replacement once; versionOut, when given,
    // receives the items view's new version.
    virtual void Publish(std::uint64_t* versionOut) = 0;
};

// The prepared replacement of the items view's source, with a snapshot that
// shows the new source as the view will.
class ItemsControl::ItemsSourceChangePlan : public ItemsControl::PreparedItemsSourceChange {
public:
    class Snapshot;

    ItemsSourceChangePlan(ItemsControl& owner, PreparedSourceReplacement replacement);
    ~ItemsSourceChangePlan() override;

    void Apply() override;
    void Cancel() override;
    void Complete() override;
    void Publish(std::uint64_t* versionOut) override;

    const IItemsSource& GetSnapshot() const;

private:
    ItemsControl* m_owner;
    PreparedSourceReplacement m_replacement;
    std::unique_ptr<Snapshot> m_snapshot;
};

} // namespace Tovalin
