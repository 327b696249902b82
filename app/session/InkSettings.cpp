/*
 * Supplies the fixed parts of the settings: label keys for toolbar items, the two default shortcut
 * sets and the parser for colour text. The shortcut arrays are indexed by InkCommand, so a
 * gesture's slot, not its place in a list, ties it to its command.
 */
#include "app/session/InkSettings.h"

#include "tovalin/runtime/HexDigitValue.h"

namespace Scrivlet {

using Tovalin::Key;
using Tovalin::KeyGesture;
using Tovalin::KeyModifierRole;

namespace {

constexpr std::size_t SettingsCommandIndex(InkCommand command)
{
    return static_cast<std::size_t>(command);
}

// The order must match InkToolbarItem, whose value is the index. A missing string would still
// compile and leave an empty view at the end.
constexpr std::string_view ToolbarItemLabelKeys[InkToolbarItemCount] = {
    "scrivlet.tool.select", "scrivlet.tool.pen", "scrivlet.tool.highlighter", "scrivlet.tool.line",
    "scrivlet.tool.arrow", "scrivlet.tool.rectangle", "scrivlet.tool.ellipse", "scrivlet.tool.text",
    "scrivlet.tool.eraser", "scrivlet.tool.mosaic", "scrivlet.settings.toolbar.fade", "scrivlet.settings.toolbar.board",
    "scrivlet.tool.undo", "scrivlet.tool.redo", "scrivlet.settings.hotkey.clear",
};

} // namespace

std::string_view InkToolbarItemLabelKey(InkToolbarItem item) noexcept
{
    const auto index = static_cast<std::size_t>(item);
    // A value cast from outside the enum, such as 15, gives an empty view instead of reading past
    // the table.
    return index < InkToolbarItemCount ? ToolbarItemLabelKeys[index] : std::string_view {};
}

InkHotKeys DefaultGlobalHotKeys()
{
    namespace Modifier = Tovalin::KeyModifier;
    // Value-initialized, so each command not set below keeps an empty gesture.
    InkHotKeys keys{};
    keys[SettingsCommandIndex(InkCommand::Hide)] = KeyGesture(Key::D1, Modifier::Alt);
    keys[SettingsCommandIndex(InkCommand::Mouse)] = KeyGesture(Key::D2, Modifier::Alt);
    keys[SettingsCommandIndex(InkCommand::ToggleDraw)] = KeyGesture(Key::D3, Modifier::Alt);
    keys[SettingsCommandIndex(InkCommand::Toolbar)] = KeyGesture(Key::D4, Modifier::Alt);
    return keys;
}

InkHotKeys DefaultAnnotationHotKeys()
{
    struct Entry {
        InkCommand command;
        KeyGesture gesture;
    };
    // Each row names its command, so rows can be reordered freely; two rows for one command would
    // let the later one win. Commands without a row, such as Fade, Board and Clear, start
    // unassigned. Undo and Redo share Z and differ only by Shift.
    static constexpr Entry entries[] = {
        {InkCommand::Toolbar, KeyGesture(Key::Tab, 0)},
        {InkCommand::Select, KeyGesture(Key::V, 0)},
        {InkCommand::Pen, KeyGesture(Key::P, 0)},
        {InkCommand::Highlighter, KeyGesture(Key::H, 0)},
        {InkCommand::Line, KeyGesture(Key::L, 0)},
        {InkCommand::Arrow, KeyGesture(Key::A, 0)},
        {InkCommand::Rectangle, KeyGesture(Key::R, 0)},
        {InkCommand::Ellipse, KeyGesture(Key::O, 0)},
        {InkCommand::Text, KeyGesture(Key::T, 0)},
        {InkCommand::Eraser, KeyGesture(Key::E, 0)},
        {InkCommand::Mosaic, KeyGesture(Key::M, 0)},
        {InkCommand::Undo, KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, 0)},
        {InkCommand::Redo, KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, Tovalin::KeyModifier::Shift)},
        {InkCommand::CycleSize, KeyGesture(Key::S, 0)},
        {InkCommand::DecreaseSize, KeyGesture(Key::BracketLeft, 0)},
        {InkCommand::IncreaseSize, KeyGesture(Key::BracketRight, 0)},
        {InkCommand::CycleColor, KeyGesture(Key::C, 0)},
        {InkCommand::Color1, KeyGesture(Key::D1, 0)},
        {InkCommand::Color2, KeyGesture(Key::D2, 0)},
        {InkCommand::Color3, KeyGesture(Key::D3, 0)},
        {InkCommand::Color4, KeyGesture(Key::D4, 0)},
        {InkCommand::Color5, KeyGesture(Key::D5, 0)},
        {InkCommand::Color6, KeyGesture(Key::D6, 0)},
        {InkCommand::PreviousTool, KeyGesture(Key::Q, 0)},
    };
    InkHotKeys keys{};
    for (const Entry& entry : entries)
        keys[SettingsCommandIndex(entry.command)] = entry.gesture;
    return keys;
}

Tovalin::Color ParseColorText(std::string_view text, Tovalin::Color fallback) noexcept
{
    // Eight digits of four bits fill the 32-bit value exactly, so the shifts below lose nothing.
    if (text.size() != 8)
        return fallback;
    std::uint32_t argb = 0;
    for (const char character : text) {
        // The cast keeps bytes above 0x7F from becoming negative where char is signed.
        const int digit = Tovalin::Internal::HexDigitValue(static_cast<unsigned char>(character));
        if (digit < 0)
            return fallback;
        // The first digit ends up highest: "80FF0000" becomes 0x80FF0000, which splits into alpha
        // 0x80, red 0xFF, green 0 and blue 0.
        argb = (argb << 4) | static_cast<std::uint32_t>(digit);
    }
    return Tovalin::Color::FromArgb(static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
        static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb));
}

} // namespace Scrivlet
