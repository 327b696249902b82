/*
 * Supplies the CheckBox with its resources, state rules, template and control theme. The template
 * builds a bordered box with a tick and a bar in it and marks each with a class; rules in the
 * package's style sheet find them by class and colour them by pseudo-class, using brushes looked
 * up by key. The pseudo-classes are matched on the box and the marks themselves, so the check box
 * has to copy its state onto these registered parts. Neither the rules nor the template choose
 * between tick and bar.
 */
#include "tovalin/themes/fluent/FluentCheckBoxTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/CheckBox.h"
#include "tovalin/rendering/PathGeometry.h"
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

// The tick as one closed outline; the viewport is exactly its bounding box.
constexpr const char* CheckBoxGlyphData = "M 5.9 10.7 L 2.2 7 L 3.6 5.6 L 5.9 7.9 L 12.4 1.4 L 13.8 2.8 Z";
// The points span x from 2.2 to 13.8 and y from 1.4 to 10.7, hence 11.6 by 9.3. If the outline
// changes, this must be worked out again, or the tick is scaled and centred wrongly.
constexpr Rect CheckBoxGlyphViewport { 2.2, 1.4, 11.6, 9.3 };

// Writes the sizes and one brush for each part, state and interaction. The names are built on one
// pattern and repeated as strings in AddCheckBoxStyles, so a spelling change has to be made in
// both places.
void AddCheckBoxResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("CheckBoxBorderThickness", 1.0);
    writer.Add<double>("CheckBoxSize", 20.0);
    writer.Add<double>("CheckBoxGlyphSize", 12.0);
    writer.Add<double>("CheckBoxHeight", 32.0);
    writer.Add<double>("CheckBoxMinWidth", 120.0);
    writer.AddThemed<Thickness>("CheckBoxPadding", Thickness { 8, 0, 0, 0 }, Thickness { 8, 0, 0, 0 });

    // Writes through the writer above, so that writer has to outlive it. The accent is passed once
    // and serves the rows that name no colour of their own.
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // The leading byte is the alpha: 0x71 is 113 of 255, so this is black at about 44 percent in
    // one variant, and 0x96 makes white at about 59 percent in the other.
    brushes.Themed("CheckBoxCheckBackgroundStrokeUnchecked", 0x71000000, 0x96FFFFFF);
    brushes.Themed("CheckBoxCheckBackgroundStrokeUncheckedPointerOver", 0x71000000, 0x96FFFFFF);
    brushes.Themed("CheckBoxCheckBackgroundStrokeUncheckedPressed", 0x29000000, 0x42FFFFFF);
    brushes.Themed("CheckBoxCheckBackgroundStrokeUncheckedDisabled", 0x29000000, 0x42FFFFFF);
    brushes.Accent("CheckBoxCheckBackgroundStrokeChecked");
    // The accent is kept and only its alpha drops: 0xE6 is about 90 percent for hover, 0xCC 80
    // percent for pressed, and 0x5C, used by the disabled fills, about 36 percent.
    brushes.AccentAt("CheckBoxCheckBackgroundStrokeCheckedPointerOver", 0xE6);
    brushes.AccentAt("CheckBoxCheckBackgroundStrokeCheckedPressed", 0xCC);
    // The disabled stroke leaves the accent and takes the same neutral pair as the unchecked one.
    brushes.Themed("CheckBoxCheckBackgroundStrokeCheckedDisabled", 0x29000000, 0x42FFFFFF);
    brushes.Accent("CheckBoxCheckBackgroundStrokeIndeterminate");
    brushes.AccentAt("CheckBoxCheckBackgroundStrokeIndeterminatePointerOver", 0xE6);
    brushes.AccentAt("CheckBoxCheckBackgroundStrokeIndeterminatePressed", 0xCC);
    brushes.Themed("CheckBoxCheckBackgroundStrokeIndeterminateDisabled", 0x29000000, 0x42FFFFFF);
    brushes.Themed("CheckBoxCheckBackgroundFillUnchecked", 0xB3FFFFFF, 0x0FFFFFFF);
    brushes.Themed("CheckBoxCheckBackgroundFillUncheckedPointerOver", 0xDEFFFFFF, 0x15FFFFFF);
    brushes.Themed("CheckBoxCheckBackgroundFillUncheckedPressed", 0x99F9F9F9, 0x0DFFFFFF);
    brushes.Themed("CheckBoxCheckBackgroundFillUncheckedDisabled", 0x4DF9F9F9, 0x0BFFFFFF);
    // Fill and stroke have the same accent value at rest, on hover and when pressed, so a ticked
    // box shows no separate outline at rest.
    brushes.Accent("CheckBoxCheckBackgroundFillChecked");
    brushes.AccentAt("CheckBoxCheckBackgroundFillCheckedPointerOver", 0xE6);
    brushes.AccentAt("CheckBoxCheckBackgroundFillCheckedPressed", 0xCC);
    brushes.AccentAt("CheckBoxCheckBackgroundFillCheckedDisabled", 0x5C);
    brushes.Accent("CheckBoxCheckBackgroundFillIndeterminate");
    brushes.AccentAt("CheckBoxCheckBackgroundFillIndeterminatePointerOver", 0xE6);
    brushes.AccentAt("CheckBoxCheckBackgroundFillIndeterminatePressed", 0xCC);
    brushes.AccentAt("CheckBoxCheckBackgroundFillIndeterminateDisabled", 0x5C);
    // White in both variants, because the marks are drawn on the accent fill and not on the
    // window's background.
    brushes.Same("CheckBoxCheckGlyphForegroundUnchecked", 0xFFFFFFFF);
    brushes.Same("CheckBoxCheckGlyphForegroundUncheckedPointerOver", 0xFFFFFFFF);
    brushes.Same("CheckBoxCheckGlyphForegroundUncheckedPressed", 0xFFFFFFFF);
    brushes.Same("CheckBoxCheckGlyphForegroundUncheckedDisabled", 0x5CFFFFFF);
    brushes.Same("CheckBoxCheckGlyphForegroundChecked", 0xFFFFFFFF);
    brushes.Same("CheckBoxCheckGlyphForegroundCheckedPointerOver", 0xFFFFFFFF);
    brushes.Same("CheckBoxCheckGlyphForegroundCheckedPressed", 0xCCFFFFFF);
    brushes.Same("CheckBoxCheckGlyphForegroundCheckedDisabled", 0x5CFFFFFF);
    brushes.Same("CheckBoxCheckGlyphForegroundIndeterminate", 0xFFFFFFFF);
    brushes.Same("CheckBoxCheckGlyphForegroundIndeterminatePointerOver", 0xFFFFFFFF);
    brushes.Same("CheckBoxCheckGlyphForegroundIndeterminatePressed", 0xCCFFFFFF);
    brushes.Same("CheckBoxCheckGlyphForegroundIndeterminateDisabled", 0x5CFFFFFF);
}

