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

namespace {

template <typename T>
std::shared_ptr<ResourceExpression> TextThemeResource(const char* name)
{
    return ResourceExpression::Create(StyleResourceReference::FromNamedReference<T>(NamedResourceReference { name, 1 }));
}

void AddTextCandidateResources(ThemeResourceWriter& writer)
{
    writer.AddThemed<std::shared_ptr<Brush>>(
        "TextCandidateBackground", FluentSolidBrush(0xFFF9F9F9), FluentSolidBrush(0xFF2C2C2C));
    writer.Add<std::shared_ptr<Brush>>("TextCandidateItemBackground", FluentSolidBrush(0x00000000));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "TextCandidateItemForeground", FluentSolidBrush(0xFF1B1B1B), FluentSolidBrush(0xFFFFFFFF));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "TextCandidateItemBackgroundSelected", FluentSolidBrush(0xFF005FB8), FluentSolidBrush(0xFF60CDFF));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "TextCandidateItemForegroundSelected", FluentSolidBrush(0xFFFFFFFF), FluentSolidBrush(0xFF000000));
    writer.Add<double>("TextCandidateItemHeight", 32.0);
}

void AddTextBoxResources(ThemeResourceWriter& writer)
{
    writer.Add<Thickness>("TextControlPadding", Thickness { 8.0, 5.0, 8.0, 6.0 });
}

std::shared_ptr<Visual> BuildTextCandidateItem(TextCandidatePresenter& owner, TemplateBuildContext& context,
    std::size_t index, bool selected)
{
    auto item = std::make_shared<Border>();
    item->SetPadding(Thickness { 8, 4 });
    context.Bind(item, Border::BackgroundProperty(),
        TextThemeResource<std::shared_ptr<Brush>>(
            selected ? "TextCandidateItemBackgroundSelected" : "TextCandidateItemBackground"));
    context.Bind(item, Control::MinHeightProperty(), TextThemeResource<double>("TextCandidateItemHeight"));
    auto text = std::make_shared<TextBlock>();
    text->SetText(TextCandidatePresenter::GetItemText(owner.GetCandidates().candidates[index]));
    context.Bind(text, TextElement::ForegroundProperty(),
        TextThemeResource<std::shared_ptr<Brush>>(
            selected ? "TextCandidateItemForegroundSelected" : "TextCandidateItemForeground"));
    item->SetChild(text);

    // Weak: the item belongs to the presenter's template and must not keep it alive.
    std::weak_ptr<LogicalObject> presenter = owner.weak_from_this();
    const std::int32_t candidate = static_cast<std::int32_t>(index);
    item->AddHandler(Visual::PointerPressedEvent(), [presenter, candidate](LogicalObject&, RoutedEventArgs& args) {
        auto& pointer = static_cast<PointerEventArgs&>(args);
        if (pointer.IsHandled() || pointer.GetButton() != PointerButton::Left)
            return;
        const std::shared_ptr<LogicalObject> strong = presenter.lock();
        if (strong == nullptr)
            return;
        pointer.SetHandled();
        static_cast<TextCandidatePresenter&>(*strong).SelectCandidate(candidate);
    });
    return item;
}

// The text box chrome: a border named "PART_Root", which the box styles by
// mirroring its states onto it, around the presenter that shows the text.
std::shared_ptr<ControlTheme> MakeTextBoxTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TextBox));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), CreateTextBoxTemplate());
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), NamedResourceReference { "TextControlPadding", 1 });
    theme->AddResourceSetter<std::shared_ptr<Brush>>(
        TextElement::ForegroundProperty(), NamedResourceReference { "TextFillColorPrimary", 1 });
    theme->AddResourceSetter<std::shared_ptr<Brush>>(
        TextBox::PlaceholderForegroundProperty(), NamedResourceReference { "TextFillColorSecondary", 1 });
    theme->AddResourceSetter<std::shared_ptr<Brush>>(
        TextBox::SelectionBackgroundProperty(), NamedResourceReference { "AccentFillColorDefaultBrush", 1 });
    return theme;
}

} // namespace

