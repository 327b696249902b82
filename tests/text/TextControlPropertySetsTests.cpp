/*
 * Checks the styled properties that text controls register and what the controls do with them. The
 * first tests read the registered names, defaults and flags, then set values on live controls to
 * see wrapping override the horizontal scroll bar and brushes pass down the logical tree. The last
 * ones take a control's template out of a freshly built Fluent theme, apply it and find its named
 * parts, which shows that the template fits what the control expects. A template has to be applied
 * before its parts can be looked up.
 */
#include "tovalin/text/PasswordBox.h"
#include "tovalin/text/PlainTextEditor.h"
#include "tovalin/text/PlainTextPresenter.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/text/SelectableTextBlock.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

// Uses EXPECT rather than ASSERT because ASSERT returns without a value and cannot stand in a
// function that returns a Color. A null or non-solid brush therefore records a failure, and the
// caller still gets a Color to compare.
Color SolidColorOf(const std::shared_ptr<Brush>& brush)
{
    Color color;
    EXPECT_NE(brush, nullptr);
    if (brush != nullptr) {
        EXPECT_TRUE(brush->TryGetSolidColor(color));
    }
    return color;
}

TEST(TextControlPropertySets, RegisterTheirNamesDefaultsAndFlags)
{
    const Color black = Color::FromArgb(255, 0, 0, 0);
    const Color blue = Color::FromArgb(255, 0x00, 0x78, 0xD7);
    // Properties are held by pointer because the table refers to the registered objects
    // themselves. The qualified name includes the namespace and the owning class, so moving a
    // property to another class breaks its row.
    struct BrushCase {
        const StyledProperty<std::shared_ptr<Brush>>* property;
        const char* name;
        Color color;
        bool inherits;
    };
    // SelectableTextBlock is the one row that does not inherit. The inheritance test further down
    // shows the effect: a block inside another block keeps the blue default.
    const BrushCase brushes[] = {
        { &PasswordBox::CaretBrushProperty(), "Tovalin::PasswordBox.CaretBrush", black, true },
        { &PasswordBox::SelectionBackgroundProperty(), "Tovalin::PasswordBox.SelectionBackground", blue, true },
        { &PlainTextEditor::CaretBrushProperty(), "Tovalin::PlainTextEditor.CaretBrush", black, true },
        { &PlainTextEditor::SelectionBackgroundProperty(), "Tovalin::PlainTextEditor.SelectionBackground", blue, true },
        { &SelectableTextBlock::SelectionBackgroundProperty(), "Tovalin::SelectableTextBlock.SelectionBackground", blue, false },
    };
    for (const BrushCase& c : brushes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.property->QualifiedName()), c.name);
        EXPECT_EQ(SolidColorOf(c.property->DefaultValue()), c.color);
        // The other brush members must sit at their defaults too, so that the default value draws
        // as a plain, fully opaque colour.
        EXPECT_EQ(c.property->DefaultValue()->GetOpacity(), 1.0);
        EXPECT_EQ(c.property->DefaultValue()->GetTransformOrigin(), (Point { 0.5, 0.5 }));
        EXPECT_EQ(c.property->Flags(), (PropertyFlags { .Inherits = c.inherits, .AffectsRender = true }));
    }
    EXPECT_EQ(PlainTextEditor::TextWrappingProperty().DefaultValue(), TextWrapping::NoWrap);
    EXPECT_EQ(PlainTextEditor::TextWrappingProperty().Flags(), MeasureAndRenderFlags);
    EXPECT_EQ(PlainTextEditor::HorizontalScrollBarVisibilityProperty().DefaultValue(), ScrollBarVisibility::Auto);
    EXPECT_EQ(PlainTextEditor::VerticalScrollBarVisibilityProperty().DefaultValue(), ScrollBarVisibility::Auto);
    EXPECT_EQ(PlainTextEditor::VerticalScrollBarVisibilityProperty().Flags(), (PropertyFlags { .AffectsMeasure = true }));

    const StringInternerId part = PasswordBox::RevealButtonPartName();
    // Asking a second time must give the same id, since parts are matched by interned id and not
    // by comparing strings.
    EXPECT_EQ(PasswordBox::RevealButtonPartName(), part);
    EXPECT_EQ(StringInterner::GetString(part), "PART_RevealButton");
}

