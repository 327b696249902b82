/*
 * Writes styling and animation trace lines to a file and to standard error, and turns objects,
 * properties and boxed values into the text for them. One process-wide TraceState, guarded by its
 * mutex, holds the switch and the open file. The first IsEnabled call reads the environment and
 * opens the file; Write goes through IsEnabled first, so it needs no setup call. The Describe
 * methods take no lock and don't look at the switch, so callers test IsEnabled to avoid the cost
 * of formatting.
 */
#include "tovalin/presentation/DiagnosticsTrace.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/CornerRadius.h"
#include "tovalin/controls/Thickness.h"
#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/tree/Brush.h"
#include "tovalin/tree/Color.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace Tovalin {

namespace {

// The prefix ends in an open bracket; whoever writes a line adds the category and the closing
// bracket.
constexpr std::string_view LinePrefix = "[tovalin-animation][";
constexpr const char* DefaultFileName = "tovalin-animation.log";

// The mutex guards the other fields. Once loaded is set, the settings stay as they are for the
// rest of the process.
struct TraceState {
    bool loaded = false;
    bool enabled = false;
    std::string filePath;
    std::ofstream logFile;
    std::mutex mutex;
};

TraceState& GetState()
{
    // A function-local static is built on first use, so the trace also works when called during
    // the start-up of other static objects.
    static TraceState state;
    return state;
}

std::string ReadEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // Building a string from a null pointer is undefined, so an unset variable becomes empty text;
    // callers treat unset and empty alike.
    return value != nullptr ? std::string(value) : std::string();
}

bool SwitchTurnsTraceOn(std::string value)
{
    // Only ASCII letters are lowered, whatever the locale. "OFF" becomes "off" and keeps the trace
    // off, while text outside the list below, such as "no", turns it on.
    std::transform(value.begin(), value.end(), value.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return !(value.empty() || value == "0" || value == "false" || value == "off" || value == "none");
}

// The temporary folder: "TEMP" or "TMP" when set, else this platform's
// $TMPDIR, else /tmp.
std::string DefaultTracePath()
{
    std::string directory;
    for (const char* name : { "TEMP", "TMP", "TMPDIR" }) {
        directory = ReadEnvironment(name);
        if (!directory.empty())
            break;
    }
    if (directory.empty())
        directory = "/tmp";
    // The fallback above guarantees a non-empty string, which back() requires. "/tmp" gives
    // "/tmp/tovalin-animation.log", and a folder that already ends in either slash gets no second
    // one.
    const char last = directory.back();
    if (last != '/' && last != '\\')
        directory += '/';
    return directory + DefaultFileName;
}

// The caller must hold the state's mutex.
void LoadSettingsLocked(TraceState& state)
{
    // Set before the early return, so that an "off" result is remembered too and the environment
    // isn't read again.
    state.loaded = true;
    state.enabled = SwitchTurnsTraceOn(ReadEnvironment("TOVALIN_ANIMATION_DIAGNOSTICS"));
    if (!state.enabled)
        return;
    state.filePath = ReadEnvironment("TOVALIN_ANIMATION_DIAGNOSTICS_FILE");
    if (state.filePath.empty())
        state.filePath = DefaultTracePath();
    // Truncation discards the previous contents of the file when tracing starts.
    state.logFile.open(state.filePath, std::ios::out | std::ios::trunc | std::ios::binary);
    // Without a file the trace still goes to the debugger output.
    if (state.logFile.is_open())
        state.logFile << LinePrefix << "diagnostics.enabled] file=" << state.filePath << '\n' << std::flush;
}

std::string DemangledTypeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so it is released with std::free. If demangling
    // fails, the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? demangled.get() : type.name();
}

std::string DynamicTypeName(const std::type_info& type)
{
    // The word "class" is put before structs and other types too; DescribeProperty leaves it out
    // by calling DemangledTypeName directly.
    return "class " + DemangledTypeName(type);
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty())
            joined += ',';
        joined += name;
    }
    return joined;
}

} // namespace

bool DiagnosticsTrace::IsEnabled()
{
    TraceState& state = GetState();
    std::lock_guard lock(state.mutex);
    if (!state.loaded)
        LoadSettingsLocked(state);
    return state.enabled;
}

