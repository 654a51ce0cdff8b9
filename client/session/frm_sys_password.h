#pragma once
// TfrmSysPassword ("更改密码"): three masked boxes, "原 密 码:", "新 密 码:" and "核对密码:";
// Enter goes on to the next box. The server checks the old password and stores the new one
// hashed (ChangePassword); the client never reads a stored password. The confirmation must equal
// the new password, letter case included ("口令核对错误，不能成功修改！"); a wrong old password
// gives "原口令输入错误，不能成功修改！"; success "口令已成功修改，请紧记！" and the window closes.
// "取消(&C)" closes without change.
//
// In its reset form (the user list's "重设密码", for "SYS" only) it sets another user's password
// through the server's SetPassword: no old password is asked.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zq::client {

struct UiContext;

class TfrmSysPassword : public QDialog {
    Q_OBJECT
public:
    // The logged-in user's own password.
    explicit TfrmSysPassword(UiContext &context, QWidget *parent = nullptr);
    // Another user's password, set by "SYS".
    TfrmSysPassword(UiContext &context, qint64 userId, const QString &userCode, QWidget *parent = nullptr);
    ~TfrmSysPassword() override;

    bool isReset() const { return m_userId != 0; }

    QLineEdit *oldBox() const { return m_old; }
    QLineEdit *newBox() const { return m_new; }
    QLineEdit *confirmBox() const { return m_confirm; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // "确定(&O)".
    void confirm();

private:
    void build(const QString &userCode);
    void warn(const QString &text, QLineEdit *focus);
    void clearBoxes();

    UiContext &m_context;
    qint64 m_userId = 0;
    QLineEdit *m_old = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_confirm = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

}  // namespace zq::client
