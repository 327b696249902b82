#include "tests/support/ProgramProcess.h"
#include "tests/support/TemporaryDirectory.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Tovalin::Testing::ProgramProcess;
using Tovalin::Testing::ProgramUserFolders;
using Tovalin::Testing::TemporaryDirectory;

constexpr auto ProgramTimeout = std::chrono::seconds(30);

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A whole PNG, or none while the file is missing or still being written.
std::optional<Surface> TryLoadPicture(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::nullopt;
    Surface surface(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return surface;
}

// How many pixels of the picture have exactly this opaque colour.
std::size_t CountPixels(cairo_surface_t* surface, std::uint32_t rgb)
{
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const std::uint32_t wanted = 0xFF000000u | rgb;
    std::size_t count = 0;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x)
            count += row[x] == wanted ? 1 : 0;
    }
    return count;
}

// Everything the program keeps for a user (registry, single-instance objects,
// data) goes into a folder of the test's own; the desktop is the virtual one.
class ScrivletProgramTest : public ::testing::Test {
protected:
    std::vector<std::pair<std::string, std::string>> Environment() const
    {
        std::vector<std::pair<std::string, std::string>> environment = ProgramUserFolders(m_folder.Path());
        environment.push_back({ "DISPLAY", "" });
        environment.push_back({ "TOVALIN_COMPAT_SCREENSHOT", Picture().string() });
        return environment;
    }
    std::filesystem::path Picture() const { return m_folder.Path() / "desktop.png"; }
    std::filesystem::path LogFolder() const { return m_folder.Path() / "data" / "Dovrendal" / "Scrivlet" / "Logs"; }

    // The event keys of the log, in order, with their fields after a space when they have any.
    std::vector<std::string> LogEvents() const
    {
        std::vector<std::string> events;
        std::ifstream file(LogFolder() / "Scrivlet.log");
        std::string line;
        while (std::getline(file, line)) {
            const std::size_t open = line.find("] [", line.find("] [") + 1);
            const std::size_t close = open == std::string::npos ? open : line.find(']', open + 3);
            if (close == std::string::npos)
                continue;
            std::string event = line.substr(open + 3, close - open - 3);
            if (close + 1 < line.size())
                event += line.substr(close + 1);
            events.push_back(std::move(event));
        }
        return events;
    }

    bool HasLogged(const std::string& event) const
    {
        const std::vector<std::string> events = LogEvents();
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    // Waits until the program has logged the end of its start-up.
    bool WaitForReady(ProgramProcess& program) const
    {
        const auto deadline = std::chrono::steady_clock::now() + ProgramTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (HasLogged("application.ready"))
                return true;
            if (program.HasEnded())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Waits until the layer has written a desktop on which the toolbar's Fluent
    // page background fills at least 100 by 100 pixels. The canvases are
    // transparent and may present first, so an early picture can be all black;
    // at the deadline the last picture is answered as it is.
    std::optional<Surface> WaitForWindowPicture(ProgramProcess& program) const
    {
        const auto deadline = std::chrono::steady_clock::now() + ProgramTimeout;
        std::optional<Surface> last;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::optional<Surface> picture = TryLoadPicture(Picture())) {
                if (WindowBackgroundPixels(picture->get()) >= 100u * 100u)
                    return picture;
                last = std::move(picture);
            }
            if (program.HasEnded())
                return last;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return last;
    }

    // The toolbar's panel, light or dark, whichever the theme chose.
    static std::size_t WindowBackgroundPixels(cairo_surface_t* picture)
    {
        return std::max(CountPixels(picture, 0xF9F9F9), CountPixels(picture, 0x2C2C2C));
    }

private:
    TemporaryDirectory m_folder;
};

TEST_F(ScrivletProgramTest, StartsShowsItsWindowForwardsASecondLaunchAndEndsOnATerminationSignal)
{
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = {
        { "SIGTERM", SIGTERM },
        { "SIGINT", SIGINT },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(Picture());
        ProgramProcess first(SCRIVLET_PROGRAM_PATH, {}, Environment());
        std::optional<Surface> picture = WaitForWindowPicture(first);
        ASSERT_TRUE(picture.has_value()) << "no first frame; the program ended with "
                                         << first.Wait(std::chrono::seconds(1)).value_or(-1);
        // The toolbar's acrylic panel fills most of its client area.
        EXPECT_GE(WindowBackgroundPixels(picture->get()), 100u * 100u);
        if (row.signal == SIGTERM)
            cairo_surface_write_to_png(picture->get(), SCRIVLET_PICTURE_PATH);

        ProgramProcess second(SCRIVLET_PROGRAM_PATH, {}, Environment());
        EXPECT_EQ(second.Wait(ProgramTimeout), 0);
        EXPECT_FALSE(first.HasEnded());

        first.Signal(row.signal);
        EXPECT_EQ(first.Wait(ProgramTimeout), 0);
    }
}

TEST_F(ScrivletProgramTest, ASecondLaunchIsShownByTheFirstOrEndsItForAnUpdate)
{
    ProgramProcess first(SCRIVLET_PROGRAM_PATH, {}, Environment());
    ASSERT_TRUE(WaitForReady(first)) << "the program ended with " << first.Wait(std::chrono::seconds(1)).value_or(-1);

    ProgramProcess shown(SCRIVLET_PROGRAM_PATH, { "--open" }, Environment());
    EXPECT_EQ(shown.Wait(ProgramTimeout), 0);
    EXPECT_FALSE(first.HasEnded());

    ProgramProcess update(SCRIVLET_PROGRAM_PATH, { "--shutdown-for-update" }, Environment());
    EXPECT_EQ(update.Wait(ProgramTimeout), 0);
    EXPECT_EQ(first.Wait(ProgramTimeout), 0);

    const std::vector<std::string> events = LogEvents();
    const auto redirected = std::find(events.begin(), events.end(), "application.launchRedirected");
    const auto requested = std::find(events.begin(), events.end(), "application.updateShutdownRequested");
    const auto exit = std::find(events.begin(), events.end(), "application.exit code=0");
    EXPECT_NE(redirected, events.end());
    EXPECT_LT(redirected, requested);
    EXPECT_LT(requested, exit);
    EXPECT_NE(exit, events.end()) << ::testing::PrintToString(events);
}

TEST_F(ScrivletProgramTest, StartedForAnUpdateItEndsAtOnceWithoutALog)
{
    ProgramProcess program(SCRIVLET_PROGRAM_PATH, { "--shutdown-for-update" }, Environment());
    EXPECT_EQ(program.Wait(ProgramTimeout), 0);
    EXPECT_FALSE(std::filesystem::exists(LogFolder()));
    EXPECT_FALSE(std::filesystem::exists(Picture()));
}

} // namespace
