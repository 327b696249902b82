/*
 * Checks that a window's peer sits at the top of its automation tree, with no parent, and also
 * serves as the root provider for focus and hit-testing queries.
 */
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/IAutomationRootProvider.h"
#include "tovalin/presentation/Window.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

TEST(TopLevelAutomationPeer, AWindowIsTheRootOfItsAutomationTree)
{
    auto window = std::make_shared<Window>();
    const std::shared_ptr<AutomationPeer> peer = window->GetAutomationPeer();
    ASSERT_NE(peer, nullptr);
    // The cast forces the lookup through the base type, so both routes must lead to the same
    // object.
    EXPECT_EQ(peer, static_cast<Control&>(*window).GetAutomationPeer()) << "one cached peer however it is asked for";
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Window);
    EXPECT_EQ(peer->GetClassName(), "Window");
    EXPECT_EQ(peer->GetParent(), nullptr);

    auto* root = dynamic_cast<IAutomationRootProvider*>(peer.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetFocusedPeer(), nullptr);
    // A point with negative coordinates hits nothing, which must give null.
    EXPECT_EQ(root->GetPeerFromPoint(Point { -5.0, -5.0 }), nullptr);
}

} // namespace
} // namespace Tovalin
