/*
 * Presents one automation peer to UI Automation clients as a COM element with properties,
 * patterns, neighbours and events. Requests that need the peer are written as bodies taking it;
 * InvokeWithPeer passes such a body to the context, which runs it on the window's UI thread, and
 * peers found there go out as nodes through ProviderForPeer. Events go the other way: the
 * constructor subscribes to the peer, and the handlers translate its changes and raise them. The
 * node's mutex guards its links to context, peer and subscriptions, which Disconnect cuts for
 * good.
 */
#include "tovalin/uiautomation/AutomationNode.h"

#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/ControlReference.h"
#include "tovalin/automation/IAutomationRootProvider.h"
#include "tovalin/automation/IExpandCollapseProvider.h"
#include "tovalin/automation/IGridItemProvider.h"
#include "tovalin/automation/IGridProvider.h"
#include "tovalin/automation/IInvokeProvider.h"
#include "tovalin/automation/IRangeValueProvider.h"
#include "tovalin/automation/IScrollProvider.h"
#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/automation/ISelectionProvider.h"
#include "tovalin/automation/ITableItemProvider.h"
#include "tovalin/automation/ITableProvider.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/automation/IValueProvider.h"
#include "tovalin/automation/IVirtualizedItemProvider.h"
#include "tovalin/controls/Control.h"
#include "tovalin/uiautomation/AutomationContext.h"
#include "tovalin/uiautomation/AutomationResults.h"
#include "tovalin/uiautomation/AutomationText.h"
#include "tovalin/platform/win32/compat/Locale.h"
#include "tovalin/platform/win32/compat/ProcessApi.h"
#include "tovalin/platform/win32/compat/SystemInfo.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tovalin::Platform::Win32 {

namespace {

std::atomic<std::uint32_t> g_nextAutomationNodeId{1};

constexpr const char* FrameworkId = "Tovalin";
constexpr const char* AnnouncementActivityId = "Tovalin.AccessibilityAnnouncement";

// Looks the type up by its numeric value, so the table must keep the order of
// AutomationControlType: value 1 gives Button, and 34, the last of the 35 entries, gives Custom.
// Negative values and those from 35 up give Custom as well.
CONTROLTYPEID UiaControlTypeOf(AutomationControlType type)
{
    static constexpr CONTROLTYPEID ByType[] = {
        UIA_GroupControlTypeId, UIA_ButtonControlTypeId, UIA_CheckBoxControlTypeId, UIA_ComboBoxControlTypeId,
        UIA_ListItemControlTypeId, UIA_RadioButtonControlTypeId, UIA_TextControlTypeId, UIA_EditControlTypeId,
        UIA_GroupControlTypeId, UIA_ListControlTypeId, UIA_ListItemControlTypeId, UIA_DataGridControlTypeId,
        UIA_DataItemControlTypeId, UIA_DataItemControlTypeId, UIA_HeaderControlTypeId, UIA_HeaderItemControlTypeId,
        UIA_TreeControlTypeId, UIA_TreeItemControlTypeId, UIA_MenuControlTypeId, UIA_MenuBarControlTypeId,
        UIA_MenuItemControlTypeId, UIA_TabControlTypeId, UIA_TabItemControlTypeId, UIA_ProgressBarControlTypeId,
        UIA_ScrollBarControlTypeId, UIA_SliderControlTypeId, UIA_CheckBoxControlTypeId, UIA_ImageControlTypeId,
        UIA_WindowControlTypeId, UIA_PaneControlTypeId, UIA_GroupControlTypeId, UIA_SeparatorControlTypeId,
        UIA_ToolBarControlTypeId, UIA_StatusBarControlTypeId, UIA_CustomControlTypeId,
    };
    const auto index = static_cast<std::int32_t>(type);
    if (index < 0 || index >= static_cast<std::int32_t>(std::size(ByType)))
        return UIA_CustomControlTypeId;
    return ByType[index];
}

int UiaLandmarkOf(std::optional<AutomationLandmarkType> landmark)
{
    if (!landmark.has_value())
        return 0;
    switch (*landmark) {
    case AutomationLandmarkType::Form:
        return UIA_FormLandmarkTypeId;
    case AutomationLandmarkType::Main:
        return UIA_MainLandmarkTypeId;
    case AutomationLandmarkType::Navigation:
        return UIA_NavigationLandmarkTypeId;
    case AutomationLandmarkType::Search:
        return UIA_SearchLandmarkTypeId;
    default:
        return UIA_CustomLandmarkTypeId;
    }
}

// UI Automation numbers its heading levels consecutively after HeadingLevel_None, so level 3
// becomes HeadingLevel_None + 3, which is HeadingLevel3. Levels outside 1 to 9, such as 0 or 10,
// count as no heading.
int UiaHeadingLevelOf(int level)
{
    return level >= 1 && level <= 9 ? HeadingLevel_None + level : HeadingLevel_None;
}

// Polite and Assertive are passed on by number, which relies on the framework enum sharing its
// values with UI Automation; any other value counts as off, which is 0.
int UiaLiveSettingOf(AutomationLiveSetting setting)
{
    return setting == AutomationLiveSetting::Polite || setting == AutomationLiveSetting::Assertive
        ? static_cast<int>(setting)
        : 0;
}

// The UI Automation property a peer's property change is raised as; 0 for none.
PROPERTYID UiaPropertyOf(AutomationPropertyId property)
{
    // Indexed by the numeric value of AutomationPropertyId, so both must keep one order: value 0
    // gives the accelerator key and 18 the name. The two 0 entries, at 30 and 31, hold their
    // places; leaving them out would shift every later property by two.
    static constexpr PROPERTYID ById[] = {
        UIA_AcceleratorKeyPropertyId, UIA_AccessKeyPropertyId, UIA_AutomationIdPropertyId,
        UIA_BoundingRectanglePropertyId, UIA_ClassNamePropertyId, UIA_ControlTypePropertyId,
        UIA_HasKeyboardFocusPropertyId, UIA_HelpTextPropertyId, UIA_IsContentElementPropertyId,
        UIA_IsControlElementPropertyId, UIA_IsEnabledPropertyId, UIA_IsKeyboardFocusablePropertyId,
        UIA_IsOffscreenPropertyId, UIA_IsPasswordPropertyId, UIA_ItemStatusPropertyId, UIA_ItemTypePropertyId,
        UIA_LabeledByPropertyId, UIA_LandmarkTypePropertyId, UIA_NamePropertyId, UIA_LiveSettingPropertyId,
        UIA_HeadingLevelPropertyId, UIA_ExpandCollapseExpandCollapseStatePropertyId,
        UIA_RangeValueIsReadOnlyPropertyId, UIA_RangeValueMinimumPropertyId, UIA_RangeValueMaximumPropertyId,
        UIA_RangeValueValuePropertyId, UIA_RangeValueSmallChangePropertyId, UIA_RangeValueLargeChangePropertyId,
        UIA_SelectionCanSelectMultiplePropertyId, UIA_SelectionIsSelectionRequiredPropertyId, 0, 0,
        UIA_SelectionItemIsSelectedPropertyId, UIA_ToggleToggleStatePropertyId, UIA_ValueIsReadOnlyPropertyId,
        UIA_ValueValuePropertyId, UIA_ScrollHorizontallyScrollablePropertyId,
        UIA_ScrollHorizontalScrollPercentPropertyId, UIA_ScrollHorizontalViewSizePropertyId,
        UIA_ScrollVerticallyScrollablePropertyId, UIA_ScrollVerticalScrollPercentPropertyId,
        UIA_ScrollVerticalViewSizePropertyId,
    };
    const auto index = static_cast<std::int32_t>(property);
    if (index < 0 || index >= static_cast<std::int32_t>(std::size(ById)))
        return 0;
    return ById[index];
}

// Each UI Automation pattern the node serves: the framework pattern that
// makes it available (none: always available), the property that says so,
// and the interface that serves it.
struct UiaPatternEntry {
    PATTERNID pattern;
    // An empty value compares unequal to every AutomationPattern, so a search by this field cannot
    // land on an entry that is always available.
    std::optional<AutomationPattern> framework;
    PROPERTYID availabilityProperty;
    const IID* served;
};

// Searched by three columns: by pattern id when a client asks for a pattern, by availability
// property when it asks whether there is one, and by framework pattern when the peer gains or
// loses it. A row added here also needs its interface in QueryInterface, or the request for the
// pattern ends in E_NOINTERFACE.
constexpr UiaPatternEntry UiaPatterns[] = {
    {UIA_InvokePatternId, AutomationPattern::Invoke, UIA_IsInvokePatternAvailablePropertyId, &IID_IInvokeProvider},
    {UIA_TogglePatternId, AutomationPattern::Toggle, UIA_IsTogglePatternAvailablePropertyId, &IID_IToggleProvider},
    {UIA_ValuePatternId, AutomationPattern::Value, UIA_IsValuePatternAvailablePropertyId, &IID_IValueProvider},
    {UIA_RangeValuePatternId, AutomationPattern::RangeValue, UIA_IsRangeValuePatternAvailablePropertyId,
        &IID_IRangeValueProvider},
    {UIA_ExpandCollapsePatternId, AutomationPattern::ExpandCollapse, UIA_IsExpandCollapsePatternAvailablePropertyId,
        &IID_IExpandCollapseProvider},
    {UIA_SelectionPatternId, AutomationPattern::Selection, UIA_IsSelectionPatternAvailablePropertyId,
        &IID_ISelectionProvider},
    {UIA_SelectionItemPatternId, AutomationPattern::SelectionItem, UIA_IsSelectionItemPatternAvailablePropertyId,
        &IID_ISelectionItemProvider},
    {UIA_ScrollPatternId, AutomationPattern::Scroll, UIA_IsScrollPatternAvailablePropertyId, &IID_IScrollProvider},
    {UIA_TextPatternId, AutomationPattern::Text, UIA_IsTextPatternAvailablePropertyId, &IID_ITextProvider},
    {UIA_GridPatternId, AutomationPattern::Grid, UIA_IsGridPatternAvailablePropertyId, &IID_IGridProvider},
    {UIA_GridItemPatternId, AutomationPattern::GridItem, UIA_IsGridItemPatternAvailablePropertyId,
        &IID_IGridItemProvider},
    {UIA_TablePatternId, AutomationPattern::Table, UIA_IsTablePatternAvailablePropertyId, &IID_ITableProvider},
    {UIA_TableItemPatternId, AutomationPattern::TableItem, UIA_IsTableItemPatternAvailablePropertyId,
        &IID_ITableItemProvider},
    {UIA_VirtualizedItemPatternId, AutomationPattern::VirtualizedItem,
        UIA_IsVirtualizedItemPatternAvailablePropertyId, &IID_IVirtualizedItemProvider},
    // Every peer can be brought into view.
    {UIA_ScrollItemPatternId, std::nullopt, UIA_IsScrollItemPatternAvailablePropertyId, &IID_IScrollItemProvider},
};

// The properties a peer answers itself, by the type of their value.
template <typename Read>
struct UiaPeerProperty {
    PROPERTYID property;
    Read read;
};

constexpr UiaPeerProperty<bool (AutomationPeer::*)() const> UiaFlagProperties[] = {
    {UIA_HasKeyboardFocusPropertyId, &AutomationPeer::HasKeyboardFocus},
    {UIA_IsKeyboardFocusablePropertyId, &AutomationPeer::IsKeyboardFocusable},
    {UIA_IsEnabledPropertyId, &AutomationPeer::IsEnabled},
    {UIA_IsControlElementPropertyId, &AutomationPeer::IsControlElement},
    {UIA_IsContentElementPropertyId, &AutomationPeer::IsContentElement},
    {UIA_IsPasswordPropertyId, &AutomationPeer::IsPassword},
    {UIA_IsOffscreenPropertyId, &AutomationPeer::IsOffscreen},
};

constexpr UiaPeerProperty<std::string (AutomationPeer::*)() const> UiaTextProperties[] = {
    {UIA_NamePropertyId, &AutomationPeer::GetName},
    {UIA_AcceleratorKeyPropertyId, &AutomationPeer::GetAcceleratorKey},
    {UIA_AccessKeyPropertyId, &AutomationPeer::GetAccessKey},
    {UIA_AutomationIdPropertyId, &AutomationPeer::GetAutomationId},
    {UIA_ClassNamePropertyId, &AutomationPeer::GetClassName},
    {UIA_HelpTextPropertyId, &AutomationPeer::GetHelpText},
    {UIA_ItemTypePropertyId, &AutomationPeer::GetItemType},
    {UIA_ItemStatusPropertyId, &AutomationPeer::GetItemStatus},
};

constexpr UiaPeerProperty<int (*)(const AutomationPeer&)> UiaNumberProperties[] = {
    {UIA_ProcessIdPropertyId, [](const AutomationPeer&) { return static_cast<int>(GetCurrentProcessId()); }},
    {UIA_ControlTypePropertyId,
        [](const AutomationPeer& peer) { return static_cast<int>(UiaControlTypeOf(peer.GetAutomationControlType())); }},
    {UIA_CulturePropertyId, [](const AutomationPeer&) { return static_cast<int>(GetThreadLocale()); }},
    {UIA_LiveSettingPropertyId, [](const AutomationPeer& peer) { return UiaLiveSettingOf(peer.GetLiveSetting()); }},
    {UIA_LandmarkTypePropertyId, [](const AutomationPeer& peer) { return UiaLandmarkOf(peer.GetLandmarkType()); }},
    {UIA_HeadingLevelPropertyId, [](const AutomationPeer& peer) { return UiaHeadingLevelOf(peer.GetHeadingLevel()); }},
};

// The first entry whose field holds the key; null when none does.
template <typename Entry, std::size_t Count, typename Field, typename Key>
const Entry* FindUiaEntry(const Entry (&entries)[Count], Field Entry::*field, const Key& key)
{
    for (const Entry& entry : entries) {
        if (entry.*field == key)
            return &entry;
    }
    return nullptr;
}

template <typename Read, std::size_t Count>
const UiaPeerProperty<Read>* FindUiaProperty(const UiaPeerProperty<Read> (&entries)[Count], PROPERTYID property)
{
    return FindUiaEntry(entries, &UiaPeerProperty<Read>::property, property);
}

void SetBool(VARIANT& value, bool flag)
{
    value.vt = VT_BOOL;
    value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetInt(VARIANT& value, int number)
{
    value.vt = VT_I4;
    value.lVal = number;
}

SAFEARRAY* DoubleArray(std::initializer_list<double> numbers)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(numbers.size()));
    if (array == nullptr)
        return nullptr;
    LONG index = 0;
    for (double number : numbers) {
        if (FAILED(SafeArrayPutElement(array, &index, &number))) {
            SafeArrayDestroy(array);
            return nullptr;
        }
        ++index;
    }
    return array;
}

