#pragma once
// What a table command did to the tables, for the main window to show tile by tile without
// reading the board again:
//
//   const BoardChange change = runChangeTableDialog(ui, frontDesk, selectedTable(), this);
//   window.showBoardChange(change);   // tiles of `tables` updated and counted; a reread when asked
#include "client/frontdesk/operations/table_states.h"

#include <QVector>

namespace zq::client {

struct BoardChange {
    enum class Outcome {
        None,     // nothing written: not shown, cancelled, or refused before writing (told)
        Written,  // `tables` hold every table the command wrote, as it now is
        Reread,   // another workstation changed a table, or the outcome is unknown: read the board
    };
    Outcome outcome = Outcome::None;
    QVector<TableRow> tables;
    qint64 selectId = 0;  // Written: the table to select afterwards; 0: none
};

}  // namespace zq::client
