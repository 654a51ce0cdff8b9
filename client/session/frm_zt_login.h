#pragma once
// TfrmZTLogin, the account-set chooser of the start-up, captioned with the product's full title.
//
// Making it connects the data module to the server named in "SysConfig.ini"; only when that
// worked is it Ready, with the account registry listed (code and name, whole rows). OK runs the
// upgrade check and takes the current row's AccountNo and AccountName into the application
// record. The "帐套管理" menu (also the grid's context menu) renames the current set; creating
// and deleting sets belong to the account-set manager, so those entries do nothing here.
#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QPushButton;
class QTableView;
class QToolButton;

namespace zq::client {

class ClientDataSet;
class ClientFolder;
class DataSetTableModel;
class UpgradeCheck;
struct UiContext;

class TfrmZTLogin : public QDialog {
    Q_OBJECT
public:
    // `context` needs data, messages, windows and app. `upgrade` may be null (no check).
    TfrmZTLogin(UiContext &context, const ClientFolder &folder, UpgradeCheck *upgrade,
                const std::function<QString()> &workstationName, int connectTimeoutMs, QWidget *parent = nullptr);
    ~TfrmZTLogin() override;

    // The server answered and the list is open.
    bool Ready() const { return m_ready; }
    // OK ran the upgrade check and a new program was installed: this run must end.
    bool upgradeInstalled() const { return m_upgradeInstalled; }

    ClientDataSet &accounts() { return *m_accounts; }
    QTableView *grid() const { return m_grid; }
    QToolButton *managementButton() const { return m_management; }
    QAction *newAction() const { return m_new; }
    QAction *deleteAction() const { return m_delete; }
    QAction *renameAction() const { return m_rename; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void confirm();
    void rename();
    void followCurrentRow(int row);

    UiContext &m_context;
    std::unique_ptr<ClientDataSet> m_accounts;
    DataSetTableModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QToolButton *m_management = nullptr;
    QAction *m_new = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_rename = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    UpgradeCheck *m_upgrade;
    bool m_ready = false;
    bool m_upgradeInstalled = false;
};

}  // namespace zq::client