HRESULT SetDoubleArray(VARIANT& value, std::initializer_list<double> numbers)
{
    SAFEARRAY* array = DoubleArray(numbers);
    if (array == nullptr)
        return E_OUTOFMEMORY;
    // Set only once the array exists, so a failure leaves the variant as it was, with nothing to
    // free. From here the variant owns the array.
    value.vt = VT_ARRAY | VT_R8;
    value.parray = array;
    return S_OK;
}

// The leading UiaAppendRuntimeId asks UI Automation to put the host window's own id in front;
// process and node number tell the nodes apart. Node 7 in process 4321 gives {UiaAppendRuntimeId,
// 4321, 7}. GetRuntimeId and the runtime id property both build it here, so their answers agree.
SAFEARRAY* RuntimeIdArray(std::uint32_t nodeId)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 3);
    if (array == nullptr)
        return nullptr;
    const LONG parts[] = {UiaAppendRuntimeId, static_cast<LONG>(GetCurrentProcessId()), static_cast<LONG>(nodeId)};
    for (LONG index = 0; index < 3; ++index) {
        LONG part = parts[index];
        if (FAILED(SafeArrayPutElement(array, &index, &part))) {
            SafeArrayDestroy(array);
            return nullptr;
        }
    }
    return array;
}

BOOL AsBool(bool flag)
{
    return flag ? TRUE : FALSE;
}

::ToggleState UiaToggleStateOf(ToggleState state)
{
    switch (state) {
    case ToggleState::On:
        return ToggleState_On;
    case ToggleState::Indeterminate:
        return ToggleState_Indeterminate;
    default:
        return ToggleState_Off;
    }
}

::ExpandCollapseState UiaExpandCollapseStateOf(ExpandCollapseState state)
{
    // 1, 2 and 3 are Expanded, PartiallyExpanded and LeafNode in UI Automation. 0 is Collapsed,
    // and a number out of range is shown as Collapsed too.
    const auto number = static_cast<std::int32_t>(state);
    return number >= 1 && number <= 3 ? static_cast<::ExpandCollapseState>(number) : ExpandCollapseState_Collapsed;
}

