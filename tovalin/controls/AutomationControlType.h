#pragma once

#include <cstdint>

namespace Tovalin {

// The control type a peer reports. The Win32 bridge maps each to a UI
// Automation control type; None and Expander are reported as groups,
// ToggleSwitch as a check box.
enum class AutomationControlType : std::int32_t {
    None = 0,
    Button = 1,
    CheckBox = 2,
    ComboBox = 3,
    ComboBoxItem = 4,
    RadioButton = 5,
    Text = 6,
    Edit = 7,
    Expander = 8,
    List = 9,
    ListItem = 10,
    DataGrid = 11,
    DataItem = 12,
    DataCell = 13,
    Header = 14,
    HeaderItem = 15,
    Tree = 16,
    TreeItem = 17,
    Menu = 18,
    MenuBar = 19,
    MenuItem = 20,
    Tab = 21,
    TabItem = 22,
    ProgressBar = 23,
    ScrollBar = 24,
    Slider = 25,
    ToggleSwitch = 26,
    Image = 27,
    Window = 28,
    Pane = 29,
    Group = 30,
    Separator = 31,
    ToolBar = 32,
    StatusBar = 33,
    Custom = 34,
};

} // namespace Tovalin
