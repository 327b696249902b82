#pragma once

// Feeds for the update checker's tests: a valid feed for "windows-x64" and
// ways to change one line of it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ScrivletUpdate::Testing {

inline constexpr std::string_view TestProduct = "com.dovrendal.scrivlet";
inline constexpr std::string_view TestChannel = "stable";
inline constexpr std::string_view TestPlatform = "windows-x64";
inline constexpr std::string_view TestDigestHex = "00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210";

// Replacing a key's line: the new line, or nothing to remove it. A key the
// feed lacks gets its line appended.
using FeedLineChange = std::pair<std::string, std::optional<std::string>>;

inline std::vector<std::string> BaseFeedLines(std::string_view version = "1.2.4")
{
    return {
        "format=1",
        "product=" + std::string(TestProduct),
        "channel=" + std::string(TestChannel),
        "version=" + std::string(version),
        "windows-x64.url=https://downloads.dovrendal.invalid/ScrivletSetup-" + std::string(version) + ".exe",
        "windows-x64.size=1234",
        "windows-x64.sha256=" + std::string(TestDigestHex),
    };
}

inline std::string JoinFeedLines(const std::vector<std::string>& lines, std::string_view lineEnd = "\n")
{
    std::string text;
    for (const std::string& line : lines)
        text += line + std::string(lineEnd);
    return text;
}

inline std::string FeedWith(const std::vector<FeedLineChange>& changes, std::string_view version = "1.2.4")
{
    std::vector<std::string> lines = BaseFeedLines(version);
    for (const auto& [key, replacement] : changes) {
        bool found = false;
        for (auto line = lines.begin(); line != lines.end(); ++line) {
            if (line->substr(0, line->find('=')) != key)
                continue;
            found = true;
            if (replacement)
                *line = *replacement;
            else
                lines.erase(line);
            break;
        }
        if (!found && replacement)
            lines.push_back(*replacement);
    }
    return JoinFeedLines(lines);
}

} // namespace ScrivletUpdate::Testing
