/*
 * Checks that a Separator's pseudo-class follows its orientation, and that its automation peer
 * reports the separator type and class name.
 */
#include "tovalin/controls/Separator.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/AutomationPeer.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

// The theme selects on these: exactly one of them, by orientation, from the start.
TEST(Separator, CarriesThePseudoClassOfItsOrientation)
{
    auto separator = std::make_shared<Separator>();
    EXPECT_EQ(separator->GetOrientation(), Orientation::Horizontal);
    EXPECT_TRUE(separator->HasPseudoClass("horizontal"));
    EXPECT_FALSE(separator->HasPseudoClass("vertical"));

    separator->SetOrientation(Orientation::Vertical);
    EXPECT_FALSE(separator->HasPseudoClass("horizontal"));
    EXPECT_TRUE(separator->HasPseudoClass("vertical"));

    // Dropping the local value brings back the horizontal default seen at the start. The
    // pseudo-classes have to follow this route too, not just the setter.
    separator->ClearValue(Separator::OrientationProperty(), ValueSource::Local);
    EXPECT_TRUE(separator->HasPseudoClass("horizontal"));
    EXPECT_FALSE(separator->HasPseudoClass("vertical"));
}

TEST(Separator, NamesItselfASeparatorToAssistiveTechnology)
{
    auto separator = std::make_shared<Separator>();
    const std::shared_ptr<AutomationPeer> peer = separator->GetAutomationPeer();
    // Stops the test here on null, because the next lines dereference the peer.
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Separator);
    EXPECT_EQ(peer->GetClassName(), "Separator");
}

} // namespace
} // namespace Tovalin
