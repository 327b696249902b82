/*
 * Builds the manual and feedback links and finds the legal texts that lie beside the executable.
 * The document lookups pick a file name by language and document, then swap it for the last part
 * of the program's own path.
 */
#include "app/windows/SupportLinks.h"

#include "tovalin/runtime/ApplicationPaths.h"
#include "tovalin/runtime/CultureNames.h"

namespace Scrivlet {
namespace {

// Column 0 is English and column 1 Chinese, the order LegalDocumentPath indexes by.
constexpr std::string_view LinksPrivacyFile[2] = { "PRIVACY.en.txt", "PRIVACY.zh-CN.txt" };
constexpr std::string_view LinksLicenseFile[2] = { "LICENSE.en.txt", "LICENSE.zh-CN.txt" };
constexpr std::string_view LinksNoticesFile = "THIRD-PARTY-NOTICES.txt";

bool IsLinksPathSeparator(char c) noexcept
{
    return c == '/' || c == '\\';
}

std::filesystem::path LinksFileBesideThisProgram(std::string_view fileName)
{
    // Kept in a local because the view passed on points into its UTF-8 bytes.
    const std::u8string program = Tovalin::GetExecutablePath().u8string();
    return FileBesideProgram(std::string_view(reinterpret_cast<const char*>(program.data()), program.size()), fileName);
}

} // namespace

bool IsChineseInterfaceCulture(std::string_view culture) noexcept
{
    return Tovalin::GetLanguageSubtag(culture) == "zh";
}

std::string DocumentationUrl(bool chinese)
{
    std::string url(ManualBaseUrl);
    // Chinese is the manual's default path; other languages get "/en" in front of
    // "/scrivlet/docs".
    if (!chinese)
        url += "/en";
    url += "/scrivlet/docs";
    return url;
}

std::string FeedbackMailLink(std::string_view version)
{
    std::string link = "mailto:";
    link += SupportEmailAddress;
    link += "?subject=Scrivlet%20";
    // Appended without escaping, so the caller passes text that may stand in a URL as it is.
    link += version;
    link += "%20feedback";
    return link;
}

std::filesystem::path FileBesideProgram(std::string_view programPath, std::string_view fileName)
{
    // Trailing separators are dropped first, so "/opt/ink/" counts as "/opt/ink" and yields the
    // folder "/opt/". The folder keeps its last separator, which lets the name be appended
    // directly.
    std::size_t end = programPath.size();
    while (end > 0 && IsLinksPathSeparator(programPath[end - 1]))
        --end;
    std::size_t cut = end;
    while (cut > 0 && !IsLinksPathSeparator(programPath[cut - 1]))
        --cut;
    // Without a folder of its own the file would be looked up relative to
    // whatever the working folder happens to be.
    if (cut == 0)
        return {};
    std::string folder(programPath.substr(0, cut));
    folder += fileName;
    // Going through char8_t makes the path read the bytes as UTF-8 and not in the platform's
    // narrow encoding.
    return std::filesystem::path(std::u8string(folder.begin(), folder.end()));
}

std::filesystem::path LegalDocumentPath(bool chinese, bool privacy)
{
    const std::size_t column = chinese ? 1 : 0;
    return LinksFileBesideThisProgram(privacy ? LinksPrivacyFile[column] : LinksLicenseFile[column]);
}

std::filesystem::path ThirdPartyNoticesPath()
{
    return LinksFileBesideThisProgram(LinksNoticesFile);
}

} // namespace Scrivlet
