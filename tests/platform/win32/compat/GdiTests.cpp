#include "GdiTestSupport.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/ScreenCopies.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using GdiTestSupport::DibCanvas;
using GdiTestSupport::DibInfo;
using GdiTestSupport::Pattern;
using GdiTestSupport::PatternPixel;
using GdiTestSupport::PresentingWindow;

constexpr std::uint32_t Background = 0xFF102030u;

class GdiTest : public ::testing::Test {
protected:
    GdiTest()
    {
        Simulated::ResetState();
        Simulated::SetDesktopBackground(Background);
        before = Simulated::CountGdiObjects();
    }
    ~GdiTest() override { Simulated::ResetState(); }

    void ExpectNothingLeaked()
    {
        const Simulated::GdiObjectCounts after = Simulated::CountGdiObjects();
        EXPECT_EQ(after.bitmaps, before.bitmaps);
        EXPECT_EQ(after.icons, before.icons);
        EXPECT_EQ(after.deviceContexts, before.deviceContexts);
    }

    Simulated::GdiObjectCounts before;
};

std::uint32_t ImagePixel(const Simulated::PixelImage& image, int x, int y)
{
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, image.bgra.data() + (static_cast<std::size_t>(y) * image.width + x) * 4, 4);
    return pixel;
}

TEST_F(GdiTest, StretchDIBitsIntoAWindowDcKeepsWhatTheWindowPresented)
{
    struct Case {
        const char* name;
        bool topDown;
        // Destination size; the 6×4 source is stretched to it.
        int width;
        int height;
    };
    const Case cases[] = {
        { "top-down", true, 6, 4 },
        { "bottom-up", false, 6, 4 },
        { "doubled", true, 12, 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentingWindow window({ 100, 50, 100 + c.width, 50 + c.height }, 0, false);
        std::vector<std::uint32_t> source = Pattern(7, 6, 4);
        if (!c.topDown) {
            // Stored bottom row first.
            std::vector<std::uint32_t> flipped(source.size());
            for (int y = 0; y < 4; ++y)
                std::memcpy(&flipped[static_cast<std::size_t>(3 - y) * 6], &source[static_cast<std::size_t>(y) * 6], 24);
            source = flipped;
        }
        const BITMAPINFO info = DibInfo(6, c.topDown ? -4 : 4);
        HDC dc = GetDC(window.Get());
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(StretchDIBits(dc, 0, 0, c.width, c.height, 0, 0, 6, 4, source.data(), &info, DIB_RGB_COLORS, SRCCOPY), 4);
        EXPECT_EQ(ReleaseDC(window.Get(), dc), 1);
        const auto presented = Simulated::ReadWindowPixels(window.Get());
        ASSERT_TRUE(presented.has_value());
        ASSERT_EQ(presented->width, c.width);
        ASSERT_EQ(presented->height, c.height);
        const int scale = c.width / 6;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(ImagePixel(*presented, x, y), PatternPixel(7, x / scale, y / scale)) << x << "," << y;
        }
    }
    ExpectNothingLeaked();
}

TEST_F(GdiTest, TheScreenDcComposesVisibleWindowsTopFirstOverTheBackground)
{
    PresentingWindow lower({ 10, 10, 30, 30 }, 1);
    PresentingWindow upper({ 20, 20, 40, 40 }, 2);
    PresentingWindow hidden({ 0, 0, 50, 50 }, 3);
    ShowWindow(hidden.Get(), SW_HIDE);
    DibCanvas canvas(50, 50);
    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(BitBlt(canvas.dc, 0, 0, 50, 50, screen, 0, 0, SRCCOPY | CAPTUREBLT));
    struct Case {
        int x;
        int y;
        std::uint32_t pixel;
    };
    const Case cases[] = {
        { 5, 5, Background },
        { 10, 10, PatternPixel(1, 0, 0) },
        { 29, 15, PatternPixel(1, 19, 5) },
        { 25, 25, PatternPixel(2, 5, 5) },
        { 39, 39, PatternPixel(2, 19, 19) },
        { 40, 40, Background },
        { 15, 35, Background },
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvas.Pixel(c.x, c.y), c.pixel) << c.x << "," << c.y;
    // The test interface reads the same desktop.
    const Simulated::PixelImage desktop = Simulated::ReadDesktopPixels({ 0, 0, 50, 50 });
    for (const Case& c : cases)
        EXPECT_EQ(ImagePixel(desktop, c.x, c.y), c.pixel) << c.x << "," << c.y;
    ReleaseDC(nullptr, screen);
}