// A mapping and not a cast, since UI Automation counts RowMajor as 0 and ColumnMajor as 1 while
// the framework's int uses 1 and 2. Any other int, 0 included, is Indeterminate.
RowOrColumnMajor UiaRowOrColumnMajorOf(int major)
{
    if (major == 1)
        return RowOrColumnMajor_RowMajor;
    if (major == 2)
        return RowOrColumnMajor_ColumnMajor;
    return RowOrColumnMajor_Indeterminate;
}

// There is no default case: a client can send any number, and one outside the enum falls through
// to the throw, which Scroll turns into an error result.
AutomationScrollAmount FrameworkScrollAmountOf(ScrollAmount amount)
{
    switch (amount) {
    case ScrollAmount_LargeDecrement:
        return AutomationScrollAmount::LargeDecrement;
    case ScrollAmount_SmallDecrement:
        return AutomationScrollAmount::SmallDecrement;
    case ScrollAmount_NoAmount:
        return AutomationScrollAmount::NoAmount;
    case ScrollAmount_LargeIncrement:
        return AutomationScrollAmount::LargeIncrement;
    case ScrollAmount_SmallIncrement:
        return AutomationScrollAmount::SmallIncrement;
    }
    throw std::invalid_argument("Unknown UI Automation scroll amount.");
}

// Found once per process: a core without it drops announcements.
UiaRaiseNotificationEventFunction NotificationFunction()
{
    // Looked up at run time because older Windows releases lack the export. A null, for a missing
    // library or a missing export alike, makes OnPeerAnnouncement return without raising.
    static const UiaRaiseNotificationEventFunction function = [] {
        const HMODULE core = GetModuleHandleW(u"UIAutomationCore.dll");
        if (core == nullptr)
            return UiaRaiseNotificationEventFunction(nullptr);
        return reinterpret_cast<UiaRaiseNotificationEventFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(core, "UiaRaiseNotificationEvent")));
    }();
    return function;
}

} // namespace

// Needs a non-null peer, as it subscribes to it at once. The lambdas hold a bare `this` and take
// no reference, since a counted one would let the subscriptions keep their own node alive. Release
// and the context's Shutdown therefore both go through Disconnect, which drops the subscriptions.
AutomationNode::AutomationNode(
    std::weak_ptr<AutomationContext> context, std::shared_ptr<AutomationPeer> peer, bool isRoot)
    : m_nodeId(g_nextAutomationNodeId.fetch_add(1, std::memory_order_relaxed))
    , m_isRoot(isRoot)
    , m_context(std::move(context))
    , m_peer(std::move(peer))
    , m_valueProvider(*this)
    , m_rangeValueProvider(*this)
    , m_textPatternProvider(*this)
{
    // The handlers run on the UI thread while the node is subscribed, which
    // ends before its last reference goes.
    m_subscriptions.reserve(5);
    m_subscriptions.push_back(m_peer->SubscribeStructureChanged([this] { OnPeerStructureChanged(); }));
    m_subscriptions.push_back(m_peer->SubscribePropertyChanged(
        [this](const AutomationPropertyChangedEventArgs& args) { OnPeerPropertyChanged(args); }));
    m_subscriptions.push_back(m_peer->SubscribeAnnouncement(
        [this](const AccessibilityAnnouncementEventArgs& args) { OnPeerAnnouncement(args); }));
    m_subscriptions.push_back(m_peer->SubscribePatternChanged(
        [this](const AutomationPatternChangedEventArgs& args) { OnPeerPatternChanged(args); }));
    // One listener on the root is enough, as the event names the peer that gained the focus. A
    // root peer that does not implement IAutomationRootProvider goes without it. With the four
    // above this makes the five that were reserved.
    if (m_isRoot) {
        if (auto* root = dynamic_cast<IAutomationRootProvider*>(m_peer.get())) {
            m_subscriptions.push_back(root->SubscribeFocusChanged(
                [this](std::shared_ptr<AutomationPeer>, std::shared_ptr<AutomationPeer> focused) {
                    OnRootFocusChanged(focused);
                }));
        }
    }
}

AutomationNode::~AutomationNode() = default;

// The shared pointer is copied under the lock, so a peer in use stays alive even if Disconnect
// runs on another thread meanwhile. Null after Disconnect.
std::shared_ptr<AutomationPeer> AutomationNode::GetPeer() const
{
    const std::lock_guard lock(m_mutex);
    return m_peer;
}

// Clients may go on holding a disconnected node; requests that need its context or peer then
// answer UIA_E_ELEMENTNOTAVAILABLE. This may run twice, once from Shutdown and again from the last
// Release, and the second run finds everything empty.
void AutomationNode::Disconnect() noexcept
{
    std::vector<Subscription> subscriptions;
    std::shared_ptr<AutomationPeer> peer;
    {
        const std::lock_guard lock(m_mutex);
        subscriptions = std::move(m_subscriptions);
        m_subscriptions.clear();
        peer = std::move(m_peer);
        m_context.reset();
    }
    // Ends the subscriptions after the lock is freed, because a handler may be waiting for the
    // same mutex, and while the local `peer` still keeps the peer alive.
    subscriptions.clear();
}

// Answers for the pattern interfaces whether or not the peer has the pattern; PatternProvider does
// that check. IUnknown gives the same pointer on every request, since COM tells objects apart by
// it. The fragment root interface is kept to the root node. Value, range value and text answer
// with member objects, which live inside the node, so one count on the node covers them too.
HRESULT AutomationNode::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IRawElementProviderSimple)
        *object = static_cast<IRawElementProviderSimple*>(this);
    else if (riid == IID_IRawElementProviderFragment)
        *object = static_cast<IRawElementProviderFragment*>(this);
    else if (riid == IID_IRawElementProviderFragmentRoot && m_isRoot)
        *object = static_cast<IRawElementProviderFragmentRoot*>(this);
    else if (riid == IID_IInvokeProvider)
        *object = static_cast<::IInvokeProvider*>(this);
    else if (riid == IID_IToggleProvider)
        *object = static_cast<::IToggleProvider*>(this);
    else if (riid == IID_IExpandCollapseProvider)
        *object = static_cast<::IExpandCollapseProvider*>(this);
    else if (riid == IID_ISelectionProvider)
        *object = static_cast<::ISelectionProvider*>(this);
    else if (riid == IID_ISelectionItemProvider)
        *object = static_cast<::ISelectionItemProvider*>(this);
    else if (riid == IID_IScrollProvider)
        *object = static_cast<::IScrollProvider*>(this);
    else if (riid == IID_IScrollItemProvider)
        *object = static_cast<::IScrollItemProvider*>(this);
    else if (riid == IID_IGridProvider)
        *object = static_cast<::IGridProvider*>(this);
    else if (riid == IID_IGridItemProvider)
        *object = static_cast<::IGridItemProvider*>(this);
    else if (riid == IID_ITableProvider)
        *object = static_cast<::ITableProvider*>(this);
    else if (riid == IID_ITableItemProvider)
        *object = static_cast<::ITableItemProvider*>(this);
    else if (riid == IID_IVirtualizedItemProvider)
        *object = static_cast<::IVirtualizedItemProvider*>(this);
    else if (riid == IID_IValueProvider)
        *object = static_cast<::IValueProvider*>(&m_valueProvider);
    else if (riid == IID_IRangeValueProvider)
        *object = static_cast<::IRangeValueProvider*>(&m_rangeValueProvider);
    else if (riid == IID_ITextProvider)
        *object = static_cast<::ITextProvider*>(&m_textPatternProvider);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG AutomationNode::AddRef()
{
    return m_references.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The decrement is acquire-release, so that what other threads did before giving up their
// references is visible to the thread that deletes the node. The answer comes from the local
// `left`, because the node may be gone once the count is down.
ULONG AutomationNode::Release()
{
    const ULONG left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        Disconnect();
        delete this;
    }
    return left;
}

std::shared_ptr<AutomationContext> AutomationNode::GetContext() const
{
    const std::lock_guard lock(m_mutex);
    return m_context.lock();
}

// The lambda uses `this` without a reference of its own. The node passed along as the second
// argument is what the queued call references, so it is still there if this caller times out while
// the body is running.
HRESULT AutomationNode::InvokeWithPeer(std::function<HRESULT(AutomationPeer&)> body, bool* completed)
{
    const std::shared_ptr<AutomationContext> context = GetContext();
    if (!context)
        return UIA_E_ELEMENTNOTAVAILABLE;
    return context->Invoke(
        [this, body = std::move(body)]() -> HRESULT {
            // Fetched when the body runs and not when the call is made: the node may have been
            // disconnected while the message was waiting.
            const std::shared_ptr<AutomationPeer> peer = GetPeer();
            if (!peer)
                return UIA_E_ELEMENTNOTAVAILABLE;
            // Caught here so that the matching error goes back as the function's result. An
            // exception that reached ExecutePendingCall would leave the preset
            // UIA_E_ELEMENTNOTAVAILABLE and lose its cause.
            try {
                return body(*peer);
            } catch (...) {
                return AutomationResultOfCurrentException();
            }
        },
        this, completed);
}

