#pragma once

#include "tovalin/automation/AutomationPattern.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/automation/ITextProvider.h"
#include "tovalin/uiautomation/AutomationCall.h"
#include "tovalin/uiautomation/AutomationContext.h"
#include "tovalin/platform/win32/compat/UIAutomationCore.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/runtime/Subscription.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tovalin::Platform::Win32 {

// The UI Automation provider of one peer: its element, its place in the
// tree and its patterns, asked of the peer on the window's UI thread. One
// COM identity and one reference count for every interface. After
// Disconnect it stays valid for clients that hold it and answers
// UIA_E_ELEMENTNOTAVAILABLE.
class AutomationNode final : public IRawElementProviderSimple,
                             public IRawElementProviderFragment,
                             public IRawElementProviderFragmentRoot,
                             public ::IInvokeProvider,
                             public ::IToggleProvider,
                             public ::IExpandCollapseProvider,
                             public ::ISelectionProvider,
                             public ::ISelectionItemProvider,
                             public ::IScrollProvider,
                             public ::IScrollItemProvider,
                             public ::IGridProvider,
                             public ::IGridItemProvider,
                             public ::ITableProvider,
                             public ::ITableItemProvider,
                             public ::IVirtualizedItemProvider {
public:
    AutomationNode(std::weak_ptr<AutomationContext> context, std::shared_ptr<AutomationPeer> peer, bool isRoot);
    AutomationNode(const AutomationNode&) = delete;
    AutomationNode& operator=(const AutomationNode&) = delete;

    std::uint32_t GetNodeId() const noexcept { return m_nodeId; }
    bool IsRoot() const noexcept { return m_isRoot; }
    // Null once disconnected.
    std::shared_ptr<AutomationPeer> GetPeer() const;

    // Cancels the subscriptions and lets go of the peer and the context.
    void Disconnect() noexcept;

    // The peer's node queried for the interface; S_OK with null for a null peer.
    HRESULT ProviderForPeer(const std::shared_ptr<AutomationPeer>& peer, REFIID iid, void** provider);
    // A VT_UNKNOWN array of the peers' nodes, in order; null on failure.
    SAFEARRAY* ProviderArray(const std::vector<std::shared_ptr<AutomationPeer>>& peers);

    // The peer's signals as UI Automation events; raise nothing once the context is gone.
    void OnPeerStructureChanged() noexcept;
    void OnPeerPropertyChanged(const AutomationPropertyChangedEventArgs& args) noexcept;
    void OnPeerPatternChanged(const AutomationPatternChangedEventArgs& args) noexcept;
    void OnPeerAnnouncement(const AccessibilityAnnouncementEventArgs& args) noexcept;
    void OnRootFocusChanged(const std::shared_ptr<AutomationPeer>& focused) noexcept;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override;
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID patternId, IUnknown** pattern) override;
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID propertyId, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override;

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** element) override;
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** runtimeId) override;
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rectangle) override;
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) override;
    HRESULT STDMETHODCALLTYPE SetFocus() override;
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) override;

    // IRawElementProviderFragmentRoot
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** element)
        override;
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** element) override;

    // Pattern interfaces
    HRESULT STDMETHODCALLTYPE Invoke() override;
    HRESULT STDMETHODCALLTYPE Toggle() override;
    HRESULT STDMETHODCALLTYPE get_ToggleState(::ToggleState* state) override;
    HRESULT STDMETHODCALLTYPE Expand() override;
    HRESULT STDMETHODCALLTYPE Collapse() override;
    HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(::ExpandCollapseState* state) override;
    HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** selection) override;
    HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL* canSelectMultiple) override;
    HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL* isSelectionRequired) override;
    HRESULT STDMETHODCALLTYPE Select() override;
    HRESULT STDMETHODCALLTYPE AddToSelection() override;
    HRESULT STDMETHODCALLTYPE RemoveFromSelection() override;
    HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* isSelected) override;
    HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** container) override;
    HRESULT STDMETHODCALLTYPE Scroll(ScrollAmount horizontalAmount, ScrollAmount verticalAmount) override;
    HRESULT STDMETHODCALLTYPE SetScrollPercent(double horizontalPercent, double verticalPercent) override;
    HRESULT STDMETHODCALLTYPE get_HorizontalScrollPercent(double* percent) override;
    HRESULT STDMETHODCALLTYPE get_VerticalScrollPercent(double* percent) override;
    HRESULT STDMETHODCALLTYPE get_HorizontalViewSize(double* size) override;
    HRESULT STDMETHODCALLTYPE get_VerticalViewSize(double* size) override;
    HRESULT STDMETHODCALLTYPE get_HorizontallyScrollable(BOOL* scrollable) override;
    HRESULT STDMETHODCALLTYPE get_VerticallyScrollable(BOOL* scrollable) override;
    HRESULT STDMETHODCALLTYPE ScrollIntoView() override;
    HRESULT STDMETHODCALLTYPE GetItem(int row, int column, IRawElementProviderSimple** item) override;
    HRESULT STDMETHODCALLTYPE get_RowCount(int* count) override;
    HRESULT STDMETHODCALLTYPE get_ColumnCount(int* count) override;
    HRESULT STDMETHODCALLTYPE get_Row(int* row) override;
    HRESULT STDMETHODCALLTYPE get_Column(int* column) override;
    HRESULT STDMETHODCALLTYPE get_RowSpan(int* span) override;
    HRESULT STDMETHODCALLTYPE get_ColumnSpan(int* span) override;
    HRESULT STDMETHODCALLTYPE get_ContainingGrid(IRawElementProviderSimple** grid) override;
    HRESULT STDMETHODCALLTYPE GetRowHeaders(SAFEARRAY** headers) override;
    HRESULT STDMETHODCALLTYPE GetColumnHeaders(SAFEARRAY** headers) override;
    HRESULT STDMETHODCALLTYPE get_RowOrColumnMajor(RowOrColumnMajor* major) override;
    HRESULT STDMETHODCALLTYPE GetRowHeaderItems(SAFEARRAY** items) override;
    HRESULT STDMETHODCALLTYPE GetColumnHeaderItems(SAFEARRAY** items) override;
    HRESULT STDMETHODCALLTYPE Realize() override;

    // A pattern's COM interface served by an object of its own, because its
    // methods share names with another pattern's: one identity and one
    // reference count with the node.
    template <typename Interface>
    class NodeInterface : public Interface {
    public:
        explicit NodeInterface(AutomationNode& node) : m_node(&node) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
        {
            return m_node->QueryInterface(riid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return m_node->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return m_node->Release(); }

    protected:
        AutomationNode* m_node;
    };

    class ValuePatternProvider final : public NodeInterface<::IValueProvider> {
    public:
        explicit ValuePatternProvider(AutomationNode& node) : NodeInterface(node) {}
        HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) override;
        HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) override;
        HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) override;
    };

    class RangeValuePatternProvider final : public NodeInterface<::IRangeValueProvider> {
    public:
        explicit RangeValuePatternProvider(AutomationNode& node) : NodeInterface(node) {}
        HRESULT STDMETHODCALLTYPE SetValue(double value) override;
        HRESULT STDMETHODCALLTYPE get_Value(double* value) override;
        HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) override;
        HRESULT STDMETHODCALLTYPE get_Maximum(double* maximum) override;
        HRESULT STDMETHODCALLTYPE get_Minimum(double* minimum) override;
        HRESULT STDMETHODCALLTYPE get_LargeChange(double* change) override;
        HRESULT STDMETHODCALLTYPE get_SmallChange(double* change) override;
    };

    // Every range the text pattern hands out is a TextRangeProvider of its own.
    class TextPatternProvider final : public NodeInterface<::ITextProvider> {
    public:
        explicit TextPatternProvider(AutomationNode& node) : NodeInterface(node) {}
        HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** ranges) override;
        HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** ranges) override;
        HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple* child, ITextRangeProvider** range) override;
        HRESULT STDMETHODCALLTYPE RangeFromPoint(UiaPoint point, ITextRangeProvider** range) override;
        HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProvider** range) override;
        HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(SupportedTextSelection* selection) override;
    };

    // A text range handed to a client (AutomationTextRangeProvider.h).
    class TextRangeProvider;

