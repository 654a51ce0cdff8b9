#pragma once
// TPub_ProjectFrm ("基本资料"), the code lists: groups at the top, the named code lists under them
// and their values under each list, in one tree table (Pub_Project) edited with the tree form.
// Drop-downs find a list by its name, so only the values (the third level) are added, renamed or
// deleted here; groups and lists are shown, not changed ("只能修改基本信息类别下的项目！").
//
//   "增加"    only with a code list selected ("请先在左边选择基本信息类别！" otherwise): a value
//             under it, the next key, in use
//   "上    级" the parent picker ("选择上级名称"); only a code list may be chosen
//   "保存"    a name is required ("字段 [名    称] 不能为空！") and unique over the whole table
//             ("已有同名，请重新设置名称"), both checked on the server in the same write; a refused
//             save keeps what was typed, the key put back (a new value takes the next key again)
//   "删除"    a value, after "确定要删除吗?"; rows that hold it keep their text
//
// Opened from the main window's "选项..." and from the item form's "新增计量单位".
#include "client/framework/tree_model_frm.h"

#include <memory>

class QLineEdit;

namespace zq::client {

class ButtonEdit;

class TPub_ProjectFrm : public TTreeModelFrm {
    Q_OBJECT
public:
    explicit TPub_ProjectFrm(const UiContext &ui, QWidget *parent = nullptr);
    ~TPub_ProjectFrm() override;

    QLineEdit *nameBox() const { return m_name; }
    ButtonEdit *parentBox() const { return m_parent; }

    // The level of a node: 0 the root "全部", 1 a group, 2 a code list, 3 a value.
    int levelOf(const DbTreeNode *node) const;
    // The parent picker's choice, as its "..." button makes it.
    void chooseParent(const QString &key, const QString &name);

    void FormShow() override;
    void aAddExecute() override;
    void aDeleteExecute() override;
    void dsOnNewRecord(ClientDataSet &dataSet) override;
    void dsBeforeEdit(ClientDataSet &dataSet) override;
    void dsBeforePost(ClientDataSet &dataSet) override;
    void dsBeforeDelete(ClientDataSet &dataSet) override;
    bool ApplyChanges(ClientDataSet &dataSet) override;
    QVariant NextKey() override;
    void SaveRefused(ClientDataSet &dataSet, bool wasNew) override;

private:
    void pickParent();
    // Whether the current row may be changed (a value); tells the user when not.
    bool currentRowIsValue(bool tell);
    void updateDetailEditable();

    std::unique_ptr<ClientDataSet> m_rows;
    QLineEdit *m_name = nullptr;
    ButtonEdit *m_parent = nullptr;
    QVariant m_deletedParent;  // the list the deleted value stood under
};

}  // namespace zq::client