template <typename Body>
HRESULT AutomationNode::MarshalAction(Body body)
{
    int unused = 0;
    return Marshal(&unused, [body](AutomationPeer& peer, int&) mutable { return body(peer); });
}

// Turns a peer into an interface of its node; the caller owns the reference it gets. A null peer
// is a normal answer, such as no parent or no label, and gives S_OK with a null provider. The node
// is made on first use, so nodes exist only for peers that were reached.
HRESULT AutomationNode::ProviderForPeer(const std::shared_ptr<AutomationPeer>& peer, REFIID iid, void** provider)
{
    *provider = nullptr;
    if (!peer)
        return S_OK;
    const std::shared_ptr<AutomationContext> context = GetContext();
    if (!context)
        return UIA_E_ELEMENTNOTAVAILABLE;
    AutomationNode* node = context->GetOrCreateNode(peer);
    if (node == nullptr)
        return UIA_E_ELEMENTNOTAVAILABLE;
    // QueryInterface adds the reference that goes to the caller; the one from GetOrCreateNode is
    // given back whether or not the query succeeded.
    const HRESULT result = node->QueryInterface(iid, provider);
    node->Release();
    return result;
}

// All or nothing: a null peer in the list or any failed conversion destroys the array and gives
// null. An empty list gives an empty array, so an empty selection can be told from a failure.
SAFEARRAY* AutomationNode::ProviderArray(const std::vector<std::shared_ptr<AutomationPeer>>& peers)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(peers.size()));
    if (array == nullptr)
        return nullptr;
    LONG index = 0;
    for (const std::shared_ptr<AutomationPeer>& peer : peers) {
        IUnknown* provider = nullptr;
        HRESULT result = ProviderForPeer(peer, IID_IRawElementProviderSimple, reinterpret_cast<void**>(&provider));
        if (SUCCEEDED(result) && provider == nullptr)
            result = E_FAIL;
        if (SUCCEEDED(result))
            result = SafeArrayPutElement(array, &index, provider);
        // Storing an interface adds a reference of the array's own, so this one is dropped in
        // success and failure alike. SafeArrayDestroy releases those already stored.
        if (provider != nullptr)
            provider->Release();
        if (FAILED(result)) {
            SafeArrayDestroy(array);
            return nullptr;
        }
        ++index;
    }
    return array;
}

// Without the option for COM threading, UI Automation may call the node on threads other than the
// UI thread, which is why requests to the peer are marshalled.
HRESULT AutomationNode::get_ProviderOptions(ProviderOptions* options)
{
    if (options == nullptr)
        return E_POINTER;
    *options = ProviderOptions_ServerSideProvider;
    return S_OK;
}

// Ties the root to its window, so that UI Automation can add what it knows of the window itself.
// Any other node answers S_OK with null, meaning that it has no window of its own. Only the handle
// is needed, so there is no hop to the UI thread.
HRESULT AutomationNode::get_HostRawElementProvider(IRawElementProviderSimple** host)
{
    if (host == nullptr)
        return E_POINTER;
    *host = nullptr;
    if (!m_isRoot)
        return S_OK;
    const std::shared_ptr<AutomationContext> context = GetContext();
    const HWND window = context ? context->GetWindow() : nullptr;
    if (window == nullptr)
        return UIA_E_ELEMENTNOTAVAILABLE;
    return UiaHostProviderFromHwnd(window, host);
}

HRESULT AutomationNode::GetPatternProvider(PATTERNID patternId, IUnknown** pattern)
{
    return Marshal(pattern, [this, patternId](AutomationPeer& peer, IUnknown*& found) {
        return PatternProvider(peer, patternId, found);
    });
}

// An unknown pattern, or one the peer lacks, is S_OK with null, which is how a provider tells UI
// Automation that a pattern is not supported. An entry without a framework pattern skips the peer
// check.
HRESULT AutomationNode::PatternProvider(AutomationPeer& peer, PATTERNID patternId, IUnknown*& pattern)
{
    pattern = nullptr;
    const UiaPatternEntry* entry = FindUiaEntry(UiaPatterns, &UiaPatternEntry::pattern, patternId);
    if (entry == nullptr || (entry->framework && peer.GetPattern(*entry->framework) == nullptr))
        return S_OK;
    return QueryInterface(*entry->served, reinterpret_cast<void**>(&pattern));
}

HRESULT AutomationNode::GetPropertyValue(PROPERTYID propertyId, VARIANT* value)
{
    return Marshal(value, [this, propertyId](AutomationPeer& peer, VARIANT& answer) {
        return PropertyValue(peer, propertyId, answer);
    });
}

// Client device-independent pixels go in and screen pixels come out. ClientToScreenRect throws
// when the window is gone; the exception is left for the marshalling code to turn into a result.
HRESULT AutomationNode::ScreenRectangle(AutomationPeer& peer, UiaRect& rectangle)
{
    const std::shared_ptr<AutomationContext> context = GetContext();
    if (!context)
        return UIA_E_ELEMENTNOTAVAILABLE;
    const Rect screen = context->ClientToScreenRect(peer.GetBoundingRectangle());
    rectangle = UiaRect{screen.x, screen.y, screen.width, screen.height};
    return S_OK;
}

// Tries the shared tables first; the switch handles what needs the node's id, a window, another
// element or an array. An id found in neither place goes to SetNotSupported and not to an error,
// so a client may probe for properties freely.
HRESULT AutomationNode::PropertyValue(AutomationPeer& peer, PROPERTYID propertyId, VARIANT& value)
{
    if (const auto* entry = FindUiaEntry(UiaPatterns, &UiaPatternEntry::availabilityProperty, propertyId)) {
        SetBool(value, !entry->framework || peer.GetPattern(*entry->framework) != nullptr);
        return S_OK;
    }
    if (const auto* entry = FindUiaProperty(UiaFlagProperties, propertyId)) {
        SetBool(value, (peer.*entry->read)());
        return S_OK;
    }
    if (const auto* entry = FindUiaProperty(UiaTextProperties, propertyId))
        return StringToBstrVariant((peer.*entry->read)(), &value);
    if (const auto* entry = FindUiaProperty(UiaNumberProperties, propertyId)) {
        SetInt(value, entry->read(peer));
        return S_OK;
    }
    switch (propertyId) {
    case UIA_RuntimeIdPropertyId: {
        SAFEARRAY* array = RuntimeIdArray(m_nodeId);
        if (array == nullptr)
            return E_OUTOFMEMORY;
        value.vt = VT_ARRAY | VT_I4;
        value.parray = array;
        return S_OK;
    }
    case UIA_BoundingRectanglePropertyId: {
        UiaRect rectangle{};
        const HRESULT result = ScreenRectangle(peer, rectangle);
        if (FAILED(result))
            return result;
        return SetDoubleArray(value, {rectangle.left, rectangle.top, rectangle.width, rectangle.height});
    }
    case UIA_ClickablePointPropertyId: {
        UiaRect rectangle{};
        const HRESULT result = ScreenRectangle(peer, rectangle);
        if (FAILED(result))
            return result;
        // The negated comparisons also turn away NaN sizes, which a test for `<= 0` would let
        // through. Otherwise the point is the centre: left 100, top 50, width 80 and height 20
        // give (140, 60).
        if (peer.IsOffscreen() || !(rectangle.width > 0) || !(rectangle.height > 0))
            return SetNotSupported(value);
        return SetDoubleArray(
            value, {rectangle.left + rectangle.width / 2, rectangle.top + rectangle.height / 2});
    }
    case UIA_LabeledByPropertyId: {
        IUnknown* label = nullptr;
        const HRESULT result
            = ProviderForPeer(peer.GetLabeledBy(), IID_IRawElementProviderSimple, reinterpret_cast<void**>(&label));
        if (FAILED(result))
            return result;
        // With no label the variant is left alone and the answer is still S_OK. Otherwise the
        // variant takes over the reference from ProviderForPeer, so it is not released here.
        if (label != nullptr) {
            value.vt = VT_UNKNOWN;
            value.punkVal = label;
        }
        return S_OK;
    }
    case UIA_NativeWindowHandlePropertyId: {
        const std::shared_ptr<AutomationContext> context = GetContext();
        // Only the root stands for a window; other nodes, and a root whose window is gone, answer
        // 0. Windows keeps handles within 32 bits even in 64-bit processes, so the cast to int
        // loses nothing.
        const HWND window = m_isRoot && context ? context->GetWindow() : nullptr;
        SetInt(value, static_cast<int>(reinterpret_cast<LONG_PTR>(window)));
        return S_OK;
    }
    case UIA_FrameworkIdPropertyId:
        return StringToBstrVariant(FrameworkId, &value);
    case UIA_LocalizedLandmarkTypePropertyId:
        return StringToBstrVariant(AutomationProperties::LandmarkTypeString(peer.GetLandmarkType()), &value);
    default:
        return SetNotSupported(value);
    }
}

