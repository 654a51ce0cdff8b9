/*
 * Drives TData, the client data module, against a ServerFixture test server. It covers the
 * catalogue of named datasets, the connection and remote methods, login and passwords, the field
 * rules of the catering datasets, the reconciler for refused updates, the scratch dataset pool and
 * the messages sink. DataModuleTest starts a server with demo data and logs in as SYS on account
 * "001" in SetUp, so each TEST_F begins with a connected, logged-in module. Rows are prepared
 * directly through cn() with zq::test::run, past the dataset under test. Tests written with plain
 * TEST build their own module and, where needed, their own server.
 */
#include "client/data/data_module.h"

#include "client/data/client_dataset.h"
#include "client/data/formats.h"
#include "client/data/messages.h"
#include "common/client_connection.h"
#include "tests/clientdata/data_module_support.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace zq::client;

namespace {

// Shorthand that turns UTF-8 literals, the Chinese ones included, into QString.
QString q(const char *text) { return QString::fromUtf8(text); }

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        ASSERT_NO_THROW(zq::test::logIn(data, fx));
        // A failed ASSERT inside logIn returns only from logIn. This check makes SetUp stop as
        // well, so gtest skips the test body.
        ASSERT_FALSE(HasFatalFailure());
    }

    // Linear scan that returns the first row whose field equals value, or -1. The Bm and VIP
    // callers call fetchAll first so that rows past the first packet are searched too.
    int rowWhere(ClientDataSet &dataSet, const QString &field, const QVariant &value)
    {
        for (int row = 0; row < dataSet.recordCount(); ++row) {
            if (dataSet.valueAt(row, dataSet.fieldIndex(field)) == value)
                return row;
        }
        return -1;
    }

    // Declared before data, so the server is built first and is destroyed after the module.
    zq::test::ServerFixture fx{{.demoData = true}};
    TData data;
};

// --- the catalogue of datasets ------------------------------------------------------------------

TEST(DataModuleCatalogue, DatasetsAreBoundToTheirProvidersWithTheirPacketSizesAndTheNumberFormat)
{
    // A module that is never connected already carries the whole catalogue. The rows below "made
    // on first use" come into being through this dataSet() lookup by name.
    TData data;
    const struct {
        const char *name;
        const char *provider;
        int packetRecords;
    } cases[] = {
        {"Tmp", "pTmp", -1},
        {"Tmpf", "pTmpf", 50},
        {"Tmpl", "pTmpl", 50},
        {"cdsPub", "pPub", 50},
        {"cdsQryPub", "pQryPub", 50},
        {"cdsLookUp", "pTmp", 50},
        {"AccountTemp", "pAccountTemp", -1},
        {"AppUser", "pAppUser", 50},
        {"CY_HouseTable", "pCY_HouseTable", 2000},  // the board in one read
        {"CY_KD", "pCY_KD", 50},
        {"HpHelp", "pHp", 50},
        {"Hphsff", "pHphsff", 50},
        {"HPHSFS", "pHPHSFS", 50},
        {"Bm", "pBm", 50},
        {"Ck", "pCk", 50},
        // made on first use
        {"AppMenu", "pAppMenu", -1},
        {"Hpkc", "pHpkc", 5},
        {"Hpsj", "pHpsj", 5},
        {"Cgshzb", "pCgshzb", 50},
        {"GysHelp", "pGys", 50},
        {"KhHelp", "pKh", 50},
        {"SrzclbHelp", "pSrzclb", 50},
        {"XsSkgc", "pTmp", 50},
        {"CgFkgc", "pTmp", 50},
        {"XsThgc", "pTmp", 50},
        {"QtkcbdHpHelp", "pTmp", 50},
        {"QProducts", "pPub", 50},
        {"cdsSingletem", "pProject", 50},
        {"ClientDataSet2", "pWy_Project", 50},
        {"Crm_DataSet", "pCrm_LinkMan", 50},
        {"RS_ZJ", "pRS_ZJ", 50},
    };
    // Whatever its group, every dataset shares the "#,0.##" number format, uses cn() as its
    // connection and starts closed.
    for (const auto &c : cases) {
        ClientDataSet &dataSet = data.dataSet(q(c.name));
        EXPECT_EQ(dataSet.name(), q(c.name));
        EXPECT_EQ(dataSet.providerName(), q(c.provider)) << c.name;
        EXPECT_EQ(dataSet.packetRecords(), c.packetRecords) << c.name;
        EXPECT_EQ(dataSet.numericDisplayFormat(), q("#,0.##")) << c.name;
        EXPECT_EQ(dataSet.connection(), &data.cn()) << c.name;
        EXPECT_FALSE(dataSet.isActive()) << c.name;
    }
    // One dataset per name, whatever the case the caller writes it in.
    EXPECT_EQ(&data.dataSet(q("cy_kd")), &data.CY_KD());
    EXPECT_EQ(&data.dataSet(q("TMP")), &data.Tmp());
    EXPECT_EQ(&data.dataSet(q("Hpkc")), &data.dataSet(q("HPKC")));
    EXPECT_EQ(data.AppUser().commandText(), q("select * from AppUser"));
    // These are the defaults before any setHost or setPort call.
    EXPECT_FALSE(data.connected());
    EXPECT_EQ(data.host(), q("127.0.0.1"));
    EXPECT_EQ(data.port(), 211);
}

