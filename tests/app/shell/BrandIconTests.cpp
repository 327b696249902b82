/*
 * Checks how the application builds its window icon from square PNG images, one for each size in a
 * fixed list. The compiled-in images are read into a map from package path to file bytes, a test
 * removes or overwrites entries, and the map is mounted as the application's package in an asset
 * manager of its own. The shell fixture takes that manager, LoadBrandIcons runs, and the test
 * reads the widths held by the icon and the branding lines of the log. The log is opened before
 * the load whose warnings are checked.
 */
#include "tests/app/shell/ShellServicesFixture.h"
#include "tests/support/FakeAssetProvider.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/DesktopIcon.h"
#include "tovalin/services/assets/Asset.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

// Kept in ascending order because the widths read from the icon are compared with lists in this
// order. The length also serves as the expected number of failures when the package is empty, so a
// new size needs an image and a place in those lists.
constexpr int BrandTestSizes[] = { 16, 20, 24, 32, 40, 48, 64, 128, 256 };

// Used both as the key of the file map and to open the compiled asset, so the two cannot drift
// apart. Size 40 gives Brand/scrivlet-icon-40.png, the same text the log shows after path=.
std::string BrandTestPath(int size)
{
    return "Brand/scrivlet-icon-" + std::to_string(size) + ".png";
}

// The brand images as the program carries them, by package path.
std::map<std::string, std::string> CompiledBrandImages()
{
    // True here and false in BrandTestAssets: this manager has to find the compiled-in images, the
    // other one must know only what is mounted on it.
    const Tovalin::AssetManager compiled(true);
    std::map<std::string, std::string> files;
    for (const int size : BrandTestSizes) {
        const Tovalin::Asset asset =
            compiled.Open(Tovalin::AssetUri::FromParts("com.dovrendal.scrivlet", BrandTestPath(size)));
        // The length is passed explicitly because PNG data contains zero bytes, which would end a
        // plain C string early. The copy also outlives the asset, which goes away at the end of
        // each round.
        files[BrandTestPath(size)] = std::string(reinterpret_cast<const char*>(asset.Data()), asset.Size());
    }
    return files;
}

// An asset manager that serves only `files` as the application's package.
std::unique_ptr<Tovalin::AssetManager> BrandTestAssets(std::map<std::string, std::string> files,
    std::vector<Tovalin::AssetMountHandle>& mounts)
{
    auto assets = std::make_unique<Tovalin::AssetManager>(false);
    // The handle goes into the caller's vector, which the tests declare before the fixture, so the
    // mount lasts as long as the fixture unless a test clears the vector.
    mounts.push_back(assets->Mount(
        std::make_shared<Tovalin::Testing::FakeAssetProvider>("com.dovrendal.scrivlet", std::move(files))));
    return assets;
}

// The branding lines of the log, each without its time stamp.
std::vector<std::string> BrandLogLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        // A last line without a line feed ends at the end of the log; start then becomes size + 1
        // and the loop stops.
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        // The first such match lies between time stamp and level. Skipping two characters drops
        // the closing bracket and the space, so the kept text begins with "[WARN]" or another
        // level.
        const std::size_t level = line.find("] [");
        if (level != std::string::npos && line.find("[branding.") != std::string::npos)
            lines.push_back(line.substr(level + 2));
    }
    return lines;
}

// Widths in the order the icon holds its images. The icon must not be null, so callers assert that
// first; an image that is not square is reported but still listed.
std::vector<int> IconWidths(const std::shared_ptr<Tovalin::DesktopIcon>& icon)
{
    std::vector<int> widths;
    for (const std::shared_ptr<Tovalin::Bitmap>& bitmap : icon->Representations()) {
        EXPECT_EQ(bitmap->GetPixelSize().width, bitmap->GetPixelSize().height);
        widths.push_back(bitmap->GetPixelSize().width);
    }
    return widths;
}

TEST(BrandIcons, NineSizesFromTheProgramsOwnPackage)
{
    Testing::ShellServicesFixture shell;
    EXPECT_EQ(shell.application->WindowIcon(), nullptr);
    shell.application->LoadBrandIcons();
    const std::shared_ptr<Tovalin::DesktopIcon> icon = shell.application->WindowIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(IconWidths(icon), (std::vector<int> { 16, 20, 24, 32, 40, 48, 64, 128, 256 }));

    // The notification area asks for the system's small-icon size and gets that image, not a scaled one.
    const int small = GetSystemMetrics(SM_CXSMICON);
    // The 16 by 16 result below holds only for this metric, so the test stops here on a system
    // with another small-icon size.
    ASSERT_EQ(small, 16);
    const std::shared_ptr<Tovalin::Bitmap> tray =
        icon->SelectRepresentation(Tovalin::PixelSize { small, GetSystemMetrics(SM_CYSMICON) });
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->GetPixelSize(), (Tovalin::PixelSize { 16, 16 }));
}

