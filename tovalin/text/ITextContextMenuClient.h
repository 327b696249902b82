#pragma once

#include <cstdint>

namespace Tovalin {

// The commands of the text context menu.
enum class TextContextMenuCommand : std::int32_t {
    Copy = 0,
    Cut = 1,
    Paste = 2,
    SelectAll = 3,
};

// The side of a text control that the window's text context menu asks
// which commands it can run and tells to run one. A bare client has none.
class ITextContextMenuClient {
public:
    virtual ~ITextContextMenuClient() = default;

    virtual bool CanExecuteCommand(TextContextMenuCommand /*command*/) { return false; }
    virtual void ExecuteCommand(TextContextMenuCommand /*command*/) {}
};

} // namespace Tovalin
