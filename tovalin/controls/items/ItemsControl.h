#pragma once

#include "tovalin/controls/ContentValue.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/runtime/DataTemplateRef.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

struct ContainerPolicy;
struct ContainerRecord;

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

    bool IsInContainerCallback() const noexcept { return m_inContainerCallback; }
    void BeginContainerCallback();
    void EndContainerCallback() noexcept;
    // Throws "<operation> cannot run from an item-container lifecycle callback." while one runs.
    void EnsureNotInContainerCallback(const char* operation) const;

    // Container generation for the items panels: each brackets the lifecycle
    // callbacks below with BeginContainerCallback and EndContainerCallback.
    bool GetContainerPolicy(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy);
    ContainerRecord CreateOrReuseContainer(const ContentValue& item, std::uint64_t index, bool generated,
        const ContainerPolicy& policy, ContainerRecord&& recycled);
    bool UpdateContainerForItem(ContainerRecord& record, const ContentValue& item);
    void NotifyContainerPrepared(ContainerRecord& record);
    void NotifyContainerIndexChanged(ContainerRecord& record, std::uint64_t oldIndex, std::uint64_t newIndex);
    void ClearContainer(ContainerRecord& record, bool keepForRecycling);
    void DiscardContainer(ContainerRecord& record);

    // The container lifecycle callbacks, from here to OnContainerCleared.
    virtual bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy);
    virtual std::shared_ptr<Control> CreateContainerForItem(const ContentValue& item, std::uint64_t index,
        const ContainerPolicy& policy);
    virtual void PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index);
    virtual void OnContainerPrepared(Control& container, const ContentValue& item, std::uint64_t index);
    virtual void OnContainerIndexChanged(Control& container, std::uint64_t oldIndex, std::uint64_t newIndex);
    virtual void ClearContainerForItem(Control& container, const ContentValue& item, std::uint64_t index);
    virtual void OnContainerCleared(Control& container, const ContentValue& item);

protected:
    // The default container preparation and clearing, for the generation above.
    void PrepareContainerDefaults(Control& container, const ContentValue& item, ContainerRecord& record);
    void ClearContainerDefaults(Control& container, ContainerRecord& record);

    ControlThemeKey GetStyleKey() const override;
    // After the item list changed.
    virtual void OnItemsChanged();

private:
    void ReleaseItems() noexcept;

    std::vector<ContentValue> m_items;
    bool m_inContainerCallback = false;
};

} // namespace Tovalin
