/*
 * Drives the X11 side of the Win32 layer against a live X server and compares pixels byte for byte
 * in both directions. On the way out, a synthetic frame goes through Present or StretchDIBits, and
 * a second X connection reads the window, the root or the bounding shape back. On the way in, that
 * second connection paints windows, and screen reads, BitBlt and the capture service must return
 * the same pixels. The layer's desktop object is shared by the tests, so the fixtures put its
 * shared-memory switches back and wait for a compositor to be gone before the next test. Because
 * two connections have no common order, a read-back first needs a round trip on the layer's
 * connection, or a polling wait where the layer reacts to an event.
 */
#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/platform/win32/compat/x11/X11RandrSetMonitor.h"
#include "tests/platform/win32/compat/x11/X11TestClient.h"
#include "tests/support/ProgramProcess.h"

#include "tovalin/platform/win32/compat/DeviceContext.h"
#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/ScreenCopies.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11Presenter.h"
#include "tovalin/platform/win32/compat/x11/X11ScreenCapture.h"
#include "tovalin/platform/win32/compat/x11/X11Windows.h"
#include "tovalin/win32/Win32DesktopCapture.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/Dispatcher.h"

#include <sys/uio.h>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcbext.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

using Win32Compat::Internal::X11Desktop;
using Win32Compat::Internal::X11PixelReader;
using Win32Compat::Internal::X11PixelView;
using Win32Compat::Internal::X11Presenter;
using Win32Compat::Testing::PixelImage;

// A second client of the server, as another program (or the user's eyes)
// would be, with what pixels need beyond the bridge's test client.
class X11PixelsClient : public X11TestClient {
public:
    // The base class is constructed first, so Connection() is already usable in this initializer.
    // The screen pointer leads into the setup data that xcb keeps with the connection: it is not
    // freed here and is valid as long as the connection is.
    X11PixelsClient()
        : m_screen(xcb_setup_roots_iterator(xcb_get_setup(Connection())).data)
    {
    }
    // Runs before the base class destructor, so the connection is still there for the destroy
    // requests. A window that a test has already destroyed stays on the list. Its second destroy
    // is an unchecked request, whose error does not stop the loop.
    ~X11PixelsClient()
    {
        for (xcb_window_t window : m_pixelWindows)
            xcb_destroy_window(Connection(), window);
        // Ends the test's drawing on the server before the object goes, so that these windows do
        // not show in a later test's reading of the root.
        Sync();
    }
    // A copy would hold the same window ids and destroy them a second time.
    X11PixelsClient(const X11PixelsClient&) = delete;
    X11PixelsClient& operator=(const X11PixelsClient&) = delete;

    // A mapped window without a window manager's frame or a background of its own.
    xcb_window_t CreateWindowOfDepth(int x, int y, int width, int height, std::uint8_t depth)
    {
        const xcb_window_t window = xcb_generate_id(Connection());
        // The root's visual and colormap serve the 24-bit case, which therefore needs a root of
        // depth 24. A depth the root does not have needs a visual of its own.
        xcb_visualid_t visual = m_screen->root_visual;
        xcb_colormap_t colormap = m_screen->default_colormap;
        if (depth == 32) {
            visual = ArgbVisual();
            // A colormap belongs to one visual, so the root's default one cannot serve a 32-bit
            // window. X answers a mismatch with a BadMatch error and creates no window.
            colormap = xcb_generate_id(Connection());
            xcb_create_colormap(Connection(), XCB_COLORMAP_ALLOC_NONE, colormap, m_screen->root, visual);
        }
        // The values must stand in the order of their mask bits, lowest first: background pixmap,
        // border pixel, override-redirect, colormap. The border pixel is given although the border
        // is 0 wide, because its default is copied from the parent, which fails when the depths
        // differ. Override-redirect 1 is what keeps a window manager from framing or moving the
        // window.
        const std::uint32_t values[] = { XCB_BACK_PIXMAP_NONE, 0, 1, colormap };
        xcb_create_window(Connection(), depth, window, m_screen->root, static_cast<std::int16_t>(x),
            static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
            XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        xcb_map_window(Connection(), window);
        m_pixelWindows.push_back(window);
        // The window has to be mapped before anything is painted or read: it has no background and
        // X does not promise to keep pixels drawn into an unmapped window.
        Sync();
        return window;
    }

    // Sends the whole image in one request, four bytes per pixel and no row padding. The image
    // must fit the server's largest request; the biggest one used here is 1920 x 1080 x 4 =
    // 8,294,400 bytes. The depth must be the window's own, or the server refuses the image.
    void Fill(xcb_window_t window, std::uint8_t depth, const PixelImage& image)
    {
        const xcb_gcontext_t context = xcb_generate_id(Connection());
        xcb_create_gc(Connection(), context, window, 0, nullptr);
        xcb_put_image(Connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, context, static_cast<std::uint16_t>(image.width),
            static_cast<std::uint16_t>(image.height), 0, 0, 0, depth, static_cast<std::uint32_t>(image.bgra.size()),
            image.bgra.data());
        xcb_free_gc(Connection(), context);
        Sync();
    }

    // Asks for all planes in Z format and copies the reply, so the image owns its bytes. At depth
    // 24 the fourth byte of a pixel carries no meaning, which is why comparisons of such drawables
    // leave it out.
    PixelImage Read(xcb_drawable_t drawable, int x, int y, int width, int height) const
    {
        PixelImage image { width, height, {} };
        xcb_get_image_reply_t* reply = xcb_get_image_reply(Connection(),
            xcb_get_image(Connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                ~0u),
            nullptr);
        // The server refuses an area that reaches off the screen or a window that is not viewable.
        // The image without bytes that comes back then fails the size check in X11PixelsEqual
        // instead of being read past its end.
        if (reply == nullptr)
            return {};
        const std::uint8_t* data = xcb_get_image_data(reply);
        image.bgra.assign(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return image;
    }

    // Which pixels of the window its bounding shape lets show.
    std::vector<bool> BoundingCoverage(xcb_window_t window, int width, int height) const
    {
        // Starts as all hidden, so a failed query looks like a window that shows nothing. A window
        // without a shape reports one rectangle of its full size and comes out as all visible.
        std::vector<bool> covered(static_cast<std::size_t>(width) * height, false);
        xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(
            Connection(), xcb_shape_get_rectangles(Connection(), window, XCB_SHAPE_SK_BOUNDING), nullptr);
        if (reply == nullptr)
            return covered;
        const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(reply);
        // Each rectangle is clipped to the window before it is marked, since a shape may reach
        // beyond it. A rectangle at x = -2 with width 5 marks columns 0 to 2. Clipping in int also
        // keeps the 16-bit sums from wrapping and the index within the vector.
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i) {
            for (int y = std::max(0, int { rectangles[i].y });
                 y < std::min(height, rectangles[i].y + rectangles[i].height); ++y)
                for (int x = std::max(0, int { rectangles[i].x });
                     x < std::min(width, rectangles[i].x + rectangles[i].width); ++x)
                    covered[static_cast<std::size_t>(y) * width + x] = true;
        }
        std::free(reply);
        return covered;
    }

private:
    // Walks the depths the screen offers and takes the first TrueColor visual of depth 32. Without
    // one it returns 0, which names no visual, so the server rejects the colormap and the window,
    // and later reads come back empty.
    xcb_visualid_t ArgbVisual() const
    {
        for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(m_screen); depths.rem > 0;
             xcb_depth_next(&depths)) {
            if (depths.data->depth != 32)
                continue;
            for (xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_visualtype_next(&visuals)) {
                if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                    return visuals.data->visual_id;
            }
        }
        return 0;
    }

    // Points into the connection's setup data and is not owned.
    xcb_screen_t* m_screen;
    // Windows to destroy at the end, in order of creation.
    std::vector<xcb_window_t> m_pixelWindows;
};

// Premultiplied pixels that differ from one position to the next, so a
// shifted or swapped row shows.
PixelImage X11PixelsPattern(int width, int height, std::uint8_t seed)
{
    PixelImage image { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4) };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            // Gives one of five alphas: 15, 75, 135, 195 or 255. With seed 1, pixel (0, 0) has 1 %
            // 5 = 1 and alpha 75, and pixel (1, 0) has 8 % 5 = 3 and alpha 195. Alpha 0 does not
            // occur, so a layered window showing this pattern has no hole in its shape unless a
            // test clears pixels itself.
            const auto alpha = static_cast<std::uint8_t>(((x * 7 + y * 3 + seed) % 5) * 60 + 15);
            // The remainder by alpha + 1 keeps each colour at or below alpha, as premultiplied
            // pixels require. The sum is taken in int, so alpha 255 gives a divisor of 256 and not
            // 0. With seed 1, pixel (0, 0) has blue 1 % 76 = 1.
            pixel[0] = static_cast<std::uint8_t>((x * 5 + seed) % (alpha + 1));
            pixel[1] = static_cast<std::uint8_t>((y * 11 + seed) % (alpha + 1));
            pixel[2] = static_cast<std::uint8_t>((x + y + seed) % (alpha + 1));
            pixel[3] = alpha;
        }
    }
    return image;
}

// What a window with alpha keeps of premultiplied pixels while no compositing
// manager blends it: each pixel in its own colour, opaque.
PixelImage X11PixelsShaped(PixelImage image, bool withAlpha = true)
{
    // The flag lets callers pass the window's kind straight in: for a window without alpha the
    // pixels are expected back as they were sent.
    if (!withAlpha)
        return image;
    for (std::size_t i = 0; i < image.bgra.size(); i += 4) {
        const int alpha = image.bgra[i + 3];
        // A transparent pixel would divide by zero and is cut out by the shape anyway; an opaque
        // one is already in its own colour. Both stay as they are.
        if (alpha == 0 || alpha == 255)
            continue;
        // Divides the alpha back out and rounds to nearest: a channel of 30 under alpha 75 becomes
        // 30 * 255 / 75 = 102. The cap holds for a colour above its alpha. The presenter must
        // round the same way, because the tests compare without tolerance.
        for (std::size_t channel = 0; channel < 3; ++channel)
            image.bgra[i + channel] = static_cast<std::uint8_t>(
                std::min(255, static_cast<int>(std::lround(image.bgra[i + channel] * 255.0 / alpha))));
        image.bgra[i + 3] = 255;
    }
    return image;
}

// Wraps an image as the pixel source that Present takes. The lambda holds a reference, so a later
// change to the image is what the next read sees, and the image has to outlive each call of the
// reader. Tests that change their frame between presents build on this.
X11PixelReader X11PixelsReaderOf(const PixelImage& image)
{
    return [&image](const std::function<void(const X11PixelView&)>& visit) {
        visit({ image.bgra.data(), static_cast<std::size_t>(image.width) * 4, image.width, image.height });
        return true;
    };
}

