/*
 * Runs the data services against a server fixture filled with demo data, through a logged-in TData
 * with a MessageRecorder attached so that any box a service raises is recorded. Each test calls
 * the free service functions with the data module and a dataset or list, then checks the outcome
 * with direct queries through the connection (rows, run). Many tests also check that a service
 * raised no box and returned its borrowed scratch dataset: the pool then holds one dataset and it
 * is closed. Reload and statement helpers answer false for refused requests, while lookups, keys,
 * lists and stock figures throw DataError.
 */
#include "client/data/services.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "common/client_connection.h"
#include "tests/clientdata/data_module_support.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

using namespace zq::client;
using zq::test::rows;
using zq::test::run;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

class ServicesTest : public ::testing::Test {
protected:
    // Each step stops the test if it fails: a fixture that did not start, a login that throws, or
    // a fatal failure inside the login helper. The recorder is attached last, so nothing raised
    // during login is in the recording.
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        ASSERT_NO_THROW(zq::test::logIn(data, fx));
        ASSERT_FALSE(HasFatalFailure());
        data.setMessages(&messages);
    }

    zq::ClientConnection &cn() { return data.cn(); }

    // demoData provides the rows the tests count on, such as the 34 HP rows, the five item types
    // and the four VIP rows.
    zq::test::ServerFixture fx{{.demoData = true}};
    TData data;
    MessageRecorder messages;
};

// --- reload and execution: answers only ---------------------------------------------------------

TEST_F(ServicesTest, ReloadOpensOrExecutesAndAnswersFalseWithTheDatasetClosed)
{
    ClientDataSet &houses = data.CY_House();
    // true opens the dataset as a query, with :id bound from the map, and the command text stays
    // set afterwards.
    EXPECT_TRUE(reloadDataSet(houses, q("select * from CY_House where ID = :id"), true, {{q("id"), 1}}));
    EXPECT_TRUE(houses.isActive());
    EXPECT_EQ(houses.recordCount(), 1);
    EXPECT_EQ(houses.commandText(), q("select * from CY_House where ID = :id"));

    // A missing table and a syntax error both give false and leave the dataset closed, with no
    // message box.
    EXPECT_FALSE(reloadDataSet(houses, q("select * from NoSuchTable")));
    EXPECT_FALSE(houses.isActive());
    EXPECT_FALSE(reloadDataSet(houses, q("selec * from CY_House")));
    EXPECT_FALSE(houses.isActive());

    // false executes the statement instead of opening it, so Tmp stays inactive while the row is
    // written.
    EXPECT_TRUE(reloadDataSet(data.Tmp(), q("insert into BM (ID, MC, ZT) values (600, '吧台', 0)"), false));
    EXPECT_FALSE(data.Tmp().isActive());
    EXPECT_EQ(rows(cn(), q("select MC from BM where ID = 600")).value(0).value(0).toString(), q("吧台"));
    EXPECT_TRUE(messages.requests().isEmpty());
}

// Only the server's refusals and a lost connection become "false"; a fault in the program (here
// a handler reading a misspelt field) reaches the caller instead of passing for a refused read.
TEST_F(ServicesTest, ReloadAnswersFalseOnlyForRequestsTheServerRefused)
{
    ClientDataSet &houses = data.CY_House();
    const DataSetEvents saved = houses.events();
    // The handler reads a field the table does not have, which raises UsageError, and
    // reloadDataSet must let that through rather than answer false.
    houses.events().afterOpen = [](ClientDataSet &ds) { static_cast<void>(ds.asString(q("MCC"))); };
    EXPECT_THROW(static_cast<void>(reloadDataSet(houses, q("select * from CY_House"))), UsageError);
    // The saved events are put back at once; otherwise every later open of houses would throw
    // again.
    houses.setEvents(saved);
    houses.close();

    // With the connection closed, a direct open throws RequestError carrying a message, and the
    // two services below must turn that into a silent false.
    data.cn().close();
    try {
        houses.setCommandText(q("select * from CY_House"));
        houses.open();
        ADD_FAILURE() << "a request over a closed connection must fail";
    } catch (const RequestError &error) {
        EXPECT_FALSE(error.message().isEmpty());
    }
    EXPECT_FALSE(reloadDataSet(houses, q("select * from CY_House")));
    EXPECT_FALSE(executeStatement(data, q("update BM set MC = MC")));
    EXPECT_TRUE(messages.requests().isEmpty());
}