TEST(TextControlPropertySets, WrappingDisablesTheHorizontalBarWhileItLasts)
{
    PlainTextEditor editor;
    const auto& horizontal = PlainTextEditor::HorizontalScrollBarVisibilityProperty();
    const auto& wrapping = PlainTextEditor::TextWrappingProperty();
    editor.SetValue(horizontal, ScrollBarVisibility::Visible);
    EXPECT_EQ(editor.GetValue<ScrollBarVisibility>(horizontal), ScrollBarVisibility::Visible);
    editor.SetValue(wrapping, TextWrapping::Wrap);
    // The value set on the property is still Visible here. Wrapping overrides what is read and
    // does not overwrite what was set, which is why the next step gets Visible back without
    // setting it again.
    EXPECT_EQ(editor.GetValue<ScrollBarVisibility>(horizontal), ScrollBarVisibility::Disabled);
    editor.SetValue(wrapping, TextWrapping::NoWrap);
    EXPECT_EQ(editor.GetValue<ScrollBarVisibility>(horizontal), ScrollBarVisibility::Visible);
    // A value that is neither of the two used above checks that the test is for Wrap itself and
    // not for anything other than NoWrap.
    editor.SetValue(wrapping, static_cast<TextWrapping>(2));
    EXPECT_EQ(editor.GetValue<ScrollBarVisibility>(horizontal), ScrollBarVisibility::Visible)
        << "only Wrap disables the bar";
    EXPECT_EQ(editor.GetValue<ScrollBarVisibility>(PlainTextEditor::VerticalScrollBarVisibilityProperty()),
        ScrollBarVisibility::Auto);
}

TEST(TextControlPropertySets, CaretAndSelectionBrushesInheritWhereRegisteredSo)
{
    const auto red = SolidColorBrush::Create(Color::FromArgb(255, 255, 0, 0));
    auto outerEditor = std::make_shared<PlainTextEditor>();
    // A plain Control sits between the two editors. It is not an editor itself, so the brushes
    // must pass through an ancestor of another type to reach the inner one.
    auto middle = std::make_shared<Control>();
    auto editor = std::make_shared<PlainTextEditor>();
    outerEditor->AddLogicalChild(middle);
    middle->AddLogicalChild(editor);
    // The explicit conversion gives the property its declared value type, a pointer to the base
    // Brush, because `red` points to the derived class.
    outerEditor->SetValue(PlainTextEditor::CaretBrushProperty(), std::shared_ptr<Brush>(red));
    outerEditor->SetValue(PlainTextEditor::SelectionBackgroundProperty(), std::shared_ptr<Brush>(red));
    EXPECT_EQ(editor->GetValue<std::shared_ptr<Brush>>(PlainTextEditor::CaretBrushProperty()), red);
    EXPECT_EQ(editor->GetValue<std::shared_ptr<Brush>>(PlainTextEditor::SelectionBackgroundProperty()), red);

    auto outerBox = std::make_shared<PasswordBox>();
    auto box = std::make_shared<PasswordBox>();
    outerBox->AddLogicalChild(box);
    outerBox->SetValue(PasswordBox::CaretBrushProperty(), std::shared_ptr<Brush>(red));
    EXPECT_EQ(box->GetValue<std::shared_ptr<Brush>>(PasswordBox::CaretBrushProperty()), red);

    auto outerBlock = std::make_shared<SelectableTextBlock>();
    auto block = std::make_shared<SelectableTextBlock>();
    outerBlock->AddLogicalChild(block);
    outerBlock->SetValue(SelectableTextBlock::SelectionBackgroundProperty(), std::shared_ptr<Brush>(red));
    // The outer block's red must not arrive here. The inner block falls back to the registered
    // default, which is the same blue as in the table of the first test.
    EXPECT_EQ(SolidColorOf(block->GetValue<std::shared_ptr<Brush>>(SelectableTextBlock::SelectionBackgroundProperty())),
        Color::FromArgb(255, 0x00, 0x78, 0xD7));
}

