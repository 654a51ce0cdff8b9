#pragma once
// TFrmCustZT ("消费转单"): moving one bill line to another occupied table's bill. It collects the
// target table; "确定" hands it to `transfer`, which moves the line (or tells why not) and
// answers whether the dialog may close.
#include "client/framework/frm_root.h"

#include <QString>
#include <functional>

class QLineEdit;

namespace zq::client {

class TFrmCustZT : public TFrmRoot {
    Q_OBJECT
public:
    using Transfer = std::function<bool(const QString &targetTable)>;

    // "当前餐台：" `tableBh`, "转单金额：" `amount`, "转单商品：" `itemName`.
    TFrmCustZT(const QString &tableBh, const QString &amount, const QString &itemName, Transfer transfer,
               QWidget *parent = nullptr);

    QLineEdit *targetBox() const { return m_target; }

private:
    void confirm();

    Transfer m_transfer;
    QLineEdit *m_target = nullptr;
};

}  // namespace zq::client