HRESULT AutomationNode::Navigate(NavigateDirection direction, IRawElementProviderFragment** element)
{
    return Marshal(element, [this, direction](AutomationPeer& peer, IRawElementProviderFragment*& found) {
        return Neighbour(peer, direction, found);
    });
}

// Reads the peer tree afresh on each call. No neighbour, an unknown direction or a sibling request
// without a parent leaves `found` null, which ProviderForPeer answers as S_OK with a null element.
HRESULT AutomationNode::Neighbour(
    AutomationPeer& peer, NavigateDirection direction, IRawElementProviderFragment*& element)
{
    std::shared_ptr<AutomationPeer> found;
    switch (direction) {
    case NavigateDirection_Parent:
        found = peer.GetParent();
        break;
    case NavigateDirection_FirstChild:
    case NavigateDirection_LastChild: {
        const auto children = peer.GetChildren();
        if (!children.empty())
            found = direction == NavigateDirection_FirstChild ? children.front() : children.back();
        break;
    }
    case NavigateDirection_NextSibling:
    case NavigateDirection_PreviousSibling: {
        const std::shared_ptr<AutomationPeer> parent = peer.GetParent();
        if (!parent)
            break;
        // The position is found by comparing addresses among the parent's children. With children
        // A, B and C, next from B is C and previous is A, while next from C finds nothing. A peer
        // that its parent does not list has no siblings.
        const auto siblings = parent->GetChildren();
        for (std::size_t index = 0; index < siblings.size(); ++index) {
            if (siblings[index].get() != &peer)
                continue;
            if (direction == NavigateDirection_NextSibling && index + 1 < siblings.size())
                found = siblings[index + 1];
            else if (direction == NavigateDirection_PreviousSibling && index > 0)
                found = siblings[index - 1];
            break;
        }
        break;
    }
    default:
        break;
    }
    return ProviderForPeer(found, IID_IRawElementProviderFragment, reinterpret_cast<void**>(&element));
}

// Needs neither peer nor context: the node number is set in the constructor, so the id is answered
// on the calling thread and stays the same after Disconnect.
HRESULT AutomationNode::GetRuntimeId(SAFEARRAY** runtimeId)
{
    if (runtimeId == nullptr)
        return E_POINTER;
    *runtimeId = RuntimeIdArray(m_nodeId);
    return *runtimeId == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT AutomationNode::get_BoundingRectangle(UiaRect* rectangle)
{
    return Marshal(rectangle, [this](AutomationPeer& peer, UiaRect& screen) { return ScreenRectangle(peer, screen); });
}

HRESULT AutomationNode::GetEmbeddedFragmentRoots(SAFEARRAY** roots)
{
    if (roots == nullptr)
        return E_POINTER;
    *roots = nullptr;
    return S_OK;
}

HRESULT AutomationNode::SetFocus()
{
    return MarshalAction([](AutomationPeer& peer) {
        peer.SetFocus();
        return S_OK;
    });
}

// Makes the root's node if there is none yet, since a client may come in through an inner element.
// The query finds the interface because GetOrCreateNode marks the node of the context's root peer
// as root.
HRESULT AutomationNode::get_FragmentRoot(IRawElementProviderFragmentRoot** root)
{
    if (root == nullptr)
        return E_POINTER;
    *root = nullptr;
    const std::shared_ptr<AutomationContext> context = GetContext();
    if (!context)
        return UIA_E_ELEMENTNOTAVAILABLE;
    AutomationNode* node = context->GetOrCreateRootNode();
    if (node == nullptr)
        return UIA_E_ELEMENTNOTAVAILABLE;
    const HRESULT result = node->QueryInterface(IID_IRawElementProviderFragmentRoot, reinterpret_cast<void**>(root));
    node->Release();
    return result;
}

HRESULT AutomationNode::ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** element)
{
    if (element == nullptr)
        return E_POINTER;
    *element = nullptr;
    if (!m_isRoot)
        return UIA_E_NOTSUPPORTED;
    return Marshal(element, [this, x, y](AutomationPeer& peer, IRawElementProviderFragment*& found) {
        auto* root = dynamic_cast<IAutomationRootProvider*>(&peer);
        const std::shared_ptr<AutomationContext> context = GetContext();
        if (root == nullptr || !context)
            return UIA_E_NOTSUPPORTED;
        // The client gives screen pixels, while the peers are searched in client
        // device-independent pixels: at scale 1.5 with the client origin at (100, 50), (130, 80)
        // becomes (20, 20). When the search gives a null peer, the client gets S_OK with a null
        // element.
        const Point client = context->ScreenToClientPoint(Point{x, y});
        return ProviderForPeer(
            root->GetPeerFromPoint(client), IID_IRawElementProviderFragment, reinterpret_cast<void**>(&found));
    });
}

// Focus is a question about the whole tree, so only the root answers it, and other nodes refuse
// before any hop to the UI thread. A null focused peer gives S_OK with a null element.
HRESULT AutomationNode::GetFocus(IRawElementProviderFragment** element)
{
    if (element == nullptr)
        return E_POINTER;
    *element = nullptr;
    if (!m_isRoot)
        return UIA_E_NOTSUPPORTED;
    return Marshal(element, [this](AutomationPeer& peer, IRawElementProviderFragment*& found) {
        auto* root = dynamic_cast<IAutomationRootProvider*>(&peer);
        if (root == nullptr)
            return UIA_E_NOTSUPPORTED;
        return ProviderForPeer(
            root->GetFocusedPeer(), IID_IRawElementProviderFragment, reinterpret_cast<void**>(&found));
    });
}

// Pattern methods: the peer's framework pattern on the UI thread, or
// UIA_E_NOTSUPPORTED when the peer does not have it.

template <typename Framework, typename Call>
HRESULT AutomationNode::PatternAction(AutomationPattern pattern, Call call)
{
    int unused = 0;
    return PatternCall<Framework>(pattern, &unused, [call](Framework& provider, int&) mutable -> HRESULT {
        call(provider);
        return S_OK;
    });
}

// `preset` is handed to PatternCall along with the output. The span getters pass 1 and
// get_RowOrColumnMajor passes Indeterminate, where 0 would misinform: it means RowMajor.
template <typename Framework, typename Value, typename Read>
HRESULT AutomationNode::PatternRead(AutomationPattern pattern, Value* out, Read read, Value preset)
{
    return PatternCall<Framework>(
        pattern, out,
        [read](Framework& provider, Value& value) -> HRESULT {
            value = read(provider);
            return S_OK;
        },
        preset);
}

template <typename Framework, typename Read>
HRESULT AutomationNode::PatternElement(AutomationPattern pattern, IRawElementProviderSimple** out, Read read)
{
    return PatternCall<Framework>(
        pattern, out, [this, read](Framework& provider, IRawElementProviderSimple*& found) -> HRESULT {
            return ProviderForPeer(read(provider), IID_IRawElementProviderSimple, reinterpret_cast<void**>(&found));
        });
}

// An empty list is an empty array and S_OK. A null from ProviderArray is reported as E_OUTOFMEMORY
// whatever the cause, as the null carries no reason.
template <typename Framework, typename Read>
HRESULT AutomationNode::PatternElements(AutomationPattern pattern, SAFEARRAY** out, Read read)
{
    return PatternCall<Framework>(pattern, out, [this, read](Framework& provider, SAFEARRAY*& array) -> HRESULT {
        array = ProviderArray(read(provider));
        return array == nullptr ? E_OUTOFMEMORY : S_OK;
    });
}

// The qualified names matter in these methods: ::IInvokeProvider is the COM interface that the
// node implements, Tovalin::IInvokeProvider the framework interface of the peer. The template
// argument and the AutomationPattern value must name the same pattern.
HRESULT AutomationNode::Invoke()
{
    return PatternAction<Tovalin::IInvokeProvider>(AutomationPattern::Invoke, [=](auto& provider) { provider.Invoke(); });
}