// The Fluent theme's template of a type, as its control theme holds it.
template <class T>
std::shared_ptr<IControlTemplate> FluentTemplateOf()
{
    // The package is local, but the template is returned as a shared pointer, so it stays alive
    // after the package is gone.
    ThemePackage package;
    Themes::Fluent::FluentTheme().Build(std::nullopt, package);
    const std::shared_ptr<ControlTheme> theme
        = Themes::Fluent::GetControlThemeResource(package.GetResources(), ResourceKey<>::ForType(typeid(T)));
    for (const StyleSetter& setter : theme->GetEffectiveSetters()) {
        // A property is recognised by its address, as each one is a single registered object. The
        // first setter for the template wins, and null is returned if the theme sets none.
        if (&setter.GetProperty() == &TemplatedControl::TemplateProperty())
            return setter.GetConstantValue().Unbox<std::shared_ptr<IControlTemplate>>();
    }
    return nullptr;
}

// The editor's scroll viewer follows its two scroll-bar properties, the
// horizontal one disabled while the editor wraps.
TEST(TextControlPropertySets, EditorTemplateHandsItsScrollBarsToTheScrollViewer)
{
    auto editor = std::make_shared<PlainTextEditor>();
    editor->SetTemplate(FluentTemplateOf<PlainTextEditor>());
    // This builds the element tree from the template. The part lookups below depend on it, as does
    // the text presenter that the editor hands out.
    editor->ApplyTemplate();
    ASSERT_NE(editor->FindTemplateElement("PART_Root"), nullptr);
    auto presenter = std::dynamic_pointer_cast<PlainTextPresenter>(editor->FindTemplateElement("PART_TextPresenter"));
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(editor->GetTextPresenter(), presenter);
    auto viewer = std::dynamic_pointer_cast<ScrollViewer>(editor->FindTemplateElement("PART_ScrollViewer"));
    ASSERT_NE(viewer, nullptr);
    // The presenter must be the very element inside the viewer; a presenter placed elsewhere in
    // the template would not scroll.
    EXPECT_EQ(viewer->GetContent().GetElement(), presenter);

    // Both values are set after the template was applied, so the viewer can only match if it
    // follows later changes and did not just copy the values once.
    editor->SetValue(PlainTextEditor::HorizontalScrollBarVisibilityProperty(), ScrollBarVisibility::Visible);
    editor->SetValue(PlainTextEditor::VerticalScrollBarVisibilityProperty(), ScrollBarVisibility::Hidden);
    EXPECT_EQ(viewer->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Visible);
    EXPECT_EQ(viewer->GetVerticalScrollBarVisibility(), ScrollBarVisibility::Hidden);
    // The viewer has to see the value the editor reports, Disabled, and not the Visible that was
    // set on it above.
    editor->SetValue(PlainTextEditor::TextWrappingProperty(), TextWrapping::Wrap);
    EXPECT_EQ(viewer->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Disabled);
}

TEST(TextControlPropertySets, PasswordBoxTemplateNamesItsParts)
{
    auto box = std::make_shared<PasswordBox>();
    box->SetTemplate(FluentTemplateOf<PasswordBox>());
    box->ApplyTemplate();
    ASSERT_NE(box->FindTemplateElement("PART_Root"), nullptr);
    // The casts check the types as well as the names: a part with the right name but another type
    // gives null and fails.
    EXPECT_NE(std::dynamic_pointer_cast<Button>(box->FindTemplateElement("PART_RevealButton")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TextPresenter>(box->FindTemplateElement("PART_TextPresenter")), nullptr);
}

} // namespace
} // namespace Tovalin
