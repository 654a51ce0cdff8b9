#include "tests/support/pty_printer.h"
#include "tools/zqdesk/desk.h"

#include "client/frontdesk/operations/receipt_printer.h"
#include "common/client_connection.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <memory>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

using zq::test::PtyPrinter;

class DeskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        db = fx.connectLoggedIn();
        ASSERT_TRUE(db);
    }

    Outcome desk(const QStringList &command, const QString &password = QString())
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("ZQ_PASSWORD"), password);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        // The certificate pinned: no notice of trust on first use joins what the commands print.
        const QStringList connection{QStringLiteral("--port"),        QString::number(fx.port()),
                                     QStringLiteral("--fingerprint"), fx.fingerprint(),
                                     QStringLiteral("--account"),     QStringLiteral("001"),
                                     QStringLiteral("--user"),        QStringLiteral("SYS")};
        const int status = zq::desk::run(connection + command, environment, outStream, errStream);
        outStream.flush();
        errStream.flush();
        return {status, out, err};
    }

    // Status, DJBH and MasterBH of a stored table.
    QStringList table(const char *bh)
    {
        const auto reply = db->fetch(QStringLiteral("pTmp"),
                                     QStringLiteral("select Status, DJBH, MasterBH from CY_HouseTable where BH = :bh"),
                                     {{QStringLiteral("bh"), q(bh)}});
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        QStringList values;
        for (const QVariant &v : reply.packet.rows.value(0))
            values << v.toString();
        return values;
    }

    // Opens the table through zqdesk and returns the bill number it printed.
    QString openTable(const QStringList &arguments)
    {
        const Outcome opened = desk(QStringList{QStringLiteral("open")} + arguments);
        EXPECT_EQ(opened.status, 0) << opened.err.toStdString();
        return opened.out.section(QLatin1Char(' '), 0, 0);
    }

    zq::test::ServerFixture fx{{.demoData = true}};
    QTemporaryDir config;  // zqdesk's known servers
    std::unique_ptr<zq::ClientConnection> db;
};

TEST_F(DeskTest, BoardShowsEveryTableWithItsState)
{
    db->execute(QStringLiteral("pTmp"), QStringLiteral("update CY_HouseTable set Status = '预订' where BH = 'C01'"));
    const Outcome board = desk({QStringLiteral("board")});
    ASSERT_EQ(board.status, 0) << board.err.toStdString();
    EXPECT_TRUE(board.err.isEmpty());
    const QStringList lines = board.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto count = db->fetch(QStringLiteral("pTmp"), QStringLiteral("select count(*) from CY_HouseTable"));
    ASSERT_TRUE(count.ok);
    ASSERT_EQ(lines.size(), 2 + count.packet.rows.value(0).value(0).toInt());  // header and rule first
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("BH ")));
    const QRegularExpression a01(QStringLiteral("^A01 +\\| \\S+ +\\| 空闲"));
    const QRegularExpression c01(QStringLiteral("^C01 +\\| 雅座 +\\| 预订"));
    EXPECT_EQ(lines.filter(a01).size(), 1) << board.out.toStdString();
    EXPECT_EQ(lines.filter(c01).size(), 1) << board.out.toStdString();
}