TEST_F(ServicesTest, StatementExecutionAnswersFalseSilentlyAndFreesItsScratchDataset)
{
    const struct {
        const char *statement;
        bool ok;
    } cases[] = {
        {"update CY_HouseTable set Status = '占用' where ID = 1", true},
        {"update CY_HouseTable set Status = '空闲' where ID = 99999", true},  // no row is no error
        {"update CY_HouseTable set Statuss = '占用' where ID = 1", false},    // the engine rejects it
        {"update CY_HouseTable where ID = 1", false},                         // no SET: refused by the hook
        {"insert into MaxBillNo (TableName, MaxNo) values ('K', 1)", true},
        {"insert into MaxBillNo (TableName, MaxNo) values ('K', 1)", false},  // the unique key
        {"", false},
    };
    // The cases run in order on one database, so the second identical insert into MaxBillNo fails
    // on the key that the first one created.
    for (const auto &c : cases)
        EXPECT_EQ(executeStatement(data, q(c.statement)), c.ok) << c.statement;
    // Parameters bind by name, here one text and one integer.
    EXPECT_TRUE(executeStatement(data, q("update CY_HouseTable set DJBH = :no where ID = :id"),
                                 {{q("no"), q("CY2005030001")}, {q("id"), 2}}));
    EXPECT_EQ(rows(cn(), q("select DJBH from CY_HouseTable where ID = 2")).value(0).value(0).toString(),
              q("CY2005030001"));
    // After all these calls, failed ones included, the pool still holds a single scratch dataset
    // and it is closed.
    EXPECT_EQ(data.scratchPoolSize(), 1);
    EXPECT_FALSE(data.borrowScratch()->isActive());
    EXPECT_TRUE(messages.requests().isEmpty());
    EXPECT_EQ(messages.beeps(), 0);
}

// --- single values, keys, field fill ------------------------------------------------------------

TEST_F(ServicesTest, LookupGivesTheFirstValueOrAnEmptyValueOfTheColumnsKind)
{
    EXPECT_EQ(lookupValue(data, q("select MC from CY_House where ID = :id"), {{q("id"), 1}}).toString(),
              rows(cn(), q("select MC from CY_House where ID = 1")).value(0).value(0).toString());
    // count(*) over the demo's HP table.
    EXPECT_EQ(lookupValue(data, q("select count(*) from HP")).toLongLong(), 34);

    // With no row, the value is not null but has the column's kind: an empty string for text and 0
    // for numbers and yes/no. A date column, which is neither, gives null.
    const QVariant text = lookupValue(data, q("select MC from CY_House where ID = -1"));
    EXPECT_EQ(text.typeId(), QMetaType::QString);
    EXPECT_FALSE(text.isNull());
    EXPECT_EQ(text.toString(), QString());
    const QVariant number = lookupValue(data, q("select ID from CY_House where ID = -1"));
    EXPECT_FALSE(number.isNull());
    EXPECT_EQ(number.toInt(), 0);
    const QVariant yesNo = lookupValue(data, q("select IsClose from VIP where ID = -1"));
    EXPECT_FALSE(yesNo.isNull());
    EXPECT_EQ(yesNo.toInt(), 0);
    EXPECT_TRUE(lookupValue(data, q("select dBirthDay from VIP where ID = -1")).isNull());

    // An unknown column is a DataError, not an empty value, and the scratch dataset is still
    // returned closed.
    EXPECT_THROW(lookupValue(data, q("select nothing from CY_House")), DataError);
    EXPECT_FALSE(data.borrowScratch()->isActive());  // closed again after the error too
    EXPECT_EQ(data.scratchPoolSize(), 1);
}

TEST_F(ServicesTest, NextKeyIsTheHighestPlusOne)
{
    // The next key is the maximum key plus one. For pub_ItemType the key column is ItemType, and
    // the empty VipD gives 1.
    EXPECT_EQ(nextKey(data, q("CY_House")),
              rows(cn(), q("select max(ID) from CY_House")).value(0).value(0).toLongLong() + 1);
    EXPECT_EQ(nextKey(data, q("pub_ItemType")), 6);  // keyed on ItemType
    EXPECT_EQ(nextKey(data, q("VipD")), 1);          // empty table
    EXPECT_THROW(nextKey(data, q("NoSuchTable")), DataError);
    // A table name that carries further SQL is refused with DataError.
    EXPECT_THROW(nextKey(data, q("HP where 1=0 union select 5 from HP")), DataError);
}

