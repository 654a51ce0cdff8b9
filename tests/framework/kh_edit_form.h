#pragma once
// A customer edit window (KH: ID, BH, MC, QMJE) as a master-data window would derive it, and the
// typing helpers the edit and lookup window tests share.
#include "client/data/client_dataset.h"
#include "client/framework/com_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace zq::client::test {

// What typing a text into a control amounts to (QTest::keyClicks knows only Latin-1 keys).
inline void typeText(QWidget *control, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(control, &press);
}

inline void replaceText(QLineEdit *box, const QString &text)
{
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        typeText(box, text);
}

// A customer window as a master-data window would write it.
class KhEdit : public TfrmComEdit {
public:
    explicit KhEdit(UiContext &context) : TfrmComEdit(context)
    {
        setObjectName(QStringLiteral("frmKhEdit"));
        setWindowTitle(QStringLiteral("客户"));
        setKeyField(QStringLiteral("编号"), QStringLiteral("BH"));
        name = addField(QStringLiteral("名称"), new QLineEdit, QStringLiteral("MC"));
        balance = addField(QStringLiteral("期末金额"), new QLineEdit, QStringLiteral("QMJE"));
    }

    void FormShow() override
    {
        setTableName(QStringLiteral("KH"));
        setRequiredFields(QStringLiteral("bh;MC"));
        TfrmComEdit::FormShow();
    }

    void SetDuplicateValue() override
    {
        setDuplicateCheck({QStringLiteral("编号"),
                           QStringLiteral("select ID from KH where BH = :bh and ID <> :id"),
                           {{QStringLiteral("bh"), DataSet()->asString(QStringLiteral("BH"))},
                            {QStringLiteral("id"), DataSet()->value(QStringLiteral("ID"))}}});
    }

    void MyAfterApplyUpdates() override { ++afterApply; }

    QLineEdit *name = nullptr;
    QLineEdit *balance = nullptr;
    int afterApply = 0;
};

}  // namespace zq::client::test
