#pragma once

// What the kernel-object tests share: a private object folder of their own
// for each test, unique object names, and a handle that closes itself.

#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/KernelObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <unistd.h>

namespace Tovalin::Testing {

// Closes a kernel handle when the test ends.
class ScopedKernelHandle {
public:
    explicit ScopedKernelHandle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~ScopedKernelHandle() { Reset(); }
    ScopedKernelHandle(const ScopedKernelHandle&) = delete;
    ScopedKernelHandle& operator=(const ScopedKernelHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }

    void Reset(HANDLE handle = nullptr)
    {
        if (Valid())
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// Each test gets its own runtime folder, so that named objects of one test
// (or of another run on the same machine) never meet another's; child
// processes inherit it.
class KernelObjectTest : public testing::Test {
protected:
    KernelObjectTest() : m_runtime("XDG_RUNTIME_DIR", m_folder.Path().string()) {}
    ~KernelObjectTest() override { Win32Compat::Testing::ResetState(); }

    static std::u16string UniqueName(std::u16string_view prefix)
    {
        static std::atomic<int> counter {0};
        const std::string suffix = std::to_string(::getpid()) + "." + std::to_string(++counter);
        return std::u16string(prefix) + std::u16string(suffix.begin(), suffix.end());
    }

    const TemporaryDirectory& Folder() const { return m_folder; }

private:
    TemporaryDirectory m_folder;
    ScopedEnvironmentVariable m_runtime;
};

inline std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

inline std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace Tovalin::Testing