HRESULT AutomationNode::Toggle()
{
    return PatternAction<Tovalin::IToggleProvider>(AutomationPattern::Toggle, [=](auto& provider) { provider.Toggle(); });
}

HRESULT AutomationNode::get_ToggleState(::ToggleState* state)
{
    return PatternRead<Tovalin::IToggleProvider>(AutomationPattern::Toggle, state, [](auto& provider) { return UiaToggleStateOf(provider.GetToggleState()); });
}

HRESULT AutomationNode::Expand()
{
    return PatternAction<Tovalin::IExpandCollapseProvider>(AutomationPattern::ExpandCollapse, [=](auto& provider) { provider.Expand(); });
}

HRESULT AutomationNode::Collapse()
{
    return PatternAction<Tovalin::IExpandCollapseProvider>(AutomationPattern::ExpandCollapse, [=](auto& provider) { provider.Collapse(); });
}

HRESULT AutomationNode::get_ExpandCollapseState(::ExpandCollapseState* state)
{
    return PatternRead<Tovalin::IExpandCollapseProvider>(AutomationPattern::ExpandCollapse, state, [](auto& provider) { return UiaExpandCollapseStateOf(provider.GetExpandCollapseState()); });
}

HRESULT AutomationNode::GetSelection(SAFEARRAY** selection)
{
    return PatternElements<Tovalin::ISelectionProvider>(
        AutomationPattern::Selection, selection, [](auto& provider) { return provider.GetSelection(); });
}

HRESULT AutomationNode::get_CanSelectMultiple(BOOL* canSelectMultiple)
{
    return PatternRead<Tovalin::ISelectionProvider>(AutomationPattern::Selection, canSelectMultiple, [](auto& provider) { return AsBool(provider.CanSelectMultiple()); });
}

HRESULT AutomationNode::get_IsSelectionRequired(BOOL* isSelectionRequired)
{
    return PatternRead<Tovalin::ISelectionProvider>(AutomationPattern::Selection, isSelectionRequired, [](auto& provider) { return AsBool(provider.IsSelectionRequired()); });
}

HRESULT AutomationNode::Select()
{
    return PatternAction<Tovalin::ISelectionItemProvider>(AutomationPattern::SelectionItem, [=](auto& provider) { provider.Select(); });
}

HRESULT AutomationNode::AddToSelection()
{
    return PatternAction<Tovalin::ISelectionItemProvider>(AutomationPattern::SelectionItem, [=](auto& provider) { provider.AddToSelection(); });
}

HRESULT AutomationNode::RemoveFromSelection()
{
    return PatternAction<Tovalin::ISelectionItemProvider>(AutomationPattern::SelectionItem, [=](auto& provider) { provider.RemoveFromSelection(); });
}

HRESULT AutomationNode::get_IsSelected(BOOL* isSelected)
{
    return PatternRead<Tovalin::ISelectionItemProvider>(AutomationPattern::SelectionItem, isSelected, [](auto& provider) { return AsBool(provider.IsSelected()); });
}

HRESULT AutomationNode::get_SelectionContainer(IRawElementProviderSimple** container)
{
    return PatternElement<Tovalin::ISelectionItemProvider>(AutomationPattern::SelectionItem, container,
        [](auto& provider) { return provider.GetSelectionContainer(); });
}

HRESULT AutomationNode::Scroll(ScrollAmount horizontalAmount, ScrollAmount verticalAmount)
{
    AutomationScrollAmount horizontal = AutomationScrollAmount::NoAmount;
    AutomationScrollAmount vertical = AutomationScrollAmount::NoAmount;
    // Both amounts are converted before the call is sent, so one bad amount fails the request
    // without scrolling either axis. The try is needed because the throw happens outside the
    // marshalled body, and an exception must not cross the COM boundary.
    try {
        horizontal = FrameworkScrollAmountOf(horizontalAmount);
        vertical = FrameworkScrollAmountOf(verticalAmount);
    } catch (...) {
        return AutomationResultOfCurrentException();
    }
    return PatternAction<Tovalin::IScrollProvider>(AutomationPattern::Scroll, [=](auto& provider) { provider.Scroll(horizontal, vertical); });
}

// Passes both values on as given: UI Automation uses -1 for an axis that is to stay as it is, so
// limiting them to 0 to 100 here would break valid requests.
HRESULT AutomationNode::SetScrollPercent(double horizontalPercent, double verticalPercent)
{
    return PatternAction<Tovalin::IScrollProvider>(AutomationPattern::Scroll, [=](auto& provider) { provider.SetScrollPercent(horizontalPercent, verticalPercent); });
}

HRESULT AutomationNode::get_HorizontalScrollPercent(double* percent)
{
    return PatternRead<Tovalin::IScrollProvider>(AutomationPattern::Scroll, percent, [](auto& provider) { return provider.HorizontalScrollPercent(); });
}

HRESULT AutomationNode::get_VerticalScrollPercent(double* percent)
{
    return PatternRead<Tovalin::IScrollProvider>(AutomationPattern::Scroll, percent, [](auto& provider) { return provider.VerticalScrollPercent(); });
}

HRESULT AutomationNode::get_HorizontalViewSize(double* size)
{
    return PatternRead<Tovalin::IScrollProvider>(AutomationPattern::Scroll, size, [](auto& provider) { return provider.HorizontalViewSize(); });
}

HRESULT AutomationNode::get_VerticalViewSize(double* size)
{
    return PatternRead<Tovalin::IScrollProvider>(AutomationPattern::Scroll, size, [](auto& provider) { return provider.VerticalViewSize(); });
}

HRESULT AutomationNode::get_HorizontallyScrollable(BOOL* scrollable)
{
    return PatternRead<Tovalin::IScrollProvider>(AutomationPattern::Scroll, scrollable, [](auto& provider) { return AsBool(provider.HorizontallyScrollable()); });
}

HRESULT AutomationNode::get_VerticallyScrollable(BOOL* scrollable)
{
    return PatternRead<Tovalin::IScrollProvider>(AutomationPattern::Scroll, scrollable, [](auto& provider) { return AsBool(provider.VerticallyScrollable()); });
}

// Goes to the peer itself and not to a framework pattern, which is why the pattern table lists
// this one without a condition.
HRESULT AutomationNode::ScrollIntoView()
{
    return MarshalAction([](AutomationPeer& peer) {
        peer.BringIntoView();
        return S_OK;
    });
}

// Row and column are captured by value, as the lambda may still be running when the client's call
// has timed out. A cell for which the provider gives a null peer is S_OK with a null element.
HRESULT AutomationNode::GetItem(int row, int column, IRawElementProviderSimple** item)
{
    return PatternElement<Tovalin::IGridProvider>(
        AutomationPattern::Grid, item, [row, column](auto& provider) { return provider.GetItem(row, column); });
}

HRESULT AutomationNode::get_RowCount(int* count)
{
    return PatternRead<Tovalin::IGridProvider>(
        AutomationPattern::Grid, count, [](auto& provider) { return provider.GetRowCount(); });
}

HRESULT AutomationNode::get_ColumnCount(int* count)
{
    return PatternRead<Tovalin::IGridProvider>(
        AutomationPattern::Grid, count, [](auto& provider) { return provider.GetColumnCount(); });
}

HRESULT AutomationNode::get_Row(int* row)
{
    return PatternRead<Tovalin::IGridItemProvider>(
        AutomationPattern::GridItem, row, [](auto& provider) { return provider.GetRow(); });
}

HRESULT AutomationNode::get_Column(int* column)
{
    return PatternRead<Tovalin::IGridItemProvider>(
        AutomationPattern::GridItem, column, [](auto& provider) { return provider.GetColumn(); });
}

// The preset is 1 and not 0, because a cell covers at least its own row; get_ColumnSpan does the
// same for columns.
HRESULT AutomationNode::get_RowSpan(int* span)
{
    return PatternRead<Tovalin::IGridItemProvider>(
        AutomationPattern::GridItem, span, [](auto& provider) { return provider.GetRowSpan(); }, 1);
}

HRESULT AutomationNode::get_ColumnSpan(int* span)
{
    return PatternRead<Tovalin::IGridItemProvider>(
        AutomationPattern::GridItem, span, [](auto& provider) { return provider.GetColumnSpan(); }, 1);
}

HRESULT AutomationNode::get_ContainingGrid(IRawElementProviderSimple** grid)
{
    return PatternElement<Tovalin::IGridItemProvider>(
        AutomationPattern::GridItem, grid, [](auto& provider) { return provider.GetContainingGrid(); });
}