// Compares B, G, R (and A where the drawable keeps it) of every pixel.
::testing::AssertionResult X11PixelsEqual(const PixelImage& expected, const PixelImage& actual, bool withAlpha)
{
    // Comparing sizes first keeps the loop's index inside both images and turns a failed read into
    // a clear message. Only the byte counts are compared, not width and height.
    if (actual.bgra.size() != expected.bgra.size())
        return ::testing::AssertionFailure()
            << "read " << actual.bgra.size() << " bytes, expected " << expected.bgra.size();
    for (std::size_t i = 0; i < expected.bgra.size(); ++i) {
        // Byte 3 of each pixel is alpha. It is left out for drawables that store nothing
        // meaningful there.
        if (i % 4 == 3 && !withAlpha)
            continue;
        if (expected.bgra[i] != actual.bgra[i]) {
            // Turns the byte index into a position for the message. In an image 301 wide, byte
            // 1213 belongs to pixel 303, which is (2, 1), and is its byte 1, the green one.
            const std::size_t pixel = i / 4;
            return ::testing::AssertionFailure()
                << "pixel (" << pixel % expected.width << ", " << pixel / expected.width << ") byte " << i % 4 << " is "
                << int { actual.bgra[i] } << ", expected " << int { expected.bgra[i] };
        }
    }
    return ::testing::AssertionSuccess();
}

// Base of the pixel tests: gives each test a second client and a layer with shared memory allowed.
class X11PixelsTest : public X11BridgeTest {
protected:
    void SetUp() override
    {
        m_client = std::make_unique<X11PixelsClient>();
        // The switches live in the process-wide desktop object, so they hold whatever the last
        // test set. They are set here and again in TearDown so that no test depends on the one
        // before it.
        Desktop().Presenter().SetSharedMemoryAllowed(true);
        Desktop().Capture().SetSharedMemoryAllowed(true);
    }
    void TearDown() override
    {
        Desktop().Presenter().SetSharedMemoryAllowed(true);
        Desktop().Capture().SetSharedMemoryAllowed(true);
        // Takes the test's windows off the screen before the next test paints or captures there.
        m_client.reset();
        // The bridge hears on its event thread that a test's compositor went:
        // the next test starts only once it has.
        EXPECT_TRUE(PumpUntil([] { return !Desktop().Presenter().CompositorRunning(); }));
    }

    // Dereferences the instance without a check, so it may be called only while the layer runs on
    // an X desktop.
    static X11Desktop& Desktop() { return *X11Desktop::Instance(); }
    // Everything the layer sent has been processed by the server.
    static void SyncLayer() { X11TestClient::RoundTrip(Desktop().Connection()); }

    // A whole frame of a window larger than one shared segment, presented and
    // read back from the server.
    static constexpr int LargeWidth = 1201;
    // With the width above, a frame takes 1201 x 1003 x 4 = 4,818,412 bytes, which cannot pass
    // through one segment in a single fill.
    static constexpr int LargeHeight = 1003;
    // The target must be a window of depth 24 and at least this size: the comparison expects the
    // pixels unconverted and leaves alpha out. The synchronisation between present and read is
    // needed because the two go over different connections.
    void PresentLargeFrame(const X11Presenter::Target& target, const PixelImage& frame)
    {
        Desktop().Presenter().Present(target, RECT { 0, 0, LargeWidth, LargeHeight }, X11PixelsReaderOf(frame));
        SyncLayer();
        EXPECT_TRUE(X11PixelsEqual(
            X11PixelsShaped(frame, false), m_client->Read(target.window, 0, 0, LargeWidth, LargeHeight), false));
    }

    // Created anew in SetUp for each test and released in TearDown, before the wait for the
    // compositor.
    std::unique_ptr<X11PixelsClient> m_client;
};

// One way for pixels to reach a window: the depth decides whether alpha is kept, the flag whether
// they travel in shared memory or inside requests.
struct X11PresentCase {
    const char* name;
    std::uint8_t depth;
    bool sharedMemory;
};

class X11PixelsPresentTest : public X11PixelsTest, public ::testing::WithParamInterface<X11PresentCase> { };

TEST_P(X11PixelsPresentTest, ReadsBackThePresentedFrameAndBandsChangeOnlyTheirBand)
{
    const X11PresentCase& test = GetParam();
    Desktop().Presenter().SetSharedMemoryAllowed(test.sharedMemory);
    // Allowing shared memory does not make the server support it. Without this check a shared case
    // on such a server would quietly test the plain path a second time.
    ASSERT_EQ(Desktop().Presenter().SharedMemoryInUse(), test.sharedMemory);
    constexpr int width = 301;
    constexpr int height = 203;
    const xcb_window_t window = m_client->CreateWindowOfDepth(40, 30, width, height, test.depth);
    PixelImage frame = X11PixelsPattern(width, height, 1);
    const X11Presenter::Target target { window, test.depth };
    // Several presents in a row reuse the segments without waiting for each.
    for (int i = 0; i < 4; ++i)
        Desktop().Presenter().Present(target, RECT { 0, 0, width, height }, X11PixelsReaderOf(frame));
    // A connection's requests are processed in order, so a completed round trip on the layer's
    // connection means the presents before it are done. Without it the second client's read could
    // overtake them.
    SyncLayer();
    EXPECT_TRUE(X11PixelsEqual(
        X11PixelsShaped(frame, test.depth == 32), m_client->Read(window, 0, 0, width, height), test.depth == 32));

    // New pixels everywhere, but only a band presented: the rest keeps the
    // old frame. The band is large enough to go by shared memory too.
    const RECT band { 17, 50, 281, 130 };
    // Built by hand from the old frame, with the band's rows taken from the new one.
    PixelImage expected = frame;
    const PixelImage next = X11PixelsPattern(width, height, 77);
    for (LONG y = band.top; y < band.bottom; ++y) {
        // The first copied row starts at (50 * 301 + 17) * 4 = 60,268 bytes, and each row copies
        // 264 * 4 = 1,056 bytes. Source and target share the offset because both images have the
        // window's size.
        const std::size_t offset = (static_cast<std::size_t>(y) * width + band.left) * 4;
        std::memcpy(expected.bgra.data() + offset, next.bgra.data() + offset,
            static_cast<std::size_t>(band.right - band.left) * 4);
    }
    // The source now holds new pixels everywhere, so a present that sent anything beyond its band
    // would change pixels that are expected to stay old.
    frame = next;
    Desktop().Presenter().Present(target, band, X11PixelsReaderOf(frame));
    SyncLayer();
    EXPECT_TRUE(X11PixelsEqual(
        X11PixelsShaped(expected, test.depth == 32), m_client->Read(window, 0, 0, width, height), test.depth == 32));
    // The presenter may go on using the reader of a window it knows, and that reader refers to the
    // local frame. Forgetting the window ends this before the frame goes out of scope.
    Desktop().Presenter().Forget(window);
}

TEST_P(X11PixelsPresentTest, BandLargerThanTheSegmentsArrivesWholeAndTheSegmentsStaySmall)
{
    const X11PresentCase& test = GetParam();
    Desktop().Presenter().SetSharedMemoryAllowed(test.sharedMemory);
    ASSERT_EQ(Desktop().Presenter().SharedMemoryInUse(), test.sharedMemory);
    // Larger than both segments together and than a plain piece (4 MiB);
    // the odd width leaves a short last piece.
    constexpr int width = 1201;
    constexpr int height = 1003;
    // Computed in size_t from the first factor on; the result is 4,818,412 bytes.
    constexpr std::size_t bytes = std::size_t { width } * height * 4;
    // Keeps the test honest when the limits change: if a raised segment limit let the frame fit,
    // the build would stop here instead of the test passing without splitting anything. The frame
    // exceeds 4 MiB (4,194,304 bytes) by 624,108 bytes.
    static_assert(bytes > X11Presenter::SharedSegmentCount * X11Presenter::SharedSegmentLimit && bytes > (4u << 20));
    const xcb_window_t window = m_client->CreateWindowOfDepth(0, 0, width, height, test.depth);
    const X11Presenter::Target target { window, test.depth };
    // The second frame reuses every segment the first filled: a segment
    // filled again before the server read it would show the wrong rows.
    const PixelImage first = X11PixelsPattern(width, height, 3);
    // A different seed from the first frame, so rows left over from it are told apart from the
    // rows expected here.
    const PixelImage second = X11PixelsPattern(width, height, 140);
    Desktop().Presenter().Present(target, RECT { 0, 0, width, height }, X11PixelsReaderOf(first));
    Desktop().Presenter().Present(target, RECT { 0, 0, width, height }, X11PixelsReaderOf(second));
    SyncLayer();
    EXPECT_TRUE(X11PixelsEqual(
        X11PixelsShaped(second, test.depth == 32), m_client->Read(window, 0, 0, width, height), test.depth == 32));

    // The bound is in whole pages, since a segment cannot take up part of one. With pages of 4,096
    // bytes, a limit of 5,000 would round to (5,000 + 4,095) / 4,096 = 2 pages, or 8,192 bytes.
    const std::size_t held = Desktop().Presenter().SharedMemoryHeld();
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t segment = (X11Presenter::SharedSegmentLimit + page - 1) / page * page;
    EXPECT_LE(held, X11Presenter::SharedSegmentCount * segment);
    if (test.sharedMemory) {
        // Proves that the shared case really went through segments; for the plain case only the
        // upper bound applies.
        EXPECT_GT(held, 0u);
    }
    Desktop().Presenter().Forget(window);
}

// Once the server has read them, the segments of a large band keep no pages
// while the window idles, and the next large band still arrives whole.
TEST_F(X11PixelsTest, SharedSegmentsGiveTheirPagesBackOnceTheServerReadThem)
{
    // There are no segments to watch without shared memory, and every wait below would end at once
    // and prove nothing.
    if (!Desktop().Presenter().SharedMemoryInUse())
        GTEST_SKIP() << "the server shares no memory with this client";
    const xcb_window_t window = m_client->CreateWindowOfDepth(0, 0, LargeWidth, LargeHeight, 24);
    const X11Presenter::Target target { window, 24 };
    // Two rounds with different pixels: the second one fills segments whose pages were given back
    // in the first, and its read-back shows that they work again.
    for (const std::uint8_t seed : { std::uint8_t { 5 }, std::uint8_t { 77 } }) {
        PresentLargeFrame(target, X11PixelsPattern(LargeWidth, LargeHeight, seed));
        EXPECT_GT(Desktop().Presenter().SharedMemoryHeld(), 0u);
        // The pages go back some time after the present, without a call from here, so the test
        // polls. The 20 seconds are a bound for slow machines; the loop ends as soon as nothing is
        // resident.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Desktop().Presenter().SharedMemoryResident() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Repeats the loop's condition, because the loop may also have ended at the deadline.
        EXPECT_EQ(Desktop().Presenter().SharedMemoryResident(), 0u);
    }
    Desktop().Presenter().Forget(window);
}

