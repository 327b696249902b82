#pragma once

#include "tovalin/platform/ILauncher.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A launcher that records what it was asked to open and answers with `status`.
class FakeLauncher final : public ILauncher {
public:
    std::int32_t status = 0;
    std::vector<std::string> openedUris;
    std::vector<std::string> openedFiles;
    // Runs inside each open call, before it answers (to observe the caller's state then).
    std::function<void()> onOpen;

    std::int32_t GetAvailability() override { return 0; }
    std::int32_t OpenUri(const std::string& uri) override { return Record(openedUris, uri); }
    std::int32_t OpenFile(const std::string& path) override { return Record(openedFiles, path); }
    std::int32_t RevealInFileManager(const std::string& path) override { return Record(openedFiles, path); }

private:
    std::int32_t Record(std::vector<std::string>& list, const std::string& text)
    {
        list.push_back(text);
        if (onOpen)
            onOpen();
        return status;
    }
};

} // namespace Tovalin::Testing
