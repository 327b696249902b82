#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/text/ITextContextMenuClient.h"

#include <string>
#include <vector>

namespace Tovalin {

struct TextContextMenuItem {
    TextContextMenuCommand command = TextContextMenuCommand::Copy;
    std::string header;
    bool isEnabled = false;
};

// The state of the text context menu: whom it serves, where it opens and
// its entries, each enabled as the client answers at opening.
class TextContextMenuModel {
public:
    // Always succeeds; without a client the menu has no entries.
    bool Open(ITextContextMenuClient* client, Point position);
    void Rebuild();
    void Reset() noexcept;

    ITextContextMenuClient* GetClient() const noexcept { return m_client; }
    Point GetPosition() const noexcept { return m_position; }
    const std::vector<TextContextMenuItem>& GetItems() const noexcept { return m_items; }
    bool IsOpen() const noexcept { return m_isOpen; }

private:
    ITextContextMenuClient* m_client = nullptr;
    Point m_position;
    std::vector<TextContextMenuItem> m_items;
    bool m_isOpen = false;
};

} // namespace Tovalin
