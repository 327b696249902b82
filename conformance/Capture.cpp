// GDI as a desktop capture uses it: memory DCs, DIB sections, block
// transfers and row order, GetDIBits, icons and cursors, display affinity,
// PrintWindow and a copy of what a window drew from the screen DC.

#include "Conformance.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace Conformance;

namespace {

// Runs GDI calls with small bitmaps whose pixels can be worked out by hand, and reads the results
// straight from DIB section memory. DibInfo describes the 32-bit images, where a negative height
// means the top row is stored first and a positive one the bottom row. PixelAt reads one stored
// pixel back. The checks share no objects: each one creates, deselects and deletes its own. The
// last check draws into a real window and reads the screen, so it also pumps messages and waits
// for the drawing to appear.
BITMAPINFO DibInfo(LONG width, LONG height)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Works for 32-bit rows, which need no padding: in an image 4 wide, x 1 and y 1 give byte (1 * 4 +
// 1) * 4 = 20. Here y counts stored rows, so it is the image row only in a top-down bitmap.
std::uint32_t PixelAt(const void* bits, int width, int x, int y)
{
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, static_cast<const std::uint8_t*>(bits) + (static_cast<size_t>(y) * width + x) * 4, 4);
    return pixel;
}

void CheckDibSections()
{
    const BITMAPINFO info = DibInfo(5, -3);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The checks below read through bits, so they cannot go on without it.
    if (!Check("dib_section_is_created", section != nullptr && bits != nullptr, "CreateDIBSection returned null"))
        return;
    bool zeroed = true;
    for (int i = 0; i < 5 * 3 * 4; ++i)
        zeroed = zeroed && static_cast<const std::uint8_t*>(bits)[i] == 0;
    Check("dib_section_starts_zeroed", zeroed, "a byte of a new DIB section is not 0");
    DIBSECTION description {};
    // The size passed in selects the structure that is filled, DIBSECTION here and the smaller
    // BITMAP further down, and the return value is the number of bytes written.
    CheckEqual("get_object_of_dib_section_fills_dibsection", GetObjectW(section, sizeof(description), &description),
        sizeof(DIBSECTION));
    CheckEqual("dib_section_bits_pointer", Number(description.dsBm.bmBits), Number(bits));
    CheckEqual("dib_section_width", description.dsBm.bmWidth, 5);
    // The header asked for -3 to get top-down rows; the bitmap reports the plain row count.
    CheckEqual("dib_section_height_is_positive", description.dsBm.bmHeight, 3);
    // Five pixels of 4 bytes make 20, already a multiple of four.
    CheckEqual("dib_section_row_bytes", description.dsBm.bmWidthBytes, 20);
    CheckEqual("dib_section_bits_per_pixel", description.dsBm.bmBitsPixel, 32);
    BITMAP plain {};
    CheckEqual("get_object_with_bitmap_size_fills_bitmap", GetObjectW(section, sizeof(plain), &plain), sizeof(BITMAP));
    DeleteObject(section);

    const BITMAPINFO empty = DibInfo(0, 4);
    bits = reinterpret_cast<void*>(1);
    Check("dib_section_of_zero_width_fails", CreateDIBSection(nullptr, &empty, DIB_RGB_COLORS, &bits, nullptr, 0) == nullptr,
        "CreateDIBSection made a bitmap of width 0");
}

void CheckMemoryDcs()
{
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    if (!Check("compatible_dcs_are_created", first != nullptr && second != nullptr, "CreateCompatibleDC returned null"))
        return;
    // A new memory DC holds a 1 x 1 monochrome bitmap, and a compatible bitmap takes its depth
    // from that. This is why the colour bitmap below is made from the screen DC.
    HBITMAP mono = CreateCompatibleBitmap(first, 8, 8);
    BITMAP description {};
    GetObjectW(mono, sizeof(description), &description);
    CheckEqual("bitmap_compatible_with_new_memory_dc_is_monochrome", description.bmBitsPixel, 1);
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateCompatibleBitmap(screen, 8, 8);
    GetObjectW(color, sizeof(description), &description);
    CheckEqual("bitmap_compatible_with_screen_dc_has_screen_depth", description.bmBitsPixel,
        static_cast<unsigned long long>(GetDeviceCaps(screen, BITSPIXEL)));
    ReleaseDC(nullptr, screen);

    const BITMAPINFO info = DibInfo(4, -4);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The DC's original bitmap is kept so that it can be put back before the section is deleted.
    HGDIOBJ stock = SelectObject(first, section);
    Check("select_object_returns_previous_bitmap", stock != nullptr, "SelectObject returned null");
    CheckEqual("current_object_is_selected_bitmap", Number(GetCurrentObject(first, OBJ_BITMAP)), Number(section));
    // The section is still selected into the first DC here, which is what makes this call fail.
    Check("bitmap_selects_into_one_dc_only", SelectObject(second, section) == nullptr,
        "a bitmap selected into one DC was selected into another");
    // A bitmap cannot be deleted while a DC holds it, so this has to come before the DeleteObject
    // check.
    CheckEqual("select_object_back_returns_bitmap", Number(SelectObject(first, stock)), Number(section));
    Check("unselected_bitmap_deletes", DeleteObject(section) != FALSE, "DeleteObject failed");
    DeleteObject(mono);
    DeleteObject(color);
    Check("delete_memory_dc", DeleteDC(first) != FALSE, "DeleteDC failed");
    DeleteDC(second);
}

void CheckTransfers()
{
    // Bottom-up source: its first stored row is the image's bottom row.
    const BITMAPINFO bottomUp = DibInfo(2, 2);
    void* sourceBits = nullptr;
    HBITMAP source = CreateDIBSection(nullptr, &bottomUp, DIB_RGB_COLORS, &sourceBits, nullptr, 0);
    // The stored rows are 11 22 and then 33 44. As the first is the bottom row, the image reads 33
    // 44 above 11 22.
    const std::uint32_t stored[4] = { 0x00000011u, 0x00000022u, 0x00000033u, 0x00000044u };
    std::memcpy(sourceBits, stored, sizeof(stored));
    const BITMAPINFO topDown = DibInfo(4, -4);
    void* targetBits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &topDown, DIB_RGB_COLORS, &targetBits, nullptr, 0);
    HDC sourceDc = CreateCompatibleDC(nullptr);
    HDC targetDc = CreateCompatibleDC(nullptr);
    HGDIOBJ sourcePrevious = SelectObject(sourceDc, source);
    HGDIOBJ targetPrevious = SelectObject(targetDc, target);

