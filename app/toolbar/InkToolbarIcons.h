#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tovalin {
class PathIcon;
}

namespace Scrivlet {

// A centred icon of size x size from SVG path data drawn in a square viewport of the given size.
std::shared_ptr<Tovalin::PathIcon> MakePathIcon(std::string_view pathData, double viewport, double size);
// The clock of the fade button and menu: off (0), short (1), medium (2), long (3); other modes draw no hand.
std::shared_ptr<Tovalin::PathIcon> MakeFadeModeIcon(std::uint8_t mode);
// The icons of the hideable toolbar items in settings order (select to clear); empty past the last.
std::shared_ptr<Tovalin::PathIcon> MakeToolbarItemIcon(std::size_t index);

// Path data shared by the toolbar and the settings window.
inline constexpr std::string_view MouseIconData =
    "M5.5 3.48325C5.5 2.23498 6.93571 1.53286 7.92098 2.29927L21.4353 12.8116C22.5626 13.6885 21.9425 15.4956 "
    "20.5143 15.4956H13.6619C13.1574 15.4956 12.6806 15.7264 12.3676 16.1222L8.17661 21.4224C7.2945 22.538 5.5 "
    "21.9142 5.5 20.492L5.5 3.48325ZM20.5143 13.9956L7 3.48325L7 20.492L11.191 15.1918C11.7884 14.4363 12.6987 "
    "13.9956 13.6619 13.9956H20.5143Z";
inline constexpr std::string_view BlackboardIconData =
    "M2 2H22V19H2V2ZM6 6.5V8H14V6.5H6ZM6 10.5V12H18V10.5H6ZM6 19H18V20.5H6V19ZM7 20.5H9L7 23H5.25L7 20.5ZM15 "
    "20.5H17L18.75 23H17L15 20.5Z";
inline constexpr std::string_view UpdateIconData =
    "M11.25 3H12.75V14.19L16.47 10.47L17.53 11.53L12 17.06L6.47 11.53L7.53 10.47L11.25 14.19V3Z M4 19H20V21H4Z";
// Index 0 to 14 of MakeToolbarItemIcon; the fade item (10) is assembled and has no entry of its own here.
std::string_view ToolbarItemIconData(std::size_t index);
double ToolbarItemIconSize(std::size_t index);
// The fade clock's path data as one string.
std::string FadeModeIconData(std::uint8_t mode);

} // namespace Scrivlet
