#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Tovalin::Testing {

// The bytes of a file; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// Replaces a file's bytes with the text.
inline void WriteAll(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace Tovalin::Testing
