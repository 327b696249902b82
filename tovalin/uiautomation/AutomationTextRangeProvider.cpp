#include "tovalin/uiautomation/AutomationTextRangeProvider.h"

#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/uiautomation/AutomationResults.h"
#include "tovalin/uiautomation/AutomationText.h"
#include "tovalin/uiautomation/AutomationTextUnits.h"
#include "tovalin/text/ITextDocumentView.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Platform::Win32 {

namespace {

bool IsUiaTextUnit(TextUnit unit)
{
    return unit >= TextUnit_Character && unit <= TextUnit_Document;
}

bool IsStartEndpoint(TextPatternRangeEndpoint endpoint)
{
    return endpoint == TextPatternRangeEndpoint_Start;
}

// A UTF-16 unit takes at most three bytes of UTF-8: the whole code points in
// the first 3 * maxLength + 3 bytes give at least maxLength units, and the
// rest of a long text is never converted (-1: no limit).
void CutUtf8ForUtf16Length(std::string& text, int maxLength)
{
    if (maxLength < 0)
        return;
    std::size_t end = static_cast<std::size_t>(maxLength) * 3 + 3;
    if (text.size() <= end)
        return;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

// Cut to at most maxLength UTF-16 units (-1: no limit), never between the
// two halves of a surrogate pair.
void CutToUtf16Length(std::u16string& text, int maxLength)
{
    if (maxLength < 0 || text.size() <= static_cast<std::size_t>(maxLength))
        return;
    text.resize(static_cast<std::size_t>(maxLength));
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
        text.pop_back();
}

SAFEARRAY* RectangleNumberArray(const std::vector<double>& numbers)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(numbers.size()));
    if (array == nullptr)
        return nullptr;
    for (LONG index = 0; index < static_cast<LONG>(numbers.size()); ++index) {
        double number = numbers[static_cast<std::size_t>(index)];
        if (FAILED(SafeArrayPutElement(array, &index, &number))) {
            SafeArrayDestroy(array);
            return nullptr;
        }
    }
    return array;
}

} // namespace

const ITextDocumentView& DocumentViewOf(Tovalin::ITextProvider& provider)
{
    const ITextDocumentView* view = provider.GetDocumentView();
    if (view == nullptr)
        throw AutomationElementNotAvailableException();
    return *view;
}

AutomationNode::TextRangeProvider::TextRangeProvider(AutomationNode& node, std::int32_t start, std::int32_t end) noexcept
    : m_node(&node)
{
    SetOffsets(start, end);
    m_node->AddRef();
}

AutomationNode::TextRangeProvider::~TextRangeProvider()
{
    m_node->Release();
}

AutomationNode::TextRangeProvider* AutomationNode::TextRangeProvider::Create(
    AutomationNode& node, std::int32_t start, std::int32_t end) noexcept
{
    return new (std::nothrow) TextRangeProvider(node, start, end);
}

TextRange AutomationNode::TextRangeProvider::GetOffsets() const
{
    const std::lock_guard lock(m_mutex);
    return TextRange { m_start, m_end, TextOffsetUnit::CodePoints };
}

void AutomationNode::TextRangeProvider::SetOffsets(std::int32_t a, std::int32_t b)
{
    const std::lock_guard lock(m_mutex);
    m_start = std::max(0, std::min(a, b));
    m_end = std::max(0, std::max(a, b));
}

AutomationNode::TextRangeProvider* AutomationNode::TextRangeProvider::SameNodeRange(ITextRangeProvider* range) const
{
    auto* other = dynamic_cast<TextRangeProvider*>(range);
    return other != nullptr && other->m_node == m_node ? other : nullptr;
}

HRESULT AutomationNode::TextRangeProvider::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_ITextRangeProvider)
        return E_NOINTERFACE;
    *object = static_cast<ITextRangeProvider*>(this);
    AddRef();
    return S_OK;
}

