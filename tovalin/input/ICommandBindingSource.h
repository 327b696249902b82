#pragma once

#include "tovalin/input/CommandBinding.h"
#include "tovalin/input/KeyBinding.h"

#include <span>
#include <vector>

namespace Tovalin {

// An element on an interactive route whose command and key bindings the
// routed-command and key-binding walks consult: its own first, then its class's.
class ICommandBindingSource {
public:
    virtual ~ICommandBindingSource() = default;

    virtual const std::vector<CommandBinding>& GetCommandBindings() const = 0;
    virtual const std::vector<KeyBinding>& GetKeyBindings() const = 0;
    virtual std::span<const CommandBinding> GetClassCommandBindings() const = 0;
    virtual std::span<const KeyBinding> GetClassKeyBindings() const = 0;
};

} // namespace Tovalin
