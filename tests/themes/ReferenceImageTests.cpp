/*
 * Tests the tools behind the reference pictures from the bottom up: PNG reading and writing,
 * comparison within a tolerance, failure files and messages, write mode, scenes that draw a
 * control in a theme and scale, and the review sheet that lays out a whole family. A small
 * computed pattern stands in for drawn pictures in the image tests, while the scene and sheet
 * tests draw a text block or a button with its own template. Files go to temporary folders, apart
 * from the sheets of the disabled last test, which writes where an environment variable points.
 */
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/ReferenceSheet.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/controls/Border.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/text/TextBlock.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Tovalin::Testing::CompareImages;
using Tovalin::Testing::ImageTolerance;
using Tovalin::Testing::MatchesReferenceImage;
using Tovalin::Testing::ReadPng;
using Tovalin::Testing::ReferenceImageFolders;
using Tovalin::Testing::ReferenceImageName;
using Tovalin::Testing::ReferenceScene;
using Tovalin::Testing::ReferenceTheme;
using Tovalin::Testing::ReferenceVariant;
using Tovalin::Testing::RgbaImage;
using Tovalin::Testing::ScopedEnvironmentVariable;
using Tovalin::Testing::TemporaryDirectory;
using Tovalin::Testing::WritePng;

// Every pixel different, with transparent and half-covered ones.
RgbaImage ReferenceTestPattern(std::int32_t width = 7, std::int32_t height = 5)
{
    RgbaImage image(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.At(x, y);
            // At the default size the products stay within a byte: at most 6 * 37 = 222, 4 * 51 =
            // 204 and 10 * 13 = 130, with alpha falling to 255 - 4 * 40 = 95.
            p[0] = static_cast<std::uint8_t>(x * 37);
            p[1] = static_cast<std::uint8_t>(y * 51);
            p[2] = static_cast<std::uint8_t>((x + y) * 13);
            // Column 0 is fully transparent yet keeps colour bytes, such as 0, 102, 26, 0 at (0,
            // 2). A round trip that dropped the colour of transparent pixels would therefore be
            // noticed.
            p[3] = static_cast<std::uint8_t>(x == 0 ? 0 : 255 - y * 40);
        }
    }
    return image;
}

// Binary mode keeps line-end bytes as they are. A file that cannot be opened gives an empty
// string, not an error.
std::string ReferenceTestReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReferenceImageTest, PngKeepsEveryByteAndTheSameImageWritesTheSameFile)
{
    TemporaryDirectory folder;
    const RgbaImage image = ReferenceTestPattern();
    WritePng(folder.Path() / "a.png", image);
    WritePng(folder.Path() / "b.png", image);

    // Equal bytes mean that nothing which differs between two writes, such as the file name or the
    // time, gets into the file.
    EXPECT_EQ(ReferenceTestReadBytes(folder.Path() / "a.png"), ReferenceTestReadBytes(folder.Path() / "b.png"));
    const std::optional<RgbaImage> read = ReadPng(folder.Path() / "a.png");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, image);
    // A finished write must leave no partial file beside the real one.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "a.png.partial"));
}

