#include "client/data/client_dataset.h"

#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QStringList>

using namespace zq::client;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// The rows makeNumbers() adds, with N = ID - 1000.
const QString kNumbers = QStringLiteral("select ID - 1000 as N, ID, MC from BM where ID > 1000 order by ID");

class ClientDataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        connection = fx.connectLoggedIn();
        ASSERT_TRUE(connection);
    }

    // `count` departments numbered 1..count (as "N"), "n1".."n<count>", beside the template's.
    void makeNumbers(int count)
    {
        for (int i = 1; i <= count; ++i) {
            auto reply = connection->execute(q("pTmp"), q("insert into BM (ID, MC, ZT) values (:id, :mc, 0)"),
                                             {{q("id"), kBase + i}, {q("mc"), q("n%1").arg(i)}});
            ASSERT_TRUE(reply.ok) << reply.error.toStdString();
        }
    }
    static constexpr int kBase = 1000;

    qint64 scalar(const QString &statement, const QVariantMap &params = {})
    {
        auto reply = connection->fetch(q("pTmp"), statement, params);
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        if (!reply.ok || reply.packet.rows.isEmpty())
            return -1;
        return reply.packet.rows.first().first().toLongLong();
    }

    zq::test::ServerFixture fx{{.demoData = true}};
    std::unique_ptr<zq::ClientConnection> connection;
};

// --- opening, packets, navigation ---------------------------------------------------------------

TEST_F(ClientDataSetTest, OpensWithFieldsOfThePacketAndCalculatedFieldsAfterThem)
{
    ClientDataSet houses(q("CY_House"), connection.get(), q("pCY_House"));
    houses.addCalculatedField(q("cName"), q("Text"), 20);
    int afterOpen = 0;
    int afterScroll = 0;
    houses.events().afterOpen = [&](ClientDataSet &) { ++afterOpen; };
    houses.events().afterScroll = [&](ClientDataSet &) { ++afterScroll; };
    houses.open();

    EXPECT_TRUE(houses.isActive());
    EXPECT_EQ(houses.state(), DataSetState::Browse);
    EXPECT_EQ(houses.recordCount(), 3);
    EXPECT_EQ(houses.recNo(), 0);
    EXPECT_EQ(afterOpen, 1);
    EXPECT_EQ(afterScroll, 1);

    const QVector<zq::FieldDescription> packet = houses.packetFields();
    ASSERT_EQ(houses.fieldCount(), packet.size() + 1);
    for (int i = 0; i < packet.size(); ++i) {
        EXPECT_EQ(houses.field(i).name, packet.at(i).name);
        EXPECT_EQ(houses.field(i).kind, FieldKind::Data);
    }
    const Field &calculated = houses.field(houses.fieldCount() - 1);
    EXPECT_EQ(calculated.name, q("cName"));
    EXPECT_EQ(calculated.kind, FieldKind::Calculated);
    EXPECT_TRUE(calculated.readOnly);
    EXPECT_TRUE(houses.fieldByName(q("id")).key);
    EXPECT_EQ(houses.fieldIndex(q("mc")), houses.fieldIndex(q("MC")));
    EXPECT_EQ(houses.fieldIndex(q("nothing")), -1);
    EXPECT_THROW(houses.fieldByName(q("nothing")), DataError);
}

TEST_F(ClientDataSetTest, ReadsFurtherPacketsOnlyWhenNavigationNeedsThem)
{
    makeNumbers(120);
    ClientDataSet numbers(q("Numbers"), connection.get(), q("pTmp"));
    numbers.setCommandText(kNumbers);
    std::vector<DataSetChange> changes;
    numbers.addObserver([&](const DataSetChange &change) { changes.push_back(change); });
    numbers.open();
    EXPECT_EQ(numbers.recordCount(), 50);
    EXPECT_FALSE(numbers.endOfData());

    numbers.moveTo(49);
    EXPECT_EQ(numbers.recordCount(), 50);
    changes.clear();
    numbers.next();   // past the last fetched row: the next packet comes
    EXPECT_EQ(numbers.recordCount(), 100);
    EXPECT_EQ(numbers.recNo(), 50);
    EXPECT_EQ(numbers.asInteger(q("N")), 51);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front().kind, DataSetChange::RowsAppended);
    EXPECT_EQ(changes.front().first, 50);
    EXPECT_EQ(changes.front().last, 99);

    EXPECT_TRUE(numbers.fetchMore());
    EXPECT_EQ(numbers.recordCount(), 120);
    EXPECT_TRUE(numbers.endOfData());
    EXPECT_FALSE(numbers.fetchMore());

    numbers.last();
    EXPECT_TRUE(numbers.eof());
    EXPECT_EQ(numbers.asInteger(q("N")), 120);
    numbers.next();
    EXPECT_TRUE(numbers.eof());
    EXPECT_EQ(numbers.recNo(), 119);
}

