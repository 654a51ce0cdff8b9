#pragma once
// Tree pickers: a hierarchical code table shown as a tree, returning the chosen node.
//
//   TSearchItemTypeFrm pick(context);
//   pick.ConfigureFor(QStringLiteral("depart"));       // caption "选择上级部门"
//   if (context.windows->exec(pick) == QDialog::Accepted)
//       use(pick.ResultKey(), pick.ResultText());
//
// TSearchModalFrm is the window: the data-aware tree on the left, "选中退出" and "取消(&C)" on
// the right. On show it opens the tree's dataset if needed, expands the whole tree, focuses it
// and selects the root node "全部". "选中退出" or a double click takes the selected node's key
// and text and closes with OK. When it closes the tree's dataset is closed.
//
// TSearchItemTypeFrm configures it for one of four code tables (kind in any case):
//   "itemtype"     item categories, provider pItemType      "选择上级货品类别"
//   "depart"       departments, the data module's Bm        "选择上级部门"
//   "pub_project"  named code lists, provider pPub_Project  "选择上级名称"
//   "dq"           regions, provider pDq                    "选择上级地区"
// Unconfigured it shows item categories under "选择货品类别".
#include <QDialog>
#include <QString>
#include <memory>

class QPushButton;

namespace zq::client {

class ClientDataSet;
class TstDBTree;
struct UiContext;

class TSearchModalFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSearchModalFrm(UiContext &context, QWidget *parent = nullptr);
    ~TSearchModalFrm() override;

    QString ResultKey() const { return m_resultKey; }
    QString ResultText() const { return m_resultText; }

    TstDBTree *tree() const { return m_tree; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // "选中退出" (and a double click on a node).
    void btnOkClick();

    void done(int result) override;

protected:
    virtual void FormShow();
    void showEvent(QShowEvent *event) override;
    UiContext &context() const { return m_context; }

private:
    UiContext &m_context;
    QString m_resultKey;
    QString m_resultText;
    TstDBTree *m_tree;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    bool m_shown = false;
};

class TSearchItemTypeFrm : public TSearchModalFrm {
    Q_OBJECT
public:
    explicit TSearchItemTypeFrm(UiContext &context, QWidget *parent = nullptr);
    ~TSearchItemTypeFrm() override;

    // Points the tree at the kind's table and sets the caption; an unknown kind changes nothing.
    void ConfigureFor(const QString &kind);
    // The dataset the tree shows.
    ClientDataSet *dataSet() const;

private:
    void useProvider(const QString &name, const QString &provider);
    std::unique_ptr<ClientDataSet> m_own;  // the provider's rows, unless the kind uses the module's
};

}  // namespace zq::client