    // WHITENESS needs no source, so the source DC may be null.
    Check("whiteness_fills", BitBlt(targetDc, 0, 0, 4, 4, nullptr, 0, 0, WHITENESS) != FALSE, "BitBlt WHITENESS failed");
    // The top byte of a 32-bit BI_RGB pixel has no defined colour meaning, so it is masked off.
    CheckEqual("whiteness_pixel", PixelAt(targetBits, 4, 3, 3) & 0x00FFFFFFu, 0x00FFFFFFu);
    Check("bitblt_copies", BitBlt(targetDc, 1, 1, 2, 2, sourceDc, 0, 0, SRCCOPY) != FALSE, "BitBlt SRCCOPY failed");
    // GDI may hold drawing calls back in a batch; flushing finishes them before the memory is read
    // directly.
    GdiFlush();
    // The copy lands at 1,1, so target row 1 holds 33 44 in columns 1 and 2, and row 2 holds 11
    // 22.
    CheckEqual("bitblt_top_row_is_bottom_up_last_stored_row", PixelAt(targetBits, 4, 1, 1), 0x33u);
    CheckEqual("bitblt_bottom_row_is_bottom_up_first_stored_row", PixelAt(targetBits, 4, 2, 2), 0x22u);
    CheckEqual("bitblt_leaves_outside_untouched", PixelAt(targetBits, 4, 0, 0) & 0x00FFFFFFu, 0x00FFFFFFu);
    Check("blackness_fills", BitBlt(targetDc, 0, 0, 4, 4, nullptr, 0, 0, BLACKNESS) != FALSE, "BitBlt BLACKNESS failed");
    CheckEqual("blackness_pixel", PixelAt(targetBits, 4, 2, 2) & 0x00FFFFFFu, 0u);

