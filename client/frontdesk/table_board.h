#pragma once
// The board itself: a white scrolling area holding one tile per table row, twelve to a row, in
// the order the rows came. The main window fills it (BuildBoard) and decides what a click means.
// Tiles are made once and kept: a rebuild gives the tiles it has the rows it read (a tile shows
// whatever table its row is now) and makes new ones only for rows beyond them; the tiles it does
// not need wait hidden for the next rebuild.
#include <QScrollArea>
#include <QVector>

namespace zq::client {

class ClientDataSet;
class TFrameItem;

class TableBoard : public QScrollArea {
    Q_OBJECT
public:
    explicit TableBoard(QWidget *parent = nullptr);

    // One tile per row of the dataset ("tempFrame_" + n), its fields from the row (ID, BH,
    // MasterBH, housemc, Status, DJBH), unselected and without the joint-bill marker; the board is
    // laid out and painted once, after the last row. The caller shows each state.
    void rebuild(ClientDataSet &rows);
    // Takes every tile off the board: hidden and nameless, they wait for the next rebuild (the
    // board may be rebuilt from within a tile's own mouse event, so none is freed here).
    void clear();

    const QVector<TFrameItem *> &tiles() const { return m_tiles; }
    // The last tile in board order whose field equals the value; null when none.
    TFrameItem *tileByBh(const QString &bh) const;
    TFrameItem *tileById(const QString &id) const;
    // The last tile whose selection frame is visible; null when none is.
    TFrameItem *selectedTile() const;

signals:
    // A tile was made (the first time a rebuild needed that many); it is kept from then on.
    void tileCreated(zq::client::TFrameItem *tile);
    // A tile was given its row by a rebuild.
    void tileFilled(zq::client::TFrameItem *tile);

private:
    QWidget *m_content = nullptr;
    QVector<TFrameItem *> m_tiles;  // on the board, in board order
    QVector<TFrameItem *> m_made;   // every tile made, the ones on the board first
};

}  // namespace zq::client
