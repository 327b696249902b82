/*
 * Gathers the inputs of one layout pass in member order, then builds records before cells;
 * children, inCall and forCall must be constructed before pass, whose initialiser uses them.
 */
#include "tovalin/controls/GridPreparedPass.h"

#include "tovalin/controls/Grid.h"

namespace Tovalin {

GridPreparedPass::GridPreparedPass(Grid& grid)
    : version(grid.m_definitionsVersion)
    , children(grid.SnapshotVisualChildren())
    , pass { children, grid.ChooseLayoutScratch(children.Size(), inCall, forCall),
        grid.GetValue<double>(Grid::ColumnSpacingProperty()), grid.GetValue<double>(Grid::RowSpacingProperty()) }
{
    grid.BuildColumnLayout(pass.scratch);
    grid.BuildRowLayout(pass.scratch);
    grid.BuildLayoutCells(pass);
}

} // namespace Tovalin
