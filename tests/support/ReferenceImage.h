#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {

class ReferenceScene;

// Straight (not premultiplied) R, G, B, A bytes, rows top first, no padding.
struct RgbaImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;

    RgbaImage() = default;
    RgbaImage(std::int32_t width, std::int32_t height);

    std::uint8_t* At(std::int32_t x, std::int32_t y);
    const std::uint8_t* At(std::int32_t x, std::int32_t y) const;

    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Writes the image as an 8-bit RGBA PNG; the same image always gives the
// same bytes. Throws std::runtime_error when the file cannot be written.
void WritePng(const std::filesystem::path& path, const RgbaImage& image);
// Any PNG up to MaxPngSide pixels a side, as 8-bit RGBA; none when the file
// is missing, is not a PNG, is damaged or is larger.
std::optional<RgbaImage> ReadPng(const std::filesystem::path& path);
inline constexpr std::int32_t MaxPngSide = 4096;

// Two images agree when they have one size and at most `pixels` pixels
// differ by more than `channel` in any of R, G, B and A: renderers put
// anti-aliased edges a level or two apart, and a few edge pixels further.
struct ImageTolerance {
    std::int32_t channel = 2;
    std::int32_t pixels = 8;
};

struct ImageComparison {
    bool sameSize = false;
    // Pixels with a channel further apart than the tolerance.
    std::int32_t pixelsBeyond = 0;
    std::int32_t largestDifference = 0;
    // Of the expected size: pixels beyond the tolerance red, pixels apart
    // within it yellow, the rest the expected picture faded to grey.
    RgbaImage difference;

    bool Agrees(const ImageTolerance& tolerance) const
    {
        return sameSize && pixelsBeyond <= tolerance.pixels;
    }
};

ImageComparison CompareImages(const RgbaImage& actual, const RgbaImage& expected, const ImageTolerance& tolerance);

// Where references live and where a mismatch leaves its pictures.
struct ReferenceImageFolders {
    // Holds "<family>-<state>-<variant>.png".
    std::filesystem::path references;
    // A mismatch writes "<name>-actual.png" and "<name>-difference.png" here.
    std::filesystem::path failures;
    // Writes the reference instead of comparing with it.
    bool writeReferences = false;

    // tests/themes/reference in the sources and tests/reference-failures in
    // the build; TOVALIN_WRITE_REFERENCE_IMAGES=1 turns writing on.
    static ReferenceImageFolders Default();
};

// "<family>-<state>-<variant>"; each piece is lower-case letters, digits,
// '-' or '@' (so no name leaves its folder), else std::invalid_argument.
std::string ReferenceImageName(const std::string& family, const std::string& state, const std::string& variant);

// Compares the image with its reference (or writes the reference). A
// mismatch or a missing reference fails with a message that names the
// written actual and difference pictures.
::testing::AssertionResult MatchesReferenceImage(const RgbaImage& actual, const std::string& name,
    const ReferenceImageFolders& folders = ReferenceImageFolders::Default(), const ImageTolerance& tolerance = {});

// The scene's next frame against "<family>-<state>-<scene's variant>.png".
::testing::AssertionResult MatchesReference(ReferenceScene& scene, const std::string& family, const std::string& state,
    const ReferenceImageFolders& folders = ReferenceImageFolders::Default(), const ImageTolerance& tolerance = {});

// One line in a test, after the test brought the control to the state.
void ExpectMatchesReference(ReferenceScene& scene, const std::string& family, const std::string& state);

} // namespace Tovalin::Testing