TEST(ReferenceImageTest, ReadPngRefusesWhatIsNoWholePngOfAllowedSize)
{
    TemporaryDirectory folder;
    WritePng(folder.Path() / "good.png", ReferenceTestPattern());
    const std::string good = ReferenceTestReadBytes(folder.Path() / "good.png");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The damaged files are cut from a good one, so each differs from a valid PNG in one respect.
    // A PNG signature is 8 bytes long. The last 20 bytes hold the closing 12-byte chunk, the
    // 4-byte checksum before it and 4 bytes of data.
    const Case cases[] = {
        { "empty", "" },
        { "not a PNG", "GIF89a, not a PNG at all" },
        { "signature only", good.substr(0, 8) },
        { "cut in the pixel data", good.substr(0, good.size() - 20) },
        { "a damaged header checksum", [&] {
             std::string bytes = good;
             // The header checksum starts at byte 29: 8 of signature, 4 of length, 4 of type and
             // 13 of header data come before it. The exclusive or with a non-zero value changes
             // the byte whatever it was.
             bytes[29] = static_cast<char>(bytes[29] ^ 0x55);
             return bytes;
         }() },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path path = folder.Path() / "bad.png";
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before ReadPng opens it. Truncating clears what the previous row left under the same
        // name.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << row.bytes;
        EXPECT_FALSE(ReadPng(path).has_value());
    }
    EXPECT_FALSE(ReadPng(folder.Path() / "missing.png").has_value());

    // A side of 4097 pixels is more than a reference may be; Cairo writes it,
    // since our own writer refuses it too.
    cairo_surface_t* wide = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Tovalin::Testing::MaxPngSide + 1, 1);
    ASSERT_EQ(cairo_surface_write_to_png(wide, (folder.Path() / "wide.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(wide);
    EXPECT_FALSE(ReadPng(folder.Path() / "wide.png").has_value());
    EXPECT_THROW(WritePng(folder.Path() / "wide-own.png", RgbaImage(Tovalin::Testing::MaxPngSide + 1, 1)),
        std::invalid_argument);
}

TEST(ReferenceImageTest, ImagesAgreeUpToTheChannelToleranceOnAllButTheAllowedPixels)
{
    // The table below is worked out for these limits, so the assertions stop the test if the
    // defaults change.
    const ImageTolerance tolerance; // 2 a channel, 8 pixels beyond
    ASSERT_EQ(tolerance.channel, 2);
    ASSERT_EQ(tolerance.pixels, 8);
    // One row changes the first changedPixels pixels in one channel by the signed amount in by.
    // The beyond field is the number of pixels that must count as outside the tolerance.
    struct Case {
        const char* name;
        std::int32_t changedPixels;
        std::int32_t channel; // 0 R .. 3 A
        std::int32_t by;
        std::int32_t beyond;
        bool agrees;
    };
    // The pattern has 7 * 5 = 35 pixels. A difference of 2 is still within tolerance, so all 35
    // may have it, while a difference of 3 is beyond it: 8 such pixels agree and 9 do not.
    const Case cases[] = {
        { "identical", 0, 0, 0, 0, true },
        { "every pixel off by the tolerance", 35, 1, 2, 0, true },
        { "alpha off by one more than the tolerance", 1, 3, -3, 1, true },
        { "the allowed count beyond", 8, 2, 3, 8, true },
        { "one pixel more than allowed", 9, 0, 3, 9, false },
        { "a colour change", 20, 0, 120, 20, false },
    };
    const RgbaImage expected = ReferenceTestPattern();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RgbaImage actual = expected;
        for (std::int32_t i = 0; i < row.changedPixels; ++i) {
            // Counts pixels row by row: with a width of 7, pixel 8 is at x 1, y 1.
            std::uint8_t* pixel = actual.At(i % actual.width, i / actual.width);
            // Away from the byte's ends, so the change is never clipped.
            pixel[row.channel] = static_cast<std::uint8_t>(128 + row.by);
        }
        // The other image gets exactly 128 in the same channel of the same pixels, so the two
        // differ there by row.by and nowhere else. For the alpha row that is 125 against 128.
        RgbaImage base = expected;
        for (std::int32_t i = 0; i < row.changedPixels; ++i)
            base.At(i % base.width, i / base.width)[row.channel] = 128;
        const auto comparison = CompareImages(actual, base, tolerance);
        EXPECT_TRUE(comparison.sameSize);
        EXPECT_EQ(comparison.pixelsBeyond, row.beyond);
        // The largest difference has no sign, so a change of -3 is reported as 3.
        EXPECT_EQ(comparison.largestDifference, std::abs(row.by));
        EXPECT_EQ(comparison.Agrees(tolerance), row.agrees);
    }
    // Both images have 35 pixels, so comparing the pixel count or the byte length alone would not
    // tell them apart.
    const auto resized = CompareImages(ReferenceTestPattern(7, 5), ReferenceTestPattern(5, 7), tolerance);
    EXPECT_FALSE(resized.sameSize);
    EXPECT_FALSE(resized.Agrees(tolerance));
}

TEST(ReferenceImageTest, AMismatchWritesActualAndDifferenceAndNamesThem)
{
    TemporaryDirectory folder;
    // The last value turns write mode off, so a mismatch is reported and the reference stays as it
    // is.
    ReferenceImageFolders folders { folder.Path() / "reference", folder.Path() / "failures", false };
    // Only the reference folder is made here; the failure folder has to be created when the first
    // failure is written.
    std::filesystem::create_directories(folders.references);
    const RgbaImage reference = ReferenceTestPattern();
    WritePng(folders.references / "sample-rest-light.png", reference);

    EXPECT_TRUE(MatchesReferenceImage(reference, "sample-rest-light", folders));
    EXPECT_FALSE(std::filesystem::exists(folders.failures / "sample-rest-light-actual.png"));

    RgbaImage changed = reference;
    // Two rows of 7 pixels make 14 changed ones, more than the 8 allowed. Flipping the top bit
    // moves green by exactly 128 whatever its value, far beyond the tolerance.
    for (std::int32_t y : { 2, 3 }) {
        for (std::int32_t x = 0; x < changed.width; ++x)
            changed.At(x, y)[1] = static_cast<std::uint8_t>(changed.At(x, y)[1] ^ 0x80);
    }
    const auto result = MatchesReferenceImage(changed, "sample-rest-light", folders);
    ASSERT_FALSE(result);
    const std::filesystem::path actual = folders.failures / "sample-rest-light-actual.png";
    const std::filesystem::path difference = folders.failures / "sample-rest-light-difference.png";
    const std::string message = result.message();
    EXPECT_NE(message.find(actual.string()), std::string::npos) << message;
    EXPECT_NE(message.find(difference.string()), std::string::npos) << message;
    EXPECT_NE(message.find("14 pixels beyond a per-channel tolerance of 2 (8 allowed)"), std::string::npos) << message;
    // The saved picture must equal the one compared in every byte, so it can be looked at in place
    // of the drawn one.
    EXPECT_EQ(ReadPng(actual), changed);
    const std::optional<RgbaImage> written = ReadPng(difference);
    ASSERT_TRUE(written.has_value());
    // Row 2 was changed and must be opaque red in the difference picture. Row 1 was not, and must
    // be a light shade with equal red and green, so that the red stands out.
    for (std::int32_t x = 0; x < changed.width; ++x) {
        const std::uint8_t* changedPixel = written->At(x, 2);
        const std::uint8_t* samePixel = written->At(x, 1);
        EXPECT_EQ((std::array<int, 4> { changedPixel[0], changedPixel[1], changedPixel[2], changedPixel[3] }),
            (std::array<int, 4> { 255, 0, 0, 255 }));
        EXPECT_EQ(samePixel[0], samePixel[1]);
        EXPECT_GE(samePixel[0], 192);
    }

    // A later match removes the files of the earlier failure, so what is left in the folder
    // belongs to pictures that still fail.
    EXPECT_TRUE(MatchesReferenceImage(reference, "sample-rest-light", folders));
    EXPECT_FALSE(std::filesystem::exists(actual));
    EXPECT_FALSE(std::filesystem::exists(difference));

    // An image without pixels is a failure with a message of its own, not a mere difference in
    // size.
    const auto empty = MatchesReferenceImage(RgbaImage(), "sample-rest-light", folders);
    ASSERT_FALSE(empty);
    EXPECT_NE(std::string(empty.message()).find("nothing was drawn"), std::string::npos) << empty.message();

    // No reference has this name. The check must fail rather than pass unseen, save the actual
    // picture, and tell the reader how to write the reference.
    const auto missing = MatchesReferenceImage(changed, "sample-pressed-light", folders);
    ASSERT_FALSE(missing);
    const std::string missingMessage = missing.message();
    EXPECT_NE(missingMessage.find((folders.failures / "sample-pressed-light-actual.png").string()), std::string::npos)
        << missingMessage;
    EXPECT_NE(missingMessage.find("TOVALIN_WRITE_REFERENCE_IMAGES=1"), std::string::npos);
}

TEST(ReferenceImageTest, WriteModeWritesTheReferenceInsteadOfComparing)
{
    {
        // The variable lives only in this block, so it is gone before the loop below sets other
        // values. Default must read the environment at each call for both parts to pass.
        const ScopedEnvironmentVariable on("TOVALIN_WRITE_REFERENCE_IMAGES", "1");
        EXPECT_TRUE(ReferenceImageFolders::Default().writeReferences);
    }
    // Only the exact text "1" turns write mode on; another word or a variable set to nothing
    // leaves it off.
    for (const char* value : { "0", "yes", "" }) {
        const ScopedEnvironmentVariable off("TOVALIN_WRITE_REFERENCE_IMAGES", value);
        EXPECT_FALSE(ReferenceImageFolders::Default().writeReferences) << value;
    }

    TemporaryDirectory folder;
    ReferenceImageFolders folders { folder.Path() / "reference", folder.Path() / "failures", true };
    // The old reference is 3 by 3 and the new picture 7 by 5, so a comparison could not succeed.
    // The check can pass only because the reference is replaced.
    WritePng(folder.Path() / "old.png", ReferenceTestPattern(3, 3));
    std::filesystem::create_directories(folders.references);
    std::filesystem::copy_file(folder.Path() / "old.png", folders.references / "sample-rest-dark.png");

    const RgbaImage image = ReferenceTestPattern();
    EXPECT_TRUE(MatchesReferenceImage(image, "sample-rest-dark", folders));
    EXPECT_EQ(ReadPng(folders.references / "sample-rest-dark.png"), image);
    // The failure folder was never made by the test, so its absence shows that write mode leaves
    // it alone.
    EXPECT_FALSE(std::filesystem::exists(folders.failures));
}

TEST(ReferenceImageTest, NamesArePiecesThatStayInTheirFolder)
{
    EXPECT_EQ(ReferenceImageName("button", "pointerover", "dark@2x"), "button-pointerover-dark@2x");
    // The refused pieces hold a path that climbs out, a slash, a capital letter, nothing at all,
    // and a space. Each pair has one bad piece beside a good one, so both arguments are checked.
    for (const auto& [family, state] : { std::pair { "../button", "rest" }, std::pair { "button", "a/b" },
             std::pair { "Button", "rest" }, std::pair { "", "rest" }, std::pair { "button", "re st" } })
        EXPECT_THROW(ReferenceImageName(family, state, "light"), std::invalid_argument) << family << " " << state;
}

// Makes a new text block at each call, so no two scenes share a control.
std::shared_ptr<Tovalin::TextBlock> ReferenceTestText()
{
    auto text = std::make_shared<Tovalin::TextBlock>();
    text->SetText("Reference Ag 12");
    return text;
}

TEST(ReferenceSceneTest, ShowsTheControlOnThePageBackgroundOfEachVariant)
{
    struct Case {
        ReferenceVariant variant;
        std::array<int, 3> background;
        const char* name;
    };
    const Case cases[] = {
        { { ReferenceTheme::Light, 1.0 }, { 0xF3, 0xF3, 0xF3 }, "light" },
        { { ReferenceTheme::Dark, 1.0 }, { 0x20, 0x20, 0x20 }, "dark" },
        // High contrast builds the light variant.
        { { ReferenceTheme::HighContrast, 1.0 }, { 0xF3, 0xF3, 0xF3 }, "highcontrast" },
        { { ReferenceTheme::Dark, 2.0 }, { 0x20, 0x20, 0x20 }, "dark@2x" },
    };
    // Holds the first picture at scale 1 for the size check of the scale 2 row. That row must
    // therefore stay after one at scale 1, or the optional would be empty when it is read.
    std::optional<RgbaImage> atOne;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.variant.Name(), row.name);
        ReferenceScene scene(ReferenceTestText(), row.variant);
        const RgbaImage image = scene.Capture();
        // A picture no larger than its two margins would mean that the control took up no room.
        ASSERT_GT(image.width, 2 * ReferenceScene::Margin * row.variant.scale);
        ASSERT_GT(image.height, 2 * ReferenceScene::Margin * row.variant.scale);
        // The bottom left pixel lies in the margin, away from the text, so it shows the plain page
        // background.
        const std::uint8_t* corner = image.At(0, image.height - 1);
        EXPECT_EQ((std::array<int, 3> { corner[0], corner[1], corner[2] }), row.background);
        EXPECT_EQ(corner[3], 255);
        if (row.variant.scale == 1.0 && !atOne)
            atOne = image;
        if (row.variant.scale == 2.0) {
            // The sizes are compared across themes, dark at 2 with light at 1, so the theme must
            // not change the room the text takes.
            EXPECT_EQ(image.width, 2 * atOne->width);
            EXPECT_EQ(image.height, 2 * atOne->height);
        }
    }
}

