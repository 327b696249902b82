#pragma once

#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/text/ITextContextMenuClient.h"
#include "tovalin/text/ITextDocumentView.h"
#include "tovalin/text/TextEditRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tovalin {

class TextInputMethodManager;
class Visual;

// The text around the caret offered to the input method: where it starts
// in the document (client unit) and the selection inside it.
using TextInputSnapshot = TextInputSurroundingText;

// The base through which an editable text control takes part in input-method
// text input. The window's text input method manager reads the document,
// selection, caret geometry and input configuration through it, writes
// compositions, commits and replacements, and follows its change signals.
// The base keeps what it can answer from the surrounding-text snapshot;
// controls override the rest.
class TextInputClient : public IEditableTextDocumentView, public ITextContextMenuClient {
public:
    using ChangedCallback = std::function<void(TextInputClient&)>;
    using DetachHook = void (*)(TextInputMethodManager& manager, TextInputClient& client);

    TextInputClient() = default;
    TextInputClient(const TextInputClient&) = delete;
    TextInputClient& operator=(const TextInputClient&) = delete;
    ~TextInputClient() override;

    // ITextDocumentView
    std::uint64_t GetDocumentVersion() const override { return m_documentVersion; }
    TextOffsetUnit GetOffsetUnit() const override { return TextOffsetUnit::Utf8Bytes; }
    std::int32_t GetTextLength(TextOffsetUnit unit) const override;
    std::string GetTextInRange(TextRange range) const override;
    // The snapshot's text when it starts the document, else empty.
    std::string GetText() const override;
    std::int32_t GetLineCount() const override;
    std::int32_t GetLineIndex(TextOffset offset) const override;
    TextRange GetLineRange(std::int32_t line, TextOffsetUnit unit) const override;
    // Throws std::invalid_argument for an ill-formed search text.
    TextFindResult FindText(std::string_view search, TextRange range, TextFindOptions options) const override;
    TextRange GetSelection() const override;
    TextRange GetVisibleRange() const override;
    TextOffset ConvertOffset(TextOffset offset, TextOffsetUnit target) const override = 0;
    TextOffset GetOffsetFromPoint(Point point) const override;
    Rect GetCharacterBounds(TextOffset offset) const override;
    std::vector<Rect> GetRangeBounds(TextRange range) const override;

    // IEditableTextDocumentView
    // Selects inside the snapshot only; false when the range leaves it.
    bool SetSelection(TextRange range) override;
    bool ReplaceText(TextRange range, std::string_view text) override;

    // The visual whose root the client's geometry refers to; may be null.
    virtual Visual* GetTextVisual() const = 0;
    virtual TextInputType GetInputType() const { return TextInputType::Text; }
    virtual TextInputOptions GetInputOptions() const { return TextInputOptions {}; }
    virtual bool SupportsComposition() const { return true; }
    virtual bool SupportsSurroundingText() const { return true; }
    virtual std::string GetSurroundingText() const = 0;
    // Start and end, relative to the surrounding text.
    virtual std::pair<std::int32_t, std::int32_t> GetSurroundingSelection() const = 0;
    virtual TextInputSnapshot GetSurroundingTextSnapshot() const;
    virtual void SetSurroundingSelection(std::int32_t start, std::int32_t end) = 0;
    // Replaces a document range given in the client's unit.
    virtual bool ReplaceRange(std::int32_t start, std::int32_t end, std::string_view text);
    // Removes before and after units around the caret (client's unit).
    virtual bool DeleteSurroundingText(std::int32_t before, std::int32_t after);
    // Selects what an input method is to convert again.
    virtual bool SelectReconversionRange() { return false; }
    virtual Rect GetCaretBounds() const = 0;
    // Shows an uncommitted composition with its cursor.
    virtual void SetComposition(std::string text, std::int32_t cursor) = 0;
    virtual void SetCompositionWithSegments(
        std::string text, std::int32_t cursor, std::vector<TextPreeditSegment> segments);
    virtual void CancelComposition() = 0;
    virtual void FinishComposition() { CancelComposition(); }
    // Inserts committed text; an empty text only removes the composition.
    virtual void CommitText(std::string_view text) = 0;

    Subscription SubscribeTextVisualChanged(ChangedCallback callback);
    Subscription SubscribeInputConfigurationChanged(ChangedCallback callback);
    Subscription SubscribeCaretBoundsChanged(ChangedCallback callback);
    Subscription SubscribeSelectionChanged(ChangedCallback callback);
    Subscription SubscribeSurroundingTextChanged(ChangedCallback callback);
    Subscription SubscribeCompositionFinishRequested(ChangedCallback callback);

    // The manager whose focused client this is, or null.
    TextInputMethodManager* GetAttachedManager() const noexcept { return m_attachedManager; }

protected:
    void NotifyTextVisualChanged() { m_textVisualChanged.Emit(*this); }
    void NotifyInputConfigurationChanged() { m_inputConfigurationChanged.Emit(*this); }
    void NotifyCaretBoundsChanged() { m_caretBoundsChanged.Emit(*this); }
    void NotifySelectionChanged() { m_selectionChanged.Emit(*this); }
    void NotifySurroundingTextChanged() { m_surroundingTextChanged.Emit(*this); }
    // Bumps the document version (never to 0), then reports the surrounding
    // text changed.
    void NotifyTextChanged();
    // Asks the manager to complete the input method's composition.
    void RequestCompositionFinish() { m_compositionFinishRequested.Emit(*this); }

private:
    friend class TextInputMethodManager;

    void SetAttachedManager(TextInputMethodManager* manager, DetachHook hook) noexcept
    {
        m_attachedManager = manager;
        m_detachHook = hook;
    }

    Signal<TextInputClient&> m_textVisualChanged;
    Signal<TextInputClient&> m_inputConfigurationChanged;
    Signal<TextInputClient&> m_caretBoundsChanged;
    Signal<TextInputClient&> m_selectionChanged;
    Signal<TextInputClient&> m_surroundingTextChanged;
    Signal<TextInputClient&> m_compositionFinishRequested;
    std::uint64_t m_documentVersion = 1;
    TextInputMethodManager* m_attachedManager = nullptr;
    DetachHook m_detachHook = nullptr;
};

} // namespace Tovalin
