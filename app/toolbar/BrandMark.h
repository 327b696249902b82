#pragma once

#include <memory>

namespace Tovalin {
class Grid;
}

namespace Scrivlet {

// The brand mark, a white ink drop on a red rounded square, size x size.
std::shared_ptr<Tovalin::Grid> CreateBrandMark(double size);

} // namespace Scrivlet