TEST(ReferenceSceneTest, TheSameSceneDrawsTheSameBytes)
{
    TemporaryDirectory folder;
    for (const ReferenceVariant variant : { ReferenceVariant { ReferenceTheme::Light, 1.0 },
             ReferenceVariant { ReferenceTheme::Dark, 2.0 } }) {
        SCOPED_TRACE(variant.Name());
        // Each picture comes from a new scene and a new control, so state left over from an
        // earlier drawing cannot make the two alike.
        for (const char* name : { "first.png", "second.png" }) {
            ReferenceScene scene(ReferenceTestText(), variant);
            WritePng(folder.Path() / name, scene.Capture());
        }
        // Since equal images write equal files, a difference here comes from the drawing.
        EXPECT_EQ(ReferenceTestReadBytes(folder.Path() / "first.png"), ReferenceTestReadBytes(folder.Path() / "second.png"));
    }
}

TEST(ReferenceSceneTest, PointerInputReachesTheControlThroughTheWindowAtEveryScale)
{
    for (const double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        // A template of its own, so the test needs no button family.
        auto button = std::make_shared<Tovalin::Button>();
        button->SetTemplate(Tovalin::ControlTemplate<Tovalin::Button>::Create(
            [](Tovalin::Button&, Tovalin::TemplateBuildContext& context) {
                auto root = std::make_shared<Tovalin::Border>();
                context.RegisterPart("PART_Root", root);
                root->SetBackground(Tovalin::Color::FromArgb(0xFF, 0x80, 0x10, 0x20));
                root->SetWidth(60);
                root->SetHeight(20);
                return std::static_pointer_cast<Tovalin::Visual>(root);
            }));
        ReferenceScene scene(button, { ReferenceTheme::Light, scale });
        const RgbaImage image = scene.Capture();
        // The margins scale along with the 60 wide button, so the sum is multiplied as a whole and
        // then rounded to pixels.
        ASSERT_EQ(image.width, std::lround((60 + 2 * ReferenceScene::Margin) * scale));
        // The template holds nothing but the filled border, so the centre pixel has exactly its
        // background colour.
        const std::uint8_t* inside = image.At(image.width / 2, image.height / 2);
        EXPECT_EQ((std::array<int, 3> { inside[0], inside[1], inside[2] }), (std::array<int, 3> { 0x80, 0x10, 0x20 }));

        // The steps follow a real click: over, down, up, away. Each state is checked before the
        // next step changes it, and letting go ends only the pressed state's check, with the
        // pointer still to be moved off.
        scene.MovePointer();
        EXPECT_TRUE(button->HasPseudoClass("pointerover"));
        scene.PressPointer();
        EXPECT_TRUE(button->HasPseudoClass("pressed"));
        scene.ReleasePointer();
        EXPECT_FALSE(button->HasPseudoClass("pressed"));
        scene.MovePointerAway();
        EXPECT_FALSE(button->HasPseudoClass("pointerover"));
    }
}

