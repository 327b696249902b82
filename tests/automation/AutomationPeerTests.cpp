/*
 * Exercises what automation peers share whatever their control: following substitutes, resolving
 * an element to a peer, looking up patterns by number and raising signals. The helper control
 * creates a helper peer whose substitute the tests link by hand, so a chain is made of ordinary
 * peers fetched from live controls. Lookups are compared by pointer identity. Signals are checked
 * by collecting what a subscriber receives and counting it, so a call that should stay silent
 * shows up as a missing entry.
 */
#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IGridProvider.h"
#include "tovalin/automation/ITextProvider.h"
#include "tovalin/automation/IValueProvider.h"
#include "tovalin/controls/Control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// A peer with a substitute of the test's choosing.
class SubstitutedPeer final : public ControlAutomationPeer {
public:
    explicit SubstitutedPeer(Control& owner) : ControlAutomationPeer(owner) {}
    // Null ends a chain: the last peer linked below has no substitute and is itself the answer.
    std::shared_ptr<AutomationPeer> substitute;
    std::shared_ptr<AutomationPeer> GetSubstitutePeer() const override { return substitute; }
};

class ControlWithSubstitute final : public Control {
protected:
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override { return std::make_shared<SubstitutedPeer>(*this); }
};

TEST(AutomationPeer, FollowsSubstitutesUntilOneStandsForItselfOrTheStepsRunOut)
{
    // Both vectors hold strong references, so the controls and their peers all stay alive while
    // the chain is followed.
    std::vector<std::shared_ptr<ControlWithSubstitute>> owners;
    std::vector<std::shared_ptr<SubstitutedPeer>> chain;
    for (int i = 0; i < 40; ++i) {
        owners.push_back(std::make_shared<ControlWithSubstitute>());
        // The static cast holds because the control's override creates no other peer type.
        chain.push_back(std::static_pointer_cast<SubstitutedPeer>(owners.back()->GetAutomationPeer()));
        if (i > 0)
            chain[i - 1]->substitute = chain[i];
    }
    // Forty peers are linked, so from 0 the limit of 32 cuts the walk at index 32, while from 30
    // nine replacements reach the real end at 39.
    EXPECT_EQ(FollowSubstitutePeers(chain[0]), chain[MaxSubstitutePeerSteps]) << "at most 32 replacements";
    EXPECT_EQ(FollowSubstitutePeers(chain[30]), chain[39]);

    // From 2, three replacements lead to 5, whose substitute is now itself, so 6 and later are no
    // longer reached.
    chain[5]->substitute = chain[5];
    EXPECT_EQ(FollowSubstitutePeers(chain[2]), chain[5]) << "a peer standing for itself ends the chain";
    EXPECT_EQ(FollowSubstitutePeers(nullptr), nullptr);
    // The peer holding itself would outlive the test.
    chain[5]->substitute = nullptr;
}

TEST(AutomationPeer, ResolvesAnElementToTheNearestControlOrContentElement)
{
    // Only outer has a peer with a role; the plain controls have peers without one and are passed
    // over when an element is resolved.
    auto outer = std::make_shared<ControlWithSubstitute>();
    auto plain = std::make_shared<Control>();
    auto inner = std::make_shared<Control>();
    plain->AddChild(inner);
    EXPECT_EQ(ResolveAutomationPeer(inner.get()), nullptr) << "controls without a role are in neither view";

    outer->AddChild(plain);
    // The walk starts at inner, skips it and plain, and stops at outer.
    EXPECT_EQ(ResolveAutomationPeer(inner.get()), outer->GetAutomationPeer());

    // This control is not in the tree, so its peer can be reached only as outer's substitute. The
    // view check applies to the element found, not to what stands in for it.
    auto substitute = std::make_shared<Control>();
    std::static_pointer_cast<SubstitutedPeer>(outer->GetAutomationPeer())->substitute = substitute->GetAutomationPeer();
    EXPECT_EQ(ResolveAutomationPeer(inner.get()), substitute->GetAutomationPeer())
        << "the substitute answers even when it is in neither view";
    EXPECT_EQ(ResolveAutomationPeer(nullptr), nullptr);
}

