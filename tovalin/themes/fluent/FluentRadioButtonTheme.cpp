/*
 * Defines the radio button's ring and dot, their colours in each state and the row that holds them
 * beside the content. Registration adds sizes and brushes under string keys, then style rules that
 * refer to those keys, and last the control theme whose template creates the two ellipses. The
 * rules find the ellipses by the class names the template gives them and read pseudo-classes from
 * the ellipses themselves, so a button state has to be copied onto these parts before it shows.
 * Rule order matters, as one ellipse often matches several rules at once.
 */
#include "tovalin/themes/fluent/FluentRadioButtonTheme.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/properties/Matrix.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

void AddRadioButtonResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("RadioButtonBorderThemeThickness", 1.0);
    // The dot is half as wide as the 20 unit ring, and even enlarged to 12 under the pointer it
    // stays inside.
    writer.Add<double>("RadioButtonCheckGlyphSize", 10.0);
    // Only the left side is padded, by 8.
    writer.AddThemed<Thickness>("RadioButtonPadding", Thickness { 8, 0, 0, 0 }, Thickness { 8, 0, 0, 0 });
    writer.Add<double>("RadioButtonMinWidth", 120.0);
    writer.Add<double>("RadioButtonHeight", 32.0);
    writer.Add<double>("RadioButtonOuterEllipseSize", 20.0);

    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    brushes.Themed("RadioButtonOuterEllipseStroke", 0x71000000, 0x96FFFFFF);
    brushes.Themed("RadioButtonOuterEllipseStrokePointerOver", 0x71000000, 0x96FFFFFF);
    brushes.Themed("RadioButtonOuterEllipseStrokePressed", 0x29000000, 0x42FFFFFF);
    brushes.Themed("RadioButtonOuterEllipseStrokeDisabled", 0x29000000, 0x42FFFFFF);
    brushes.Themed("RadioButtonOuterEllipseFill", 0xB3FFFFFF, 0x0FFFFFFF);
    brushes.Themed("RadioButtonOuterEllipseFillPointerOver", 0xDEFFFFFF, 0x15FFFFFF);
    brushes.Themed("RadioButtonOuterEllipseFillPressed", 0x99F9F9F9, 0x0DFFFFFF);
    brushes.Themed("RadioButtonOuterEllipseFillDisabled", 0x4DF9F9F9, 0x0BFFFFFF);
    // In each state the checked stroke and the checked fill below get the same shade, so a checked
    // ring reads as one solid disc with no separate outline. Change them in pairs to keep that.
    brushes.Accent("RadioButtonOuterEllipseCheckedStroke");
    brushes.AccentAt("RadioButtonOuterEllipseCheckedStrokePointerOver", 0xE6);
    brushes.AccentAt("RadioButtonOuterEllipseCheckedStrokePressed", 0xCC);
    brushes.AccentAt("RadioButtonOuterEllipseCheckedStrokeDisabled", 0x5C);
    brushes.Accent("RadioButtonOuterEllipseCheckedFill");
    brushes.AccentAt("RadioButtonOuterEllipseCheckedFillPointerOver", 0xE6);
    brushes.AccentAt("RadioButtonOuterEllipseCheckedFillPressed", 0xCC);
    brushes.AccentAt("RadioButtonOuterEllipseCheckedFillDisabled", 0x5C);
    // The dot lies on the accent-coloured disc rather than on the page, so one value serves both
    // variants.
    brushes.Same("RadioButtonCheckGlyphFill", 0xFFFFFFFF);
    brushes.Same("RadioButtonCheckGlyphFillPointerOver", 0xFFFFFFFF);
    brushes.Same("RadioButtonCheckGlyphFillPressed", 0xFFFFFFFF);
    brushes.Same("RadioButtonCheckGlyphFillDisabled", 0x5CFFFFFF);
}

