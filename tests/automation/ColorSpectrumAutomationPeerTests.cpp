/*
 * Checks the automation value of a colour spectrum, which holds hue, saturation, value and alpha
 * as floats while its peer speaks eight-digit ARGB text. Most tests move a colour across that
 * conversion in one direction and read it in the other form. Because the text has only eight bits
 * a channel, two different float colours can read the same, and then no change is raised. Writes
 * are refused for unusable text, a disabled control or a destroyed one, each with its own
 * exception.
 */
#include "tovalin/automation/ColorSpectrumAutomationPeer.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/library/pickers/ColorSpectrum.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

class ColorSpectrumAutomationPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A peer of the wrong class becomes null here and fails the setup, so no test body runs
        // with it.
        peer = std::dynamic_pointer_cast<ColorSpectrumAutomationPeer>(spectrum->GetAutomationPeer());
        ASSERT_NE(peer, nullptr);
    }

    std::shared_ptr<ColorSpectrum> spectrum = std::make_shared<ColorSpectrum>();
    std::shared_ptr<ColorSpectrumAutomationPeer> peer;
};

TEST_F(ColorSpectrumAutomationPeerTest, ReportsTheColourAsArgbText)
{
    EXPECT_EQ(peer->GetClassName(), "ColorSpectrum");
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Custom);
    EXPECT_FALSE(peer->IsReadOnly());
    EXPECT_EQ(peer->GetValue(), "#FFFFFFFF");
    // Full blue at half value is 0.5 * 255 = 127.5, which rounds up to 128, or 80 in hex. Alpha 0
    // gives the leading 00, and the colour digits are kept although nothing would be visible.
    spectrum->SetHsvColor(HsvColor { 240.0f, 1.0f, 0.5f, 0.0f });
    EXPECT_EQ(peer->GetValue(), "#00000080");
}

TEST_F(ColorSpectrumAutomationPeerTest, SetValueTakesHexTextAndRefusesAnythingElse)
{
    struct Case {
        const char* text;
        std::string error;
        std::string valueAfter;
    };
    // Text without alpha is taken as opaque, so 00ff00 reads back as #FF00FF00. The refused texts
    // leave the colour set before the write.
    const Case cases[] = {
        { "#80FF0000", "<no exception>", "#80FF0000" },
        { " 00ff00 ", "<no exception>", "#FF00FF00" },
        { "red", "A color value must contain RRGGBB or AARRGGBB hexadecimal digits.", "#FF123456" },
        { "#FFF", "A color value must contain RRGGBB or AARRGGBB hexadecimal digits.", "#FF123456" },
        { "", "A color value must contain RRGGBB or AARRGGBB hexadecimal digits.", "#FF123456" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The start colour goes through HSV, and the refused cases show that it returns as the
        // same bytes.
        spectrum->SetHsvColor(HsvColor::FromColor(Color::FromArgb(0xFF, 0x12, 0x34, 0x56)));
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { peer->SetValue(c.text); }), c.error);
        EXPECT_EQ(peer->GetValue(), c.valueAfter);
    }

    // Looks behind the text at the stored floats: pure red is hue 0 with full saturation and
    // value, and hex 80 is 128 of 255.
    peer->SetValue("#80FF0000");
    const HsvColor color = spectrum->GetHsvColor();
    EXPECT_FLOAT_EQ(color.hue, 0.0f);
    EXPECT_FLOAT_EQ(color.saturation, 1.0f);
    EXPECT_FLOAT_EQ(color.value, 1.0f);
    EXPECT_FLOAT_EQ(color.alpha, 128.0f / 255.0f);
}

TEST_F(ColorSpectrumAutomationPeerTest, SetValueChecksEnablementBeforeTheTextAndTheOwnerAfter)
{
    spectrum->SetIsEnabled(false);
    // Both disabled and unparsable, so the exception type shows which check comes first.
    EXPECT_THROW(peer->SetValue("red"), AutomationElementNotEnabledException);
    EXPECT_THROW(peer->SetValue("#000000"), AutomationElementNotEnabledException);
    EXPECT_EQ(peer->GetValue(), "#FFFFFFFF");

    // With the control gone, reads fail as well as writes, which disabling alone did not cause.
    spectrum.reset();
    EXPECT_THROW(peer->GetValue(), AutomationElementNotAvailableException);
    EXPECT_THROW(peer->SetValue("#000000"), AutomationElementNotAvailableException);
}

TEST_F(ColorSpectrumAutomationPeerTest, RaisesValueChangesOnlyWhenTheEightBitColourChanges)
{
    std::vector<AutomationPropertyChangedEventArgs> raised;
    const Subscription listener =
        peer->SubscribePropertyChanged([&](const AutomationPropertyChangedEventArgs& args) { raised.push_back(args); });

    // At saturation 0 the hue does not show.
    spectrum->SetHsvColor(HsvColor { 200.0f, 0.0f, 1.0f, 1.0f });
    spectrum->SetComponents(ColorSpectrumComponents::SaturationValue);
    EXPECT_TRUE(raised.empty());

    // Alpha 0.5 rounds to hex 80. The old value is still opaque white, since the silent changes
    // before left the text as it was.
    spectrum->SetHsvColor(HsvColor { 0.0f, 1.0f, 1.0f, 0.5f });
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].property, AutomationPropertyId::ValueValue);
    EXPECT_EQ(raised[0].oldValue, AutomationValue::FromString("#FFFFFFFF"));
    EXPECT_EQ(raised[0].newValue, AutomationValue::FromString("#80FF0000"));
}

} // namespace
} // namespace Tovalin
