#pragma once

#include <cstdint>

namespace Tovalin {

enum class TextContextMenuCommand : std::int32_t {
    Copy = 0,
    Cut = 1,
    Paste = 2,
    SelectAll = 3,
};

// The side of a text control that the text context menu enables and runs
// its commands on.
class ITextContextMenuClient {
public:
    virtual ~ITextContextMenuClient() = default;

    virtual bool CanExecuteCommand(TextContextMenuCommand /*command*/) { return false; }
    virtual void ExecuteCommand(TextContextMenuCommand /*command*/) {}
};

} // namespace Tovalin
