#include "tovalin/platform/win32/compat/GdiState.h"

#include "tovalin/platform/win32/compat/Dwmapi.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserCoordinates.h"
#include "tovalin/platform/win32/compat/WinUserPaint.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace Win32Compat::Internal {

namespace {

// Below this a plain zeroed allocation is cheaper than a mapping.
constexpr std::size_t MappedPixelMemoryThreshold = 256 * 1024;

void ForgetGdiWindow(HWND window, DWORD)
{
    GdiState& state = Gdi();
    std::lock_guard lock(state.mutex);
    state.surfaces.erase(window);
    state.affinities.erase(window);
    state.affinityRefused.erase(window);
    for (auto& [handle, dc] : state.dcs) {
        // A DC of a window that went draws nowhere from now on.
        if (dc.kind == GdiDcKind::Window && dc.window == window)
            dc.window = nullptr;
    }
}

std::uint8_t* BitmapTargetRow(void* context, int y)
{
    return static_cast<GdiBitmap*>(context)->Row(y);
}

std::uint8_t* SurfaceTargetRow(void* context, int y)
{
    auto* surface = static_cast<WindowSurface*>(context);
    return surface->Data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->width) * 4;
}

void FillGdiPixels(std::uint8_t* row, int count, std::uint32_t bgra)
{
    auto* pixels = reinterpret_cast<std::uint32_t*>(row);
    std::fill(pixels, pixels + count, bgra);
}

constexpr std::uint32_t OpaqueAlpha = 0xFF000000u;

// `count` pixels copied with their alpha set, in the one pass that writes
// them: as fast as a plain copy, where a second pass over a frame-sized
// target would cost most of another.
void CopyOpaquePixels(const std::uint8_t* from, std::uint8_t* to, int count)
{
    for (int i = 0; i < count; ++i) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, from + static_cast<std::size_t>(i) * 4, 4);
        pixel |= OpaqueAlpha;
        std::memcpy(to + static_cast<std::size_t>(i) * 4, &pixel, 4);
    }
}

struct ComposeSpan {
    int left = 0;
    int right = 0;
};

struct ComposeLayer {
    RECT rect;
    const WindowSurface* surface;
    bool blackedOut;
    BYTE alpha;
};

// Bottom to top, each layer blended over what lies below with its constant
// alpha; used when a translucent layered window is on the desktop.
void ComposeBlendedLocked(GdiState& state, const std::vector<ComposeLayer>& layers, RECT area,
    const PixelTarget& destination, int destinationX, int destinationY)
{
    for (LONG y = area.top; y < area.bottom; ++y) {
        std::uint8_t* row = destination.Row(destinationY + (y - area.top)) + static_cast<std::size_t>(destinationX) * 4;
        FillGdiPixels(row, area.right - area.left, state.background);
        for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
            if (y < layer->rect.top || y >= layer->rect.bottom)
                continue;
            const int left = std::max<int>(area.left, layer->rect.left);
            const int right = std::min<int>(area.right, layer->rect.right);
            const int surfaceY = y - layer->rect.top;
            const unsigned alpha = layer->alpha;
            for (int x = left; x < right; ++x) {
                std::uint8_t* out = row + static_cast<std::size_t>(x - area.left) * 4;
                const int surfaceX = x - layer->rect.left;
                std::uint8_t source[4] = { 0, 0, 0, 0xFF };
                if (!layer->blackedOut && layer->surface != nullptr && surfaceY < layer->surface->height
                    && surfaceX < layer->surface->width)
                    std::memcpy(source,
                        layer->surface->Data()
                            + (static_cast<std::size_t>(surfaceY) * layer->surface->width + surfaceX) * 4,
                        3);
                for (int channel = 0; channel < 3; ++channel)
                    out[channel] = static_cast<std::uint8_t>((source[channel] * alpha + out[channel] * (255 - alpha) + 127) / 255);
                out[3] = 0xFF;
            }
        }
    }
}

} // namespace

