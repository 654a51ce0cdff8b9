#pragma once
// The board itself: a white scrolling area holding one tile per table row, twelve to a row, in
// the order the rows came. The main window fills it (BuildBoard) and decides what a click means.
#include <QScrollArea>
#include <QVector>

namespace zq::client {

class ClientDataSet;
class TFrameItem;

class TableBoard : public QScrollArea {
    Q_OBJECT
public:
    explicit TableBoard(QWidget *parent = nullptr);

    // Frees every tile, then makes one per row of the dataset ("tempFrame_" + n), its fields
    // from the row (ID, BH, MasterBH, housemc, Status, DJBH). The caller shows each state.
    void rebuild(ClientDataSet &rows);
    // Takes every tile off the board; they are freed when control is back in the event loop.
    void clear();

    const QVector<TFrameItem *> &tiles() const { return m_tiles; }
    // The last tile in board order whose field equals the value; null when none.
    TFrameItem *tileByBh(const QString &bh) const;
    TFrameItem *tileById(const QString &id) const;
    // The last tile whose selection frame is visible; null when none is.
    TFrameItem *selectedTile() const;

signals:
    void tileCreated(zq::client::TFrameItem *tile);

private:
    QWidget *m_content = nullptr;
    QVector<TFrameItem *> m_tiles;
};

}  // namespace zq::client