// --- the connection and the server's methods ----------------------------------------------------

TEST_F(DataModuleTest, MethodsAnswerWithTheirValuesAndFailuresCarryTheServersMessage)
{
    EXPECT_TRUE(data.connected());
    EXPECT_TRUE(QRegularExpression(q("^\\d{4}-\\d{2}-\\d{2}$")).match(data.GetServerDate()).hasMatch());
    EXPECT_TRUE(QRegularExpression(q("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"))
                    .match(data.GetServerDateTime())
                    .hasMatch());
    // 0 is the success code of GetAccounts and ConnectAct. -1 marks an account number that cannot
    // be connected.
    EXPECT_EQ(data.GetAccounts(), 0);
    EXPECT_EQ(data.ConnectAct(QString(), q("001")), 0);  // the same set again: nothing changes
    EXPECT_EQ(data.ConnectAct(QString(), q("..")), -1);
    EXPECT_TRUE(data.GetTableNames().contains(q("CY_KD")));

    // try/catch is used instead of EXPECT_THROW so the server's message on the DataError can be
    // checked.
    try {
        data.call(q("NoSuchMethod"));
        FAIL() << "an unknown method must raise";
    } catch (const DataError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    // A dataset name the server does not know raises. An empty filter on a known one is accepted.
    EXPECT_THROW(data.SetFilter(q("NoSuchDataset"), q("ID=1")), DataError);
    EXPECT_NO_THROW(data.SetFilter(q("CY_House"), QString()));
}

TEST_F(DataModuleTest, LoginAndPasswords)
{
    // The user code matches without regard to case: "sys" logs in and comes back as "SYS".
    const LoginResult sys = data.Login(q("sys"), QString());
    ASSERT_TRUE(sys.ok());
    EXPECT_EQ(sys.userCode, q("SYS"));
    EXPECT_GT(sys.userId, 0);
    EXPECT_FALSE(sys.userName.isEmpty());

    // An unknown code and a wrong password are reported as distinct outcomes.
    EXPECT_EQ(data.Login(q("nobody"), QString()).outcome, LoginResult::Outcome::UnknownCode);
    ASSERT_TRUE(data.Login(q("SYS"), QString()).ok());
    // ChangePassword needs the current password. An empty old password matches SYS's empty one,
    // and a wrong old password returns false rather than raising.
    EXPECT_TRUE(data.ChangePassword(QString(), q("s3cret")));
    EXPECT_FALSE(data.ChangePassword(q("wrong"), q("x")));
    const LoginResult wrong = data.Login(q("SYS"), QString());
    EXPECT_EQ(wrong.outcome, LoginResult::Outcome::WrongPassword);
    EXPECT_FALSE(wrong.ok());
    ASSERT_TRUE(data.Login(q("SYS"), q("s3cret")).ok());
    // SetPassword works by user id without the old password and restores the empty password. An
    // unknown id raises.
    data.SetPassword(sys.userId, QString());
    EXPECT_TRUE(data.Login(q("SYS"), QString()).ok());
    EXPECT_THROW(data.SetPassword(987654, q("x")), DataError);
}

TEST_F(DataModuleTest, TheSecondConnectionOpensOnlyWhenAskedAndDisconnectClosesBoth)
{
    EXPECT_FALSE(data.CnBb().isOpen());
    // Only connectBb opens CnBb. disconnect then closes both connections, after which remote calls
    // and dataset opens raise DataError.
    data.connectBb();
    EXPECT_TRUE(data.CnBb().isOpen());
    data.disconnect();
    EXPECT_FALSE(data.connected());
    EXPECT_FALSE(data.CnBb().isOpen());
    EXPECT_THROW(data.GetServerDate(), DataError);
    EXPECT_THROW(data.Tmp().open(), DataError);
}

TEST(DataModuleConnect, AnAddressNobodyServesOrCannotBeReadRaises)
{
    zq::test::ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
    const quint16 port = fx.port();
    // Stopping the fixture after reading its port leaves an address where nothing listens.
    fx.stop();
    TData data;
    data.setHost(QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_THROW(data.connect(2000), DataError);
    EXPECT_FALSE(data.connected());
    // 99999 lies outside the 16-bit port range, so the address cannot be read. An empty host
    // raises as well.
    data.setHost(q("127.0.0.1:99999"));
    EXPECT_THROW(data.connect(2000), DataError);
    data.setHost(QString());
    EXPECT_THROW(data.connect(2000), DataError);
}

TEST(DataModuleConnect, AHostWithoutPortUsesThePortSetting)
{
    zq::test::ServerFixture fx;
    ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
    TData data;
    data.setHost(q("127.0.0.1"));
    // A host without ":port" takes the port from setPort.
    data.setPort(fx.port());
    ASSERT_NO_THROW(data.connect());
    EXPECT_TRUE(data.connected());
    EXPECT_EQ(data.GetAccounts(), 0);
}

TEST(DataModuleConnect, ModulesInOneProcessKeepTheirOwnSessions)
{
    zq::test::ServerFixture fx({.demoData = true});
    ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
    TData cashier;
    TData waiter;
    ASSERT_NO_THROW(zq::test::logIn(cashier, fx));
    // The waiter connects and picks the account but never calls Login. Its open is refused with
    // the server's text, while the cashier's login leaves the cashier's own dataset open: sessions
    // belong to each module.
    waiter.setHost(zq::test::serverAddress(fx));
    waiter.connect();
    ASSERT_EQ(waiter.ConnectAct(QString(), q("001")), 0);

    cashier.Tmp().setCommandText(q("select * from CY_House"));
    EXPECT_NO_THROW(cashier.Tmp().open());
    waiter.Tmp().setCommandText(q("select * from CY_House"));
    try {
        waiter.Tmp().open();
        FAIL() << "a module that has not logged in must be refused";
    } catch (const DataError &e) {
        EXPECT_EQ(e.message(), q("请先登录"));
    }
    EXPECT_TRUE(cashier.Tmp().isActive());
    EXPECT_FALSE(waiter.Tmp().isActive());
}

// --- the rules of the catering datasets ---------------------------------------------------------

TEST_F(DataModuleTest, BillLinesComputeTheirAmountAndStartWithoutDiscount)
{
    // Three lines of bill T1 with NSL set to 1, to 0 and to Null.
    zq::test::run(data.cn(), q("insert into CY_KD (DJBH, HH, HPID, SL, DJ, NSL) values ('T1', 1, 1, 2, 12.5, 1)"));
    zq::test::run(data.cn(), q("insert into CY_KD (DJBH, HH, HPID, SL, DJ, NSL) values ('T1', 2, 2, 3, 16, 0)"));
    zq::test::run(data.cn(), q("insert into CY_KD (DJBH, HH, HPID, SL, DJ, NSL) values ('T1', 3, 3, 4, 5, Null)"));
    ASSERT_FALSE(HasFatalFailure());

    ClientDataSet &kd = data.CY_KD();
    kd.setCommandText(q("select M.*, H.BH as aBH, H.PM as aPM, H.DW as aDW, H.GG as aGG, JJJ from CY_KD M, HP H "
                        "where M.HPID = H.ID and M.DJBH = :no order by M.HH"));
    kd.setParam(q("no"), q("T1"));
    kd.open();
    ASSERT_EQ(kd.recordCount(), 3);
    const Field &amount = kd.fieldByName(q("cJE"));
    EXPECT_EQ(amount.kind, FieldKind::Calculated);
    EXPECT_EQ(amount.type, q("Float"));
    const int cJE = kd.fieldIndex(q("cJE"));
    // The results fit SL × DJ with NSL as an on/off switch. 2 × 12.5 = 25 for NSL 1, and both NSL
    // 0 and a Null NSL give 0.
    EXPECT_DOUBLE_EQ(kd.valueAt(0, cJE).toDouble(), 25.0);
    EXPECT_DOUBLE_EQ(kd.valueAt(1, cJE).toDouble(), 0.0);  // a gift: NSL 0
    EXPECT_DOUBLE_EQ(kd.valueAt(2, cJE).toDouble(), 0.0);  // no NSL counts as 0

    // A new line starts with NSL 1 and a null DJ. cJE is recomputed on each setValue without a
    // post: 2 × 8.5 = 17, then 0 once NSL is 0. cancel discards the appended row.
    kd.append();
    EXPECT_EQ(kd.value(q("NSL")).toDouble(), 1.0);
    EXPECT_TRUE(kd.isNull(q("DJ")));
    kd.setValue(q("DJ"), 8.5);
    kd.setValue(q("SL"), 2);
    EXPECT_DOUBLE_EQ(kd.value(q("cJE")).toDouble(), 17.0);
    kd.setValue(q("NSL"), 0);
    EXPECT_DOUBLE_EQ(kd.value(q("cJE")).toDouble(), 0.0);
    kd.cancel();
}

TEST_F(DataModuleTest, NumbersShowWithThousandsSeparatorsAndNoTrailingZeros)
{
    zq::test::run(data.cn(), q("insert into BM (ID, MC, ZT) values (1234, '前厅', 0)"));
    zq::test::run(
        data.cn(),
        q("insert into VIP (ID, VIPName, iCardMoney, iDiscount, iBPile) values (1234, '张三', 2.5, 3, 1234567.891)"));
    ASSERT_FALSE(HasFatalFailure());

    ClientDataSet &bm = data.Bm();
    bm.open();
    bm.fetchAll();
    const int department = rowWhere(bm, q("ID"), qint64(1234));
    ASSERT_GE(department, 0);
    // The display text groups thousands, while the edit text of the same value has no grouping.
    EXPECT_EQ(bm.displayText(department, bm.fieldIndex(q("ID"))), q("1,234"));
    EXPECT_EQ(bm.editText(department, bm.fieldIndex(q("ID"))), q("1234"));

    ClientDataSet &vip = data.VIP();
    vip.open();
    vip.fetchAll();
    const int member = rowWhere(vip, q("ID"), qint64(1234));
    ASSERT_GE(member, 0);
    EXPECT_EQ(vip.displayText(member, vip.fieldIndex(q("iCardMoney"))), q("2.5"));
    EXPECT_EQ(vip.displayText(member, vip.fieldIndex(q("iDiscount"))), q("3"));
    // 1234567.891 displays grouped at two decimals and edits ungrouped at two decimals. A discount
    // of 3 shows no point at all.
    EXPECT_EQ(vip.displayText(member, vip.fieldIndex(q("iBPile"))), q("1,234,567.89"));
    EXPECT_EQ(vip.editText(member, vip.fieldIndex(q("iBPile"))), q("1234567.89"));
}

TEST_F(DataModuleTest, ItemPropertiesShowTheirNames)
{
    // LB 7 falls outside the names and LB is Null here, so both rows must show empty text.
    zq::test::run(data.cn(), q("insert into HPHSFF (ID, MC, LB) values (6, '未知', 7)"));
    zq::test::run(data.cn(), q("insert into HPHSFF (ID, MC, LB) values (7, '空', Null)"));
    ASSERT_FALSE(HasFatalFailure());
    const char *names[] = {"库存商品", "服务/劳务", "其它收入", "其它支出", "折扣"};

    ClientDataSet &kinds = data.Hphsff();
    kinds.setCommandText(q("select * from HPHSFF order by ID"));
    kinds.open();
    ASSERT_EQ(kinds.recordCount(), 7);
    const int lb = kinds.fieldIndex(q("LB"));
    // The five demo rows, ordered by ID, show the five names in turn.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(kinds.displayText(row, lb), q(names[row])) << row;
    EXPECT_EQ(kinds.displayText(5, lb), QString());
    EXPECT_EQ(kinds.displayText(6, lb), QString());
    EXPECT_EQ(kinds.displayText(0, kinds.fieldIndex(q("MC"))), q("库存商品"));  // other fields as they are

    // HPSXID shows a property name from the same list. 4 gives the fourth name and 9 gives empty
    // text.
    zq::test::run(data.cn(), q("update HP set HPSXID = 4 where ID = 2"));
    zq::test::run(data.cn(), q("update HP set HPSXID = 9 where ID = 3"));
    ASSERT_FALSE(HasFatalFailure());
    ClientDataSet &items = data.HpHelp();
    items.open();
    // cHPLBMC is a separate calculated Text field of size 16. It is checked only for its shape
    // here.
    const Field &typeName = items.fieldByName(q("cHPLBMC"));
    EXPECT_EQ(typeName.kind, FieldKind::Calculated);
    EXPECT_EQ(typeName.type, q("Text"));
    EXPECT_EQ(typeName.size, 16);
    const int property = items.fieldIndex(q("HPSXID"));
    const struct {
        qint64 id;
        const char *text;
    } expected[] = {{1, "库存商品"}, {2, "其它支出"}, {3, ""}};
    for (const auto &e : expected) {
        const int row = rowWhere(items, q("ID"), e.id);
        ASSERT_GE(row, 0) << e.id;
        EXPECT_EQ(items.displayText(row, property), q(e.text)) << e.id;
    }
}

// Records the dataset name, message and row kind of every call, and answers each one with the
// fixed action in answer, which is Cancel unless changed.
class RecordingReconciler : public Reconciler {
public:
    ReconcileAction reconcile(ClientDataSet &dataSet, ReconcileError &error) override
    {
        dataSets << dataSet.name();
        messages << error.message;
        kinds << error.kind;
        return answer;
    }
    ReconcileAction answer = ReconcileAction::Cancel;
    QStringList dataSets;
    QStringList messages;
    QVector<RowStatus> kinds;
};

TEST_F(DataModuleTest, RefusedRowsOfTheFrontDeskDatasetsGoToTheReconciler)
{
    // A table row removed by another workstation after this one read it.
    auto conflictOnFirstTable = [this](ClientDataSet &tables) {
        // Clears the command text before reopening, then edits and posts the first row locally.
        // The delete on the server afterwards makes applyUpdates find the row gone.
        tables.close();
        tables.setCommandText(QString());
        tables.open();
        const QVariant id = tables.value(q("ID"));
        tables.edit();
        tables.setValue(q("Status"), q("占用"));
        tables.post();
        zq::test::run(data.cn(), q("delete from CY_HouseTable where ID = :id"), {{q("id"), id}});
        return id;
    };

    // No reconciler: the row stays in the change log.
    ClientDataSet &tables = data.CY_HouseTable();
    conflictOnFirstTable(tables);
    // With no reconciler set, the failure is counted and the change stays in the log.
    EXPECT_EQ(tables.applyUpdates(0), 1);
    EXPECT_EQ(tables.changeCount(), 1);

    RecordingReconciler reconciler;
    data.setReconciler(&reconciler);
    EXPECT_EQ(data.reconciler(), &reconciler);
    // Drops the stale change from the first round, so only the new conflict is applied.
    tables.cancelUpdates();
    conflictOnFirstTable(tables);
    EXPECT_EQ(tables.applyUpdates(0), 1);
    // Exactly one call, for CY_HouseTable, with the Modified kind and a non-empty server message.
    ASSERT_EQ(reconciler.dataSets, QStringList{q("CY_HouseTable")});
    EXPECT_EQ(reconciler.kinds.first(), RowStatus::Modified);
    EXPECT_FALSE(reconciler.messages.first().isEmpty());
    EXPECT_EQ(tables.changeCount(), 0);  // the reconciler cancelled it

    // A dataset without the handler keeps its failed rows to itself.
    zq::test::run(data.cn(), q("insert into BM (ID, MC, ZT) values (500, '前厅', 0)"));
    ClientDataSet &departments = data.Bm();
    departments.setCommandText(q("SELECT A.MC AS ParentName, B.* FROM BM AS B LEFT JOIN BM AS A ON B.ParentCode=A.ID "
                                 "where B.ID = 500"));
    departments.open();
    departments.edit();
    departments.setValue(q("MC"), q("后厨"));
    departments.post();
    zq::test::run(data.cn(), q("delete from BM where ID = 500"));
    // Bm is not wired to the reconciler. The same kind of conflict leaves the reconciler at its
    // single earlier call and keeps the change.
    EXPECT_EQ(departments.applyUpdates(0), 1);
    EXPECT_EQ(reconciler.dataSets.size(), 1);
    EXPECT_EQ(departments.changeCount(), 1);
}

TEST_F(DataModuleTest, ScratchPoolLendsEachDatasetToOneBorrowerAtATime)
{
    // The pool starts empty. A borrow takes a dataset that is not lent out, or makes a new TMP<n>
    // when every one is lent.
    EXPECT_EQ(data.scratchPoolSize(), 0);
    ScratchLease first = data.borrowScratch();
    EXPECT_EQ(first->name(), q("TMP0"));
    EXPECT_EQ(first->providerName(), q("pTmp"));
    EXPECT_EQ(first->packetRecords(), -1);
    EXPECT_EQ(first->numericDisplayFormat(), q("#,0.##"));

    // Prepared but not opened, as a service leaves it between setting the statement and opening:
    // a nested borrower must not get it, with its statement and parameters.
    int opened = 0;
    first->setCommandText(q("select * from CY_House where ID = :id"));
    first->setParam(q("id"), 1);
    first->events().beforeOpen = [&opened](ClientDataSet &) { ++opened; };
    {
        // The first dataset only has a statement, not an open cursor, yet it still counts as lent,
        // so the nested borrow gets a fresh TMP1.
        ScratchLease nested = data.borrowScratch();
        EXPECT_NE(&*nested, &*first);
        EXPECT_EQ(nested->name(), q("TMP1"));
        EXPECT_TRUE(nested->commandText().isEmpty());
        EXPECT_FALSE(nested->isActive());
        ScratchLease third = data.borrowScratch();
        EXPECT_EQ(third->name(), q("TMP2"));
    }
    // Both inner leases ended with the block, but the datasets they made stay in the pool.
    EXPECT_EQ(data.scratchPoolSize(), 3);
    // The nested borrows left the first dataset's statement, parameter and beforeOpen hook
    // untouched: it opens one row and fires the hook once.
    first->open();
    EXPECT_EQ(first->recordCount(), 1);
    EXPECT_EQ(opened, 1);

    // A lease moves; the dataset stays lent until the last holder ends.
    ScratchLease moved = std::move(first);
    EXPECT_EQ(moved->name(), q("TMP0"));
    EXPECT_TRUE(moved->isActive());
    // The temporary lease ends with this statement, so TMP1 goes straight back to the pool.
    EXPECT_EQ(data.borrowScratch()->name(), q("TMP1"));  // given back at once: a free one
}

TEST_F(DataModuleTest, AScratchDatasetComesBackClean)
{
    ClientDataSet *lent = nullptr;
    int opened = 0;
    {
        ScratchLease rows = data.borrowScratch();
        lent = &*rows;
        rows->setCommandText(q("select * from CY_House where ID = :id"));
        rows->setParam(q("id"), 1);
        rows->setPacketRecords(2);
        rows->setNumericDisplayFormat(q("0.0000"));
        rows->addCalculatedField(q("cTwice"), q("Float"));
        rows->events().beforeOpen = [&opened](ClientDataSet &) { ++opened; };
        rows->events().onCalcFields = [](ClientDataSet &ds) {
            ds.setCalculatedValue(q("cTwice"), ds.asFloat(q("ID")) * 2);
        };
        rows->open();
        rows->setFilter([](const RecordView &) { return false; });
        rows->setIndexFieldNames(q("MC"));
        EXPECT_EQ(opened, 1);
    }
    ScratchLease again = data.borrowScratch();
    // A pool size of 1 shows the returned dataset was reused, not replaced by a new one.
    ASSERT_EQ(&*again, lent);
    EXPECT_EQ(data.scratchPoolSize(), 1);
    // Giving the dataset back closes it and resets the statement, packet size, number format,
    // filter and index to the module's defaults.
    EXPECT_FALSE(again->isActive());
    EXPECT_TRUE(again->commandText().isEmpty());
    EXPECT_EQ(again->packetRecords(), -1);
    EXPECT_EQ(again->numericDisplayFormat(), q("#,0.##"));
    EXPECT_FALSE(again->isFiltered());
    EXPECT_TRUE(again->indexFieldNames().isEmpty());

    // The statement that named :id opens only with a parameter of its own: none was left over.
    again->setCommandText(q("select * from CY_House where ID = :id"));
    try {
        again->open();
        ADD_FAILURE() << "the last borrower's parameter was still bound";
    } catch (const DataError &error) {
        // The error is recognised by the "missing parameter" text in its message.
        EXPECT_TRUE(error.message().contains(q("missing parameter"))) << error.message().toStdString();
    }
    again->setCommandText(q("select * from CY_House"));
    again->open();
    // With no parameter needed it opens every row the direct fetch returns, and the calculated
    // field from the last borrower is gone.
    EXPECT_EQ(again->recordCount(), zq::test::rows(data.cn(), q("select * from CY_House")).size());
    EXPECT_EQ(again->fieldIndex(q("cTwice")), -1);
    EXPECT_EQ(opened, 1);  // the last borrower's events are gone
}

TEST(DataModuleMessages, BoxesGoToTheGivenMessagesObjectOrAreRecordedUnseen)
{
    TData data;
    MessageRecorder recorder;
    // Without setMessages the module uses a sink of its own. setMessages(nullptr) brings back that
    // same object.
    Messages &unseen = data.messages();
    EXPECT_NE(&unseen, static_cast<Messages *>(&recorder));
    data.setMessages(&recorder);
    data.messages().warning(q("注意"));
    ASSERT_EQ(recorder.requests().size(), 1);
    data.setMessages(nullptr);
    EXPECT_EQ(&data.messages(), &unseen);
}

}  // namespace