void DiagnosticsTrace::Write(std::string_view category, std::string_view text)
{
    // This must come before the lock below: IsEnabled locks the same non-recursive mutex and
    // releases it on return. It also makes sure that the log file has been opened.
    if (!IsEnabled())
        return;
    std::string line;
    // The extra 3 characters are the closing bracket, the blank and the line end.
    line.reserve(LinePrefix.size() + category.size() + text.size() + 3);
    line.append(LinePrefix).append(category).append("] ").append(text).push_back('\n');

    TraceState& state = GetState();
    // Held across both outputs, so that lines from different threads don't mix and keep the same
    // order in each.
    std::lock_guard lock(state.mutex);
    if (state.logFile.is_open())
        state.logFile << line << std::flush;
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string DiagnosticsTrace::DescribeObject(const PropertyObject& object)
{
    char address[24];
    std::snprintf(address, sizeof address, "%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(&object));
    // typeid on a reference to a polymorphic object gives its most derived type, not
    // PropertyObject.
    std::string text = DynamicTypeName(typeid(object));
    text.append("@").append(address);
    if (const auto* control = dynamic_cast<const Control*>(&object))
        text.append(" ").append(DescribeControlState(*control));
    return text;
}

std::string DiagnosticsTrace::DescribeControlState(const Control& control)
{
    std::string text = "classes=[";
    text.append(JoinNames(control.GetClasses())).append("] pseudos=[");
    text.append(JoinNames(control.GetPseudoClasses())).append("]");
    return text;
}

namespace {

std::string TraceNumber(double value)
{
    char buffer[32];
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // double, independent of locale: 1.0 becomes "1". A float is widened first, so 0.1f shows as
    // 0.10000000149011612. The longest double fits in 32 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string TraceComponents(const char* type, std::initializer_list<double> components)
{
    std::string text = type;
    text.push_back('(');
    bool first = true;
    for (double component : components) {
        if (!first)
            text.push_back(',');
        first = false;
        text.append(TraceNumber(component));
    }
    text.push_back(')');
    return text;
}

std::string TraceBrush(const Brush* brush)
{
    if (brush == nullptr)
        return "Brush(null)";
    Color color;
    if (!brush->TryGetSolidColor(color))
        return "Brush(" + DynamicTypeName(typeid(*brush)) + ")";
    char text[24];
    // Alpha comes first, so opaque red is "Brush(#FFFF0000)". That is 16 characters and a
    // terminator, within the 24 reserved.
    std::snprintf(text, sizeof text, "Brush(#%02X%02X%02X%02X)", color.A, color.R, color.G, color.B);
    return text;
}

} // namespace

std::string DiagnosticsTrace::DescribeProperty(const PropertyBase& property)
{
    std::string text = property.QualifiedName();
    text.append("<").append(DemangledTypeName(property.ValueType())).append(">");
    return text;
}

std::string DiagnosticsTrace::DescribeValue(const ValueBox& value)
{
    // Handled first, so the type lookup at the end is reached only by boxes that hold a value. A
    // type not tested in between is shown by name alone.
    if (value.IsEmpty())
        return "<empty>";
    if (const auto* flag = value.TryUnbox<bool>())
        return *flag ? "true" : "false";
    if (const auto* number = value.TryUnbox<double>())
        return TraceNumber(*number);
    if (const auto* number = value.TryUnbox<float>())
        return TraceNumber(*number);
    if (const auto* number = value.TryUnbox<int>())
        return std::to_string(*number);
    if (const auto* number = value.TryUnbox<std::int64_t>())
        return std::to_string(*number);
    if (const auto* number = value.TryUnbox<std::uint32_t>())
        return std::to_string(*number);
    if (const auto* number = value.TryUnbox<std::uint64_t>())
        return std::to_string(*number);
    if (const auto* thickness = value.TryUnbox<Thickness>())
        return TraceComponents("Thickness", { thickness->Left, thickness->Top, thickness->Right, thickness->Bottom });
    if (const auto* radius = value.TryUnbox<CornerRadius>())
        return TraceComponents("CornerRadius", { radius->TopLeft, radius->TopRight, radius->BottomRight, radius->BottomLeft });
    if (const auto* rect = value.TryUnbox<Rect>())
        return TraceComponents("Rect", { rect->X, rect->Y, rect->Width, rect->Height });
    if (const auto* size = value.TryUnbox<Size>())
        return TraceComponents("Size", { size->Width, size->Height });
    if (const auto* point = value.TryUnbox<Point>())
        return TraceComponents("Point", { point->X, point->Y });
    if (const auto* matrix = value.TryUnbox<Matrix>())
        return TraceComponents("Matrix", { matrix->M11, matrix->M12, matrix->M21, matrix->M22, matrix->OffsetX, matrix->OffsetY });
    if (const auto* brush = value.TryUnbox<std::shared_ptr<Brush>>())
        return TraceBrush(brush->get());
    return DynamicTypeName(*value.Type());
}

std::string DiagnosticsTrace::ValueSourceName(std::uint8_t source)
{
    // The namespace qualifier is needed: inside the class the bare name finds this member instead
    // of the free function.
    return Tovalin::ValueSourceName(static_cast<ValueSource>(source));
}

std::string DiagnosticsTrace::ValueKindName(std::uint8_t kind)
{
    return Tovalin::ValueKindName(static_cast<ValueKind>(kind));
}

} // namespace Tovalin
