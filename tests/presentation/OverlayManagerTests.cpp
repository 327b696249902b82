#include "tovalin/presentation/FocusManager.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/presentation/OverlayManager.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeOverlayHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using OverlayLog = std::vector<std::string>;

class NamedOverlay final : public Overlay {
public:
    explicit NamedOverlay(std::string overlayName) : name(std::move(overlayName)) {}
    std::string name;
};

std::string OverlayNameOf(const Visual* visual)
{
    const auto* named = dynamic_cast<const NamedOverlay*>(visual);
    return named != nullptr ? named->name : "?";
}

class WindowScope final : public IFocusScope {
public:
    Visual* GetFocusScopeRoot() const override { return nullptr; }
};

std::string DescribeScope(IFocusScope* scope)
{
    if (scope == nullptr)
        return "none";
    const Visual* root = scope->GetFocusScopeRoot();
    return root == nullptr ? "window" : OverlayNameOf(root);
}

class RecordingFocus final : public FocusManager {
public:
    explicit RecordingFocus(OverlayLog& log) : m_log(&log) {}
    bool Focus(Control*, std::int32_t, KeyModifiers) override { return false; }
    Control* GetFocusedElement() const override { return focused; }
    bool CanFocus(const LogicalObject* element) const override { return element != nullptr; }
    void SetActiveScope(IFocusScope* scope, bool restore) override
    {
        m_log->push_back("activate " + DescribeScope(scope) + (restore ? " restoring" : ""));
    }
    void LeaveScope(IFocusScope* scope) override { m_log->push_back("forget " + DescribeScope(scope)); }

    Control* focused = nullptr;

private:
    OverlayLog* m_log;
};

class RecordingOverlayHost final : public OverlayManager::Host {
public:
    explicit RecordingOverlayHost(OverlayLog& log) : focus(log), m_log(&log) {}
    void VerifyDispatcherThread() const override {}
    bool IsDispatcherThread() const noexcept override { return true; }
    FocusManager* GetFocusManager() const override { return &focus; }
    IFocusScope* GetPopupTopFocusScope() const override { return nullptr; }
    IFocusScope* GetWindowFocusScope() const override { return &windowScope; }
    void RemoveFromOverlayLayer(Overlay& overlay) override
    {
        m_log->push_back("layer " + OverlayNameOf(&overlay));
        if (throwOnLayerRemoval)
            throw std::runtime_error("layer removal failed");
    }
    void RequestFrame(FrameInvalidationKind) override { m_log->push_back("frame"); }

    mutable RecordingFocus focus;
    mutable WindowScope windowScope;
    bool throwOnLayerRemoval = false;

private:
    OverlayLog* m_log;
};

using FakeOverlayHostWindow = Testing::FakeOverlayHost;

struct OverlayWindow {
    OverlayLog log;
    RecordingOverlayHost host { log };
    FakeOverlayHostWindow window;
    OverlayManager overlays { &host };
    std::vector<Subscription> subscriptions;

    std::shared_ptr<Overlay> Open(const std::string& name, bool takesFocus = false)
    {
        std::shared_ptr<Overlay> overlay = std::make_shared<NamedOverlay>(name);
        overlay->SetFocusPolicy(takesFocus ? Overlay::FocusPolicyTakesFocus : 0);
        overlay->SetOpenState(&window, true);
        for (const RoutedEventBase* event : { Overlay::OpenedEvent(), Overlay::ClosedEvent() }) {
            subscriptions.push_back(overlay->SubscribeHandler(event, [this](LogicalObject& sender, RoutedEventArgs&) {
                const auto& changed = static_cast<Overlay&>(sender);
                log.push_back((changed.GetIsOpen() ? "opened " : "closed ") + OverlayNameOf(&changed));
            }));
        }
        OverlayManager::OpenProgress progress;
        overlays.AddOverlay(overlay, progress);
        return overlay;
    }
};

TEST(OverlayManager, ClosingAnOverlayThatIsNotOpenDoesNothing)
{
    OverlayWindow window;
    auto stranger = std::make_shared<Overlay>();
    window.overlays.CloseOverlay(*stranger, true);
    EXPECT_TRUE(window.log.empty());
    EXPECT_TRUE(window.overlays.IsEmpty());
}

TEST(OverlayManager, ClosesTheOverlayStepByStep)
{
    OverlayWindow window;
    auto dialog = window.Open("dialog");
    window.overlays.CloseOverlay(*dialog, false);

    EXPECT_EQ(window.log, (OverlayLog { "layer dialog", "frame", "closed dialog" }));
    EXPECT_FALSE(dialog->GetIsOpen());
    EXPECT_EQ(dialog->GetHost(), nullptr);
    EXPECT_FALSE(dialog->IsClosing());
    EXPECT_TRUE(window.overlays.IsEmpty());
}

TEST(OverlayManager, RefusingOrThrowingCloseRequestKeepsTheOverlayOpen)
{
    OverlayWindow window;
    auto dialog = window.Open("dialog", true);
    bool refuse = true;
    bool fail = false;
    const Subscription closing = dialog->SubscribeClosing([&](Overlay&, bool& cancel) {
        if (fail)
            throw std::runtime_error("close request failed");
        cancel = refuse;
    });

    window.overlays.CloseOverlay(*dialog, true);
    EXPECT_TRUE(dialog->GetIsOpen());
    EXPECT_EQ(window.overlays.GetTopFocusScope(), &dialog->GetFocusScope());

    fail = true;
    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { window.overlays.CloseOverlay(*dialog, true); }),
              "close request failed");
    EXPECT_TRUE(dialog->GetIsOpen());
    EXPECT_FALSE(dialog->IsClosing());
    EXPECT_FALSE(window.overlays.IsEmpty());

    // Closing all without asking does not consult the handler.
    window.overlays.CloseAllOverlays(false);
    EXPECT_FALSE(dialog->GetIsOpen());
    EXPECT_EQ(window.overlays.GetTopFocusScope(), nullptr);
}