namespace {

constexpr std::size_t HugePageSize = std::size_t { 2 } << 20;
// Freed large blocks kept for the next bitmap of the same size: a capture
// allocates a frame-sized section every time, and fresh pages cost a fault
// each where zeroing known pages costs one pass.
constexpr std::size_t CachedPixelBlocks = 2;
// What the kept blocks may hold together: two 4K frames with room to spare.
// A larger frame is mapped afresh each time rather than held.
constexpr std::size_t CachedPixelBlockBytes = std::size_t { 128 } << 20;
// A kept block no bitmap has taken for this long is given back: the displays
// or the captures that wanted its size may be gone for good.
constexpr std::chrono::milliseconds CachedPixelBlockLifetime { 30000 };
using PixelBlockClock = std::chrono::steady_clock;

struct MappedPixelBlock {
    void* mapping = nullptr;
    std::size_t mappingSize = 0;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // A memory file's descriptor for a shareable block, else -1.
    int file = -1;
    // Freed by a screen copy's bitmap: kept as it is for the next one, which
    // covers it whole, rather than zeroed.
    bool forScreenCopy = false;
    // When it was freed, for a kept block.
    PixelBlockClock::time_point keptSince {};

    bool Fits(std::size_t wanted, bool shareable) const noexcept { return size == wanted && (file >= 0) == shareable; }
};

void UnmapPixelBlock(const MappedPixelBlock& block) noexcept
{
    munmap(block.mapping, block.mappingSize);
    if (block.file >= 0)
        close(block.file);
}

// A freed block is zeroed again by a thread of its own, so that the next
// bitmap of its size does not pay a frame-sized pass on its way. A screen
// copy's block is left as it is: the next copy overwrites it whole, and
// zeroing it beside that copy would take as much of the machine's memory
// bandwidth as the copy itself.
struct PixelBlockCache {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<MappedPixelBlock> zeroed;
    std::vector<MappedPixelBlock> dirty;
    // The block the zeroing thread holds now, if any.
    std::optional<MappedPixelBlock> zeroing;
    bool zeroingThreadStarted = false;
    KeptPixelBlockLimits limits { CachedPixelBlockBytes, CachedPixelBlockLifetime };

