#pragma once

#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/properties/ValueSource.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace Tovalin {

class Control;
struct Color;
class PropertyBase;
class PropertyObject;
class ValueBox;

// The framework's opt-in text trace of styling and animation decisions. Off
// unless "TOVALIN_ANIMATION_DIAGNOSTICS" switches it on (read once per
// process); emitters ask IsEnabled before they format anything. Any thread
// may write; lines never interleave.
class DiagnosticsTrace {
public:
    static bool IsEnabled();
    // One line "[tovalin-animation][category] text" to the trace file and to
    // the debugger output.
    static void Write(std::string_view category, std::string_view text);
    // The dynamic type name, "@" and the address in 16 upper-case hex digits;
    // for a control a blank and its style state follow.
    static std::string DescribeObject(const PropertyObject& object);
    // "classes=[a,b] pseudos=[c]".
    static std::string DescribeControlState(const Control& control);
    // The property's name, then its value type in angle brackets.
    static std::string DescribeProperty(const PropertyBase& property);
    // Booleans and integers as text, floating-point numbers with three
    // decimals ("0.500"), colours as DescribeColor, geometry values as their
    // type and components in the default stream format ("Thickness(1,2,3,4)"),
    // solid brushes by colour, other brushes by address, other values by type.
    static std::string DescribeValue(const ValueBox& value);
    // "rgba(255,0,0,255)": red, green, blue and alpha as decimal bytes.
    static std::string DescribeColor(const Color& color);
    // The names of a value's layer and of where it came from, "Unknown" for
    // a byte outside either enumeration.
    static std::string DescribeValueSource(ValueSource source);
    static std::string DescribeValueOrigin(ValueKind origin);
};

namespace Internal {

// The state behind DiagnosticsTrace. The process has one, loaded on first
// use; tests make their own to load the settings again.
class DiagnosticsTraceLog {
public:
    DiagnosticsTraceLog() = default;
    DiagnosticsTraceLog(const DiagnosticsTraceLog&) = delete;
    DiagnosticsTraceLog& operator=(const DiagnosticsTraceLog&) = delete;
    ~DiagnosticsTraceLog();

    bool IsEnabled();
    void Write(std::string_view category, std::string_view text);
    // The log file's path once enabled, and whether it could be opened.
    std::string GetFilePath();
    bool IsWritingFile();

private:
    void LoadSettingsLocked();
    void OpenLogFileLocked();

    bool m_loaded = false;
    bool m_enabled = false;
    std::string m_filePath;
    HANDLE m_logFile = nullptr;
    std::mutex m_mutex;
};

} // namespace Internal

} // namespace Tovalin
