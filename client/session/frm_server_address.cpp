/*
 * Asks for the server's name or IP address at start-up and stores it both in the settings folder
 * and in the application record. The constructor builds a fixed-size borderless dialog. showEvent
 * loads the stored address into the box each time the program shows the window. confirm writes the
 * trimmed text and accepts. paintEvent draws the caption into a band at the top in place of a
 * title bar. The three mouse handlers share m_dragging and m_dragOffset so that the window can be
 * dragged by its background.
 */
#include "client/session/frm_server_address.h"

#include "client/session/client_folder.h"
#include "client/session/core/session_records.h"
#include "client/session/enter_moves_focus.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zq::client {

namespace {

const QString kCaption = QStringLiteral("服务器名称或IP地址");
const QString kDefaultAddress = QStringLiteral("127.0.0.1");
// Height of the painted caption band; the layout's top margin adds 16 to it, so the input row
// starts 60 pixels down, below the caption.
constexpr int kCaptionBandHeight = 44;

}  // namespace

TFrmSeverAdress::TFrmSeverAdress(const ClientFolder &folder, TNetCardInfo &app, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_folder(folder), m_app(app)
{
    setObjectName(QStringLiteral("FrmSeverAdress"));
    setWindowTitle(kCaption);
    setFixedSize(360, 170);

    auto *label = new QLabel(QStringLiteral("服务器(&S):"), this);
    // The default text is the proposal that showEvent writes on a first start, before it reads the
    // address back.
    m_address = new QLineEdit(kDefaultAddress, this);
    m_address->setObjectName(QStringLiteral("edtServer"));
    m_address->setAccessibleName(kCaption);
    label->setBuddy(m_address);

    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *inputRow = new QHBoxLayout;
    inputRow->addWidget(label);
    inputRow->addWidget(m_address, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, kCaptionBandHeight + 16, 20, 16);
    layout->addLayout(inputRow);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &TFrmSeverAdress::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    enterMovesFocus(this);
}

TFrmSeverAdress::~TFrmSeverAdress() = default;

void TFrmSeverAdress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show that the program itself asks for reloads the box; a show raised by the window
    // system leaves typed text as it is.
    if (event->spontaneous())
        return;
    // A first start leaves a settings file behind even when the user cancels, so that the next
    // start and the connection find the proposal.
    if (!m_folder.hasSysConfig())
        m_folder.writeServerAddress(m_address->text());
    // Read after a possible write, so that on a first start the box shows exactly what was stored.
    m_address->setText(m_folder.serverAddress());
    m_address->selectAll();
    m_address->setFocus(Qt::OtherFocusReason);
}

void TFrmSeverAdress::confirm()
{
    // The same trimmed text goes to the record and to the file, so the two always agree after OK.
    const QString address = m_address->text().trimmed();
    m_app.ServerAddress = address;
    m_folder.writeServerAddress(address);
    accept();
}

void TFrmSeverAdress::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // The gradient is vertical, from a dark top to a light bottom, and the white caption is drawn
    // in the top 44 pixels.
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0x2f, 0x5d, 0x8c));
    background.setColorAt(1, QColor(0xe8, 0xef, 0xf7));
    painter.fillRect(rect(), background);
    painter.setPen(QColor(0x80, 0x99, 0xb3));
    // The rectangle is shrunk by one pixel on the right and bottom so that the border falls inside
    // the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(20, 0, width() - 40, kCaptionBandHeight), Qt::AlignVCenter | Qt::AlignLeft, kCaption);
}

void TFrmSeverAdress::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // The offset is the cursor's distance from the frame's corner, for example cursor (500,300)
    // with the frame at (400,250) gives (100,50). Moving the cursor to (600,320) then puts the
    // window at (500,270).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void TFrmSeverAdress::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}

void TFrmSeverAdress::mouseReleaseEvent(QMouseEvent *event)
{
    // Any released button ends the drag, including the right one.
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

}  // namespace zq::client
