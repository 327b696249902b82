/*
 * Checks how a colour picker appears to automation clients: a group whose value is its colour as
 * hex text, both readable and writable. The fixture pairs one picker with its peer and records the
 * property changes the peer raises, so a test can act on either side and compare the text or the
 * record. The picker's alpha setting decides whether that text has six digits or eight. Writes
 * fail in two ways: unusable text gives std::invalid_argument, while a disabled or destroyed
 * picker gives an automation exception.
 */
#include "tovalin/automation/ColorPickerAutomationPeer.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/library/pickers/ColorPicker.h"
#include "tovalin/text/TextBox.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

class ColorPickerAutomationPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A peer of another class casts to null. The fatal assertion then keeps the test body from
        // running, so the tests use the peer without checking it.
        peer = std::dynamic_pointer_cast<ColorPickerAutomationPeer>(picker->GetAutomationPeer());
        ASSERT_NE(peer, nullptr);
        listener = peer->SubscribePropertyChanged(
            [this](const AutomationPropertyChangedEventArgs& args) { raised.push_back(args); });
    }

    void ExpectValueChange(std::size_t index, const char* oldText, const char* newText) const
    {
        // A fatal assertion here leaves only this helper, not the calling test, which is why
        // callers assert the size themselves first.
        ASSERT_LT(index, raised.size());
        EXPECT_EQ(raised[index].property, AutomationPropertyId::ValueValue);
        EXPECT_EQ(raised[index].oldValue, AutomationValue::FromString(oldText));
        EXPECT_EQ(raised[index].newValue, AutomationValue::FromString(newText));
    }

    std::shared_ptr<ColorPicker> picker = std::make_shared<ColorPicker>();
    std::shared_ptr<ColorPickerAutomationPeer> peer;
    std::vector<AutomationPropertyChangedEventArgs> raised;
    // Last in declaration order, so it is destroyed before the vector its callback fills.
    Subscription listener;
};

TEST_F(ColorPickerAutomationPeerTest, IsAGroupWhoseValueIsTheHexText)
{
    EXPECT_EQ(peer->GetClassName(), "ColorPicker");
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Group);
    EXPECT_FALSE(peer->IsReadOnly());
    EXPECT_EQ(peer->GetValue(), "#FFFFFF");
    picker->SetIsAlphaEnabled(true);
    // The arguments run alpha, red, green, blue, and the text keeps that order: 80, 12, AB, CD.
    picker->SetColor(Color::FromArgb(0x80, 0x12, 0xAB, 0xCD));
    EXPECT_EQ(peer->GetValue(), "#8012ABCD");
}

TEST_F(ColorPickerAutomationPeerTest, SetValueTakesHexTextAndRefusesAnythingElse)
{
    struct Case {
        const char* text;
        bool alphaEnabled;
        // Holds the exception's message, or the helper's marker text when nothing is thrown.
        std::string error;
        std::string valueAfter;
    };
    const std::string refused = "A color value must contain RRGGBB or AARRGGBB hexadecimal digits.";
    // Surrounding spaces, lower case and a missing # are accepted. Eight digits are also accepted
    // with alpha off, but the alpha is then left out: #80FF0000 reads back as #FF0000. Refused
    // texts leave the starting colour, which reads with or without its FF according to the alpha
    // setting.
    const Case cases[] = {
        { " 00ff00 ", false, "<no exception>", "#00FF00" },
        { "#80FF0000", false, "<no exception>", "#FF0000" },
        { "#80FF0000", true, "<no exception>", "#80FF0000" },
        { "#FFF", false, refused, "#123456" },
        { "red", true, refused, "#FF123456" },
        { "", false, refused, "#123456" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // One picker serves all the cases, so the alpha setting and the colour are both put back
        // before each write.
        picker->SetIsAlphaEnabled(c.alphaEnabled);
        picker->SetColor(Color::FromArgb(0xFF, 0x12, 0x34, 0x56));
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { peer->SetValue(c.text); }), c.error);
        EXPECT_EQ(peer->GetValue(), c.valueAfter);
    }
}

TEST_F(ColorPickerAutomationPeerTest, SetValueLeavesTheHexInputStateAlone)
{
    Testing::ApplyPartsTemplate(*picker, { Testing::MakeCodeTemplatePart<TextBox>("PART_HexInput") });
    // The temporary handle ends with this statement; the raw pointer stays valid because the
    // picker's template keeps the element.
    auto* hex = dynamic_cast<TextBox*>(picker->FindTemplateElement("PART_HexInput").get());
    ASSERT_NE(hex, nullptr);
    hex->SetText("nonsense");
    // Puts the input into its invalid state first, so that the refused write below has something
    // it could wrongly clear or replace.
    EXPECT_FALSE(picker->CommitHexInput());
    ASSERT_TRUE(picker->HasPseudoClass("hexinvalid"));

    EXPECT_THROW(peer->SetValue("nonsense"), std::invalid_argument);
    EXPECT_TRUE(picker->HasPseudoClass("hexinvalid"));
    EXPECT_EQ(hex->GetText(), "nonsense");

    // Naming the current colour changes no property, but the input shows it.
    peer->SetValue("#ffffff");
    // The picker was white all along, so the new text comes from the write itself and not from a
    // colour change.
    EXPECT_EQ(hex->GetText(), "#FFFFFF");
}

TEST_F(ColorPickerAutomationPeerTest, SetValueChecksEnablementThenTheOwner)
{
    picker->SetIsEnabled(false);
    // This text is bad as well, so getting the enablement exception proves that the state is
    // checked before the text is parsed.
    EXPECT_THROW(peer->SetValue("red"), AutomationElementNotEnabledException);
    EXPECT_THROW(peer->SetValue("#000000"), AutomationElementNotEnabledException);
    EXPECT_EQ(picker->GetColor(), Color::FromArgb(0xFF, 0xFF, 0xFF, 0xFF));

    // Drops the fixture's reference and with it the control. The picker was disabled before, yet
    // the missing owner is what gets reported.
    picker.reset();
    EXPECT_THROW(peer->GetValue(), AutomationElementNotAvailableException);
    EXPECT_THROW(peer->SetValue("#000000"), AutomationElementNotAvailableException);
}

TEST_F(ColorPickerAutomationPeerTest, RaisesValueChangesForColourAndAlphaSetting)
{
    picker->SetColor(Color::FromArgb(0xFF, 0xFF, 0x00, 0x00));
    ASSERT_EQ(raised.size(), 1u);
    ExpectValueChange(0, "#FFFFFF", "#FF0000");

    // The text gains its alpha digits.
    picker->SetIsAlphaEnabled(true);
    // The colour is the same, but its text grew from six digits to eight, so clients are told of a
    // new value.
    ASSERT_EQ(raised.size(), 2u);
    ExpectValueChange(1, "#FF0000", "#FFFF0000");

    picker->SetColor(Color::FromArgb(0x40, 0xFF, 0x00, 0x00));
    ASSERT_EQ(raised.size(), 3u);
    ExpectValueChange(2, "#FFFF0000", "#40FF0000");

    // Other properties, and a colour that stays, raise nothing.
    picker->SetPreviousColor(Color::FromArgb(0xFF, 0, 0, 0));
    picker->SetValue(ColorPicker::ColorModelProperty(), ColorModel::Hsv);
    // Repeats the colour set just before, so the count has to stay at three.
    picker->SetColor(Color::FromArgb(0x40, 0xFF, 0x00, 0x00));
    EXPECT_EQ(raised.size(), 3u);
}

} // namespace
} // namespace Tovalin