TEST_F(DeskTest, OpenAddLinesAndCheckoutWithChange)
{
    const QString bill =
        openTable({QStringLiteral("A01"), QStringLiteral("--guests"), QStringLiteral("4"), QStringLiteral("--waiter"),
                   q("小王"), QStringLiteral("--with"), QStringLiteral("B02")});
    ASSERT_TRUE(bill.startsWith(QStringLiteral("CY"))) << bill.toStdString();
    EXPECT_EQ(table("A01"), (QStringList{q("占用"), bill, q("A01")}));
    EXPECT_EQ(table("B02"), (QStringList{q("占用"), bill, q("A01")}));
    const auto header =
        db->fetch(QStringLiteral("pTmp"), QStringLiteral("select BKSL, ServerName from CY_KDZB where DJBH = :no"),
                  {{QStringLiteral("no"), bill}});
    ASSERT_EQ(header.packet.rows.size(), 1);
    EXPECT_EQ(header.packet.rows[0][0].toInt(), 4);
    EXPECT_EQ(header.packet.rows[0][1].toString(), q("小王"));

    const Outcome added =
        desk({QStringLiteral("add"), QStringLiteral("A01"), QStringLiteral("0007"), QStringLiteral("2")});
    ASSERT_EQ(added.status, 0) << added.err.toStdString();
    EXPECT_EQ(added.out, bill + q(" 0007 宫保鸡丁 2 x 32 = 64\n"));
    const Outcome gift = desk({QStringLiteral("add"), QStringLiteral("A01"), QStringLiteral("0007"),
                               QStringLiteral("1"), QStringLiteral("--gift")});
    ASSERT_EQ(gift.status, 0) << gift.err.toStdString();
    EXPECT_FALSE(gift.err.isEmpty());  // the gift's question, answered Yes
    const Outcome noted = desk({QStringLiteral("add"), QStringLiteral("B02"), QStringLiteral("0007"),
                                QStringLiteral("0.5"), QStringLiteral("--note"), q("微辣")});
    ASSERT_EQ(noted.status, 0) << noted.err.toStdString();

    const Outcome lines = desk({QStringLiteral("lines"), QStringLiteral("A01")});
    ASSERT_EQ(lines.status, 0) << lines.err.toStdString();
    const QStringList rows = lines.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 6) << lines.out.toStdString();  // bill, header, rule, two lines, total
    EXPECT_EQ(rows.first(), QStringLiteral("bill: %1").arg(bill));
    EXPECT_EQ(rows.filter(q("赠品")).size(), 1);
    EXPECT_TRUE(rows.last().startsWith(q("合计"))) << rows.last().toStdString();
    EXPECT_TRUE(rows.last().contains(QRegularExpression(QStringLiteral("\\| 3 +\\| 64 +\\|"))))
        << rows.last().toStdString();
    const Outcome b02 = desk({QStringLiteral("lines"), QStringLiteral("B02")});
    EXPECT_TRUE(b02.out.contains(q("微辣"))) << b02.out.toStdString();

    // 64 on A01 and 16 on B02: the bill is 80.
    const Outcome paid =
        desk({QStringLiteral("checkout"), QStringLiteral("A01"), QStringLiteral("--tendered"), QStringLiteral("100")});
    ASSERT_EQ(paid.status, 0) << paid.err.toStdString();
    EXPECT_EQ(paid.out,
              QStringLiteral("bill: %1\nreceivable: 80\nto collect: 80\ntendered: 100\nchange: 20\noutcome: ").arg(bill)
                  + q("已结账单\n"))
        << paid.out.toStdString();
    EXPECT_TRUE(paid.err.isEmpty()) << paid.err.toStdString();
    for (const char *bh : {"A01", "B02"})
        EXPECT_EQ(table(bh), (QStringList{q("空闲"), QString(), QString()})) << bh;
    const auto settled =
        db->fetch(QStringLiteral("pTmp"), QStringLiteral("select Status, JE from CY_KDZB where DJBH = :no"),
                  {{QStringLiteral("no"), bill}});
    ASSERT_EQ(settled.packet.rows.size(), 1);
    EXPECT_EQ(settled.packet.rows[0][0].toString(), q("已结账单"));
}