private:
    ~AutomationNode();

    // Null once disconnected.
    std::shared_ptr<AutomationContext> GetContext() const;
    // Runs the body on the UI thread with the node's peer, exceptions mapped;
    // `completed` as AutomationContext::Invoke gives it.
    HRESULT InvokeWithPeer(std::function<HRESULT(AutomationPeer&)> body, bool* completed);

    // Runs the body on the UI thread with the node's peer. The body writes
    // into an output that lives with the call; the caller's out receives it
    // only when the body ran to its end for this caller.
    template <typename Value, typename Body>
    HRESULT Marshal(Value* out, Body body, Value preset = Value {});
    template <typename Body>
    HRESULT MarshalAction(Body body);

    // The body runs with the peer's framework pattern, as Marshal runs it:
    // UIA_E_NOTSUPPORTED when the peer does not have the pattern.
    template <typename Framework, typename Value, typename Body>
    HRESULT PatternCall(AutomationPattern pattern, Value* out, Body body, Value preset = Value {});
    template <typename Value, typename Body>
    HRESULT TextPatternCall(Value* out, Body body);

    template <typename Framework, typename Call>
    HRESULT PatternAction(AutomationPattern pattern, Call call);
    template <typename Framework, typename Value, typename Read>
    HRESULT PatternRead(AutomationPattern pattern, Value* out, Read read, Value preset = Value {});
    // The node of the peer the read names, as a simple provider.
    template <typename Framework, typename Read>
    HRESULT PatternElement(AutomationPattern pattern, IRawElementProviderSimple** out, Read read);
    template <typename Framework, typename Read>
    HRESULT PatternElements(AutomationPattern pattern, SAFEARRAY** out, Read read);

    HRESULT PropertyValue(AutomationPeer& peer, PROPERTYID propertyId, VARIANT& value);
    HRESULT PatternProvider(AutomationPeer& peer, PATTERNID patternId, IUnknown*& pattern);
    HRESULT Neighbour(AutomationPeer& peer, NavigateDirection direction, IRawElementProviderFragment*& element);
    HRESULT ScreenRectangle(AutomationPeer& peer, UiaRect& rectangle);
    HRESULT ValueToVariant(AutomationPropertyId property, const ValueBox& value, VARIANT& variant);
    void RaisePropertyChange(PROPERTYID property, VARIANT oldValue, VARIANT newValue) noexcept;

    std::atomic<ULONG> m_references{1};
    const std::uint32_t m_nodeId;
    const bool m_isRoot;
    mutable std::mutex m_mutex;
    std::weak_ptr<AutomationContext> m_context;
    std::shared_ptr<AutomationPeer> m_peer;
    std::vector<Subscription> m_subscriptions;
    ValuePatternProvider m_valueProvider;
    RangeValuePatternProvider m_rangeValueProvider;
    TextPatternProvider m_textPatternProvider;
};

