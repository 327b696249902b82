/*
 * Tests how a combo box presents itself to automation clients: its value, its read-only state and
 * its expand/collapse state. The fixture fills the combo box with two items, takes its peer and
 * records the property changes the peer raises. Each test then acts on either the control or the
 * peer and checks both the other side and the recorded changes. RaisedIds filters that record in
 * place, so it has to run before a test indexes into the raised changes. One separate test covers
 * the peer of a single item.
 */
#include "tovalin/automation/ComboBoxAutomationPeer.h"

#include "tests/library/items/ComboBoxTestSupport.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/library/items/ComboBoxItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ComboBoxText;
using Testing::ExceptionMessageOf;

class ComboBoxAutomationPeerTest : public Testing::ComboBoxFixture {
protected:
    ComboBoxAutomationPeerTest()
    {
        // The items go in before the subscription is made, so adding them leaves nothing in the
        // record. The underscore in the second text is there for the access-key check.
        AddTexts({ "Small", "_Large" });
        peer = std::dynamic_pointer_cast<ComboBoxAutomationPeer>(comboBox->GetAutomationPeer());
        changes = peer->SubscribePropertyChanged(
            [this](const AutomationPropertyChangedEventArgs& args) { raised.push_back(args); });
    }

    // The changes of the value and expand/collapse patterns, in order; the
    // selection pattern's own changes are left out.
    std::vector<AutomationPropertyId> RaisedIds()
    {
        // The entries are erased from the member itself, not from a copy. Afterwards raised[i] is
        // the change behind ids[i], which the tests rely on when they read old and new values.
        std::erase_if(raised, [](const AutomationPropertyChangedEventArgs& args) {
            return args.property != AutomationPropertyId::ValueValue
                && args.property != AutomationPropertyId::ValueIsReadOnly
                && args.property != AutomationPropertyId::ExpandCollapseState;
        });
        std::vector<AutomationPropertyId> ids;
        for (const AutomationPropertyChangedEventArgs& args : raised)
            ids.push_back(args.property);
        return ids;
    }

    std::shared_ptr<ComboBoxAutomationPeer> peer;
    std::vector<AutomationPropertyChangedEventArgs> raised;
    // Declared after the record its callback writes to, so it is destroyed before that record.
    Subscription changes;
};

TEST_F(ComboBoxAutomationPeerTest, ANonEditableValueIsTheSelectedTextAndCannotBeSet)
{
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::ComboBox);
    EXPECT_EQ(peer->GetClassName(), "ComboBox");
    EXPECT_TRUE(peer->IsReadOnly());
    EXPECT_EQ(peer->GetValue(), "");

    // The value text is the display text: the access-key marker goes.
    comboBox->SetSelectedIndex(1);
    EXPECT_EQ(peer->GetValue(), "Large");
    // RaisedIds strips the selection changes first; only then is raised.back() sure to be a change
    // of the value.
    ASSERT_EQ(RaisedIds().back(), AutomationPropertyId::ValueValue);
    EXPECT_EQ(raised.back().newValue.Unbox<std::string>(), "Large");

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { peer->SetValue("Small"); }),
        "The automation combo box value is read-only.");
    // The refused set must have no effect on either side: "Small" would match index 0, yet index 1
    // stays selected. The text also stays empty, since selecting in a non-editable combo box does
    // not write it.
    EXPECT_EQ(comboBox->GetSelectedIndex(), 1);
    EXPECT_EQ(comboBox->GetText(), "");
}

TEST_F(ComboBoxAutomationPeerTest, MakingItEditableReportsReadOnlyAndTheValueOnce)
{
    comboBox->SetText("typed");
    EXPECT_TRUE(RaisedIds().empty()) << "Text of a non-editable combo box is not its value";

    comboBox->SetIsEditable(true);

    // Both changes come from one switch, and their order is fixed: read-only first, then the
    // value. The value goes from "" (nothing selected) to "typed", the text that was already
    // waiting.
    ASSERT_EQ(RaisedIds(), (std::vector<AutomationPropertyId> { AutomationPropertyId::ValueIsReadOnly,
                               AutomationPropertyId::ValueValue }));
    EXPECT_TRUE(raised[0].oldValue.Unbox<bool>());
    EXPECT_FALSE(raised[0].newValue.Unbox<bool>());
    EXPECT_EQ(raised[1].oldValue.Unbox<std::string>(), "");
    EXPECT_EQ(raised[1].newValue.Unbox<std::string>(), "typed");
    EXPECT_FALSE(peer->IsReadOnly());

    // Selecting writes the item's text: one value change, nothing more.
    raised.clear();
    comboBox->SetSelectedIndex(0);
    ASSERT_EQ(RaisedIds(), std::vector<AutomationPropertyId> { AutomationPropertyId::ValueValue });
    EXPECT_EQ(raised[0].newValue.Unbox<std::string>(), "Small");

    raised.clear();
    peer->SetValue("free text");
    EXPECT_EQ(comboBox->GetText(), "free text");
    // "free text" matches no item, so writing it drops the selection of "Small". That side effect
    // must not raise a second value change.
    EXPECT_EQ(comboBox->GetSelectedIndex(), -1);
    ASSERT_EQ(RaisedIds(), std::vector<AutomationPropertyId> { AutomationPropertyId::ValueValue });
    EXPECT_EQ(raised[0].oldValue.Unbox<std::string>(), "Small");
    EXPECT_EQ(raised[0].newValue.Unbox<std::string>(), "free text");
}

TEST_F(ComboBoxAutomationPeerTest, ExpandAndCollapseDriveTheDropDown)
{
    EXPECT_EQ(peer->GetExpandCollapseState(), ExpandCollapseState::Collapsed);
    peer->Expand();
    EXPECT_TRUE(DropDown()->GetIsOpen());
    EXPECT_EQ(peer->GetExpandCollapseState(), ExpandCollapseState::Expanded);
    // One expansion raises one state change, even though both the combo box and its popup open.
    ASSERT_EQ(RaisedIds(), std::vector<AutomationPropertyId> { AutomationPropertyId::ExpandCollapseState });
    EXPECT_EQ(raised[0].oldValue.Unbox<ExpandCollapseState>(), ExpandCollapseState::Collapsed);
    EXPECT_EQ(raised[0].newValue.Unbox<ExpandCollapseState>(), ExpandCollapseState::Expanded);

    peer->Collapse();
    EXPECT_FALSE(DropDown()->GetIsOpen());

    comboBox->SetIsEnabled(false);
    EXPECT_THROW(peer->Expand(), AutomationElementNotEnabledException);
    EXPECT_THROW(peer->Collapse(), AutomationElementNotEnabledException);
    // Made editable first, so that the read-only refusal cannot be what stops the set; being
    // disabled is the one remaining reason.
    comboBox->SetIsEditable(true);
    EXPECT_THROW(peer->SetValue("x"), AutomationElementNotEnabledException);
    EXPECT_FALSE(comboBox->GetIsDropDownOpen());
}

TEST(ComboBoxItemAutomation, IsAListItemNamedComboBoxItem)
{
    // The item stands alone, without a combo box around it, so its peer must not need an owner to
    // answer these questions.
    ComboBoxItem item;
    const std::shared_ptr<AutomationPeer> peer = item.GetAutomationPeer();
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::ComboBoxItem);
    EXPECT_EQ(peer->GetClassName(), "ComboBoxItem");
}

} // namespace
} // namespace Tovalin