    std::size_t HeldLocked() const noexcept { return zeroed.size() + dirty.size() + (zeroing ? 1 : 0); }
    std::size_t HeldBytesLocked() const noexcept
    {
        std::size_t bytes = zeroing ? zeroing->size : 0;
        for (const MappedPixelBlock& block : zeroed)
            bytes += block.size;
        for (const MappedPixelBlock& block : dirty)
            bytes += block.size;
        return bytes;
    }
    // The earliest time a kept block expires; none when none is kept.
    std::optional<PixelBlockClock::time_point> NextExpiryLocked() const
    {
        std::optional<PixelBlockClock::time_point> next;
        for (const std::vector<MappedPixelBlock>* list : { &zeroed, &dirty }) {
            for (const MappedPixelBlock& block : *list) {
                const PixelBlockClock::time_point at = block.keptSince + limits.lifetime;
                if (!next || at < *next)
                    next = at;
            }
        }
        return next;
    }
    // Takes the kept blocks that expired by `now` out of the lists.
    void TakeExpiredLocked(PixelBlockClock::time_point now, std::vector<MappedPixelBlock>& expired)
    {
        for (std::vector<MappedPixelBlock>* list : { &zeroed, &dirty }) {
            const auto stays = std::stable_partition(list->begin(), list->end(),
                [&](const MappedPixelBlock& block) { return now < block.keptSince + limits.lifetime; });
            expired.insert(expired.end(), stays, list->end());
            list->erase(stays, list->end());
        }
    }
};

PixelBlockCache& PixelBlocks()
{
    // Never destroyed: the zeroing thread may outlive every static.
    static auto* cache = new PixelBlockCache();
    return *cache;
}

// Also gives back the kept blocks that expired, outside the lock.
void ZeroPixelBlocks(PixelBlockCache& cache)
{
    std::unique_lock lock(cache.mutex);
    const auto toZero = [&] {
        return std::find_if(cache.dirty.rbegin(), cache.dirty.rend(),
            [](const MappedPixelBlock& block) { return !block.forScreenCopy; });
    };
    std::vector<MappedPixelBlock> expired;
    for (;;) {
        cache.TakeExpiredLocked(PixelBlockClock::now(), expired);
        if (!expired.empty()) {
            lock.unlock();
            for (const MappedPixelBlock& block : expired)
                UnmapPixelBlock(block);
            expired.clear();
            lock.lock();
            continue;
        }
        if (toZero() == cache.dirty.rend()) {
            if (const std::optional<PixelBlockClock::time_point> next = cache.NextExpiryLocked())
                cache.changed.wait_until(lock, *next);
            else
                cache.changed.wait(lock);
            continue;
        }
        const auto found = toZero();
        const MappedPixelBlock block = *found;
        cache.dirty.erase(std::next(found).base());
        cache.zeroing = block;
        lock.unlock();
        std::memset(block.data, 0, block.size);
        lock.lock();
        cache.zeroed.push_back(block);
        cache.zeroing.reset();
        cache.changed.notify_all();
    }
}

// A kept block of the size, zeroed; none when no block of the size is kept.
// For a screen copy, a block not zeroed yet is taken as it is (`stale`).
std::optional<MappedPixelBlock> TakeCachedPixelBlock(std::size_t size, bool shareable, bool forScreenCopy, bool& stale)
{
    PixelBlockCache& cache = PixelBlocks();
    std::unique_lock lock(cache.mutex);
    stale = false;
    for (;;) {
        if (forScreenCopy) {
            const auto kept = std::find_if(cache.dirty.begin(), cache.dirty.end(),
                [&](const MappedPixelBlock& block) { return block.Fits(size, shareable); });
            if (kept != cache.dirty.end()) {
                MappedPixelBlock block = *kept;
                cache.dirty.erase(kept);
                stale = true;
                return block;
            }
        }
        for (auto it = cache.zeroed.begin(); it != cache.zeroed.end(); ++it) {
            if (it->Fits(size, shareable)) {
                MappedPixelBlock block = *it;
                cache.zeroed.erase(it);
                return block;
            }
        }
        const auto dirty = std::find_if(cache.dirty.begin(), cache.dirty.end(),
            [&](const MappedPixelBlock& block) { return block.Fits(size, shareable); });
        const bool zeroing = cache.zeroing && cache.zeroing->Fits(size, shareable);
        if (dirty == cache.dirty.end() && !zeroing)
            return std::nullopt;
        // Only one block of the size, not zeroed yet: with room for another,
        // a second block is mapped, and the two then take turns (one zeroed
        // while the other is in use), so the caller never zeroes a frame on
        // its way.
        if (cache.HeldLocked() < CachedPixelBlocks)
            return std::nullopt;
        // One being zeroed is ready within less than a pass.
        if (zeroing) {
            cache.changed.wait(lock, [&] { return !cache.zeroing || !cache.zeroing->Fits(size, shareable); });
            continue;
        }
        MappedPixelBlock block = *dirty;
        cache.dirty.erase(dirty);
        lock.unlock();
        std::memset(block.data, 0, block.size);
        return block;
    }
}

void ReturnPixelBlock(MappedPixelBlock block)
{
    {
        PixelBlockCache& cache = PixelBlocks();
        std::lock_guard lock(cache.mutex);
        if (cache.HeldLocked() < CachedPixelBlocks && cache.HeldBytesLocked() + block.size <= cache.limits.bytes
            && cache.limits.lifetime.count() > 0) {
            if (!cache.zeroingThreadStarted) {
                try {
                    std::thread([&cache] { ZeroPixelBlocks(cache); }).detach();
                    cache.zeroingThreadStarted = true;
                } catch (const std::system_error&) {
                    // No thread to be had: the block is freed instead.
                }
            }
            if (cache.zeroingThreadStarted) {
                block.keptSince = PixelBlockClock::now();
                cache.dirty.push_back(block);
                cache.changed.notify_all();
                return;
            }
        }
    }
    UnmapPixelBlock(block);
}

} // namespace

KeptPixelBlockUsage KeptPixelBlocks()
{
    PixelBlockCache& cache = PixelBlocks();
    std::lock_guard lock(cache.mutex);
    return KeptPixelBlockUsage { cache.HeldLocked(), cache.HeldBytesLocked() };
}

KeptPixelBlockLimits SetKeptPixelBlockLimits(const KeptPixelBlockLimits& limits)
{
    PixelBlockCache& cache = PixelBlocks();
    std::lock_guard lock(cache.mutex);
    const KeptPixelBlockLimits previous = cache.limits;
    cache.limits = limits;
    cache.changed.notify_all();
    return previous;
}

KeptPixelBlockLimits DefaultKeptPixelBlockLimits() noexcept
{
    return KeptPixelBlockLimits { CachedPixelBlockBytes, CachedPixelBlockLifetime };
}