TEST(BrandIcons, AMissingImageIsLeftOutOfTheIcon)
{
    std::map<std::string, std::string> files = CompiledBrandImages();
    // Eight images remain, and the one gap must cost neither the icon nor its neighbours.
    files.erase(BrandTestPath(40));
    std::vector<Tovalin::AssetMountHandle> mounts;
    Testing::ShellServicesFixture shell(BrandTestAssets(std::move(files), mounts));
    shell.application->OpenLog();
    shell.application->LoadBrandIcons();
    ASSERT_NE(shell.application->WindowIcon(), nullptr);
    EXPECT_EQ(IconWidths(shell.application->WindowIcon()), (std::vector<int> { 16, 20, 24, 32, 48, 64, 128, 256 }));
    const std::vector<std::string> lines = BrandLogLines(shell.LogText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
        "[WARN] [branding.iconLoadFailed] path=Brand/scrivlet-icon-40.png "
        "error=Asset was not found: asset://com.dovrendal.scrivlet/Brand/scrivlet-icon-40.png");
}

TEST(BrandIcons, ACorruptImageIsLeftOutOfTheIcon)
{
    std::map<std::string, std::string> files = CompiledBrandImages();
    // A PNG signature followed by nothing that decodes.
    files[BrandTestPath(24)] = std::string("\x89PNG\r\n\x1a\n", 8) + "not an image";
    std::vector<Tovalin::AssetMountHandle> mounts;
    Testing::ShellServicesFixture shell(BrandTestAssets(std::move(files), mounts));
    shell.application->OpenLog();
    shell.application->LoadBrandIcons();
    ASSERT_NE(shell.application->WindowIcon(), nullptr);
    EXPECT_EQ(IconWidths(shell.application->WindowIcon()), (std::vector<int> { 16, 20, 32, 40, 48, 64, 128, 256 }));
    // An image that opens but does not decode has its own event, without the error field that a
    // missing file gets.
    EXPECT_EQ(BrandLogLines(shell.LogText()),
        (std::vector<std::string> { "[WARN] [branding.iconDecodeFailed] path=Brand/scrivlet-icon-24.png" }));
}

TEST(BrandIcons, WithoutAnyImageTheIconStaysEmpty)
{
    std::vector<Tovalin::AssetMountHandle> mounts;
    Testing::ShellServicesFixture shell(BrandTestAssets({}, mounts));
    shell.application->OpenLog();
    shell.application->LoadBrandIcons();
    // With nothing loaded there is no icon object at all, rather than one without images.
    EXPECT_EQ(shell.application->WindowIcon(), nullptr);
    // One failure per size, and nothing about the icon itself.
    const std::vector<std::string> lines = BrandLogLines(shell.LogText());
    EXPECT_EQ(lines.size(), std::size(BrandTestSizes));
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the line begins with this prefix.
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("[WARN] [branding.iconLoadFailed] ", 0), 0u) << line;
}

// Two images of one pixel size break the icon's rules: the icon loaded before stays.
TEST(BrandIcons, ImagesThatCannotMakeAnIconLeaveThePreviousOne)
{
    std::map<std::string, std::string> files = CompiledBrandImages();
    std::vector<Tovalin::AssetMountHandle> mounts;
    // The map is copied, not moved, because it is altered and mounted again further down.
    auto assets = BrandTestAssets(files, mounts);
    // Taken before ownership moves into the fixture; the manager itself stays at the same address
    // and lives as long as its owner.
    Tovalin::AssetManager* manager = assets.get();
    Testing::ShellServicesFixture shell(std::move(assets));
    shell.application->LoadBrandIcons();
    const std::shared_ptr<Tovalin::DesktopIcon> first = shell.application->WindowIcon();
    ASSERT_NE(first, nullptr);

    // Path 20 now yields a 16 pixel image, so the loaded set holds 16 twice and 20 not at all.
    files[BrandTestPath(20)] = files[BrandTestPath(16)];
    // The first mount has to go before the second is made, so that only the altered images answer
    // for the package.
    mounts.clear();
    mounts.push_back(manager->Mount(
        std::make_shared<Tovalin::Testing::FakeAssetProvider>("com.dovrendal.scrivlet", std::move(files))));
    shell.application->OpenLog();
    shell.application->LoadBrandIcons();
    // Compares pointers: the very same icon object must remain, not an equal one built again.
    EXPECT_EQ(shell.application->WindowIcon(), first);
    EXPECT_EQ(BrandLogLines(shell.LogText()), (std::vector<std::string> {
        "[WARN] [branding.iconSetFailed] DesktopIcon bitmap representation sizes must be unique." }));
}

} // namespace
} // namespace Scrivlet