    // Twice the size: every source pixel becomes a 2×2 block.
    const BITMAPINFO sourceInfo = DibInfo(2, -2);
    const std::uint32_t pixels[4] = { 0x00102030u, 0x00405060u, 0x00708090u, 0x00A0B0C0u };
    const int lines = StretchDIBits(targetDc, 0, 0, 4, 4, 0, 0, 2, 2, pixels, &sourceInfo, DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
    Check("stretch_dibits_reports_lines", lines > 0, "StretchDIBits returned 0");
    // Halving the target position gives the source pixel: 1,1 comes from 0,0, then 3,0 from 1,0,
    // and 2,3 from 1,1.
    CheckEqual("stretch_dibits_top_left_block", PixelAt(targetBits, 4, 1, 1) & 0x00FFFFFFu, 0x00102030u);
    CheckEqual("stretch_dibits_top_right_block", PixelAt(targetBits, 4, 3, 0) & 0x00FFFFFFu, 0x00405060u);
    CheckEqual("stretch_dibits_bottom_right_block", PixelAt(targetBits, 4, 2, 3) & 0x00FFFFFFu, 0x00A0B0C0u);

    // GetDIBits needs a bitmap that is not selected into a DC, and so does DeleteObject, so both
    // are released first.
    SelectObject(sourceDc, sourcePrevious);
    SelectObject(targetDc, targetPrevious);
    HDC screen = GetDC(nullptr);
    BITMAPINFO described {};
    described.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With no buffer and a bit count of 0, GetDIBits copies no pixels and only fills in the
    // header.
    Check("get_dibits_describes_bitmap", GetDIBits(screen, source, 0, 0, nullptr, &described, DIB_RGB_COLORS) != 0,
        "GetDIBits returned 0");
    CheckEqual("get_dibits_width", described.bmiHeader.biWidth, 2);
    CheckEqual("get_dibits_height", described.bmiHeader.biHeight, 2);
    CheckEqual("get_dibits_bit_count", described.bmiHeader.biBitCount, 32);
    // The negative height asks for top-down rows, so the bottom-up source is turned over on the
    // way out and read begins with 33, not 11.
    BITMAPINFO wanted = DibInfo(2, -2);
    std::uint32_t read[4] {};
    CheckEqual("get_dibits_copies_lines", GetDIBits(screen, source, 0, 2, read, &wanted, DIB_RGB_COLORS), 2);
    CheckEqual("get_dibits_top_down_first_row_is_top", read[0] & 0x00FFFFFFu, 0x33u);
    ReleaseDC(nullptr, screen);
    DeleteObject(source);
    DeleteObject(target);
    DeleteDC(sourceDc);
    DeleteDC(targetDc);
}

// Expects 16 pixels, top row first. The caller owns the returned handle and must destroy it.
HICON MakeIcon(BOOL isIcon, DWORD hotX, DWORD hotY, const std::uint32_t* pixels)
{
    const BITMAPINFO info = DibInfo(4, -4);
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::memcpy(bits, pixels, 16 * 4);
    // Rows of a monochrome bitmap are padded to 2 bytes, so four rows take 8. A mask of zeros
    // masks nothing out and leaves transparency to the alpha in the colour bitmap.
    const std::uint8_t zeros[8] = {};
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, zeros);
    ICONINFO iconInfo { isIcon, hotX, hotY, mask, color };
    HICON icon = CreateIconIndirect(&iconInfo);
    // CreateIconIndirect copies both bitmaps, so these can go at once.
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

void CheckIconsAndCursors()
{
    std::uint32_t pixels[16];
    for (int i = 0; i < 16; ++i)
        pixels[i] = 0xFF0000FFu;
    // Index 5 is x 1, y 1 in the 4 x 4 image. It is the only pixel with alpha 0; the others are
    // opaque blue.
    pixels[5] = 0x00000000u;
    HICON icon = MakeIcon(TRUE, 0, 0, pixels);
    if (!Check("icon_is_created", icon != nullptr, "CreateIconIndirect returned null"))
        return;
    ICONINFO info {};
    Check("icon_info_is_read", GetIconInfo(icon, &info) != FALSE, "GetIconInfo failed");
    Check("icon_info_says_icon", info.fIcon != FALSE, "fIcon is FALSE");
    // An icon ignores the hot spot it was given, 0,0 here, and reports its centre: 4 / 2 = 2.
    CheckEqual("icon_hot_spot_is_centre_x", info.xHotspot, 2);
    CheckEqual("icon_hot_spot_is_centre_y", info.yHotspot, 2);
    Check("icon_info_hands_out_bitmaps", info.hbmColor != nullptr && info.hbmMask != nullptr, "a bitmap is missing");
    // GetIconInfo makes new bitmaps on each call, and the caller has to delete them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    const BITMAPINFO canvasInfo = DibInfo(6, -6);
    void* canvasBits = nullptr;
    HBITMAP canvas = CreateDIBSection(nullptr, &canvasInfo, DIB_RGB_COLORS, &canvasBits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, canvas);
    BitBlt(dc, 0, 0, 6, 6, nullptr, 0, 0, WHITENESS);
    // Zero width and height without DI_DEFAULTSIZE draw the icon at its own 4 x 4 size. Placed at
    // 1,1, it covers 1 to 4 both ways, so its transparent pixel lands on 2,2 and 5,5 stays
    // outside.
    Check("draw_icon_ex", DrawIconEx(dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL) != FALSE, "DrawIconEx failed");
    GdiFlush();
    CheckEqual("draw_icon_ex_opaque_pixel", PixelAt(canvasBits, 6, 1, 1) & 0x00FFFFFFu, 0x000000FFu);
    CheckEqual("draw_icon_ex_transparent_pixel_keeps_background", PixelAt(canvasBits, 6, 2, 2) & 0x00FFFFFFu,
        0x00FFFFFFu);
    CheckEqual("draw_icon_ex_outside_untouched", PixelAt(canvasBits, 6, 5, 5) & 0x00FFFFFFu, 0x00FFFFFFu);
    SelectObject(dc, previous);
    DeleteObject(canvas);
    DeleteDC(dc);

    HICON copy = CopyIcon(icon);
    Check("copy_icon", copy != nullptr && copy != icon, "CopyIcon gave no new handle");
    // The original is destroyed before the copy is queried, to show that the copy owns its own
    // data.
    Check("destroy_icon", DestroyIcon(icon) != FALSE, "DestroyIcon failed");
    Check("copy_outlives_original", GetIconInfo(copy, &info) != FALSE, "GetIconInfo of the copy failed");
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(copy);

    // Unlike the icon above, a cursor keeps the hot spot it is given, so 3,1 is chosen to differ
    // from the centre 2,2.
    HCURSOR cursor = MakeIcon(FALSE, 3, 1, pixels);
    GetIconInfo(cursor, &info);
    Check("cursor_info_says_cursor", info.fIcon == FALSE, "fIcon is TRUE");
    CheckEqual("cursor_keeps_hot_spot_x", info.xHotspot, 3);
    CheckEqual("cursor_keeps_hot_spot_y", info.yHotspot, 1);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyCursor(cursor);

    // IDC_ARROW and IDI_APPLICATION, spelled wide whether or not UNICODE is defined.
    const LPCWSTR arrowId = MAKEINTRESOURCEW(32512);
    const LPCWSTR applicationId = MAKEINTRESOURCEW(32512);
    HCURSOR arrow = LoadCursorW(nullptr, arrowId);
    Check("arrow_cursor_loads", arrow != nullptr, "LoadCursorW(IDC_ARROW) returned null");
    // System cursors are shared: loading one again returns the same handle, and it is not
    // destroyed here.
    CheckEqual("arrow_cursor_is_shared", Number(LoadCursorW(nullptr, arrowId)), Number(arrow));
    Check("application_icon_loads", LoadIconW(nullptr, applicationId) != nullptr, "LoadIconW returned null");
    CURSORINFO cursorInfo {};
    // GetCursorInfo requires the structure's size to be set before the call.
    cursorInfo.cbSize = sizeof(cursorInfo);
    Check("get_cursor_info", GetCursorInfo(&cursorInfo) != FALSE, "GetCursorInfo failed");
}

// Handles what is queued for this thread and returns once the queue is empty, without waiting for
// more.
void PumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void CheckWindows()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = PlainProcedure;
    windowClass.lpszClassName = W32TEXT("ConformanceCapture");
    RegisterClassExW(&windowClass);
    // Topmost, so that ordinary windows do not cover it when the screen is copied. The popup has
    // no border, so its client area starts at 40,40 on the screen.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, W32TEXT("Capture"), WS_POPUP | WS_VISIBLE,
        40, 40, 32, 32, nullptr, nullptr, nullptr, nullptr);
    if (!Check("window_is_created", window != nullptr, "CreateWindowExW failed"))
        return;
    PumpMessages();

    // A starting value other than WDA_NONE, which is 0, shows that the call really wrote its
    // answer.
    DWORD affinity = 0xFFFF;
    Check("display_affinity_reads", GetWindowDisplayAffinity(window, &affinity) != FALSE, "GetWindowDisplayAffinity failed");
    CheckEqual("display_affinity_starts_none", affinity, WDA_NONE);
    Check("display_affinity_sets", SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE) != FALSE,
        "SetWindowDisplayAffinity failed");
    GetWindowDisplayAffinity(window, &affinity);
    CheckEqual("display_affinity_reads_back", affinity, WDA_EXCLUDEFROMCAPTURE);
    // Must be undone before the screen copy below, from which an excluded window would be missing.
    SetWindowDisplayAffinity(window, WDA_NONE);

    // Draw a colour into the window and read it back from the screen.
    std::vector<std::uint32_t> pixels(32 * 32, 0x0000C000u);
    const BITMAPINFO info = DibInfo(32, -32);
    HDC windowDc = GetDC(window);
    Check("window_dc", windowDc != nullptr, "GetDC(window) returned null");
    StretchDIBits(windowDc, 0, 0, 32, 32, 0, 0, 32, 32, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window, windowDc);
    GdiFlush();
    // Give the compositor a frame to show the drawing.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, 0);
    PumpMessages();

    const BITMAPINFO canvasInfo = DibInfo(32, -32);
    void* bits = nullptr;
    HBITMAP canvas = CreateDIBSection(nullptr, &canvasInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, canvas);
    // The copy starts at the window's corner, so canvas pixel 16,16 is screen pixel 56,56, in the
    // middle of the window. CAPTUREBLT takes in layered windows as well.
    Check("screen_copy", BitBlt(memory, 0, 0, 32, 32, screen, 40, 40, SRCCOPY | CAPTUREBLT) != FALSE, "BitBlt failed");
    GdiFlush();
    CheckEqual("screen_copy_shows_what_the_window_drew", PixelAt(bits, 32, 16, 16) & 0x00FFFFFFu, 0x0000C000u);
    // Prints over the same canvas, so it has to follow the pixel check; only its return value is
    // tested.
    Check("print_window", PrintWindow(window, memory, PW_RENDERFULLCONTENT) != FALSE, "PrintWindow failed");
    SelectObject(memory, previous);
    DeleteObject(canvas);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    // The handle is kept on purpose: the calls below must fail on a window that no longer exists.
    DestroyWindow(window);
    SetLastError(0);
    const BOOL printed = PrintWindow(window, nullptr, 0);
    Check("print_window_of_destroyed_window_fails", printed == FALSE, "PrintWindow succeeded");
    SetLastError(0);
    Check("get_dc_of_destroyed_window_fails", GetDC(window) == nullptr, "GetDC succeeded");
}

} // namespace

int main()
{
    CheckDibSections();
    CheckMemoryDcs();
    CheckTransfers();
    CheckIconsAndCursors();
    CheckWindows();
    return Finish();
}