ULONG AutomationNode::TextRangeProvider::AddRef()
{
    return m_references.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG AutomationNode::TextRangeProvider::Release()
{
    const ULONG left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT AutomationNode::TextRangeProvider::Clone(ITextRangeProvider** clone)
{
    if (clone == nullptr)
        return E_POINTER;
    const TextRange offsets = GetOffsets();
    *clone = Create(*m_node, offsets.start, offsets.end);
    return *clone == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT AutomationNode::TextRangeProvider::Compare(ITextRangeProvider* range, BOOL* same)
{
    if (same == nullptr)
        return E_POINTER;
    const TextRangeProvider* other = SameNodeRange(range);
    if (other == nullptr)
        return E_INVALIDARG;
    const TextRange mine = GetOffsets();
    const TextRange theirs = other->GetOffsets();
    *same = mine.start == theirs.start && mine.end == theirs.end ? TRUE : FALSE;
    return S_OK;
}

HRESULT AutomationNode::TextRangeProvider::CompareEndpoints(TextPatternRangeEndpoint endpoint,
    ITextRangeProvider* targetRange, TextPatternRangeEndpoint targetEndpoint, int* comparison)
{
    if (comparison == nullptr)
        return E_POINTER;
    const TextRangeProvider* other = SameNodeRange(targetRange);
    if (other == nullptr)
        return E_INVALIDARG;
    const TextRange mine = GetOffsets();
    const TextRange theirs = other->GetOffsets();
    const std::int32_t here = IsStartEndpoint(endpoint) ? mine.start : mine.end;
    const std::int32_t there = IsStartEndpoint(targetEndpoint) ? theirs.start : theirs.end;
    *comparison = here < there ? -1 : (here > there ? 1 : 0);
    return S_OK;
}

template <typename Body>
HRESULT AutomationNode::TextRangeProvider::ChangeOnUiThread(int* moved, Body body)
{
    const TextRange offsets = GetOffsets();
    AutomationRangeChange change;
    const HRESULT result = m_node->TextPatternCall(&change,
        [offsets, body](Tovalin::ITextProvider& provider, AutomationRangeChange& answer) mutable -> HRESULT {
            answer = body(DocumentViewOf(provider), offsets);
            return S_OK;
        });
    if (FAILED(result))
        return result;
    if (change.changed)
        SetOffsets(change.start, change.end);
    if (moved != nullptr)
        *moved = change.moved;
    return result;
}

HRESULT AutomationNode::TextRangeProvider::ExpandToEnclosingUnit(TextUnit unit)
{
    if (!IsUiaTextUnit(unit))
        return E_INVALIDARG;
    // Only the start counts: the old end plays no part.
    return ChangeOnUiThread(nullptr, [unit](const ITextDocumentView& view, TextRange offsets) {
        const TextRange enclosing = EnclosingUnitRange(view, offsets.start, unit);
        return AutomationRangeChange { true, enclosing.start, enclosing.end, 0 };
    });
}

HRESULT AutomationNode::TextRangeProvider::Move(TextUnit unit, int count, int* moved)
{
    if (moved == nullptr)
        return E_POINTER;
    *moved = 0;
    if (!IsUiaTextUnit(unit))
        return E_INVALIDARG;
    return ChangeOnUiThread(moved, [unit, count](const ITextDocumentView& view, TextRange offsets) {
        const bool degenerate = offsets.start == offsets.end;
        const std::int32_t origin = degenerate ? offsets.start : EnclosingUnitRange(view, offsets.start, unit).start;
        const TextUnitMoveResult step = MoveByUnits(view, origin, unit, count);
        if (step.moved == 0)
            return AutomationRangeChange {};
        if (degenerate)
            return AutomationRangeChange { true, step.position, step.position, step.moved };
        const TextRange enclosing = EnclosingUnitRange(view, step.position, unit);
        return AutomationRangeChange { true, enclosing.start, enclosing.end, step.moved };
    });
}

HRESULT AutomationNode::TextRangeProvider::MoveEndpointByUnit(
    TextPatternRangeEndpoint endpoint, TextUnit unit, int count, int* moved)
{
    if (moved == nullptr)
        return E_POINTER;
    *moved = 0;
    if (!IsUiaTextUnit(unit))
        return E_INVALIDARG;
    const bool start = IsStartEndpoint(endpoint);
    return ChangeOnUiThread(moved, [start, unit, count](const ITextDocumentView& view, TextRange offsets) {
        const TextUnitMoveResult step = MoveByUnits(view, start ? offsets.start : offsets.end, unit, count);
        if (start)
            return AutomationRangeChange { true, step.position, std::max(offsets.end, step.position), step.moved };
        return AutomationRangeChange { true, std::min(offsets.start, step.position), step.position, step.moved };
    });
}

HRESULT AutomationNode::TextRangeProvider::MoveEndpointByRange(
    TextPatternRangeEndpoint endpoint, ITextRangeProvider* targetRange, TextPatternRangeEndpoint targetEndpoint)
{
    const TextRangeProvider* other = SameNodeRange(targetRange);
    if (other == nullptr)
        return E_INVALIDARG;
    const TextRange mine = GetOffsets();
    const TextRange theirs = other->GetOffsets();
    const std::int32_t target = IsStartEndpoint(targetEndpoint) ? theirs.start : theirs.end;
    if (IsStartEndpoint(endpoint))
        SetOffsets(target, std::max(mine.end, target));
    else
        SetOffsets(std::min(mine.start, target), target);
    return S_OK;
}

HRESULT AutomationNode::TextRangeProvider::FindAttribute(
    TEXTATTRIBUTEID /*attributeId*/, VARIANT /*value*/, BOOL /*backward*/, ITextRangeProvider** found)
{
    if (found == nullptr)
        return E_POINTER;
    *found = nullptr;
    return S_OK;
}

HRESULT AutomationNode::TextRangeProvider::FindText(
    BSTR text, BOOL backward, BOOL ignoreCase, ITextRangeProvider** found)
{
    if (found == nullptr)
        return E_POINTER;
    *found = nullptr;
    const UINT length = text == nullptr ? 0 : SysStringLen(text);
    if (length == 0)
        return E_INVALIDARG;
    // Copied here: the caller's string is not the UI thread's to read once
    // the caller may have given up waiting.
    std::u16string needle(text, length);
    const TextRange offsets = GetOffsets();
    AutomationNode& node = *m_node;
    return m_node->TextPatternCall(found,
        [&node, offsets, needle = std::move(needle), backward, ignoreCase](
            Tovalin::ITextProvider& provider, ITextRangeProvider*& match) -> HRESULT {
            const ITextDocumentView& view = DocumentViewOf(provider);
            const std::string utf8 = Utf16ToUtf8(needle.data(), needle.size());
            TextFindResult result;
            if (ignoreCase) {
                result = FindTextIgnoringCase(view, offsets.start, offsets.end, utf8, backward != FALSE);
            } else {
                result = view.FindText(utf8, offsets, TextFindOptions { backward ? 1 : 0, 0 });
                if (result.found && result.unit != TextOffsetUnit::CodePoints) {
                    result.start = view.ConvertOffset({ result.start, result.unit }, TextOffsetUnit::CodePoints).value;
                    result.end = view.ConvertOffset({ result.end, result.unit }, TextOffsetUnit::CodePoints).value;
                }
            }
            if (!result.found)
                return S_OK;
            match = Create(node, result.start, result.end);
            return match == nullptr ? E_OUTOFMEMORY : S_OK;
        });
}

HRESULT AutomationNode::TextRangeProvider::GetAttributeValue(TEXTATTRIBUTEID attributeId, VARIANT* value)
{
    if (value == nullptr)
        return E_POINTER;
    VariantInit(value);
    if (attributeId != UIA_IsReadOnlyAttributeId)
        return SetNotSupported(*value);
    return m_node->TextPatternCall(value, [](Tovalin::ITextProvider& provider, VARIANT& answer) -> HRESULT {
        answer.vt = VT_BOOL;
        answer.boolVal = provider.IsReadOnly() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT AutomationNode::TextRangeProvider::GetBoundingRectangles(SAFEARRAY** rectangles)
{
    if (rectangles == nullptr)
        return E_POINTER;
    *rectangles = nullptr;
    const TextRange offsets = GetOffsets();
    AutomationNode& node = *m_node;
    return m_node->TextPatternCall(rectangles,
        [&node, offsets](Tovalin::ITextProvider& provider, SAFEARRAY*& array) -> HRESULT {
            const std::vector<Rect> pieces = DocumentViewOf(provider).GetRangeBounds(offsets);
            const std::shared_ptr<AutomationContext> context = node.GetContext();
            if (!context)
                throw AutomationElementNotAvailableException();
            std::vector<double> numbers;
            numbers.reserve(pieces.size() * 4);
            for (const Rect& piece : pieces) {
                const Rect screen = context->ClientToScreenRect(piece);
                numbers.insert(numbers.end(), { screen.x, screen.y, screen.width, screen.height });
            }
            array = RectangleNumberArray(numbers);
            return array == nullptr ? E_OUTOFMEMORY : S_OK;
        });
}

HRESULT AutomationNode::TextRangeProvider::GetEnclosingElement(IRawElementProviderSimple** element)
{
    if (element == nullptr)
        return E_POINTER;
    *element = nullptr;
    return m_node->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(element));
}

HRESULT AutomationNode::TextRangeProvider::GetText(int maxLength, BSTR* text)
{
    if (text == nullptr)
        return E_POINTER;
    *text = nullptr;
    if (maxLength < -1)
        return E_INVALIDARG;
    const TextRange offsets = GetOffsets();
    return m_node->TextPatternCall(text, [offsets, maxLength](Tovalin::ITextProvider& provider, BSTR& answer) -> HRESULT {
        std::string piece = DocumentViewOf(provider).GetTextInRange(offsets);
        CutUtf8ForUtf16Length(piece, maxLength);
        std::u16string units = Utf8ToUtf16(piece);
        CutToUtf16Length(units, maxLength);
        answer = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
        return answer == nullptr && !units.empty() ? E_OUTOFMEMORY : S_OK;
    });
}

HRESULT AutomationNode::TextRangeProvider::Select()
{
    const TextRange offsets = GetOffsets();
    int unused = 0;
    return m_node->TextPatternCall(&unused, [offsets](Tovalin::ITextProvider& provider, int&) -> HRESULT {
        IEditableTextDocumentView* view = provider.GetEditableDocumentView();
        if (view == nullptr)
            throw AutomationElementNotAvailableException();
        if (!view->SetSelection(offsets))
            throw std::invalid_argument("The text range is outside the document.");
        return S_OK;
    });
}

HRESULT AutomationNode::TextRangeProvider::AddToSelection()
{
    return UIA_E_INVALIDOPERATION;
}

HRESULT AutomationNode::TextRangeProvider::RemoveFromSelection()
{
    return UIA_E_INVALIDOPERATION;
}

HRESULT AutomationNode::TextRangeProvider::ScrollIntoView(BOOL /*alignToTop*/)
{
    int unused = 0;
    return m_node->Marshal(&unused, [](AutomationPeer& peer, int&) -> HRESULT {
        if (dynamic_cast<Tovalin::ITextProvider*>(peer.GetPattern(AutomationPattern::Text)) == nullptr)
            return UIA_E_NOTSUPPORTED;
        peer.BringIntoView();
        return S_OK;
    });
}

HRESULT AutomationNode::TextRangeProvider::GetChildren(SAFEARRAY** children)
{
    if (children == nullptr)
        return E_POINTER;
    *children = SafeArrayCreateVector(VT_UNKNOWN, 0, 0);
    return *children == nullptr ? E_OUTOFMEMORY : S_OK;
}

} // namespace Tovalin::Platform::Win32
