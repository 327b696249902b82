/*
 * Fills and clears the state of a text context menu: Open stores client and position and has
 * Rebuild make the entries, and Reset drops them all.
 */
#include "tovalin/text/TextContextMenuModel.h"

namespace Tovalin {

namespace {

struct TextMenuEntry {
    TextContextMenuCommand command;
    const char* header;
};

constexpr TextMenuEntry TextMenuEntries[] = {
    { TextContextMenuCommand::Cut, "Cut" },
    { TextContextMenuCommand::Copy, "Copy" },
    { TextContextMenuCommand::Paste, "Paste" },
    { TextContextMenuCommand::SelectAll, "Select All" },
};

} // namespace

bool TextContextMenuModel::Open(ITextContextMenuClient* client, Point position)
{
    // A plain pointer that Rebuild uses again, so the client must stay alive until Reset or the
    // next Open.
    m_client = client;
    m_position = position;
    m_isOpen = true;
    Rebuild();
    return true;
}

void TextContextMenuModel::Rebuild()
{
    // Cleared before the client check, so entries made for an earlier client do not linger.
    m_items.clear();
    if (m_client == nullptr)
        return;
    for (const TextMenuEntry& entry : TextMenuEntries)
        m_items.push_back({ entry.command, entry.header, m_client->CanExecuteCommand(entry.command) });
}

void TextContextMenuModel::Reset() noexcept
{
    m_client = nullptr;
    m_position = Point {};
    m_items.clear();
    m_isOpen = false;
}

} // namespace Tovalin
