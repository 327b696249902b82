#pragma once

#include <cstdint>
#include <string>

namespace Tovalin {

// Hands URIs, files and folders to the shell. Strings are UTF-8. Statuses:
// 0 the shell took the request, 4 the argument is empty or not well-formed,
// 7 the shell refused it (or, to reveal, the path does not exist).
class ILauncher {
public:
    virtual ~ILauncher() = default;

    virtual std::int32_t GetAvailability() = 0;
    virtual std::int32_t OpenUri(const std::string& uri) = 0;
    virtual std::int32_t OpenFile(const std::string& path) = 0;
    virtual std::int32_t RevealInFileManager(const std::string& path) = 0;
};

} // namespace Tovalin