TEST_F(DeskTest, ChangeMergeAndSplitPrintTheTablesTheyWrote)
{
    const QString first = openTable({QStringLiteral("A01")});
    const QString second = openTable({QStringLiteral("B01"), QStringLiteral("--with"), QStringLiteral("B02")});
    ASSERT_EQ(desk({QStringLiteral("add"), QStringLiteral("A01"), QStringLiteral("0007"), QStringLiteral("1")}).status,
              0);

    const Outcome moved = desk({QStringLiteral("change"), QStringLiteral("A01"), QStringLiteral("A03")});
    ASSERT_EQ(moved.status, 0) << moved.err.toStdString();
    EXPECT_TRUE(moved.out.contains(QRegularExpression(QStringLiteral("A03 +\\| ") + q("占用") + QStringLiteral(" +\\| ")
                                                      + first + QStringLiteral(" +\\| A03"))))
        << moved.out.toStdString();
    EXPECT_EQ(table("A03"), (QStringList{q("占用"), first, q("A03")}));
    EXPECT_EQ(table("A01"), (QStringList{q("空闲"), QString(), QString()}));

    // A free table is refused with the dialog's words.
    const Outcome taken = desk({QStringLiteral("change"), QStringLiteral("A03"), QStringLiteral("B01")});
    EXPECT_EQ(taken.status, 1);
    EXPECT_EQ(taken.err, q("目标餐台不存在或处于非空闲状态！\n"));

    const Outcome merged = desk({QStringLiteral("merge"), QStringLiteral("A03"), QStringLiteral("B02")});
    ASSERT_EQ(merged.status, 0) << merged.err.toStdString();
    EXPECT_EQ(table("A03"), (QStringList{q("占用"), second, q("B01")}));
    const auto lines = db->fetch(QStringLiteral("pTmp"), QStringLiteral("select DJBH from CY_KD"));
    ASSERT_EQ(lines.packet.rows.size(), 1);
    EXPECT_EQ(lines.packet.rows[0][0].toString(), second);

    const Outcome again = desk({QStringLiteral("merge"), QStringLiteral("A03"), QStringLiteral("B01")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, q("此餐台已联单，不能合并账单！\n"));

    const Outcome split = desk({QStringLiteral("split"), QStringLiteral("A03")});
    ASSERT_EQ(split.status, 0) << split.err.toStdString();
    EXPECT_EQ(split.err, q("确认把【A03】拆分账单，单独结账吗？\n"));  // the question, answered Yes
    const QStringList a03 = table("A03");
    ASSERT_EQ(a03.size(), 3);
    EXPECT_EQ(a03[0], q("占用"));
    EXPECT_NE(a03[1], second);
    EXPECT_EQ(a03[2], q("A03"));
    const auto moved2 = db->fetch(QStringLiteral("pTmp"), QStringLiteral("select DJBH from CY_KD"));
    EXPECT_EQ(moved2.packet.rows.value(0).value(0).toString(), a03[1]);
}

TEST_F(DeskTest, ATakeawayIsSettledOrRemovedWhole)
{
    const Outcome sold =
        desk({QStringLiteral("takeaway"), QStringLiteral("0007"), QStringLiteral("2"), QStringLiteral("0007"),
              QStringLiteral("1"), QStringLiteral("--tendered"), QStringLiteral("100")});
    ASSERT_EQ(sold.status, 0) << sold.err.toStdString();
    EXPECT_TRUE(sold.out.contains(q("receivable: 96\nto collect: 96\ntendered: 100\nchange: 4\noutcome: 已结账单\n")))
        << sold.out.toStdString();
    const auto headers = db->fetch(QStringLiteral("pTmp"), QStringLiteral("select CTBH, Status, JE from CY_KDZB"));
    ASSERT_EQ(headers.packet.rows.size(), 1);
    EXPECT_EQ(headers.packet.rows[0][0].toString(), q("外卖"));
    EXPECT_EQ(headers.packet.rows[0][1].toString(), q("已结账单"));

    // Too little tendered: refused as the checkout refuses it, and the sale is gone.
    const Outcome short_ = desk({QStringLiteral("takeaway"), QStringLiteral("0007"), QStringLiteral("1"),
                                 QStringLiteral("--tendered"), QStringLiteral("10")});
    EXPECT_EQ(short_.status, 1);
    EXPECT_EQ(short_.err, q("付款金额不足，不能付账！\n"));
    EXPECT_EQ(
        db->fetch(QStringLiteral("pTmp"), QStringLiteral("select count(*) from CY_KDZB")).packet.rows[0][0].toInt(), 1);
    EXPECT_EQ(db->fetch(QStringLiteral("pTmp"), QStringLiteral("select count(*) from CY_KD")).packet.rows[0][0].toInt(),
              2);
}

TEST_F(DeskTest, AReservationReservesItsTableAndItsCancellationFreesIt)
{
    const Outcome reserved = desk({QStringLiteral("reserve"), QStringLiteral("C03"), QStringLiteral("--name"),
                                   q("周先生"), QStringLiteral("--phone"), QStringLiteral("13700000000"),
                                   QStringLiteral("--at"), QStringLiteral("2026-12-24 18:30")});
    ASSERT_EQ(reserved.status, 0) << reserved.err.toStdString();
    EXPECT_TRUE(reserved.out.startsWith(q("reservation 1: 周先生 雅座 C03 expected 2026-12-24 18:30:00\n")))
        << reserved.out.toStdString();
    EXPECT_EQ(table("C03"), (QStringList{q("预订"), QString(), QString()}));
    const auto row = db->fetch(QStringLiteral("pTmp"),
                               QStringLiteral("select F_Phone, F_HouseName, F_DDDate, F_DDTime, S1 from CY_YD"));
    ASSERT_EQ(row.packet.rows.size(), 1);
    EXPECT_EQ(row.packet.rows[0][0].toString(), QStringLiteral("13700000000"));
    EXPECT_EQ(row.packet.rows[0][1].toString(), q("雅座"));
    EXPECT_EQ(row.packet.rows[0][2].toString(), QStringLiteral("2026-12-24 00:00:00"));
    EXPECT_EQ(row.packet.rows[0][3].toString(), QStringLiteral("2026-12-24 18:30:00"));
    EXPECT_EQ(row.packet.rows[0][4].toString(), q("预订"));

    // The table is no longer free.
    const Outcome again = desk({QStringLiteral("reserve"), QStringLiteral("C03"), QStringLiteral("--name"), q("钱")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, q("目标餐台不存在或处于非空闲状态！\n"));
    const Outcome badTime = desk({QStringLiteral("reserve"), QStringLiteral("C04"), QStringLiteral("--name"), q("钱"),
                                  QStringLiteral("--at"), QStringLiteral("tonight")});
    EXPECT_EQ(badTime.status, 1);
    EXPECT_TRUE(badTime.err.startsWith(QStringLiteral("zqdesk: --at: not a time"))) << badTime.err.toStdString();

    const Outcome cancelled = desk({QStringLiteral("unreserve"), QStringLiteral("C03")});
    ASSERT_EQ(cancelled.status, 0) << cancelled.err.toStdString();
    EXPECT_TRUE(cancelled.out.startsWith(QStringLiteral("reservation 1 cancelled\n"))) << cancelled.out.toStdString();
    EXPECT_EQ(table("C03"), (QStringList{q("空闲"), QString(), QString()}));
    EXPECT_EQ(db->fetch(QStringLiteral("pTmp"), QStringLiteral("select count(*) from CY_YD")).packet.rows[0][0].toInt(),
              0);
    const Outcome none = desk({QStringLiteral("unreserve"), QStringLiteral("C03")});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, QStringLiteral("zqdesk: no pending reservation of C03\n"));
}

TEST_F(DeskTest, ShortTenderIsRefusedWithTheCashiersMessage)
{
    const QString bill = openTable({QStringLiteral("A02")});
    ASSERT_EQ(desk({QStringLiteral("add"), QStringLiteral("A02"), QStringLiteral("0007"), QStringLiteral("2")}).status,
              0);

    const Outcome refused = desk(
        {QStringLiteral("checkout"), QStringLiteral("A02"), QStringLiteral("--tendered"), QStringLiteral("63.99")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, q("付款金额不足，不能付账！\n"));
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    EXPECT_EQ(table("A02"), (QStringList{q("占用"), bill, q("A02")}));

    // Free needs no tender; the outcome says so.
    const Outcome free = desk({QStringLiteral("checkout"), QStringLiteral("A02"), QStringLiteral("--tendered"),
                               QStringLiteral("0"), QStringLiteral("--free")});
    ASSERT_EQ(free.status, 0) << free.err.toStdString();
    EXPECT_TRUE(free.out.contains(q("to collect: 0\n"))) << free.out.toStdString();
    EXPECT_TRUE(free.out.endsWith(q("outcome: 免费账单\n"))) << free.out.toStdString();
}

TEST_F(DeskTest, CheckoutWithMemberCreditOrRefusedInput)
{
    struct Case {
        QStringList options;
        int status;
        const char *out;  // lines printed after the bill number; empty when refused
        const char *err;
        const char *stored;  // the header's outcome afterwards; empty: still open
    };
    const Case cases[] = {
        {{QStringLiteral("--tendered"), QStringLiteral("60"), QStringLiteral("--member"), QStringLiteral("80010002")},
         0,
         "receivable: 64\nto collect: 51.2\ntendered: 60\nchange: 8.8\noutcome: 已结账单\n",
         "",
         "已结账单"},
        {{QStringLiteral("--tendered"), QStringLiteral("0"), QStringLiteral("--credit"), QStringLiteral("--note"),
          q("月底结")},
         0,
         "receivable: 64\nto collect: 0\ntendered: 0\nchange: 0\noutcome: 挂账账单\n",
         "",
         "挂账账单"},
        {{QStringLiteral("--tendered"), QStringLiteral("100"), QStringLiteral("--member"), QStringLiteral("99999999")},
         1,
         "",
         "zqdesk: no member card 99999999 in use\n",
         ""},
        {{QStringLiteral("--tendered"), QStringLiteral("1O0")},
         1,
         "",
         "zqdesk: --tendered takes digits and \".\" only: 1O0\n",
         ""},
    };
    for (const Case &c : cases) {
        const QString bill = openTable({QStringLiteral("A04")});
        ASSERT_EQ(
            desk({QStringLiteral("add"), QStringLiteral("A04"), QStringLiteral("0007"), QStringLiteral("2")}).status,
            0);
        const Outcome outcome = desk(QStringList{QStringLiteral("checkout"), QStringLiteral("A04")} + c.options);
        EXPECT_EQ(outcome.status, c.status) << outcome.err.toStdString();
        EXPECT_EQ(outcome.out, *c.out ? QStringLiteral("bill: ") + bill + QLatin1Char('\n') + q(c.out) : QString())
            << outcome.out.toStdString();
        EXPECT_EQ(outcome.err, q(c.err));
        const auto header =
            db->fetch(QStringLiteral("pTmp"), QStringLiteral("select Status from CY_KDZB where DJBH = :no"),
                      {{QStringLiteral("no"), bill}});
        EXPECT_EQ(header.packet.rows.value(0).value(0).toString(), q(c.stored)) << c.stored;
        if (c.status != 0) {  // clear the table for the next case
            ASSERT_EQ(desk({QStringLiteral("checkout"), QStringLiteral("A04"), QStringLiteral("--tendered"),
                            QStringLiteral("64")})
                          .status,
                      0);
        }
    }
    // 王芳's points: the tendered 60 at the rate of one point per unit.
    const auto points =
        db->fetch(QStringLiteral("pTmp"), QStringLiteral("select iBPile from VIP where VIPCardID = '80010002'"));
    EXPECT_DOUBLE_EQ(points.packet.rows.value(0).value(0).toDouble(), 60);
}

TEST_F(DeskTest, CheckoutPrintsTheSettledBillsReceipt)
{
    openTable({QStringLiteral("A05")});
    ASSERT_EQ(desk({QStringLiteral("add"), QStringLiteral("A05"), QStringLiteral("0007"), QStringLiteral("3")}).status,
              0);
    PtyPrinter printer;
    ASSERT_TRUE(printer.ok());
    const Outcome paid = desk({QStringLiteral("checkout"), QStringLiteral("A05"), QStringLiteral("--tendered"),
                               QStringLiteral("100"), QStringLiteral("--print"), printer.device()});
    ASSERT_EQ(paid.status, 0) << paid.err.toStdString();
    EXPECT_TRUE(paid.out.contains(q("change: 4\n"))) << paid.out.toStdString();
    const QByteArray bytes = printer.finish();
    EXPECT_TRUE(bytes.contains(zq::client::receiptBytes(q("宫保鸡丁")))) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("96.00")) << bytes.toStdString();
}

TEST_F(DeskTest, RefusalsArePrintedAsTheFrontDeskWordsThem)
{
    openTable({QStringLiteral("A07")});
    struct Case {
        QStringList arguments;
        const char *message;
    };
    const Case cases[] = {
        {{QStringLiteral("add"), QStringLiteral("A06"), QStringLiteral("0007"), QStringLiteral("1")},
         "餐桌：A06还未开单，不能消费！"},
        {{QStringLiteral("checkout"), QStringLiteral("A06"), QStringLiteral("--tendered"), QStringLiteral("1")},
         "餐桌：A06还未开单，不能结账！"},
        {{QStringLiteral("add"), QStringLiteral("A07"), QStringLiteral("0007"), QStringLiteral("0")},
         "消费数量必须是大于零的数字！"},
        {{QStringLiteral("add"), QStringLiteral("A07"), QStringLiteral("0007"), QStringLiteral("two")},
         "消费数量必须是大于零的数字！"},
    };
    for (const Case &c : cases) {
        const Outcome refused = desk(c.arguments);
        EXPECT_EQ(refused.status, 1) << c.message;
        EXPECT_EQ(refused.err, q(c.message) + QLatin1Char('\n'));
        EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    }
    const auto lines = db->fetch(QStringLiteral("pTmp"), QStringLiteral("select count(*) from CY_KD"));
    EXPECT_EQ(lines.packet.rows.value(0).value(0).toInt(), 0);
}

TEST_F(DeskTest, ReservedTableOpensOnlyWithYes)
{
    db->execute(QStringLiteral("pTmp"), QStringLiteral("update CY_HouseTable set Status = '预订' where BH = 'C01'"));
    const Outcome declined = desk({QStringLiteral("open"), QStringLiteral("C01")});
    EXPECT_EQ(declined.status, 1);
    EXPECT_EQ(declined.err, q("此餐台已经预订，确定开台吗？\n"));
    EXPECT_EQ(table("C01").value(0), q("预订"));

    const Outcome accepted = desk({QStringLiteral("open"), QStringLiteral("C01"), QStringLiteral("--yes")});
    ASSERT_EQ(accepted.status, 0) << accepted.err.toStdString();
    EXPECT_EQ(table("C01").value(0), q("占用"));

    // An occupied table is refused by the board's own check.
    const Outcome again = desk({QStringLiteral("open"), QStringLiteral("C01")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, q("请选择空闲的餐桌开单！\n"));
}

TEST_F(DeskTest, ReceiptOfAnOpenTableGoesToThePort)
{
    openTable({QStringLiteral("A03")});
    ASSERT_EQ(desk({QStringLiteral("add"), QStringLiteral("A03"), QStringLiteral("0007"), QStringLiteral("2")}).status,
              0);
    PtyPrinter printer;
    ASSERT_TRUE(printer.ok());
    const Outcome printed =
        desk({QStringLiteral("receipt"), QStringLiteral("A03"), QStringLiteral("--port"), printer.device()});
    ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
    const QByteArray bytes = printer.finish();
    EXPECT_TRUE(bytes.contains(zq::client::receiptBytes(q("宫保鸡丁")))) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("64.00")) << bytes.toStdString();
    EXPECT_EQ(table("A03").value(0), q("占用"));  // printing settles nothing

    const Outcome nowhere = desk({QStringLiteral("receipt"), QStringLiteral("A03"), QStringLiteral("--port"),
                                  QStringLiteral("/nonexistent/tty")});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, q("小票打印机安装错误，打开端口错误！\n"));
}