// Frames that follow each other (a key typed into a tall note every few
// tenths of a second) find the segments' pages still there: they go back only
// once the window has idled for the discard delay.
TEST_F(X11PixelsTest, SharedSegmentsKeepTheirPagesBetweenFramesThatFollowClosely)
{
    if (!Desktop().Presenter().SharedMemoryInUse())
        GTEST_SKIP() << "the server shares no memory with this client";
    const xcb_window_t window = m_client->CreateWindowOfDepth(0, 0, LargeWidth, LargeHeight, 24);
    const X11Presenter::Target target { window, 24 };
    // Taken before the present, so the time measured below is at least as long as the window has
    // been idle.
    const auto presented = std::chrono::steady_clock::now();
    PresentLargeFrame(target, X11PixelsPattern(LargeWidth, LargeHeight, 9));
    // Long enough for the server's completions to reach the layer.
    std::this_thread::sleep_for(X11Presenter::SharedDiscardDelay / 4);
    // The resident size is read before the clock. If the clock then still shows less than the
    // delay, the reading was certainly made within it. On a machine too slow for that, nothing is
    // asserted, instead of failing for lack of time.
    const std::size_t resident = Desktop().Presenter().SharedMemoryResident();
    if (std::chrono::steady_clock::now() - presented < X11Presenter::SharedDiscardDelay) {
        EXPECT_GT(resident, 0u) << "the next frame would fault on every page again";
    }
    Desktop().Presenter().Forget(window);
}

// Both depths with both transports. The case name becomes the end of the test's name.
INSTANTIATE_TEST_SUITE_P(X11Pixels, X11PixelsPresentTest,
    ::testing::Values(X11PresentCase { "OpaqueShared", 24, true }, X11PresentCase { "OpaquePlain", 24, false },
        X11PresentCase { "LayeredShared", 32, true }, X11PresentCase { "LayeredPlain", 32, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one layered window through its life: shaped from a whole frame, reshaped by a band,
// unshaped under a compositor, and shaped again afterwards.
TEST_F(X11PixelsTest, LayeredWindowIsShapedToItsVisiblePixelsUntilACompositorRuns)
{
    ASSERT_FALSE(Desktop().Presenter().CompositorRunning());
    constexpr int width = 120;
    constexpr int height = 90;
    const xcb_window_t window = m_client->CreateWindowOfDepth(300, 200, width, height, 32);
    // A disc with a hole, so rows have one, two or no runs.
    PixelImage frame { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0) };
    // Sets alpha in a ring around (cx, cy) and leaves the colours alone. It writes to whatever
    // `frame` holds at the moment of the call, which the swaps further down make use of.
    const auto paint = [&](int cx, int cy, int outer, int inner, std::uint8_t alpha) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Compares squared distances, so no root is needed. The outer radius is excluded
                // and the inner one included. With centre (50, 45) and radii 40 and 15, row 45 has
                // two runs, columns 11 to 35 and 65 to 89; row 10 has one, 31 to 69; row 0 has
                // none.
                const int distance = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (distance < outer * outer && distance >= inner * inner)
                    frame.bgra[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = alpha;
            }
        }
    };
    // Alpha 1 is the faintest visible value: a pixel counts as part of the shape as soon as its
    // alpha is not 0.
    paint(50, 45, 40, 15, 1);
    // Works out the expected shape from the frame as it is when called, so it follows each
    // repaint.
    const auto coverageOf = [&] {
        std::vector<bool> visible(static_cast<std::size_t>(width) * height);
        for (std::size_t i = 0; i < visible.size(); ++i)
            visible[i] = frame.bgra[i * 4 + 3] != 0;
        return visible;
    };
    const X11Presenter::Target target { window, 32 };
    Desktop().Presenter().Present(target, RECT { 0, 0, width, height }, X11PixelsReaderOf(frame));
    SyncLayer();
    EXPECT_EQ(m_client->BoundingCoverage(window, width, height), coverageOf());

    // A band's new pixels reshape that band only.
    paint(100, 20, 12, 0, 200);
    // Inner radius 0 makes a full disc, and alpha 0 erases the old ring from the frame. Only the
    // band is presented, though. Pixel (86, 33) lies in the band and must vanish; its neighbour
    // (85, 33) lies outside and must stay visible, although the frame no longer has it.
    paint(50, 45, 40, 0, 0);
    Desktop().Presenter().Present(target, RECT { 86, 6, 114, 34 }, X11PixelsReaderOf(frame));
    SyncLayer();
    // Right inside the band only; the loop below replaces the rest with the old ring.
    std::vector<bool> expected = coverageOf();
    // Outside the band the disc's old pixels still show.
    PixelImage old { width, height, std::vector<std::uint8_t>(frame.bgra.size(), 0) };
    // paint() draws into `frame`, so the blank image takes its place for a moment and the new
    // pixels wait in `old`.
    std::swap(old, frame);
    paint(50, 45, 40, 15, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!(x >= 86 && x < 114 && y >= 6 && y < 34))
                expected[static_cast<std::size_t>(y) * width + x]
                    = frame.bgra[(static_cast<std::size_t>(y) * width + x) * 4 + 3] != 0;
    // Puts the new pixels back. The reader given to the presenter refers to `frame`, and the
    // reshape after the compositor's leaving has to find them there.
    std::swap(old, frame);
    EXPECT_EQ(m_client->BoundingCoverage(window, width, height), expected);

    // A compositing manager arrives: alpha shows, the shape goes; it leaves: the shape returns.
    X11PixelsClient compositor;
    // Owning the compositor selection is what the layer watches for; this client does no blending
    // at all. The news arrives as an event, hence the polling wait.
    compositor.OwnCompositorSelection();
    EXPECT_TRUE(PumpUntil([&] { return !m_client->BoundingShaped(window); }));
    EXPECT_TRUE(Desktop().Presenter().CompositorRunning());
    compositor.DropCompositorSelection();
    EXPECT_TRUE(PumpUntil([&] { return m_client->BoundingShaped(window); }));
    EXPECT_FALSE(Desktop().Presenter().CompositorRunning());
    // The shape is made anew from the whole current frame, not from the band history. The rest of
    // the old ring, kept until now outside the band, is therefore gone, and the plain coverage is
    // expected instead of `expected`.
    EXPECT_EQ(m_client->BoundingCoverage(window, width, height), coverageOf());
    Desktop().Presenter().Forget(window);
}

// Covers the two forms in which a layered window's pixels are sent. Alpha is compared too, since a
// window of depth 32 stores it.
TEST_F(X11PixelsTest, TranslucentPixelsGoInTheirOwnColoursWhileShapedAndPremultipliedWhileBlended)
{
    ASSERT_FALSE(Desktop().Presenter().CompositorRunning());
    constexpr int width = 64;
    constexpr int height = 40;
    const xcb_window_t window = m_client->CreateWindowOfDepth(500, 120, width, height, 32);
    PixelImage frame = X11PixelsPattern(width, height, 9);
    const X11Presenter::Target target { window, 32 };
    Desktop().Presenter().Present(target, RECT { 0, 0, width, height }, X11PixelsReaderOf(frame));
    SyncLayer();
    EXPECT_TRUE(X11PixelsEqual(X11PixelsShaped(frame), m_client->Read(window, 0, 0, width, height), true));

    // The window's pixels follow the compositing manager's coming and going,
    // though nothing presents meanwhile.
    X11PixelsClient compositor;
    compositor.OwnCompositorSelection();
    // Each attempt synchronises first, because the layer resends the pixels by itself at some
    // point after the event. The text after << is made only when the wait has failed, from a new
    // read that shows the last state.
    EXPECT_TRUE(PumpUntil([&] {
        SyncLayer();
        return X11PixelsEqual(frame, m_client->Read(window, 0, 0, width, height), true);
    })) << X11PixelsEqual(frame, m_client->Read(window, 0, 0, width, height), true).message();
    compositor.DropCompositorSelection();
    EXPECT_TRUE(PumpUntil([&] {
        SyncLayer();
        return X11PixelsEqual(X11PixelsShaped(frame), m_client->Read(window, 0, 0, width, height), true);
    })) << X11PixelsEqual(X11PixelsShaped(frame), m_client->Read(window, 0, 0, width, height), true).message();
    Desktop().Presenter().Forget(window);
}

// Waits (bounded) for `done`; a present that takes its order from the pixels
// it read makes the other side wait, so the bound then ends the wait.
bool X11PixelsWaitAtMost(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    // Uses the steady clock, so a change of the system time neither cuts the wait short nor
    // stretches it.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asks once more after the loop, so that a condition met during the last sleep still counts.
    // Callers may ignore the result where the bound itself is an accepted outcome.
    return done();
}

// Holds one present still between reading its pixels and sending them, and starts a second one in
// that gap. If presents are ordered by their reading, the second has to wait until the first is
// through, and the newer pixels land last.
TEST_F(X11PixelsTest, PresentsReachTheServerInTheOrderTheyReadTheirPixels)
{
    // An exposure's resend (on the event thread) has copied the pixels when a
    // newer present reads and sends its own: the older copy must not land last.
    constexpr int width = 200;
    constexpr int height = 150;
    const xcb_window_t window = m_client->CreateWindowOfDepth(500, 400, width, height, 24);
    const X11Presenter::Target target { window, 24 };
    const PixelImage older = X11PixelsPattern(width, height, 5);
    const PixelImage newer = X11PixelsPattern(width, height, 99);
    // The two flags order the threads: the first lets the newer present start once the older
    // pixels are copied, the second lets the older one go on once the newer is sent.
    std::atomic<bool> olderCopied { false };
    std::atomic<bool> newerSent { false };
    std::thread late([&] {
        int reads = 0;
        Desktop().Presenter().Present(target, RECT { 0, 0, width, height },
            [&](const std::function<void(const X11PixelView&)>& visit) {
                // The visit comes before the wait, so the older pixels are already taken when the
                // thread stops.
                visit({ older.bgra.data(), static_cast<std::size_t>(width) * 4, width, height });
                // The first read measures the band; the next one copies.
                if (++reads >= 2) {
                    olderCopied = true;
                    // Where presents are ordered, the other side cannot finish while this one
                    // waits, and the flag stays false until the 2 seconds are over. The bound is
                    // thus the normal way out and not an error. Where they are not ordered, the
                    // flag arrives early and the older pixels would overwrite the newer ones.
                    X11PixelsWaitAtMost([&] { return newerSent.load(); }, std::chrono::seconds(2));
                }
                return true;
            });
    });
    ASSERT_TRUE(X11PixelsWaitAtMost([&] { return olderCopied.load(); }, std::chrono::seconds(10)));
    Desktop().Presenter().Present(target, RECT { 0, 0, width, height }, X11PixelsReaderOf(newer));
    // Set after Present has returned, so the newer pixels have been handed over by then.
    newerSent = true;
    // Both presents must be finished before the synchronisation, or the read could come before the
    // older one lands.
    late.join();
    SyncLayer();
    EXPECT_TRUE(X11PixelsEqual(newer, m_client->Read(window, 0, 0, width, height), false));
}

