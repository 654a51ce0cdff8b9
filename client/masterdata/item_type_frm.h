#pragma once
// The item types ("货品类别", Pub_ItemType): the tree window TItemTypeFrm that keeps them, opened
// from the item form's "新增货品类别", and the small dialog TfrmItemTypeEdit ("编辑商品类型") the
// item list's type tree uses to add a top-level type or rename one.
//
// TItemTypeFrm, on the tree form:
//   "增加"   a type under the selected one (at the top with "全部" selected), the next key, its
//            code the key as text, in use
//   "上级类型" the picker "选择上级货品类别"; the type itself and the types below it are refused
//   "保存"   key and name required ("字段 [...] 不能为空！"), the code unique among the types
//            ("已有同名类型代码，请重新设置类型代码", checked on the server in the same write); a refused
//            save keeps what was typed with the key put back
//   "删除"   not for a type with types below it ("存在子节点，不能删除！"), nor for a type that items
//            are of ("该数据已被引用,不能删除！", checked on the server in the same write)
//   "导出为SQL文本" the table pub_ItemType
#include "client/framework/tree_model_frm.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zq::client {

class ButtonEdit;

class TItemTypeFrm : public TTreeModelFrm {
    Q_OBJECT
public:
    explicit TItemTypeFrm(const UiContext &ui, QWidget *parent = nullptr);
    ~TItemTypeFrm() override;

    QLineEdit *codeBox() const { return m_code; }
    QLineEdit *nameBox() const { return m_name; }
    ButtonEdit *parentBox() const { return m_parent; }
    QCheckBox *closedBox() const { return m_closed; }

    // The parent picker's choice (an empty key: the top).
    void chooseParent(const QString &key, const QString &name);

    void aAddExecute() override;
    void dsOnNewRecord(ClientDataSet &dataSet) override;
    void dsBeforePost(ClientDataSet &dataSet) override;
    bool ApplyChanges(ClientDataSet &dataSet) override;
    QVariant NextKey() override;
    void SaveRefused(ClientDataSet &dataSet, bool wasNew) override;

private:
    void pickParent();

    std::unique_ptr<ClientDataSet> m_types;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_name = nullptr;
    ButtonEdit *m_parent = nullptr;
    QCheckBox *m_closed = nullptr;
    QString m_newParentKey;
    QString m_newParentName;
};

// "编辑商品类型": a name for a new top-level type (mode "I") or the new name of the type `key`
// (mode "E"). "确定(&O)" writes it and closes; "取消(&C)" just closes.
class TfrmItemTypeEdit : public QDialog {
    Q_OBJECT
public:
    TfrmItemTypeEdit(UiContext &context, const QString &mode, const QString &key, const QString &text,
                     QWidget *parent = nullptr);

    QLineEdit *nameBox() const { return m_name; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    void btnOkClick();

private:
    UiContext &m_context;
    QString m_mode;
    QString m_key;
    QLineEdit *m_name;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

}  // namespace zq::client