// A copy from the screen DC keeps every colour and makes every pixel opaque
// as it writes it, whatever alpha the desktop's pixels had: a window's
// presented alpha, a window blacked out, what a window never presented and
// the background. The test interface still reads the alpha as presented.
TEST_F(GdiTest, ACopyFromTheScreenDcIsOpaqueAndKeepsEveryColour)
{
    EXPECT_TRUE(Win32Compat::ScreenCopiesAreOpaque());
    Simulated::SetDesktopBackground(0x00405060u);
    PresentingWindow translucent({ 0, 0, 20, 20 }, 1);
    std::optional<Simulated::PixelImage> pixels = Simulated::ReadWindowPixels(translucent.Get());
    ASSERT_TRUE(pixels.has_value());
    for (std::size_t i = 3; i < pixels->bgra.size(); i += 4)
        pixels->bgra[i] = static_cast<std::uint8_t>(i * 5);
    ASSERT_TRUE(Simulated::SetWindowPixels(translucent.Get(), *pixels));
    PresentingWindow blackedOut({ 20, 0, 30, 10 }, 2);
    ASSERT_TRUE(SetWindowDisplayAffinity(blackedOut.Get(), WDA_MONITOR));
    PresentingWindow unpresented({ 30, 0, 40, 10 }, 3, false);

    const RECT area { 0, 0, 50, 20 };
    DibCanvas canvas(50, 20);
    std::memset(canvas.bits, 0x5A, 50 * 20 * 4);
    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(BitBlt(canvas.dc, 0, 0, 50, 20, screen, 0, 0, SRCCOPY | CAPTUREBLT));
    ReleaseDC(nullptr, screen);
    const Simulated::PixelImage desktop = Simulated::ReadDesktopPixels(area);
    int wrong = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 50; ++x)
            wrong += canvas.Pixel(x, y) != (ImagePixel(desktop, x, y) | 0xFF000000u) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    struct Case {
        const char* name;
        int x;
        int y;
        std::uint32_t pixel;
    };
    const Case cases[] = {
        { "presented alpha", 1, 0, PatternPixel(1, 1, 0) },
        { "blacked out", 25, 5, 0xFF000000u },
        { "never presented", 35, 0, 0xFF000000u },
        { "background", 45, 15, 0xFF405060u },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canvas.Pixel(c.x, c.y), c.pixel);
    }
    EXPECT_EQ(ImagePixel(desktop, 1, 0), (PatternPixel(1, 1, 0) & 0x00FFFFFFu) | 0x23000000u);
    EXPECT_EQ(ImagePixel(desktop, 45, 15), 0x00405060u);
}

