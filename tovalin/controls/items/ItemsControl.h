#pragma once

#include "tovalin/controls/ContentValue.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/runtime/DataTemplateRef.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Tovalin {

struct ContainerPolicy;
struct ContainerRecord;
struct DataContextValue;

// A control that holds a list of items; element items become its logical
// children. How the items are shown is the subclass's matter.
class ItemsControl : public TemplatedControl {
public:
    ItemsControl();
    ~ItemsControl() override;

    const std::vector<ContentValue>& GetItems() const noexcept { return m_items; }
    bool HasItems() const noexcept { return !m_items.empty(); }
    void AddItem(ContentValue item);
    // Replaces every item.
    void SetItems(std::vector<ContentValue> items);
    void ClearItems();

    DataTemplateRef GetItemTemplate() const;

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

    // What every generated container gets: the DataContext, the content or
    // header and the item template. The record's data context tells this
    // generator's DataContext from one the application set.
    void PrepareContainerDefaults(Control& container, const ContentValue& item, DataContextValue& dataContext);
    void ClearContainerDefaults(Control& container, const DataContextValue& dataContext);

    ControlThemeKey GetStyleKey() const override;
    // After the item list changed.
    virtual void OnItemsChanged();

private:
    void ReleaseItems() noexcept;

    std::vector<ContentValue> m_items;
    bool m_inContainerCallback = false;
};

} // namespace Tovalin