void ReleaseKeptPixelBlocks()
{
    std::vector<MappedPixelBlock> kept;
    {
        PixelBlockCache& cache = PixelBlocks();
        std::lock_guard lock(cache.mutex);
        kept.swap(cache.zeroed);
        kept.insert(kept.end(), cache.dirty.begin(), cache.dirty.end());
        cache.dirty.clear();
    }
    for (const MappedPixelBlock& block : kept)
        UnmapPixelBlock(block);
}

namespace {

// Aligned to and advised as huge pages: a 4K frame then faults in a few
// dozen times instead of eight thousand.
std::optional<MappedPixelBlock> MapPixelBlock(std::size_t size)
{
    if (size > std::numeric_limits<std::size_t>::max() - HugePageSize)
        return std::nullopt;
    const std::size_t mappingSize = size + HugePageSize;
    void* mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return std::nullopt;
    const auto address = reinterpret_cast<std::uintptr_t>(mapping);
    auto* data = reinterpret_cast<std::uint8_t*>((address + HugePageSize - 1) & ~(HugePageSize - 1));
    madvise(data, size, MADV_HUGEPAGE);
    return MappedPixelBlock { mapping, mappingSize, data, size };
}

// A memory file of the size, mapped whole from its start.
std::optional<MappedPixelBlock> MapSharedPixelBlock(std::size_t size)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<off_t>::max()))
        return std::nullopt;
    const int file = memfd_create("tovalin-gdi-pixels", MFD_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    void* mapping = MAP_FAILED;
    if (ftruncate(file, static_cast<off_t>(size)) == 0)
        mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (mapping == MAP_FAILED) {
        close(file);
        return std::nullopt;
    }
    return MappedPixelBlock { mapping, size, static_cast<std::uint8_t*>(mapping), size, file };
}

} // namespace

GdiPixelMemory::GdiPixelMemory(std::size_t size, bool shareable, bool recycled, bool forScreenCopy)
    : m_recycled(recycled)
    , m_forScreenCopy(forScreenCopy && recycled)
{
    if (size == 0)
        size = 1;
    if (size < MappedPixelMemoryThreshold) {
        m_data = static_cast<std::uint8_t*>(std::calloc(size, 1));
        if (m_data != nullptr)
            m_size = size;
        return;
    }
    std::optional<MappedPixelBlock> block;
    bool stale = false;
    if (recycled)
        block = TakeCachedPixelBlock(size, shareable, m_forScreenCopy, stale);
    if (!block)
        block = shareable ? MapSharedPixelBlock(size) : MapPixelBlock(size);
    if (!block)
        return;
    m_data = block->data;
    m_size = size;
    m_mapping = block->mapping;
    m_mappingSize = block->mappingSize;
    m_file = block->file;
    m_stale.store(stale ? StaleKept : StaleNone, std::memory_order_release);
}

