#include "tovalin/themes/fluent/FluentCheckBoxTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/ContentPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/controls/buttons/CheckBox.h"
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
constexpr Rect CheckBoxGlyphViewport { 2.2, 1.4, 11.6, 9.3 };

NamedResourceReference CheckBoxResource(const char* name) { return NamedResourceReference { name, 1 }; }

void AddCheckBoxResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    using BrushPtr = std::shared_ptr<Brush>;
    writer.Add<double>("CheckBoxBorderThickness", 1.0);
    writer.Add<double>("CheckBoxSize", 20.0);
    writer.Add<double>("CheckBoxGlyphSize", 12.0);
    writer.Add<double>("CheckBoxHeight", 32.0);
    writer.Add<double>("CheckBoxMinWidth", 120.0);
    writer.AddThemed<Thickness>("CheckBoxPadding", Thickness { 8, 0, 0, 0 }, Thickness { 8, 0, 0, 0 });

    const auto themed = [&](const char* name, std::uint32_t light, std::uint32_t dark) {
        writer.AddThemed<BrushPtr>(name, FluentSolidBrush(light), FluentSolidBrush(dark));
    };
    const auto same = [&](const char* name, std::uint32_t argb) { writer.Add<BrushPtr>(name, FluentSolidBrush(argb)); };
    const auto accentAt = [&](const char* name, std::uint8_t alpha) {
        writer.Add<BrushPtr>(name, FluentSolidBrush(context.palette.Accent, alpha));
    };
    const auto accentItself = [&](const char* name) {
        writer.Add<BrushPtr>(name, SolidColorBrush::Create(context.palette.Accent));
    };

    themed("CheckBoxCheckBackgroundStrokeUnchecked", 0x71000000, 0x96FFFFFF);
    themed("CheckBoxCheckBackgroundStrokeUncheckedPointerOver", 0x71000000, 0x96FFFFFF);
    themed("CheckBoxCheckBackgroundStrokeUncheckedPressed", 0x29000000, 0x42FFFFFF);
    themed("CheckBoxCheckBackgroundStrokeUncheckedDisabled", 0x29000000, 0x42FFFFFF);
    accentItself("CheckBoxCheckBackgroundStrokeChecked");
    accentAt("CheckBoxCheckBackgroundStrokeCheckedPointerOver", 0xE6);
    accentAt("CheckBoxCheckBackgroundStrokeCheckedPressed", 0xCC);
    themed("CheckBoxCheckBackgroundStrokeCheckedDisabled", 0x29000000, 0x42FFFFFF);
    accentItself("CheckBoxCheckBackgroundStrokeIndeterminate");
    accentAt("CheckBoxCheckBackgroundStrokeIndeterminatePointerOver", 0xE6);
    accentAt("CheckBoxCheckBackgroundStrokeIndeterminatePressed", 0xCC);
    themed("CheckBoxCheckBackgroundStrokeIndeterminateDisabled", 0x29000000, 0x42FFFFFF);
    themed("CheckBoxCheckBackgroundFillUnchecked", 0xB3FFFFFF, 0x0FFFFFFF);
    themed("CheckBoxCheckBackgroundFillUncheckedPointerOver", 0xDEFFFFFF, 0x15FFFFFF);
    themed("CheckBoxCheckBackgroundFillUncheckedPressed", 0x99F9F9F9, 0x0DFFFFFF);
    themed("CheckBoxCheckBackgroundFillUncheckedDisabled", 0x4DF9F9F9, 0x0BFFFFFF);
    accentItself("CheckBoxCheckBackgroundFillChecked");
    accentAt("CheckBoxCheckBackgroundFillCheckedPointerOver", 0xE6);
    accentAt("CheckBoxCheckBackgroundFillCheckedPressed", 0xCC);
    accentAt("CheckBoxCheckBackgroundFillCheckedDisabled", 0x5C);
    accentItself("CheckBoxCheckBackgroundFillIndeterminate");
    accentAt("CheckBoxCheckBackgroundFillIndeterminatePointerOver", 0xE6);
    accentAt("CheckBoxCheckBackgroundFillIndeterminatePressed", 0xCC);
    accentAt("CheckBoxCheckBackgroundFillIndeterminateDisabled", 0x5C);
    same("CheckBoxCheckGlyphForegroundUnchecked", 0xFFFFFFFF);
    same("CheckBoxCheckGlyphForegroundUncheckedPointerOver", 0xFFFFFFFF);
    same("CheckBoxCheckGlyphForegroundUncheckedPressed", 0xFFFFFFFF);
    same("CheckBoxCheckGlyphForegroundUncheckedDisabled", 0x5CFFFFFF);
    same("CheckBoxCheckGlyphForegroundChecked", 0xFFFFFFFF);
    same("CheckBoxCheckGlyphForegroundCheckedPointerOver", 0xFFFFFFFF);
    same("CheckBoxCheckGlyphForegroundCheckedPressed", 0xCCFFFFFF);
    same("CheckBoxCheckGlyphForegroundCheckedDisabled", 0x5CFFFFFF);
    same("CheckBoxCheckGlyphForegroundIndeterminate", 0xFFFFFFFF);
    same("CheckBoxCheckGlyphForegroundIndeterminatePointerOver", 0xFFFFFFFF);
    same("CheckBoxCheckGlyphForegroundIndeterminatePressed", 0xCCFFFFFF);
    same("CheckBoxCheckGlyphForegroundIndeterminateDisabled", 0x5CFFFFFF);
}

// One rule per state of the box: its pseudo-classes in order, then its fill
// and stroke. Later rows win where several match, so the mixed states come after
// the plain ones.
struct CheckBoxBoxState {
    const char* first;
    const char* second;
    const char* fill;
    const char* stroke;
};

