/*
 * Declares the theme's control families on a package without building them. Each row ties a
 * family's register function to the theme keys it supplies, the resource name prefixes it owns and
 * the family it depends on, if there is one. All rows share one state object with the palette and
 * the variant, so a family built later uses the same colours as the rest of the build. The
 * sequence of rows matters, because it fixes the order of the families' style rules.
 */
#include "tovalin/themes/fluent/FluentThemeRegistry.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/Label.h"
#include "tovalin/controls/Separator.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/CheckBox.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/library/buttons/DropDownButton.h"
#include "tovalin/library/buttons/HyperlinkButton.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/library/buttons/RepeatButton.h"
#include "tovalin/library/buttons/SplitButton.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/library/buttons/ToggleSplitButton.h"
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/library/content/CommandBar.h"
#include "tovalin/library/content/CommandBarSeparator.h"
#include "tovalin/library/content/ContentDialog.h"
#include "tovalin/library/content/Expander.h"
#include "tovalin/library/content/GridSplitter.h"
#include "tovalin/library/content/GroupBox.h"
#include "tovalin/library/content/InfoBadge.h"
#include "tovalin/library/content/InfoBar.h"
#include "tovalin/library/content/NavigationView.h"
#include "tovalin/library/content/NavigationViewItem.h"
#include "tovalin/library/content/SplitView.h"
#include "tovalin/library/content/ValidationPresenter.h"
#include "tovalin/library/content/View.h"
#include "tovalin/library/items/AutoCompleteBox.h"
#include "tovalin/library/items/BreadcrumbBar.h"
#include "tovalin/library/items/BreadcrumbBarItem.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ComboBoxItem.h"
#include "tovalin/library/items/DataGrid.h"
#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/items/ListBoxItem.h"
#include "tovalin/library/items/MenuBar.h"
#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/items/MenuSeparator.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/items/TabStripItem.h"
#include "tovalin/library/items/TabView.h"
#include "tovalin/library/items/TabViewItem.h"
#include "tovalin/library/items/TreeView.h"
#include "tovalin/library/items/TreeViewItem.h"
#include "tovalin/library/pickers/CalendarDatePicker.h"
#include "tovalin/library/pickers/CalendarView.h"
#include "tovalin/library/pickers/CalendarViewItem.h"
#include "tovalin/library/pickers/ColorPicker.h"
#include "tovalin/library/pickers/ColorSpectrum.h"
#include "tovalin/library/pickers/KeyGestureBox.h"
#include "tovalin/library/pickers/NumericUpDown.h"
#include "tovalin/library/pickers/TimePicker.h"
#include "tovalin/library/pickers/TimePickerPresenter.h"
#include "tovalin/library/ranges/ProgressBar.h"
#include "tovalin/library/ranges/ProgressRing.h"
#include "tovalin/library/ranges/Slider.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/PasswordBox.h"
#include "tovalin/text/PlainTextEditor.h"
#include "tovalin/text/SelectableTextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextCandidatePresenter.h"
#include "tovalin/themes/fluent/DeferredFluentThemeState.h"
#include "tovalin/themes/fluent/FluentAutoCompleteBoxTheme.h"
#include "tovalin/themes/fluent/FluentBreadcrumbBarTheme.h"
#include "tovalin/themes/fluent/FluentButtonTheme.h"
#include "tovalin/themes/fluent/FluentCalendarTheme.h"
#include "tovalin/themes/fluent/FluentCheckBoxTheme.h"
#include "tovalin/themes/fluent/FluentColorPickerTheme.h"
#include "tovalin/themes/fluent/FluentComboBoxItemTheme.h"
#include "tovalin/themes/fluent/FluentComboBoxTheme.h"
#include "tovalin/themes/fluent/FluentCommandBarButtonTheme.h"
#include "tovalin/themes/fluent/FluentCommandBarSeparatorTheme.h"
#include "tovalin/themes/fluent/FluentCommandBarTheme.h"
#include "tovalin/themes/fluent/FluentCommandBarToggleButtonTheme.h"
#include "tovalin/themes/fluent/FluentContentControlTheme.h"
#include "tovalin/themes/fluent/FluentContentDialogTheme.h"
#include "tovalin/themes/fluent/FluentDataGridTheme.h"
#include "tovalin/themes/fluent/FluentDropDownButtonTheme.h"
#include "tovalin/themes/fluent/FluentExpanderTheme.h"
#include "tovalin/themes/fluent/FluentGridSplitterTheme.h"
#include "tovalin/themes/fluent/FluentGroupBoxTheme.h"
#include "tovalin/themes/fluent/FluentHyperlinkButtonTheme.h"
#include "tovalin/themes/fluent/FluentInfoBadgeTheme.h"
#include "tovalin/themes/fluent/FluentInfoBarTheme.h"
#include "tovalin/themes/fluent/FluentItemsControlTheme.h"
#include "tovalin/themes/fluent/FluentKeyGestureBoxTheme.h"
#include "tovalin/themes/fluent/FluentLabelTheme.h"
#include "tovalin/themes/fluent/FluentListBoxItemTheme.h"
#include "tovalin/themes/fluent/FluentListBoxTheme.h"
#include "tovalin/themes/fluent/FluentMenuBarTheme.h"
#include "tovalin/themes/fluent/FluentMenuFlyoutPresenterTheme.h"
#include "tovalin/themes/fluent/FluentMenuItemTheme.h"
#include "tovalin/themes/fluent/FluentMenuSeparatorTheme.h"
#include "tovalin/themes/fluent/FluentNavigationViewTheme.h"
#include "tovalin/themes/fluent/FluentNumericUpDownTheme.h"
#include "tovalin/themes/fluent/FluentPathIconTheme.h"
#include "tovalin/themes/fluent/FluentProgressBarTheme.h"
#include "tovalin/themes/fluent/FluentProgressRingTheme.h"
#include "tovalin/themes/fluent/FluentRadioButtonTheme.h"
#include "tovalin/themes/fluent/FluentRepeatButtonTheme.h"
#include "tovalin/themes/fluent/FluentScrollBarTheme.h"
#include "tovalin/themes/fluent/FluentScrollViewerTheme.h"
#include "tovalin/themes/fluent/FluentSelectableTextBlockTheme.h"
#include "tovalin/themes/fluent/FluentSeparatorTheme.h"
#include "tovalin/themes/fluent/FluentSliderTheme.h"
#include "tovalin/themes/fluent/FluentSplitButtonTheme.h"
#include "tovalin/themes/fluent/FluentSplitViewTheme.h"
#include "tovalin/themes/fluent/FluentTabControlTheme.h"
#include "tovalin/themes/fluent/FluentTabItemTheme.h"
#include "tovalin/themes/fluent/FluentTabStripTheme.h"
#include "tovalin/themes/fluent/FluentTabViewItemTheme.h"
#include "tovalin/themes/fluent/FluentTabViewTheme.h"
#include "tovalin/themes/fluent/FluentTextBoxTheme.h"
#include "tovalin/themes/fluent/FluentTextCandidatePresenterTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/FluentThumbTheme.h"
#include "tovalin/themes/fluent/FluentTimePickerTheme.h"
#include "tovalin/themes/fluent/FluentTitleBarTheme.h"
#include "tovalin/themes/fluent/FluentToggleButtonTheme.h"
#include "tovalin/themes/fluent/FluentToggleSplitButtonTheme.h"
#include "tovalin/themes/fluent/FluentToggleSwitchTheme.h"
#include "tovalin/themes/fluent/FluentToolTipTheme.h"
#include "tovalin/themes/fluent/FluentTreeViewTheme.h"
#include "tovalin/themes/fluent/FluentValidationPresenterTheme.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