GdiPixelMemory::GdiPixelMemory(GdiPixelMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapping(std::exchange(other.m_mapping, nullptr)), m_mappingSize(std::exchange(other.m_mappingSize, 0)),
      m_file(std::exchange(other.m_file, -1)), m_recycled(other.m_recycled), m_forScreenCopy(other.m_forScreenCopy),
      m_stale(other.m_stale.exchange(StaleNone, std::memory_order_acq_rel))
{
}

GdiPixelMemory& GdiPixelMemory::operator=(GdiPixelMemory&& other) noexcept
{
    if (this != &other) {
        Release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappingSize = std::exchange(other.m_mappingSize, 0);
        m_file = std::exchange(other.m_file, -1);
        m_recycled = other.m_recycled;
        m_forScreenCopy = other.m_forScreenCopy;
        m_stale.store(other.m_stale.exchange(StaleNone, std::memory_order_acq_rel), std::memory_order_release);
    }
    return *this;
}

GdiPixelMemory::~GdiPixelMemory()
{
    Release();
}

void GdiPixelMemory::Release() noexcept
{
    if (m_data == nullptr)
        return;
    if (m_mapping != nullptr && m_recycled)
        ReturnPixelBlock(MappedPixelBlock { m_mapping, m_mappingSize, m_data, m_size, m_file, m_forScreenCopy });
    else if (m_mapping != nullptr)
        UnmapPixelBlock(MappedPixelBlock { m_mapping, m_mappingSize, m_data, m_size, m_file });
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_mapping = nullptr;
    m_mappingSize = 0;
    m_file = -1;
    m_stale.store(StaleNone, std::memory_order_release);
}

void GdiPixelMemory::MarkOverwritten() noexcept
{
    std::uint8_t expected = StaleKept;
    m_stale.compare_exchange_strong(expected, StaleNone, std::memory_order_acq_rel);
}

// One thread zeroes; any other that wants the pixels meanwhile waits for it.
void GdiPixelMemory::ZeroStale() const noexcept
{
    std::uint8_t expected = StaleKept;
    if (m_stale.compare_exchange_strong(expected, StaleZeroing, std::memory_order_acq_rel)) {
        std::memset(m_data, 0, m_size);
        m_stale.store(StaleNone, std::memory_order_release);
        m_stale.notify_all();
        return;
    }
    while (expected == StaleZeroing) {
        m_stale.wait(StaleZeroing, std::memory_order_acquire);
        expected = m_stale.load(std::memory_order_acquire);
    }
}

GdiState& Gdi()
{
    // Never destroyed: DCs and bitmaps may still be released while statics go.
    static auto* state = new GdiState();
    return *state;
}

GdiBitmap* FindBitmapLocked(GdiState& state, HGDIOBJ handle)
{
    const auto found = state.bitmaps.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == state.bitmaps.end() ? nullptr : found->second.get();
}

GdiDc* FindDcLocked(GdiState& state, HDC dc)
{
    const auto found = state.dcs.find(reinterpret_cast<std::uintptr_t>(dc));
    return found == state.dcs.end() ? nullptr : &found->second;
}

GdiIcon* FindIconLocked(GdiState& state, HICON icon)
{
    const auto found = state.icons.find(reinterpret_cast<std::uintptr_t>(icon));
    return found == state.icons.end() ? nullptr : &found->second;
}

bool CallFailsLocked(const GdiState& state, std::string_view name)
{
    return !state.failingCalls.empty() && state.failingCalls.find(name) != state.failingCalls.end();
}

void WaitWhileCallHeldLocked(GdiState& state, std::unique_lock<std::mutex>& lock, std::string_view name)
{
    if (state.heldCalls.find(name) == state.heldCalls.end())
        return;
    ++state.callsWaiting;
    state.heldCallReleased.wait(lock, [&] { return state.heldCalls.find(name) == state.heldCalls.end(); });
    --state.callsWaiting;
}

std::uintptr_t NextGdiHandleLocked(GdiState& state)
{
    return state.nextHandle++;
}

std::shared_ptr<GdiBitmap> MakeGdiBitmap(
    int width, int height, int bitsPerPixel, bool topDown, bool shareable, bool forScreenCopy)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // 1-bit rows are WORD aligned as CreateBitmap's are; 32-bit rows need no padding.
    const std::size_t stride = bitsPerPixel == 1 ? ((static_cast<std::size_t>(width) + 15) / 16) * 2
                                                 : static_cast<std::size_t>(width) * 4;
    if (stride > std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(height))
        return nullptr;
    // No single bitmap may take more than 1 GiB here: a larger request is a
    // broken size, not a picture.
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    if (bytes > (std::size_t { 1 } << 30))
        return nullptr;
    auto bitmap = std::make_shared<GdiBitmap>();
    bitmap->memory = GdiPixelMemory(bytes, shareable, true, forScreenCopy);
    if (!bitmap->memory)
        return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->topDown = topDown;
    bitmap->stride = stride;
    return bitmap;
}

HBITMAP AddBitmapLocked(GdiState& state, std::shared_ptr<GdiBitmap> bitmap)
{
    const std::uintptr_t handle = NextGdiHandleLocked(state);
    state.bitmaps.emplace(handle, std::move(bitmap));
    return reinterpret_cast<HBITMAP>(handle);
}

void WatchWindowLocked(GdiState& state)
{
    // Registered once: every present asks, and the observer list has a lock of its own.
    if (state.watchingWindows)
        return;
    AddWindowDestroyedObserver(&ForgetGdiWindow);
    state.watchingWindows = true;
}