TEST_F(ClientDataSetTest, PacketSizes)
{
    makeNumbers(120);
    struct Case {
        int packetRecords;
        int afterOpen;
    };
    for (const Case &c : {Case{-1, 120}, Case{7, 7}, Case{1, 1}, Case{50, 50}}) {
        ClientDataSet numbers(q("Numbers"), connection.get(), q("pTmp"));
        numbers.setCommandText(kNumbers);
        numbers.setPacketRecords(c.packetRecords);
        numbers.open();
        EXPECT_EQ(numbers.recordCount(), c.afterOpen) << c.packetRecords;
        EXPECT_EQ(numbers.endOfData(), c.afterOpen == 120) << c.packetRecords;
        numbers.fetchAll();
        EXPECT_EQ(numbers.recordCount(), 120) << c.packetRecords;
        // every row exactly once, in order
        for (int row = 0; row < 120; ++row)
            ASSERT_EQ(numbers.valueAt(row, 0).toLongLong(), row + 1) << c.packetRecords;
    }
}

TEST_F(ClientDataSetTest, WalksAllRowsWithFirstNextEof)
{
    makeNumbers(23);
    ClientDataSet numbers(q("Numbers"), connection.get(), q("pTmp"));
    numbers.setCommandText(kNumbers);
    numbers.setPacketRecords(5);
    numbers.open();
    QStringList seen;
    for (numbers.first(); !numbers.eof(); numbers.next())
        seen.append(numbers.asString(q("MC")));
    ASSERT_EQ(seen.size(), 23);
    EXPECT_EQ(seen.first(), q("n1"));
    EXPECT_EQ(seen.last(), q("n23"));

    numbers.first();
    EXPECT_TRUE(numbers.bof());
    numbers.prior();
    EXPECT_TRUE(numbers.bof());
    EXPECT_EQ(numbers.recNo(), 0);
    EXPECT_TRUE(numbers.locate(q("mc"), q("N17")));   // text without regard to case
    EXPECT_EQ(numbers.asInteger(q("N")), 17);
    EXPECT_TRUE(numbers.locate(q("N"), q("3")));
    EXPECT_EQ(numbers.recNo(), 2);
    EXPECT_FALSE(numbers.locate(q("N"), 999));
    EXPECT_EQ(numbers.recNo(), 2);
    EXPECT_THROW(numbers.moveTo(23), DataError);
}

TEST_F(ClientDataSetTest, BindsNamedAndPositionalParameters)
{
    ClientDataSet tables(q("CY_HouseTable"), connection.get(), q("pTmp"));
    tables.setCommandText(q("select * from CY_HouseTable where HouseID = :house order by ID"));
    tables.setParam(q("house"), 1);
    tables.open();
    const int inFirstRoom = tables.recordCount();
    EXPECT_GT(inFirstRoom, 0);
    EXPECT_LT(inFirstRoom, 24);
    tables.first();
    while (!tables.eof()) {
        EXPECT_EQ(tables.asInteger(q("HouseID")), 1);
        tables.next();
    }
    tables.close();

    tables.clearParams();
    tables.setCommandText(q("select * from CY_HouseTable where HouseID = ? or HouseID = ?"));
    tables.setPositionalParams({1, 2});
    tables.open();
    EXPECT_GT(tables.recordCount(), inFirstRoom);
}

