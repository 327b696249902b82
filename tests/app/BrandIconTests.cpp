#include "tests/app/ShellServicesFixture.h"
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

constexpr int BrandTestSizes[] = { 16, 20, 24, 32, 40, 48, 64, 128, 256 };

std::string BrandTestPath(int size)
{
    return "Brand/scrivlet-icon-" + std::to_string(size) + ".png";
}

// The brand images as the program carries them, by package path.
std::map<std::string, std::string> CompiledBrandImages()
{
    const Tovalin::AssetManager compiled(true);
    std::map<std::string, std::string> files;
    for (const int size : BrandTestSizes) {
        const Tovalin::Asset asset =
            compiled.Open(Tovalin::AssetUri::FromParts("com.dovrendal.scrivlet", BrandTestPath(size)));
        files[BrandTestPath(size)] = std::string(reinterpret_cast<const char*>(asset.Data()), asset.Size());
    }
    return files;
}

// An asset manager that serves only `files` as the application's package.
std::unique_ptr<Tovalin::AssetManager> BrandTestAssets(std::map<std::string, std::string> files,
    std::vector<Tovalin::AssetMountHandle>& mounts)
{
    auto assets = std::make_unique<Tovalin::AssetManager>(false);
    mounts.push_back(assets->Mount(
        std::make_shared<Tovalin::Testing::FakeAssetProvider>("com.dovrendal.scrivlet", std::move(files))));
    return assets;
}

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
    ASSERT_EQ(small, 16);
    const std::shared_ptr<Tovalin::Bitmap> tray =
        icon->SelectRepresentation(Tovalin::PixelSize { small, GetSystemMetrics(SM_CYSMICON) });
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->GetPixelSize(), (Tovalin::PixelSize { 16, 16 }));
}

TEST(BrandIcons, AMissingImageIsLeftOutOfTheIcon)
{
    std::map<std::string, std::string> files = CompiledBrandImages();
    files.erase(BrandTestPath(40));
    std::vector<Tovalin::AssetMountHandle> mounts;
    Testing::ShellServicesFixture shell(BrandTestAssets(std::move(files), mounts));
    shell.application->LoadBrandIcons();
    ASSERT_NE(shell.application->WindowIcon(), nullptr);
    EXPECT_EQ(IconWidths(shell.application->WindowIcon()), (std::vector<int> { 16, 20, 24, 32, 48, 64, 128, 256 }));
}

TEST(BrandIcons, ACorruptImageIsLeftOutOfTheIcon)
{
    std::map<std::string, std::string> files = CompiledBrandImages();
    // A PNG signature followed by nothing that decodes.
    files[BrandTestPath(24)] = std::string("\x89PNG\r\n\x1a\n", 8) + "not an image";
    std::vector<Tovalin::AssetMountHandle> mounts;
    Testing::ShellServicesFixture shell(BrandTestAssets(std::move(files), mounts));
    shell.application->LoadBrandIcons();
    ASSERT_NE(shell.application->WindowIcon(), nullptr);
    EXPECT_EQ(IconWidths(shell.application->WindowIcon()), (std::vector<int> { 16, 20, 32, 40, 48, 64, 128, 256 }));
}

TEST(BrandIcons, WithoutAnyImageTheIconStaysEmpty)
{
    std::vector<Tovalin::AssetMountHandle> mounts;
    Testing::ShellServicesFixture shell(BrandTestAssets({}, mounts));
    shell.application->LoadBrandIcons();
    EXPECT_EQ(shell.application->WindowIcon(), nullptr);
}

// Two images of one pixel size break the icon's rules: the icon loaded before stays.
TEST(BrandIcons, ImagesThatCannotMakeAnIconLeaveThePreviousOne)
{
    std::map<std::string, std::string> files = CompiledBrandImages();
    std::vector<Tovalin::AssetMountHandle> mounts;
    auto assets = BrandTestAssets(files, mounts);
    Tovalin::AssetManager* manager = assets.get();
    Testing::ShellServicesFixture shell(std::move(assets));
    shell.application->LoadBrandIcons();
    const std::shared_ptr<Tovalin::DesktopIcon> first = shell.application->WindowIcon();
    ASSERT_NE(first, nullptr);

    files[BrandTestPath(20)] = files[BrandTestPath(16)];
    mounts.clear();
    mounts.push_back(manager->Mount(
        std::make_shared<Tovalin::Testing::FakeAssetProvider>("com.dovrendal.scrivlet", std::move(files))));
    shell.application->LoadBrandIcons();
    EXPECT_EQ(shell.application->WindowIcon(), first);
}

} // namespace
} // namespace Scrivlet
