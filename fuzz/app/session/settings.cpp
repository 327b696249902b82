// The settings file reader: any bytes must load without a crash, and what
// loads must be a store that writes back and reloads to the same entries
// and reads through the typed getters consistently. The application's record
// read from any file must save without throwing, and what it saved must read
// back to the same record.

#include "app/session/InkSettings.h"
#include "tovalin/runtime/ApplicationSettings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using Tovalin::ApplicationSettings;
using Tovalin::Internal::SettingsMap;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsTrimmed(const std::string& value)
{
    constexpr std::string_view WhiteSpace = " \t\n\v\f\r";
    return value.empty()
        || (WhiteSpace.find(value.front()) == std::string_view::npos
            && WhiteSpace.find(value.back()) == std::string_view::npos);
}

bool HasOverlongLine(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const char lineEnd = text.find('\n') == std::string_view::npos ? '\r' : '\n';
    while (true) {
        const std::size_t end = text.find(lineEnd);
        if (std::min(end, text.size()) > Tovalin::Internal::SettingsLineByteLimit)
            return true;
        if (end == std::string_view::npos)
            return false;
        text.remove_prefix(end + 1);
    }
}

// Only a line over the limit makes the reader refuse the text.
SettingsMap Read(const std::string& text)
{
    SettingsMap values;
    const bool read = Tovalin::Internal::ReadSettings(text, values);
    Require(read != HasOverlongLine(text));
    return read ? values : SettingsMap {};
}

// A value read from a file passes the setters unless it holds a CR, which
// only the reader may keep; typed reads and writes then agree.
void CheckTypedAccess(const std::string& key, const std::string& value)
{
    if (value.find('\r') != std::string::npos)
        return;
    ApplicationSettings settings("fuzz-settings.ini");
    settings.SetString(key, value);
    Require(settings.TryGetString(key) == value);

    if (const std::optional<std::int32_t> number = settings.TryGetInt(key)) {
        settings.SetInt("n", *number);
        Require(settings.TryGetInt("n") == number);
    }
    if (const std::optional<bool> flag = settings.TryGetBool(key)) {
        settings.SetBool("b", *flag);
        Require(settings.TryGetBool("b") == flag);
    }
    if (const std::optional<std::vector<std::uint8_t>> bytes = settings.TryGetBinary(key)) {
        settings.SetBinary("h", *bytes);
        Require(settings.TryGetBinary("h") == bytes);
        Require(settings.TryGetString("h")->size() == value.size());
    }
}

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// One private folder for the whole run, removed at exit; each input replaces its file.
struct RecordFolder {
    RecordFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-settings-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr);
        path = pattern;
    }
    ~RecordFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

const std::filesystem::path& RecordFilePath()
{
    static const RecordFolder folder;
    static const std::filesystem::path path = folder.path / "settings.ini";
    return path;
}

void CheckRecordRoundTrip(const std::string& text)
{
    const std::filesystem::path& path = RecordFilePath();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    ApplicationSettings store(path);
    const Scrivlet::InkSettings first = Scrivlet::InkSettings::Read(store);
    // Only a file near the size limit, with the record's own keys added, may
    // grow past it, and is then not written.
    if (!Scrivlet::InkSettings::Write(first, store)) {
        Require(text.size() > Tovalin::Internal::SettingsFileByteLimit - 64 * 1024);
        return;
    }
    const std::string written = FileText(path);

    ApplicationSettings reread(path);
    Require(Scrivlet::InkSettings::Write(Scrivlet::InkSettings::Read(reread), reread));
    Require(FileText(path) == written);
    // A file over the limits was kept aside by the first save; one at a time.
    std::error_code ignored;
    std::filesystem::remove(store.OversizedFilePath(), ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SettingsMap values = Read(text);
    for (const auto& [key, value] : values) {
        Require(ApplicationSettings::IsValidKey(key));
        Require(value.find('\n') == std::string::npos && IsTrimmed(value));
        CheckTypedAccess(key, value);
    }

    const std::string written = Tovalin::Internal::WriteSettings(values);
    Require(written.starts_with("# Tovalin application settings\n") && written.back() == '\n');
    Require(Read(written) == values);
    Require(Tovalin::Internal::WriteSettings(Read(written)) == written);

    CheckRecordRoundTrip(text);
    return 0;
}
