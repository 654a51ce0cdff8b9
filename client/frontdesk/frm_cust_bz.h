#pragma once
// TFrmCustBZ ("修改备注"): the note of one bill line, chosen from the usual ones ("微辣", "少辣",
// "多辣") or typed. It only collects the text; the consumption dialog writes it on the line.
#include "client/framework/frm_root.h"

#include <QString>

class QComboBox;
class QLabel;

namespace zq::client {

class TFrmCustBZ : public TFrmRoot {
    Q_OBJECT
public:
    // `itemName` is shown as "商品名称："; `note` is what the line holds now.
    TFrmCustBZ(const QString &itemName, const QString &note, QWidget *parent = nullptr);

    QString note() const;
    QComboBox *noteBox() const { return m_note; }

private:
    QLabel *m_itemName = nullptr;
    QComboBox *m_note = nullptr;
};

}  // namespace zq::client