TEST(OverlayManager, CloseAllClosesNewestFirst)
{
    OverlayWindow window;
    window.Open("first");
    window.Open("second");
    window.Open("third");
    window.overlays.CloseAllOverlays(false);

    OverlayLog closed;
    for (const std::string& line : window.log) {
        if (line.starts_with("closed "))
            closed.push_back(line);
    }
    EXPECT_EQ(closed, (OverlayLog { "closed third", "closed second", "closed first" }));
}

TEST(OverlayManager, FocusReturnsToTheScopeActiveAfterTheClose)
{
    struct Case {
        const char* name;
        bool focusInside;
        bool olderFocusOverlay;
        OverlayLog focusSteps;
    };
    const Case cases[] = {
        { "focus inside", true, false, { "forget dialog", "activate window restoring" } },
        { "focus elsewhere", false, false, { "activate window", "forget dialog" } },
        { "older focus overlay", true, true, { "forget dialog", "activate older restoring" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayWindow window;
        auto elsewhere = std::make_shared<Control>();
        if (c.olderFocusOverlay)
            window.Open("older", true);
        auto dialog = window.Open("dialog", true);
        auto field = std::make_shared<Control>();
        dialog->AddVisualChild(field);
        window.host.focus.focused = c.focusInside ? field.get() : elsewhere.get();

        window.overlays.CloseOverlay(*dialog, false);
        const OverlayLog focusSteps(window.log.begin(), window.log.begin() + 2);
        EXPECT_EQ(focusSteps, c.focusSteps);
        // The focus manager answers null once the focused element is gone.
        window.host.focus.focused = nullptr;
    }
}

TEST(OverlayManager, FailingStepDoesNotStopTheLaterOnes)
{
    OverlayWindow window;
    auto dialog = window.Open("dialog");
    window.host.throwOnLayerRemoval = true;

    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { window.overlays.CloseOverlay(*dialog, false); }),
              "layer removal failed");
    EXPECT_EQ(window.log, (OverlayLog { "layer dialog", "frame", "closed dialog" }));
    EXPECT_FALSE(dialog->GetIsOpen());
    EXPECT_FALSE(dialog->IsClosing());
}

TEST(OverlayManager, CloseFromAClosedHandlerOfTheSameOverlayDoesNothing)
{
    OverlayWindow window;
    auto dialog = window.Open("dialog");
    int requests = 0;
    const Subscription closing = dialog->SubscribeClosing([&](Overlay& overlay, bool&) {
        ++requests;
        window.overlays.CloseOverlay(overlay, true);
    });
    window.overlays.CloseOverlay(*dialog, true);

    EXPECT_EQ(requests, 1);
    EXPECT_EQ(window.log, (OverlayLog { "layer dialog", "frame", "closed dialog" }));
}

TEST(OverlayManager, ElementLeavingClosesOnlyTheOverlaysOwnedInsideIt)
{
    OverlayWindow window;
    auto panel = std::make_shared<Control>();
    auto button = std::make_shared<Control>();
    auto unrelated = std::make_shared<Control>();
    panel->AddVisualChild(button);
    auto menu = window.Open("menu");
    menu->SetOwnerReference(ElementReference(button.get()));
    auto tip = window.Open("tip");
    tip->SetOwnerReference(ElementReference(unrelated.get()));
    const Subscription closing = menu->SubscribeClosing([](Overlay&, bool& cancel) { cancel = true; });

    window.overlays.CloseOverlaysWithin(*panel);

    EXPECT_FALSE(menu->GetIsOpen());
    EXPECT_EQ(menu->GetOwner(), nullptr);
    EXPECT_TRUE(tip->GetIsOpen());
    EXPECT_EQ(tip->GetOwner(), unrelated.get());
    EXPECT_EQ(window.overlays.GetOverlays().size(), 1u);
}

TEST(OverlayManager, RollBackUndoesOnlyWhatOpeningDid)
{
    OverlayWindow window;
    auto previousOwner = std::make_shared<Control>();
    auto dialog = window.Open("dialog", true);
    OverlayManager::OpenProgress progress;
    progress.addedToOverlays = true;
    progress.addedToFocusOverlays = true;
    progress.previousOwner = ElementReference(previousOwner.get());
    progress.previousFocusScope = &window.host.windowScope;
    window.log.clear();

    window.overlays.RollBackOpen(*dialog, progress);

    EXPECT_TRUE(window.overlays.IsEmpty());
    EXPECT_EQ(window.overlays.GetTopFocusScope(), nullptr);
    EXPECT_FALSE(dialog->GetIsOpen());
    EXPECT_EQ(dialog->GetOwner(), previousOwner.get());
    // The open-state notice had not been raised, so none is raised now.
    EXPECT_EQ(window.log, (OverlayLog { "layer dialog", "activate window restoring" }));
}

TEST(OverlayManager, DestroyingTheManagerClosesWithoutAsking)
{
    OverlayLog log;
    RecordingOverlayHost host(log);
    FakeOverlayHostWindow hostWindow;
    auto dialog = std::make_shared<Overlay>();
    dialog->SetOpenState(&hostWindow, true);
    const Subscription closing = dialog->SubscribeClosing([](Overlay&, bool& cancel) { cancel = true; });
    {
        OverlayManager overlays(&host);
        OverlayManager::OpenProgress progress;
        overlays.AddOverlay(dialog, progress);
    }
    EXPECT_FALSE(dialog->GetIsOpen());
}

} // namespace
} // namespace Tovalin