HRESULT AutomationNode::GetRowHeaders(SAFEARRAY** headers)
{
    return PatternElements<Tovalin::ITableProvider>(
        AutomationPattern::Table, headers, [](auto& provider) { return provider.GetRowHeaders(); });
}

HRESULT AutomationNode::GetColumnHeaders(SAFEARRAY** headers)
{
    return PatternElements<Tovalin::ITableProvider>(
        AutomationPattern::Table, headers, [](auto& provider) { return provider.GetColumnHeaders(); });
}

HRESULT AutomationNode::get_RowOrColumnMajor(RowOrColumnMajor* major)
{
    return PatternRead<Tovalin::ITableProvider>(
        AutomationPattern::Table, major,
        [](auto& provider) { return UiaRowOrColumnMajorOf(provider.GetRowOrColumnMajor()); },
        RowOrColumnMajor_Indeterminate);
}

HRESULT AutomationNode::GetRowHeaderItems(SAFEARRAY** items)
{
    return PatternElements<Tovalin::ITableItemProvider>(
        AutomationPattern::TableItem, items, [](auto& provider) { return provider.GetRowHeaderItems(); });
}

HRESULT AutomationNode::GetColumnHeaderItems(SAFEARRAY** items)
{
    return PatternElements<Tovalin::ITableItemProvider>(
        AutomationPattern::TableItem, items, [](auto& provider) { return provider.GetColumnHeaderItems(); });
}

HRESULT AutomationNode::Realize()
{
    return PatternAction<Tovalin::IVirtualizedItemProvider>(
        AutomationPattern::VirtualizedItem, [](auto& provider) { provider.Realize(); });
}

// The value and range-value patterns, whose COM methods share names with
// each other, are served by small objects nested in the node.

HRESULT AutomationNode::ValuePatternProvider::SetValue(LPCWSTR value)
{
    std::string text;
    try {
        // The text is copied on the calling thread, since the client's buffer need only last for
        // this call while the body may still run after a timeout. Units are counted up to the
        // terminating zero, and a null pointer counts as length 0 instead of being read.
        std::size_t length = 0;
        while (value != nullptr && value[length] != u'\0')
            ++length;
        text = Utf16ToUtf8(value, length);
    } catch (...) {
        return AutomationResultOfCurrentException();
    }
    // The lambda is mutable so that it can move its copy into the provider, which works because a
    // call runs its body at most once.
    return m_node->PatternAction<Tovalin::IValueProvider>(
        AutomationPattern::Value, [text](auto& provider) mutable { provider.SetValue(std::move(text)); });
}

HRESULT AutomationNode::ValuePatternProvider::get_Value(BSTR* value)
{
    // Uses PatternCall directly and not PatternRead, because making the BSTR can fail, and a null
    // one must be reported as E_OUTOFMEMORY and not pass for a value. The client frees the string
    // it gets.
    return m_node->PatternCall<Tovalin::IValueProvider>(
        AutomationPattern::Value, value, [](Tovalin::IValueProvider& provider, BSTR& text) -> HRESULT {
            text = StringToBstr(provider.GetValue());
            return text == nullptr ? E_OUTOFMEMORY : S_OK;
        });
}

HRESULT AutomationNode::ValuePatternProvider::get_IsReadOnly(BOOL* readOnly)
{
    return m_node->PatternRead<Tovalin::IValueProvider>(
        AutomationPattern::Value, readOnly, [](auto& provider) { return AsBool(provider.IsReadOnly()); });
}

HRESULT AutomationNode::RangeValuePatternProvider::SetValue(double value)
{
    return m_node->PatternAction<Tovalin::IRangeValueProvider>(
        AutomationPattern::RangeValue, [value](auto& provider) { provider.SetValue(value); });
}

HRESULT AutomationNode::RangeValuePatternProvider::get_Value(double* value)
{
    return m_node->PatternRead<Tovalin::IRangeValueProvider>(
        AutomationPattern::RangeValue, value, [](auto& provider) { return provider.GetValue(); });
}

HRESULT AutomationNode::RangeValuePatternProvider::get_IsReadOnly(BOOL* readOnly)
{
    return m_node->PatternRead<Tovalin::IRangeValueProvider>(
        AutomationPattern::RangeValue, readOnly, [](auto& provider) { return AsBool(provider.IsReadOnly()); });
}

HRESULT AutomationNode::RangeValuePatternProvider::get_Maximum(double* maximum)
{
    return m_node->PatternRead<Tovalin::IRangeValueProvider>(
        AutomationPattern::RangeValue, maximum, [](auto& provider) { return provider.GetMaximum(); });
}

HRESULT AutomationNode::RangeValuePatternProvider::get_Minimum(double* minimum)
{
    return m_node->PatternRead<Tovalin::IRangeValueProvider>(
        AutomationPattern::RangeValue, minimum, [](auto& provider) { return provider.GetMinimum(); });
}

HRESULT AutomationNode::RangeValuePatternProvider::get_LargeChange(double* change)
{
    return m_node->PatternRead<Tovalin::IRangeValueProvider>(
        AutomationPattern::RangeValue, change, [](auto& provider) { return provider.GetLargeChange(); });
}

HRESULT AutomationNode::RangeValuePatternProvider::get_SmallChange(double* change)
{
    return m_node->PatternRead<Tovalin::IRangeValueProvider>(
        AutomationPattern::RangeValue, change, [](auto& provider) { return provider.GetSmallChange(); });
}

// Events

HRESULT AutomationNode::ValueToVariant(AutomationPropertyId property, const ValueBox& value, VARIANT& variant)
{
    VariantInit(&variant);
    // An empty box becomes an empty variant with S_OK, so a change from or to no value is still
    // raised.
    if (value.IsEmpty())
        return S_OK;
    // The first type that matches decides the variant's type. The enums have branches that
    // translate them with the same functions as the property and pattern getters, so an event and
    // a later read agree.
    if (const auto* text = value.TryUnbox<std::string>())
        return StringToBstrVariant(*text, &variant);
    if (const auto* flag = value.TryUnbox<bool>()) {
        SetBool(variant, *flag);
        return S_OK;
    }
    if (const auto* number = value.TryUnbox<double>()) {
        variant.vt = VT_R8;
        variant.dblVal = *number;
        return S_OK;
    }
    if (const auto* number = value.TryUnbox<int>()) {
        // A heading level comes as a plain int and is recognised only by its property: 2 becomes
        // HeadingLevel2 for HeadingLevel and stays 2 for any other property.
        SetInt(variant, property == AutomationPropertyId::HeadingLevel ? UiaHeadingLevelOf(*number) : *number);
        return S_OK;
    }
    if (const auto* type = value.TryUnbox<AutomationControlType>()) {
        SetInt(variant, UiaControlTypeOf(*type));
        return S_OK;
    }
    if (const auto* setting = value.TryUnbox<AutomationLiveSetting>()) {
        SetInt(variant, UiaLiveSettingOf(*setting));
        return S_OK;
    }
    if (const auto* landmark = value.TryUnbox<std::optional<AutomationLandmarkType>>()) {
        SetInt(variant, UiaLandmarkOf(*landmark));
        return S_OK;
    }
    if (const auto* state = value.TryUnbox<ExpandCollapseState>()) {
        SetInt(variant, UiaExpandCollapseStateOf(*state));
        return S_OK;
    }
    if (const auto* state = value.TryUnbox<ToggleState>()) {
        SetInt(variant, UiaToggleStateOf(*state));
        return S_OK;
    }
    if (const auto* rect = value.TryUnbox<Rect>()) {
        const std::shared_ptr<AutomationContext> context = GetContext();
        if (!context)
            return UIA_E_ELEMENTNOTAVAILABLE;
        // Bounds are raised in screen pixels, as the bounding rectangle property answers them. Old
        // and new rectangle are both converted with the window's position and scale at the time of
        // the event.
        const Rect screen = context->ClientToScreenRect(*rect);
        return SetDoubleArray(variant, {screen.x, screen.y, screen.width, screen.height});
    }
    // The reference may no longer lead to a control. That counts as an empty value and the event
    // still goes out, but a living control without a peer is UIA_E_ELEMENTNOTAVAILABLE, which
    // stops the property event.
    if (const auto* reference = value.TryUnbox<ControlReference>()) {
        const std::shared_ptr<Control> control = reference->Get();
        if (!control)
            return S_OK;
        IUnknown* node = nullptr;
        const HRESULT result = ProviderForPeer(
            control->GetAutomationPeer(), IID_IRawElementProviderSimple, reinterpret_cast<void**>(&node));
        if (FAILED(result))
            return result;
        if (node == nullptr)
            return UIA_E_ELEMENTNOTAVAILABLE;
        variant.vt = VT_UNKNOWN;
        variant.punkVal = node;
        return S_OK;
    }
    // A type without a branch is an error and not an empty value, so OnPeerPropertyChanged raises
    // no property event for it. A property with a new value type needs a branch here.
    return UIA_E_NOTSUPPORTED;
}

