/*
 * Shows the dining tables as tiles inside a scroll area whose content widget is sized to the
 * tiles. Tiles are kept in m_made and reused across rebuilds, while m_tiles holds only those
 * filled by the latest rebuild. rebuild emits tileCreated for each new tile and tileFilled after
 * each tile is filled. The lookups scan m_tiles from the end, so with duplicates the last filled
 * tile wins.
 */
#include "client/frontdesk/table_board.h"

#include "client/data/client_dataset.h"
#include "client/frontdesk/board_layout.h"
#include "client/frontdesk/table_tile.h"

#include <QScopeGuard>

namespace zq::client {

TableBoard::TableBoard(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("ScrollBox1"));
    setAccessibleName(QStringLiteral("餐台"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("boardContent"));
    m_content->setAutoFillBackground(true);
    QPalette white = m_content->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_content->setPalette(white);
    setBackgroundRole(QPalette::Base);
    setWidget(m_content);
    setWidgetResizable(false);
    m_content->resize(0, 0);
}

// Tiles are hidden and renamed but stay in m_made, so the next rebuild reuses them instead of
// creating new ones.
void TableBoard::clear()
{
    for (TFrameItem *tile : std::as_const(m_tiles)) {
        tile->hide();
        tile->setObjectName(QString());
    }
    m_tiles.clear();
    m_content->resize(0, 0);
}

// `before` holds the count shown before this rebuild, so the guard can hide the leftovers. For
// example, if 10 tiles were shown and 6 rows arrive, tiles 6 to 9 are hidden. An inactive dataset
// hides every tile that was shown.
void TableBoard::rebuild(ClientDataSet &rows)
{
    const qsizetype before = m_tiles.size();
    m_tiles.clear();
    int n = 0;
    QSize extent;
    // Sized for the tiles filled even when the rows stop coming (the caller keeps those), and the
    // tiles no row needed go off the board.
    const auto finish = qScopeGuard([&] {
        for (qsizetype i = m_tiles.size(); i < before; ++i) {
            m_made[i]->hide();
            m_made[i]->setObjectName(QString());
        }
        m_content->resize(extent);
    });
    if (!rows.isActive())
        return;
    for (rows.first(); !rows.eof(); rows.next()) {
        TFrameItem *tile = nullptr;
        if (n < m_made.size()) {
            tile = m_made[n];
        } else {
            tile = new TFrameItem(m_content);
            m_made.append(tile);
            emit tileCreated(tile);
        }
        ++n;
        // n is incremented before it is used, so numbering starts at 1: the first row fills
        // tempFrame_1 at tilePosition(1).
        tile->setObjectName(QStringLiteral("tempFrame_%1").arg(n));
        tile->move(tilePosition(n));
        tile->ID = rows.asString(QStringLiteral("ID"));
        tile->BH = rows.asString(QStringLiteral("BH"));
        tile->MasterBH = rows.asString(QStringLiteral("MasterBH"));
        tile->housemc = rows.asString(QStringLiteral("housemc"));
        tile->Status = rows.asString(QStringLiteral("Status"));
        tile->DJBH = rows.asString(QStringLiteral("DJBH"));
        tile->setFrameVisible(false);
        tile->setMarkerVisible(false);
        tile->show();
        m_tiles.append(tile);
        // The content grows to 6 pixels past the right and bottom edges of the farthest tile, so
        // the scroll area can reach it.
        extent = extent.expandedTo(QSize(tile->geometry().right() + 6, tile->geometry().bottom() + 6));
        emit tileFilled(tile);
    }
}

TFrameItem *TableBoard::tileByBh(const QString &bh) const
{
    for (auto it = m_tiles.crbegin(); it != m_tiles.crend(); ++it) {
        if ((*it)->BH == bh)
            return *it;
    }
    return nullptr;
}

TFrameItem *TableBoard::tileById(const QString &id) const
{
    for (auto it = m_tiles.crbegin(); it != m_tiles.crend(); ++it) {
        if ((*it)->ID == id)
            return *it;
    }
    return nullptr;
}

// The selected tile is the one whose frame is visible; rebuild hides every frame, so nothing is
// selected right after a rebuild.
TFrameItem *TableBoard::selectedTile() const
{
    for (auto it = m_tiles.crbegin(); it != m_tiles.crend(); ++it) {
        if ((*it)->isFrameVisible())
            return *it;
    }
    return nullptr;
}

}  // namespace zq::client