// One rule per state of the box: its pseudo-classes in order, then its fill
// and stroke. Later rows win where several match, so the mixed states come after
// the plain ones.
struct CheckBoxBoxState {
    // Must not be null; it is passed to the selector unchecked.
    const char* first;
    // Null when the row needs just one pseudo-class. When set, both have to be present on the box
    // for the row to match.
    const char* second;
    // Resource keys, not colours, so one row serves both variants.
    const char* fill;
    const char* stroke;
};

// Fills the package's own sheet, so the rules reach any element of the right type and class, not
// just those built by the template below. Each part gets a rule without pseudo-classes first and
// its state rules after it.
void AddCheckBoxStyles(ThemePackage& target)
{
    using BrushPtr = std::shared_ptr<Brush>;
    StyleSheet& sheet = target.GetStyles();
    // A lambda and not a shared selector, because PseudoClass changes the selector it is called
    // on; a reused one would collect the states of all the rows before it.
    const auto box = [] { return Selector::OfType<Border>().Class("fluent-checkbox-indicator"); };
    // The resting look of an unchecked box, and the fallback for any property that no state rule
    // sets.
    sheet.AddRule(StyleRule(box())
            .AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("CheckBoxSize"))
            .AddResourceSetter<double>(Control::HeightProperty(), FluentThemeResource("CheckBoxSize"))
            .AddResourceSetter<BrushPtr>(
                Border::BackgroundProperty(), FluentThemeResource("CheckBoxCheckBackgroundFillUnchecked"))
            .AddResourceSetter<BrushPtr>(
                Border::BorderBrushProperty(), FluentThemeResource("CheckBoxCheckBackgroundStrokeUnchecked"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 1 })
            .AddSetter<CornerRadius>(Border::CornerRadiusProperty(), CornerRadius { 3 }));
    // Example: a ticked box that is hovered and pressed matches the pointerover, pressed, checked,
    // checked with pointerover and checked with pressed rows, and the last of these decides. The
    // disabled rows close the table so that they beat hover and press; plain disabled comes before
    // its two combinations, or a disabled ticked box would lose its accent fill.
    const CheckBoxBoxState states[] = {
        { "pointerover", nullptr, "CheckBoxCheckBackgroundFillUncheckedPointerOver",
            "CheckBoxCheckBackgroundStrokeUncheckedPointerOver" },
        { "pressed", nullptr, "CheckBoxCheckBackgroundFillUncheckedPressed",
            "CheckBoxCheckBackgroundStrokeUncheckedPressed" },
        { "checked", nullptr, "CheckBoxCheckBackgroundFillChecked", "CheckBoxCheckBackgroundStrokeChecked" },
        { "checked", "pointerover", "CheckBoxCheckBackgroundFillCheckedPointerOver",
            "CheckBoxCheckBackgroundStrokeCheckedPointerOver" },
        { "checked", "pressed", "CheckBoxCheckBackgroundFillCheckedPressed", "CheckBoxCheckBackgroundStrokeCheckedPressed" },
        { "indeterminate", nullptr, "CheckBoxCheckBackgroundFillIndeterminate",
            "CheckBoxCheckBackgroundStrokeIndeterminate" },
        { "indeterminate", "pointerover", "CheckBoxCheckBackgroundFillIndeterminatePointerOver",
            "CheckBoxCheckBackgroundStrokeIndeterminatePointerOver" },
        { "indeterminate", "pressed", "CheckBoxCheckBackgroundFillIndeterminatePressed",
            "CheckBoxCheckBackgroundStrokeIndeterminatePressed" },
        { "disabled", nullptr, "CheckBoxCheckBackgroundFillUncheckedDisabled",
            "CheckBoxCheckBackgroundStrokeUncheckedDisabled" },
        { "checked", "disabled", "CheckBoxCheckBackgroundFillCheckedDisabled",
            "CheckBoxCheckBackgroundStrokeCheckedDisabled" },
        { "indeterminate", "disabled", "CheckBoxCheckBackgroundFillIndeterminateDisabled",
            "CheckBoxCheckBackgroundStrokeIndeterminateDisabled" },
    };
    for (const CheckBoxBoxState& state : states) {
        Selector selector = box().PseudoClass(state.first);
        // The result is not needed: the call adds the second condition to the selector in place.
        if (state.second != nullptr)
            selector.PseudoClass(state.second);
        sheet.AddRule(StyleRule(std::move(selector))
                .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource(state.fill))
                .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource(state.stroke)));
    }

    const auto glyph = [] { return Selector::OfType<Path>().Class("fluent-checkbox-checkmark"); };
    // There is no hover rule, since the hover brush has the same value as the resting one. Uniform
    // stretch keeps the outline's proportions: in a 12 by 12 area it is scaled by 12 / 11.6 and
    // comes out about 9.6 high.
    sheet.AddRule(StyleRule(glyph())
            .AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("CheckBoxGlyphSize"))
            .AddResourceSetter<double>(Control::HeightProperty(), FluentThemeResource("CheckBoxGlyphSize"))
            .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource("CheckBoxCheckGlyphForegroundChecked"))
            .AddSetter<Stretch>(Shape::StretchProperty(), Stretch::Uniform));
    sheet.AddRule(StyleRule(glyph().PseudoClass("pressed"))
            .AddResourceSetter<BrushPtr>(
                Shape::FillProperty(), FluentThemeResource("CheckBoxCheckGlyphForegroundCheckedPressed")));
    // Added after the pressed rule so that a tick with both states takes the disabled colour.
    sheet.AddRule(StyleRule(glyph().PseudoClass("disabled"))
            .AddResourceSetter<BrushPtr>(
                Shape::FillProperty(), FluentThemeResource("CheckBoxCheckGlyphForegroundCheckedDisabled")));

    const auto bar = [] { return Selector::OfType<Rectangle>().Class("fluent-checkbox-indeterminate-mark"); };
    // The bar shares the tick's width, so both marks span the box alike, but its height of 2 is
    // fixed and does not follow the glyph size.
    sheet.AddRule(StyleRule(bar())
            .AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("CheckBoxGlyphSize"))
            .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource("CheckBoxCheckGlyphForegroundIndeterminate"))
            .AddSetter<double>(Control::HeightProperty(), 2.0));
    sheet.AddRule(StyleRule(bar().PseudoClass("pressed"))
            .AddResourceSetter<BrushPtr>(
                Shape::FillProperty(), FluentThemeResource("CheckBoxCheckGlyphForegroundIndeterminatePressed")));
    // Last for the same reason as with the tick: disabled outranks pressed.
    sheet.AddRule(StyleRule(bar().PseudoClass("disabled"))
            .AddResourceSetter<BrushPtr>(
                Shape::FillProperty(), FluentThemeResource("CheckBoxCheckGlyphForegroundIndeterminateDisabled")));
}

