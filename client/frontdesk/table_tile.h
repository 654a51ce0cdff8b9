#pragma once
// TFrameItem, one tile of the table board: a white square with the table's caption on the
// colour of its state, a red selection frame and the joint-bill marker. It keeps the six fields
// of its table row as the board read them; the board decides what they mean.
//
// From the keyboard, Tab reaches the tiles; Space is a click and Enter a double click, and the
// menu key opens the tile's pop-up menu as the right button does.
#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace zq::client {

struct TableRow;

class TFrameItem : public QWidget {
    Q_OBJECT
public:
    explicit TFrameItem(QWidget *parent = nullptr);

    QString ID;
    QString BH;
    QString MasterBH;
    QString housemc;
    QString Status;
    QString DJBH;

    // The caption as the data has it: four lines separated by a carriage return alone.
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // The caption's lines as drawn.
    QString displayedText() const;
    QColor captionColor() const { return m_color; }
    void setCaptionColor(const QColor &color);

    bool isFrameVisible() const;
    void setFrameVisible(bool visible);
    bool isMarkerVisible() const;
    void setMarkerVisible(bool visible);

    QWidget *selectionFrame() const { return m_frame; }
    QLabel *jointBillMarker() const { return m_marker; }
    QLabel *captionLabel() const { return m_label; }

    // The tile's fields as the operations take a table the board showed.
    TableRow row() const;

signals:
    void clicked(zq::client::TFrameItem *tile);
    void doubleClicked(zq::client::TFrameItem *tile);
    // The right button went down; the pop-up menu opens on the same press, after this.
    void rightPressed(zq::client::TFrameItem *tile);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_label = nullptr;
    QWidget *m_frame = nullptr;
    QLabel *m_marker = nullptr;
    QString m_caption;
    QColor m_color;
    bool m_pressed = false;
};

}  // namespace zq::client
