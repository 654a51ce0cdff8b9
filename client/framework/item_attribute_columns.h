#pragma once
// The item attribute columns of item grids: for each of the five item attributes whose caption
// the company settings give (HP_SX1 .. HP_SX5), a column for SX1 .. SX5 with that caption, 130
// pixels wide for the text attributes SX1 to SX3 and 40 for the numeric SX4 and SX5.
//
//   grid.setColumns(itemColumns);
//   addItemAttributeColumns(grid, global.SystemFunctionRight());
#include "client/framework/data_grid.h"

#include <QVector>

namespace zq::client {

class TSystemFunctionRight;

// The columns, in attribute order; none when no caption is set.
QVector<GridColumn> itemAttributeColumns(const TSystemFunctionRight &rights);
// Appends them to the grid's columns.
void addItemAttributeColumns(DataGrid &grid, const TSystemFunctionRight &rights);

}  // namespace zq::client
