#include "tovalin/uiautomation/AutomationNode.h"

#include "tovalin/uiautomation/AutomationTextRangeProvider.h"
#include "tovalin/text/ITextDocumentView.h"

#include <algorithm>

namespace Tovalin::Platform::Win32 {

namespace {

std::int32_t CodePointOffsetOf(const ITextDocumentView& view, std::int32_t offset, TextOffsetUnit unit)
{
    return view.ConvertOffset(TextOffset { offset, unit }, TextOffsetUnit::CodePoints).value;
}

// A one-element VT_UNKNOWN array that takes over the range's reference.
HRESULT SingleRangeArray(ITextRangeProvider* range, SAFEARRAY*& array)
{
    if (range == nullptr)
        return E_OUTOFMEMORY;
    SAFEARRAY* made = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    if (made == nullptr) {
        range->Release();
        return E_OUTOFMEMORY;
    }
    LONG index = 0;
    const HRESULT put = SafeArrayPutElement(made, &index, range);
    // The array holds its own reference once the put succeeded.
    range->Release();
    if (FAILED(put)) {
        SafeArrayDestroy(made);
        return E_OUTOFMEMORY;
    }
    array = made;
    return S_OK;
}

} // namespace

HRESULT AutomationNode::TextPatternProvider::GetSelection(SAFEARRAY** ranges)
{
    AutomationNode& node = *m_node;
    return m_node->TextPatternCall(ranges, [&node](Tovalin::ITextProvider& provider, SAFEARRAY*& array) {
        const ITextDocumentView& view = DocumentViewOf(provider);
        const TextRange selection = view.GetSelection();
        return SingleRangeArray(TextRangeProvider::Create(node, CodePointOffsetOf(view, selection.start, selection.unit),
                                    CodePointOffsetOf(view, selection.end, selection.unit)),
            array);
    });
}

HRESULT AutomationNode::TextPatternProvider::GetVisibleRanges(SAFEARRAY** ranges)
{
    AutomationNode& node = *m_node;
    return m_node->TextPatternCall(ranges, [&node](Tovalin::ITextProvider& provider, SAFEARRAY*& array) {
        const ITextDocumentView& view = DocumentViewOf(provider);
        const TextRange visible = view.GetVisibleRange();
        return SingleRangeArray(TextRangeProvider::Create(node, CodePointOffsetOf(view, visible.start, visible.unit),
                                    CodePointOffsetOf(view, visible.end, visible.unit)),
            array);
    });
}

HRESULT AutomationNode::TextPatternProvider::RangeFromChild(IRawElementProviderSimple* /*child*/, ITextRangeProvider** range)
{
    if (range == nullptr)
        return E_POINTER;
    *range = nullptr;
    // A text box has no embedded elements.
    return E_INVALIDARG;
}

HRESULT AutomationNode::TextPatternProvider::RangeFromPoint(UiaPoint point, ITextRangeProvider** range)
{
    AutomationNode& node = *m_node;
    return m_node->TextPatternCall(range, [&node, point](Tovalin::ITextProvider& provider, ITextRangeProvider*& made) {
        const std::shared_ptr<AutomationContext> context = node.GetContext();
        if (!context)
            return UIA_E_ELEMENTNOTAVAILABLE;
        const ITextDocumentView& view = DocumentViewOf(provider);
        const Point client = context->ScreenToClientPoint(Point { point.x, point.y });
        const TextOffset caret = view.GetOffsetFromPoint(client);
        const std::int32_t at = std::max(0, CodePointOffsetOf(view, caret.value, caret.unit));
        made = TextRangeProvider::Create(node, at, at);
        return made == nullptr ? E_OUTOFMEMORY : S_OK;
    });
}

HRESULT AutomationNode::TextPatternProvider::get_DocumentRange(ITextRangeProvider** range)
{
    AutomationNode& node = *m_node;
    return m_node->TextPatternCall(range, [&node](Tovalin::ITextProvider& provider, ITextRangeProvider*& made) {
        made = TextRangeProvider::Create(node, 0, DocumentViewOf(provider).GetTextLength(TextOffsetUnit::CodePoints));
        return made == nullptr ? E_OUTOFMEMORY : S_OK;
    });
}

HRESULT AutomationNode::TextPatternProvider::get_SupportedTextSelection(SupportedTextSelection* selection)
{
    if (selection == nullptr)
        return E_POINTER;
    *selection = SupportedTextSelection_Single;
    return S_OK;
}

} // namespace Tovalin::Platform::Win32
