/*
 * Tests a text block from its property checks through measuring and layout to drawing. Much of it
 * is about reuse: asking for a layout twice must give the same object until something that shapes
 * the text changes, so layouts are compared by identity. Shaped lines come from a cache private to
 * the block, or from the application's caches while text services are published. The fixture for
 * the latter publishes itself when constructed and withdraws when destroyed, so its scope decides
 * which caches are in use.
 */
#include "tovalin/text/TextBlock.h"

#include "tovalin/automation/RoleAutomationPeer.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/ITextServices.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextLayoutCache.h"
#include "tovalin/tree/SolidColorBrush.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/RecordingDrawingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace Tovalin {
namespace {

constexpr double Unlimited = std::numeric_limits<double>::infinity();

// Measures without limits by default, which gives the natural size of the text.
Size MeasuredTextBlock(TextBlock& block, Size available = Size { Unlimited, Unlimited })
{
    block.Measure(available);
    return block.GetDesiredSize();
}

// Application text caches published for the life of the fixture, which moves the font generation on.
class PublishedTextServices final : public ITextServices {
public:
    PublishedTextServices()
    {
        // The limits are set before the object is published, so no user sees the caches without
        // them.
        layouts.SetMaxEntries(128);
        layouts.SetMaxBytes(1024 * 1024);
        lines.SetMaxEntries(512);
        lines.SetMaxBytes(2 * 1024 * 1024);
        TextServicesScope::Activate(this);
        TextServicesScope::Publish(this);
    }
    // The destructor body runs before the members are destroyed, so the caches still exist while
    // the services are being withdrawn.
    ~PublishedTextServices() override { TextServicesScope::Withdraw(this); }

    TextLayoutCache& GetTextLayoutCache() override { return layouts; }
    ShapedTextCache& GetShapedTextCache() override { return lines; }

    TextLayoutCache layouts;
    ShapedTextCache lines;
};

TEST(TextBlock, PropertiesHaveTheirDefaultsAndRefuseInvalidValues)
{
    TextBlock block;
    EXPECT_EQ(block.GetText(), "");
    EXPECT_EQ(block.GetTextAlignment(), TextAlignment::Left);
    EXPECT_EQ(block.GetTextTrimming(), TextTrimming::None);
    EXPECT_EQ(block.GetTextWrapping(), TextWrapping::NoWrap);
    EXPECT_EQ(block.GetLineHeight(), 0.0);
    EXPECT_TRUE(block.GetIsClipToBoundsEnabled());
    // A plain control does not clip, so the text block overrides this default.
    EXPECT_FALSE(Control().GetIsClipToBoundsEnabled());

    block.SetText("kept");
    // Four kinds of ill-formed UTF-8: a byte that cannot occur, a two-byte character cut short, an
    // encoded surrogate and an overlong form.
    for (const char* text : { "\xFF", "a\xC3", "\xED\xA0\x80", "\xC0\xAF" }) {
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { block.SetText(text); }),
            "Property value failed validation.");
        EXPECT_EQ(block.GetText(), "kept");
    }
    // A value other than the default shows that a refused one leaves the old value alone and does
    // not reset it.
    block.SetValue(TextBlock::LineHeightProperty(), 12.5);
    for (double height : { -1.0, Unlimited, std::nan("") }) {
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(
                      [&] { block.SetValue(TextBlock::LineHeightProperty(), height); }),
            "Property value failed validation.");
        EXPECT_EQ(block.GetLineHeight(), 12.5);
    }

    block.SetForeground(Color::FromArgb(255, 10, 20, 30));
    // The colour is wrapped in a solid brush and can be read back through the inherited text
    // properties.
    const auto brush = std::dynamic_pointer_cast<SolidColorBrush>(TextElement::GetForeground(block));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->GetColor(), Color::FromArgb(255, 10, 20, 30));
}

