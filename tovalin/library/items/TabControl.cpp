/*
 * Keeps the selected tab's page, and the template that draws it, in step with the strip and hands
 * both to a presenter found in the control's template. Selection, items, template and tab changes
 * all lead to UpdateSelectedContent, which recomputes the pair from scratch, subscribes to the
 * selected tab, fills the host and then raises change notifications. The overrides call the
 * TabStrip version before refreshing, so the refresh reads the base's updated state. The host is
 * optional: without one the selected values are still tracked and raised.
 */
#include "tovalin/library/items/TabControl.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/library/items/TabItem.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/NameScope.h"

#include <exception>
#include <utility>

namespace Tovalin {

TabControl::TabControl() = default;

// The subscriptions go first because their handlers capture this; a content change during teardown
// must not reach UpdateSelectedContent.
TabControl::~TabControl()
{
    m_selectedContentSubscription.Reset();
    m_selectedContentTemplateSubscription.Reset();
    m_selectedContent = ContentValue {};
    m_selectedContentTemplate = DataTemplateRef {};
    m_contentHost.reset();
}

// ---- Properties and parts ----

const StyledProperty<DataTemplateRef>& TabControl::ContentTemplateProperty()
{
    static const auto& property = *StyledProperty<DataTemplateRef>::Register<TabControl>(
        "ContentTemplate", StyledPropertyMetadata<DataTemplateRef>(DataTemplateRef {}, MeasureAndRenderFlags));
    return property;
}

const DirectProperty<TabControl, ContentValue>& TabControl::SelectedContentProperty()
{
    static const auto& property = *DirectProperty<TabControl, ContentValue>::Register(
        "SelectedContent", [](const TabControl& control) { return control.m_selectedContent; });
    return property;
}

const DirectProperty<TabControl, DataTemplateRef>& TabControl::SelectedContentTemplateProperty()
{
    static const auto& property = *DirectProperty<TabControl, DataTemplateRef>::Register(
        "SelectedContentTemplate", [](const TabControl& control) { return control.m_selectedContentTemplate; });
    return property;
}

const TemplatePartKey& TabControl::SelectedContentHostPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ContentPresenter>("PART_SelectedContentHost", false);
    return key;
}

DataTemplateRef TabControl::GetContentTemplate() const { return GetValue<DataTemplateRef>(ContentTemplateProperty()); }

void TabControl::SetContentTemplate(DataTemplateRef value) { SetValue(ContentTemplateProperty(), std::move(value)); }

Control::ControlThemeKey TabControl::GetStyleKey() const { return ControlThemeKey::ForType(typeid(TabControl)); }

std::shared_ptr<AutomationPeer> TabControl::OnCreateAutomationPeer()
{
    return CreateSelectingAutomationPeer(*this, AutomationControlType::Tab, "TabControl");
}

// ---- Containers ----

bool TabControl::GetContainerTypeForItem(const ContentValue& item, std::uint64_t, ContainerPolicy& policy)
{
    // An item without an element gives a null cast and so gets a generated tab. So does a plain
    // TabStripItem, since only a TabItem counts as its own container here.
    if (dynamic_cast<TabItem*>(item.GetElement().get()) != nullptr) {
        policy = ContainerPolicy {};
        return false;
    }
    policy = ContainerPolicy { &typeid(TabItem), 0 };
    return true;
}

std::shared_ptr<Control> TabControl::CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&)
{
    // Going through the virtual CreateTabItem lets a derived class change the tab's type without
    // repeating the container logic.
    return CreateTabItem();
}

std::shared_ptr<TabItem> TabControl::CreateTabItem() { return std::make_shared<TabItem>(); }

// A data item is both the tab's header and its page.
void TabControl::PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index)
{
    auto* tab = dynamic_cast<TabItem*>(&container);
    // A tab that is its own item keeps the header and content it was given; setting the item as
    // content would put the tab inside itself.
    if (tab == nullptr || item.GetElement().get() == tab)
        return;
    // The strip gives the header and its template.
    TabStrip::PrepareContainerForItem(container, item, index);
    static_cast<IContentControl&>(*tab).SetContent(ContentValue(item));
}

void TabControl::OnContainerPrepared(Control& container, const ContentValue& item, std::uint64_t index)
{
    TabStrip::OnContainerPrepared(container, item, index);
    // The comparison is signed, so a selected index of -1 matches no container. When the selected
    // tab's container arrives after the selection, this refresh replaces the raw item with the
    // tab's own content and subscribes to it.
    if (static_cast<std::int64_t>(index) == GetSelectedIndex())
        UpdateSelectedContent();
}

// ---- Selected content ----

