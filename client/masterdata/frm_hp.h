#pragma once
// TfrmHp ("货品资料"), the item list the main window's "酒菜设置" opens: the items with their types,
// by number, with the type tree on the left. A click on "全部" lists every item, a click on a type
// its items and those of the types directly under it.
//
// The type tree's context menu: "新增类别" (a top-level type, TfrmItemTypeEdit), "修改类别" (the
// selected type's name), "删除类别" (not with types below it, "有子节点，不能删除！", nor with items
// of it, "该数据已被引用,不能删除！"; no question). "删除" of an item asks first and is refused when
// any line refers to the item, the front desk's bill lines included ("该数据已被引用,不能删除！",
// checked on the server in the same write as the delete). "导入" reads a dish list from a CSV file
// (DishImport), shows what will be imported and what is refused and why, and imports the rows
// shown as accepted in one write.
#include "client/framework/com_jbzl.h"

#include <QVariantMap>
#include <memory>

class QMenu;

namespace zq::client {

class TfrmHp : public TfrmComJbzl {
    Q_OBJECT
public:
    explicit TfrmHp(const UiContext &ui, QWidget *parent = nullptr);
    ~TfrmHp() override;

    // The list's statement as it will run: condition (empty for all items) and its parameters.
    QString listCondition() const { return m_condition; }
    ClientDataSet *typeTreeData() const { return m_types.get(); }
    QMenu *typeMenu() const { return m_typeMenu; }
    QAction *aNewType() const { return m_aNewType; }
    QAction *aRenameType() const { return m_aRenameType; }
    QAction *aDeleteType() const { return m_aDeleteType; }
    QAction *aImport() const { return m_aImport; }

    void FormCreate() override;
    void SetTreeParam() override;
    void OpenDataSet() override;
    void TreeNodeSelected(bool all) override;
    void LoadEditForm(const QString &mode) override;
    void aDelExecute() override;

    // The context menu's entries and the import, as their actions run them.
    void newType();
    void renameType();
    void deleteType();
    void importDishes();

private:
    void reloadTypeTree();

    std::unique_ptr<ClientDataSet> m_types;
    QString m_condition;
    QVariantMap m_params;
    QMenu *m_typeMenu = nullptr;
    QAction *m_aNewType = nullptr;
    QAction *m_aRenameType = nullptr;
    QAction *m_aDeleteType = nullptr;
    QAction *m_aImport = nullptr;
};

}  // namespace zq::client
