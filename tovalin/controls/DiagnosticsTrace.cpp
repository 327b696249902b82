/*
 * Writes an optional trace to a file and to the debugger output, and turns objects, properties and
 * values into text for it. The static functions forward to one process-wide log, whose first
 * IsEnabled call reads the environment and opens the file. Write goes through IsEnabled, so
 * settings are loaded before the first line is formatted. One mutex guards the settings, the path
 * and the file handle; functions ending in Locked expect it to be held already. The Describe
 * functions use no log state and work whether or not the trace is on.
 */
#include "tovalin/controls/DiagnosticsTrace.h"

#include "tovalin/controls/Control.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/platform/win32/compat/DebugApi.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/runtime/ApplicationPaths.h"
#include "tovalin/runtime/DemangledTypeName.h"
#include "tovalin/tree/Brush.h"
#include "tovalin/runtime/Color.h"

#include <algorithm>
#include <initializer_list>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <memory>
#include <sstream>
#include <typeinfo>
#include <vector>

namespace Tovalin {

namespace {

constexpr std::string_view LinePrefix = "[tovalin-animation][";
constexpr const char* DefaultFileName = "tovalin-animation.log";

std::string ReadTraceVariable(const char* name)
{
    // An unset variable and an empty one look the same to the callers.
    return ReadEnvironmentVariable(name).value_or(std::string());
}

bool SwitchTurnsTraceOn(std::string value)
{
    // Only ASCII letters are folded, so the result does not depend on the locale: "OFF" becomes
    // "off" and turns the trace off, while "1" or "yes" turns it on. The parameter is a copy, so
    // it can be changed in place.
    std::transform(value.begin(), value.end(), value.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return !(value.empty() || value == "0" || value == "false" || value == "off" || value == "none");
}

// TEMP, else TMP (this user's own temporary folder when the environment does
// not name one), else the current directory.
std::string DefaultTracePath()
{
    std::string directory = ReadTraceVariable("TEMP");
    if (directory.empty())
        directory = ReadTraceVariable("TMP");
    if (directory.empty())
        return DefaultFileName;
    // A separator is added just when the folder lacks one: "logs" gives
    // "logs/tovalin-animation.log", and "logs/" gives the same.
    const char last = directory.back();
    if (last != '/' && last != '\\')
        directory += '/';
    return directory + DefaultFileName;
}

bool IsSymbolicLink(HANDLE file)
{
    FILE_ATTRIBUTE_TAG_INFO info{};
    // If the attributes cannot be read the file is treated as a link, so the caller gives it up.
    // The test below covers reparse points of other kinds as well as symbolic links.
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info))
        return true;
    return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The trace has a well-known name in a temporary folder, where someone else
// may have left a link to a file of ours: never follow a final link, and
// never write through one.
HANDLE OpenTraceFile(const std::string& path)
{
    std::u16string widePath;
    try {
        // Converting the path to UTF-16 can throw; that counts as a failed open, so a bad path
        // does not raise an exception in the code being traced.
        widePath = std::filesystem::path(path).u16string();
    } catch (const std::exception&) {
        return nullptr;
    }
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, but the log uses nullptr for having no
    // file, so the value is translated here.
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    if (IsSymbolicLink(file)) {
        CloseHandle(file);
        return nullptr;
    }
    return file;
}

void WriteTraceFile(HANDLE file, std::string_view text)
{
    // WriteFile needs a place for the count when no OVERLAPPED is passed, although the count is
    // not used. The result is not reported either, so a failed write does not disturb the caller.
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

Internal::DiagnosticsTraceLog& ProcessTraceLog()
{
    // Created on first use, with initialization that C++ makes thread-safe, and destroyed at
    // normal process exit, which closes the file.
    static Internal::DiagnosticsTraceLog log;
    return log;
}

std::string FormatAddress(const void* address)
{
    // Sixteen hex digits and the terminator take 17 of the 24 characters.
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(address));
    return text;
}

std::string DynamicTypeName(const std::type_info& type)
{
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
    return ProcessTraceLog().IsEnabled();
}

void DiagnosticsTrace::Write(std::string_view category, std::string_view text)
{
    ProcessTraceLog().Write(category, text);
}

std::string DiagnosticsTrace::DescribeObject(const PropertyObject& object)
{
    // For a polymorphic object typeid gives the dynamic type, so a derived control shows its own
    // name even through a base reference.
    std::string text = DynamicTypeName(typeid(object));
    text.append("@").append(FormatAddress(&object));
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

// Scalar values with three decimals ("0.500"), independent of the locale.
std::string TraceScalar(double value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::fixed << std::setprecision(3) << value;
    return stream.str();
}

// Components of geometry values in the default stream format: up to six
// significant digits, the shorter of fixed and scientific notation.
std::string TraceComponents(const char* type, std::initializer_list<double> components)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << type << '(';
    bool first = true;
    for (double component : components) {
        // The comma goes before each component but the first. A size of 1234567 by 0.5 comes out
        // as "Size(1.23457e+06,0.5)".
        if (!first)
            stream << ',';
        first = false;
        stream << component;
    }
    stream << ')';
    return stream.str();
}

std::string TraceBrush(const Brush* brush)
{
    if (brush == nullptr)
        return "Brush(null)";
    Color color;
    // A brush without a single solid colour has no short description, so its address is used to
    // tell it from others.
    if (!brush->TryGetSolidColor(color))
        return "Brush(" + FormatAddress(brush) + ")";
    return "SolidColorBrush(" + DiagnosticsTrace::DescribeColor(color) + ")";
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
    // An empty box is told apart from a box holding a null brush, which prints as "Brush(null)".
    if (value.IsEmpty())
        return "<empty>";
    if (const auto* flag = value.TryUnbox<bool>())
        return *flag ? "true" : "false";
    if (const auto* number = value.TryUnbox<std::int32_t>())
        return std::to_string(*number);
    if (const auto* number = value.TryUnbox<double>())
        return TraceScalar(*number);
    // The float is widened to double; three decimals hide the rounding this exposes, so 0.1f still
    // prints as "0.100".
    if (const auto* number = value.TryUnbox<float>())
        return TraceScalar(*number);
    if (const auto* color = value.TryUnbox<Color>())
        return DescribeColor(*color);
    if (const auto* number = value.TryUnbox<std::int64_t>())
        return std::to_string(*number);
    if (const auto* number = value.TryUnbox<std::uint32_t>())
        return std::to_string(*number);
    if (const auto* number = value.TryUnbox<std::uint64_t>())
        return std::to_string(*number);
    if (const auto* thickness = value.TryUnbox<Thickness>())
        return TraceComponents("Thickness", { thickness->left, thickness->top, thickness->right, thickness->bottom });
    if (const auto* radius = value.TryUnbox<CornerRadius>())
        return TraceComponents("CornerRadius", { radius->topLeft, radius->topRight, radius->bottomRight, radius->bottomLeft });
    if (const auto* rect = value.TryUnbox<Rect>())
        return TraceComponents("Rect", { rect->x, rect->y, rect->width, rect->height });
    if (const auto* size = value.TryUnbox<Size>())
        return TraceComponents("Size", { size->width, size->height });
    if (const auto* point = value.TryUnbox<Point>())
        return TraceComponents("Point", { point->x, point->y });
    if (const auto* matrix = value.TryUnbox<Matrix>())
        return TraceComponents("Matrix", { matrix->m11, matrix->m12, matrix->m21, matrix->m22, matrix->offsetX, matrix->offsetY });
    if (const auto* brush = value.TryUnbox<std::shared_ptr<Brush>>())
        return TraceBrush(brush->get());
    // Types not listed above show only their type name. To trace the contents of another type, add
    // a branch before this line.
    return DynamicTypeName(*value.Type());
}

std::string DiagnosticsTrace::DescribeColor(const Color& color)
{
    // std::to_string turns the channels into integers, so they print as numbers and not as
    // characters.
    return "rgba(" + std::to_string(color.r) + "," + std::to_string(color.g) + "," + std::to_string(color.b) + ","
        + std::to_string(color.a) + ")";
}

std::string DiagnosticsTrace::DescribeValueSource(ValueSource source)
{
    return ValueSourceName(source);
}

std::string DiagnosticsTrace::DescribeValueOrigin(ValueKind origin)
{
    return ValueKindName(origin);
}

Internal::DiagnosticsTraceLog::~DiagnosticsTraceLog()
{
    if (m_logFile != nullptr)
        CloseHandle(m_logFile);
}

bool Internal::DiagnosticsTraceLog::IsEnabled()
{
    // The first caller loads the settings under the lock, and threads arriving meanwhile wait and
    // then see the finished result.
    std::lock_guard lock(m_mutex);
    if (!m_loaded)
        LoadSettingsLocked();
    return m_enabled;
}

void Internal::DiagnosticsTraceLog::Write(std::string_view category, std::string_view text)
{
    // IsEnabled takes and releases the mutex itself, so it must be called before the lock below;
    // std::mutex cannot be locked twice by one thread.
    if (!IsEnabled())
        return;
    std::string line;
    // The extra 3 covers "] " and the newline, so building the line needs one allocation at most.
    line.reserve(LinePrefix.size() + category.size() + text.size() + 3);
    line.append(LinePrefix).append(category).append("] ").append(text).push_back('\n');

    // Both outputs are written under one lock, so they receive the lines in the same order. The
    // line is built beforehand to keep the lock short.
    std::lock_guard lock(m_mutex);
    if (m_logFile != nullptr)
        WriteTraceFile(m_logFile, line);
    OutputDebugStringA(line.c_str());
}

std::string Internal::DiagnosticsTraceLog::GetFilePath()
{
    // Does not load the settings: the path is empty until IsEnabled or Write has run, and stays
    // empty when the trace is off.
    std::lock_guard lock(m_mutex);
    return m_filePath;
}

bool Internal::DiagnosticsTraceLog::IsWritingFile()
{
    std::lock_guard lock(m_mutex);
    return m_logFile != nullptr;
}

void Internal::DiagnosticsTraceLog::LoadSettingsLocked()
{
    // Set before the switch is read, so a trace that is off is not looked up again on later calls.
    m_loaded = true;
    m_enabled = SwitchTurnsTraceOn(ReadTraceVariable("TOVALIN_ANIMATION_DIAGNOSTICS"));
    if (!m_enabled)
        return;
    // The path is kept even if the file cannot be opened, so GetFilePath may name a file while
    // IsWritingFile returns false.
    m_filePath = ReadTraceVariable("TOVALIN_ANIMATION_DIAGNOSTICS_FILE");
    if (m_filePath.empty())
        m_filePath = DefaultTracePath();
    OpenLogFileLocked();
}

void Internal::DiagnosticsTraceLog::OpenLogFileLocked()
{
    // Without a file the trace still goes to the debugger output.
    m_logFile = OpenTraceFile(m_filePath);
    if (m_logFile == nullptr)
        return;
    std::string header(LinePrefix);
    header.append("diagnostics.enabled] file=").append(m_filePath).push_back('\n');
    // Written directly because Write would lock the mutex the caller already holds. The header
    // therefore goes to the file alone, not to the debugger.
    WriteTraceFile(m_logFile, header);
}

} // namespace Tovalin
