#pragma once
// TNewZTFrm ("新建帐套"): the code (with the red hint "（字母或数字）"), the name and the business
// unit of a new account set. "创建" closes with OK only when the code is there and holds letters
// and digits alone ("帐套代码不能为空"; a box that refuses every other character) and the name is
// there ("帐套名称不能为空"); "取消" closes. The account-set manager then asks the server.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zq::client {

class Messages;

class TNewZTFrm : public QDialog {
    Q_OBJECT
public:
    explicit TNewZTFrm(Messages &messages, QWidget *parent = nullptr);
    ~TNewZTFrm() override;

    QString accountNo() const;
    QString accountName() const;
    QString companyName() const;

    QLineEdit *codeBox() const { return m_code; }
    QLineEdit *nameBox() const { return m_name; }
    QLineEdit *companyBox() const { return m_company; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *cancelButton() const { return m_cancel; }

    // "创建".
    void confirm();

private:
    Messages &m_messages;
    QLineEdit *m_code;
    QLineEdit *m_name;
    QLineEdit *m_company;
    QPushButton *m_create;
    QPushButton *m_cancel;
};

}  // namespace zq::client
