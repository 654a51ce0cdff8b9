#pragma once
// TfrmStart, the splash picture: a borderless 400 × 300 window centred on the desktop with the
// product's name and version. The start-up shows it while the session is opened; the main
// window's "关于" shows it again as the About window, with Closable set so that a click on the
// picture (or Esc) closes it.
#include <QDialog>

namespace zq::client {

struct TVersionInfo;

class TfrmStart : public QDialog {
    Q_OBJECT
public:
    explicit TfrmStart(const TVersionInfo &version, QWidget *parent = nullptr);
    ~TfrmStart() override;

    bool Closable() const { return m_closable; }
    void setClosable(bool closable) { m_closable = closable; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_title;
    QString m_version;
    bool m_closable = false;
};

}  // namespace zq::client
