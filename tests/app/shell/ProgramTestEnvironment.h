#pragma once

#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"

namespace Tovalin::Testing {

// A whole program's run in a test: its runtime, settings and data folders
// in a private temporary folder, and the command line it starts with.
struct ProgramTestEnvironment {
    TemporaryDirectory folder;
    ScopedEnvironmentVariable runtime { "XDG_RUNTIME_DIR", folder.Path().string() };
    ScopedEnvironmentVariable config { "XDG_CONFIG_HOME", (folder.Path() / "config").string() };
    ScopedEnvironmentVariable data { "XDG_DATA_HOME", (folder.Path() / "data").string() };
    char program[9] = "scrivlet";
    char* argv[2] = { program, nullptr };
    int argc = 1;
};

} // namespace Tovalin::Testing