TEST_F(DeskTest, WatchPrintsTheTablesAnotherWorkstationChanges)
{
    // Written by another connection once zqdesk waits for events (no event is handled before).
    QTimer::singleShot(100, [this] {
        const auto written = db->execute(QStringLiteral("pTmp"),
                                         q("update CY_HouseTable set Status = '占用', DJBH = 'W1', MasterBH = "
                                           "'A01' where BH = 'A01'"));
        EXPECT_TRUE(written.ok) << written.error.toStdString();
    });
    const Outcome watched = desk({QStringLiteral("watch"), QStringLiteral("--count"), QStringLiteral("1"),
                                  QStringLiteral("--seconds"), QStringLiteral("30")});
    ASSERT_EQ(watched.status, 0) << watched.err.toStdString();
    const QStringList lines = watched.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << watched.out.toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("watching"));
    EXPECT_TRUE(
        QRegularExpression(q("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} A01 \\S+ 占用 W1 A01$")).match(lines.at(1)).hasMatch())
        << lines.at(1).toStdString();
}

TEST_F(DeskTest, BadCommandLinesAndLoginsEndWithStatusOne)
{
    struct Case {
        QStringList arguments;
        const char *says;
    };
    const Case cases[] = {
        {{}, "no command"},
        {{QStringLiteral("dance")}, "unknown command dance"},
        {{QStringLiteral("board"), QStringLiteral("--loud")}, "unknown option --loud"},
        {{QStringLiteral("checkout"), QStringLiteral("A01")}, "checkout needs --tendered"},
        {{QStringLiteral("checkout"), QStringLiteral("A01"), QStringLiteral("--tendered"), QStringLiteral("1"),
          QStringLiteral("--free"), QStringLiteral("--credit")},
         "--free and --credit exclude each other"},
        {{QStringLiteral("receipt"), QStringLiteral("A01")}, "receipt needs --port"},
        {{QStringLiteral("lines"), QStringLiteral("Z99")}, "no table Z99"},
        {{QStringLiteral("add"), QStringLiteral("A01"), QStringLiteral("0007")}, "add takes 3 arguments"},
        {{QStringLiteral("change"), QStringLiteral("A01")}, "change takes 2 arguments"},
        {{QStringLiteral("takeaway"), QStringLiteral("0007"), QStringLiteral("--tendered"), QStringLiteral("9")},
         "takeaway takes pairs of ITEMBH QTY"},
        {{QStringLiteral("takeaway"), QStringLiteral("0007"), QStringLiteral("1")}, "takeaway needs --tendered"},
        {{QStringLiteral("reserve"), QStringLiteral("C01")}, "reserve needs --name"},
        {{QStringLiteral("watch"), QStringLiteral("--count"), QStringLiteral("0")},
         "--count: not a positive number: 0"},
    };
    for (const Case &c : cases) {
        const Outcome outcome = desk(c.arguments);
        EXPECT_EQ(outcome.status, 1) << c.says;
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("zqdesk: ") + q(c.says))) << outcome.err.toStdString();
    }

    const Outcome wrongPassword = desk({QStringLiteral("board")}, QStringLiteral("not-the-password"));
    EXPECT_EQ(wrongPassword.status, 1);
    EXPECT_EQ(wrongPassword.err, QStringLiteral("zqdesk: login refused for user SYS\n"));
    EXPECT_TRUE(wrongPassword.out.isEmpty());
}

}  // namespace
