#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tovalin {

class Control;
class PropertyBase;
class PropertyObject;
class ValueBox;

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
    // The property's name, then its value type in angle brackets.
    static std::string DescribeProperty(const PropertyBase& property);
    // Booleans and numbers as text, geometry values as their type and
    // components ("Thickness(1,2,3,4)"), brushes by colour, other values by type.
    static std::string DescribeValue(const ValueBox& value);
    static std::string ValueSourceName(std::uint8_t source);
    static std::string ValueKindName(std::uint8_t kind);
};

} // namespace Tovalin