// To add a family, give it a row with every theme key its function registers and a prefix for
// every resource name it writes. Row 52 shows that the two lists need not match: three control
// types, but the shared "TextControl" names as a prefix and none for the plain text editor. Where
// one prefix begins another, the longer one decides, so "ComboBoxItem" names belong to row 10 and
// not to row 11. Inserting a row in the middle shifts the rule order of the families after it,
// which can change which of two competing rules wins.
void RegisterDeferredControlThemes(const FluentThemeBuildContext& context)
{
    // The palette and the variant are handed over here because the build context lives on the
    // stack and is gone when a family is first used. Each group is given this shared pointer, so
    // the state can outlive this call. It is const, so building one family cannot change the
    // colours another one sees. A family's function later receives a context of its own, made with
    // the constructor that writes nothing, so the common resources are not written again for each
    // family.
    const auto state = std::make_shared<const DeferredFluentThemeState>(context.palette, context.dark);
    // The last argument of each row names a family this one needs, or is 0 for none. Row 5, for
    // example, needs the Button family of row 6, although that row comes later, so the need is not
    // met by row order. Needs can also chain: row 54, Thumb, needs ScrollBar, and ScrollBar in row
    // 41 needs Button. When a family starts to use another's resources or themes, check this
    // argument as well as its keys and prefixes.
    ThemePackage& package = context.target;
    // One group per family, in table order: each declaration reserves the
    // group's block of rule order, so families' rules keep this order
    // whatever order they are built in.
    // Row 1: KeyGestureBox.
    DeferredFluentThemeState::AddGroup(state, package, RegisterKeyGestureBoxThemes,
        { ResourceKey<>::ForType(typeid(KeyGestureBox)) }, { "KeyGestureBox" }, 0);
    // Row 2: ValidationPresenter.
    DeferredFluentThemeState::AddGroup(state, package, RegisterValidationPresenterThemes,
        { ResourceKey<>::ForType(typeid(ValidationPresenter)) }, { "ValidationPresenter" }, 0);
    // Row 3: SplitView.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterSplitViewThemes, { ResourceKey<>::ForType(typeid(SplitView)) }, { "SplitView" }, 0);
    // Row 4: NavigationView and NavigationViewItem.
    DeferredFluentThemeState::AddGroup(state, package, RegisterNavigationViewThemes,
        { ResourceKey<>::ForType(typeid(NavigationViewItem)), ResourceKey<>::ForType(typeid(NavigationView)) },
        { "NavigationView" }, 0);
    // Row 5: AutoCompleteBox.
    DeferredFluentThemeState::AddGroup(state, package, RegisterAutoCompleteBoxThemes,
        { ResourceKey<>::ForType(typeid(AutoCompleteBox)) }, { "AutoCompleteBox" }, FluentGroupNeedsButton);
    // Row 6: Button.
    DeferredFluentThemeState::AddGroup(state, package, RegisterButtonThemes,
        { ResourceKey<>::ForType(typeid(Button)), ResourceKey<>("Tovalin.Button.Icon"), ResourceKey<>("Tovalin.Button.Accent") },
        { "Button", "IconButton", "AccentButton" }, 0);
    // Row 7: CalendarView, CalendarViewItem and CalendarDatePicker.
    DeferredFluentThemeState::AddGroup(state, package, RegisterCalendarThemes,
        { ResourceKey<>::ForType(typeid(CalendarView)), ResourceKey<>("Tovalin.CalendarDatePicker.Calendar"),
            ResourceKey<>::ForType(typeid(CalendarViewItem)), ResourceKey<>::ForType(typeid(CalendarDatePicker)) },
        { "Calendar" }, 0);
    // Row 8: TimePicker and TimePickerPresenter.
    DeferredFluentThemeState::AddGroup(state, package, RegisterTimePickerThemes,
        { ResourceKey<>::ForType(typeid(TimePickerPresenter)), ResourceKey<>("Tovalin.TimePicker.Presenter"),
            ResourceKey<>::ForType(typeid(TimePicker)) },
        { "TimePicker" }, 0);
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
    // Row 13: CommandBarSeparator.
    DeferredFluentThemeState::AddGroup(state, package, RegisterCommandBarSeparatorThemes,
        { ResourceKey<>::ForType(typeid(CommandBarSeparator)) }, { "CommandBarSeparator" }, 0);
    // Row 14: CommandBar.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterCommandBarThemes, { ResourceKey<>::ForType(typeid(CommandBar)) }, { "CommandBar" }, 0);
    // Row 15: CommandBarToggleButton.
    DeferredFluentThemeState::AddGroup(state, package, RegisterCommandBarToggleButtonThemes,
        { ResourceKey<>::ForType(typeid(CommandBarToggleButton)) }, { "CommandBarToggleButton" }, FluentGroupNeedsButton);
    // Row 16: ContentControl.
    DeferredFluentThemeState::AddGroup(state, package, RegisterContentControlThemes,
        { ResourceKey<>::ForType(typeid(ContentControl)) }, { "ContentControl" }, 0);
    // Row 17: ContentDialog.
    DeferredFluentThemeState::AddGroup(state, package, RegisterContentDialogThemes,
        { ResourceKey<>::ForType(typeid(ContentDialog)) }, { "ContentDialog" }, FluentGroupNeedsButton);
    // Row 18: DataGrid.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterDataGridTheme, { ResourceKey<>::ForType(typeid(DataGrid)) }, { "DataGrid" }, 0);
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
    // Row 26: ItemsControl.
    DeferredFluentThemeState::AddGroup(state, package, RegisterItemsControlThemes,
        { ResourceKey<>::ForType(typeid(ItemsControl)) }, { "ItemsControl" }, 0);
    // Row 27: Label.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterLabelThemes, { ResourceKey<>::ForType(typeid(Label)) }, { "Label" }, 0);
    // Row 28: ListBoxItem; its longer prefix keeps its resources out of the ListBox group.
    DeferredFluentThemeState::AddGroup(state, package, RegisterListBoxItemThemes,
        { ResourceKey<>::ForType(typeid(ListBoxItem)) }, { "ListBoxItem" }, 0);
    // Row 29: ListBox.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterListBoxThemes, { ResourceKey<>::ForType(typeid(ListBox)) }, { "ListBox" }, 0);
    // Row 30: BreadcrumbBar, its items and its overflow list.
    DeferredFluentThemeState::AddGroup(state, package, RegisterBreadcrumbBarThemes,
        { ResourceKey<>("Tovalin.BreadcrumbBar.OverflowList"), ResourceKey<>::ForType(typeid(BreadcrumbBarItem)),
            ResourceKey<>::ForType(typeid(BreadcrumbBar)) },
        { "BreadcrumbBar", "Breadcrumb" }, 0);
    // Row 31: MenuBar, with its entries' theme.
    DeferredFluentThemeState::AddGroup(state, package, RegisterMenuBarThemes,
        { ResourceKey<>::ForType(typeid(MenuBar)), ResourceKey<>(MenuBarItem::ThemeKey()) }, { "MenuBar" }, 0);
    // Row 32: MenuFlyoutPresenter, with the menu-wide sizes the item and separator families read.
    DeferredFluentThemeState::AddGroup(state, package, RegisterMenuFlyoutPresenterThemes,
        { ResourceKey<>::ForType(typeid(MenuFlyoutPresenter)) }, { "MenuFlyout" }, 0);
    // Row 33: MenuItem.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterMenuItemThemes, { ResourceKey<>::ForType(typeid(MenuItem)) }, { "MenuItem" }, 0);
    // Row 34: MenuSeparator.
    DeferredFluentThemeState::AddGroup(state, package, RegisterMenuSeparatorThemes,
        { ResourceKey<>::ForType(typeid(MenuSeparator)) }, { "MenuSeparator" }, 0);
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
    // Row 43: SelectableTextBlock.
    DeferredFluentThemeState::AddGroup(state, package, RegisterSelectableTextBlockThemes,
        { ResourceKey<>::ForType(typeid(SelectableTextBlock)) }, { "SelectableTextBlock" }, 0);
    // Row 44: Separator.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterSeparatorTheme, { ResourceKey<>::ForType(typeid(Separator)) }, { "Separator" }, 0);
    // Row 45: Slider.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterSliderTheme, { ResourceKey<>::ForType(typeid(Slider)) }, { "Slider" }, 0);
    // Row 46: SplitButton.
    DeferredFluentThemeState::AddGroup(state, package, RegisterSplitButtonThemes,
        { ResourceKey<>::ForType(typeid(SplitButton)) }, { "SplitButton" }, FluentGroupNeedsButton);
    // Row 47: TabControl.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterTabControlTheme, { ResourceKey<>::ForType(typeid(TabControl)) }, { "TabControl" }, 0);
    // Row 48: TabStripItem, whose resources are named "TabItem"; TabItem shares its theme.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterTabItemTheme, { ResourceKey<>::ForType(typeid(TabStripItem)) }, { "TabItem" }, 0);
    // Row 49: TabStrip; a tab control's or tab view's scroll buttons build it by their "TabStripScroll" names.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterTabStripTheme, { ResourceKey<>::ForType(typeid(TabStrip)) }, { "TabStrip" }, 0);
    // Row 50: TabViewItem; its longer prefix keeps its resources out of the TabView group.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterTabViewItemTheme, { ResourceKey<>::ForType(typeid(TabViewItem)) }, { "TabViewItem" }, 0);
    // Row 51: TabView.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterTabViewTheme, { ResourceKey<>::ForType(typeid(TabView)) }, { "TabView" }, 0);
    // Row 52: TextBox, PasswordBox and PlainTextEditor.
    DeferredFluentThemeState::AddGroup(state, package, RegisterTextBoxThemes,
        { ResourceKey<>::ForType(typeid(TextBox)), ResourceKey<>::ForType(typeid(PasswordBox)),
            ResourceKey<>::ForType(typeid(PlainTextEditor)) },
        { "TextBox", "TextControl", "PasswordBox" }, 0);
    // Row 53: TextCandidatePresenter.
    DeferredFluentThemeState::AddGroup(state, package, RegisterTextCandidatePresenterThemes,
        { ResourceKey<>::ForType(typeid(TextCandidatePresenter)) }, { "TextCandidatePresenter", "TextCandidate" }, 0);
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
    // Row 58: ToggleSplitButton.
    DeferredFluentThemeState::AddGroup(state, package, RegisterToggleSplitButtonThemes,
        { ResourceKey<>::ForType(typeid(ToggleSplitButton)) }, { "ToggleSplitButton" }, FluentGroupNeedsButton);
    // Row 59: ToolTip.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterToolTipThemes, { ResourceKey<>::ForType(typeid(ToolTip)) }, { "ToolTip" }, 0);
    // Row 60: TreeView and TreeViewItem.
    DeferredFluentThemeState::AddGroup(state, package, RegisterTreeViewThemes,
        { ResourceKey<>::ForType(typeid(TreeView)), ResourceKey<>::ForType(typeid(TreeViewItem)) }, { "TreeView" }, 0);
    // Row 61: View.
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterViewThemes, { ResourceKey<>::ForType(typeid(View)) }, { "View" }, 0);
    // Row 62: ColorSpectrum and ColorPicker.
    DeferredFluentThemeState::AddGroup(state, package, RegisterColorPickerTheme,
        { ResourceKey<>::ForType(typeid(ColorPicker)), ResourceKey<>::ForType(typeid(ColorSpectrum)) },
        { "ColorPicker", "ColorSpectrum" }, 0);
}

} // namespace Tovalin::Themes::Fluent