TEST_F(ServicesTest, FieldFillCopiesByPositionOrClearsWhenNoRowComes)
{
    ClientDataSet &members = data.VIP();
    run(cn(), q("insert into VIP (ID, VIPName, iCardMoney, nickname) values (700, '张三', 50, '老张')"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(reloadDataSet(members, q("select * from VIP where ID = 700")));

    // Fields are filled by position: the first two columns go to VIPName and iCardMoney whatever
    // their names, the extra third column is ignored, and the dataset is put into Edit.
    EXPECT_TRUE(fillFields(data, q("select '李四' as Whatever, 80.5, 'x' from CY_House where ID = :id"), members,
                           q("VIPName;iCardMoney"), true, {{q("id"), 1}}));
    EXPECT_EQ(members.state(), DataSetState::Edit);
    EXPECT_EQ(members.value(q("VIPName")).toString(), q("李四"));
    EXPECT_DOUBLE_EQ(members.value(q("iCardMoney")).toDouble(), 80.5);
    members.cancel();

    // With no row and false, nothing is changed: the dataset stays in Browse and keeps its old
    // name.
    EXPECT_FALSE(fillFields(data, q("select VIPName, iCardMoney from VIP where ID = -1"), members,
                            q("VIPName;iCardMoney"), false));
    EXPECT_EQ(members.state(), DataSetState::Browse);
    EXPECT_EQ(members.value(q("VIPName")).toString(), q("张三"));

    members.edit();
    // With no row and true, the listed fields are cleared by kind: text becomes an empty string
    // and numbers become 0, both non-null.
    EXPECT_FALSE(fillFields(data, q("select VIPName, iCardMoney from VIP where ID = -1"), members,
                            q("nickname;iCardMoney;dBirthDay"), true));
    EXPECT_EQ(members.state(), DataSetState::Edit);
    EXPECT_EQ(members.value(q("nickname")).toString(), QString());
    EXPECT_FALSE(members.isNull(q("nickname")));
    EXPECT_EQ(members.value(q("iCardMoney")).toDouble(), 0.0);
    EXPECT_FALSE(members.isNull(q("iCardMoney")));
    EXPECT_TRUE(members.isNull(q("dBirthDay")));  // neither number nor text: left alone
    members.cancel();
    EXPECT_EQ(data.scratchPoolSize(), 1);
    EXPECT_FALSE(data.borrowScratch()->isActive());
}

// --- stock figures ------------------------------------------------------------------------------

TEST_F(ServicesTest, StockOnHandAndMovingAveragePriceUpToADay)
{
    // The expected figures treat Flag 1 as a receipt and −1 as an issue of SL at price DJ. The
    // rows for warehouse 2 and for item 2 check that the other items and warehouses are kept
    // apart.
    const char *ledger[] = {
        "insert into Inv_ItemList (RQ, Flag, HPID, CKID, SL, DJ) values (#2005-03-01#, 1, 1, 1, 10, 12)",
        "insert into Inv_ItemList (RQ, Flag, HPID, CKID, SL, DJ) values (#2005-03-03#, -1, 1, 1, 4, 20)",
        "insert into Inv_ItemList (RQ, Flag, HPID, CKID, SL, DJ) values (#2005-03-07 12:00:00#, 1, 1, 1, 5, 18)",
        "insert into Inv_ItemList (RQ, Flag, HPID, CKID, SL, DJ) values (#2005-03-02#, 1, 1, 2, 3, 9)",
        "insert into Inv_ItemList (RQ, Flag, HPID, CKID, SL, DJ) values (#2005-03-02#, 1, 2, 1, 1, 1)",
        "insert into Inv_ItemList (RQ, Flag, HPID, CKID, SL, DJ) values (#2005-03-02#, 1, 2, 1, 2, 0)",
    };
    for (const char *statement : ledger)
        run(cn(), q(statement));
    ASSERT_FALSE(HasFatalFailure());

    ClientDataSet &tmp = data.Tmp();
    const struct {
        qint64 item;
        const char *date;
        qint64 warehouse;
        double stock;
        double average;
    } cases[] = {
        {1, "2005-03-07", 1, 6, 12},   // the noon receipt of the 7th comes after the day's start
        {1, "2005-03-31", 1, 11, 14},  // (120 + 90) / 15
        {1, "2005-03-07 12:00:00", 1, 11, 14},
        {1, "2005-02-28", 1, 0, 0},  // nothing yet
        {1, "2005-03-31", 2, 3, 9},
        {2, "2005-03-31", 1, 3, 0.33},  // 1/3 to two decimals
    };
    // A bare date means the start of that day. Up to the 7th, item 1 in warehouse 1 has 10 − 4 = 6
    // with the one receipt at 12. Up to the 31st, the noon receipt adds 5, giving 11 and (10×12 +
    // 5×18) / 15 = 14. Item 2 averages (1×1 + 2×0) / 3 = 0.33.
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(stockOnHand(c.item, q(c.date), c.warehouse, tmp), c.stock) << c.item << " " << c.date;
        EXPECT_DOUBLE_EQ(movingAveragePrice(q("YDJQPJ"), c.item, q(c.date), tmp, c.warehouse), c.average)
            << c.item << " " << c.date;
    }
    // With XJXC as the method, the price comes back as 0.
    EXPECT_EQ(movingAveragePrice(q("XJXC"), 1, q("2005-03-31"), tmp, 1), 0.0);
    // A date that does not exist, and one carrying extra SQL, both throw DataError.
    EXPECT_THROW(stockOnHand(1, q("2005-13-01"), 1, tmp), DataError);
    EXPECT_THROW(stockOnHand(1, q("2005-03-01#) or (1=1"), 1, tmp), DataError);
    EXPECT_FALSE(tmp.isActive());
}

// --- lists --------------------------------------------------------------------------------------

TEST_F(ServicesTest, ListsAndCodeListsAndDropDowns)
{
    QStringList list{q("old")};
    // The old content is replaced by the first column of each row, in query order.
    fillList(list, q("select TypeName from Pub_ItemType order by ItemType"), data.Tmp());
    EXPECT_EQ(list, (QStringList{q("凉菜"), q("热菜"), q("汤类"), q("主食"), q("酒水")}));
    fillList(list, q("select ItemType from Pub_ItemType where ItemType < :n order by ItemType"), data.Tmp(),
             {{q("n"), 3}});
    EXPECT_EQ(list, (QStringList{q("1"), q("2")}));
    // A failing query throws.
    EXPECT_THROW(fillList(list, q("select x from nowhere"), data.Tmp()), DataError);

    const QStringList units{q("份"), q("个"), q("瓶"), q("盘"), q("斤"), q("例"), q("打"), q("杯")};
    // Reads the values of a named code group; an unknown group empties the list.
    fillCodeList(list, q("计量单位"), data.Tmp());
    EXPECT_EQ(list, units);
    fillCodeList(list, q("没有这个"), data.Tmp());
    EXPECT_TRUE(list.isEmpty());

    // Units are read again every time; other lists only while the box holds fewer than two.
    QStringList unitBox{q("份")};
    // DW is read again on every call, even when the box already holds its values.
    EXPECT_TRUE(fillDropDown(unitBox, q("DW"), data.Tmp()));
    EXPECT_EQ(unitBox, units);
    EXPECT_TRUE(fillDropDown(unitBox, q("DW"), data.Tmp()));
    EXPECT_EQ(unitBox, units);

    run(cn(), q("insert into Pub_Project (ItemType, TypeName, ParentCode, ZT) values (100, '汉族', 5, 0)"));
    QStringList nationBox{q("x")};
    // A box holding one entry is refilled. The box with two entries below is left as it was, and
    // that call returns false.
    EXPECT_TRUE(fillDropDown(nationBox, q("MZ"), data.Tmp()));
    EXPECT_EQ(nationBox, QStringList{q("汉族")});
    QStringList fixedBox{q("男"), q("女")};
    EXPECT_FALSE(fillDropDown(fixedBox, q("MZ"), data.Tmp()));
    EXPECT_EQ(fixedBox, (QStringList{q("男"), q("女")}));
    QStringList emptyList{q("x")};
    // XL reads to an empty list and still returns true.
    EXPECT_TRUE(fillDropDown(emptyList, q("XL"), data.Tmp()));  // 学历 has no values
    EXPECT_TRUE(emptyList.isEmpty());
}

TEST_F(ServicesTest, ItemTypeKeyByName)
{
    // The key comes back as text. An unknown name gives an empty string, and so does a name
    // containing a quote and an OR clause.
    EXPECT_EQ(itemTypeKeyByName(data, q("热菜")), q("2"));
    EXPECT_EQ(itemTypeKeyByName(data, q("海鲜")), QString());
    EXPECT_EQ(itemTypeKeyByName(data, q("x' or '1'='1")), QString());
}

// --- reference check ----------------------------------------------------------------------------

TEST_F(ServicesTest, ReferenceCheckShowsTheKindsMessageWhenARowRefersToTheKey)
{
    const char *generic = "该数据已被引用,不能删除！";
    const char *department = "部门可能被【仓库，员工，用户组】引用,不能删除！";
    const char *warehouse = "仓库可能被单据引用,不能删除！";
    // Kinds match in any letter case. Departments, warehouses, user groups and stock-change types
    // have their own texts, and the other kinds share the generic one. An unknown kind, or a key
    // nothing refers to, answers false with no box.
    const struct {
        const char *kind;
        QVariant key;
        const char *setup;    // the referring row, if any
        const char *message;  // null: not referenced
    } cases[] = {
        {"DEPT", 77, "insert into AppUserGroup (ID, gName, bmid) values (77, '夜班组', 77)", department},
        {"dept", 78, "insert into CK (ID, MC, BMID) values (78, '酒库', 78)", department},
        {"Dept", 79, "insert into YG (ID, XM, bmid) values (79, '王五', 79)", department},
        {"DEPT", 80, nullptr, nullptr},
        {"CK", 81, "insert into CKDBZB (ID, DCCID, DRCID) values (81, 1, 81)", warehouse},
        {"CK", 82, "insert into LLZB (ID, ckid) values (82, 82)", warehouse},
        {"CK", 83, nullptr, nullptr},
        {"HP", 30, "insert into CGSH (ID, ZBID, HH, hpid) values (30, 1, 1, 30)", generic},
        {"HP", 31, "insert into XSKD (ID, ZBID, HH, hpid) values (31, 1, 1, 31)", generic},
        {"HP", 32, nullptr, nullptr},
        {"HP", 33, "insert into CY_KD (ID, DJBH, CTBH, HPID, SL, DJ, NSL) values (33, 'CY2099010001', 'A01', 33, 1, 10, 1)",
         generic},  // only on a front-desk bill
        {"HPLB", 1, nullptr, generic},  // the demo's cold dishes
        {"ITEMTYPE", 99, nullptr, nullptr},
        {"CUST", 5, "insert into XSTHZB (ID, khid) values (5, 5)", generic},
        {"PUR", 6, "insert into CGTHZB (ID, gysid) values (6, 6)", generic},
        {"PUR", 7, nullptr, nullptr},
        {"YHZ", q("收银组"), "insert into AppUser (ID, uCode, uName, gName) values (90, '090', '赵六', '收银组')",
         "用户组被【用户管理】引用,不能删除！"},
        {"YHZ", q("收银"), nullptr, nullptr},
        {"QTKCBDLX", 3, "insert into QTKCBDZB (ID, QTKCBDLXID) values (3, 3)",
         "其它库存变动类型资料被【其它库存变动】引用,不能删除！"},
        {"XYZ", 1, nullptr, nullptr},
    };
    // Rows inserted by earlier cases stay in place, so each case uses a key of its own.
    for (const auto &c : cases) {
        if (c.setup)
            run(cn(), q(c.setup));
        ASSERT_FALSE(HasFatalFailure());
        // Cleared before each check, so the single request counted belongs to this case.
        messages.clear();
        const bool referenced = isReferenced(data, q(c.kind), c.key);
        EXPECT_EQ(referenced, c.message != nullptr) << c.kind << " " << c.key.toString().toStdString();
        if (!c.message) {
            EXPECT_TRUE(messages.requests().isEmpty()) << c.kind;
            continue;
        }
        ASSERT_EQ(messages.requests().size(), 1) << c.kind;
        EXPECT_EQ(messages.last().text, q(c.message));
        EXPECT_EQ(messages.last().caption, q("资料删除失败"));
        EXPECT_EQ(messages.last().icon, MessageIcon::Warning);
    }
    EXPECT_EQ(data.scratchPoolSize(), 1);
}

TEST_F(ServicesTest, ADepartmentReferredToOnlyByAUserGroup)
{
    run(cn(), q("insert into BM (ID, MC, ZT) values (2, '前厅', 0)"));
    run(cn(), q("insert into AppUserGroup (ID, gName, bmid) values (2, '收银组', 2)"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(isReferenced(data, q("DEPT"), 2));
    ASSERT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(messages.last().text, q("部门可能被【仓库，员工，用户组】引用,不能删除！"));
    EXPECT_EQ(messages.last().caption, q("资料删除失败"));
    EXPECT_EQ(messages.last().icon, MessageIcon::Warning);
    // The warning has an Ok button only.
    EXPECT_EQ(messages.last().buttons, MessageButtons(MessageButton::Ok));
    // The check never deletes anything itself.
    EXPECT_EQ(rows(cn(), q("select count(*) from BM where ID = 2")).value(0).value(0).toInt(), 1);
}

// --- SQL script ---------------------------------------------------------------------------------

TEST_F(ServicesTest, ScriptOfAnEmptyOrUnreadableTableAddsNothing)
{
    // An empty table, a missing table and a name with a second statement all add no lines, and the
    // four demo VIP rows are still there.
    QStringList lines{q("keep")};
    appendSqlScript(data, q("VipD"), lines);
    appendSqlScript(data, q("NoSuchTable"), lines);
    appendSqlScript(data, q("VIP; delete from VIP"), lines);
    EXPECT_EQ(lines, QStringList{q("keep")});
    EXPECT_EQ(rows(cn(), q("select count(*) from VIP")).value(0).value(0).toInt(), 4);
}

TEST_F(ServicesTest, ScriptQuotesTextAndWritesNumbersExactly)
{
    run(cn(), q("delete from VipD"));
    // The card text has blanks around it and a quote in it. The expected script trims the blanks,
    // doubles the quote, writes the date as quoted text, the number bare and the null as Null, and
    // ends the insert with a space and CRLF.
    run(cn(),
        q("insert into VipD (ID, VipCardId, CreateDate, Num, cMemo) values (1, :card, #2005-03-07#, 1234567, Null)"),
        {{q("card"), q("  O'Brien 王 ")}});
    ASSERT_FALSE(HasFatalFailure());
    QStringList lines;
    appendSqlScript(data, q("VipD"), lines);
    EXPECT_EQ(lines,
              (QStringList{q("delete from VipD"),
                           q("insert into VipD(ID,VipCardId,CreateDate,Num,cMemo) "
                             "Values(1,'O''Brien 王','2005-03-07',1234567,Null) \r\n")}));
}

// Runs a table's script against the table and compares every row with what was there before.
void expectScriptRecreatesRows(TData &data, const QString &table, const QString &order)
{
    // Ordered so that rows before and after can be compared position by position.
    const QString everything = QStringLiteral("select * from %1 order by %2").arg(table, order);
    const QVector<zq::Row> before = rows(data.cn(), everything);
    ASSERT_FALSE(before.isEmpty());
    QStringList lines;
    appendSqlScript(data, table, lines);
    // One delete line, then one insert per row.
    ASSERT_EQ(lines.size(), before.size() + 1);
    ASSERT_EQ(lines.first(), q("delete from ") + table);
    for (const QString &line : lines)
        ASSERT_TRUE(executeStatement(data, line)) << line.toStdString();
    const QVector<zq::Row> after = rows(data.cn(), everything);
    ASSERT_EQ(after.size(), before.size());
    for (int r = 0; r < before.size(); ++r) {
        ASSERT_EQ(after[r].size(), before[r].size());
        for (int c = 0; c < before[r].size(); ++c) {
            // On a mismatch, the insert that wrote the row is printed; the offset of one skips the
            // delete line.
            EXPECT_EQ(after[r][c], before[r][c]) << table.toStdString() << " row " << r << " column " << c << "\n"
                                                 << lines.value(r + 1).toStdString();
        }
    }
}

TEST_F(ServicesTest, ScriptRunAgainGivesBackTheSameRows)
{
    // The row holds both kinds of quote and a comma, a leap-day date, a date with a time, 0.1 +
    // 0.2 as a double, a value with many digits, a very small value and a negative integer, and
    // each must read back equal.
    run(cn(),
        q("insert into VIP (ID, VIPCardID, VIPName, dBirthDay, dBeginDate, iCardMoney, iDiscount, iBPile, IsClose, "
          "VIPPile, iPileMoney) values (900, '0900', :name, #1980-02-29#, #2005-03-07 12:30:05#, :money, 0.95, "
          ":pile, 1, -3, :tiny)"),
        {{q("name"), q("It's \"王\" ,'x'")},
         {q("money"), 0.1 + 0.2},
         {q("pile"), 123456789012.375},
         {q("tiny"), 1.5e-7}});
    // A null text and 1e20 check that Null and a large number are written so they read back.
    run(cn(), q("insert into VIP (ID, VIPName, iCardMoney, IsClose) values (901, Null, 1e20, 0)"));
    ASSERT_FALSE(HasFatalFailure());
    expectScriptRecreatesRows(data, q("VIP"), q("ID"));

    // Memo values are not in the packets: the script reads them row by row.
    run(cn(),
        q("insert into AppSelect (DATASET, FIELDNAME, AUTOUPDATE, DATASELECT, DefaultRow) "
          "values ('Hp', 'DW', 1, :memo, 2)"),
        {{q("memo"), q("份\r\n'盘'\r\n碗")}});
    run(cn(),
        q("insert into AppSelect (DATASET, FIELDNAME, AUTOUPDATE, DATASELECT, DefaultRow) "
          "values ('Hp', 'GG', 0, Null, Null)"));
    ASSERT_FALSE(HasFatalFailure());
    expectScriptRecreatesRows(data, q("AppSelect"), q("DATASET, FIELDNAME"));
}

// --- title-click sorting ------------------------------------------------------------------------

TEST_F(ServicesTest, TitleClicksSortAscendingThenDescending)
{
    for (const char *statement :
         {"insert into BM (ID, MC, ZT) values (11, 'b', 0)", "insert into BM (ID, MC, ZT) values (12, 'c', 0)",
          "insert into BM (ID, MC, ZT) values (13, 'a', 0)"})
        run(cn(), q(statement));
    ASSERT_FALSE(HasFatalFailure());
    ClientDataSet &bm = data.Tmpf();
    // Packets of two: the click must bring the third row before it sorts.
    bm.setPacketRecords(2);
    // Two-row packets leave the third row unfetched, as endOfData being false confirms below.
    ASSERT_TRUE(reloadDataSet(bm, q("select * from BM where ID > 10 order by ID")));
    ASSERT_FALSE(bm.endOfData());
    auto column = [&bm](const char *field) {
        QStringList values;
        for (int row = 0; row < bm.recordCount(); ++row)
            values << bm.valueAt(row, bm.fieldIndex(q(field))).toString();
        return values.join(QLatin1Char(','));
    };

    // The first click sorts ascending by MC, so all three rows must be present even though only
    // two were fetched.
    EXPECT_EQ(sortByTitleClick(bm, q("MC")), SortMark::Ascending);
    EXPECT_EQ(column("MC"), q("a,b,c"));
    EXPECT_EQ(sortByTitleClick(bm, q("MC")), SortMark::Descending);
    // The descending sort uses an index named after the field with an i in front.
    EXPECT_TRUE(bm.hasIndex(q("iMC")));
    EXPECT_EQ(bm.indexName(), q("iMC"));
    EXPECT_EQ(column("MC"), q("c,b,a"));
    EXPECT_EQ(sortByTitleClick(bm, q("MC")), SortMark::Ascending);
    EXPECT_EQ(column("MC"), q("a,b,c"));
    // While sorted ascending by one column, a click on another sorts descending by that one.
    EXPECT_EQ(sortByTitleClick(bm, q("ID")), SortMark::Descending);
    EXPECT_EQ(column("ID"), q("13,12,11"));
    EXPECT_EQ(sortByTitleClick(bm, q("ID")), SortMark::Ascending);
    EXPECT_EQ(column("ID"), q("11,12,13"));
}

}  // namespace