// Offers two patterns at once so that the lookup has something to tell apart; the bodies are inert
// because no test calls them.
class ValueAndGridPeer final : public ControlAutomationPeer, public IValueProvider, public IGridProvider {
public:
    explicit ValueAndGridPeer(Control& owner) : ControlAutomationPeer(owner) {}
    bool IsReadOnly() const override { return true; }
    std::string GetValue() const override { return {}; }
    void SetValue(std::string) override {}
    int GetRowCount() const override { return 0; }
    int GetColumnCount() const override { return 0; }
    std::shared_ptr<AutomationPeer> GetItem(int, int) const override { return nullptr; }
};

TEST(AutomationPeer, FindsPatternsByRawIdAsClientsSendThem)
{
    auto owner = std::make_shared<Control>();
    auto peer = std::make_shared<ValueAndGridPeer>(*owner);
    // The same pointer is expected for both patterns, which works only if the two interfaces share
    // a single IAutomationProvider base object.
    IAutomationProvider* provider = static_cast<IValueProvider*>(peer.get());
    const struct {
        std::int32_t id;
        bool found;
    } cases[] = { { 2, true }, { 9, true }, { 0, false }, { 8, false }, { 13, false }, { 14, false }, { -1, false },
        { 30000, false } };
    // Ids 2 and 9 must be found. The rest, negative and large numbers included, must give null
    // rather than throw.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(peer->GetPattern(c.id), c.found ? provider : nullptr);
    }
    EXPECT_EQ(peer->GetPattern(AutomationPattern::Grid), provider);
    // The shared base pointer says nothing about the pattern, so a caller gets the specific
    // interface by a dynamic cast.
    EXPECT_EQ(dynamic_cast<IGridProvider*>(peer->GetPattern(AutomationPattern::Grid)), static_cast<IGridProvider*>(peer.get()));
}

TEST(AutomationPeer, RaisesPatternChangesOnlyWhenAvailabilityFlips)
{
    auto owner = std::make_shared<Control>();
    std::shared_ptr<AutomationPeer> peer = owner->GetAutomationPeer();
    std::vector<AutomationPatternChangedEventArgs> raised;
    // Declared after the vector, the subscription is destroyed first, before the storage its
    // callback writes to.
    Subscription listening
        = peer->SubscribePatternChanged([&](const AutomationPatternChangedEventArgs& args) { raised.push_back(args); });
    // True to true and false to false are no flips; only the third call, false to true, may reach
    // the subscriber.
    peer->RaisePatternAvailabilityChanged(AutomationPattern::Toggle, true, true);
    peer->RaisePatternAvailabilityChanged(AutomationPattern::Toggle, false, false);
    peer->RaisePatternAvailabilityChanged(AutomationPattern::Value, false, true);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].pattern, AutomationPattern::Value);
    EXPECT_EQ(raised[0].oldAvailable, 0);
    EXPECT_EQ(raised[0].newAvailable, 1);
}

TEST(AutomationPeer, SignalsOutliveTheOwnerAndCloseWithThePeer)
{
    auto owner = std::make_shared<Control>();
    std::shared_ptr<AutomationPeer> peer = owner->GetAutomationPeer();
    // The peer is held separately, so it survives its owner, and raising signals needs nothing
    // from the control.
    owner.reset();

    std::vector<std::string> heard;
    Subscription structure = peer->SubscribeStructureChanged([&] { heard.push_back("structure"); });
    Subscription announcement = peer->SubscribeAnnouncement(
        [&](const AccessibilityAnnouncementEventArgs& args) { heard.push_back(args.message); });
    peer->RaiseStructureChanged();
    peer->RaiseAnnouncement("Saved", AccessibilityAnnouncementEventArgs::Important);
    EXPECT_EQ(heard, (std::vector<std::string> { "structure", "Saved" }));

    // The subscriptions are released after the peer on purpose. Nothing is expected afterwards:
    // the test passes if both resets return normally.
    peer.reset();
    structure.Reset();
    announcement.Reset();
}

} // namespace
} // namespace Tovalin
