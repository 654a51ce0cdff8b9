#pragma once
// TfrmVipEdit ("会员资料"), one member's card, contact data, discount ratio and points. A new
// member starts with today's server date as issue date, ratio 1 and in use.
//
// "确定" (and "新增", which saves and starts the next member) refuses a ratio of 0 (or none)
// with "折扣不能为零！" before any other check, and a ratio outside (0, 1] with
// "折扣必须大于0且不大于1！": the checkout multiplies the bill by it, so "8.5" typed for 八五折
// would charge eight and a half times the bill. Card numbers are unique among members.
#include "client/framework/com_edit.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace zq::client {

class TfrmVipEdit : public TfrmComEdit {
    Q_OBJECT
public:
    explicit TfrmVipEdit(UiContext &context, QWidget *parent = nullptr);
    ~TfrmVipEdit() override;

    QLineEdit *cardBox() const { return keyBox(); }
    QLineEdit *nameBox() const { return m_name; }
    QLineEdit *phoneBox() const { return m_phone; }
    QLineEdit *nicknameBox() const { return m_nickname; }
    QLineEdit *addressBox() const { return m_address; }
    QLineEdit *idCardBox() const { return m_idCard; }
    QDateEdit *birthdayBox() const { return m_birthday; }
    QDateEdit *issueDateBox() const { return m_issueDate; }
    QComboBox *cardTypeBox() const { return m_cardType; }
    QLineEdit *faceValueBox() const { return m_faceValue; }
    QLineEdit *discountBox() const { return m_discount; }
    QLineEdit *pointsBox() const { return m_points; }
    QCheckBox *closedBox() const { return m_closed; }

    void FormShow() override;
    void btnInsert_NewClick() override;
    void btnOk_NewClick() override;
    void dsOnNewRecord(ClientDataSet &dataSet) override;
    void dsBeforePost(ClientDataSet &dataSet) override;
    void SetDuplicateValue() override;

private:
    // Tells the user and returns false when the current member's ratio may not be saved.
    bool discountAccepted();

    QLineEdit *m_name = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_nickname = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_idCard = nullptr;
    QDateEdit *m_birthday = nullptr;
    QDateEdit *m_issueDate = nullptr;
    QComboBox *m_cardType = nullptr;
    QLineEdit *m_faceValue = nullptr;
    QLineEdit *m_discount = nullptr;
    QLineEdit *m_points = nullptr;
    QCheckBox *m_closed = nullptr;
};

}  // namespace zq::client