namespace {

// The window's rectangle and its client area relative to the window's
// corner, under one look at the window manager.
bool ReadWindowAndClientRects(HWND window, RECT& rect, RECT& client)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    const Window* found = FindWindowLocked(manager, window);
    if (found == nullptr)
        return false;
    rect = found->rect;
    client = found->hasClientRect ? found->clientRect
                                  : RECT { 0, 0, found->rect.right - found->rect.left, found->rect.bottom - found->rect.top };
    return true;
}

} // namespace

bool WriteChangedPixels(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) noexcept
{
    // Reading a page never written costs no memory; writing it would.
    if (std::memcmp(to, from, bytes) == 0)
        return false;
    std::memcpy(to, from, bytes);
    return true;
}

WindowSurface* PresentedSurfaceLocked(GdiState& state, HWND window)
{
    RECT rect {};
    RECT client {};
    if (window == nullptr || !ReadWindowAndClientRects(window, rect, client))
        return nullptr;
    return PresentedSurfaceLocked(state, window, rect);
}

WindowSurface* PresentedSurfaceLocked(GdiState& state, HWND window, const RECT& rect)
{
    WatchWindowLocked(state);
    const int width = std::max(0, rect.right - rect.left);
    const int height = std::max(0, rect.bottom - rect.top);
    WindowSurface& surface = state.surfaces[window];
    if (surface.width == width && surface.height == height)
        return &surface;
    WindowSurface resized;
    resized.width = width;
    resized.height = height;
    resized.pixels = GdiPixelMemory(resized.ByteSize(), false, false);
    if (!resized.pixels)
        return nullptr;
    const int keptWidth = std::min(width, surface.width);
    const int keptHeight = std::min(height, surface.height);
    for (int y = 0; y < keptHeight; ++y) {
        WriteChangedPixels(resized.Data() + static_cast<std::size_t>(y) * width * 4,
            surface.Data() + static_cast<std::size_t>(y) * surface.width * 4, static_cast<std::size_t>(keptWidth) * 4);
    }
    surface = std::move(resized);
    return &surface;
}

bool ResolvePixelTargetLocked(GdiState& state, HDC dc, PixelTarget& target)
{
    GdiDc* context = FindDcLocked(state, dc);
    if (context == nullptr)
        return false;
    if (context->kind == GdiDcKind::Memory) {
        GdiBitmap* bitmap = FindBitmapLocked(state, context->selected);
        if (bitmap == nullptr || bitmap->bitsPerPixel != 32)
            return false;
        target = { &BitmapTargetRow, bitmap, bitmap->width, bitmap->height };
        target.bitmap = bitmap;
        return true;
    }
    if (context->kind == GdiDcKind::Window) {
        RECT window {};
        RECT client {};
        if (context->window == nullptr || !ReadWindowAndClientRects(context->window, window, client))
            return false;
        WindowSurface* surface = PresentedSurfaceLocked(state, context->window, window);
        if (surface == nullptr)
            return false;
        target = { &SurfaceTargetRow, surface, surface->width, surface->height };
        if (context->clientArea) {
            // The client area inside the window's pixels.
            target.offsetX = std::clamp<int>(client.left, 0, surface->width);
            target.offsetY = std::clamp<int>(client.top, 0, surface->height);
            target.width = std::clamp<int>(client.right - client.left, 0, surface->width - target.offsetX);
            target.height = std::clamp<int>(client.bottom - client.top, 0, surface->height - target.offsetY);
        }
        return true;
    }
    return false;
}

bool ShowsColorKey(HWND window, POINT point, COLORREF key)
{
    GdiState& state = Gdi();
    std::lock_guard lock(state.mutex);
    const auto surface = state.surfaces.find(window);
    if (surface == state.surfaces.end())
        return false;
    const WindowSurface& pixels = surface->second;
    if (point.x < 0 || point.y < 0 || point.x >= pixels.width || point.y >= pixels.height)
        return false;
    const std::size_t at = (static_cast<std::size_t>(point.y) * static_cast<std::size_t>(pixels.width)
                               + static_cast<std::size_t>(point.x))
        * 4;
    if (at + 3 >= pixels.ByteSize())
        return false;
    const std::uint8_t* pixel = pixels.Data() + at;
    const COLORREF shown = static_cast<COLORREF>(pixel[2]) | (static_cast<COLORREF>(pixel[1]) << 8)
        | (static_cast<COLORREF>(pixel[0]) << 16);
    return shown == (key & 0xFFFFFFu);
}

