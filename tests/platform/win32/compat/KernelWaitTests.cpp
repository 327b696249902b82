#include "tests/platform/win32/compat/KernelObjectTestSupport.h"
#include "tovalin/platform/win32/compat/KernelWait.h"
#include "tovalin/platform/win32/compat/Synchronization.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

using Tovalin::Testing::KernelObjectTest;
using Tovalin::Testing::ScopedKernelHandle;
using Win32Compat::Internal::WaitForAnyHandleOrDescriptor;

class KernelWaitSeamTest : public KernelObjectTest {
protected:
    KernelWaitSeamTest() : m_descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~KernelWaitSeamTest() override { ::close(m_descriptor); }

    int Descriptor() const { return m_descriptor; }

    void Signal() const
    {
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(m_descriptor, &one, sizeof(one)), static_cast<ssize_t>(sizeof(one)));
    }

private:
    int m_descriptor;
};

TEST_F(KernelWaitSeamTest, ObjectsComeBeforeTheDescriptor)
{
    ScopedKernelHandle first(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScopedKernelHandle second(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const HANDLE handles[] = {first.Get(), second.Get()};
    EXPECT_EQ(WaitForAnyHandleOrDescriptor(2, handles, Descriptor(), 0), WAIT_TIMEOUT);
    Signal();
    EXPECT_EQ(WaitForAnyHandleOrDescriptor(2, handles, Descriptor(), 0), WAIT_OBJECT_0 + 2);
    // The descriptor is only looked at, never read.
    EXPECT_EQ(WaitForAnyHandleOrDescriptor(0, nullptr, Descriptor(), 0), WAIT_OBJECT_0);
    SetEvent(second.Get());
    EXPECT_EQ(WaitForAnyHandleOrDescriptor(2, handles, Descriptor(), INFINITE), WAIT_OBJECT_0 + 1);
}

TEST_F(KernelWaitSeamTest, ABlockedWaitWakesForTheDescriptorOrAnObject)
{
    ScopedKernelHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const HANDLE handle = event.Get();
    for (const bool byObject : {true, false}) {
        SCOPED_TRACE(byObject);
        std::atomic<DWORD> result {WAIT_FAILED};
        std::thread waiter([&] { result = WaitForAnyHandleOrDescriptor(1, &handle, Descriptor(), INFINITE); });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(result.load(), WAIT_FAILED);
        if (byObject)
            SetEvent(handle);
        else
            Signal();
        waiter.join();
        EXPECT_EQ(result.load(), byObject ? WAIT_OBJECT_0 : WAIT_OBJECT_0 + 1);
    }
}

TEST_F(KernelWaitSeamTest, RefusesWhatCannotBeWaitedOn)
{
    ScopedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const HANDLE unknown = reinterpret_cast<HANDLE>(0xBAD0);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WaitForAnyHandleOrDescriptor(1, &unknown, Descriptor(), 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForAnyHandleOrDescriptor(0, nullptr, -1, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
