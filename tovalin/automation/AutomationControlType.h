#pragma once

#include <cstdint>

namespace Tovalin {

// The control types peers report. The Win32 bridge maps each number to a UI
// Automation control type; None is reported as a group.
struct AutomationControlType {
    static constexpr std::int32_t None = 0;
    static constexpr std::int32_t Button = 1;
    static constexpr std::int32_t Text = 6;
    static constexpr std::int32_t Edit = 7;
    static constexpr std::int32_t Expander = 8;
    static constexpr std::int32_t List = 9;
    static constexpr std::int32_t ListItem = 10;
    static constexpr std::int32_t Tab = 21;
    static constexpr std::int32_t TabItem = 22;
    static constexpr std::int32_t ScrollBar = 24;
    static constexpr std::int32_t Slider = 25;
    static constexpr std::int32_t CheckBox = 26;
    static constexpr std::int32_t Image = 27;
    static constexpr std::int32_t Pane = 29;
    static constexpr std::int32_t Group = 30;
    static constexpr std::int32_t Separator = 31;
    static constexpr std::int32_t Custom = 34;
};

} // namespace Tovalin
