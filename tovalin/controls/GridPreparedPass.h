#pragma once

#include "tovalin/controls/GridLayoutScratch.h"
#include "tovalin/tree/Visual.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class Grid;

// What a grid's measure and arrange both start from: the definitions version
// and the spacings read once, the children snapshot, the storage chosen for
// the pass, and the records and cells built from the definitions.
struct GridPreparedPass {
    explicit GridPreparedPass(Grid& grid);
    GridPreparedPass(const GridPreparedPass&) = delete;
    GridPreparedPass& operator=(const GridPreparedPass&) = delete;

    std::uint64_t version;
    Visual::VisualChildrenSnapshot children;
    // Small grids keep their working lists here, very large ones in forCall.
    GridLayoutScratch inCall;
    std::unique_ptr<GridLayoutScratch> forCall;
    GridLayoutPass pass;
};

} // namespace Tovalin
