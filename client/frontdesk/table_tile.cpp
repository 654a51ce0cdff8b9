/*
 * Builds one tile of the board out of three children stacked on a white square: the caption label,
 * a red selection frame and a joint-bill marker, the last two hidden until the board shows them.
 * All three children let the mouse through, so every press, release and double click reaches the
 * tile's own handlers. Those handlers turn mouse input into the clicked, doubleClicked and
 * rightPressed signals, and the key handler emits the same signals. The caption and colour setters
 * return early on an unchanged value, and row() copies the six public fields into a TableRow.
 */
#include "client/frontdesk/table_tile.h"

#include "client/frontdesk/board_layout.h"
#include "client/frontdesk/operations/table_states.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace zq::client {
namespace {

// The selection frame: nothing but a red border 3 pixels wide.
class SelectionFrame final : public QWidget {
public:
    // Transparent to the mouse, so a press on the red border still lands on the tile underneath.
    explicit SelectionFrame(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPen pen(QColor(255, 0, 0), 3);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // A 3-pixel pen is centred on its path, so the rectangle is inset by half the width; for
        // the 81-pixel frame the path runs from 1.5 to 79.5 and the stroke fills 0 to 81 exactly.
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
};

// Two links of a chain: the tables of one bill.
QPixmap jointBillPicture()
{
    // The same 19 by 17 pixels as the marker label's geometry, so the picture sits there unscaled;
    // the transparent fill lets the caption colour show between the links.
    QPixmap picture(19, 17);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 215, 0), 2));
    // Both ellipses are 10 wide, at x 1 and x 8, so they overlap by three pixels and read as
    // joined links.
    painter.drawEllipse(QRectF(1, 4, 10, 8));
    painter.drawEllipse(QRectF(8, 4, 10, 8));
    return picture;
}

}  // namespace

TFrameItem::TFrameItem(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kTileSize, kTileSize);
    // Roles are set, not inherited: the board's scroll area paints with Base, and a tile that
    // took that role over would ignore the colours below.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_label = new QLabel(this);
    // The label fills the inside of the frame's border: the frame spans 1 to 82 with 3-pixel
    // strokes, so its inner edge runs from 4 to 79, which is this geometry.
    m_label->setGeometry(4, 4, 75, 75);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setBackgroundRole(QPalette::Window);
    m_label->setForegroundRole(QPalette::WindowText);
    m_label->setAutoFillBackground(true);
    m_label->setFont(QFont(QStringLiteral("SimSun"), 9));
    // Presses on the text must reach the tile, or clicks on the caption would be lost.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_frame = new SelectionFrame(this);
    m_frame->setGeometry(1, 1, 81, 81);
    m_frame->hide();

    m_marker = new QLabel(this);
    // Centred across the label (32 + 9.5 = 41.5, the same as (4 + 79) / 2) and ending at 76,
    // inside the label's bottom edge at 79.
    m_marker->setGeometry(32, 59, 19, 17);
    m_marker->setPixmap(jointBillPicture());
    m_marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_marker->hide();

    setCaptionColor(newTileColor());
    // StrongFocus lets both Tab and a click give the tile focus, which keyPressEvent needs before
    // it can receive anything.
    setFocusPolicy(Qt::StrongFocus);
}

void TFrameItem::setCaption(const QString &caption)
{
    // A tile the board gives the same row again keeps its text (no relayout, no repaint).
    if (!m_caption.isNull() && caption == m_caption)
        return;
    m_caption = caption;
    m_label->setText(displayedText());
    // simplified() turns the line breaks into single spaces, so the accessible name reads as one
    // line.
    setAccessibleName(displayedText().simplified());
}

QString TFrameItem::displayedText() const
{
    QString text = m_caption;
    // The data ends each line with a carriage return alone; each one becomes a line feed so the
    // label breaks there, e.g. "A\rB" becomes "A\nB".
    text.replace(QChar(13), QChar(10));
    return text;
}

void TFrameItem::setCaptionColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    QPalette colours = m_label->palette();
    colours.setColor(QPalette::Window, color);
    // Only the background follows the state colour; the caption text is white on every state.
    colours.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(colours);
}

// isHidden reports the tile's own setting even while the tile or the board is hidden, as the
// waiting tiles are.
bool TFrameItem::isFrameVisible() const { return !m_frame->isHidden(); }
void TFrameItem::setFrameVisible(bool visible) { m_frame->setVisible(visible); }
bool TFrameItem::isMarkerVisible() const { return !m_marker->isHidden(); }
void TFrameItem::setMarkerVisible(bool visible) { m_marker->setVisible(visible); }

TableRow TFrameItem::row() const
{
    TableRow row;
    row.id = ID.toLongLong();
    row.bh = BH;
    row.status = Status;
    row.djbh = DJBH;
    row.masterBh = MasterBH;
    row.houseMc = housemc;
    return row;
}

void TFrameItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // rightPressed goes out before the base handler, so a listener can act on this tile before
        // its pop-up menu opens.
        emit rightPressed(this);
        QWidget::mousePressEvent(event);  // the pop-up menu follows
        return;
    }
    // Only a left press arms a click; any other button clears m_pressed, so a later left release
    // does nothing.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TFrameItem::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press and release on this tile; dragging off before releasing cancels
    // it.
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_pressed = false;
        emit clicked(this);
        return;
    }
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void TFrameItem::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A mouse double click gives press, release, double click, release: the first pair emits
    // clicked, this emits doubleClicked, and the last release finds m_pressed false, so the order
    // is clicked then doubleClicked.
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked(this);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TFrameItem::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        emit clicked(this);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Emitted in the same order a mouse double click produces.
        emit clicked(this);
        emit doubleClicked(this);
        return;
    case Qt::Key_Menu:
        emit rightPressed(this);
        // Passed on to the base handler after the signal, as a right press is.
        QWidget::keyPressEvent(event);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

}  // namespace zq::client
