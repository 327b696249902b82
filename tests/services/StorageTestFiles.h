#pragma once

// What the storage tests share: a scratch folder, file contents in and out,
// local handles made from paths, and a token whose operation is cancelled.

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/services/storage/LocalStorageItemHandle.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

namespace Tovalin::Testing {

// The system's sentence for an error condition, as failures report it.
inline std::string Description(std::errc condition)
{
    return std::make_error_code(condition).message();
}

inline std::string ReadFileText(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

inline void WriteFileText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::shared_ptr<LocalStorageItemHandle> LocalHandle(const std::filesystem::path& path, StorageItemKind kind)
{
    return std::dynamic_pointer_cast<LocalStorageItemHandle>(MakeLocalStorageItem(path.native(), kind).Handle());
}

inline std::string NativePathOf(const StorageItem& item)
{
    return item.TryGetNativePath().value_or("<none>");
}

// A token of an operation whose consumer has already cancelled it.
class CancelledToken {
public:
    CancelledToken() : m_completer(Internal::AsyncOperationState::Create(DispatcherHandle()))
    {
        m_completer.Cancel();
    }
    CancellationToken Get() const { return m_completer.GetCancellationToken(); }

private:
    AsyncOperationCompleter m_completer;
};

class StorageTest : public testing::Test {
protected:
    ~StorageTest() override { Win32Compat::Testing::ResetState(); }

    std::filesystem::path Path(const std::string& relative) const { return m_directory.Path() / relative; }

    TemporaryDirectory m_directory;
};

} // namespace Tovalin::Testing
