#pragma once
// TFrmSeverAdress, the server-address window of the start-up: a borderless window whose painted
// background carries its caption, one box for the server's name or IP address, OK and Cancel.
//
// On show it makes sure "SysConfig.ini" exists (a first start writes the box's proposal,
// "127.0.0.1") and puts the stored address into the box; OK stores the trimmed text in the
// application record and in the file. The window has no title bar, so any mouse button but the
// right one drags it by its background.
#include <QDialog>
#include <QPoint>

class QLineEdit;
class QPushButton;

namespace zq::client {

class ClientFolder;
class TNetCardInfo;

class TFrmSeverAdress : public QDialog {
    Q_OBJECT
public:
    TFrmSeverAdress(const ClientFolder &folder, TNetCardInfo &app, QWidget *parent = nullptr);
    ~TFrmSeverAdress() override;

    QLineEdit *addressBox() const { return m_address; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void confirm();

    const ClientFolder &m_folder;
    TNetCardInfo &m_app;
    QLineEdit *m_address;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

}  // namespace zq::client
