#include "tovalin/text/TextBox.h"

#include "tovalin/services/datatransfer/DataTransfer.h"
#include "tovalin/text/TextEditingHelpers.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

std::optional<std::string> TextBoxClipboardText(const ClipboardReadResult& result)
{
    if (result.Status != ClipboardReadStatus::Available || result.Data == nullptr || !result.Data->ContainsText())
        return std::nullopt;
    try {
        return result.Data->GetText();
    } catch (const std::invalid_argument&) {
        // A text entry that holds no string counts as no text.
        return std::nullopt;
    }
}

} // namespace

bool TextBox::CopySelection()
{
    std::string selected = GetSelectedText();
    if (selected.empty())
        return false;
    const std::shared_ptr<IClipboard> clipboard = GetHostClipboard(*this);
    if (clipboard == nullptr)
        return false;
    return clipboard->WriteText(ClipboardKind::System, std::move(selected));
}

// Deleting what never reached the clipboard would lose it.
void TextBox::CutSelection()
{
    if (CopySelection() && !IsReadOnly())
        DeleteSelection();
}

bool TextBox::CanPaste() const
{
    return !IsReadOnly() && GetHostClipboard(*this) != nullptr;
}

void TextBox::Paste()
{
    if (IsReadOnly())
        return;
    StartClipboardRead(ClipboardKind::System);
}

// One read at a time: a new one cancels the one pending, and the completion
// holds the box only weakly, so a box that went away ignores its result.
void TextBox::StartClipboardRead(ClipboardKind kind)
{
    const std::shared_ptr<IClipboard> clipboard = GetHostClipboard(*this);
    if (clipboard == nullptr)
        return;
    m_pendingClipboardRead.Cancel();
    m_pendingClipboardRead = AsyncOperation {};
    const std::uint64_t generation = ++m_clipboardReadGeneration;
    const std::weak_ptr<LogicalObject> weak = weak_from_this();
    // Only the text is read, and no more of it than a paste takes: a huge
    // copy elsewhere costs neither memory nor time here.
    AsyncOperation read = clipboard->ReadTextAsync(kind, PasteReadLimit, [weak, generation](ClipboardReadResult result) {
        const std::shared_ptr<LogicalObject> owner = weak.lock();
        auto* box = dynamic_cast<TextBox*>(owner.get());
        if (box == nullptr || generation != box->m_clipboardReadGeneration)
            return;
        box->m_completedClipboardRead = generation;
        box->OnClipboardTextRead(std::move(result));
    });
    // A clipboard that answered at once has nothing pending any more.
    if (m_completedClipboardRead != generation)
        m_pendingClipboardRead = std::move(read);
}

void TextBox::OnClipboardTextRead(ClipboardReadResult result)
{
    m_pendingClipboardRead = AsyncOperation {};
    if (IsReadOnly())
        return;
    std::optional<std::string> text = TextBoxClipboardText(result);
    // Another process wrote it: ill-formed or oversized text inserts nothing.
    if (!text || text->empty() || !IsValidTextValue(*text))
        return;
    if (!m_pastePreparer) {
        const bool cut = InsertTextWithinMaxLength(std::move(*text), false) || result.TextTruncated;
        if (cut)
            RaisePasteTruncated();
        return;
    }
    const auto [p, q] = InsertionRange();
    bool cut = false;
    std::optional<std::string> fitted = FitReplacement(p, q, std::move(*text), cut);
    cut = cut || result.TextTruncated;
    if (!fitted.has_value()) {
        if (cut)
            RaisePasteTruncated();
        return;
    }
    PreparePaste(p, q, std::move(*fitted), cut);
}

// The owner is handed the text the paste makes, and the insert.
void TextBox::PreparePaste(std::int32_t p, std::int32_t q, std::string text, bool cut)
{
    const ValueBox currentValue = TextValue();
    const std::string& current = currentValue.Unbox<std::string>();
    std::string pastedText;
    pastedText.reserve(current.size() - static_cast<std::size_t>(q - p) + text.size());
    pastedText.append(current, 0, static_cast<std::size_t>(p));
    pastedText.append(text);
    pastedText.append(current, static_cast<std::size_t>(q), std::string::npos);
    const std::weak_ptr<LogicalObject> weak = weak_from_this();
    auto insert = [weak, generation = m_textGeneration, p, q, paste = std::move(text), cut](bool now) mutable {
        const std::shared_ptr<LogicalObject> owner = weak.lock();
        if (auto* box = dynamic_cast<TextBox*>(owner.get()))
            box->InsertPreparedPaste(generation, p, q, std::move(paste), cut, now);
    };
    m_pastePreparer(std::move(pastedText), std::move(insert));
}

// The paste goes where it was meant while the text is as it was; an edit
// since moved that place, so it goes at the caret instead.
void TextBox::InsertPreparedPaste(
    std::uint64_t textGeneration, std::int32_t p, std::int32_t q, std::string text, bool cut, bool now)
{
    if (IsReadOnly())
        return;
    bool cutNow = false;
    if (textGeneration == m_textGeneration) {
        cutNow = ReplaceRangeWithinMaxLength(p, q, std::move(text), false);
    } else if (now || !m_pastePreparer) {
        cutNow = InsertTextWithinMaxLength(std::move(text), false);
    } else {
        const auto [start, end] = InsertionRange();
        std::optional<std::string> fitted = FitReplacement(start, end, std::move(text), cutNow);
        if (fitted.has_value()) {
            PreparePaste(start, end, std::move(*fitted), cut || cutNow);
            return;
        }
    }
    if (cut || cutNow)
        RaisePasteTruncated();
}

// The user learns that part of the copy is missing.
void TextBox::RaisePasteTruncated()
{
    RoutedEventArgs truncated;
    RaiseEvent(PasteTruncatedEvent(), truncated);
}

void TextBox::PublishSelectionToPrimary()
{
    CopyToSelectionClipboard(*this, GetSelectedText());
}

// ---- Text context menu ----

bool TextBox::CanExecuteCommand(TextContextMenuCommand command)
{
    switch (command) {
    case TextContextMenuCommand::Copy:
        return HasSelection();
    case TextContextMenuCommand::Cut:
        return HasSelection() && !IsReadOnly();
    case TextContextMenuCommand::Paste:
        return CanPaste();
    case TextContextMenuCommand::SelectAll:
        return !Text().empty();
    }
    return false;
}

void TextBox::ExecuteCommand(TextContextMenuCommand command)
{
    switch (command) {
    case TextContextMenuCommand::Copy:
        CopySelection();
        break;
    case TextContextMenuCommand::Cut:
        CutSelection();
        break;
    case TextContextMenuCommand::Paste:
        Paste();
        break;
    case TextContextMenuCommand::SelectAll:
        SelectAll();
        break;
    }
}

} // namespace Tovalin
