#include "tovalin/platform/win32/compat/GlobalMemory.h"

#include "tovalin/platform/win32/compat/WinError.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace Win32Compat::Internal {
namespace {

struct GlobalBlock {
    std::unique_ptr<unsigned char[]> data;
    SIZE_T size = 0;
    bool moveable = false;
    UINT lockCount = 0;
};

// Every live block by its handle. A movable block's handle is the address
// of its record, a fixed block's the address of its bytes: both are unique
// while the block lives, and neither can be mistaken for the other.
struct GlobalMemoryTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::unique_ptr<GlobalBlock>> blocks;
};

GlobalMemoryTable& GlobalMemoryBlocks()
{
    static GlobalMemoryTable* table = new GlobalMemoryTable();
    return *table;
}

GlobalBlock* FindBlockLocked(GlobalMemoryTable& table, HGLOBAL memory)
{
    const auto found = table.blocks.find(reinterpret_cast<std::uintptr_t>(memory));
    return found == table.blocks.end() ? nullptr : found->second.get();
}

} // namespace
} // namespace Win32Compat::Internal

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    namespace Internal = Win32Compat::Internal;
    if ((flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto block = std::make_unique<Internal::GlobalBlock>();
    block->moveable = (flags & GMEM_MOVEABLE) != 0;
    block->size = bytes;
    // A fixed block needs an address even when empty.
    if (bytes > 0 || !block->moveable) {
        block->data.reset(new (std::nothrow) unsigned char[bytes > 0 ? bytes : 1]);
        if (block->data == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if ((flags & GMEM_ZEROINIT) != 0)
            std::memset(block->data.get(), 0, bytes > 0 ? bytes : 1);
    }
    const auto handle = block->moveable ? reinterpret_cast<std::uintptr_t>(block.get())
                                        : reinterpret_cast<std::uintptr_t>(block->data.get());
    Internal::GlobalMemoryTable& table = Internal::GlobalMemoryBlocks();
    std::lock_guard lock(table.mutex);
    table.blocks.emplace(handle, std::move(block));
    return reinterpret_cast<HGLOBAL>(handle);
}

LPVOID GlobalLock(HGLOBAL memory)
{
    namespace Internal = Win32Compat::Internal;
    Internal::GlobalMemoryTable& table = Internal::GlobalMemoryBlocks();
    std::lock_guard lock(table.mutex);
    Internal::GlobalBlock* block = Internal::FindBlockLocked(table, memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (block->data == nullptr) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    if (block->moveable && block->lockCount < GMEM_LOCKCOUNT)
        ++block->lockCount;
    return block->data.get();
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    namespace Internal = Win32Compat::Internal;
    Internal::GlobalMemoryTable& table = Internal::GlobalMemoryBlocks();
    std::lock_guard lock(table.mutex);
    Internal::GlobalBlock* block = Internal::FindBlockLocked(table, memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Unlocking has no effect on a fixed block, which is always accessible.
    if (!block->moveable)
        return TRUE;
    if (block->lockCount == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->lockCount > 0)
        return TRUE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory)
{
    namespace Internal = Win32Compat::Internal;
    Internal::GlobalMemoryTable& table = Internal::GlobalMemoryBlocks();
    std::lock_guard lock(table.mutex);
    Internal::GlobalBlock* block = Internal::FindBlockLocked(table, memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return block->data == nullptr ? 0 : block->size;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    namespace Internal = Win32Compat::Internal;
    std::unique_ptr<Internal::GlobalBlock> freed;
    Internal::GlobalMemoryTable& table = Internal::GlobalMemoryBlocks();
    std::lock_guard lock(table.mutex);
    const auto found = table.blocks.find(reinterpret_cast<std::uintptr_t>(memory));
    if (found == table.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    freed = std::move(found->second);
    table.blocks.erase(found);
    return nullptr;
}

UINT GlobalFlags(HGLOBAL memory)
{
    namespace Internal = Win32Compat::Internal;
    Internal::GlobalMemoryTable& table = Internal::GlobalMemoryBlocks();
    std::lock_guard lock(table.mutex);
    Internal::GlobalBlock* block = Internal::FindBlockLocked(table, memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    return block->lockCount | (block->data == nullptr ? GMEM_DISCARDED : 0u);
}
