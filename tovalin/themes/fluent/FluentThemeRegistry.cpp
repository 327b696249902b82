#include "tovalin/themes/fluent/FluentThemeRegistry.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/Label.h"
#include "tovalin/controls/Separator.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/controls/buttons/Button.h"
#include "tovalin/controls/buttons/CheckBox.h"
#include "tovalin/controls/buttons/CommandBarButton.h"
#include "tovalin/controls/buttons/CommandBarToggleButton.h"
#include "tovalin/controls/buttons/DropDownButton.h"
#include "tovalin/controls/buttons/HyperlinkButton.h"
#include "tovalin/controls/buttons/RadioButton.h"
#include "tovalin/controls/buttons/RepeatButton.h"
#include "tovalin/controls/buttons/ToggleButton.h"
#include "tovalin/controls/buttons/ToggleSwitch.h"
#include "tovalin/controls/content/ContentDialog.h"
#include "tovalin/controls/content/Expander.h"
#include "tovalin/controls/content/GridSplitter.h"
#include "tovalin/controls/content/GroupBox.h"
#include "tovalin/controls/content/InfoBadge.h"
#include "tovalin/controls/content/InfoBar.h"
#include "tovalin/controls/content/View.h"
#include "tovalin/controls/items/ComboBox.h"
#include "tovalin/controls/items/ComboBoxItem.h"
#include "tovalin/controls/pickers/ColorPicker.h"
#include "tovalin/controls/pickers/ColorSpectrum.h"
#include "tovalin/controls/pickers/NumericUpDown.h"
#include "tovalin/controls/ranges/ProgressBar.h"
#include "tovalin/controls/ranges/ProgressRing.h"
#include "tovalin/controls/ranges/Slider.h"
#include "tovalin/controls/ranges/Thumb.h"
#include "tovalin/controls/scrolling/ScrollBar.h"
#include "tovalin/controls/scrolling/ScrollViewer.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/DeferredFluentThemeState.h"
#include "tovalin/themes/fluent/FluentButtonTheme.h"
#include "tovalin/themes/fluent/FluentCheckBoxTheme.h"
#include "tovalin/themes/fluent/FluentColorPickerTheme.h"
#include "tovalin/themes/fluent/FluentComboBoxItemTheme.h"
#include "tovalin/themes/fluent/FluentComboBoxTheme.h"
#include "tovalin/themes/fluent/FluentCommandBarButtonTheme.h"
#include "tovalin/themes/fluent/FluentCommandBarToggleButtonTheme.h"
#include "tovalin/themes/fluent/FluentContentControlTheme.h"
#include "tovalin/themes/fluent/FluentContentDialogTheme.h"
#include "tovalin/themes/fluent/FluentDropDownButtonTheme.h"
#include "tovalin/themes/fluent/FluentExpanderTheme.h"
#include "tovalin/themes/fluent/FluentGridSplitterTheme.h"
#include "tovalin/themes/fluent/FluentGroupBoxTheme.h"
#include "tovalin/themes/fluent/FluentHyperlinkButtonTheme.h"
#include "tovalin/themes/fluent/FluentInfoBadgeTheme.h"
#include "tovalin/themes/fluent/FluentInfoBarTheme.h"
#include "tovalin/themes/fluent/FluentLabelTheme.h"
#include "tovalin/themes/fluent/FluentNumericUpDownTheme.h"
#include "tovalin/themes/fluent/FluentPathIconTheme.h"
#include "tovalin/themes/fluent/FluentProgressBarTheme.h"
#include "tovalin/themes/fluent/FluentProgressRingTheme.h"
#include "tovalin/themes/fluent/FluentRadioButtonTheme.h"
#include "tovalin/themes/fluent/FluentRepeatButtonTheme.h"
#include "tovalin/themes/fluent/FluentScrollBarTheme.h"
#include "tovalin/themes/fluent/FluentScrollViewerTheme.h"
#include "tovalin/themes/fluent/FluentSeparatorTheme.h"
#include "tovalin/themes/fluent/FluentSliderTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/FluentThumbTheme.h"
#include "tovalin/themes/fluent/FluentTitleBarTheme.h"
#include "tovalin/themes/fluent/FluentToggleButtonTheme.h"
#include "tovalin/themes/fluent/FluentToggleSwitchTheme.h"
#include "tovalin/themes/fluent/FluentToolTipTheme.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

