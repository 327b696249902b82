#include "tovalin/text/TextBox.h"

#include "tovalin/services/datatransfer/DataTransfer.h"
#include "tovalin/text/TextEditingHelpers.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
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

namespace {

// Below input, timers and layout: each slice waits its turn behind them.
constexpr int PasteSlicePriority = 3;
// How long a slice waits for a presenter that lays nothing out.
constexpr std::int64_t PasteLayoutPatienceMs = 100;

// A slice is whole lines: the presenter lays out only the paragraphs an
// edit touched, so a slice ending inside a paragraph would have the next
// turn lay that paragraph out again from its start. A paragraph longer than
// a slice goes in whole, as the whole paste would. A line feed always ends
// a cluster.
std::size_t PasteSliceEnd(std::string_view text, std::size_t from)
{
    if (text.size() - from <= TextBox::PasteSliceBytes)
        return text.size();
    const std::size_t limit = from + TextBox::PasteSliceBytes;
    std::size_t lineBreak = text.rfind('\n', limit - 1);
    if (lineBreak == std::string_view::npos || lineBreak < from)
        lineBreak = text.find('\n', limit);
    return lineBreak == std::string_view::npos ? text.size() : lineBreak + 1;
}

// The queue of the window the box is in; none outside a window, or in one
// without a loop, where a paste goes in at once.
const DispatcherHandle* PasteDispatcherOf(Visual& box)
{
    IVisualRoot* root = box.GetVisualRoot();
    if (root == nullptr)
        return nullptr;
    try {
        return root->GetDispatcher();
    } catch (const std::logic_error&) {
        return nullptr;
    }
}

} // namespace

bool TextBox::InsertPastedText(std::string text)
{
    FinishPaste();
    const std::int32_t a = Snap(SelectionStart());
    const std::int32_t b = Snap(SelectionEnd());
    const std::int32_t p = a == b ? Snap(CaretIndex()) : std::min(a, b);
    const std::int32_t q = a == b ? p : std::max(a, b);
    bool cut = false;
    std::optional<std::string> fitted = FitReplacement(p, q, std::move(text), cut);
    if (!fitted)
        return cut;
    const std::size_t first = PasteSliceEnd(*fitted, 0);
    if (first == fitted->size() || PasteDispatcherOf(*this) == nullptr) {
        CommitReplacement(p, q, std::move(*fitted), false, false);
        return cut;
    }
    // The first slice replaces the selection; the rest follow it turn by turn.
    m_pasteText = std::move(*fitted);
    m_pasteDone = 0;
    m_pasteAt = p;
    try {
        m_insertingPaste = true;
        CommitReplacement(p, q, m_pasteText.substr(0, first), false, false);
        m_insertingPaste = false;
        m_pasteDone = first;
        m_pasteAt = p + static_cast<std::int32_t>(first);
    } catch (...) {
        m_insertingPaste = false;
        DropPaste();
        throw;
    }
    SchedulePasteSlice();
    return cut;
}

void TextBox::InsertPasteSlice(std::size_t end)
{
    const ValueBox currentValue = TextValue();
    const std::string& current = currentValue.Unbox<std::string>();
    // The text changed under the paste (written from outside): what is left
    // has no place in it any more.
    if (IsReadOnly() || m_pasteAt < 0 || static_cast<std::size_t>(m_pasteAt) > current.size()
        || !IsCodePointBoundary(current, static_cast<std::size_t>(m_pasteAt))) {
        DropPaste();
        return;
    }
    std::string slice = m_pasteText.substr(m_pasteDone, end - m_pasteDone);
    const std::int32_t at = m_pasteAt;
    m_pasteDone = end;
    m_pasteAt = at + static_cast<std::int32_t>(slice.size());
    if (m_pasteDone >= m_pasteText.size())
        DropPaste();
    m_insertingPaste = true;
    try {
        CommitReplacement(at, at, std::move(slice), false, true);
    } catch (...) {
        m_insertingPaste = false;
        DropPaste();
        throw;
    }
    m_insertingPaste = false;
}

void TextBox::FinishPaste()
{
    if (m_insertingPaste || !HasPendingPaste())
        return;
    InsertPasteSlice(m_pasteText.size());
}

void TextBox::DropPaste() noexcept
{
    m_pasteText = std::string {};
    m_pasteDone = 0;
    ++m_pasteTurn;
    m_pasteAwaitsLayout = false;
    m_pasteWait.Reset();
}

// The next slice waits for the presenter to lay out the last one (its
// layout-changed signal), so one turn never lays out more than a slice; a
// presenter that lays nothing out (hidden, or no presenter) gets the slice
// after a short wait. Without a dispatcher the rest goes in at once.
void TextBox::SchedulePasteSlice()
{
    if (!HasPendingPaste())
        return;
    const DispatcherHandle* dispatcher = PasteDispatcherOf(*this);
    if (dispatcher == nullptr) {
        FinishPaste();
        return;
    }
    const std::uint64_t turn = ++m_pasteTurn;
    const std::weak_ptr<LogicalObject> weak = weak_from_this();
    auto step = [weak, turn] {
        const std::shared_ptr<LogicalObject> owner = weak.lock();
        if (auto* box = dynamic_cast<TextBox*>(owner.get()))
            box->OnPasteSliceTurn(turn);
    };
    m_pasteWait.Reset();
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    m_pasteAwaitsLayout = presenter != nullptr && !presenter->HasCurrentLayout();
    if (m_pasteAwaitsLayout) {
        m_pasteWait = dispatcher->PostDelayed(PasteLayoutPatienceMs, std::move(step));
        return;
    }
    if (!dispatcher->Post(std::move(step), PasteSlicePriority))
        FinishPaste();
}

void TextBox::OnPasteSliceTurn(std::uint64_t turn)
{
    if (turn != m_pasteTurn || !HasPendingPaste())
        return;
    m_pasteAwaitsLayout = false;
    m_pasteWait.Reset();
    InsertPasteSlice(PasteSliceEnd(m_pasteText, m_pasteDone));
    SchedulePasteSlice();
}

// One read at a time: a new one cancels the one pending, and the completion
// holds the box only weakly, so a box that went away ignores its result.
void TextBox::StartClipboardRead(ClipboardKind kind)
{
    const std::shared_ptr<IClipboard> clipboard = GetHostClipboard(*this);
    if (clipboard == nullptr)
        return;
    // A paste still going in ends before the next one begins.
    FinishPaste();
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
    const bool cut = InsertPastedText(std::move(*text)) || result.TextTruncated;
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
