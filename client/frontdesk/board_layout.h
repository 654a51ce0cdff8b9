#pragma once
// The table board's rules that need no widget: where tile n goes, the colour and caption of a
// state, which tiles show the joint-bill marker, what the table commands allow for a state, which
// board statement a filter entry chooses and the four status counts. The board window calls these.
#include "client/frontdesk/operations/table_states.h"

#include <QColor>
#include <QHash>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <optional>

namespace zq::client {

// A tile's design size; twelve tiles to a row.
inline constexpr int kTileSize = 83;
inline constexpr int kTilesPerRow = 12;

// The top-left corner of tile n (1, 2, ...) in board coordinates. The column step is the tile's
// design width 116 less 33; rows after the first sit one pixel higher than a plain step would
// put them, as the board has always drawn them.
QPoint tilePosition(int n);

// The caption colour of a state; none for a text that is no state (the caption keeps its colour).
std::optional<QColor> stateColor(const QString &status);
// The colour a new tile starts with, and the legend colour of "全    部".
QColor newTileColor();
QColor allTablesColor();

// The caption as the data holds it: a blank, the number, the room and the state, separated by a
// carriage return alone.
QString tileCaption(const QString &bh, const QString &houseMc, const QString &status);

// What a tile's joint-bill marker needs to know of it.
struct TileKey {
    QString bh;
    QString masterBh;
};
// Which tiles show their marker when `selected` (an index into `tiles`, or -1) is selected:
// the other tiles with the selected one's non-empty MasterBH, and the selected tile itself
// when there is at least one such other tile.
QVector<bool> jointBillMarkers(const QVector<TileKey> &tiles, int selected);

// The table commands for a selected tile's state: true when the occupied-table commands are
// enabled (and the open command disabled), false for the reverse, none for a text that is no
// state (nothing changes).
std::optional<bool> occupiedCommandsEnabled(const QString &status);

// The legend entries, in order, and the state each filters on (empty: every state).
QStringList legendCaptions();  // "全    部", "空    闲", "占    用", "预    订"
QString stateOfLegend(const QString &caption);

// The room list's choice: "全部" (every table in a room, as the board first shows them) or a
// room name (surrounding blanks dropped).
QString allRoomsEntry();  // "全部"
BoardQuery roomFilterQuery(const QString &roomEntry);
// A legend entry's filter: no order requested, every room.
BoardQuery stateFilterQuery(const QString &legendCaption);

// The numbers beside the legend entries.
class StatusCounts {
public:
    // From the rows of "select status ,count(*) ...": states other than the three are ignored.
    void reset();
    void setFromRows(const QVector<QPair<QString, qint64>> &rows);
    // One table moved from one state to another: the total stays.
    void move(const QString &from, const QString &to);
    qint64 count(const QString &status) const;  // a state, or empty for every state
    // The sum of the three states when the counts were set; moves leave it.
    qint64 total() const;

private:
    QHash<QString, qint64> m_counts;
    qint64 m_total = 0;
};

}  // namespace zq::client