std::vector<ComposedWindow> CollectComposedWindows()
{
    std::vector<ComposedWindow> windows;
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* list = reinterpret_cast<std::vector<ComposedWindow>*>(parameter);
            RECT rect {};
            DWORD cloaked = 0;
            // Cloaked and minimized windows are not on the desktop, though visible.
            if (!IsWindowVisible(window) || IsIconic(window)
                || (DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked)) == S_OK && cloaked != 0))
                return TRUE;
            BYTE alpha = 255;
            DWORD flags = 0;
            if ((GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0
                && GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) == 0)
                alpha = 255;
            // A fully transparent layered window shows nothing of itself.
            if (alpha == 0)
                return TRUE;
            if (GetWindowRect(window, &rect) && rect.right > rect.left && rect.bottom > rect.top)
                list->push_back({ window, rect, alpha });
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

void ComposeDesktopLocked(GdiState& state, const std::vector<ComposedWindow>& windows, RECT area,
    const PixelTarget& destination, int destinationX, int destinationY, bool opaque)
{
    std::vector<ComposeLayer> layers;
    layers.reserve(windows.size());
    for (const ComposedWindow& window : windows) {
        const auto affinity = state.affinities.find(window.window);
        const DWORD mode = affinity == state.affinities.end() ? WDA_NONE : affinity->second;
        if (mode == WDA_EXCLUDEFROMCAPTURE)
            continue;
        if (window.rect.right <= area.left || window.rect.left >= area.right || window.rect.bottom <= area.top
            || window.rect.top >= area.bottom)
            continue;
        const auto surface = state.surfaces.find(window.window);
        // WDA_MONITOR shows a window only on the monitor: captures see it black.
        layers.push_back({ window.rect, surface == state.surfaces.end() ? nullptr : &surface->second,
            mode == WDA_MONITOR, window.alpha });
    }
    if (std::any_of(layers.begin(), layers.end(), [](const ComposeLayer& layer) { return layer.alpha != 255; })) {
        ComposeBlendedLocked(state, layers, area, destination, destinationX, destinationY);
        return;
    }
    std::vector<ComposeSpan> uncovered;
    std::vector<ComposeSpan> next;
    for (LONG y = area.top; y < area.bottom; ++y) {
        std::uint8_t* row = destination.Row(destinationY + (y - area.top)) + static_cast<std::size_t>(destinationX) * 4;
        uncovered.assign(1, ComposeSpan { area.left, area.right });
        for (const ComposeLayer& layer : layers) {
            if (uncovered.empty())
                break;
            if (y < layer.rect.top || y >= layer.rect.bottom)
                continue;
            next.clear();
            for (const ComposeSpan& span : uncovered) {
                const int left = std::max<int>(span.left, layer.rect.left);
                const int right = std::min<int>(span.right, layer.rect.right);
                if (left >= right) {
                    next.push_back(span);
                    continue;
                }
                if (span.left < left)
                    next.push_back({ span.left, left });
                if (right < span.right)
                    next.push_back({ right, span.right });
                std::uint8_t* out = row + static_cast<std::size_t>(left - area.left) * 4;
                const int surfaceY = y - layer.rect.top;
                const int surfaceX = left - layer.rect.left;
                const WindowSurface* surface = layer.surface;
                // What the window never presented reads black.
                int copied = 0;
                if (!layer.blackedOut && surface != nullptr && surfaceY < surface->height && surfaceX < surface->width) {
                    copied = std::min(right - left, surface->width - surfaceX);
                    const std::uint8_t* from
                        = surface->Data() + (static_cast<std::size_t>(surfaceY) * surface->width + surfaceX) * 4;
                    if (opaque)
                        CopyOpaquePixels(from, out, copied);
                    else
                        std::memcpy(out, from, static_cast<std::size_t>(copied) * 4);
                }
                FillGdiPixels(out + static_cast<std::size_t>(copied) * 4, right - left - copied, opaque ? OpaqueAlpha : 0);
            }
            uncovered.swap(next);
        }
        for (const ComposeSpan& span : uncovered)
            FillGdiPixels(row + static_cast<std::size_t>(span.left - area.left) * 4, span.right - span.left,
                opaque ? state.background | OpaqueAlpha : state.background);
    }
}

} // namespace Win32Compat::Internal