TEST(TextBlock, DesiredSizeIsTheLayoutClampedToTheAvailableSize)
{
    TextBlock block;
    const Size empty = MeasuredTextBlock(block);
    EXPECT_EQ(empty.width, 0.0);
    // Empty text still takes the height of one line, but no width.
    EXPECT_GT(empty.height, 0.0);
    EXPECT_EQ(MeasuredTextBlock(block, Size { 50, 3 }), (Size { 0, 3 }));

    block.SetText("Quit the application");
    const Size whole = MeasuredTextBlock(block);
    EXPECT_GT(whole.width, 50.0);
    EXPECT_EQ(whole.height, empty.height);
    // Without wrapping only the reported width is cut to 50. The text stays on one line, so the
    // height does not change.
    EXPECT_EQ(MeasuredTextBlock(block, Size { 50, 400 }), (Size { 50, whole.height }));

    block.SetTextWrapping(TextWrapping::Wrap);
    const Size wrapped = MeasuredTextBlock(block, Size { 50, Unlimited });
    EXPECT_LE(wrapped.width, 50.0);
    EXPECT_GT(wrapped.height, whole.height);
    // Back to no wrapping, so that the line break alone explains the greater height below.
    block.SetTextWrapping(TextWrapping::NoWrap);

    block.SetText("Quit\nthe application");
    EXPECT_GT(MeasuredTextBlock(block).height, whole.height);
    TextElement::SetFontSize(block, 28);
    EXPECT_GT(MeasuredTextBlock(block).height, 2 * whole.height);
}

