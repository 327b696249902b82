#pragma once

#include "tovalin/controls/AutomationControlType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {

class AutomationPeer;
class Control;
class RadioButton;
class KeyGestureBox;
class PropertyBase;
class RangeBase;
class ScrollViewer;
class ToggleButton;
class Expander;
class ColorSpectrum;
class SplitView;
class SelectingItemsControl;
class SelectorItem;
class ComboBox;

// The peers controls create for themselves. Controls rank below the peers
// (a peer reads its owner's properties), so they reach them only through these
// factories, which name the controls without including them.

// A button-like control: the invoke pattern clicks the owner.
std::shared_ptr<AutomationPeer> CreateInvokeAutomationPeer(
    Control& owner, AutomationControlType controlType, std::string className);

// A toggle button: the toggle pattern clicks the owner and reports IsChecked.
std::shared_ptr<AutomationPeer> CreateToggleAutomationPeer(
    ToggleButton& owner, AutomationControlType controlType, std::string className);

// A radio button: the toggle pattern of a toggle button, named "RadioButton".
std::shared_ptr<AutomationPeer> CreateRadioButtonAutomationPeer(RadioButton& owner);

// A range control: the range-value pattern reads and sets Value.
std::shared_ptr<AutomationPeer> CreateRangeAutomationPeer(
    RangeBase& owner, AutomationControlType controlType, std::string className, bool readOnly);
// A range control whose read-only state changes: the predicate answers it,
// and the peer reports changes of the property as changes of that answer.
std::shared_ptr<AutomationPeer> CreateRangeAutomationPeer(RangeBase& owner, AutomationControlType controlType,
    std::string className, std::function<bool()> isReadOnly, const PropertyBase* readOnlyProperty);

// A scroll viewer: the scroll pattern drives its offset.
std::shared_ptr<AutomationPeer> CreateScrollViewerAutomationPeer(ScrollViewer& owner);

// A shortcut recorder: the value pattern reads and types its gesture as text.
std::shared_ptr<AutomationPeer> CreateKeyGestureBoxAutomationPeer(KeyGestureBox& owner);

// A control whose role never changes: a fixed control type and class name.
std::shared_ptr<AutomationPeer> CreateRoleAutomationPeer(
    Control& owner, AutomationControlType controlType, std::string className);

// An expander: the expand/collapse pattern reads and sets IsExpanded.
std::shared_ptr<AutomationPeer> CreateExpandAutomationPeer(Expander& owner);

class MenuItem;
// A menu item: invoke, toggle or expand/collapse as its kind allows, and selection within its menu.
std::shared_ptr<AutomationPeer> CreateMenuItemAutomationPeer(MenuItem& owner);

class TopLevel;
// A window or popup root: the root of its native window's automation tree.
std::shared_ptr<AutomationPeer> CreateTopLevelAutomationPeer(TopLevel& owner);

class TextBox;
// A text box: its text as value and as text pattern.
std::shared_ptr<AutomationPeer> CreateTextBoxAutomationPeer(TextBox& owner);
// A colour spectrum: the value pattern reads and writes its colour as hexadecimal text.
std::shared_ptr<AutomationPeer> CreateColorSpectrumAutomationPeer(ColorSpectrum& owner);

// A split view: a pane whose expand/collapse pattern opens and closes its pane.
std::shared_ptr<AutomationPeer> CreateSplitViewAutomationPeer(SplitView& owner);

// A selecting items control: the selection pattern reads its mode and selection.
std::shared_ptr<AutomationPeer> CreateSelectingAutomationPeer(
    SelectingItemsControl& owner, AutomationControlType controlType, std::string className);
// A selectable item container: the selection-item pattern edits its container's selection.
std::shared_ptr<AutomationPeer> CreateSelectionItemAutomationPeer(
    SelectorItem& owner, AutomationControlType controlType, std::string className);
// A combo box: selection, expand/collapse of its drop-down, and its value as text.
std::shared_ptr<AutomationPeer> CreateComboBoxAutomationPeer(ComboBox& owner);

class ColorPicker;
// A colour picker: a group whose value pattern reads and writes its colour as
// hexadecimal text, with alpha digits while alpha is enabled.
std::shared_ptr<AutomationPeer> CreateColorPickerAutomationPeer(ColorPicker& owner);

} // namespace Tovalin
