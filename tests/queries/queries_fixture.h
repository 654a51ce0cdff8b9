#pragma once
// A workstation of the demo account set on the in-process server, with the bills the query tests
// arrange written straight into the database, and the windows driven as a manager would: shown,
// the dates set, "统计" pressed.
#include "client/data/client_dataset.h"
#include "client/framework/data_grid.h"
#include "client/queries/frm_rpt_xs.h"
#include "tests/frontdesk_ops/workstation_support.h"
#include "tests/support/workstation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateEdit>

namespace zq::test {

inline QString q(const char *text) { return QString::fromUtf8(text); }

class QueriesFixture : public ::testing::Test, protected ServerFirst, protected Workstation {
protected:
    QueriesFixture() : ServerFirst({.demoData = true}) {}

    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        ASSERT_NO_THROW(logIn(fx.port()));
    }

    void run(const QString &statement, const QVariantMap &params = {}) { zq::test::exec(data, statement, params); }
    QVector<zq::Row> rows(const QString &statement, const QVariantMap &params = {})
    {
        return zq::test::select(data, statement, params);
    }

    // A bill header as the checkout leaves it (status empty: still open).
    void bill(const char *number, const char *openedAt, const char *status, const QVariant &receivable,
              const QVariant &collected, double ratio = 1, const char *member = "普通宾客", const char *table = "A01")
    {
        run(q("insert into CY_KDZB (DJBH, RQ, CTBH, BKSL, ZK, JE, YSJE, JSR, BZ, Status, VIPName) "
              "values (:no, :rq, :ct, 2, :zk, :je, :ysje, 'SYS', '', :status, :vip)"),
            {{q("no"), q(number)},
             {q("rq"), q(openedAt)},
             {q("ct"), q(table)},
             {q("zk"), ratio},
             {q("je"), receivable},
             {q("ysje"), collected},
             {q("status"), *status ? QVariant(q(status)) : QVariant()},
             {q("vip"), *member ? QVariant(q(member)) : QVariant()}});
    }

    // A line of dish `item` on the bill.
    void line(const char *number, int item, double quantity, double price, double lineRatio = 1,
              const char *table = "A01")
    {
        run(q("insert into CY_KD (DJBH, CTBH, RQ, HPID, SL, DJ, NSL) values (:no, :ct, '2026-03-05 12:00:00', :hp, "
              ":sl, :dj, :nsl)"),
            {{q("no"), q(number)},
             {q("ct"), q(table)},
             {q("hp"), item},
             {q("sl"), quantity},
             {q("dj"), price},
             {q("nsl"), lineRatio}});
    }

    // Shows the window on "today", sets the dates and presses "统计".
    template <class Window>
    void search(Window &window, QDate from, QDate to)
    {
        if (!window.isVisible())
            window.show();
        window.fromDate()->setDate(from);
        window.toDate()->setDate(to);
        window.aSearch()->trigger();
    }

    // The grid's cells of one column as shown.
    static QStringList column(const zq::client::DataGrid &grid, int column)
    {
        QStringList cells;
        for (int row = 0; row < grid.rowCount(); ++row)
            cells << grid.cellText(row, column);
        return cells;
    }
    static QStringList row(const zq::client::DataGrid &grid, int row)
    {
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c)
            cells << grid.cellText(row, c);
        return cells;
    }
};

}  // namespace zq::test
