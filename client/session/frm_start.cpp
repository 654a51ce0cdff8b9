/*
 * Draws the splash and About picture with the product's title and version and decides when it may
 * be closed. The constructor copies the two texts and centres the fixed 400 × 300 window on the
 * primary screen. The m_closable flag, set from outside, lets a mouse click accept the window and
 * lets Esc through to QDialog; otherwise both are held back.
 */
#include "client/session/frm_start.h"

#include "client/session/core/session_records.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace zq::client {

TfrmStart::TfrmStart(const TVersionInfo &version, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_title(version.Title), m_version(version.Version)
{
    setObjectName(QStringLiteral("frmStart"));
    setAccessibleName(version.FullTitle());
    setFixedSize(400, 300);
    // QRect centres count from zero. A free area of 1920 × 1040 has its centre at (959,519) and
    // the window's at (199,149), so the window moves to (760,370).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmStart::~TfrmStart() = default;

void TfrmStart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, width(), height());
    background.setColorAt(0, QColor(0x8c, 0x1d, 0x18));
    background.setColorAt(1, QColor(0xe0, 0x8e, 0x2b));
    painter.fillRect(rect(), background);

    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(30);
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    // The title is centred in the band from y 90 to 150, and the version just below it, from 150
    // to 180.
    painter.drawText(QRect(0, 90, width(), 60), Qt::AlignCenter, m_title);

    QFont versionFont = font();
    versionFont.setPixelSize(18);
    painter.setFont(versionFont);
    painter.drawText(QRect(0, 150, width(), 30), Qt::AlignCenter, m_version);

    painter.setPen(QColor(255, 255, 255, 160));
    // A translucent white frame is drawn 6 pixels inside the edges.
    painter.drawRect(rect().adjusted(6, 6, -7, -7));
}

void TfrmStart::mousePressEvent(QMouseEvent *event)
{
    if (m_closable)
        accept();
    else
        QDialog::mousePressEvent(event);
}

void TfrmStart::keyPressEvent(QKeyEvent *event)
{
    // While it only stands for a program starting up it must not be closed by a stray key.
    if (event->key() == Qt::Key_Escape && !m_closable) {
        event->accept();
        return;
    }
    // When closable, Esc reaches QDialog, which rejects the window.
    QDialog::keyPressEvent(event);
}

}  // namespace zq::client