void TabControl::UpdateSelectedContent()
{
    // Dropping the old subscriptions first means a tab that has lost the selection can no longer
    // trigger a refresh. With no valid selection the content ends up empty and the template is the
    // control's own.
    m_selectedContentSubscription.Reset();
    m_selectedContentTemplateSubscription.Reset();

    ContentValue content;
    DataTemplateRef contentTemplate = GetContentTemplate();
    std::shared_ptr<TabItem> selectedTab;
    const std::int32_t selected = GetSelectedIndex();
    if (IsValidIndex(selected)) {
        const auto index = static_cast<std::uint64_t>(selected);
        // Null both when no container exists yet and when the container is not a TabItem; the item
        // itself then decides.
        selectedTab = std::dynamic_pointer_cast<TabItem>(ContainerFromIndex(index));
        ContentValue item;
        if (selectedTab == nullptr) {
            item = GetItemsView().GetAt(index);
            // A tab given as an item is its own container even before the
            // strip realises it: its page, never the tab itself, goes to
            // the host, which would otherwise take the tab as its child.
            selectedTab = std::dynamic_pointer_cast<TabItem>(item.GetElement());
        }
        if (selectedTab != nullptr) {
            content = selectedTab->GetContent();
            // The tab's own template wins and an empty one counts as unset: with A on the control
            // and B on the tab, B is used, and with nothing on the tab, A is.
            if (DataTemplateRef own = selectedTab->GetContentTemplate(); !(own == DataTemplateRef {}))
                contentTemplate = std::move(own);
            const auto refresh = [this](const PropertyChangedEventArgs&) { UpdateSelectedContent(); };
            m_selectedContentSubscription = selectedTab->SubscribePropertyChanged(ContentControl::ContentProperty(), refresh);
            m_selectedContentTemplateSubscription
                = selectedTab->SubscribePropertyChanged(ContentControl::ContentTemplateProperty(), refresh);
        } else {
            // A data item whose tab is not realised yet serves as the page itself, which matches
            // the content its generated tab will be given.
            content = std::move(item);
        }
    }

    // The fields change before the host is filled and before any notification, so handlers that
    // call the getters already see the new values. The old ones are kept for the comparison and
    // the event arguments.
    ContentValue previousContent = std::exchange(m_selectedContent, content);
    DataTemplateRef previousTemplate = std::exchange(m_selectedContentTemplate, contentTemplate);

    if (m_contentHost != nullptr) {
        // Parent and template are set before the content, so that the page is built under the
        // right tab and with the right template from the start.
        m_contentHost->SetLogicalParentOverride(selectedTab.get());
        m_contentHost->SetContentTemplate(DataTemplateRef(contentTemplate));
        m_contentHost->SetContent(ContentValue(content));
    }

    // Each notification is guarded separately: if a handler of the first throws, the second still
    // goes out, and the first exception is rethrown at the end. A value that compares equal raises
    // nothing.
    std::exception_ptr failure;
    if (!(previousContent == m_selectedContent)) {
        Internal::CollectFirstException(failure, [&] {
            RaiseDirectPropertyChanged(SelectedContentProperty(), ValueBox::Box(std::move(previousContent)),
                ValueBox::Box(ContentValue(m_selectedContent)));
        });
    }
    if (!(previousTemplate == m_selectedContentTemplate)) {
        Internal::CollectFirstException(failure, [&] {
            RaiseDirectPropertyChanged(SelectedContentTemplateProperty(), ValueBox::Box(std::move(previousTemplate)),
                ValueBox::Box(DataTemplateRef(m_selectedContentTemplate)));
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TabControl::OnSelectedItemRefreshed()
{
    TabStrip::OnSelectedItemRefreshed();
    // Goes to the host directly, because the selected content is still the same item and only its
    // presentation has to be rebuilt.
    if (m_contentHost != nullptr)
        static_cast<IContentControl&>(*m_contentHost).RefreshPresenter();
}

// ---- Template ----

bool TabControl::RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter)
{
    const std::shared_ptr<NameScope> scope = GetTemplateNameScope();
    if (scope == nullptr || presenter == nullptr)
        return false;
    // Identity is compared, not just the type, so a presenter elsewhere in the template, or one
    // from another template, is turned down with false.
    if (TemplatePartKey::Find<ContentPresenter>(SelectedContentHostPartKey(), *scope) != presenter)
        return false;
    m_contentHost = presenter;
    return true;
}

void TabControl::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    TabStrip::OnApplyTemplate(args);
    if (const std::shared_ptr<NameScope> scope = args.GetNameScope())
        m_contentHost = TemplatePartKey::Find<ContentPresenter>(SelectedContentHostPartKey(), *scope);
    // Runs even when the selection did not change, since a newly found host is still empty.
    UpdateSelectedContent();
}

void TabControl::OnTemplateChanging()
{
    // Released before the base tears the template down, so a refresh during that step cannot write
    // to the outgoing host.
    m_contentHost.reset();
    TabStrip::OnTemplateChanging();
}

void TabControl::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    TabStrip::VisitTemplatePartNames(visitor);
    visitor(SelectedContentHostPartKey());
}

// ---- Changes ----

void TabControl::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    TabStrip::OnPropertyChanged(args);
    // Properties are compared by address, which works because each accessor returns one static
    // instance.
    if (args.property == &SelectedIndexProperty() || args.property == &ContentTemplateProperty())
        UpdateSelectedContent();
}

void TabControl::OnItemsViewChanged()
{
    TabStrip::OnItemsViewChanged();
    // The selected index can stay the same while another item moves in behind it, in which case no
    // index change would trigger the refresh.
    UpdateSelectedContent();
}

} // namespace Tovalin
