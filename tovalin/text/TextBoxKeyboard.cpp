/*
 * Turns key presses into caret moves, selection changes and edits, and supplies the tables that
 * tie the clipboard, undo and select-all commands to a TextBox. A shortcut goes through both
 * tables: the key binding names a routed command, and the command binding for it finds the box and
 * calls its method. Editing and navigation keys go to OnKeyDown, which picks a target from the
 * modifier roles and passes it to MoveCaretToTarget, MoveCaret or DeleteBetween. An attached text
 * presenter decides lines and vertical moves; without one, lines come from the raw text and
 * vertical moves are mostly declined.
 */
#include "tovalin/text/TextBox.h"

#include "tovalin/controls/IScrollViewerPart.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/text/TextNavigation.h"
#include "tovalin/text/UnicodeTextAnalysis.h"
#include "tovalin/input/RoutedCommands.h"

#include <algorithm>
#include <string_view>

namespace Tovalin {

namespace {

// A role matches when the platform gives it modifiers and the event's
// modifiers, Shift aside, are exactly those.
bool TextBoxRoleMatches(const KeyboardEventArgs& args, KeyModifierRole role)
{
    // The array has no slot for role value 0, so roles count from 1 and the first one reads index
    // 0.
    const KeyModifiers value = args.GetModifierRoles()[static_cast<std::size_t>(role) - 1];
    // Without the zero test, a role the platform leaves unassigned would match a key pressed with
    // no modifiers. Shift is masked out because OnKeyDown reads it separately, as the wish to
    // extend the selection.
    return value != 0 && (args.GetModifiers() & ~KeyModifier::Shift) == value;
}


// The box a command binding acts on: its target, else its source element.
TextBox* TextBoxOfCommand(LogicalObject* target, LogicalObject* element)
{
    if (auto* box = dynamic_cast<TextBox*>(target))
        return box;
    return dynamic_cast<TextBox*>(element);
}

// The lambdas keep only the function pointers and look the box up from the arguments at each call,
// so one binding can serve every TextBox.
CommandBinding TextBoxCommandBinding(std::shared_ptr<RoutedCommand> command, bool (*canExecute)(TextBox&),
    void (*execute)(TextBox&))
{
    return CommandBinding(
        std::move(command),
        [execute](CommandExecutedEventArgs& args) {
            if (TextBox* box = TextBoxOfCommand(args.target, args.element)) {
                execute(*box);
                args.handled = true;
            }
        },
        [canExecute](CommandCanExecuteEventArgs& args) {
            if (TextBox* box = TextBoxOfCommand(args.target, args.element))
                args.SetCanExecute(canExecute(*box));
        });
}

} // namespace

std::span<const CommandBinding> TextBox::GetCommandBindingTable()
{
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    // The functions listed here must hold no state of a single box.
    static const std::vector<CommandBinding> bindings {
        TextBoxCommandBinding(
            RoutedCommands::Copy(), [](TextBox& box) { return box.HasSelection(); },
            [](TextBox& box) { box.CopySelection(); }),
        TextBoxCommandBinding(
            RoutedCommands::Cut(), [](TextBox& box) { return !box.IsReadOnly() && box.HasSelection(); },
            [](TextBox& box) { box.CutSelection(); }),
        TextBoxCommandBinding(
            RoutedCommands::Paste(), [](TextBox& box) { return box.CanPaste(); }, [](TextBox& box) { box.Paste(); }),
        TextBoxCommandBinding(
            RoutedCommands::SelectAll(), [](TextBox& box) { return !box.Text().empty(); },
            [](TextBox& box) { box.SelectAll(); }),
        TextBoxCommandBinding(
            RoutedCommands::Undo(), [](TextBox& box) { return box.CanUndo(); }, [](TextBox& box) { box.Undo(); }),
        TextBoxCommandBinding(
            RoutedCommands::Redo(), [](TextBox& box) { return box.CanRedo(); }, [](TextBox& box) { box.Redo(); }),
    };
    return bindings;
}

std::span<const KeyBinding> TextBox::GetKeyBindingTable()
{
    // Naming the modifier by role leaves the physical key to the platform. Redo is listed with two
    // gestures, Y and Shift+Z.
    constexpr KeyModifierRole primary = KeyModifierRole::PrimaryCommand;
    static const std::vector<KeyBinding> bindings {
        KeyBinding(KeyGesture(Key::A, primary, KeyModifier::None), RoutedCommands::SelectAll(), nullptr),
        KeyBinding(KeyGesture(Key::C, primary, KeyModifier::None), RoutedCommands::Copy(), nullptr),
        KeyBinding(KeyGesture(Key::X, primary, KeyModifier::None), RoutedCommands::Cut(), nullptr),
        KeyBinding(KeyGesture(Key::V, primary, KeyModifier::None), RoutedCommands::Paste(), nullptr),
        KeyBinding(KeyGesture(Key::Z, primary, KeyModifier::None), RoutedCommands::Undo(), nullptr),
        KeyBinding(KeyGesture(Key::Y, primary, KeyModifier::None), RoutedCommands::Redo(), nullptr),
        KeyBinding(KeyGesture(Key::Z, primary, KeyModifier::Shift), RoutedCommands::Redo(), nullptr),
    };
    return bindings;
}

// ---- Keys ----

std::pair<std::int64_t, std::int64_t> TextBox::TextLineAround(std::string_view text, std::int64_t offset)
{
    // Offsets outside the text are clamped to it. The result is a start and an end without the
    // line break: for "ab\r\ncd", offset 1 gives 0 and 2, and offset 5 gives 4 and 6.
    const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(text.size())));
    // Searching from at - 1 keeps a caret just before a '\n' on the line which that break ends.
    // Offset 0 is split off because the subtraction would wrap and search the whole text.
    const std::size_t before = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
    const std::size_t lf = text.find('\n', at);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    // A '\r' is dropped only when a '\n' follows it. Testing end > start keeps an empty line from
    // reading the character before it.
    if (lf != std::string_view::npos && end > start && text[end - 1] == '\r')
        --end;
    return { static_cast<std::int64_t>(start), static_cast<std::int64_t>(end) };
}

