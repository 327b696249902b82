// The command line comes from whoever starts the program. Any text must
// split without a crash: at least the program name, a null pointer after the
// last argument, no argument longer than the line, and every argument
// reaching main as UTF-8 or, when it cannot be converted, as an empty string.

#include "app/shell/ProgramEntry.h"

#include "tovalin/platform/win32/compat/CommandLine.h"
#include "tovalin/runtime/Utf8Validation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string line;
    for (std::size_t offset = 0; offset + 1 < size; offset += 2) {
        const char16_t unit = static_cast<char16_t>(data[offset] | (data[offset + 1] << 8));
        if (unit == u'\0')
            break;
        line += unit;
    }
    if (line.empty())
        return 0; // the executable's path, not the input

    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    Require(arguments != nullptr && count >= 1);
    Require(arguments[count] == nullptr);
    for (int index = 0; index < count; ++index)
        Require(std::char_traits<char16_t>::length(arguments[index]) <= line.size());
    LocalFree(arguments);

    const int result = Scrivlet::EnterWithCommandLine(line.c_str(), [count](int argc, char** argv) {
        Require(argc == count && argv[argc] == nullptr);
        for (int index = 0; index < argc; ++index)
            Require(Tovalin::IsWellFormedUtf8(argv[index]));
        return 7;
    });
    Require(result == 7);
    return 0;
}