std::shared_ptr<IControlTemplate> CreateTextCandidateTemplate()
{
    return ControlTemplate<TextCandidatePresenter>::Create([](TextCandidatePresenter& owner, TemplateBuildContext& context) {
        const TextCandidateEvent& candidates = owner.GetCandidates();
        auto root = std::make_shared<Border>();
        context.Bind(root, Border::BackgroundProperty(), TextThemeResource<std::shared_ptr<Brush>>("TextCandidateBackground"));
        auto panel = std::make_shared<StackPanel>();
        panel->SetOrientation(
            TextCandidatePresenter::IsHorizontal(candidates) ? Orientation::Horizontal : Orientation::Vertical);
        const TextCandidatePresenter::PageRange page = TextCandidatePresenter::GetVisiblePage(candidates);
        const std::int64_t selected = TextCandidatePresenter::SelectedIndex(candidates);
        for (std::size_t index = page.begin; index < page.end; ++index)
            panel->AddChild(BuildTextCandidateItem(owner, context, index, static_cast<std::int64_t>(index) == selected));
        root->SetChild(panel);
        context.RegisterPart("PART_Root", root);
        return root;
    });
}

std::shared_ptr<IControlTemplate> CreateTextBoxTemplate()
{
    return ControlTemplate<TextBox>::Create([](TextBox&, TemplateBuildContext& context) {
        auto root = std::make_shared<Grid>();
        // The chrome lies behind the presenter, not around it, so that only the box's
        // padding holds the text off its edges: whoever sizes the box to its text
        // (the canvas's notes) then gives the text exactly the width it measured.
        auto chrome = std::make_shared<Border>();
        context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), chrome, Border::BackgroundProperty());
        context.AddTemplateBinding(TemplatedControl::BorderBrushProperty(), chrome, Border::BorderBrushProperty());
        context.AddTemplateBinding(TemplatedControl::BorderThicknessProperty(), chrome, Border::BorderThicknessProperty());
        context.AddTemplateBinding(TemplatedControl::CornerRadiusProperty(), chrome, Border::CornerRadiusProperty());
        auto presenter = std::make_shared<TextPresenter>();
        context.AddTemplateBinding(TemplatedControl::PaddingProperty(), presenter, TextPresenter::PaddingProperty());
        root->AddChild(chrome);
        root->AddChild(presenter);
        context.RegisterPart("PART_Root", chrome);
        context.RegisterPart("PART_TextPresenter", presenter);
        return std::static_pointer_cast<Visual>(root);
    });
}

std::shared_ptr<IControlTemplate> CreatePlainTextEditorTemplate()
{
    return ControlTemplate<PlainTextEditor>::Create([](PlainTextEditor&, TemplateBuildContext& context) {
        auto root = std::make_shared<Border>();
        auto presenter = std::make_shared<PlainTextPresenter>();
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
        row->AddChild(presenter);
        row->AddChild(reveal);
        root->SetChild(row);
        context.RegisterPart("PART_Root", root);
        context.RegisterPart("PART_TextPresenter", presenter);
        context.RegisterName(PasswordBox::RevealButtonPartName(), reveal);
        return root;
    });
}

void AddTextControlThemes(const FluentThemeBuildContext& context)
{
    ThemePackage& package = context.target;
    ThemeResourceWriter writer(context);
    AddTextCandidateResources(writer);
    AddTextBoxResources(writer);

    auto candidateTheme = std::make_shared<ControlTheme>();
    candidateTheme->SetTargetType(&typeid(TextCandidatePresenter));
    candidateTheme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), CreateTextCandidateTemplate());
    package.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(TextCandidatePresenter)), candidateTheme);

    auto editorTheme = std::make_shared<ControlTheme>();
    editorTheme->SetTargetType(&typeid(PlainTextEditor));
    editorTheme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), CreatePlainTextEditorTemplate());
    editorTheme->AddResourceSetter<std::shared_ptr<Brush>>(
        TextElement::ForegroundProperty(), NamedResourceReference { "TextFillColorPrimary", 1 });
    editorTheme->AddResourceSetter<std::shared_ptr<Brush>>(
        PlainTextEditor::SelectionBackgroundProperty(), NamedResourceReference { "AccentFillColorDefaultBrush", 1 });
    package.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(PlainTextEditor)), editorTheme);

    package.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(TextBox)), MakeTextBoxTheme());
}

} // namespace Tovalin::Themes::Fluent
