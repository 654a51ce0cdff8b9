#pragma once
// What the front-desk operation and dialog tests arrange and read past the code under test: the
// board's view of a table, statements run directly, bills, members and stored headers. The
// workstations themselves are tests/support's (one test plays two cashiers on the same tables).
#include "client/frontdesk/operations/table_states.h"
#include "common/client_connection.h"
#include "tests/support/data_station.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QVariantMap>
#include <initializer_list>

namespace zq::test {

// The table as the board of `station` would show it now.
inline zq::client::TableRow tableOf(DataStation &station, const QString &bh)
{
    const auto rows = zq::client::TableStates(station.desk).findByBh(bh);
    EXPECT_EQ(rows.size(), 1) << bh.toStdString();
    return rows.value(0);
}

// Statements the tests prepare or inspect rows with, past the code under test.
inline void exec(zq::client::TData &data, const QString &statement, const QVariantMap &params = {})
{
    const auto reply = data.cn().execute(QStringLiteral("pTmp"), statement, params);
    ASSERT_TRUE(reply.ok) << statement.toStdString() << ": " << reply.error.toStdString();
}

inline QVector<zq::Row> select(zq::client::TData &data, const QString &statement, const QVariantMap &params = {})
{
    const auto reply = data.cn().fetch(QStringLiteral("pTmp"), statement, params);
    EXPECT_TRUE(reply.ok) << statement.toStdString() << ": " << reply.error.toStdString();
    return reply.packet.rows;
}

// A line of a bill as the tests arrange it (item 1, whatever the price).
struct BillLine {
    const char *table;
    double price;
    double quantity;
    double lineDiscount = 1;
};

// The stored header of a bill, as checkout writes it.
struct StoredHeader {
    double je = 0;
    double ysje = 0;
    double zk = 0;
    QString status;
    QString note;
    QString member;
};

// A line saved on a bill by the workstation of `data`.
inline void addBillLine(zq::client::TData &data, const char *bill, const BillLine &line)
{
    exec(data,
         QStringLiteral("insert into CY_KD (DJBH, CTBH, RQ, HPID, SL, DJ, NSL) "
                        "values (:no, :ct, '2026-12-16 12:05:00', 1, :sl, :dj, :nsl)"),
         {{QStringLiteral("no"), QString::fromUtf8(bill)},
          {QStringLiteral("ct"), QString::fromUtf8(line.table)},
          {QStringLiteral("sl"), line.quantity},
          {QStringLiteral("dj"), line.price},
          {QStringLiteral("nsl"), line.lineDiscount}});
}

// A bill opened at the first table, the others its co-tables, as the opening leaves it.
inline void openBill(zq::client::TData &data, const char *bill, std::initializer_list<const char *> tables,
                     std::initializer_list<BillLine> lines)
{
    const QString number = QString::fromUtf8(bill);
    const QString main = QString::fromUtf8(*tables.begin());
    exec(data,
         QStringLiteral(
             "insert into CY_KDZB (DJBH, RQ, CTBH, BKSL, JSR) values (:no, '2026-12-16 12:00:00', :ct, 2, 'SYS')"),
         {{QStringLiteral("no"), number}, {QStringLiteral("ct"), main}});
    for (const char *table : tables)
        exec(data,
             QString::fromUtf8("update CY_HouseTable set Status = '占用', DJBH = :no, MasterBH = :main where BH = :bh"),
             {{QStringLiteral("no"), number},
              {QStringLiteral("main"), main},
              {QStringLiteral("bh"), QString::fromUtf8(table)}});
    for (const BillLine &line : lines)
        addBillLine(data, bill, line);
}

inline void addMember(zq::client::TData &data, int id, const char *card, const char *name, double discount,
                      const QVariant &points = 0.0, bool closed = false)
{
    exec(data,
         QStringLiteral("insert into VIP (ID, VIPCardID, VIPName, iDiscount, iBPile, IsClose) "
                        "values (:id, :card, :name, :zk, :points, :closed)"),
         {{QStringLiteral("id"), id},
          {QStringLiteral("card"), QString::fromUtf8(card)},
          {QStringLiteral("name"), QString::fromUtf8(name)},
          {QStringLiteral("zk"), discount},
          {QStringLiteral("points"), points},
          {QStringLiteral("closed"), closed ? 1 : 0}});
}

inline StoredHeader storedHeader(zq::client::TData &data, const char *bill)
{
    const auto rows =
        select(data, QStringLiteral("select JE, YSJE, ZK, Status, BZ, VIPName from CY_KDZB where DJBH = :no"),
               {{QStringLiteral("no"), QString::fromUtf8(bill)}});
    EXPECT_EQ(rows.size(), 1) << bill;
    if (rows.size() != 1)
        return {};
    const auto &r = rows.first();
    return {r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toString(), r[4].toString(), r[5].toString()};
}

}  // namespace zq::test
