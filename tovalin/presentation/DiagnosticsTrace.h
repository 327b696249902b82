#pragma once

#include <string>
#include <string_view>

namespace Tovalin {

class Control;
class PropertyObject;

// The framework's opt-in text trace of styling and animation decisions. Off
// unless "TOVALIN_ANIMATION_DIAGNOSTICS" switches it on (read once per
// process); emitters ask IsEnabled before they format anything.
class DiagnosticsTrace {
public:
    static bool IsEnabled();
    // One line "[tovalin-animation][category] text" to the trace file and to
    // standard error, the debugger output here.
    static void Write(std::string_view category, std::string_view text);
    // The dynamic type name, "@" and the address in 16 upper-case hex digits;
    // for a control a blank and its style state follow.
    static std::string DescribeObject(const PropertyObject& object);
    // "classes=[a,b] pseudos=[c]".
    static std::string DescribeControlState(const Control& control);
};

} // namespace Tovalin