// The variants are only lent to the call; what they own stays with the caller. The result is
// dropped, so a failure to notify clients does not reach the peer.
void AutomationNode::RaisePropertyChange(PROPERTYID property, VARIANT oldValue, VARIANT newValue) noexcept
{
    UiaRaiseAutomationPropertyChangedEvent(static_cast<IRawElementProviderSimple*>(this), property, oldValue, newValue);
}

void AutomationNode::OnPeerStructureChanged() noexcept
{
    // The handlers are noexcept, so an exception that got past the catch would end the process;
    // here it costs one event instead. The other handlers do the same.
    try {
        const std::shared_ptr<AutomationContext> context = GetContext();
        if (!context || !context->IsAlive())
            return;
        // ChildrenInvalidated tells clients to read the children again, which fits because the
        // peer's event carries no detail of what changed. This kind of change names no child,
        // hence null and 0 for the runtime id.
        UiaRaiseStructureChangedEvent(
            static_cast<IRawElementProviderSimple*>(this), StructureChangeType_ChildrenInvalidated, nullptr, 0);
    } catch (...) {
    }
}

void AutomationNode::OnRootFocusChanged(const std::shared_ptr<AutomationPeer>& focused) noexcept
{
    try {
        const std::shared_ptr<AutomationContext> context = GetContext();
        if (!context || !context->IsAlive())
            return;
        // The event is raised on the node of the newly focused peer and not on the root that
        // listens, so a node is made for it if there is none yet. A null `focused` gives no node
        // and no event.
        if (AutomationNode* node = context->GetOrCreateNode(focused)) {
            UiaRaiseAutomationEvent(static_cast<IRawElementProviderSimple*>(node), UIA_AutomationFocusChangedEventId);
            node->Release();
        }
    } catch (...) {
    }
}

void AutomationNode::OnPeerPatternChanged(const AutomationPatternChangedEventArgs& args) noexcept
{
    try {
        const std::shared_ptr<AutomationContext> context = GetContext();
        const UiaPatternEntry* entry = FindUiaEntry(UiaPatterns, &UiaPatternEntry::framework, args.pattern);
        if (!context || !context->IsAlive() || entry == nullptr)
            return;
        // Plain VARIANTs are enough here, since a boolean owns nothing that would have to be
        // cleared.
        VARIANT oldValue;
        VARIANT newValue;
        VariantInit(&oldValue);
        VariantInit(&newValue);
        SetBool(oldValue, args.oldAvailable);
        SetBool(newValue, args.newAvailable);
        RaisePropertyChange(entry->availabilityProperty, oldValue, newValue);
    } catch (...) {
    }
}

void AutomationNode::OnPeerPropertyChanged(const AutomationPropertyChangedEventArgs& args) noexcept
{
    try {
        std::shared_ptr<AutomationContext> context;
        std::shared_ptr<AutomationPeer> peer;
        {
            // Both links are read in one lock, so a Disconnect on another thread cannot come
            // between them. The copies keep context and peer alive until the handler is done.
            const std::lock_guard lock(m_mutex);
            context = m_context.lock();
            peer = m_peer;
        }
        if (!context || !context->IsAlive() || !peer)
            return;
        auto* self = static_cast<IRawElementProviderSimple*>(this);
        // Selection changes are events of their own in UI Automation, so they leave before the
        // table lookup and their values are not converted.
        if (args.property == AutomationPropertyId::SelectionSelection) {
            UiaRaiseAutomationEvent(self, UIA_Selection_InvalidatedEventId);
            return;
        }
        if (args.property == AutomationPropertyId::TextSelection) {
            UiaRaiseAutomationEvent(self, UIA_Text_TextSelectionChangedEventId);
            return;
        }
        const PROPERTYID property = UiaPropertyOf(args.property);
        if (property == 0)
            return;
        // Unlike the booleans in OnPeerPatternChanged, these may own a string, an array or a node
        // reference, so plain VARIANTs would not do.
        AutomationCallOutput<VARIANT> oldValue;
        AutomationCallOutput<VARIANT> newValue;
        HRESULT converted = E_FAIL;
        // The inner try confines a failed conversion to the property event: a Rect, for one,
        // throws when the window is gone. The live region and text events further down do not use
        // the converted values and are still raised.
        try {
            converted = ValueToVariant(args.property, args.oldValue, oldValue.value);
            if (SUCCEEDED(converted))
                converted = ValueToVariant(args.property, args.newValue, newValue.value);
        } catch (...) {
            converted = AutomationResultOfCurrentException();
        }
        if (SUCCEEDED(converted)) {
            RaisePropertyChange(property, oldValue.value, newValue.value);
            // Gaining keyboard focus is raised twice, as a property change and as the focus event;
            // losing it raises only the property change.
            if (args.property == AutomationPropertyId::HasKeyboardFocus) {
                const bool* focused = args.newValue.TryUnbox<bool>();
                if (focused != nullptr && *focused)
                    UiaRaiseAutomationEvent(self, UIA_AutomationFocusChangedEventId);
            }
            // The localized name is a second property derived from the same landmark, so it gets
            // an event of its own; otherwise clients that keep the name would go on using the old
            // one. It is raised only when both names convert.
            if (args.property == AutomationPropertyId::LandmarkType) {
                using Landmark = std::optional<AutomationLandmarkType>;
                const Landmark* before = args.oldValue.TryUnbox<Landmark>();
                const Landmark* after = args.newValue.TryUnbox<Landmark>();
                if (before != nullptr && after != nullptr) {
                    AutomationCallOutput<VARIANT> oldText;
                    AutomationCallOutput<VARIANT> newText;
                    if (SUCCEEDED(StringToBstrVariant(AutomationProperties::LandmarkTypeString(*before), &oldText.value))
                        && SUCCEEDED(
                            StringToBstrVariant(AutomationProperties::LandmarkTypeString(*after), &newText.value)))
                        RaisePropertyChange(UIA_LocalizedLandmarkTypePropertyId, oldText.value, newText.value);
                }
            }
        }
        if ((args.property == AutomationPropertyId::ItemStatus || args.property == AutomationPropertyId::Name)
            && peer->GetLiveSetting() != AutomationLiveSetting::Off)
            UiaRaiseAutomationEvent(self, UIA_LiveRegionChangedEventId);
        // For a peer with the Text pattern a new value is new text as well, so clients that follow
        // the text and not the value hear of it too.
        if (args.property == AutomationPropertyId::ValueValue && peer->GetPattern(AutomationPattern::Text) != nullptr)
            UiaRaiseAutomationEvent(self, UIA_Text_TextChangedEventId);
    } catch (...) {
    }
}

void AutomationNode::OnPeerAnnouncement(const AccessibilityAnnouncementEventArgs& args) noexcept
{
    try {
        const std::shared_ptr<AutomationContext> context = GetContext();
        if (!context || !context->IsAlive())
            return;
        const UiaRaiseNotificationEventFunction raise = NotificationFunction();
        if (raise == nullptr || args.message.empty())
            return;
        // Both converted before either is allocated, so a bad text leaks nothing.
        const std::u16string messageText = Utf8ToUtf16(args.message);
        const std::u16string activityText = Utf8ToUtf16(AnnouncementActivityId);
        BSTR message = SysAllocStringLen(messageText.data(), static_cast<UINT>(messageText.size()));
        BSTR activity = SysAllocStringLen(activityText.data(), static_cast<UINT>(activityText.size()));
        // Either allocation may fail by itself. Then nothing is raised, and both strings are still
        // freed below, since SysFreeString accepts null.
        if (message != nullptr && activity != nullptr) {
            // Priority 1 is raised as ImportantMostRecent, which asks to be presented as soon as
            // possible, and any other priority as MostRecent. The activity id is the same for
            // every announcement, so clients can recognise them as one kind.
            raise(static_cast<IRawElementProviderSimple*>(this), NotificationKind_Other,
                args.priority == 1 ? NotificationProcessing_ImportantMostRecent : NotificationProcessing_MostRecent,
                message, activity);
        }
        SysFreeString(message);
        SysFreeString(activity);
    } catch (...) {
    }
}

} // namespace Tovalin::Platform::Win32
