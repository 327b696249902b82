#include "tovalin/platform/win32/compat/KernelObjects.h"

#include "tovalin/platform/win32/compat/KernelObjectTable.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <cstdint>
#include <unistd.h>
#include <unordered_map>

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Win32Compat::Internal::KernelObject>> objects;
    std::uintptr_t nextValue = 0x1000;
};

// Never destroyed: threads that end during exit still close their handles.
HandleTable& Handles()
{
    static auto* table = new HandleTable;
    return *table;
}

} // namespace

namespace Win32Compat::Internal {

std::mutex& KernelLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

void KernelObject::AddWaiter(int wakeDescriptor)
{
    m_waiters.push_back(wakeDescriptor);
}

void KernelObject::RemoveWaiter(int wakeDescriptor)
{
    const auto found = std::find(m_waiters.begin(), m_waiters.end(), wakeDescriptor);
    if (found != m_waiters.end())
        m_waiters.erase(found);
}

void KernelObject::WakeWaiters() const
{
    for (const int waiter : m_waiters) {
        const std::uint64_t one = 1;
        // A full counter already wakes the waiter; nothing to retry.
        [[maybe_unused]] const ssize_t written = ::write(waiter, &one, sizeof(one));
    }
}

HANDLE RegisterKernelObject(std::shared_ptr<KernelObject> object)
{
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    const std::uintptr_t value = table.nextValue;
    table.nextValue += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindKernelObject(HANDLE handle)
{
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == table.objects.end())
        return nullptr;
    return found->second;
}

std::shared_ptr<KernelObject> RemoveKernelObject(HANDLE handle)
{
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == table.objects.end())
        return nullptr;
    std::shared_ptr<KernelObject> object = std::move(found->second);
    table.objects.erase(found);
    return object;
}

} // namespace Win32Compat::Internal

BOOL CloseHandle(HANDLE object)
{
    const std::shared_ptr<Win32Compat::Internal::KernelObject> closed = Win32Compat::Internal::RemoveKernelObject(object);
    if (!closed)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    return closed->HandleClosed();
}
