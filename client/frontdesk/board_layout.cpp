/*
 * Holds the board's layout and filter rules with no widgets: tile placement, state colours and
 * captions, joint-bill markers, command enabling and filter queries. State checks compare against
 * tableFree(), tableOccupied() and tableReserved(), so any other text falls to the "none" or empty
 * answer. StatusCounts keeps per-state counts, plus a total fixed when the rows are set.
 */
#include "client/frontdesk/board_layout.h"

#include "client/frontdesk/operations/table_states.h"

namespace zq::client {
namespace {

constexpr int kColumnStep = 83;  // 116 - 33
constexpr int kRowStep = 83;
constexpr int kMargin = 5;

bool isState(const QString &status)
{
    return status == tableFree() || status == tableOccupied() || status == tableReserved();
}

}  // namespace

QPoint tilePosition(int n)
{
    // Tiles are numbered from 1; n = 13 gives index 12, row 1, column 0.
    const int index = n - 1;
    const int row = index / kTilesPerRow;  // 0 for the first row
    const int column = index % kTilesPerRow;
    // Worked example: tile 1 sits at (5, 5), tile 13 at (5, 87) and tile 14 at (88, 87).
    const int top = row == 0 ? kMargin : kRowStep * row + 4;
    return {kMargin + kColumnStep * column, top};
}

std::optional<QColor> stateColor(const QString &status)
{
    if (status == tableFree())
        return QColor(0, 128, 0);
    if (status == tableOccupied())
        return QColor(0, 0, 255);
    if (status == tableReserved())
        return QColor(128, 255, 0);
    return std::nullopt;
}

QColor newTileColor() { return QColor(0, 128, 0); }
QColor allTablesColor() { return QColor(255, 0, 0); }

QString tileCaption(const QString &bh, const QString &houseMc, const QString &status)
{
    const QChar cr(13);
    return QStringLiteral(" ") + cr + bh + cr + houseMc + cr + status;
}

QVector<bool> jointBillMarkers(const QVector<TileKey> &tiles, int selected)
{
    QVector<bool> markers(tiles.size(), false);
    // An out-of-range index, or a selected tile with an empty MasterBH, leaves every marker off.
    if (selected < 0 || selected >= tiles.size() || tiles[selected].masterBh.isEmpty())
        return markers;
    const TileKey &chosen = tiles[selected];
    bool shared = false;
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        // Tiles with the same bh as the selected one are not counted. For example, with A and B
        // sharing MasterBH M and C on N, selecting A marks A and B; if no other tile shares M, A
        // stays unmarked too.
        if (tiles[i].bh != chosen.bh && tiles[i].masterBh == chosen.masterBh) {
            markers[i] = true;
            shared = true;
        }
    }
    markers[selected] = shared;
    return markers;
}

std::optional<bool> occupiedCommandsEnabled(const QString &status)
{
    if (status == tableFree() || status == tableReserved())
        return false;
    if (status == tableOccupied())
        return true;
    return std::nullopt;
}

QStringList legendCaptions()
{
    return {QStringLiteral("全    部"), QStringLiteral("空    闲"), QStringLiteral("占    用"),
            QStringLiteral("预    订")};
}

QString stateOfLegend(const QString &caption)
{
    QString state = caption;
    // Legend captions are padded with blanks, so stripping them gives the state text; anything
    // that is not a state yields empty.
    state.remove(QLatin1Char(' '));
    return isState(state) ? state : QString();
}

QString allRoomsEntry() { return QStringLiteral("全部"); }

BoardQuery roomFilterQuery(const QString &roomEntry)
{
    // Compared before trimming, so only the exact entry chooses every table.
    if (roomEntry == allRoomsEntry())
        return TableStates::allTables();
    return TableStates::tablesOfRoom(roomEntry.trimmed());
}

BoardQuery stateFilterQuery(const QString &legendCaption)
{
    return TableStates::tablesInState(stateOfLegend(legendCaption));
}

void StatusCounts::reset()
{
    m_counts.clear();
    m_total = 0;
}

void StatusCounts::setFromRows(const QVector<QPair<QString, qint64>> &rows)
{
    m_counts.clear();
    for (const auto &[status, count] : rows) {
        // Unknown states are skipped; a state listed twice keeps its last count.
        if (isState(status))
            m_counts[status] = count;
    }
    m_total = m_counts.value(tableFree(), 0) + m_counts.value(tableOccupied(), 0) + m_counts.value(tableReserved(), 0);
}

void StatusCounts::move(const QString &from, const QString &to)
{
    if (from == to)
        return;
    // A state not yet in the hash starts at zero, so it can go negative.
    m_counts[from] -= 1;
    m_counts[to] += 1;
}

qint64 StatusCounts::count(const QString &status) const
{
    // An empty status asks for the total, which moves never change.
    return status.isEmpty() ? total() : m_counts.value(status, 0);
}

qint64 StatusCounts::total() const { return m_total; }

}  // namespace zq::client