void RegisterDeferredControlThemes(const FluentThemeBuildContext& context)
{
    const auto state = std::make_shared<const DeferredFluentThemeState>(context.palette, context.dark);
    ThemePackage& package = context.target;
    // One group per family, in table order: each declaration reserves the
    // group's block of rule order, so families' rules keep this order
    // whatever order they are built in.
    // Row 6: Button.
    DeferredFluentThemeState::AddGroup(state, package, RegisterButtonThemes,
        { ResourceKey<>::ForType(typeid(Button)), ResourceKey<>("Tovalin.Button.Icon"), ResourceKey<>("Tovalin.Button.Accent") },
        { "Button", "IconButton", "AccentButton" }, 0);
    // Row 9: CheckBox.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterCheckBoxThemes, { ResourceKey<>::ForType(typeid(CheckBox)) }, { "CheckBox" }, 0);
    // Row 10: ComboBoxItem; its longer prefix keeps its resources out of the ComboBox group.
    DeferredFluentThemeState::AddGroup(state, package, RegisterComboBoxItemThemes,
        { ResourceKey<>::ForType(typeid(ComboBoxItem)) }, { "ComboBoxItem" }, 0);
    // Row 11: ComboBox.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterComboBoxThemes, { ResourceKey<>::ForType(typeid(ComboBox)) }, { "ComboBox" }, 0);
    // Row 12: CommandBarButton.
    DeferredFluentThemeState::AddGroup(state, package, RegisterCommandBarButtonThemes,
        { ResourceKey<>::ForType(typeid(CommandBarButton)) }, { "CommandBarButton" }, FluentGroupNeedsButton);
    // Row 15: CommandBarToggleButton.
    DeferredFluentThemeState::AddGroup(state, package, RegisterCommandBarToggleButtonThemes,
        { ResourceKey<>::ForType(typeid(CommandBarToggleButton)) }, { "CommandBarToggleButton" }, FluentGroupNeedsButton);
    // Row 16: ContentControl.
    DeferredFluentThemeState::AddGroup(state, package, RegisterContentControlThemes,
        { ResourceKey<>::ForType(typeid(ContentControl)) }, { "ContentControl" }, 0);
    // Row 17: ContentDialog.
    DeferredFluentThemeState::AddGroup(state, package, RegisterContentDialogThemes,
        { ResourceKey<>::ForType(typeid(ContentDialog)) }, { "ContentDialog" }, FluentGroupNeedsButton);
    // Row 19: DropDownButton.
    DeferredFluentThemeState::AddGroup(state, package, RegisterDropDownButtonThemes,
        { ResourceKey<>::ForType(typeid(DropDownButton)) }, { "DropDownButton" }, FluentGroupNeedsButton);
    // Row 20: Expander.
    DeferredFluentThemeState::AddGroup(state, package, RegisterExpanderThemes, { ResourceKey<>::ForType(typeid(Expander)) },
        { "Expander" }, FluentGroupNeedsButton);
    // Row 21: GridSplitter.
    DeferredFluentThemeState::AddGroup(state, package, RegisterGridSplitterThemes,
        { ResourceKey<>::ForType(typeid(GridSplitter)) }, { "GridSplitter" }, 0);
    // Row 22: GroupBox.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterGroupBoxThemes, { ResourceKey<>::ForType(typeid(GroupBox)) }, { "GroupBox" }, 0);
    // Row 23: HyperlinkButton.
    DeferredFluentThemeState::AddGroup(state, package, RegisterHyperlinkButtonThemes,
        { ResourceKey<>::ForType(typeid(HyperlinkButton)) }, { "HyperlinkButton" }, FluentGroupNeedsButton);
    // Row 24: InfoBadge.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterInfoBadgeThemes, { ResourceKey<>::ForType(typeid(InfoBadge)) }, { "InfoBadge" }, 0);
    // Row 25: InfoBar.
    DeferredFluentThemeState::AddGroup(state, package, RegisterInfoBarThemes, { ResourceKey<>::ForType(typeid(InfoBar)) },
        { "InfoBar" }, FluentGroupNeedsButton);
    // Row 27: Label.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterLabelThemes, { ResourceKey<>::ForType(typeid(Label)) }, { "Label" }, 0);
    // Row 35: NumericUpDown.
    DeferredFluentThemeState::AddGroup(state, package, RegisterNumericUpDownTheme,
        { ResourceKey<>::ForType(typeid(NumericUpDown)) }, { "NumericUpDown" }, FluentGroupNeedsButton);
    // Row 36: PathIcon.
    DeferredFluentThemeState::AddGroup(state, package, RegisterPathIconTheme, { ResourceKey<>::ForType(typeid(PathIcon)) },
        { "PathIcon", "IconElement" }, 0);
    // Row 37: ProgressBar.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterProgressBarTheme, { ResourceKey<>::ForType(typeid(ProgressBar)) }, { "ProgressBar" }, 0);
    // Row 38: ProgressRing.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterProgressRingTheme, { ResourceKey<>::ForType(typeid(ProgressRing)) }, { "ProgressRing" }, 0);
    // Row 39: RadioButton.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterRadioButtonThemes, { ResourceKey<>::ForType(typeid(RadioButton)) }, { "RadioButton" }, 0);
    // Row 40: RepeatButton.
    DeferredFluentThemeState::AddGroup(state, package, RegisterRepeatButtonThemes,
        { ResourceKey<>::ForType(typeid(RepeatButton)) }, { "RepeatButton" }, FluentGroupNeedsButton);
    // Row 41: ScrollBar.
    DeferredFluentThemeState::AddGroup(state, package, RegisterScrollBarTheme, { ResourceKey<>::ForType(typeid(ScrollBar)) },
        { "ScrollBar" }, FluentGroupNeedsButton);
    // Row 42: ScrollViewer.
    DeferredFluentThemeState::AddGroup(state, package, RegisterScrollViewerTheme,
        { ResourceKey<>::ForType(typeid(ScrollViewer)) }, { "ScrollViewer" }, 0);
    // Row 44: Separator.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterSeparatorTheme, { ResourceKey<>::ForType(typeid(Separator)) }, { "Separator" }, 0);
    // Row 45: Slider.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterSliderTheme, { ResourceKey<>::ForType(typeid(Slider)) }, { "Slider" }, 0);
    // Row 54: Thumb.
    DeferredFluentThemeState::AddGroup(state, package, RegisterThumbTheme, { ResourceKey<>::ForType(typeid(Thumb)) },
        { "Thumb" }, FluentGroupNeedsScrollBar);
    // Row 55: TitleBar, both caption styles.
    DeferredFluentThemeState::AddGroup(state, package, RegisterTitleBarThemes,
        { ResourceKey<>::ForType(typeid(TitleBar)), ResourceKey<>(TitleBar::AdwaitaThemeKey) },
        { "TitleBar", "AdwaitaTitleBar", "AdwaitaCaptionButton", "Tovalin.TitleBar." }, FluentGroupNeedsButton);
    // Row 56: ToggleButton.
    DeferredFluentThemeState::AddGroup(state, package, RegisterToggleButtonThemes,
        { ResourceKey<>::ForType(typeid(ToggleButton)) }, { "ToggleButton" }, FluentGroupNeedsButton);
    // Row 57: ToggleSwitch.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterToggleSwitchThemes, { ResourceKey<>::ForType(typeid(ToggleSwitch)) }, { "ToggleSwitch" }, 0);
    // Row 59: ToolTip.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterToolTipThemes, { ResourceKey<>::ForType(typeid(ToolTip)) }, { "ToolTip" }, 0);
    // Row 61: View.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterViewThemes, { ResourceKey<>::ForType(typeid(View)) }, { "View" }, 0);
    // Row 62: ColorSpectrum and ColorPicker.
    DeferredFluentThemeState::AddGroup(state, package, RegisterColorPickerTheme,
        { ResourceKey<>::ForType(typeid(ColorPicker)), ResourceKey<>::ForType(typeid(ColorSpectrum)) },
        { "ColorPicker", "ColorSpectrum" }, 0);
}

} // namespace Tovalin::Themes::Fluent
