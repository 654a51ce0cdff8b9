#pragma once
// TMultiSelectFrm ("多选"): a list of tick boxes to choose several warehouses, customers,
// suppliers, user groups, members or items, headed by "所有(0)" (all). Report filters and the
// user window use it through the button-edit dispatcher.
//
//   TMultiSelectFrm pick(context);
//   pick.setSelectedIDs(edit->hint());               // "(1,3)": ticked when the list is read
//   pick.Load(QStringLiteral("STOCK"));              // caption "请选择仓库"
//   context.windows->exec(pick);
//   if (pick.Confirmed()) { ... pick.SelectedIDs() "(1,3)", pick.SelectedNames() "主仓,冷库" ... }
//
// Kinds (any case) and their rows, read through the data module's general dataset Tmp:
//   STOCK 仓库 (CK), CUST 客户 (KH), GYS 供应商 (GYS), GROUP 用户组 (AppUserGroup),
//   VIP 会员 (every member, closed cards included: reports look at past bills),
//   ITEM 货品 (HP, by its name PM).
// Ticking "所有(0)" clears every other tick and the reverse. A group choice may not be "all".
#include <QDialog>
#include <QString>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace zq::client {

struct UiContext;

class TMultiSelectFrm : public QDialog {
    Q_OBJECT
public:
    explicit TMultiSelectFrm(UiContext &context, QWidget *parent = nullptr);
    ~TMultiSelectFrm() override;

    QString Kind() const { return m_kind; }
    // In: the preselection, "(" id "," id ... ")"; out: the chosen IDs in the same form.
    QString SelectedIDs() const { return m_selectedIds; }
    void setSelectedIDs(const QString &ids) { m_selectedIds = ids; }
    // Out: the chosen names joined by ",".
    QString SelectedNames() const { return m_selectedNames; }
    bool Confirmed() const { return m_confirmed; }

    // Sets the caption and reads the kind's rows (a request that fails lets DataError through).
    // An unknown kind lists nothing but "所有(0)".
    void Load(const QString &kind);

    // The kind's name in the caption ("仓库"), empty for an unknown kind.
    static QString kindName(const QString &kind);

    QListWidget *list() const { return m_list; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *exitButton() const { return m_exit; }
    // The entry of an ID ("0" for "所有(0)"), or null.
    QListWidgetItem *entry(const QString &id) const;

    // "确定(&O)".
    void btnOkClick();

private:
    void onItemChanged(QListWidgetItem *item);
    void addEntry(const QString &id, const QString &name, bool checked);

    UiContext &m_context;
    QString m_kind;
    QString m_selectedIds;
    QString m_selectedNames;
    bool m_confirmed = false;
    bool m_adjusting = false;
    QListWidget *m_list;
    QPushButton *m_ok;
    QPushButton *m_exit;
};

}  // namespace zq::client