// Text in every variant and at scale 2: the pictures that show the fixed
// font and hinting hold from machine to machine.
Tovalin::Testing::ReferenceFamily TextBlockReferenceFamily()
{
    Tovalin::Testing::ReferenceFamily family {
        "textblock", { { "rest", [] { return std::static_pointer_cast<Tovalin::Control>(ReferenceTestText()); }, {} } }
    };
    // The family starts with three variants and this adds a fourth, light at scale 2. The sheet
    // test below relies on there being four.
    family.variants.push_back({ ReferenceTheme::Light, 2.0 });
    return family;
}

// Registering from an initialiser puts the family on the list that the review test at the end
// walks through.
const bool kTextBlockReferencesRegistered = Tovalin::Testing::RegisterReferenceFamily(TextBlockReferenceFamily);

TEST(ReferenceSceneTest, TextMatchesItsReference)
{
    ASSERT_TRUE(kTextBlockReferencesRegistered);
    Tovalin::Testing::ExpectFamilyMatchesReferences(TextBlockReferenceFamily());
}

TEST(ReferenceSheetTest, ASheetShowsEachStateInEachVariantInItsCell)
{
    const Tovalin::Testing::ReferenceFamily family = TextBlockReferenceFamily();
    const RgbaImage sheet = Tovalin::Testing::ComposeReviewSheet(family);
    std::vector<RgbaImage> pictures;
    // Draws each variant on its own, in the order of the sheet's columns, so that the sheet can be
    // compared with pictures made without it.
    for (const ReferenceVariant& variant : family.variants)
        pictures.push_back(ReferenceScene(family.cases[0].make(), variant).Capture());
    // A label column of 150, a header of 28, gaps of 12, and cells as large
    // as the largest picture (the one at scale 2).
    std::int32_t cellWidth = 0;
    std::int32_t cellHeight = 0;
    for (const RgbaImage& picture : pictures) {
        cellWidth = std::max(cellWidth, picture.width);
        cellHeight = std::max(cellHeight, picture.height);
    }
    ASSERT_EQ(pictures.size(), 4u);
    // With cells of 100 by 40, the sheet would be 150 + 4 * 112 + 12 = 610 wide and 28 + 40 + 24 =
    // 92 high.
    ASSERT_EQ(sheet.width, 150 + 4 * (cellWidth + 12) + 12);
    ASSERT_EQ(sheet.height, 28 + cellHeight + 12 + 12);
    for (std::size_t column = 0; column < pictures.size(); ++column) {
        SCOPED_TRACE(family.variants[column].Name());
        const RgbaImage& picture = pictures[column];
        // Both loops stop at the first differing pixel, so a wrong cell gives one failure and not
        // thousands.
        bool same = true;
        for (std::int32_t y = 0; y < picture.height && same; ++y) {
            // Compares all four bytes of a pixel. Pictures start at the top left of their cell:
            // with cells 100 wide, column 1 begins at 150 + 112 = 262. The rest of a cell around a
            // smaller picture is not checked.
            for (std::int32_t x = 0; x < picture.width && same; ++x)
                same = std::equal(picture.At(x, y), picture.At(x, y) + 4,
                    sheet.At(150 + std::int32_t(column) * (cellWidth + 12) + x, 28 + y));
        }
        EXPECT_TRUE(same);
    }
}

// Outside CI: writes "<family>.png" for every registered family into the
// folder TOVALIN_REVIEW_SHEETS names, to look at before references are
// committed:
//     TOVALIN_REVIEW_SHEETS=/tmp/sheets build/tests/themes_tests
//         --gtest_also_run_disabled_tests --gtest_filter='ReferenceReview*'
TEST(ReferenceReviewTest, DISABLED_WritesOneSheetPerFamily)
{
    const char* folder = std::getenv("TOVALIN_REVIEW_SHEETS");
    // An unset variable and an empty one are treated alike, and the test is skipped before any
    // folder is made.
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "TOVALIN_REVIEW_SHEETS names no folder";
    std::filesystem::create_directories(folder);
    for (const Tovalin::Testing::ReferenceFamily& family : Tovalin::Testing::RegisteredReferenceFamilies()) {
        const std::filesystem::path path = std::filesystem::path(folder) / (family.family + ".png");
        // Sheets go through the same writer as references, so one wider than MaxPngSide throws
        // std::invalid_argument and ends the test at that family.
        WritePng(path, Tovalin::Testing::ComposeReviewSheet(family));
        std::printf("%s\n", path.c_str());
    }
}

} // namespace
