#pragma once
// TfrmLogin ("用户登录"), the last window of the start-up.
//
// Making it binds the server session to the chosen account set (ConnectAct); only when that
// worked is it Ready, with the set's users (code and name) in the code box's list. On show it
// does the first-run preparation, reads this workstation's name and proposes the code last used
// here ("SYS" when there is none). OK sends the code and the typed password to the server: an
// unknown code and a wrong password are reported and counted apart, and the fifth failure of
// either kind closes the window. However it closes, the code in the box is remembered for this
// workstation.
#include "client/session/first_run.h"
#include "client/session/login_attempts.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace zq::client {

class ClientDataSet;
class ClientFolder;
class DesktopServices;
struct UiContext;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    // `context` needs data, messages, app, global and user. `desktop` may be null (the home page
    // is then not opened). `workstationName` gives this computer's name ("" when it cannot be
    // read, which ends the login).
    TfrmLogin(UiContext &context, const ClientFolder &folder, DesktopServices *desktop,
              std::function<QString()> workstationName, QWidget *parent = nullptr);
    ~TfrmLogin() override;

    bool Ready() const { return m_ready; }

    QComboBox *codeBox() const { return m_code; }
    QLineEdit *passwordBox() const { return m_password; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    const LoginAttempts &attempts() const { return m_attempts; }

    // On close, however it closes.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadUsers();
    void updateOk();
    void confirm();

    UiContext &m_context;
    const ClientFolder &m_folder;
    std::function<QString()> m_workstationName;
    FirstRunPreparation m_firstRun;
    LoginAttempts m_attempts;
    std::unique_ptr<ClientDataSet> m_users;
    QStandardItemModel *m_userList;
    QComboBox *m_code;
    QLineEdit *m_password;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    bool m_ready = false;
};

}  // namespace zq::client
