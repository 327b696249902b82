/*
 * Checks how VisualTree climbs from an element through nested roots to the outermost window and
 * finds the launcher and overlay hosts there. Popups are roots that name another root as their
 * host, so the tests build chains and rings of such roots. Each root attaches to itself on
 * creation and detaches in its destructor.
 */
#include "tests/support/FakeOverlayHost.h"
#include "tests/support/InertVisualRoot.h"
#include "tovalin/input/ILauncherHost.h"
#include "tovalin/input/IHostedVisualTreeRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

// A root that is itself a visual, hosted by another root when it is a popup.
class HostedRoot : public Visual, public Testing::InertVisualRoot, public IHostedVisualTreeRoot {
public:
    static std::shared_ptr<HostedRoot> Create(IVisualRoot* host)
    {
        auto root = std::make_shared<HostedRoot>();
        // Set before attaching, so the host is already known while the root attaches.
        root->host = host;
        root->AttachToVisualRoot(root.get());
        return root;
    }

    ~HostedRoot() override
    {
        // Detaches while this class's part of the object still exists.
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }

    IVisualRoot* GetHostRoot() const override { return host; }

    // Not owned: the host has to outlive its use here, and a ring of roots creates no ownership
    // cycle.
    IVisualRoot* host = nullptr;
};

// A window: the outermost root, which launches and shows overlays.
class HostingWindow : public Visual, public Testing::InertVisualRoot, public ILauncherHost, public Testing::FakeOverlayHost {
public:
    static std::shared_ptr<HostingWindow> Create()
    {
        auto window = std::make_shared<HostingWindow>();
        window->AttachToVisualRoot(window.get());
        return window;
    }

    std::int32_t Launch(const std::string&) override { return 0; }

    ~HostingWindow() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }
};

// The lookup from inNested crosses two host links, nested to popup to window, before it reaches a
// root that implements the host interfaces.
TEST(VisualTree, ElementsInPopupsFindTheHostsOfTheOutermostWindow)
{
    auto window = HostingWindow::Create();
    auto popup = HostedRoot::Create(window.get());
    auto nested = HostedRoot::Create(popup.get());
    auto inWindow = std::make_shared<Visual>();
    auto inNested = std::make_shared<Visual>();
    window->AddVisualChild(inWindow);
    nested->AddVisualChild(inNested);

    EXPECT_EQ(VisualTree::GetOutermostRoot(nested.get()), window.get());
    EXPECT_EQ(VisualTree::GetLauncherHost(inWindow.get()), static_cast<ILauncherHost*>(window.get()));
    EXPECT_EQ(VisualTree::GetLauncherHost(inNested.get()), static_cast<ILauncherHost*>(window.get()));
    EXPECT_EQ(VisualTree::GetOverlayHost(inNested.get()), static_cast<IOverlayHost*>(window.get()));

    // An element without a root, and a null element, yield null instead of failing.
    const auto detached = std::make_shared<Visual>();
    EXPECT_EQ(VisualTree::GetLauncherHost(detached.get()), nullptr);
    EXPECT_EQ(VisualTree::GetOverlayHost(nullptr), nullptr);
    // An unhosted popup is its own outermost root, and it hosts nothing.
    auto orphan = HostedRoot::Create(nullptr);
    EXPECT_EQ(VisualTree::GetOutermostRoot(orphan.get()), orphan.get());
    EXPECT_EQ(VisualTree::GetLauncherHost(orphan.get()), nullptr);
}

// Rings of one to four roots must end the climb with null.
TEST(VisualTree, AHostCycleHasNoOutermostRootInsteadOfHanging)
{
    for (int length = 1; length <= 4; ++length) {
        SCOPED_TRACE(length);
        std::shared_ptr<HostedRoot> roots[4];
        for (int index = 0; index < length; ++index)
            roots[index] = HostedRoot::Create(nullptr);
        // Links each root to the next and the last to the first: length 3 gives 0 to 1, 1 to 2, 2
        // to 0, and length 1 makes a root host itself.
        for (int index = 0; index < length; ++index)
            roots[index]->host = roots[(index + 1) % length].get();
        // Stands outside the ring and leads into it. A climb that only watched for its own
        // starting point would never stop here.
        auto leading = HostedRoot::Create(roots[0].get());

        EXPECT_EQ(VisualTree::GetOutermostRoot(roots[0].get()), nullptr);
        EXPECT_EQ(VisualTree::GetOutermostRoot(leading.get()), nullptr);
        EXPECT_EQ(VisualTree::GetHostInputRoot(leading.get()), nullptr);
    }
}

} // namespace
} // namespace Tovalin
