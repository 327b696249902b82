#pragma once

#include "tovalin/controls/IContentPresenterHost.h"
#include "tovalin/library/items/TabStrip.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>

namespace Tovalin {

class ContentPresenter;
class TabItem;

// A tab strip that also presents the selected tab's content in its
// template's "PART_SelectedContentHost". Items that are not TabItems get a
// generated TabItem whose header and content are the item. Generated page
// content takes the selected TabItem as its logical parent.
class TabControl : public TabStrip, public IContentPresenterHost {
public:
    TabControl();
    ~TabControl() override;

    // The control's own template for selected content, not ContentControl's.
    static const StyledProperty<DataTemplateRef>& ContentTemplateProperty();
    static const DirectProperty<TabControl, ContentValue>& SelectedContentProperty();
    static const DirectProperty<TabControl, DataTemplateRef>& SelectedContentTemplateProperty();
    static const TemplatePartKey& SelectedContentHostPartKey();

    DataTemplateRef GetContentTemplate() const;
    void SetContentTemplate(DataTemplateRef value);
    const ContentValue& GetSelectedContent() const noexcept { return m_selectedContent; }
    const DataTemplateRef& GetSelectedContentTemplate() const noexcept { return m_selectedContentTemplate; }
    std::shared_ptr<ContentPresenter> GetContentHost() const { return m_contentHost; }

    // IContentPresenterHost: only the template's selected-content host.
    bool RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter) override;

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void OnItemsViewChanged() override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
    bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy) override;
    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override;
    void PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override;
    void OnContainerPrepared(Control& container, const ContentValue& item, std::uint64_t index) override;
    void OnSelectedItemRefreshed() override;

    // The container a generated item gets; TabView makes closable tabs.
    virtual std::shared_ptr<TabItem> CreateTabItem();

private:
    void UpdateSelectedContent();

    std::shared_ptr<ContentPresenter> m_contentHost;
    ContentValue m_selectedContent;
    DataTemplateRef m_selectedContentTemplate;
    Subscription m_selectedContentSubscription;
    Subscription m_selectedContentTemplateSubscription;
};

} // namespace Tovalin