void AddCheckBoxStyles(ThemePackage& target)
{
    using BrushPtr = std::shared_ptr<Brush>;
    StyleSheet& sheet = target.GetStyles();
    const auto box = [] { return Selector::OfType<Border>().Class("fluent-checkbox-indicator"); };
    sheet.AddRule(StyleRule(box())
            .AddResourceSetter<double>(Control::WidthProperty(), CheckBoxResource("CheckBoxSize"))
            .AddResourceSetter<double>(Control::HeightProperty(), CheckBoxResource("CheckBoxSize"))
            .AddResourceSetter<BrushPtr>(
                Border::BackgroundProperty(), CheckBoxResource("CheckBoxCheckBackgroundFillUnchecked"))
            .AddResourceSetter<BrushPtr>(
                Border::BorderBrushProperty(), CheckBoxResource("CheckBoxCheckBackgroundStrokeUnchecked"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 1 })
            .AddSetter<CornerRadius>(Border::CornerRadiusProperty(), CornerRadius { 3 }));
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
        if (state.second != nullptr)
            selector.PseudoClass(state.second);
        sheet.AddRule(StyleRule(std::move(selector))
                .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), CheckBoxResource(state.fill))
                .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), CheckBoxResource(state.stroke)));
    }

    const auto glyph = [] { return Selector::OfType<Path>().Class("fluent-checkbox-checkmark"); };
    sheet.AddRule(StyleRule(glyph())
            .AddResourceSetter<double>(Control::WidthProperty(), CheckBoxResource("CheckBoxGlyphSize"))
            .AddResourceSetter<double>(Control::HeightProperty(), CheckBoxResource("CheckBoxGlyphSize"))
            .AddResourceSetter<BrushPtr>(Shape::FillProperty(), CheckBoxResource("CheckBoxCheckGlyphForegroundChecked"))
            .AddSetter<Stretch>(Shape::StretchProperty(), Stretch::Uniform));
    sheet.AddRule(StyleRule(glyph().PseudoClass("pressed"))
            .AddResourceSetter<BrushPtr>(
                Shape::FillProperty(), CheckBoxResource("CheckBoxCheckGlyphForegroundCheckedPressed")));
    sheet.AddRule(StyleRule(glyph().PseudoClass("disabled"))
            .AddResourceSetter<BrushPtr>(
                Shape::FillProperty(), CheckBoxResource("CheckBoxCheckGlyphForegroundCheckedDisabled")));

    const auto bar = [] { return Selector::OfType<Rectangle>().Class("fluent-checkbox-indeterminate-mark"); };
    sheet.AddRule(StyleRule(bar())
            .AddResourceSetter<double>(Control::WidthProperty(), CheckBoxResource("CheckBoxGlyphSize"))
            .AddResourceSetter<BrushPtr>(Shape::FillProperty(), CheckBoxResource("CheckBoxCheckGlyphForegroundIndeterminate"))
            .AddSetter<double>(Control::HeightProperty(), 2.0));
    sheet.AddRule(StyleRule(bar().PseudoClass("pressed"))
            .AddResourceSetter<BrushPtr>(
                Shape::FillProperty(), CheckBoxResource("CheckBoxCheckGlyphForegroundIndeterminatePressed")));
    sheet.AddRule(StyleRule(bar().PseudoClass("disabled"))
            .AddResourceSetter<BrushPtr>(
                Shape::FillProperty(), CheckBoxResource("CheckBoxCheckGlyphForegroundIndeterminateDisabled")));
}

std::shared_ptr<Visual> BuildCheckBoxTemplate(CheckBox&, TemplateBuildContext& context)
{
    auto box = std::make_shared<Border>();
    box->AddClass("fluent-checkbox-indicator");
    box->SetVerticalAlignment(VerticalAlignment::Center);
    // The box and its glyphs show the hover the check box copies onto them;
    // hit in their own right they would also take the pointer's own hover
    // tracking, which clears theirs when the pointer moves on within the row.
    box->SetIsHitTestVisible(false);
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
    indeterminateMark->SetResourceReference<double>(
        Control::WidthProperty(), CheckBoxResource("CheckBoxGlyphSize"), ValueSource::Local);
    indeterminateMark->SetHeight(2);
    indeterminateMark->SetHorizontalAlignment(HorizontalAlignment::Center);
    indeterminateMark->SetVerticalAlignment(VerticalAlignment::Center);
    // 20 less a border of 1 and a padding of 3 on each side leaves the glyph size.
    box->SetPadding(Thickness { 3 });
    // The bar is drawn over the tick.
    glyphHost->AddChild(checkMark);
    glyphHost->AddChild(indeterminateMark);
    box->SetChild(glyphHost);

    context.RegisterPart("PART_Indicator", box);
    context.RegisterPart("PART_CheckMark", checkMark);
    context.RegisterPart("PART_IndeterminateMark", indeterminateMark);
    return BuildIndicatorRow(context, box, presenter);
}

std::shared_ptr<ControlTheme> MakeCheckBoxTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(CheckBox));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const CheckBox*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), CheckBoxResource("CheckBoxMinWidth"));
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), CheckBoxResource("CheckBoxHeight"));
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), CheckBoxResource("CheckBoxPadding"));
    theme->AddSetter<HorizontalContentAlignment>(
        Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Left);
    theme->AddSetter<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<CheckBox>::Create(BuildCheckBoxTemplate));
    return theme;
}

} // namespace

void RegisterCheckBoxThemes(const FluentThemeBuildContext& context)
{
    AddCheckBoxResources(context);
    AddCheckBoxStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(CheckBox)), MakeCheckBoxTheme());
}

} // namespace Tovalin::Themes::Fluent
