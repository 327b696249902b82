#pragma once

// The replay build links every fuzz target into one program: each target's
// entry point is renamed when it is compiled, and a generated table names them.

#include <cstddef>
#include <cstdint>

struct FuzzReplayTarget {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

extern const FuzzReplayTarget kFuzzReplayTargets[];
extern const std::size_t kFuzzReplayTargetCount;