TEST(TextBlock, KeepsItsLayoutAcrossWidthsUnlessTheWidthShapesIt)
{
    struct Case {
        const char* name;
        std::function<void(TextBlock&)> use;
    };
    const Case cases[] = {
        { "defaults", [](TextBlock&) {} },
        { "wrapping", [](TextBlock& b) { b.SetTextWrapping(TextWrapping::Wrap); } },
        { "trimming", [](TextBlock& b) { b.SetTextTrimming(TextTrimming::CharacterEllipsis); } },
        { "alignment", [](TextBlock& b) { b.SetValue(TextBlock::TextAlignmentProperty(), TextAlignment::Center); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextBlock block;
        block.SetText("Quit the application");
        c.use(block);
        const auto first = block.GetLayout(200);
        EXPECT_EQ(block.GetLayout(200), first);
        // Left-aligned text that neither wraps nor trims looks the same at any width, so only the
        // default case may reuse its layout for 80 after 200.
        const bool widthMatters = std::string(c.name) != "defaults";
        EXPECT_EQ(block.GetLayout(80) != first, widthMatters);
    }
}

TEST(TextBlock, PropertiesThatShapeTheTextDropTheLayout)
{
    struct Case {
        const char* name;
        std::function<void(TextBlock&)> change;
    };
    const Case cases[] = {
        { "Text", [](TextBlock& b) { b.SetText("Other"); } },
        { "TextWrapping", [](TextBlock& b) { b.SetTextWrapping(TextWrapping::Wrap); } },
        { "TextTrimming", [](TextBlock& b) { b.SetTextTrimming(TextTrimming::WordEllipsis); } },
        { "TextAlignment", [](TextBlock& b) { b.SetValue(TextBlock::TextAlignmentProperty(), TextAlignment::Right); } },
        { "LineHeight", [](TextBlock& b) { b.SetValue(TextBlock::LineHeightProperty(), 40.0); } },
        { "TextScaleFactor", [](TextBlock& b) { TextElement::SetTextScaleFactor(b, 2.0); } },
        { "FontWeight", [](TextBlock& b) { TextElement::SetFontWeight(b, FontWeight { 700 }); } },
        // Re-renders without re-measuring, yet sets the direction the text is laid out in.
        { "FlowDirection", [](TextBlock& b) { b.SetValue(Visual::FlowDirectionProperty(), FlowDirection::RightToLeft); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextBlock block;
        block.SetText("Quit");
        const auto before = block.GetLayout(100);
        c.change(block);
        // The width is the same in both calls, so the changed property alone must have dropped the
        // layout.
        EXPECT_NE(block.GetLayout(100), before);
    }
    TextBlock block;
    block.SetText("Quit");
    const auto before = block.GetLayout(100);
    // Opacity affects how the block is drawn and not how its text is laid out, so the layout
    // survives.
    block.SetValue(Visual::OpacityProperty(), 0.5);
    EXPECT_EQ(block.GetLayout(100), before);
}

TEST(TextBlock, ShapesThroughItsOwnCacheUntilTheFontsChange)
{
    TextBlock block;
    // The private cache does not exist until the first layout needs it.
    EXPECT_EQ(block.GetPrivateShapingCache(), nullptr);
    block.SetText("Quit");
    block.GetLayout(100);
    // The reference is kept through the property changes below, so the block has to empty this
    // cache and not put another in its place.
    const ShapedTextCache& cache = *block.GetPrivateShapingCache();
    EXPECT_EQ(cache.GetMaxEntries(), 32u);
    EXPECT_EQ(cache.GetMaxBytes(), 256u * 1024u);
    EXPECT_GT(cache.GetEntryCount(), 0u);

    block.SetValue(Visual::OpacityProperty(), 0.5);
    EXPECT_GT(cache.GetEntryCount(), 0u);
    // Lines shaped at the old scale can never match again.
    TextElement::SetTextScaleFactor(block, 1.5);
    // The entries go as soon as the scale is set, before another layout is asked for.
    EXPECT_EQ(cache.GetEntryCount(), 0u);
}

TEST(TextBlock, NewFontGenerationRebuildsTheLayoutThroughTheApplicationCaches)
{
    TextBlock block;
    block.SetText("Quit");
    // Made before any services are published, so its lines were shaped through the private cache.
    const auto before = block.GetLayout(100);
    {
        PublishedTextServices services;
        const auto during = block.GetLayout(100);
        EXPECT_NE(during, before);
        EXPECT_EQ(block.GetLayout(100), during);
        // The private cache has been emptied, and the new lines went to the application's cache
        // instead.
        EXPECT_EQ(block.GetPrivateShapingCache()->GetEntryCount(), 0u);
        EXPECT_GT(services.lines.GetEntryCount(), 0u);

        // Blocks of equal text and properties share the application's layout.
        TextBlock twin;
        twin.SetText("Quit");
        // The widths differ, 300 against 100, but plain left-aligned text does not depend on the
        // width, so both blocks get the same object.
        EXPECT_EQ(twin.GetLayout(300), during);
    }
    // Withdrawing the services does not bring back the layout from before they were published.
    EXPECT_NE(block.GetLayout(100), before);
}

TEST(TextBlock, DrawsItsGlyphsAtItsBoundsAndReportsATextPeer)
{
    auto block = std::make_shared<TextBlock>();
    block->SetForeground(Color::FromArgb(255, 0, 0, 0));
    block->SetText("Quit");
    MeasuredTextBlock(*block);
    // Rendering comes after measuring and arranging, which fix the size and place of the text.
    block->Arrange(Rect { 0, 0, 200, 40 });
    Testing::RecordingDrawingContext drawn;
    block->Render(drawn);
    // An assertion, because reading the front of an empty list would be undefined.
    ASSERT_FALSE(drawn.operations.empty());
    EXPECT_EQ(drawn.operations.front().Name, "DrawGlyphRun");

    // Empty text records no drawing operation at all, not even an empty glyph run.
    block->SetText("");
    Testing::RecordingDrawingContext empty;
    block->Render(empty);
    EXPECT_TRUE(empty.operations.empty());

    const auto peer = std::dynamic_pointer_cast<RoleAutomationPeer>(block->GetAutomationPeer());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Text);
    EXPECT_EQ(peer->GetClassName(), "TextBlock");
}

} // namespace
} // namespace Tovalin
