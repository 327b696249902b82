/*
 * Makes the control templates for the text box, the plain text editor and the password box. Each
 * template builds a small visual tree, binds properties of the control to the visuals that show
 * them, and registers the visuals under part names so that the control can find them. The builders
 * capture nothing and make new visuals on every run, so controls share no visuals through them.
 */
#include "tovalin/themes/fluent/FluentTextControlThemes.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/buttons/Button.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ResourceExpression.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/PasswordBox.h"
#include "tovalin/text/PlainTextEditor.h"
#include "tovalin/text/PlainTextPresenter.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextCandidatePresenter.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <typeinfo>

namespace Tovalin::Themes::Fluent {

// The root is a plain grid that layers two children, and it has no part name itself. "PART_Root"
// is the chrome, so whatever the box sets on that part affects the border and not the text's
// layout.
std::shared_ptr<IControlTemplate> CreateTextBoxTemplate()
{
    return ControlTemplate<TextBox>::Create([](TextBox&, TemplateBuildContext& context) {
        auto root = std::make_shared<Grid>();
        // The chrome lies behind the presenter, not around it, so that only the box's
        // padding holds the text off its edges: whoever sizes the box to its text
        // (the canvas's notes) then gives the text exactly the width it measured.
        auto chrome = std::make_shared<Border>();
        // These four bindings carry the look of the box to the chrome alone. The presenter gets
        // none of them, so a thicker border does not narrow the text.
        context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), chrome, Border::BackgroundProperty());
        context.AddTemplateBinding(TemplatedControl::BorderBrushProperty(), chrome, Border::BorderBrushProperty());
        context.AddTemplateBinding(TemplatedControl::BorderThicknessProperty(), chrome, Border::BorderThicknessProperty());
        context.AddTemplateBinding(TemplatedControl::CornerRadiusProperty(), chrome, Border::CornerRadiusProperty());
        auto presenter = std::make_shared<TextPresenter>();
        // Padding goes to the presenter and not to the chrome, which has no child to inset.
        context.AddTemplateBinding(TemplatedControl::PaddingProperty(), presenter, TextPresenter::PaddingProperty());
        // The chrome is added first so that the presenter is drawn over it. In the reverse order a
        // filled background would cover the text.
        root->AddChild(chrome);
        root->AddChild(presenter);
        context.RegisterPart("PART_Root", chrome);
        context.RegisterPart("PART_TextPresenter", presenter);
        return std::static_pointer_cast<Visual>(root);
    });
}

// Here the border does contain the presenter, unlike in the text box, and serves as both the
// tree's root and "PART_Root".
std::shared_ptr<IControlTemplate> CreatePlainTextEditorTemplate()
{
    return ControlTemplate<PlainTextEditor>::Create([](PlainTextEditor&, TemplateBuildContext& context) {
        auto root = std::make_shared<Border>();
        auto presenter = std::make_shared<PlainTextPresenter>();
        // The presenter draws the caret and the selection and wraps the lines, so the editor's
        // values have to be passed on to it.
        context.AddTemplateBinding(PlainTextEditor::CaretBrushProperty(), presenter, PlainTextPresenter::CaretBrushProperty());
        context.AddTemplateBinding(
            PlainTextEditor::SelectionBackgroundProperty(), presenter, PlainTextPresenter::SelectionBackgroundProperty());
        context.AddTemplateBinding(PlainTextEditor::TextWrappingProperty(), presenter, PlainTextPresenter::TextWrappingProperty());
        root->SetChild(presenter);
        context.RegisterPart("PART_Root", root);
        context.RegisterPart("PART_TextPresenter", presenter);
        return root;
    });
}

// Puts the presenter and the reveal button side by side in a row inside the border. The row has no
// part name, since only the border, the presenter and the button are looked up.
std::shared_ptr<IControlTemplate> CreatePasswordBoxTemplate()
{
    return ControlTemplate<PasswordBox>::Create([](PasswordBox&, TemplateBuildContext& context) {
        auto root = std::make_shared<Border>();
        auto row = std::make_shared<StackPanel>();
        row->SetOrientation(Orientation::Horizontal);
        auto presenter = std::make_shared<TextPresenter>();
        context.AddTemplateBinding(PasswordBox::CaretBrushProperty(), presenter, TextPresenter::CaretBrushProperty());
        context.AddTemplateBinding(
            PasswordBox::SelectionBackgroundProperty(), presenter, TextPresenter::SelectionBackgroundProperty());
        auto reveal = std::make_shared<Button>();
        // Child order sets the layout: the text comes first and the button follows it.
        row->AddChild(presenter);
        row->AddChild(reveal);
        root->SetChild(row);
        context.RegisterPart("PART_Root", root);
        context.RegisterPart("PART_TextPresenter", presenter);
        // The name comes from the control itself, so that the template and the lookup cannot drift
        // apart.
        context.RegisterName(PasswordBox::RevealButtonPartName(), reveal);
        return root;
    });
}

} // namespace Tovalin::Themes::Fluent