template <typename Value, typename Body>
HRESULT AutomationNode::Marshal(Value* out, Body body, Value preset)
{
    if (out == nullptr)
        return E_POINTER;
    if constexpr (std::is_same_v<Value, VARIANT>)
        VariantInit(out);
    else
        *out = preset;
    auto output = std::make_shared<AutomationCallOutput<Value>>();
    bool completed = false;
    const HRESULT result = InvokeWithPeer(
        [output, body](AutomationPeer& peer) mutable -> HRESULT { return body(peer, output->value); }, &completed);
    // Only a body that finished for this caller hands over what it made;
    // otherwise the output frees it when the call lets go.
    if (completed && SUCCEEDED(result))
        *out = output->Take();
    return result;
}

template <typename Framework, typename Value, typename Body>
HRESULT AutomationNode::PatternCall(AutomationPattern pattern, Value* out, Body body, Value preset)
{
    return Marshal(
        out,
        [pattern, body](AutomationPeer& peer, Value& value) mutable -> HRESULT {
            auto* provider = dynamic_cast<Framework*>(peer.GetPattern(pattern));
            if (provider == nullptr)
                return UIA_E_NOTSUPPORTED;
            return body(*provider, value);
        },
        preset);
}

template <typename Value, typename Body>
HRESULT AutomationNode::TextPatternCall(Value* out, Body body)
{
    return PatternCall<Tovalin::ITextProvider>(AutomationPattern::Text, out, std::move(body));
}

} // namespace Tovalin::Platform::Win32
