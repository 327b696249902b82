/*
 * Implements a selecting list control whose pane is drawn by a SplitView taken from its template.
 * The open state and the two pane lengths are styled properties held on this control under the
 * split view's own property keys. When a template is applied, and again when one of the three
 * changes, UpdateSplitView copies them down to the split view; the copy goes that way alone. Items
 * are shown through the three container overrides: one decides whether an item needs a
 * NavigationViewItem, one makes it and one fills it.
 */
#include "tovalin/library/content/NavigationView.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/content/NavigationViewItem.h"
#include "tovalin/library/content/SplitView.h"
#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <utility>

namespace Tovalin {

namespace {

constexpr PropertyFlags NavigationViewMeasureFlags { .AffectsMeasure = true };

} // namespace

NavigationView::NavigationView() = default;

// Detaching here, while the object is still a NavigationView, lets virtual calls made on the way
// reach this class's overrides; from a base destructor they no longer would.
NavigationView::~NavigationView() { DetachTemplate(); }

const StyledProperty<std::string>& NavigationView::PaneTitleProperty()
{
    // The function-local static registers the property once, on the first call, and hands out that
    // same object afterwards, so a property can be recognised by its address.
    static const auto& property = *StyledProperty<std::string>::Register<NavigationView>(
        "PaneTitle", StyledPropertyMetadata<std::string>(std::string {}, NavigationViewMeasureFlags));
    return property;
}

const StyledProperty<ContentValue>& NavigationView::PaneFooterProperty()
{
    static const auto& property = *StyledProperty<ContentValue>::Register<NavigationView>(
        "PaneFooter", StyledPropertyMetadata<ContentValue>(ContentValue {}, NavigationViewMeasureFlags));
    return property;
}

const StyledProperty<ContentValue>& NavigationView::ContentProperty()
{
    static const auto& property = *StyledProperty<ContentValue>::Register<NavigationView>(
        "Content", StyledPropertyMetadata<ContentValue>(ContentValue {}, NavigationViewMeasureFlags));
    return property;
}

const StyledProperty<DataTemplateRef>& NavigationView::ContentTemplateProperty()
{
    static const auto& property = *StyledProperty<DataTemplateRef>::Register<NavigationView>(
        "ContentTemplate", StyledPropertyMetadata<DataTemplateRef>(DataTemplateRef {}, NavigationViewMeasureFlags));
    return property;
}

const TemplatePartKey& NavigationView::SplitViewPart()
{
    static const TemplatePartKey key = TemplatePartKey::Make<SplitView>("PART_SplitView", true);
    return key;
}

const TemplatePartKey& NavigationView::PaneToggleButtonPart()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_PaneToggleButton", false);
    return key;
}

const TemplatePartKey& NavigationView::BackButtonPart()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_BackButton", false);
    return key;
}

const TemplatePartKey& NavigationView::ContentPresenterPart()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ContentPresenter>("PART_ContentPresenter", true);
    return key;
}

const TemplatePartKey& NavigationView::PaneFooterPresenterPart()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ContentPresenter>("PART_PaneFooterPresenter", false);
    return key;
}

std::string NavigationView::GetPaneTitle() const { return GetValue<std::string>(PaneTitleProperty()); }
void NavigationView::SetPaneTitle(std::string value) { SetValue(PaneTitleProperty(), std::move(value)); }
ContentValue NavigationView::GetPaneFooter() const { return GetValue<ContentValue>(PaneFooterProperty()); }
void NavigationView::SetPaneFooter(ContentValue value) { SetValue(PaneFooterProperty(), std::move(value)); }
ContentValue NavigationView::GetContent() const { return GetValue<ContentValue>(ContentProperty()); }
void NavigationView::SetContent(ContentValue value) { SetValue(ContentProperty(), std::move(value)); }
DataTemplateRef NavigationView::GetContentTemplate() const { return GetValue<DataTemplateRef>(ContentTemplateProperty()); }
void NavigationView::SetContentTemplate(DataTemplateRef value) { SetValue(ContentTemplateProperty(), std::move(value)); }
// Reads the split view's property key on this control, not on the split view in the template, so
// it works before a template exists. With nothing set it gives true, from the owner entry for this
// class, where a plain SplitView gives false.
bool NavigationView::GetIsPaneOpen() const { return GetValue<bool>(SplitView::IsPaneOpenProperty()); }
void NavigationView::SetIsPaneOpen(bool value) { SetValue(SplitView::IsPaneOpenProperty(), value); }
double NavigationView::GetCompactPaneLength() const { return GetValue<double>(SplitView::CompactPaneLengthProperty()); }
double NavigationView::GetOpenPaneLength() const { return GetValue<double>(SplitView::OpenPaneLengthProperty()); }

