#pragma once

#include "tovalin/platform/ILauncher.h"

namespace Tovalin::Platform::Win32 {

// Hands URIs, files and folders to the shell (ShellExecuteW). Any URI is
// opened as given: restricting outside links is the caller's business.
// Stateless; each call blocks until the shell answers.
class Win32Launcher final : public ILauncher {
public:
    std::int32_t GetAvailability() override;
    std::int32_t OpenUri(const std::string& uri) override;
    std::int32_t OpenFile(const std::string& path) override;
    std::int32_t RevealInFileManager(const std::string& path) override;
};

} // namespace Tovalin::Platform::Win32
