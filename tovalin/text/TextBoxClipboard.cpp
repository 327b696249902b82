#include "tovalin/text/TextBox.h"

#include "tovalin/services/datatransfer/DataTransfer.h"
#include "tovalin/text/TextEditingHelpers.h"
#include "tovalin/tree/RoutedEventArgs.h"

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
    const bool cut = InsertTextWithinMaxLength(std::move(*text), false) || result.TextTruncated;
    // The user learns that part of the copy is missing.
    if (cut) {
        RoutedEventArgs truncated;
        RaiseEvent(PasteTruncatedEvent(), truncated);
    }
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