// Creates a new tree for each check box. Sizes and colours of the box come from the sheet through
// its class; only alignment, padding and hit testing are set here directly.
std::shared_ptr<Visual> BuildCheckBoxTemplate(CheckBox&, TemplateBuildContext& context)
{
    auto box = std::make_shared<Border>();
    box->AddClass("fluent-checkbox-indicator");
    box->SetVerticalAlignment(VerticalAlignment::Center);
    // The box and its glyphs show the hover the check box copies onto them;
    // hit in their own right they would also take the pointer's own hover
    // tracking, which clears theirs when the pointer moves on within the row.
    box->SetIsHitTestVisible(false);
    // A plain panel lays its children over one another, which lets tick and bar share the same
    // centre.
    auto glyphHost = std::make_shared<Panel>();
    auto checkMark = std::make_shared<Path>();
    checkMark->AddClass("fluent-checkbox-checkmark");
    auto indeterminateMark = std::make_shared<Rectangle>();
    indeterminateMark->AddClass("fluent-checkbox-indeterminate-mark");
    auto presenter = std::make_shared<ContentPresenter>();

    // Each application parses its own tick.
    checkMark->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg(CheckBoxGlyphData, CheckBoxGlyphViewport)));
    // One pixel lower than centre without changing the glyph's height.
    checkMark->SetMargin(Thickness { 0, 1, 0, -1 });
    checkMark->SetHorizontalAlignment(HorizontalAlignment::Center);
    checkMark->SetVerticalAlignment(VerticalAlignment::Center);
    // A reference and not a number, so the bar follows CheckBoxGlyphSize when that resource
    // changes. It repeats the width from the bar's rule as a local value; keep the two on the same
    // key.
    indeterminateMark->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("CheckBoxGlyphSize"), ValueSource::Local);
    indeterminateMark->SetHeight(2);
    indeterminateMark->SetHorizontalAlignment(HorizontalAlignment::Center);
    indeterminateMark->SetVerticalAlignment(VerticalAlignment::Center);
    // 20 less a border of 1 and a padding of 3 on each side leaves the glyph size.
    box->SetPadding(Thickness { 3 });
    // The bar is drawn over the tick.
    glyphHost->AddChild(checkMark);
    glyphHost->AddChild(indeterminateMark);
    box->SetChild(glyphHost);

    // The box is registered along with the marks because the state rules match on all three, and
    // each needs the pseudo-classes set on it.
    context.RegisterPart("PART_Indicator", box);
    context.RegisterPart("PART_CheckMark", checkMark);
    context.RegisterPart("PART_IndeterminateMark", indeterminateMark);
    // The helper receives the finished box and the still empty presenter and returns the root of
    // the template.
    return BuildIndicatorRow(context, box, presenter);
}

// The three keys are matched by position: minimum width, height, padding. The first two are both
// doubles, so swapping them would compile and give a row 120 high.
std::shared_ptr<ControlTheme> MakeCheckBoxTheme()
{
    return MakeIndicatorRowTheme<CheckBox>({ "CheckBoxMinWidth", "CheckBoxHeight", "CheckBoxPadding" },
        ControlTemplate<CheckBox>::Create(BuildCheckBoxTemplate));
}

} // namespace

// Three separate places are filled: resources, the package's style sheet and the control theme.
// The theme alone would give a check box whose box and marks have no size or colour, since those
// come from the sheet, which in turn needs the resources by key.
void RegisterCheckBoxThemes(const FluentThemeBuildContext& context)
{
    AddCheckBoxResources(context);
    AddCheckBoxStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(CheckBox)), MakeCheckBoxTheme());
}

} // namespace Tovalin::Themes::Fluent