TEST_F(GdiTest, DisplayAffinityHidesAWindowFromCapturesOrBlacksItOut)
{
    struct Case {
        DWORD affinity;
        std::uint32_t seen;
    };
    const Case cases[] = {
        { WDA_NONE, PatternPixel(2, 0, 0) },
        { WDA_EXCLUDEFROMCAPTURE, PatternPixel(1, 10, 10) },
        { WDA_MONITOR, 0u },
    };
    PresentingWindow lower({ 0, 0, 40, 40 }, 1);
    PresentingWindow upper({ 10, 10, 30, 30 }, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.affinity);
        ASSERT_TRUE(SetWindowDisplayAffinity(upper.Get(), c.affinity));
        DWORD read = 0xFFFF;
        ASSERT_TRUE(GetWindowDisplayAffinity(upper.Get(), &read));
        EXPECT_EQ(read, c.affinity);
        EXPECT_EQ(ImagePixel(Simulated::ReadDesktopPixels({ 10, 10, 11, 11 }), 0, 0), c.seen);
    }
    SetLastError(0);
    EXPECT_FALSE(SetWindowDisplayAffinity(upper.Get(), 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A refused change keeps the affinity the window had; other windows are not refused.
    Simulated::SetDisplayAffinityRefused(upper.Get(), true);
    EXPECT_FALSE(SetWindowDisplayAffinity(upper.Get(), WDA_EXCLUDEFROMCAPTURE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(SetWindowDisplayAffinity(lower.Get(), WDA_NONE));
    DWORD kept = 0xFFFF;
    ASSERT_TRUE(GetWindowDisplayAffinity(upper.Get(), &kept));
    EXPECT_EQ(kept, cases[2].affinity);
    Simulated::SetDisplayAffinityRefused(upper.Get(), false);
    EXPECT_TRUE(SetWindowDisplayAffinity(upper.Get(), WDA_NONE));
    HWND gone = upper.Get();
    DestroyWindow(gone);
    EXPECT_FALSE(SetWindowDisplayAffinity(gone, WDA_NONE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(GdiTest, AWindowsPixelsAndDcGoWithTheWindow)
{
    auto window = std::make_unique<PresentingWindow>(RECT { 0, 0, 8, 8 }, 4);
    HWND handle = window->Get();
    HDC dc = GetDC(handle);
    ASSERT_TRUE(Simulated::ReadWindowPixels(handle).has_value());
    window.reset();
    EXPECT_FALSE(Simulated::ReadWindowPixels(handle).has_value());
    const std::vector<std::uint32_t> pixels = Pattern(1, 8, 8);
    const BITMAPINFO info = DibInfo(8, -8);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 8, 8, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_FALSE(Simulated::ReadWindowPixels(handle).has_value());
    EXPECT_EQ(ReleaseDC(handle, dc), 1);
    SetLastError(0);
    EXPECT_EQ(GetDC(handle), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    ExpectNothingLeaked();
}

TEST_F(GdiTest, PrintWindowCopiesWhatTheWindowPresentedEvenWhenCovered)
{
    PresentingWindow covered({ 0, 0, 16, 12 }, 5);
    PresentingWindow cover({ 0, 0, 16, 12 }, 6);
    DibCanvas canvas(16, 12);
    ASSERT_TRUE(PrintWindow(covered.Get(), canvas.dc, PW_RENDERFULLCONTENT));
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(canvas.Pixel(x, y), PatternPixel(5, x, y));
    }
    HWND gone = cover.Get();
    DestroyWindow(gone);
    SetLastError(0);
    EXPECT_FALSE(PrintWindow(gone, canvas.dc, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(GdiTest, MemoryDcsHoldOneBitmapAtATimeAsWindowsDoes)
{
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(first);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A fresh memory DC holds a 1×1 monochrome bitmap, so bitmaps made compatible with it are monochrome.
    HBITMAP mono = CreateCompatibleBitmap(first, 8, 8);
    BITMAP description {};
    ASSERT_EQ(GetObjectW(mono, sizeof(description), &description), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(description.bmBitsPixel, 1);
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateCompatibleBitmap(screen, 8, 8);
    ASSERT_EQ(GetObjectW(color, sizeof(description), &description), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(description.bmBitsPixel, 32);
    EXPECT_EQ(description.bmBits, nullptr);

    HGDIOBJ stock = SelectObject(first, color);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(GetCurrentObject(first, OBJ_BITMAP), color);
    EXPECT_EQ(SelectObject(second, color), nullptr) << "a bitmap sits in one DC only";
    EXPECT_FALSE(DeleteObject(color)) << "a selected bitmap cannot be deleted";
    EXPECT_EQ(SelectObject(screen, mono), nullptr) << "only memory DCs take bitmaps";
    EXPECT_EQ(SelectObject(first, stock), color);
    EXPECT_TRUE(DeleteObject(color));
    EXPECT_FALSE(DeleteObject(color));

    EXPECT_EQ(ReleaseDC(nullptr, first), 0) << "memory DCs go with DeleteDC";
    EXPECT_FALSE(DeleteDC(screen)) << "GetDC's DCs go with ReleaseDC";
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_FALSE(DeleteDC(second));
    ExpectNothingLeaked();
}

TEST_F(GdiTest, CreateDIBSectionTakesThirtyTwoBitLayoutsOnly)
{
    struct Case {
        const char* name;
        LONG width;
        LONG height;
        WORD bitCount;
        DWORD compression;
        DWORD masks[3];
        bool created;
    };
    const Case cases[] = {
        { "top-down", 4, -3, 32, BI_RGB, {}, true },
        { "bottom-up", 4, 3, 32, BI_RGB, {}, true },
        { "bitfields", 4, 3, 32, BI_BITFIELDS, { 0xFF0000, 0xFF00, 0xFF }, true },
        { "swapped bitfields", 4, 3, 32, BI_BITFIELDS, { 0xFF, 0xFF00, 0xFF0000 }, false },
        { "zero width", 0, 3, 32, BI_RGB, {}, false },
        { "zero height", 4, 0, 32, BI_RGB, {}, false },
        { "negative width", -4, 3, 32, BI_RGB, {}, false },
        { "absurd size", 536870911, 536870911, 32, BI_RGB, {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info {};
        info.header = DibInfo(c.width, c.height).bmiHeader;
        info.header.biBitCount = c.bitCount;
        info.header.biCompression = c.compression;
        std::memcpy(info.masks, c.masks, sizeof(info.masks));
        void* bits = reinterpret_cast<void*>(1);
        HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
            nullptr, 0);
        EXPECT_EQ(bitmap != nullptr, c.created);
        if (bitmap == nullptr) {
            EXPECT_EQ(bits, nullptr);
            continue;
        }
        DIBSECTION section {};
        ASSERT_EQ(GetObjectW(bitmap, sizeof(section), &section), static_cast<int>(sizeof(DIBSECTION)));
        EXPECT_EQ(section.dsBm.bmBits, bits);
        EXPECT_EQ(section.dsBm.bmWidth, c.width);
        EXPECT_EQ(section.dsBmih.biHeight, c.height);
        EXPECT_EQ(section.dsBm.bmWidthBytes, c.width * 4);
        const auto* bytes = static_cast<const std::uint8_t*>(bits);
        for (LONG i = 0; i < c.width * 3 * 4; ++i)
            ASSERT_EQ(bytes[i], 0) << "DIB sections start zeroed";
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    ExpectNothingLeaked();
}

// Large sections come from a few recycled blocks that are zeroed again off
// the caller's thread: a new one reads zero however soon it follows the last,
// one at a time or two alive at once, and never shares an alive one's memory.
TEST_F(GdiTest, RecycledLargeDibSectionsStartZeroed)
{
    struct Case {
        const char* name;
        LONG width;
        LONG height;
        int alive;
    };
    const Case cases[] = {
        { "one at a time", 1024, -1024, 1 },
        { "two alive at once", 1024, -1024, 2 },
        { "bottom-up, three alive", 700, 500, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BITMAPINFO info = DibInfo(c.width, c.height);
        const std::size_t size = static_cast<std::size_t>(c.width) * std::abs(c.height) * 4;
        std::vector<std::pair<HBITMAP, std::uint8_t*>> sections;
        for (int round = 0; round < 12; ++round) {
            void* bits = nullptr;
            HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            ASSERT_NE(bitmap, nullptr);
            auto* bytes = static_cast<std::uint8_t*>(bits);
            std::size_t dirty = 0;
            for (std::size_t i = 0; i < size; ++i)
                dirty += bytes[i] != 0 ? 1 : 0;
            EXPECT_EQ(dirty, 0u) << "round " << round;
            for (const auto& [other, otherBytes] : sections)
                EXPECT_NE(otherBytes, bytes);
            std::memset(bytes, 0xA5, size);
            sections.emplace_back(bitmap, bytes);
            if (static_cast<int>(sections.size()) == c.alive) {
                EXPECT_TRUE(DeleteObject(sections.front().first));
                sections.erase(sections.begin());
            }
        }
        for (const auto& [bitmap, bytes] : sections)
            EXPECT_TRUE(DeleteObject(bitmap));
    }
    ExpectNothingLeaked();
}

// The freed blocks kept for reuse stay within their bytes, and one that no
// section takes again is given back after a while: a long session of
// captures of many displays holds no more than the bound, and nothing once
// the captures stop.
TEST_F(GdiTest, KeptLargeBlocksStayWithinTheirBoundAndGoWhenIdle)
{
    namespace Internal = Win32Compat::Internal;
    using std::chrono::milliseconds;
    constexpr std::size_t MiB = std::size_t { 1 } << 20;
    struct Case {
        const char* name;
        std::size_t boundBytes;
        milliseconds lifetime;
        std::vector<LONG> freedWidths; // rows of 256 pixels: a width of 1024 is 1 MiB
        std::size_t keptCount;
        std::size_t keptBytes;
        bool goesWhenIdle;
    };
    const Case cases[] = {
        { "two fit", 64 * MiB, milliseconds(3600000), { 1024, 2048 }, 2, 3 * MiB, false },
        { "the second would pass the bound", 3 * MiB, milliseconds(3600000), { 2048, 2048 }, 1, 2 * MiB, false },
        { "one alone passes the bound", MiB, milliseconds(3600000), { 2048 }, 0, 0, false },
        { "idle blocks go", 64 * MiB, milliseconds(50), { 1024, 2048 }, 2, 3 * MiB, true },
    };
    const auto waitFor = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(5));
        return condition();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitFor([] {
            Internal::ReleaseKeptPixelBlocks();
            return Internal::KeptPixelBlocks().count == 0;
        }));
        Internal::SetKeptPixelBlockLimits({ c.boundBytes, c.lifetime });
        std::vector<HBITMAP> sections;
        for (const LONG width : c.freedWidths) {
            const BITMAPINFO info = DibInfo(width, -256);
            void* bits = nullptr;
            sections.push_back(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
            ASSERT_NE(sections.back(), nullptr);
        }
        for (const HBITMAP section : sections)
            EXPECT_TRUE(DeleteObject(section));
        const Internal::KeptPixelBlockUsage kept = Internal::KeptPixelBlocks();
        if (!c.goesWhenIdle) {
            EXPECT_EQ(kept.count, c.keptCount);
            EXPECT_EQ(kept.bytes, c.keptBytes);
        }
        EXPECT_LE(kept.bytes, c.boundBytes);
        if (c.goesWhenIdle) {
            EXPECT_TRUE(waitFor([] { return Internal::KeptPixelBlocks().count == 0; }));
        }
    }
    Internal::SetKeptPixelBlockLimits(Internal::DefaultKeptPixelBlockLimits());
    ExpectNothingLeaked();
}

// A section made for screen copies may take a freed section's memory as it
// is; whatever reaches it through GDI before a screen copy covers it whole
// finds zeros there, as in any other new section.
TEST_F(GdiTest, ASectionForScreenCopiesHoldsZerosForAllButACopyCoveringIt)
{
    static constexpr int width = 320;
    static constexpr int height = 240;
    static constexpr std::size_t size = std::size_t { width } * height * 4;
    PresentingWindow window({ 0, 0, width, height }, 4);
    const Simulated::PixelImage desktop = Simulated::ReadDesktopPixels({ 0, 0, width, height });
    HDC screen = GetDC(nullptr);
    struct Case {
        const char* name;
        // Columns from the left that show the screen afterwards.
        int screenColumns;
        void (*act)(HDC screen, DibCanvas& canvas);
    };
    const Case cases[] = {
        { "a screen copy covering it", width,
            [](HDC screen, DibCanvas& canvas) { EXPECT_TRUE(BitBlt(canvas.dc, 0, 0, width, height, screen, 0, 0, SRCCOPY)); } },
        { "a screen copy of its left half", width / 2,
            [](HDC screen, DibCanvas& canvas) {
                EXPECT_TRUE(BitBlt(canvas.dc, 0, 0, width / 2, height, screen, 0, 0, SRCCOPY));
            } },
        { "GetObject", 0,
            [](HDC, DibCanvas& canvas) {
                DIBSECTION description {};
                EXPECT_EQ(GetObjectW(canvas.bitmap, sizeof(description), &description), int { sizeof(description) });
                EXPECT_EQ(description.dsBm.bmBits, canvas.bits);
            } },
        { "GetDIBits", 0,
            [](HDC, DibCanvas& canvas) {
                BITMAPINFO info = DibInfo(width, -height);
                std::vector<std::uint8_t> read(size, 0x77);
                EXPECT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 0, height, read.data(), &info, DIB_RGB_COLORS), height);
                EXPECT_EQ(std::count(read.begin(), read.end(), 0), static_cast<std::ptrdiff_t>(size));
            } },
        { "a copy from it", 0,
            [](HDC, DibCanvas& canvas) {
                DibCanvas other(width, height);
                EXPECT_TRUE(BitBlt(other.dc, 0, 0, width, height, canvas.dc, 0, 0, SRCCOPY));
                EXPECT_EQ(other.Pixel(7, 5), 0u);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A freed section of the size, covered and then drawn on.
        {
            std::optional<DibCanvas> earlier;
            {
                Win32Compat::SectionsForScreenCopies scope;
                earlier.emplace(width, height);
            }
            ASSERT_TRUE(BitBlt(earlier->dc, 0, 0, width, height, screen, 0, 0, SRCCOPY));
            std::memset(earlier->bits, 0xA5, size);
        }
        std::optional<DibCanvas> canvas;
        {
            Win32Compat::SectionsForScreenCopies scope;
            canvas.emplace(width, height);
        }
        ASSERT_NE(canvas->bitmap, nullptr);
        c.act(screen, *canvas);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t expected = x < c.screenColumns ? ImagePixel(desktop, x, y) | 0xFF000000u : 0u;
                wrong += canvas->Pixel(x, y) != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    ReleaseDC(nullptr, screen);
}

TEST_F(GdiTest, BitBltAndGetDIBitsKeepRowOrder)
{
    // A bottom-up DIB section: its first stored row is the bottom one.
    const BITMAPINFO bottomUp = DibInfo(3, 2);
    void* bits = nullptr;
    HBITMAP source = CreateDIBSection(nullptr, &bottomUp, DIB_RGB_COLORS, &bits, nullptr, 0);
    const std::uint32_t stored[6] = { 1, 2, 3, 4, 5, 6 };
    std::memcpy(bits, stored, sizeof(stored));
    HDC sourceDc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(sourceDc, source);
    {
        DibCanvas canvas(3, 2);
        ASSERT_TRUE(BitBlt(canvas.dc, 0, 0, 3, 2, sourceDc, 0, 0, SRCCOPY));
        EXPECT_EQ(canvas.Pixel(0, 0), 4u);
        EXPECT_EQ(canvas.Pixel(2, 1), 3u);
        // Clipped at both ends; what falls outside stays.
        ASSERT_TRUE(BitBlt(canvas.dc, -1, 1, 3, 2, sourceDc, 0, 0, WHITENESS));
        EXPECT_EQ(canvas.Pixel(0, 1), 0xFFFFFFFFu);
        EXPECT_EQ(canvas.Pixel(2, 1), 3u);
        EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 3, 2, sourceDc, 0, 0, 0x00EE0086)) << "SRCPAINT is not supported";
    }
    SelectObject(sourceDc, previous);
    DeleteDC(sourceDc);

    HDC screen = GetDC(nullptr);
    BITMAPINFO described {};
    described.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    ASSERT_NE(GetDIBits(screen, source, 0, 0, nullptr, &described, DIB_RGB_COLORS), 0);
    EXPECT_EQ(described.bmiHeader.biWidth, 3);
    EXPECT_EQ(described.bmiHeader.biHeight, 2);
    EXPECT_EQ(described.bmiHeader.biBitCount, 32);
    EXPECT_EQ(described.bmiHeader.biSizeImage, 24u);
    struct Case {
        LONG height;
        std::uint32_t expected[6];
    };
    const Case cases[] = {
        { 2, { 1, 2, 3, 4, 5, 6 } },
        { -2, { 4, 5, 6, 1, 2, 3 } },
    };
    for (const Case& c : cases) {
        BITMAPINFO wanted = DibInfo(3, c.height);
        std::uint32_t read[6] {};
        EXPECT_EQ(GetDIBits(screen, source, 0, 2, read, &wanted, DIB_RGB_COLORS), 2);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(read[i], c.expected[i]) << c.height << " " << i;
    }
    ReleaseDC(nullptr, screen);
    DeleteObject(source);
    ExpectNothingLeaked();
}

TEST_F(GdiTest, TransfersAtExtremeCoordinatesTouchNothingOutsideTheTarget)
{
    constexpr int Low = std::numeric_limits<int>::min();
    constexpr int High = std::numeric_limits<int>::max();
    struct Case {
        const char* name;
        int x;
        int y;
        int width;
        int height;
        int sourceX;
        int sourceY;
    };
    const Case cases[] = {
        { "far left", Low, 0, 4, 4, 0, 0 },
        { "far right", High, 0, 4, 4, 0, 0 },
        { "huge width from far left", Low, 0, High, 4, 0, 0 },
        { "source far left", 0, 0, 4, 4, Low, 0 },
        { "source far right", 0, 0, 4, 4, High, High },
        { "huge everything", Low, Low, High, High, Low, Low },
    };
    const std::vector<std::uint32_t> pixels = Pattern(1, 4, 4);
    const BITMAPINFO info = DibInfo(4, -4);
    DibCanvas source(4, 4);
    HDC screen = GetDC(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibCanvas canvas(8, 8);
        BitBlt(canvas.dc, c.x, c.y, c.width, c.height, source.dc, c.sourceX, c.sourceY, SRCCOPY);
        // A fill reads no source: only rows whose destination misses the target may fill.
        if (c.sourceX == 0 && c.sourceY == 0)
            BitBlt(canvas.dc, c.x, c.y, c.width, c.height, nullptr, 0, 0, WHITENESS);
        StretchDIBits(canvas.dc, c.x, c.y, c.width, c.height, c.sourceX, c.sourceY, 4, 4, pixels.data(), &info,
            DIB_RGB_COLORS, SRCCOPY);
        StretchDIBits(canvas.dc, c.x, c.y, -c.width, -c.height, 0, 0, 4, 4, pixels.data(), &info, DIB_RGB_COLORS,
            SRCCOPY);
        // Nothing of these lands inside the 8×8 target, whose pixels stay zero.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(canvas.Pixel(x, y), 0u) << x << "," << y;
        }
    }
    // The screen reads at any coordinate that fits; beyond that there is nothing to read.
    DibCanvas canvas(8, 8);
    EXPECT_TRUE(BitBlt(canvas.dc, 0, 0, 4, 4, screen, High, High, SRCCOPY));
    EXPECT_EQ(canvas.Pixel(0, 0), 0u);
    EXPECT_TRUE(BitBlt(canvas.dc, 0, 0, 4, 4, screen, Low, Low, SRCCOPY));
    EXPECT_EQ(canvas.Pixel(3, 3), Background);
    EXPECT_EQ(canvas.Pixel(4, 4), 0u);
    ReleaseDC(nullptr, screen);
}

// A 2×2 icon or cursor whose colour pixels are given, with an empty mask.
HICON MakeIcon(bool isIcon, DWORD hotX, DWORD hotY, const std::uint32_t (&pixels)[4], const std::uint8_t* maskRows = nullptr)
{
    const BITMAPINFO info = DibInfo(2, -2);
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::memcpy(bits, pixels, sizeof(pixels));
    const std::uint8_t emptyMask[4] = {};
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, maskRows != nullptr ? maskRows : emptyMask);
    ICONINFO iconInfo { isIcon ? TRUE : FALSE, hotX, hotY, mask, color };
    HICON icon = CreateIconIndirect(&iconInfo);
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

TEST_F(GdiTest, IconsKeepTheirOwnCopiesAndCursorsTheirHotSpot)
{
    const std::uint32_t pixels[4] = { 0xFF0000FFu, 0x80FFFFFFu, 0x00000000u, 0xFF00FF00u };
    HICON icon = MakeIcon(true, 1, 1, pixels);
    HCURSOR cursor = MakeIcon(false, 1, 0, pixels);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(cursor, nullptr);
    ICONINFO info {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    // An icon's hot spot is its centre whatever was asked.
    EXPECT_EQ(info.xHotspot, 1u);
    EXPECT_EQ(info.yHotspot, 1u);
    ASSERT_NE(info.hbmColor, nullptr);
    BITMAP description {};
    ASSERT_NE(GetObjectW(info.hbmColor, sizeof(description), &description), 0);
    EXPECT_EQ(description.bmWidth, 2);
    EXPECT_TRUE(DeleteObject(info.hbmColor));
    EXPECT_TRUE(DeleteObject(info.hbmMask));
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 1u);
    EXPECT_EQ(info.yHotspot, 0u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    const auto image = Simulated::ReadIconImage(cursor);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(ImagePixel(image->color, 1, 0), 0x80FFFFFFu) << "alpha is kept";

    HICON copy = CopyIcon(icon);
    EXPECT_TRUE(DestroyIcon(icon));
    SetLastError(0);
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
    EXPECT_TRUE(Simulated::ReadIconImage(copy).has_value());
    EXPECT_TRUE(DestroyIcon(copy));
    EXPECT_TRUE(DestroyCursor(cursor));

    // Shared system cursors survive a destroy.
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    EXPECT_TRUE(DestroyCursor(arrow));
    EXPECT_TRUE(GetIconInfo(arrow, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    SetLastError(0);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    ExpectNothingLeaked();
}

TEST_F(GdiTest, DrawIconExBlendsAlphaIconsAndAppliesMasksOfOthers)
{
    struct Case {
        const char* name;
        std::uint32_t pixels[4];
        std::uint8_t mask[4];
        UINT flags;
        std::uint32_t expected[4];
    };
    constexpr std::uint32_t Under = 0xFF404040u;
    const Case cases[] = {
        { "alpha", { 0xFF0000FFu, 0x80FFFFFFu, 0x00000000u, 0xFF00FF00u }, {}, DI_NORMAL,
            { 0xFF0000FFu, 0xFFA0A0A0u, Under, 0xFF00FF00u } },
        // No alpha anywhere: the AND mask keeps the background, the colour is XORed.
        { "mask", { 0x000000FFu, 0x00000000u, 0x00FFFFFFu, 0x00FFFFFFu }, { 0x40, 0, 0x40, 0 }, DI_NORMAL,
            { 0x000000FFu, Under, 0x00FFFFFFu, 0xFFBFBFBFu } },
        { "image only", { 0xFF0000FFu, 0x80FFFFFFu, 0x00000000u, 0xFF00FF00u }, {}, DI_IMAGE,
            { 0xFF0000FFu, 0x80FFFFFFu, 0x00000000u, 0xFF00FF00u } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HICON icon = MakeIcon(true, 0, 0, c.pixels, c.mask);
        ASSERT_NE(icon, nullptr);
        DibCanvas canvas(4, 4);
        ASSERT_TRUE(BitBlt(canvas.dc, 0, 0, 4, 4, nullptr, 0, 0, BLACKNESS));
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                static_cast<std::uint32_t*>(canvas.bits)[y * 4 + x] = Under;
        }
        // Drawn one pixel up and left: the first row and column fall outside.
        ASSERT_TRUE(DrawIconEx(canvas.dc, 1, 1, icon, 0, 0, 0, nullptr, c.flags));
        EXPECT_EQ(canvas.Pixel(1, 1), c.expected[0]);
        EXPECT_EQ(canvas.Pixel(2, 1), c.expected[1]);
        EXPECT_EQ(canvas.Pixel(1, 2), c.expected[2]);
        EXPECT_EQ(canvas.Pixel(2, 2), c.expected[3]);
        EXPECT_EQ(canvas.Pixel(0, 0), Under);
        EXPECT_EQ(canvas.Pixel(3, 3), Under);
        DestroyIcon(icon);
    }
    ExpectNothingLeaked();
}

TEST_F(GdiTest, GetCursorInfoReportsTheCursorSetAndWhetherItShows)
{
    Simulated::SetCursorPosition(POINT { 33, 44 });
    CURSORINFO info {};
    info.cbSize = sizeof(info) - 1;
    SetLastError(0);
    EXPECT_FALSE(GetCursorInfo(&info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.flags, CURSOR_SHOWING);
    EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(info.ptScreenPos.x, 33);
    EXPECT_EQ(info.ptScreenPos.y, 44);

    const std::uint32_t pixels[4] = {};
    HCURSOR cursor = MakeIcon(false, 0, 0, pixels);
    EXPECT_EQ(SetCursor(cursor), LoadCursorW(nullptr, IDC_ARROW));
    Simulated::SetCursorShowing(false);
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.hCursor, cursor);
    EXPECT_EQ(GetCursor(), cursor);
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_EQ(GetCursor(), nullptr);
}

} // namespace
