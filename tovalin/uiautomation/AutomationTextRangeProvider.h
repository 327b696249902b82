#pragma once

#include "tovalin/uiautomation/AutomationNode.h"
#include "tovalin/text/ITextDocumentView.h"
#include "tovalin/text/TextOffset.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Tovalin::Platform::Win32 {

// New offsets a marshalled range call computed; the caller stores them only
// when the call finished for it, so a call given up on leaves the range as
// it was.
struct AutomationRangeChange {
    bool changed = false;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t moved = 0;
};

inline void FreeAutomationOutput(AutomationRangeChange&) noexcept
{
}

// The text pattern's document view; AutomationElementNotAvailableException
// when it has none.
const ITextDocumentView& DocumentViewOf(Tovalin::ITextProvider& provider);

// One range of a text control's document, in code points, handed to a UI
// Automation client. It keeps its node alive and stays a valid COM object
// after the element has gone; its operations then fail. Offsets do not
// follow edits: every use clamps them to the text of the moment.
class AutomationNode::TextRangeProvider final : public ::ITextRangeProvider {
public:
    // A new range with one reference for the caller; null without memory.
    static TextRangeProvider* Create(AutomationNode& node, std::int32_t start, std::int32_t end) noexcept;

    TextRangeProvider(const TextRangeProvider&) = delete;
    TextRangeProvider& operator=(const TextRangeProvider&) = delete;

    TextRange GetOffsets() const;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // ITextRangeProvider
    HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider** clone) override;
    HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider* range, BOOL* same) override;
    HRESULT STDMETHODCALLTYPE CompareEndpoints(TextPatternRangeEndpoint endpoint, ITextRangeProvider* targetRange,
        TextPatternRangeEndpoint targetEndpoint, int* comparison) override;
    HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(TextUnit unit) override;
    HRESULT STDMETHODCALLTYPE FindAttribute(
        TEXTATTRIBUTEID attributeId, VARIANT value, BOOL backward, ITextRangeProvider** found) override;
    HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase, ITextRangeProvider** found) override;
    HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID attributeId, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** rectangles) override;
    HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** element) override;
    HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* text) override;
    HRESULT STDMETHODCALLTYPE Move(TextUnit unit, int count, int* moved) override;
    HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(
        TextPatternRangeEndpoint endpoint, TextUnit unit, int count, int* moved) override;
    HRESULT STDMETHODCALLTYPE MoveEndpointByRange(
        TextPatternRangeEndpoint endpoint, ITextRangeProvider* targetRange, TextPatternRangeEndpoint targetEndpoint) override;
    HRESULT STDMETHODCALLTYPE Select() override;
    HRESULT STDMETHODCALLTYPE AddToSelection() override;
    HRESULT STDMETHODCALLTYPE RemoveFromSelection() override;
    HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL alignToTop) override;
    HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** children) override;

private:
    TextRangeProvider(AutomationNode& node, std::int32_t start, std::int32_t end) noexcept;
    ~TextRangeProvider();

    // Both offsets at once, normalised: start is the smaller, neither below 0.
    void SetOffsets(std::int32_t a, std::int32_t b);
    // A range of the same node, or null for a null or foreign one.
    TextRangeProvider* SameNodeRange(ITextRangeProvider* range) const;
    // Runs the body on the UI thread over the range's offsets as read now,
    // then stores the offsets it computed.
    template <typename Body>
    HRESULT ChangeOnUiThread(int* moved, Body body);

    std::atomic<ULONG> m_references{1};
    AutomationNode* const m_node;
    mutable std::mutex m_mutex;
    std::int32_t m_start = 0;
    std::int32_t m_end = 0;
};

} // namespace Tovalin::Platform::Win32