// A ring state: its pseudo-classes in order ("checked" first), its fill and stroke.
struct RadioButtonRingState {
    // A pseudo-class the row requires; every row has one.
    const char* first;
    // A further pseudo-class that must hold as well, or null for a row with a single condition.
    const char* second;
    // Resource key of the fill brush, not a colour; the stroke below is a key too.
    const char* fill;
    const char* stroke;
};

void AddRadioButtonStyles(ThemePackage& target)
{
    using BrushPtr = std::shared_ptr<Brush>;
    StyleSheet& sheet = target.GetStyles();
    // A new selector is needed for each rule, because PseudoClass changes the selector it is
    // called on, as the loop below relies on.
    const auto ring = [] { return Selector::OfType<Ellipse>().Class("fluent-radiobutton-indicator"); };
    // The resting look also sets size and stroke thickness. The state rows replace only fill and
    // stroke, so the ring keeps its measurements in every state.
    sheet.AddRule(StyleRule(ring())
            .AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("RadioButtonOuterEllipseSize"))
            .AddResourceSetter<double>(Control::HeightProperty(), FluentThemeResource("RadioButtonOuterEllipseSize"))
            .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource("RadioButtonOuterEllipseFill"))
            .AddResourceSetter<BrushPtr>(Shape::StrokeProperty(), FluentThemeResource("RadioButtonOuterEllipseStroke"))
            .AddResourceSetter<double>(
                Shape::StrokeThicknessProperty(), FluentThemeResource("RadioButtonBorderThemeThickness")));
    // Later rows win where several match, so the mixed states follow the plain ones.
    const RadioButtonRingState ringStates[] = {
        { "pointerover", nullptr, "RadioButtonOuterEllipseFillPointerOver", "RadioButtonOuterEllipseStrokePointerOver" },
        { "pressed", nullptr, "RadioButtonOuterEllipseFillPressed", "RadioButtonOuterEllipseStrokePressed" },
        { "checked", nullptr, "RadioButtonOuterEllipseCheckedFill", "RadioButtonOuterEllipseCheckedStroke" },
        { "checked", "pointerover", "RadioButtonOuterEllipseCheckedFillPointerOver",
            "RadioButtonOuterEllipseCheckedStrokePointerOver" },
        { "checked", "pressed", "RadioButtonOuterEllipseCheckedFillPressed", "RadioButtonOuterEllipseCheckedStrokePressed" },
        { "disabled", nullptr, "RadioButtonOuterEllipseFillDisabled", "RadioButtonOuterEllipseStrokeDisabled" },
        { "checked", "disabled", "RadioButtonOuterEllipseCheckedFillDisabled",
            "RadioButtonOuterEllipseCheckedStrokeDisabled" },
    };
    // For example, a ring that is checked, hovered and pressed matches the first five rows, and
    // the fifth, checked with pressed, decides its colours. A checked and disabled ring matches
    // the plain checked and disabled rows, but the last row overrides both. Moving the plain
    // checked row below the mixed ones would lose the checked hover and pressed shades.
    for (const RadioButtonRingState& state : ringStates) {
        Selector selector = ring().PseudoClass(state.first);
        // Rows with one condition stop at the first pseudo-class; a null name must not reach the
        // selector.
        if (state.second != nullptr)
            selector.PseudoClass(state.second);
        sheet.AddRule(StyleRule(std::move(selector))
                .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource(state.fill))
                .AddResourceSetter<BrushPtr>(Shape::StrokeProperty(), FluentThemeResource(state.stroke)));
    }

    // The dot grows under the pointer and shrinks while pressed, about its
    // centre (the default transform origin) and without moving the layout.
    const auto dot = [] { return Selector::OfType<Ellipse>().Class("fluent-radiobutton-checkmark"); };
    // These rules set the dot's size, fill and scale; they do not show or hide it.
    sheet.AddRule(StyleRule(dot())
            .AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("RadioButtonCheckGlyphSize"))
            .AddResourceSetter<double>(Control::HeightProperty(), FluentThemeResource("RadioButtonCheckGlyphSize"))
            .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource("RadioButtonCheckGlyphFill")));
    // The size of 10 is drawn as 12, while layout still counts 10.
    sheet.AddRule(StyleRule(dot().PseudoClass("pointerover"))
            .AddSetter<Matrix>(Visual::RenderTransformProperty(), Matrix::Scale(1.2, 1.2))
            .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource("RadioButtonCheckGlyphFillPointerOver")));
    // The dot is drawn at 8. This follows the hover rule because a pressed dot is usually hovered
    // too, and the later scale has to win.
    sheet.AddRule(StyleRule(dot().PseudoClass("pressed"))
            .AddSetter<Matrix>(Visual::RenderTransformProperty(), Matrix::Scale(0.8, 0.8))
            .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource("RadioButtonCheckGlyphFillPressed")));
    // No transform is set here, so a disabled dot that matches neither rule above is drawn at its
    // plain size of 10.
    sheet.AddRule(StyleRule(dot().PseudoClass("disabled"))
            .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource("RadioButtonCheckGlyphFillDisabled")));
}

