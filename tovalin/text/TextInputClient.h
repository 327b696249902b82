#pragma once

#include "tovalin/input/TextInputEventArgs.h"
#include "tovalin/platform/ITextInputMethodBackend.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/text/ITextContextMenuClient.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tovalin {

class TextInputMethodManager;
class Visual;

enum class TextOffsetUnit : std::int32_t { Utf8 = 0, Utf16 = 1, CodePoints = 2 };

struct TextOffset {
    std::int32_t value = 0;
    TextOffsetUnit unit = TextOffsetUnit::Utf8;
};

struct TextRange {
    std::int32_t start = 0;
    std::int32_t end = 0;
    TextOffsetUnit unit = TextOffsetUnit::Utf8;
};

// The side of an editable control that the input method talks to. This
// least form carries what the text box core calls; the input-method work
// completes it.
class TextInputClient : public ITextContextMenuClient {
public:
    TextInputClient() = default;
    TextInputClient(const TextInputClient&) = delete;
    TextInputClient& operator=(const TextInputClient&) = delete;
    ~TextInputClient() override = default;

    std::uint64_t GetDocumentVersion() const noexcept { return m_documentVersion; }

    virtual TextOffset ConvertOffset(TextOffset offset, TextOffsetUnit target) = 0;
    virtual Visual* GetTextVisual() = 0;
    virtual std::string GetSurroundingText() = 0;
    virtual std::pair<std::int32_t, std::int32_t> GetSurroundingSelection() = 0;
    virtual void SetSurroundingSelection(std::int32_t start, std::int32_t end) = 0;
    virtual Rect GetCaretBounds() = 0;
    virtual void SetComposition(std::string text, std::int32_t cursor) = 0;
    virtual void CancelComposition() = 0;
    virtual void CommitText(const std::string& text) = 0;

    Subscription SubscribeTextVisualChanged(std::function<void(TextInputClient&)> f) { return Connect(m_textVisualChanged, std::move(f)); }
    Subscription SubscribeInputConfigurationChanged(std::function<void(TextInputClient&)> f) { return Connect(m_inputConfigurationChanged, std::move(f)); }
    Subscription SubscribeCaretBoundsChanged(std::function<void(TextInputClient&)> f) { return Connect(m_caretBoundsChanged, std::move(f)); }
    Subscription SubscribeSelectionChanged(std::function<void(TextInputClient&)> f) { return Connect(m_selectionChanged, std::move(f)); }
    Subscription SubscribeSurroundingTextChanged(std::function<void(TextInputClient&)> f) { return Connect(m_surroundingTextChanged, std::move(f)); }

protected:
    void NotifyTextVisualChanged() { m_textVisualChanged.Emit(*this); }
    void NotifyInputConfigurationChanged() { m_inputConfigurationChanged.Emit(*this); }
    void NotifyCaretBoundsChanged() { m_caretBoundsChanged.Emit(*this); }
    void NotifySelectionChanged() { m_selectionChanged.Emit(*this); }
    void NotifySurroundingTextChanged() { m_surroundingTextChanged.Emit(*this); }
    void NotifyTextChanged()
    {
        m_documentVersion = m_documentVersion == UINT64_MAX ? 1 : m_documentVersion + 1;
        m_surroundingTextChanged.Emit(*this);
    }

private:
    static Subscription Connect(Signal<TextInputClient&>& signal, std::function<void(TextInputClient&)> f)
    {
        if (!f)
            return {};
        return signal.Connect(std::move(f));
    }

    Signal<TextInputClient&> m_textVisualChanged;
    Signal<TextInputClient&> m_inputConfigurationChanged;
    Signal<TextInputClient&> m_caretBoundsChanged;
    Signal<TextInputClient&> m_selectionChanged;
    Signal<TextInputClient&> m_surroundingTextChanged;
    std::uint64_t m_documentVersion = 1;
};

} // namespace Tovalin
