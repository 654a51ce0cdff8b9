#pragma once
// TfrmZTManager ("帐套管理"): the account sets of the server, code and name, whole rows read
// only. The "帐套管理" drop-down (also the grid's context menu) creates a set (TNewZTFrm, then the
// server copies the template and registers it), deletes one (asked first; the server refuses a
// set any workstation has open, and this session's own set is refused before asking) and renames
// one (TEditZTFrm). "关闭(&O)" closes. Needs a login with the right mnuAcount or "SYS".
//
//   TfrmZTManager manager(context);
//   context.windows->exec(manager);
#include <QDialog>
#include <memory>

class QAction;
class QPushButton;
class QToolButton;

namespace zq::client {

class ClientDataSet;
class DataGrid;
struct UiContext;

class TfrmZTManager : public QDialog {
    Q_OBJECT
public:
    explicit TfrmZTManager(UiContext &context, QWidget *parent = nullptr);
    ~TfrmZTManager() override;

    ClientDataSet &accounts() { return *m_accounts; }
    DataGrid *grid() const { return m_grid; }
    QToolButton *managementButton() const { return m_management; }
    QAction *newAction() const { return m_new; }
    QAction *deleteAction() const { return m_delete; }
    QAction *renameAction() const { return m_rename; }
    QPushButton *closeButton() const { return m_close; }

    // The three entries of the drop-down.
    void newAccountSet();
    void deleteAccountSet();
    void renameAccountSet();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Reads the list again and makes the set of that code current (the first one without it).
    void reload(const QString &currentCode = {});

    UiContext &m_context;
    std::unique_ptr<ClientDataSet> m_accounts;
    DataGrid *m_grid = nullptr;
    QToolButton *m_management = nullptr;
    QAction *m_new = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_rename = nullptr;
    QPushButton *m_close = nullptr;
    bool m_shown = false;
};

}  // namespace zq::client
