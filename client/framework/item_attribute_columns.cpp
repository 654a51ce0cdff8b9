/*
 * Builds grid columns for the item attributes that have a caption and appends them after a grid's
 * existing columns, leaving the grid untouched when none has a caption.
 */
#include "client/framework/item_attribute_columns.h"

#include "client/session/core/system_function_right.h"

namespace zq::client {

QVector<GridColumn> itemAttributeColumns(const TSystemFunctionRight &rights)
{
    QVector<GridColumn> columns;
    const auto &attributes = rights.ItemAttributes();
    // HP_SX1 to HP_SX5 are checked in order, and a missing key or an empty caption skips only that
    // one, so SX2 can appear without SX1.
    for (int n = 1; n <= 5; ++n) {
        const auto it = attributes.constFind(QStringLiteral("HP_SX%1").arg(n));
        if (it == attributes.constEnd() || it->caption.isEmpty())
            continue;
        columns.append(GridColumn(QStringLiteral("SX%1").arg(n), it->caption, n <= 3 ? 130 : 40));
    }
    return columns;
}

void addItemAttributeColumns(DataGrid &grid, const TSystemFunctionRight &rights)
{
    const QVector<GridColumn> extra = itemAttributeColumns(rights);
    if (extra.isEmpty())
        return;
    grid.setColumns(grid.columns() + extra);
}

}  // namespace zq::client