void NavigationView::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    HeaderedSelectingItemsControl::VisitTemplatePartNames(visitor);
    visitor(SplitViewPart().CheckedByControl());
    visitor(PaneToggleButtonPart().CheckedByControl());
    visitor(BackButtonPart().CheckedByControl());
    visitor(ContentPresenterPart().CheckedByControl());
    visitor(PaneFooterPresenterPart().CheckedByControl());
}

// The buttons and the footer presenter may be missing or of another type;
// the pane and the content host may not.
void NavigationView::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    HeaderedSelectingItemsControl::OnApplyTemplate(args);
    // Held weakly, so this control does not keep the split view of a discarded template alive.
    m_splitView = GetTemplatePart<SplitView>(args, SplitViewPart());
    // The returned presenter is not kept; the call is made for the check on the required content
    // host.
    GetTemplatePart<ContentPresenter>(args, ContentPresenterPart());
    // Changes made before this point found no split view and were skipped, and a new one starts
    // closed and in Overlay mode, so the state is pushed at once.
    UpdateSplitView();
}

void NavigationView::OnTemplateChanging()
{
    // Cleared before the base class step, so a property change raised during it finds no split
    // view and UpdateSplitView returns without touching the outgoing template.
    m_splitView.reset();
    HeaderedSelectingItemsControl::OnTemplateChanging();
}

void NavigationView::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    HeaderedSelectingItemsControl::OnPropertyChanged(args);
    if (args.property == &SplitView::IsPaneOpenProperty() || args.property == &SplitView::CompactPaneLengthProperty()
        || args.property == &SplitView::OpenPaneLengthProperty())
        UpdateSplitView();
}

// The pane lies beside the content rather than over it, open as this
// control says.
void NavigationView::UpdateSplitView()
{
    // The strong pointer keeps the split view alive through the four writes below, whose handlers
    // may replace the template.
    const std::shared_ptr<SplitView> split = m_splitView.lock();
    if (split == nullptr)
        return;
    // Mode comes first and the open state last. Opening while still in the default Overlay mode
    // would show the dismiss layer and could pull focus into the pane. Once Inline is set, opening
    // with a length of 320 just gives a 320 wide pane and a 320 content margin.
    split->SetDisplayMode(SplitViewDisplayMode::Inline);
    split->SetCompactPaneLength(GetCompactPaneLength());
    split->SetOpenPaneLength(GetOpenPaneLength());
    split->SetIsPaneOpen(GetIsPaneOpen());
}

// Names this class, not the dynamic type, so a derived class keeps this theme key unless it
// overrides the method.
Control::ControlThemeKey NavigationView::GetStyleKey() const { return ControlThemeKey::ForType(typeid(NavigationView)); }

// An item that is already a navigation item is its own container.
bool NavigationView::GetContainerTypeForItem(const ContentValue& item, std::uint64_t, ContainerPolicy& policy)
{
    // An item without an element yields a null pointer, the cast of which is null too, so it takes
    // the path below and gets a container.
    if (dynamic_cast<NavigationViewItem*>(item.GetElement().get()) != nullptr) {
        policy = ContainerPolicy {};
        return false;
    }
    policy = ContainerPolicy { &typeid(NavigationViewItem), 0 };
    return true;
}

std::shared_ptr<Control> NavigationView::CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&)
{
    // Has to match the type named in the policy above. The item is ignored here, as
    // PrepareContainerForItem puts it in.
    return std::make_shared<NavigationViewItem>();
}

void NavigationView::PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t)
{
    auto* navigationItem = dynamic_cast<NavigationViewItem*>(&container);
    // An item serving as its own container must not become its own content, which would make it
    // its own child.
    if (navigationItem == nullptr || item.GetElement().get() == navigationItem)
        return;
    ContentValue content = item;
    static_cast<IContentControl&>(*navigationItem).SetContent(std::move(content));
}

} // namespace Tovalin
