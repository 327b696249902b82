/*
 * Themes the drop-down button by reusing the Button family's face and adding a chevron with its
 * own brushes and state rules. Registration adds the resources, then the chevron rules, then a
 * control theme whose template builds the face, the content and the chevron. These pieces meet
 * through strings: resource keys, and the style classes that the template puts on its elements and
 * the rules select by. The chevron's shape comes from a function outside the unnamed namespace, so
 * other families can show it under a class of their own.
 */
#include "tovalin/themes/fluent/FluentDropDownButtonTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/DropDownButton.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

namespace {

void AddDropDownButtonResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("DropDownButtonGlyphSize", 12.0);
    // The 10 at the right holds the chevron off the button's edge. With the glyph's 12 the Auto
    // column comes to 22, so a button 120 wide leaves 98 for the content.
    writer.AddThemed<Thickness>("DropDownButtonGlyphMargin", Thickness { 0, 0, 10, 0 }, Thickness { 0, 0, 10, 0 });
    writer.AddThemed<std::shared_ptr<Brush>>("DropDownButtonForegroundSecondary", FluentSolidBrush(0xFF5B5B5B),
        FluentSolidBrush(0xFFC6C6C6));
    writer.AddThemed<std::shared_ptr<Brush>>("DropDownButtonForegroundSecondaryPointerOver",
        FluentSolidBrush(0xFF1B1B1B), FluentSolidBrush(0xFFFFFFFF));
    // The same values as the resting pair but under a key of their own, so either can be changed
    // without the other.
    writer.AddThemed<std::shared_ptr<Brush>>("DropDownButtonForegroundSecondaryPressed",
        FluentSolidBrush(0xFF5B5B5B), FluentSolidBrush(0xFFC6C6C6));
}

// The face and its states are the Button family's "fluent-button-root"
// rules; only the chevron has rules of its own.
void AddDropDownButtonStyles(ThemePackage& target)
{
    // The two state rules each add one pseudo-class to the same class selector, so they weigh the
    // same, and a chevron that is both hovered and pressed matches both. Pressed is declared last
    // so that it wins. The pseudo-classes are tested on the path itself, not on the button around
    // it.
    StyleSheet& sheet = target.GetStyles();
    sheet.AddRule(StyleRule(Selector::OfType<Path>().Class("fluent-dropdownbutton-glyph"))
            .AddResourceSetter<std::shared_ptr<Brush>>(
                Shape::StrokeProperty(), FluentThemeResource("DropDownButtonForegroundSecondary")));
    sheet.AddRule(StyleRule(Selector::OfType<Path>().Class("fluent-dropdownbutton-glyph").PseudoClass("pointerover"))
            .AddResourceSetter<std::shared_ptr<Brush>>(
                Shape::StrokeProperty(), FluentThemeResource("DropDownButtonForegroundSecondaryPointerOver")));
    sheet.AddRule(StyleRule(Selector::OfType<Path>().Class("fluent-dropdownbutton-glyph").PseudoClass("pressed"))
            .AddResourceSetter<std::shared_ptr<Brush>>(
                Shape::StrokeProperty(), FluentThemeResource("DropDownButtonForegroundSecondaryPressed")));
}

// The face and the content lie over one another in a plain panel, so the
// content is not inset by the face's border.
std::shared_ptr<Visual> BuildDropDownButtonTemplate(DropDownButton&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Panel>();
    auto face = std::make_shared<Border>();
    auto content = std::make_shared<Grid>();
    auto presenter = std::make_shared<ContentPresenter>();
    std::shared_ptr<Path> glyph = MakeDropDownGlyph();

    // This class is what brings the Button family's background, border and state rules to the
    // face; nothing about its look is set here.
    face->AddClass("fluent-button-root");
    context.RegisterPart("PART_Root", face);

    // The content is held to the Star column, so a long text cannot run under the chevron in the
    // Auto column.
    content->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    content->AddColumnDefinition(GridDefinition(GridLength::Auto()));

    presenter->SetVerticalAlignment(VerticalAlignment::Center);
    context.RegisterPart("PART_ContentPresenter", presenter);
    BindContentPresenter(context, presenter);

    glyph->AddClass("fluent-dropdownbutton-glyph");
    // Width and height refer to one key, so the glyph's box stays square when the size resource is
    // changed.
    glyph->SetResourceReference(
        Control::WidthProperty(), FluentThemeResource("DropDownButtonGlyphSize"), ValueSource::Local);
    glyph->SetResourceReference(
        Control::HeightProperty(), FluentThemeResource("DropDownButtonGlyphSize"), ValueSource::Local);
    glyph->SetResourceReference(
        Control::MarginProperty(), FluentThemeResource("DropDownButtonGlyphMargin"), ValueSource::Local);
    glyph->SetVerticalAlignment(VerticalAlignment::Center);
    glyph->SetHorizontalAlignment(HorizontalAlignment::Right);
    context.RegisterPart("PART_DropDownGlyph", glyph);
    Grid::SetColumn(*glyph, 1);

    content->AddChild(presenter);
    content->AddChild(glyph);
    // The face goes in first so that it is painted beneath; in the other order its background
    // would cover the text and the chevron.
    root->AddChild(face);
    root->AddChild(content);
    return root;
}

std::shared_ptr<ControlTheme> MakeDropDownButtonTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(DropDownButton));
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const DropDownButton*>(&control) != nullptr; });
    theme->AddSetter<double>(Control::HeightProperty(), 32.0);
    // A shared key that this family's own resources do not add, so a change to it where it is
    // defined also moves the content here.
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("ButtonPadding"));
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter<VerticalContentAlignment>(
        ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<DropDownButton>::Create(&BuildDropDownButtonTemplate));
    return theme;
}

} // namespace

std::shared_ptr<Path> MakeDropDownGlyph()
{
    auto glyph = std::make_shared<Path>();
    // The points run from (3, 4.5) down to (6, 7.5) and up to (9, 4.5), with y growing downwards,
    // so the tip points down. They fill only 6 by 3 of the 12 by 12 rectangle passed with them,
    // which matches the 12 of DropDownButtonGlyphSize.
    glyph->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg("M 3 4.5 L 6 7.5 L 9 4.5", Rect { 0, 0, 12, 12 })));
    glyph->SetStrokeThickness(1.5);
    glyph->SetStretch(Stretch::Uniform);
    return glyph;
}

void RegisterDropDownButtonThemes(const FluentThemeBuildContext& context)
{
    AddDropDownButtonResources(context);
    AddDropDownButtonStyles(context.target);
    context.target.GetResources().AddControlTheme(
        ResourceKey<>::ForType(typeid(DropDownButton)), MakeDropDownButtonTheme());
}

} // namespace Tovalin::Themes::Fluent
