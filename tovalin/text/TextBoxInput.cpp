/*
 * Gives an input method the text around the caret and takes back selections, compositions and
 * commits. The surrounding text is the line that holds the caret, and surrounding selections are
 * byte offsets counted from that line's start. A composition goes to the presenter as preedit text
 * and leaves the stored text alone until a commit inserts it. SetComposition and CancelComposition
 * set m_preeditLayoutPending, and OnPresenterLayoutChanged reports the new caret bounds once the
 * presenter has laid the text out.
 */
#include "tovalin/text/TextBox.h"

#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Utf8Validation.h"

#include <algorithm>
#include <string_view>

// The least forms of the input-client operations the editing core relies on;
// the keyboard, pointer, clipboard and input-method work replaces this file.

namespace Tovalin {
namespace {

struct TextBoxCaretLine {
    std::size_t start = 0;
    std::size_t end = 0;
};

// The line excludes its break. In "ab\r\ncd" a caret at 1 finds no earlier '\n', so start is 0;
// the next '\n' is at 3, and the '\r' before it brings end down to 2.
TextBoxCaretLine FindTextBoxCaretLine(std::string_view text, std::size_t caret)
{
    caret = std::min(caret, text.size());
    TextBoxCaretLine line;
    // The search starts before the caret because a '\n' at the caret ends this line. Caret 0 is
    // handled apart, since 0 - 1 would wrap and search the whole text.
    const std::size_t before = caret == 0 ? std::string_view::npos : text.rfind('\n', caret - 1);
    line.start = before == std::string_view::npos ? 0 : before + 1;
    const std::size_t after = text.find('\n', caret);
    line.end = after == std::string_view::npos ? text.size() : after;
    if (line.end > line.start && after != std::string_view::npos && text[line.end - 1] == '\r')
        --line.end;
    return line;
}

} // namespace

void TextBox::RegisterInputClassHandlers() {}

void TextBox::PublishSelectionToPrimary() {}

TextOffset TextBox::ConvertOffset(TextOffset offset, TextOffsetUnit target) const
{
    return ConvertTextOffset(Text(), offset, target);
}

Visual* TextBox::GetTextVisual() const { return m_textPresenter.get(); }

std::string TextBox::GetSurroundingText() const
{
    const ValueBox value = TextValue();
    const std::string& text = value.Unbox<std::string>();
    const TextBoxCaretLine line = FindTextBoxCaretLine(text, static_cast<std::size_t>(Snap(CaretIndex())));
    return text.substr(line.start, line.end - line.start);
}

std::pair<std::int32_t, std::int32_t> TextBox::GetSurroundingSelection() const
{
    const ValueBox value = TextValue();
    const std::string& text = value.Unbox<std::string>();
    const TextBoxCaretLine line = FindTextBoxCaretLine(text, static_cast<std::size_t>(Snap(CaretIndex())));
    const auto length = static_cast<std::int64_t>(line.end - line.start);
    // Ends outside the line stop at its edges: for a line at 4 to 9, a selection of 2 to 6 becomes
    // 0 to 2.
    auto relative = [&](std::int32_t value) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(value) - static_cast<std::int64_t>(line.start), 0, length));
    };
    return { relative(SelectionStart()), relative(SelectionEnd()) };
}

void TextBox::SetSurroundingSelection(std::int32_t start, std::int32_t end)
{
    m_typingMerge = false;
    const ValueBox value = TextValue();
    const std::string& text = value.Unbox<std::string>();
    const TextBoxCaretLine line = FindTextBoxCaretLine(text, static_cast<std::size_t>(Snap(CaretIndex())));
    const auto length = static_cast<std::int64_t>(line.end - line.start);
    const auto base = static_cast<std::int64_t>(line.start);
    // Line offsets become text offsets: with base 10 and length 5, a start of 2 gives 12 and an
    // end of 99 gives 15.
    const auto s = static_cast<std::int32_t>(base + std::clamp<std::int64_t>(start, 0, length));
    const auto e = static_cast<std::int32_t>(base + std::clamp<std::int64_t>(end, 0, length));
    SetCaretAndSelection({ e, s, e });
}

Rect TextBox::GetCaretBounds() const
{
    if (m_textPresenter != nullptr)
        return m_textPresenter->GetCaretBounds();
    return GetLocalBounds();
}

void TextBox::SetComposition(std::string text, std::int32_t cursor)
{
    (void)cursor;
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    if (presenter == nullptr)
        return;
    // The composition comes from the platform's input method: ill-formed text shows nothing.
    if (text.size() > 2147483647u || !IsWellFormedUtf8(text)) {
        CancelComposition();
        return;
    }
    // Compared before the text is moved away. Unchanged text waits for no layout, so the caret is
    // reported at once unless a layout is already awaited.
    const bool same = presenter->GetValue<std::string>(TextPresenter::PreeditTextProperty()) == text;
    presenter->SetPreeditText(std::move(text));
    if (same && !m_preeditLayoutPending)
        NotifyCaretBoundsChanged();
    else
        m_preeditLayoutPending = true;
}

void TextBox::CancelComposition()
{
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    if (presenter == nullptr)
        return;
    const std::string removed = presenter->GetValue<std::string>(TextPresenter::PreeditTextProperty());
    if (removed.empty())
        return;
    presenter->SetPreeditText(std::string {});
    m_preeditLayoutPending = true;
}

void TextBox::CommitText(std::string_view text)
{
    if (text.empty()) {
        CancelComposition();
        return;
    }
    if (IsReadOnly())
        return;
    // The composition is cancelled even if the insertion throws; the exception is passed on
    // afterwards.
    std::exception_ptr held;
    Internal::CollectFirstException(held, [&] { InsertText(std::string(text), true); });
    Internal::CollectFirstException(held, [&] { CancelComposition(); });
    if (held)
        std::rethrow_exception(held);
}

void TextBox::OnPresenterLayoutChanged(TextPresenter& presenter)
{
    if (&presenter != m_textPresenter.get() || !m_preeditLayoutPending)
        return;
    // Cleared first so that a composition changed during the notification can set it again; a
    // throw restores it, and the next layout retries.
    m_preeditLayoutPending = false;
    try {
        NotifyCaretBoundsChanged();
    } catch (...) {
        m_preeditLayoutPending = true;
        throw;
    }
}

} // namespace Tovalin