// Stops a present in the middle of shaping a window, lets a compositor arrive at that moment, and
// checks that the shape does not remain. The compositor's arrival and the present both change the
// shape, from different threads.
TEST_F(X11PixelsTest, ShapeDecidedBeforeACompositorArrivesDoesNotOutliveIt)
{
    ASSERT_FALSE(Desktop().Presenter().CompositorRunning());
    constexpr int width = 100;
    constexpr int height = 80;
    const xcb_window_t window = m_client->CreateWindowOfDepth(640, 120, width, height, 32);
    PixelImage frame { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0) };
    // One opaque block, columns 10 to 49 and rows 10 to 39, in an otherwise transparent frame. The
    // window therefore gets a shape that differs from its full rectangle.
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 50; ++x)
            frame.bgra[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = 0xFF;
    const X11Presenter::Target target { window, 32 };
    Desktop().Presenter().Present(target, RECT { 0, 0, width, height }, X11PixelsReaderOf(frame));
    SyncLayer();
    // Without a shape at the start, the final check for no shape would pass without testing
    // anything.
    ASSERT_TRUE(m_client->BoundingShaped(window));

    // A present has found no compositor and is shaping the window when one
    // arrives and unshapes every window.
    X11PixelsClient compositor;
    std::atomic<bool> shaping { false };
    std::atomic<bool> compositorArrived { false };
    // The presenter keeps the reader for later reshapes: what it counts with
    // outlives the thread.
    std::atomic<int> reads { 0 };
    std::thread present([&] {
        // The band lies outside the opaque block and holds only transparent pixels; what matters
        // is that presenting it makes the presenter work on the shape.
        Desktop().Presenter().Present(target, RECT { 60, 50, 90, 70 },
            [&](const std::function<void(const X11PixelView&)>& visit) {
                visit({ frame.bgra.data(), static_cast<std::size_t>(width) * 4, width, height });
                // The second read is the shape's.
                if (++reads == 2) {
                    // The main thread waits for this flag, so the compositor comes after the
                    // present has decided to shape and before it has finished.
                    shaping = true;
                    X11PixelsWaitAtMost([&] { return compositorArrived.load(); }, std::chrono::seconds(2));
                }
                return true;
            });
    });
    ASSERT_TRUE(X11PixelsWaitAtMost([&] { return shaping.load(); }, std::chrono::seconds(10)));
    compositor.OwnCompositorSelection();
    // The result is ignored on purpose. If the present keeps the unshaping out while it runs, this
    // ends after 2 seconds; if it does not, the window loses its shape early and the late shape
    // would be put on top. Both ways lead to the check after the join.
    X11PixelsWaitAtMost(
        [&] { return Desktop().Presenter().CompositorRunning() && !m_client->BoundingShaped(window); },
        std::chrono::seconds(2));
    compositorArrived = true;
    present.join();
    // Polls, since the unshaping may have had to wait for the present and then still has to reach
    // the server.
    EXPECT_TRUE(PumpUntil([&] {
        SyncLayer();
        return !m_client->BoundingShaped(window);
    })) << "a shape made for no compositor stayed under one";
    // Forgotten before the compositor leaves: its leaving reshapes every
    // layered window from the event thread, through a reader of this frame.
    Desktop().Presenter().Forget(window);
    // Gives up the selection of screen 0 by hand once the window is forgotten. The wait below then
    // leaves the layer without a compositor before the frame and the reader's counters go out of
    // scope.
    xcb_set_selection_owner(compositor.Connection(), XCB_NONE, compositor.Atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    compositor.Sync();
    EXPECT_TRUE(PumpUntil([] { return !Desktop().Presenter().CompositorRunning(); }));
}

// The layer's own windows, presenting as the window backend does: StretchDIBits
// of the whole frame, then of a band of rows as its own top-down bitmap.
struct X11LayerPresentCase {
    const char* name;
    // The style decides the depth to expect: a layered window has to get an X window of depth 32,
    // an ordinary one of depth 24.
    DWORD exStyle;
    std::uint8_t depth;
};

// Adds windows made through the Win32 calls of the layer, while the base fixture's client still
// does the reading.
class X11PixelsLayerFixture : public X11PixelsTest {
protected:
    static void SetUpTestSuite()
    {
        // Hides the base class's static function of the same name, so it has to be called
        // explicitly, and first, since registering a class already uses the layer.
        X11PixelsTest::SetUpTestSuite();
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = u"X11PixelsTest";
        // The result is not checked. Several suites derive from this fixture and each runs this
        // function, so the class may already be registered.
        RegisterClassW(&windowClass);
    }
    // The window goes while the second client still exists; the base TearDown releases that client
    // and waits for the compositor.
    void TearDown() override
    {
        if (m_window != nullptr)
            DestroyWindow(m_window);
        X11PixelsTest::TearDown();
    }

    // Presents rows `top` to `top + rows - 1` of the frame at their own place in the window. The
    // band is described as a bitmap of its own, so its source coordinates start at 0 while the
    // data pointer is moved. For top 40 and a width of 160 the data starts 40 * 160 * 4 = 25,600
    // bytes into the frame.
    static bool Blit(HWND window, const PixelImage& frame, int top, int rows)
    {
        BITMAPINFO info {};
        // The negative height marks the rows as top-down, like the frame's; a positive one would
        // show the picture upside down. The image size may be 0 for uncompressed pixels.
        info.bmiHeader = { sizeof(BITMAPINFOHEADER), frame.width, -rows, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
        HDC dc = GetDC(window);
        const int result = StretchDIBits(dc, 0, top, frame.width, rows, 0, 0, frame.width, rows,
            frame.bgra.data() + static_cast<std::size_t>(top) * frame.width * 4, &info, DIB_RGB_COLORS, SRCCOPY);
        ReleaseDC(window, dc);
        // StretchDIBits returns the number of rows copied, and 0 when it fails.
        return result > 0;
    }

    HWND m_window = nullptr;
};

class X11PixelsLayerTest : public X11PixelsLayerFixture, public ::testing::WithParamInterface<X11LayerPresentCase> { };

TEST_P(X11PixelsLayerTest, WindowShowsWhatItPresentedAndGetsItBackWhenUncovered)
{
    const X11LayerPresentCase& test = GetParam();
    constexpr int width = 160;
    constexpr int height = 120;
    m_window = CreateWindowExW(test.exStyle, u"X11PixelsTest", u"", WS_POPUP | WS_VISIBLE, 700, 300, width, height,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
    const std::optional<Win32Compat::Internal::X11Windows::Record> record = Desktop().Windows().Find(m_window);
    ASSERT_TRUE(record.has_value());
    // The read-backs below depend on the depth: only with 32 bits is alpha kept and compared.
    ASSERT_EQ(record->depth, test.depth);
    const xcb_window_t window = record->xWindow;

    PixelImage frame = X11PixelsPattern(width, height, 11);
    ASSERT_TRUE(Blit(m_window, frame, 0, height));
    SyncLayer();
    // Captures the frame by reference, so it also describes the window after the band has been
    // copied into the frame.
    const auto kept = [&] { return X11PixelsShaped(frame, test.depth == 32); };
    EXPECT_TRUE(X11PixelsEqual(kept(), m_client->Read(window, 0, 0, width, height), test.depth == 32));

    PixelImage next = X11PixelsPattern(width, height, 23);
    // Presents 16 rows of the next picture, rows 40 to 55. The loop below does the same to the
    // frame, which then says what the whole window should show.
    ASSERT_TRUE(Blit(m_window, next, 40, 16));
    for (int y = 40; y < 56; ++y)
        std::memcpy(frame.bgra.data() + static_cast<std::size_t>(y) * width * 4,
            next.bgra.data() + static_cast<std::size_t>(y) * width * 4, static_cast<std::size_t>(width) * 4);
    SyncLayer();
    EXPECT_TRUE(X11PixelsEqual(kept(), m_client->Read(window, 0, 0, width, height), test.depth == 32));

    // Another client's window covers it and goes: the server asks for the
    // pixels again, and the layer still has them.
    const xcb_window_t cover = m_client->CreateWindowOfDepth(650, 250, 300, 250, 24);
    // The cover spans 650 to 950 and 250 to 500, so it hides the whole window at 700 to 860 and
    // 300 to 420. Its other pattern makes sure that leftovers of it would be noticed.
    m_client->Fill(cover, 24, X11PixelsPattern(300, 250, 200));
    xcb_destroy_window(m_client->Connection(), cover);
    m_client->Sync();
    // The repaint is the layer's answer to an event, so it is pumped and polled for. Nothing is
    // presented here: the pixels must come from what the layer has kept.
    EXPECT_TRUE(PumpUntil([&] {
        SyncLayer();
        return X11PixelsEqual(kept(), m_client->Read(window, 0, 0, width, height), test.depth == 32);
    }));
}

TEST_F(X11PixelsLayerFixture, WindowThatBecomesLayeredShowsItsKeptPixelsShapedOnItsNewXWindow)
{
    ASSERT_FALSE(Desktop().Presenter().CompositorRunning());
    constexpr int width = 90;
    constexpr int height = 60;
    m_window = CreateWindowExW(
        0, u"X11PixelsTest", u"", WS_POPUP | WS_VISIBLE, 900, 500, width, height, nullptr, nullptr, nullptr, nullptr);
    // The left half is transparent.
    PixelImage frame = X11PixelsPattern(width, height, 41);
    // Clears all four bytes in columns 0 to 44. The pattern itself has no transparent pixel, so
    // columns 45 to 89 are exactly the part that should show.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            std::memset(frame.bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4, 0, 4);
    ASSERT_TRUE(Blit(m_window, frame, 0, height));
    // Remembered to prove the exchange: an X window's depth is fixed when it is created, so going
    // from 24 to 32 bits takes a new window.
    const xcb_window_t opaque = X11TestClient::XWindowOf(m_window);

    SetWindowLongW(m_window, GWL_EXSTYLE, WS_EX_LAYERED);
    // Changes neither place, size nor order; SWP_FRAMECHANGED asks for the new style to be
    // applied. No pixels are presented after this, so the new X window has to be filled from those
    // kept of the old one.
    SetWindowPos(m_window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    const std::optional<Win32Compat::Internal::X11Windows::Record> record = Desktop().Windows().Find(m_window);
    ASSERT_TRUE(record.has_value());
    ASSERT_NE(record->xWindow, opaque);
    ASSERT_EQ(record->depth, 32);
    std::vector<bool> visible(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < visible.size(); ++i)
        visible[i] = frame.bgra[i * 4 + 3] != 0;
    // Shape and pixels are checked in one condition, as they may arrive one after the other. The
    // record found after the change supplies the new window.
    EXPECT_TRUE(PumpUntil([&] {
        SyncLayer();
        return m_client->BoundingCoverage(record->xWindow, width, height) == visible
            && X11PixelsEqual(X11PixelsShaped(frame), m_client->Read(record->xWindow, 0, 0, width, height), true);
    }));
}

INSTANTIATE_TEST_SUITE_P(X11Pixels, X11PixelsLayerTest,
    ::testing::Values(X11LayerPresentCase { "Opaque", 0, 24 }, X11LayerPresentCase { "Layered", WS_EX_LAYERED, 32 }),
    [](const auto& info) { return std::string(info.param.name); });

// The pattern with every pixel opaque, so that what shows does not depend on
// whether and how the server blends.
PixelImage X11PixelsOpaque(PixelImage image)
{
    // Starts at the first alpha byte and steps from pixel to pixel. The colours stay, although
    // they were made for a smaller alpha.
    for (std::size_t i = 3; i < image.bgra.size(); i += 4)
        image.bgra[i] = 0xFF;
    return image;
}

// Windows that draw no frame of their own: the X window is the client area,
// placed where the layer placed it; the window rectangle stays as Windows
// gives it.
struct X11FramelessCase {
    // The styles differ in how much frame Windows would reckon around the client area, from none
    // to a caption with borders.
    const char* name;
    DWORD style;
    DWORD exStyle;
};

class X11PixelsFramelessTest : public X11PixelsLayerFixture, public ::testing::WithParamInterface<X11FramelessCase> { };

TEST_P(X11PixelsFramelessTest, XWindowIsTheClientAreaAndShowsOnlyWhatItPresented)
{
    const X11FramelessCase& test = GetParam();
    constexpr int width = 360;
    constexpr int height = 48;
    const POINT at { 780, 12 };
    RECT outer { 0, 0, width, height };
    // Turns the client area into the window rectangle for this style; left and top become 0 or
    // negative. Were the result { -8, -31, 368, 56 }, the window would be created at 780 - 8 = 772
    // with a width of 376, and its client area would again begin at 780.
    ASSERT_TRUE(AdjustWindowRectEx(&outer, test.style, FALSE, test.exStyle));
    m_window = CreateWindowExW(test.exStyle, u"X11PixelsTest", u"", test.style | WS_VISIBLE, at.x + outer.left,
        at.y + outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
    RECT rect {};
    GetWindowRect(m_window, &rect);
    // The program sees the full rectangle with its frame, while the X window checked below has
    // just the client area. The two must not be mixed up.
    EXPECT_EQ(rect.left, at.x + outer.left) << "the layer keeps the window rectangle";
    EXPECT_EQ(rect.bottom, at.y + outer.bottom);
    const xcb_window_t window = X11TestClient::XWindowOf(m_window);
    m_client->Sync();
    const auto attributes = m_client->Inspect(window);
    EXPECT_EQ(attributes.x, at.x);
    EXPECT_EQ(attributes.y, at.y);
    EXPECT_EQ(attributes.width, width);
    EXPECT_EQ(attributes.height, height);

    // What the client area presents fills the X window, with no band of the
    // frame around it.
    const PixelImage frame = X11PixelsOpaque(X11PixelsPattern(width, height, 13));
    ASSERT_TRUE(Blit(m_window, frame, 0, height));
    // Reads the root and not the window, so a frame drawn around it or a wrong position would
    // show. Alpha is left out, as the root's fourth byte is not compared.
    EXPECT_TRUE(PumpUntil([&] {
        SyncLayer();
        return X11PixelsEqual(frame, m_client->Read(m_client->Root(), at.x, at.y, width, height), false);
    }));

    // Moved by another client (a window manager), the client area lands there.
    const std::uint32_t position[] = { 900, 300 };
    // The values follow the mask's order, x before y. The request comes from outside the layer,
    // which learns of the move through an event.
    xcb_configure_window(m_client->Connection(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    m_client->Sync();
    // The client area must be at the new place and the window rectangle must keep its distance to
    // it, so the frame's offsets are added to 900 and 300.
    EXPECT_TRUE(PumpUntil([&] {
        POINT origin {};
        ClientToScreen(m_window, &origin);
        GetWindowRect(m_window, &rect);
        return origin.x == 900 && origin.y == 300 && rect.left == 900 + outer.left && rect.top == 300 + outer.top;
    }));
}

INSTANTIATE_TEST_SUITE_P(X11Pixels, X11PixelsFramelessTest,
    ::testing::Values(X11FramelessCase { "Popup", WS_POPUP, 0 },
        X11FramelessCase { "LayeredPopup", WS_POPUP, WS_EX_LAYERED | WS_EX_TOOLWINDOW },
        X11FramelessCase { "ResizablePopup", WS_POPUP | WS_THICKFRAME, WS_EX_TOOLWINDOW },
        X11FramelessCase { "ToolWindow", WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW },
        X11FramelessCase { "CaptionedTopmost", WS_CAPTION | WS_SYSMENU, WS_EX_TOPMOST | WS_EX_APPWINDOW }),
    [](const auto& info) { return std::string(info.param.name); });

// What the screen shows (the root's pixels) after a layered window presents
// areas that became transparent: with a compositing manager blending, and
// without one shaping.
struct X11ScreenCase {
    // Chooses between blending by a real compositing program and shaping by the layer.
    const char* name;
    bool compositor;
};

class X11PixelsScreenTest : public X11PixelsLayerFixture, public ::testing::WithParamInterface<X11ScreenCase> {
protected:
    void TearDown() override
    {
        // The compositor goes first, and the layer has to notice before the windows are destroyed.
        // The base TearDown waits for the same thing, but by then it is already true.
        if (m_compositor) {
            m_compositor.reset();
            EXPECT_TRUE(PumpUntil([] { return !Desktop().Presenter().CompositorRunning(); }, std::chrono::seconds(10)));
        }
        if (m_below != nullptr)
            DestroyWindow(m_below);
        X11PixelsLayerFixture::TearDown();
    }
    // Empty in the cases without a compositor; that is also how TearDown tells them apart.
    std::optional<ProgramProcess> m_compositor;
    // A window of the layer, which draws itself again when uncovered.
    HWND m_below = nullptr;
};

// Reads the root after each present, so it checks what a user would see: the ink where there is
// some, and the window beneath where there is none or no longer any.
TEST_P(X11PixelsScreenTest, ClearedAndShrunkenAreasShowWhatIsBelow)
{
    const X11ScreenCase& test = GetParam();
    if (test.compositor) {
        m_compositor.emplace("/usr/bin/xcompmgr", std::vector<std::string> {},
            std::vector<std::pair<std::string, std::string>> {});
        // The layer must know of the compositor before the windows appear, otherwise the first
        // frames could still be sent as shaped ones.
        ASSERT_TRUE(PumpUntil([] { return Desktop().Presenter().CompositorRunning(); }, std::chrono::seconds(10)));
    }
    constexpr int width = 160;
    constexpr int height = 100;
    const POINT at { 300, 600 };
    const PixelImage below = X11PixelsOpaque(X11PixelsPattern(width, height, 61));
    m_below = CreateWindowExW(0, u"X11PixelsTest", u"", WS_POPUP | WS_VISIBLE, at.x, at.y, width, height, nullptr,
        nullptr, nullptr, nullptr);
    ASSERT_NE(m_below, nullptr);
    ASSERT_TRUE(Blit(m_below, below, 0, height));
    // Created after the other window and at the same place, so it lies on top and covers it
    // completely.
    m_window = CreateWindowExW(WS_EX_LAYERED, u"X11PixelsTest", u"", WS_POPUP | WS_VISIBLE, at.x, at.y, width,
        height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);

    // Each step presents the rows it changed, as the window backend does.
    struct Step {
        // `ink` is the area that is opaque after the step; `firstRow` and `rows` say what is
        // presented to get there.
        const char* what;
        RECT ink;
        int firstRow;
        int rows;
    };
    // The third step clears rows 30 to 44 and presents just those 15. Rows 45 to 59 still show the
    // second step's ink, so the screen as a whole matches the ink rectangle given. The last step's
    // empty rectangle leaves only the window below.
    const Step steps[] = {
        { "a large shape", { 10, 10, 150, 90 }, 0, height },
        { "a smaller one", { 40, 30, 80, 60 }, 0, height },
        { "a band of it cleared", { 40, 45, 80, 60 }, 30, 15 },
        { "everything cleared", { 0, 0, 0, 0 }, 0, height },
    };
    PixelImage frame { width, height, {} };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Starts each step from a transparent frame, so ink from the step before is gone unless it
        // is drawn again.
        frame.bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
        PixelImage expected = below;
        for (LONG y = step.ink.top; y < step.ink.bottom; ++y) {
            for (LONG x = step.ink.left; x < step.ink.right; ++x) {
                const std::size_t at4 = (static_cast<std::size_t>(y) * width + x) * 4;
                // Opaque ink in the order B, G, R, A. Full alpha looks the same blended and
                // shaped, so one expected picture serves both cases.
                const std::uint8_t ink[] = { 0x20, 0x40, 0xC0, 0xFF };
                std::memcpy(frame.bgra.data() + at4, ink, 4);
                std::memcpy(expected.bgra.data() + at4, ink, 4);
            }
        }
        ASSERT_TRUE(Blit(m_window, frame, step.firstRow, step.rows));
        EXPECT_TRUE(PumpUntil([&] {
            SyncLayer();
            return X11PixelsEqual(expected, m_client->Read(m_client->Root(), at.x, at.y, width, height), false);
        })) << X11PixelsEqual(expected, m_client->Read(m_client->Root(), at.x, at.y, width, height), false).message();
    }
}

// Unlike opaque ink, translucent ink gives different screens in the two cases, so the expected
// value depends on the case.
TEST_P(X11PixelsScreenTest, TranslucentInkShowsItsOwnColourWhenShapedAndBlendsUnderACompositor)
{
    const X11ScreenCase& test = GetParam();
    if (test.compositor) {
        m_compositor.emplace("/usr/bin/xcompmgr", std::vector<std::string> {},
            std::vector<std::pair<std::string, std::string>> {});
        ASSERT_TRUE(PumpUntil([] { return Desktop().Presenter().CompositorRunning(); }, std::chrono::seconds(10)));
    }
    constexpr int width = 120;
    constexpr int height = 60;
    const POINT at { 200, 400 };
    const std::uint8_t below[] = { 0x70, 0x50, 0x30, 0xFF };
    // The lambda is called on the spot, so the image can be const and still be filled in a loop:
    // the same four bytes for each pixel.
    const PixelImage belowFrame { width, height, [&] {
                                     std::vector<std::uint8_t> pixels;
                                     for (int i = 0; i < width * height; ++i)
                                         pixels.insert(pixels.end(), below, below + 4);
                                     return pixels;
                                 }() };
    m_below = CreateWindowExW(0, u"X11PixelsTest", u"", WS_POPUP | WS_VISIBLE, at.x, at.y, width, height, nullptr,
        nullptr, nullptr, nullptr);
    ASSERT_NE(m_below, nullptr);
    ASSERT_TRUE(Blit(m_below, belowFrame, 0, height));
    m_window = CreateWindowExW(WS_EX_LAYERED, u"X11PixelsTest", u"", WS_POPUP | WS_VISIBLE, at.x, at.y, width,
        height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);

    // A highlighter's yellow at about a third, premultiplied, in the top half.
    constexpr int alpha = 88;
    const int straight[] = { 0x20, 0xDC, 0xFF };
    PixelImage frame { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0) };
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = frame.bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            // Premultiplies with rounding. Blue 32 becomes (32 * 88 + 127) / 255 = 11, green 220
            // becomes 76 and red 255 becomes 88.
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = static_cast<std::uint8_t>((straight[channel] * alpha + 127) / 255);
            pixel[3] = alpha;
        }
    }
    ASSERT_TRUE(Blit(m_window, frame, 0, height));
    // Shaped, the ink shows its own colour, opaque; blended, the desktop shows through it.
    const auto expected = [&](int channel) {
        // Blended, blue is 11 + 112 * 167 / 255, about 84.3. Shaped, the layer divides alpha out
        // again: 11 * 255 / 88 rounds to 32, the original blue.
        return test.compositor ? frame.bgra[channel] + below[channel] * (255 - alpha) / 255.0 : straight[channel];
    };
    // Holds the first wrong pixel of the latest attempt that found one. Earlier attempts may leave
    // text here even if a later one succeeds; it is printed only on failure.
    std::string failure;
    EXPECT_TRUE(PumpUntil([&] {
        SyncLayer();
        const PixelImage shown = m_client->Read(m_client->Root(), at.x, at.y, width, height);
        // A failed read has no bytes, so the loops below must not run over it.
        if (shown.bgra.size() != frame.bgra.size())
            return false;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* pixel = shown.bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4;
                for (int channel = 0; channel < 3; ++channel) {
                    // The lower half of the frame is transparent, so the window below has to show
                    // there unchanged.
                    const double want = y < height / 2 ? expected(channel) : below[channel];
                    // Allows a difference of 2, since premultiplying and blending each round, and
                    // the compositor need not round as this formula does.
                    if (std::abs(pixel[channel] - want) > 2) {
                        failure = "(" + std::to_string(x) + ", " + std::to_string(y) + ") byte " + std::to_string(channel)
                            + " is " + std::to_string(pixel[channel]) + ", expected " + std::to_string(want);
                        return false;
                    }
                }
            }
        }
        return true;
    })) << failure;
}

INSTANTIATE_TEST_SUITE_P(X11Pixels, X11PixelsScreenTest,
    ::testing::Values(X11ScreenCase { "WithCompositor", true }, X11ScreenCase { "WithoutCompositor", false }),
    [](const auto& info) { return std::string(info.param.name); });

// WDA_EXCLUDEFROMCAPTURE: left out where a compositing manager redirects the
// windows (their pixmaps are composed without it); without one the root
// holds its pixels, so the affinity is refused, as on Windows without desktop
// composition, and the capture shows the window.
struct X11ExcludedCase {
    // With a compositor the affinity must be accepted and the window left out; without one it must
    // be refused and the window captured.
    const char* name;
    bool compositor;
};

class X11PixelsExcludedCaseTest : public X11PixelsLayerFixture, public ::testing::WithParamInterface<X11ExcludedCase> {
protected:
    void TearDown() override
    {
        // Destroys the second window before the inherited TearDown takes care of the first.
        if (m_other != nullptr)
            DestroyWindow(m_other);
        X11PixelsLayerFixture::TearDown();
    }
    HWND m_other = nullptr;
};

TEST_P(X11PixelsExcludedCaseTest, ExcludedWindowIsLeftOutOnlyWhereACompositorRedirects)
{
    const X11ExcludedCase& test = GetParam();
    // A local object, so its connection closes when the test body ends, which is before TearDown
    // waits for the compositor to be gone.
    X11PixelsClient compositor;
    if (test.compositor) {
        compositor.OwnCompositorSelection();
        // The Composite extension expects a client to state its version before other requests. The
        // reply's content is not needed, but it has to be freed.
        std::free(xcb_composite_query_version_reply(
            compositor.Connection(), xcb_composite_query_version(compositor.Connection(), 0, 4), nullptr));
        // With manual redirection the server keeps the windows in pixmaps and no longer draws them
        // into the root. This client does not paint them there either, so the capture can get the
        // pixels only from the pixmaps.
        xcb_composite_redirect_subwindows(compositor.Connection(), compositor.Root(), XCB_COMPOSITE_REDIRECT_MANUAL);
        compositor.Sync();
        ASSERT_TRUE(PumpUntil([] { return Desktop().Presenter().CompositorRunning(); }));
    }
    // The windows overlap from 260 to 320 and from 240 to 300. There it shows whether leaving out
    // the upper window uncovers the lower one or leaves a gap.
    const RECT below { 200, 200, 320, 300 };
    const RECT above { 260, 240, 380, 340 };
    m_other = CreateWindowExW(0, u"X11PixelsTest", u"", WS_POPUP | WS_VISIBLE, below.left, below.top, 120, 100, nullptr,
        nullptr, nullptr, nullptr);
    m_window = CreateWindowExW(0, u"X11PixelsTest", u"", WS_POPUP | WS_VISIBLE, above.left, above.top, 120, 100,
        nullptr, nullptr, nullptr, nullptr);
    // Clears the error, so that the value checked below can come only from the call that follows.
    SetLastError(0);
    ASSERT_EQ(SetWindowDisplayAffinity(m_window, WDA_EXCLUDEFROMCAPTURE) != FALSE, test.compositor);
    if (!test.compositor) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
        // Taking no affinity is never refused.
        EXPECT_TRUE(SetWindowDisplayAffinity(m_window, WDA_NONE));
    }
    const PixelImage belowPixels = X11PixelsPattern(120, 100, 31);
    const PixelImage abovePixels = X11PixelsPattern(120, 100, 97);
    ASSERT_TRUE(Win32Compat::Testing::SetWindowPixels(m_other, belowPixels));
    ASSERT_TRUE(Win32Compat::Testing::SetWindowPixels(m_window, abovePixels));
    SyncLayer();

    const RECT area { 200, 200, 380, 340 };
    const std::optional<PixelImage> screen = Win32Compat::Internal::DesktopBridge::ReadScreen(area);
    ASSERT_TRUE(screen.has_value());
    // Packs a pixel as B, G, R from the lowest byte up and sets alpha to full, because a screen
    // has no transparency and the patterns' own alpha must not count.
    const auto pixelAt = [](const PixelImage& image, int x, int y) {
        const std::uint8_t* pixel = image.bgra.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
        return std::uint32_t { pixel[0] } | std::uint32_t { pixel[1] } << 8 | std::uint32_t { pixel[2] } << 16
            | 0xFF000000u;
    };
    const auto inside = [](const RECT& rect, int x, int y) {
        return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
    };
    int wrong = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            std::uint32_t expected = 0;
            // At (270, 250) both windows are present. Without a compositor the upper one's pixel
            // (10, 10) is expected, with one the lower one's pixel (70, 50).
            if (inside(above, x, y) && !test.compositor)
                expected = pixelAt(abovePixels, x - above.left, y - above.top);
            else if (inside(below, x, y))
                expected = pixelAt(belowPixels, x - below.left, y - below.top);
            else if (test.compositor)
                expected = 0xFF000000u;
            else
                continue;
            wrong += pixelAt(*screen, x - area.left, y - area.top) != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(X11Pixels, X11PixelsExcludedCaseTest,
    ::testing::Values(X11ExcludedCase { "WithCompositor", true }, X11ExcludedCase { "WithoutCompositor", false }),
    [](const auto& info) { return std::string(info.param.name); });

struct X11CaptureCase {
    // The area may reach beyond the screen; the flag chooses the transport, as in the present
    // cases.
    const char* name;
    RECT area;
    bool sharedMemory;
};

class X11PixelsCaptureTest : public X11PixelsTest, public ::testing::WithParamInterface<X11CaptureCase> { };

TEST_P(X11PixelsCaptureTest, ReadScreenReturnsWhatTheServerShows)
{
    const X11CaptureCase& test = GetParam();
    Desktop().Capture().SetSharedMemoryAllowed(test.sharedMemory);
    ASSERT_EQ(Desktop().Capture().SharedMemoryInUse(), test.sharedMemory);
    // One window in the top left and one in the bottom right corner of a 1920 x 1080 screen, so
    // the cases that cross an edge also have known pixels in view.
    const xcb_window_t first = m_client->CreateWindowOfDepth(0, 0, 200, 150, 24);
    m_client->Fill(first, 24, X11PixelsPattern(200, 150, 5));
    const xcb_window_t second = m_client->CreateWindowOfDepth(1820, 1000, 100, 80, 24);
    m_client->Fill(second, 24, X11PixelsPattern(100, 80, 9));

    const std::optional<PixelImage> screen = Win32Compat::Internal::DesktopBridge::ReadScreen(test.area);
    ASSERT_TRUE(screen.has_value());
    const int width = test.area.right - test.area.left;
    const int height = test.area.bottom - test.area.top;
    ASSERT_EQ(screen->width, width);
    ASSERT_EQ(screen->height, height);
    // What the server shows, opaque; off the screen black.
    PixelImage expected { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0) };
    // The server refuses to read beyond the root, so the reference is read from the part on the
    // screen only. For the area from (-30, -20) to (150, 100) that is 150 x 100 pixels, placed at
    // column 30 and row 20 of the result, starting at byte (20 * 180 + 30) * 4 = 14,520.
    const LONG left = std::max<LONG>(test.area.left, 0);
    const LONG top = std::max<LONG>(test.area.top, 0);
    const LONG right = std::min<LONG>(test.area.right, 1920);
    const LONG bottom = std::min<LONG>(test.area.bottom, 1080);
    const PixelImage shown = m_client->Read(m_client->Root(), left, top, right - left, bottom - top);
    for (LONG y = top; y < bottom; ++y)
        std::memcpy(
            expected.bgra.data() + (static_cast<std::size_t>(y - test.area.top) * width + (left - test.area.left)) * 4,
            shown.bgra.data() + static_cast<std::size_t>(y - top) * (right - left) * 4,
            static_cast<std::size_t>(right - left) * 4);
    // Sets alpha everywhere, which also turns the zeros outside the screen into opaque black.
    for (std::size_t i = 3; i < expected.bgra.size(); i += 4)
        expected.bgra[i] = 0xFF;
    EXPECT_TRUE(X11PixelsEqual(expected, *screen, true));
    // A whole screen is read through a segment much smaller than it.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // One segment, rounded up to whole pages, is the most that may be held. In the plain cases
    // holding none satisfies this as well.
    EXPECT_LE(Desktop().Capture().SharedMemoryHeld(),
        (Win32Compat::Internal::X11ScreenCapture::SharedSegmentLimit + page - 1) / page * page);
}