TEST_F(ClientDataSetTest, ValuesArriveInTheirWireForms)
{
    ASSERT_TRUE(connection->execute(q("pTmp"), q("insert into CY_KDZB (DJBH, RQ, ZK, BKSL, BZ) "
                                                 "values ('A1', '2005-03-07 12:30:00', 2.5, 4, 'x')")).ok);
    ASSERT_TRUE(connection->execute(q("pTmp"), q("insert into CY_KDZB (DJBH) values ('A2')")).ok);
    ClientDataSet bills(q("CY_KDZB"), connection.get(), q("pCY_KDZB"));
    bills.open();
    ASSERT_TRUE(bills.locate(q("DJBH"), q("a1")));
    EXPECT_EQ(bills.fieldByName(q("RQ")).type, q("DateTime"));
    EXPECT_TRUE(bills.fieldByName(q("ZK")).isNumeric());
    EXPECT_EQ(bills.value(q("BKSL")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(bills.value(q("ZK")).toDouble(), 2.5);
    EXPECT_EQ(bills.value(q("BZ")).toString(), q("x"));
    EXPECT_EQ(bills.value(q("RQ")).toString(), q("2005-03-07 12:30:00"));
    EXPECT_EQ(bills.asString(q("RQ")), q("2005-03-07 12:30:00"));
    ASSERT_TRUE(bills.locate(q("DJBH"), q("A2")));
    EXPECT_TRUE(bills.isNull(q("ZK")));
    EXPECT_EQ(bills.asString(q("BZ")), QString());
    EXPECT_EQ(bills.asFloat(q("ZK")), 0.0);
    EXPECT_EQ(bills.asInteger(q("BKSL")), 0);

    ClientDataSet departments(q("Bm"), connection.get(), q("pTmp"));
    departments.setCommandText(q("select * from BM where ID = 1"));
    departments.open();
    EXPECT_TRUE(departments.fieldByName(q("ZT")).isBoolean());
    EXPECT_EQ(departments.value(q("ZT")).toLongLong(), 0);
    EXPECT_EQ(departments.asString(q("ZT")), q("False"));
}

TEST_F(ClientDataSetTest, CloseDropsRowsAndTheServerCursor)
{
    makeNumbers(60);
    ClientDataSet numbers(q("Numbers"), connection.get(), q("pTmp"));
    numbers.setCommandText(kNumbers);
    int beforeClose = 0;
    int afterClose = 0;
    numbers.events().beforeClose = [&](ClientDataSet &) { ++beforeClose; };
    numbers.events().afterClose = [&](ClientDataSet &) { ++afterClose; };
    numbers.open();
    ASSERT_FALSE(numbers.endOfData());
    numbers.close();
    EXPECT_FALSE(numbers.isActive());
    EXPECT_EQ(numbers.state(), DataSetState::Inactive);
    EXPECT_EQ(numbers.recordCount(), 0);
    EXPECT_EQ(beforeClose, 1);
    EXPECT_EQ(afterClose, 1);
    // Opening again starts from the first row.
    numbers.open();
    EXPECT_EQ(numbers.recordCount(), 50);
    EXPECT_EQ(numbers.asInteger(q("N")), 1);
}

TEST_F(ClientDataSetTest, FailedRequestsThrowTheServersMessage)
{
    ClientDataSet bad(q("Bad"), connection.get(), q("pTmp"));
    bad.setCommandText(q("select * from NoSuchTable"));
    try {
        bad.open();
        FAIL() << "open of a bad statement succeeded";
    } catch (const DataError &error) {
        EXPECT_FALSE(error.message().isEmpty());
        EXPECT_EQ(QString::fromUtf8(error.what()), error.message());
    }
    EXPECT_FALSE(bad.isActive());
    EXPECT_EQ(bad.state(), DataSetState::Inactive);
    EXPECT_EQ(bad.fieldCount(), 0);

    ClientDataSet noProvider(q("X"), connection.get(), q("pNoSuchProvider"));
    EXPECT_THROW(noProvider.open(), DataError);
    EXPECT_FALSE(noProvider.isActive());

    ClientDataSet unconnected(q("Y"), nullptr, q("pTmp"));
    EXPECT_THROW(unconnected.open(), DataError);
    EXPECT_FALSE(unconnected.isActive());
}

TEST_F(ClientDataSetTest, ExecuteReturnsRowsAffectedAndStaysClosed)
{
    makeNumbers(10);
    ClientDataSet tmp(q("Tmp"), connection.get(), q("pTmp"));
    tmp.setCommandText(q("update BM set MC = 'x' where ID > 1000 and ID <= :last"));
    tmp.setParam(q("last"), kBase + 4);
    EXPECT_EQ(tmp.execute(), 4);
    EXPECT_FALSE(tmp.isActive());
    EXPECT_EQ(scalar(q("select count(*) from BM where MC = 'x'")), 4);

    tmp.setCommandText(q("update NoSuchTable set MC = 1"));
    EXPECT_THROW(tmp.execute(), DataError);
}

}  // namespace
