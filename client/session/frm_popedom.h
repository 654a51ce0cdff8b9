#pragma once
// TfrmPopedom ("权限分配"): the user groups on the left (name and department), the function tree
// of the current group in the middle and the operations of the selected function on the right,
// each node with a check box; "应用[&A]" writes the group's rights, "关闭" (and Esc) closes
// without writing. The rules of the two trees are RightsEditor's; the writes are GroupRights'
// (the group's rights replaced in one transaction; a group deleted with its rights only while no
// user names it). The selected function is drawn underlined in blue; Y checks it and N unchecks
// it. Moving to another group with rights not yet applied asks "是否保存对当前资料的修改?".
//
// The tool bar: "增加用户组 " (Insert) and "修改用户组  " (also a double click on a group) open
// TfrmUserGroupEdit, after which the groups are read again; "删除用户组" (Ctrl+Delete) refuses a
// group any user belongs to ("用户组被【用户管理】引用,不能删除！") and asks first
// ("确定要删除此用户组别吗?"); " 选中 " does nothing; " 返回 " closes.
#include "client/session/admin/group_rights.h"
#include "client/session/admin/rights_editor.h"

#include <QDialog>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace zq::client {

class ClientDataSet;
class DataGrid;
struct UiContext;

class TfrmPopedom : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPopedom(UiContext &context, QWidget *parent = nullptr);
    ~TfrmPopedom() override;

    RightsEditor &editor() { return m_editor; }
    DataGrid *groupGrid() const { return m_groups; }
    QTreeWidget *functionTree() const { return m_functions; }
    QTreeWidget *operationTree() const { return m_operations; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *closeButton() const { return m_close; }
    QLabel *banner() const { return m_banner; }
    QAction *aAddGroup() const { return m_aAdd; }
    QAction *aModifyGroup() const { return m_aModify; }
    QAction *aDeleteGroup() const { return m_aDelete; }
    QAction *aSelect() const { return m_aSelect; }
    QAction *aBack() const { return m_aBack; }

    // The tree item of a function node or of an operation (by key), null when none.
    QTreeWidgetItem *functionItem(const QString &nodeNo) const;
    QTreeWidgetItem *operationItem(const QString &itemNo) const;
    // The group whose rights are shown (0 when none).
    qint64 currentGroup() const { return m_groupId; }

    // "应用[&A]": true when the rights were written.
    bool applyRights();
    void addGroup();
    void modifyGroup();
    void deleteGroup();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Runs a step: a failed request is shown and the step stops.
    bool guarded(const std::function<void()> &step);
    void groupChanged();
    void loadRights();
    void buildFunctionTree();
    void buildOperationTree();
    void showFunctionChecks();
    void showOperationChecks();
    void markSelected(QTreeWidgetItem *item);
    void onFunctionChanged(QTreeWidgetItem *item);
    void onFunctionCurrent(QTreeWidgetItem *current);
    void onFunctionExpanded(QTreeWidgetItem *item);
    void onOperationChanged(QTreeWidgetItem *item);
    void editGroup(const QString &mode);
    void reloadGroups(qint64 currentId);
    void updateActions();

    UiContext &m_context;
    GroupRights m_rights;
    RightsEditor m_editor;
    ClientDataSet *m_groupData = nullptr;
    qint64 m_groupId = 0;
    bool m_shown = false;
    bool m_closed = false;
    bool m_building = false;
    bool m_reloading = false;
    QVector<QTreeWidgetItem *> m_functionItems;   // by node index
    QVector<QTreeWidgetItem *> m_operationItems;  // by operation index
    QTreeWidgetItem *m_marked = nullptr;

    QToolBar *m_toolBar = nullptr;
    QLabel *m_banner = nullptr;
    DataGrid *m_groups = nullptr;
    QTreeWidget *m_functions = nullptr;
    QTreeWidget *m_operations = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_close = nullptr;
    QAction *m_aAdd = nullptr;
    QAction *m_aModify = nullptr;
    QAction *m_aDelete = nullptr;
    QAction *m_aSelect = nullptr;
    QAction *m_aBack = nullptr;
};

}  // namespace zq::client