INSTANTIATE_TEST_SUITE_P(X11Pixels, X11PixelsCaptureTest,
    ::testing::Values(X11CaptureCase { "WholeScreenShared", { 0, 0, 1920, 1080 }, true },
        X11CaptureCase { "WholeScreenPlain", { 0, 0, 1920, 1080 }, false },
        X11CaptureCase { "AcrossTheBottomRightEdgeShared", { 1800, 990, 1990, 1100 }, true },
        X11CaptureCase { "AcrossTheTopLeftEdgePlain", { -30, -20, 150, 100 }, false }),
    [](const auto& info) { return std::string(info.param.name); });

// The usual way for a Windows program to take a picture of the screen: a BitBlt from the screen DC
// into a section selected into a memory DC.
TEST_F(X11PixelsTest, ScreenDcCopiesWhatTheServerShows)
{
    const xcb_window_t window = m_client->CreateWindowOfDepth(500, 400, 64, 48, 24);
    const PixelImage pattern = X11PixelsPattern(64, 48, 3);
    m_client->Fill(window, 24, pattern);

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    // The negative height makes the section top-down, so its bytes can be compared with the
    // pattern directly.
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), 64, -48, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    EXPECT_TRUE(BitBlt(memory, 0, 0, 64, 48, screen, 500, 400, SRCCOPY | CAPTUREBLT));
    // Copies the section's 64 * 48 * 4 = 12,288 bytes out, since the pointer is valid only until
    // the bitmap is deleted.
    PixelImage copied { 64, 48,
        std::vector<std::uint8_t>(
            static_cast<const std::uint8_t*>(bits), static_cast<const std::uint8_t*>(bits) + 64 * 48 * 4) };
    EXPECT_TRUE(X11PixelsEqual(pattern, copied, false));
    // A bitmap must not be selected into a DC when it is deleted, so the old one goes back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// A section made for screen copies may take a freed one's memory as it is:
// the server's copy writes all of it in place, or the part it does not
// write holds zeros.
TEST_F(X11PixelsTest, ASectionForScreenCopiesShowsTheServersPixelsOrZeros)
{
    constexpr int width = 640;
    constexpr int height = 480;
    constexpr std::size_t size = std::size_t { width } * height * 4;
    const xcb_window_t window = m_client->CreateWindowOfDepth(100, 100, width, height, 24);
    m_client->Fill(window, 24, X11PixelsPattern(width, height, 29));
    const PixelImage shown = m_client->Read(m_client->Root(), 100, 100, width, height);
    ASSERT_EQ(shown.bgra.size(), size);
    // Starts without memory left from other tests, so the block that can be handed on is the one
    // this test itself frees.
    Win32Compat::Internal::ReleaseKeptPixelBlocks();
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    const BITMAPINFO info { { sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0 }, {} };
    // The scope object lives through the call and ends with the lambda, so it covers just this one
    // section. The bits pointer is passed by reference and set by the call.
    const auto makeSection = [&](void*& bits) {
        Win32Compat::SectionsForScreenCopies scope;
        return CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    };
    struct Case {
        const char* name;
        // Rows from the top the copy writes.
        int copiedRows;
    };
    // The first copy writes the whole section; the second leaves rows 240 to 479 unwritten, and
    // these must read as zeros.
    const Case cases[] = { { "covering it", height }, { "its top half", height / 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* bits = nullptr;
        HBITMAP earlier = makeSection(bits);
        ASSERT_NE(earlier, nullptr);
        HGDIOBJ previous = SelectObject(memory, earlier);
        EXPECT_TRUE(BitBlt(memory, 0, 0, width, height, screen, 100, 100, SRCCOPY));
        // Fills the first section with a recognisable byte before it is freed. If its memory is
        // taken over without being cleared where needed, this value appears in the next section.
        std::memset(bits, 0xA5, size);
        SelectObject(memory, previous);
        DeleteObject(earlier);

        HBITMAP bitmap = makeSection(bits);
        ASSERT_NE(bitmap, nullptr);
        previous = SelectObject(memory, bitmap);
        EXPECT_TRUE(BitBlt(memory, 0, 0, width, c.copiedRows, screen, 100, 100, SRCCOPY));
        int wrong = 0;
        for (std::size_t i = 0; i < size / 4; ++i) {
            // Zero in all four bytes, alpha included, is right for the rows the copy leaves out.
            // With half the rows copied, i = 153,600 is the first such pixel, because 153,600 /
            // 640 = 240.
            std::uint32_t expected = 0;
            if (static_cast<int>(i / width) < c.copiedRows) {
                std::memcpy(&expected, shown.bgra.data() + i * 4, 4);
                // The fourth byte read from the server is not defined at this depth; the copy is
                // expected to store full alpha.
                expected |= 0xFF000000u;
            }
            std::uint32_t actual = 0;
            std::memcpy(&actual, static_cast<const std::uint8_t*>(bits) + i * 4, 4);
            wrong += actual != expected ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0);
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// A copy from the screen DC lands straight in the bitmap's rows: every
// pixel the server shows in its place, opaque, off the screen black, and not
// one byte of the bitmap outside the copy touched. The areas are wide enough
// that the segment holds a few of their rows only, and tall enough that the
// last piece is a short one.
struct X11ScreenCopyCase {
    // The transport, the bitmap's row order, the part of the screen to copy and where it goes. The
    // two flags at the end are false unless a case sets them.
    const char* name;
    bool sharedMemory;
    bool bottomUp;
    RECT source;
    POINT to;
    // The bitmap is as wide as the copy (else 13 pixels wider).
    bool wholeRows = false;
    // The server writes the rows into the section's memory in place.
    bool straight = false;
};

class X11PixelsScreenCopyTest : public X11PixelsTest, public ::testing::WithParamInterface<X11ScreenCopyCase> { };

// Surrounds the copy with a margin of a known byte and checks the entire bitmap, so a write beside
// the target is found as well as a wrong pixel inside it.
TEST_P(X11PixelsScreenCopyTest, CopyFromTheScreenDcWritesExactlyTheServersPixelsIntoTheBitmap)
{
    const X11ScreenCopyCase& test = GetParam();
    Desktop().Capture().SetSharedMemoryAllowed(test.sharedMemory);
    ASSERT_EQ(Desktop().Capture().SharedMemoryInUse(), test.sharedMemory);
    constexpr int screenWidth = 1920;
    constexpr int screenHeight = 1080;
    const xcb_window_t window = m_client->CreateWindowOfDepth(0, 0, screenWidth, screenHeight, 24);
    m_client->Fill(window, 24, X11PixelsPattern(screenWidth, screenHeight, 41));
    // One read of the whole root as reference; the areas beyond the screen are handled in the
    // comparison.
    const PixelImage shown = m_client->Read(m_client->Root(), 0, 0, screenWidth, screenHeight);
    ASSERT_EQ(shown.bgra.size(), std::size_t { screenWidth } * screenHeight * 4);

    const int width = test.source.right - test.source.left;
    const int height = test.source.bottom - test.source.top;
    // Leaves room on all sides where the case allows it. A copy of 1500 x 401 to (21, 9) gets a
    // bitmap of 1534 x 417, with 13 columns free on the right and 7 rows below.
    const int bitmapWidth = width + test.to.x + (test.wholeRows ? 0 : 13);
    const int bitmapHeight = height + test.to.y + 7;
    const std::size_t stride = static_cast<std::size_t>(bitmapWidth) * 4;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), bitmapWidth, test.bottomUp ? bitmapHeight : -bitmapHeight, 1, 32,
        BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    auto* pixels = static_cast<std::uint8_t*>(bits);
    constexpr std::uint8_t untouched = 0x5A;
    // Marks each byte, so that any one the copy touches by mistake can be told from those it left
    // alone.
    std::memset(pixels, untouched, stride * bitmapHeight);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // The counter goes on across tests, so the difference is what counts: one straight read for
    // the whole BitBlt, or none.
    const std::size_t straightBefore = Desktop().Capture().StraightReads();
    EXPECT_TRUE(BitBlt(
        memory, test.to.x, test.to.y, width, height, screen, test.source.left, test.source.top, SRCCOPY | CAPTUREBLT));
    EXPECT_EQ(Desktop().Capture().StraightReads() - straightBefore, test.straight ? 1u : 0u);

    int wrong = 0;
    std::string first;
    for (int y = 0; y < bitmapHeight; ++y) {
        // Row 0 is the top one on the screen. In a bottom-up section it is the last in memory, so
        // with 417 rows y = 0 is found at row 416.
        const std::uint8_t* row = pixels + static_cast<std::size_t>(test.bottomUp ? bitmapHeight - 1 - y : y) * stride;
        for (int x = 0; x < bitmapWidth; ++x) {
            std::uint32_t expected = untouched * 0x01010101u;
            // Maps a bitmap position back to the screen. With the source at 333 and the target at
            // column 21, bitmap column 21 is screen column 333. The values mean something only
            // inside the copied rectangle, which the next condition checks.
            const int screenX = test.source.left + x - test.to.x;
            const int screenY = test.source.top + y - test.to.y;
            if (x >= test.to.x && x < test.to.x + width && y >= test.to.y && y < test.to.y + height) {
                // Opaque black is right for the parts off the screen; on the screen the server's
                // colours are added to it.
                expected = 0xFF000000u;
                if (screenX >= 0 && screenX < screenWidth && screenY >= 0 && screenY < screenHeight) {
                    std::uint32_t server = 0;
                    std::memcpy(&server,
                        shown.bgra.data() + (static_cast<std::size_t>(screenY) * screenWidth + screenX) * 4, 4);
                    expected |= server;
                }
            }
            std::uint32_t actual = 0;
            std::memcpy(&actual, row + static_cast<std::size_t>(x) * 4, 4);
            // Counts all wrong pixels but describes the first alone. The count goes up only when
            // the pixels differ, as the second condition is not evaluated otherwise.
            if (actual != expected && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(actual)
                    + ", expected " + std::to_string(expected);
        }
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << first;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_LE(Desktop().Capture().SharedMemoryHeld(),
        (Win32Compat::Internal::X11ScreenCapture::SharedSegmentLimit + page - 1) / page * page);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// The cases expected to go straight use shared memory and a top-down bitmap exactly as wide as the
// screen, with a source from column 0 to 1920. Each of the last three breaks one of these
// conditions (row order, left edge, transport) and must give the same pixels the other way.
// Crossing the top or bottom edge does not rule the straight way out.
INSTANTIATE_TEST_SUITE_P(X11Pixels, X11PixelsScreenCopyTest,
    ::testing::Values(X11ScreenCopyCase { "OffsetRowsShared", true, false, { 333, 57, 1833, 458 }, { 21, 9 } },
        X11ScreenCopyCase { "OffsetRowsSharedBottomUp", true, true, { 333, 57, 1833, 458 }, { 21, 9 } },
        X11ScreenCopyCase { "OffsetRowsPlainBottomUp", false, true, { 101, 3, 1601, 1004 }, { 0, 5 } },
        X11ScreenCopyCase { "AcrossTheBottomRightEdgeShared", true, false, { 1700, 950, 2100, 1200 }, { 3, 2 } },
        X11ScreenCopyCase { "AcrossTheTopLeftEdgeSharedBottomUp", true, true, { -40, -30, 260, 170 }, { 6, 4 } },
        X11ScreenCopyCase { "WholeScreenShared", true, false, { 0, 0, 1920, 1080 }, { 0, 0 } },
        X11ScreenCopyCase { "WholeRowsInPlace", true, false, { 0, 57, 1920, 458 }, { 0, 9 }, true, true },
        X11ScreenCopyCase {
            "WholeRowsInPlaceAcrossTheBottomEdge", true, false, { 0, 950, 1920, 1200 }, { 0, 2 }, true, true },
        X11ScreenCopyCase {
            "WholeRowsInPlaceAcrossTheTopEdge", true, false, { 0, -30, 1920, 200 }, { 0, 3 }, true, true },
        X11ScreenCopyCase { "WholeScreenInPlace", true, false, { 0, 0, 1920, 1080 }, { 0, 0 }, true, true },
        X11ScreenCopyCase { "WholeRowsBottomUp", true, true, { 0, 0, 1920, 1080 }, { 0, 0 }, true, false },
        X11ScreenCopyCase { "WholeRowsAcrossTheLeftEdge", true, false, { -40, 100, 1880, 300 }, { 0, 0 }, true, false },
        X11ScreenCopyCase { "WholeRowsPlain", false, false, { 0, 0, 1920, 1080 }, { 0, 0 }, true, false }),
    [](const auto& info) { return std::string(info.param.name); });

int X11PixelsMonitorCount()
{
    // The callback can capture nothing, as it is passed as a plain function pointer, so the
    // counter's address travels in the LPARAM.
    int count = 0;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT, LPARAM counted) {
            ++*reinterpret_cast<int*>(counted);
            // TRUE asks for the next monitor; FALSE would end the enumeration after the first.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// The capture service on the X desktop, end to end: a region of a display
// whose corner lies inside the screen holds what the server shows there,
// opaque, row 0 on top; the region's rows do not fill the segment's pieces
// evenly.
TEST_F(X11PixelsTest, CaptureServiceReadsARegionOfADisplayOffsetInTheScreen)
{
    const xcb_window_t window = m_client->CreateWindowOfDepth(0, 0, 1920, 1080, 24);
    m_client->Fill(window, 24, X11PixelsPattern(1920, 1080, 73));
    const PixelImage shown = m_client->Read(m_client->Root(), 0, 0, 1920, 1080);
    ASSERT_EQ(shown.bgra.size(), std::size_t { 1920 } * 1080 * 4);

    // Creates the atom for the monitor's name if it does not exist yet. 17 is the name's length
    // without the closing zero, and just the atom is needed from the reply.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        m_client->Connection(), xcb_intern_atom(m_client->Connection(), 0, 17, "TOVALIN-CAPTURE-2"), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_randr_monitor_info_t monitor {};
    monitor.name = atom->atom;
    std::free(atom);
    // Covers columns 960 to 1919 and rows 200 to 1079 of the screen, so neither coordinate of the
    // display's corner is 0, and an offset left out would show.
    monitor.x = 960;
    monitor.y = 200;
    monitor.width = 960;
    monitor.height = 880;
    // A checked request, so a refusal comes back here and the test can skip. The error is owned by
    // the caller and is freed first.
    xcb_generic_error_t* error
        = xcb_request_check(m_client->Connection(), X11RandrSetMonitor(m_client->Connection(), m_client->Root(), monitor));
    if (error != nullptr) {
        std::free(error);
        GTEST_SKIP() << "the server does not take RandR monitors";
    }
    // The layer learns of the monitor by an event. The service can find the second display only
    // once the layer lists it.
    ASSERT_TRUE(PumpUntil([] { return X11PixelsMonitorCount() == 2; }));

    Tovalin::Dispatcher dispatcher;
    Tovalin::Platform::Win32::Win32DesktopCapture service(dispatcher.GetHandle());
    Tovalin::DesktopCaptureRequest request;
    request.Kind = Tovalin::DesktopCaptureKind::DisplayRegion;
    request.DisplayId = "\\\\.\\DISPLAY2";
    request.Region = { 13, 7, 931, 601 };
    // Declared before the operation and therefore destroyed after it, since the callback writes to
    // it.
    std::optional<Tovalin::DesktopCaptureResult> result;
    Tovalin::AsyncOperation operation = service.CaptureAsync(
        request, [&](Tovalin::DesktopCaptureResult delivered) { result = std::move(delivered); });
    // The result is delivered through the dispatcher, so its queue has to be processed here in
    // addition to the pumping.
    EXPECT_TRUE(PumpUntil([&] {
        dispatcher.ProcessQueue();
        return result.has_value();
    }));
    // Removes the monitor before any assertion that can end the test, so a failed capture does not
    // leave later tests with two displays.
    xcb_randr_delete_monitor(m_client->Connection(), m_client->Root(), monitor.name);
    m_client->Sync();
    EXPECT_TRUE(PumpUntil([] { return X11PixelsMonitorCount() == 1; }));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->Status, Tovalin::DesktopCaptureStatus::Succeeded);
    const Tovalin::Bitmap& image = *result->Image;
    ASSERT_EQ(image.GetPixelSize(), (Tovalin::PixelSize { 931, 601 }));
    int wrong = 0;
    for (int y = 0; y < 601; ++y) {
        for (int x = 0; x < 931; ++x) {
            std::uint32_t expected = 0;
            // The region's corner is relative to the display, which adds its own offset. Pixel (0,
            // 0) of the image is screen pixel (973, 207), at byte (207 * 1920 + 973) * 4 =
            // 1,593,652 of the reference.
            std::memcpy(&expected,
                shown.bgra.data() + (static_cast<std::size_t>(200 + 7 + y) * 1920 + (960 + 13 + x)) * 4, 4);
            std::uint32_t actual = 0;
            // Steps by the bitmap's own stride, which need not equal 931 * 4.
            std::memcpy(&actual, image.GetPixels() + static_cast<std::size_t>(y) * image.GetStride() + x * 4, 4);
            wrong += actual != (expected | 0xFF000000u) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A reply's pixels go straight into the caller's rows, so a reply of any
// size but the one asked for (a hostile or broken server) writes nothing.
TEST(X11ScreenCaptureReplyTest, OnlyAReplyOfExactlyTheRowsAskedForIsStored)
{
    using Win32Compat::Internal::X11ScreenCapture;
    constexpr int width = 5;
    constexpr int rows = 3;
    // 5 x 3 pixels are 60 bytes. This is the only size that may be accepted for the width and rows
    // given.
    constexpr std::size_t exact = std::size_t { width } * rows * 4;
    // The 64 spare bytes keep the too long cases inside the buffer: the longest claims 80 of the
    // 124 bytes.
    std::vector<std::uint8_t> reply(exact + 64);
    // All 124 values differ, because 13 is odd and the multiples do not repeat within 256. A byte
    // taken from a wrong place is therefore seen.
    for (std::size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<std::uint8_t>(i * 13 + 1);
    // What is claimed about a reply and whether it must be stored. `swap` means that the four
    // bytes of each pixel arrive in reverse order.
    struct Case {
        const char* name;
        const std::uint8_t* data;
        std::size_t size;
        int width;
        bool swap;
        X11ScreenCapture::Store store;
        bool stored;
    };
    // In the last case the size of 0 does equal 0 * 3 * 4, so comparing sizes alone would let it
    // pass; the width has to be checked too. The case without data has the right size and must be
    // refused because of its pointer.
    const Case cases[] = {
        { "exact", reply.data(), exact, width, false, X11ScreenCapture::Store::Opaque, true },
        { "exact, other byte order", reply.data(), exact, width, true, X11ScreenCapture::Store::Opaque, true },
        { "exact, over", reply.data(), exact, width, false, X11ScreenCapture::Store::Over, true },
        { "a pixel short", reply.data(), exact - 4, width, false, X11ScreenCapture::Store::Opaque, false },
        { "a byte short", reply.data(), exact - 1, width, false, X11ScreenCapture::Store::Opaque, false },
        { "a byte long", reply.data(), exact + 1, width, false, X11ScreenCapture::Store::Opaque, false },
        { "a row long", reply.data(), exact + width * 4, width, false, X11ScreenCapture::Store::Over, false },
        { "empty", reply.data(), 0, width, false, X11ScreenCapture::Store::Opaque, false },
        { "no data", nullptr, exact, width, false, X11ScreenCapture::Store::Opaque, false },
        { "no width", reply.data(), 0, 0, false, X11ScreenCapture::Store::Opaque, false },
    };
    // The destination is bottom-up and larger than the rows, stored at (2, 1).
    constexpr int destinationWidth = width + 4;
    // Together with the width this gives 9 x 5 pixels: a margin of two columns on each side and of
    // one row above and below the stored rows.
    constexpr int destinationHeight = rows + 2;
    constexpr std::uint8_t under = 0x40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled anew for each case, so a refused reply can be shown to have changed nothing.
        std::vector<std::uint8_t> destination(std::size_t { destinationWidth } * destinationHeight * 4, under);
        const std::ptrdiff_t stride = destinationWidth * 4;
        // A bottom-up target: the pointer leads to the last row in memory, byte 4 * 36 = 144, and
        // the stride of -36 goes back from there. Row 0 is thus at byte 144 and row 4 at byte 0.
        const Win32Compat::Internal::DesktopBridge::ScreenRows to { destination.data()
                + static_cast<std::size_t>(destinationHeight - 1) * static_cast<std::size_t>(stride),
            -stride, destinationWidth, destinationHeight };
        EXPECT_EQ(X11ScreenCapture::StoreReply(c.data, c.size, c.width, rows, to, 2, 1, c.swap, c.store), c.stored);
        for (int y = 0; y < destinationHeight; ++y) {
            for (int x = 0; x < destinationWidth; ++x) {
                const std::uint8_t* pixel = to.Row(y) + static_cast<std::size_t>(x) * 4;
                std::uint8_t expected[4] = { under, under, under, under };
                // Only the stored rectangle may change. When a reply is refused, the background is
                // expected everywhere.
                if (c.stored && x >= 2 && x < 2 + width && y >= 1 && y < 1 + rows) {
                    const std::uint8_t* from = reply.data() + (static_cast<std::size_t>(y - 1) * width + (x - 2)) * 4;
                    for (int channel = 0; channel < 3; ++channel) {
                        // With the bytes reversed, blue is the last of the four and alpha the
                        // first.
                        const std::uint8_t server = c.swap ? from[3 - channel] : from[channel];
                        const std::uint8_t alpha = c.swap ? from[0] : from[3];
                        // Over adds the background's share to premultiplied colours. The first
                        // pixel has blue 1 and alpha 40: (64 * 215 + 127) / 255 = 54, so blue
                        // becomes 55. The reply's bytes are arbitrary and a colour may exceed its
                        // alpha, so the sum is capped at 255.
                        expected[channel] = c.store == X11ScreenCapture::Store::Opaque
                            ? server
                            : static_cast<std::uint8_t>(std::min(255, server + (under * (255 - alpha) + 127) / 255));
                    }
                    // Both ways of storing leave an opaque pixel, whatever alpha the reply had.
                    expected[3] = 0xFF;
                }
                ASSERT_EQ(std::memcmp(pixel, expected, 4), 0) << "pixel (" << x << ", " << y << ")";
            }
        }
    }
}

} // namespace
} // namespace Tovalin::Testing
