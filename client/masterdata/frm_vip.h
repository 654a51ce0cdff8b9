#pragma once
// TfrmVip ("会员管理(VIP)"), the member register: the members in use, by card number, with their
// card, discount ratio and points. The totals button reads "积分设置" and opens the points rule
// (TfrmVipSetEdit) instead of summing.
//
// The checkout picks its member through it:
//
//   TfrmVip picker(ui);
//   picker.SetSelectMode(true);
//   ui.windows->exec(picker);
//   if (picker.Selected() && !picker.ResultID().isEmpty())
//       use(picker.ResultName(), picker.ResultDiscount(), picker.ResultPoints());
//
// ResultDiscount is the member's ratio rounded to two decimals, ties away from zero, so the bill
// is multiplied by the ratio the list shows.
#include "client/framework/com_jbzl.h"

#include <QString>

class QComboBox;

namespace zq::client {

class TfrmVip : public TfrmComLbzl {
    Q_OBJECT
public:
    explicit TfrmVip(const UiContext &ui, QWidget *parent = nullptr);
    ~TfrmVip() override;

    // The picked member's ratio (two decimals) and points; 0 before anything was picked.
    double ResultDiscount() const { return m_resultDiscount; }
    double ResultPoints() const { return m_resultPoints; }

    // Which members the list shows: "&1.使用中", "&2.非使用中", "&3.全部". The choice is kept
    // hidden on its first entry, so the list offers the members in use only.
    QComboBox *viewChoice() const { return m_viewChoice; }
    // The statement the list loads for the current view choice.
    QString listStatement() const;

    void OpenDataSet() override;
    void LoadEditForm(const QString &mode) override;
    // "积分设置": the points rule, not totals.
    void aTotalExecute() override;
    void GetSearchModalValue() override;

private:
    QComboBox *m_viewChoice = nullptr;
    double m_resultDiscount = 0;
    double m_resultPoints = 0;
};

}  // namespace zq::client