std::shared_ptr<Visual> BuildRadioButtonTemplate(RadioButton&, TemplateBuildContext& context)
{
    // A panel lets the two ellipses overlap, and it takes its size from the same key as the ring,
    // so the row reserves exactly the ring's space whether or not the dot is visible.
    auto indicatorHost = std::make_shared<Panel>();
    indicatorHost->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("RadioButtonOuterEllipseSize"), ValueSource::Local);
    indicatorHost->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("RadioButtonOuterEllipseSize"), ValueSource::Local);
    indicatorHost->SetVerticalAlignment(VerticalAlignment::Center);
    // The ring and dot show the hover the button copies onto them; hit in
    // their own right they would also take the pointer's own hover tracking,
    // which clears the ring's once the dot appears under the pointer.
    indicatorHost->SetIsHitTestVisible(false);
    auto ring = std::make_shared<Ellipse>();
    ring->AddClass("fluent-radiobutton-indicator");
    auto dot = std::make_shared<Ellipse>();
    dot->AddClass("fluent-radiobutton-checkmark");
    // Centring both puts them on one midpoint: a dot of 10 in a ring of 20 leaves 5 on each side.
    // It also keeps the scaled dot concentric with the ring.
    for (Ellipse* ellipse : { ring.get(), dot.get() }) {
        ellipse->SetHorizontalAlignment(HorizontalAlignment::Center);
        ellipse->SetVerticalAlignment(VerticalAlignment::Center);
    }
    // The dot is drawn over the ring.
    indicatorHost->AddChild(ring);
    indicatorHost->AddChild(dot);

    // The parts are the ellipses, not their host, since the state rules match pseudo-classes on
    // the ellipses.
    context.RegisterPart("PART_Indicator", ring);
    context.RegisterPart("PART_CheckMark", dot);
    return BuildIndicatorRow(context, indicatorHost, std::make_shared<ContentPresenter>());
}

std::shared_ptr<ControlTheme> MakeRadioButtonTheme()
{
    // The three keys are passed by position as minimum width, height and padding. Two of them name
    // doubles and the last a Thickness, but as strings they could be swapped without a compile
    // error.
    return MakeIndicatorRowTheme<RadioButton>({ "RadioButtonMinWidth", "RadioButtonHeight", "RadioButtonPadding" },
        ControlTemplate<RadioButton>::Create(BuildRadioButtonTemplate));
}

} // namespace

void RegisterRadioButtonThemes(const FluentThemeBuildContext& context)
{
    // The keys written here are the ones that the rules and the theme below refer to by name.
    AddRadioButtonResources(context);
    AddRadioButtonStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(RadioButton)), MakeRadioButtonTheme());
}

} // namespace Tovalin::Themes::Fluent
