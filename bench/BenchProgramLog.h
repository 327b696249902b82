#pragma once

// What the benchmarks that start the real program read of its log.

#include <filesystem>
#include <fstream>
#include <string>

namespace Tovalin::Bench {

// Whether the program has logged that it is ready for the user.
inline bool BenchLogSaysReady(const std::filesystem::path& log)
{
    std::ifstream file(log);
    std::string line;
    while (std::getline(file, line)) {
        if (line.find("] [application.ready]") != std::string::npos)
            return true;
    }
    return false;
}

} // namespace Tovalin::Bench
