#include "tovalin/runtime/PlatformServices.h"

#include "tests/support/FakePlatformBackend.h"
#include "tovalin/platform/IDesktopWindowService.h"
#include "tovalin/platform/IDisplayService.h"
#include "tovalin/platform/PlatformServiceFallbacks.h"
#include "tovalin/services/datatransfer/DataTransfer.h"
#include "tovalin/presentation/FrameworkTrayIconManager.h"

#include <gtest/gtest.h>

namespace Tovalin {
namespace {

using Testing::FakePlatformBackend;

TEST(PlatformServices, WithoutABackendAnswersFallbacksOrEmpty)
{
    PlatformServices services;
    // The clipboard is a shared do-nothing object rather than null, so callers can use it
    // unchecked and learn of the failure from the results.
    auto clipboard = services.GetClipboard();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard, EmptyClipboard::Instance());
    EXPECT_FALSE(clipboard->SupportsKind(ClipboardKind::System));
    EXPECT_FALSE(clipboard->Clear(ClipboardKind::System));
    const ClipboardWriteResult written = clipboard->WriteData(ClipboardKind::System, DataTransfer {});
    EXPECT_EQ(written.code, 2);
    EXPECT_EQ(written.message, "Clipboard channel is unavailable.");
    EXPECT_FALSE(clipboard->WriteText(ClipboardKind::System, "x"));
    bool called = false;
    // The handler is refused: the returned subscription is empty, so there is nothing to
    // disconnect later.
    EXPECT_TRUE(clipboard->ConnectChanged([&called](ClipboardKind) { called = true; }).IsEmpty());
    EXPECT_FALSE(called);

    auto displays = services.GetDisplayService();
    EXPECT_FALSE(displays->IsSupported());
    EXPECT_TRUE(displays->GetDisplays().empty());
    EXPECT_FALSE(displays->GetPrimaryDisplay().has_value());

    auto windows = services.GetDesktopWindowService();
    EXPECT_EQ(windows->GetAvailability(), 1);
    auto foreground = windows->GetForegroundWindowId();
    EXPECT_EQ(foreground.status, 1);
    EXPECT_FALSE(foreground.value.has_value());
    EXPECT_TRUE(windows->ListWindows().empty());

    // These three have no fallback object, so callers must test for null.
    EXPECT_EQ(services.GetLauncher(), nullptr);
    EXPECT_EQ(services.GetPlatformSettings(), nullptr);
    EXPECT_EQ(services.GetTrayIconManager(), nullptr);
}

TEST(PlatformServices, WindowClipboardFallsBackToTheSharedOne)
{
    FakePlatformBackend backend;
    PlatformServices services;
    services.SetBackend(&backend);
    EXPECT_EQ(services.GetClipboardForWindow(nullptr), EmptyClipboard::Instance());

    backend.clipboard = std::make_shared<Testing::FakeClipboard>();
    // The new clipboard shows up without another SetBackend call, so the earlier fallback answer
    // was not cached.
    EXPECT_EQ(services.GetClipboardForWindow(nullptr), backend.clipboard);
    backend.windowClipboard = std::make_shared<Testing::FakeClipboard>();
    // Once both exist, the window's own clipboard wins over the shared one.
    EXPECT_EQ(services.GetClipboardForWindow(nullptr), backend.windowClipboard);
}

TEST(PlatformServices, WrapsTrayManagersThatNeedTheFrameworkManagerOnce)
{
    FakePlatformBackend backend;
    PlatformServices services;
    services.SetBackend(&backend);

    backend.trayIconManager = std::make_shared<Testing::FakeTrayIconManager>(0);
    EXPECT_EQ(services.GetTrayIconManager(), backend.trayIconManager);

    // A manager built with 1 gets wrapped, while the one built with 0 came back as it was.
    backend.trayIconManager = std::make_shared<Testing::FakeTrayIconManager>(1);
    auto wrapped = services.GetTrayIconManager();
    auto* framework = dynamic_cast<FrameworkTrayIconManager*>(wrapped.get());
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(framework->PlatformManager(), backend.trayIconManager);
    // The same wrapper has to come back, or state held by the first one would be split between two
    // managers.
    EXPECT_EQ(services.GetTrayIconManager(), wrapped);

    // A backend change drops the cached manager.
    services.SetBackend(&backend);
    // The local pointer keeps the old wrapper alive, so a new one cannot reuse its address and the
    // comparison is reliable. Setting the same backend again is enough to drop the cache.
    EXPECT_NE(services.GetTrayIconManager(), wrapped);
}

} // namespace
} // namespace Tovalin
