// Feeds the fuzz target named first on the command line every file of the
// corpus folders (or single files) named after it, so that the normal build
// replays each corpus as a regression test. libFuzzer brings its own entry
// point instead.

#include "fuzz/ReplayTargets.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool Replay(const FuzzReplayTarget& target, const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so that an overread is caught as it would be while fuzzing.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    target.run(input.data(), input.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const FuzzReplayTarget* target = nullptr;
    if (argc > 1) {
        for (std::size_t index = 0; index < kFuzzReplayTargetCount; ++index)
            if (std::string_view(argv[1]) == kFuzzReplayTargets[index].name)
                target = &kFuzzReplayTargets[index];
    }
    if (target == nullptr) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS..., where TARGET is one of:\n", argc > 0 ? argv[0] : "fuzz-replay");
        for (std::size_t index = 0; index < kFuzzReplayTargetCount; ++index)
            std::fprintf(stderr, "  %s\n", kFuzzReplayTargets[index].name);
        return 2;
    }
    std::size_t replayed = 0;
    for (int index = 2; index < argc; ++index) {
        const std::filesystem::path argument(argv[index]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argument)) {
            for (const auto& entry : std::filesystem::directory_iterator(argument))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.push_back(argument);
        }
        for (const std::filesystem::path& file : files) {
            if (!Replay(*target, file))
                return 1;
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