// The presenter's line wins; without a presenter, a line is what lies between two '\n' characters.
// KeyLineEnd follows the same rule, so the two always agree on their source.
std::int32_t TextBox::KeyLineStart() const
{
    if (m_textPresenter != nullptr)
        return m_textPresenter->GetLineStart();
    return static_cast<std::int32_t>(TextLineAround(Text(), CaretIndex()).first);
}

std::int32_t TextBox::KeyLineEnd() const
{
    if (m_textPresenter != nullptr)
        return m_textPresenter->GetLineEnd();
    return static_cast<std::int32_t>(TextLineAround(Text(), CaretIndex()).second);
}

void TextBox::MoveCaretToTarget(std::int32_t offset, bool extend)
{
    // A negative offset is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned one.
    MoveCaret(TextCaretPosition { static_cast<std::uint64_t>(std::max(offset, 0)), true }, extend);
}

// A deletion never merges with typing.
void TextBox::DeleteBetween(std::int32_t a, std::int32_t b)
{
    // Cleared even when the range is empty, as with a line-role Backspace at the start of a line.
    // The ends may come in either order.
    m_typingMerge = false;
    if (a != b)
        ReplaceRange(std::min(a, b), std::max(a, b), std::string {}, false);
}

void TextBox::OnKeyDown(KeyboardEventArgs& args)
{
    const Key key = args.GetKey();
    // This test depends on the order of the Key values: a key added to the switch must lie between
    // Tab and Down or it never gets there.
    if (key < Key::Tab || key > Key::Down)
        return;
    const bool shift = (args.GetModifiers() & KeyModifier::Shift) != 0;
    const bool lineRole = TextBoxRoleMatches(args, KeyModifierRole::LineNavigation);
    // Line navigation takes precedence where a platform gives both roles the same modifiers.
    const bool wordRole = !lineRole && TextBoxRoleMatches(args, KeyModifierRole::WordNavigation);
    // These two strong references keep the presenter and the box alive until the handler returns,
    // even if an edit replaces the presenter.
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    const std::shared_ptr<LogicalObject> self = weak_from_this().lock();
    // Wrapped in a lambda so that the analysis is requested only by the branches that need it.
    auto analysis = [this] { return GetTextAnalysis(); };
    const std::int32_t caret = Snap(CaretIndex());
    const auto length = static_cast<std::int32_t>(Text().size());
    // Starts true so that a recognised key with nothing to do is still consumed; a case that
    // declines its key must reset it.
    bool handled = true;

    switch (key) {
    case Key::Tab:
    case Key::Enter: {
        const StyledProperty<bool>& accepts = key == Key::Tab ? AcceptsTabProperty() : AcceptsReturnProperty();
        if (IsReadOnly() || !GetValue<bool>(accepts)) {
            handled = false;
            break;
        }
        CommitText(key == Key::Tab ? "\t" : "\n");
        break;
    }
    case Key::Backspace:
        if (IsReadOnly() || (!HasSelection() && caret == 0))
            break;
        // A selection comes before the modifiers: when there is one, it alone is deleted, whatever
        // role matches.
        if (HasSelection())
            DeleteSelection();
        else if (lineRole)
            DeleteBetween(KeyLineStart(), caret);
        else if (wordRole)
            DeleteBetween(TextNavigation::PreviousWordStart(*analysis(), caret), caret);
        else
            DeleteBetween(TextNavigation::PreviousCaretStop(*analysis(), caret), caret);
        break;
    case Key::Delete:
        if (IsReadOnly() || (!HasSelection() && caret >= length))
            break;
        if (HasSelection())
            DeleteSelection();
        else if (lineRole)
            DeleteBetween(caret, KeyLineEnd());
        else if (wordRole)
            DeleteBetween(caret, TextNavigation::NextWordStart(*analysis(), caret));
        else
            DeleteBetween(caret, TextNavigation::NextCaretStop(*analysis(), caret));
        break;
    case Key::Home:
        if (presenter == nullptr || TextBoxRoleMatches(args, KeyModifierRole::HomeEndDocumentNavigation))
            MoveCaretToTarget(0, shift);
        else
            MoveCaretToTarget(KeyLineStart(), shift);
        break;
    case Key::End:
        if (presenter == nullptr || TextBoxRoleMatches(args, KeyModifierRole::HomeEndDocumentNavigation))
            MoveCaretToTarget(length, shift);
        else
            MoveCaretToTarget(KeyLineEnd(), shift);
        break;
    case Key::PageUp:
    case Key::PageDown: {
        // A page is measured in layout height, so without a presenter the key is left unhandled.
        if (presenter == nullptr) {
            handled = false;
            break;
        }
        // A page is what the scroll viewer shows, else the presenter's own height.
        const double page
            = m_scrollViewer != nullptr ? m_scrollViewer->GetViewport().height : presenter->GetLocalBounds().height;
        MoveCaret(key == Key::PageUp ? presenter->GetCaretPositionPageUp(page) : presenter->GetCaretPositionPageDown(page),
            shift);
        break;
    }
    case Key::Left:
    case Key::Right: {
        const bool left = key == Key::Left;
        // Line and word moves go to plain offsets. A single step prefers the presenter, which
        // returns a full caret position, and falls back to the caret stops of the text.
        if (lineRole)
            MoveCaretToTarget(left ? KeyLineStart() : KeyLineEnd(), shift);
        else if (wordRole)
            MoveCaretToTarget(left ? TextNavigation::PreviousWordStart(*analysis(), caret)
                                   : TextNavigation::NextWordStart(*analysis(), caret),
                shift);
        else if (presenter != nullptr)
            MoveCaret(left ? presenter->GetPreviousCaretPosition() : presenter->GetNextCaretPosition(), shift);
        else
            MoveCaretToTarget(left ? TextNavigation::PreviousCaretStop(*analysis(), caret)
                                   : TextNavigation::NextCaretStop(*analysis(), caret),
                shift);
        break;
    }
    case Key::Up:
    case Key::Down: {
        const bool up = key == Key::Up;
        // Tested before the presenter because the start and end of the text need no layout.
        if (TextBoxRoleMatches(args, KeyModifierRole::VerticalDocumentNavigation))
            MoveCaretToTarget(up ? 0 : length, shift);
        else if (presenter != nullptr)
            MoveCaret(up ? presenter->GetCaretPositionAbove() : presenter->GetCaretPositionBelow(), shift);
        else
            handled = false;
        break;
    }
    default:
        // Escape, Space and Insert are left to others.
        handled = false;
        break;
    }
    if (handled)
        args.SetHandled();
}

} // namespace Tovalin
