#pragma once
// TfrmVipSetEdit ("积分设置"), the members' points rule: every "每消费" … "元积一分". It edits
// the data module's VipSet row in place (opening the dataset when it is closed); only
// "确定" and "取消" are offered.
//
// The tick box "根据消费额自动增加会员积分" is shown ticked and is neither stored nor read: the
// checkout adds one point per unit of the amount tendered whatever the rule says.
#include "client/framework/com_edit.h"

class QCheckBox;

namespace zq::client {

class TfrmVipSetEdit : public TfrmComEdit {
    Q_OBJECT
public:
    explicit TfrmVipSetEdit(UiContext &context, QWidget *parent = nullptr);
    ~TfrmVipSetEdit() override;

    QLineEdit *amountPerPointBox() const { return keyBox(); }
    QCheckBox *autoPointsBox() const { return m_autoPoints; }

    void FormShow() override;

private:
    QCheckBox *m_autoPoints = nullptr;
};

}  // namespace zq::client
