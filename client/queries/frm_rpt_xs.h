#pragma once
// The four business queries on the report form (frm_rpt_modal.h):
//   TFrmRptXS_Day   "日营业统计"  receivable and collected per day, with a bar chart
//   TFrmRptXS_JZD   "结账单查询"  the checked-out bills; a click shows the bill's lines below
//   TFrmRptXS_CPPH  "菜品消费排行" dishes ranked by sales or quantity, with the top dishes charted
//   TFrmRptXS_GZJS  "挂账结算"    the bills on credit; "结算" settles the chosen one through the
//                                checkout, and the bill leaves the list
// The main window's query commands open them:
//
//   TFrmRptXS_Day daily(context, &window);
//   context.windows->exec(daily);
//
// The credit window settles through a settler the caller gives it (the checkout dialog in the
// program), so this library needs nothing above the front desk's operations.
#include "client/frontdesk/operations/checkout.h"
#include "client/queries/frm_rpt_modal.h"

#include <functional>

class QComboBox;
class QLabel;
class QRadioButton;

namespace zq::client {

class ButtonEdit;
class DbComboBox;

// "日营业统计": per day the receivable of the bills opened that day, the money collected that day
// and the part of it from bills on credit settled that day (docs/decisions.md: a bill on credit
// counts its money on the day it is settled).
class TFrmRptXS_Day : public TFrmRptModal {
    Q_OBJECT
public:
    explicit TFrmRptXS_Day(const UiContext &ui, QWidget *parent = nullptr);
    void Search() override;
    QLabel *noteLabel() const { return m_note; }

protected:
    void ResultShown() override;

private:
    QLabel *m_note = nullptr;
};

// "结账单查询": the settled, free and credit bills of the date range, narrowed to the chosen
// members ("会  员：", the multiple choice of members); a click (or Enter) on a bill loads its lines
// into the lower grid "消费明细" through the data module's Tmpf.
class TFrmRptXS_JZD : public TFrmRptModal {
    Q_OBJECT
public:
    explicit TFrmRptXS_JZD(const UiContext &ui, QWidget *parent = nullptr);
    ~TFrmRptXS_JZD() override;
    void Search() override;

    ButtonEdit *memberBox() const { return m_members; }
    DataGrid *detailGrid() const { return m_details; }
    QLabel *detailBar() const { return m_detailBar; }
    // Loads the lines of the bill on that row of the result (nothing without rows).
    void showBillLines(int row);

    void done(int result) override;

protected:
    void FormCreate() override;
    void ResultShown() override;

private:
    ButtonEdit *m_members = nullptr;
    QLabel *m_detailBar = nullptr;
    DataGrid *m_details = nullptr;
};

// Settles a bill on credit (the checkout dialog in the program); true when it was settled.
using CreditSettler = std::function<bool(const CheckoutRequest &request)>;

// "挂账结算": the bills still on credit, as the settled bills; "结算" settles the current one.
class TFrmRptXS_GZJS : public TFrmRptXS_JZD {
    Q_OBJECT
public:
    TFrmRptXS_GZJS(const UiContext &ui, CreditSettler settler, QWidget *parent = nullptr);
    void Search() override;

protected:
    void aSpareExecute() override;

private:
    CreditSettler m_settler;
};

// "菜品消费排行": the dishes sold in the date range, one row per dish and price, by sales amount
// ("按销售额", the first choice) or quantity ("按销量"), narrowed to a dish type (and the types
// one level below it) and to a dish; the top dishes as lying bars beside the list.
class TFrmRptXS_CPPH : public TFrmRptModal {
    Q_OBJECT
public:
    // Dishes the chart shows at most.
    static constexpr int kChartDishes = 10;

    explicit TFrmRptXS_CPPH(const UiContext &ui, QWidget *parent = nullptr);
    void Search() override;

    DbComboBox *typeBox() const { return m_types; }
    DbComboBox *dishBox() const { return m_dishes; }
    QRadioButton *bySalesButton() const { return m_bySales; }
    QRadioButton *byQuantityButton() const { return m_byQuantity; }

protected:
    void ResultShown() override;

private:
    DbComboBox *m_types = nullptr;
    DbComboBox *m_dishes = nullptr;
    QRadioButton *m_bySales = nullptr;
    QRadioButton *m_byQuantity = nullptr;
};

}  // namespace zq::client
