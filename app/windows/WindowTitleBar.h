#pragma once

#include <memory>

namespace Tovalin {
class TitleBar;
}

namespace Scrivlet {

// The title bar of the application's tool windows: 32 high, 40-wide caption
// buttons, a background for each theme variant and the brand mark as its
// icon, all kept in the title bar's own resources.
std::shared_ptr<Tovalin::TitleBar> CreateWindowTitleBar();

} // namespace Scrivlet
