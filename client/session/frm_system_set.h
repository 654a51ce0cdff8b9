#pragma once
// TSystemSetFrm ("系统设置"), the company settings of the account set (the CompanyInfo row) on
// four pages: "基本信息" (the business's contact data), "单据" (document rules, the number of
// audit levels, the default date range of document summaries), "打印设置" (page margins and the
// print templates) and "货品属性" (the captions of the five item attributes). Only "确定(&O)" and
// "取消(&C)" are shown; the caption is "系统设置基础资料修改".
//
// OK writes the margins as numbers joined by ",", then saves the row, and with a new number of
// audit levels the rebuilt audit operations, as one write: refused as a whole while the stock
// ledger holds a row ("重新设置多层审核时，不能有已经审核的单据。请把已经审核的单据全部消审！",
// the window stays). Saved, it stores the local date-range preference in "System/SystemSet.ini"
// (section "CurrentWork": ItemIndex, Day, DateA, DateB), closes and says
// "修改系统设置后，请关闭软件重新登录！": the settings are read at login.
#include "client/framework/com_edit.h"
#include "client/session/client_folder.h"

#include <QVector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace zq::client {

class TSystemSetFrm : public TfrmComEdit {
    Q_OBJECT
public:
    TSystemSetFrm(UiContext &context, const ClientFolder &folder, QWidget *parent = nullptr);
    ~TSystemSetFrm() override;

    QComboBox *auditLevelBox() const { return m_auditLevels; }
    QLineEdit *discountBox() const { return m_discount; }
    // Top, bottom, left, right, header, footer.
    const QVector<QDoubleSpinBox *> &marginBoxes() const { return m_margins; }
    QLineEdit *attributeBox(int n) const { return m_attributes.value(n - 1); }  // 1 to 5
    QPushButton *printTemplatesButton() const { return m_printTemplates; }
    // The date range of document summaries: "当日", "当月", "当日前", "时间由", "所有".
    QButtonGroup *dateRangeChoice() const { return m_dateRange; }
    QSpinBox *dayBox() const { return m_days; }
    QDateEdit *firstDateBox() const { return m_firstDate; }
    QDateEdit *secondDateBox() const { return m_secondDate; }
    // The number of audit levels as the window found it.
    int rememberedAuditLevels() const { return m_rememberedAuditLevels; }

    void FormShow() override;
    void btnOk_NewClick() override;
    // "设置打印模板".
    void showPrintTemplates();

    static QString preferencePath(const ClientFolder &folder);

private:
    QWidget *addPage(const QString &title);
    void readPreference();
    bool storePreference() const;
    void followDateRange();
    void save();

    ClientFolder m_folder;
    int m_rememberedAuditLevels = 0;
    QComboBox *m_auditLevels = nullptr;
    QLineEdit *m_discount = nullptr;
    QVector<QDoubleSpinBox *> m_margins;
    QVector<QLineEdit *> m_attributes;
    QPushButton *m_printTemplates = nullptr;
    QButtonGroup *m_dateRange = nullptr;
    QSpinBox *m_days = nullptr;
    QDateEdit *m_firstDate = nullptr;
    QDateEdit *m_secondDate = nullptr;
};

}  // namespace zq::client
