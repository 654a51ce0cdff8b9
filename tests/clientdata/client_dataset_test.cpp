/*
 * Exercises ClientDataSet against a server fixture holding demo data. The areas covered are:
 * opening through a provider and reading rows packet by packet as navigation needs them;
 * parameters; conversion of values set by the user; the Browse, Edit and Insert states with their
 * events; the change log; applyUpdates and its reconcile actions; filters, indexes, observers,
 * display texts, refresh and deferred blobs. The fixture opens one logged-in connection. The
 * helpers write rows straight to the database through provider pTmp, so datasets see them on open,
 * and changeLineElsewhere uses a second connection to stand for another workstation. A typical
 * test prepares rows, opens a dataset, navigates or edits, then checks both the dataset and,
 * through scalar(), the database.
 */
#include "client/data/client_dataset.h"

#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QStringList>

using namespace zq::client;

namespace {

// Converts a UTF-8 literal to QString; field names, SQL and non-ASCII values all pass through it.
QString q(const char *text) { return QString::fromUtf8(text); }

// The rows makeNumbers() adds, with N = ID - 1000.
const QString kNumbers = QStringLiteral("select ID - 1000 as N, ID, MC from BM where ID > 1000 order by ID");

class ClientDataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // gtest skips the test body when SetUp has a fatal failure, so every test may use
        // connection.
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        connection = fx.connectLoggedIn();
        ASSERT_TRUE(connection);
    }

    // `count` departments numbered 1..count (as "N"), "n1".."n<count>", beside the template's.
    void makeNumbers(int count)
    {
        // Rows get IDs kBase + 1 upward, with name "n<i>" and ZT 0, so N runs 1..count.
        for (int i = 1; i <= count; ++i) {
            auto reply = connection->execute(q("pTmp"), q("insert into BM (ID, MC, ZT) values (:id, :mc, 0)"),
                                             {{q("id"), kBase + i}, {q("mc"), q("n%1").arg(i)}});
            // An ASSERT inside a void helper returns only from the helper; the caller keeps going
            // with fewer rows.
            ASSERT_TRUE(reply.ok) << reply.error.toStdString();
        }
    }
    static constexpr int kBase = 1000;

    // A bill line written straight to the database; returns its ID.
    qint64 addLine(const QString &bill, int item, double quantity, double price)
    {
        // NSL is fixed at 1 and CTBH at 'A01', so a line's amount is simply price × quantity.
        auto reply = connection->execute(q("pTmp"),
                                         q("insert into CY_KD (DJBH, CTBH, HPID, SL, DJ, NSL) "
                                           "values (:bill, 'A01', :item, :sl, :dj, 1)"),
                                         {{q("bill"), bill}, {q("item"), item}, {q("sl"), quantity}, {q("dj"), price}});
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        // The new line's ID is taken as the highest ID in CY_KD, which holds as long as nothing
        // else inserts in between.
        return scalar(q("select max(ID) from CY_KD"));
    }

    // What another workstation does to a line meanwhile.
    void changeLineElsewhere(qint64 id, double quantity, const QString &remark)
    {
        // A second logged-in connection makes the update come from a different session than the
        // one the dataset reads through.
        auto other = fx.connectLoggedIn();
        ASSERT_TRUE(other);
        auto reply = other->execute(q("pTmp"), q("update CY_KD set SL = :sl, S1 = :s1 where ID = :id"),
                                    {{q("sl"), quantity}, {q("s1"), remark}, {q("id"), id}});
        ASSERT_TRUE(reply.ok) << reply.error.toStdString();
        // Exactly one row must change, or the conflict the test builds on is not there.
        ASSERT_EQ(reply.rowsAffected, 1);
    }

    // Bill lines with the line amount as calculated field and NSL 1 for new lines, as the data
    // module sets them up.
    void setUpLines(ClientDataSet &lines)
    {
        // cJE is DJ × SL × NSL, recalculated by the dataset through onCalcFields, e.g. 12 × 2 × 1
        // = 24.
        lines.addCalculatedField(q("cJE"), q("Float"));
        lines.events().onCalcFields = [](ClientDataSet &ds) {
            ds.setCalculatedValue(q("cJE"), ds.asFloat(q("DJ")) * ds.asFloat(q("SL")) * ds.asFloat(q("NSL")));
        };
        // Runs for each inserted or appended row, so a new line starts with NSL 1 and its cJE is
        // not zero.
        lines.events().onNewRecord = [](ClientDataSet &ds) { ds.setValue(q("NSL"), 1); };
    }

    // Returns the first column of the first row, or -1 when the request fails or returns no rows.
    qint64 scalar(const QString &statement, const QVariantMap &params = {})
    {
        auto reply = connection->fetch(q("pTmp"), statement, params);
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        if (!reply.ok || reply.packet.rows.isEmpty())
            return -1;
        return reply.packet.rows.first().first().toLongLong();
    }

    // Demo data supplies the three houses, 24 tables and other rows the tests count on.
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
    // Opening fires afterOpen once and afterScroll once, because the cursor lands on the first
    // row.
    houses.open();

    EXPECT_TRUE(houses.isActive());
    EXPECT_EQ(houses.state(), DataSetState::Browse);
    EXPECT_EQ(houses.recordCount(), 3);
    // recNo is zero-based.
    EXPECT_EQ(houses.recNo(), 0);
    EXPECT_EQ(afterOpen, 1);
    EXPECT_EQ(afterScroll, 1);

    const QVector<zq::FieldDescription> packet = houses.packetFields();
    // Packet fields keep the order they arrive in, and calculated fields follow them.
    ASSERT_EQ(houses.fieldCount(), packet.size() + 1);
    for (int i = 0; i < packet.size(); ++i) {
        EXPECT_EQ(houses.field(i).name, packet.at(i).name);
        EXPECT_EQ(houses.field(i).kind, FieldKind::Data);
    }
    const Field &calculated = houses.field(houses.fieldCount() - 1);
    EXPECT_EQ(calculated.name, q("cName"));
    EXPECT_EQ(calculated.kind, FieldKind::Calculated);
    EXPECT_TRUE(calculated.readOnly);
    // Field lookup ignores case, and the packet marks ID as the key field.
    EXPECT_TRUE(houses.fieldByName(q("id")).key);
    EXPECT_EQ(houses.fieldIndex(q("mc")), houses.fieldIndex(q("MC")));
    EXPECT_EQ(houses.fieldIndex(q("nothing")), -1);
    // fieldIndex signals an unknown name with -1, whereas fieldByName throws UsageError.
    EXPECT_THROW(houses.fieldByName(q("nothing")), UsageError);
}

TEST_F(ClientDataSetTest, ReadsFurtherPacketsOnlyWhenNavigationNeedsThem)
{
    makeNumbers(120);
    ClientDataSet numbers(q("Numbers"), connection.get(), q("pTmp"));
    numbers.setCommandText(kNumbers);
    std::vector<DataSetChange> changes;
    numbers.addObserver([&](const DataSetChange &change) { changes.push_back(change); });
    numbers.open();
    // With the default packet size, open reads the first 50 of the 120 rows.
    EXPECT_EQ(numbers.recordCount(), 50);
    EXPECT_FALSE(numbers.endOfData());

    numbers.moveTo(49);
    EXPECT_EQ(numbers.recordCount(), 50);
    changes.clear();
    // Moving past the last fetched row fetches the next packet, and the observer is told the rows
    // were appended.
    numbers.next();  // past the last fetched row: the next packet comes
    EXPECT_EQ(numbers.recordCount(), 100);
    EXPECT_EQ(numbers.recNo(), 50);
    EXPECT_EQ(numbers.asInteger(q("N")), 51);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front().kind, DataSetChange::RowsAppended);
    EXPECT_EQ(changes.front().first, 50);
    // The appended range is inclusive, rows 50 through 99.
    EXPECT_EQ(changes.front().last, 99);

    // fetchMore returns true when it brought rows; the third packet's 20 rows complete the 120 and
    // set endOfData.
    EXPECT_TRUE(numbers.fetchMore());
    EXPECT_EQ(numbers.recordCount(), 120);
    EXPECT_TRUE(numbers.endOfData());
    // With everything read, fetchMore has nothing to add and returns false.
    EXPECT_FALSE(numbers.fetchMore());

    numbers.last();
    EXPECT_TRUE(numbers.eof());
    EXPECT_EQ(numbers.asInteger(q("N")), 120);
    // next at the last row stays put with eof set, instead of running past the end.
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
    // A packet size of -1 reads every row on open, so only that case starts with endOfData set.
    for (const Case &c : {Case{-1, 120}, Case{7, 7}, Case{1, 1}, Case{50, 50}}) {
        ClientDataSet numbers(q("Numbers"), connection.get(), q("pTmp"));
        numbers.setCommandText(kNumbers);
        numbers.setPacketRecords(c.packetRecords);
        numbers.open();
        EXPECT_EQ(numbers.recordCount(), c.afterOpen) << c.packetRecords;
        EXPECT_EQ(numbers.endOfData(), c.afterOpen == 120) << c.packetRecords;
        // fetchAll reads the remaining packets, and the loop checks that every row arrives exactly
        // once and in order across packet borders.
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
    // With five rows per packet, the walk below crosses four packet borders; first and next fetch
    // packets themselves.
    numbers.setPacketRecords(5);
    numbers.open();
    QStringList seen;
    for (numbers.first(); !numbers.eof(); numbers.next())
        seen.append(numbers.asString(q("MC")));
    ASSERT_EQ(seen.size(), 23);
    EXPECT_EQ(seen.first(), q("n1"));
    EXPECT_EQ(seen.last(), q("n23"));

    numbers.first();
    // bof is set at the first row, and prior there stays at row 0.
    EXPECT_TRUE(numbers.bof());
    numbers.prior();
    EXPECT_TRUE(numbers.bof());
    EXPECT_EQ(numbers.recNo(), 0);
    // Text matches ignore case, so "N17" finds n17.
    EXPECT_TRUE(numbers.locate(q("mc"), q("N17")));  // text without regard to case
    EXPECT_EQ(numbers.asInteger(q("N")), 17);
    // The text "3" matches the numeric field N, and the cursor moves to its row, index 2.
    EXPECT_TRUE(numbers.locate(q("N"), q("3")));
    EXPECT_EQ(numbers.recNo(), 2);
    // A failed locate leaves the cursor where it was.
    EXPECT_FALSE(numbers.locate(q("N"), 999));
    EXPECT_EQ(numbers.recNo(), 2);
    // Valid positions run 0..22, so 23 is refused with UsageError.
    EXPECT_THROW(numbers.moveTo(23), UsageError);
}

TEST_F(ClientDataSetTest, BindsNamedAndPositionalParameters)
{
    ClientDataSet tables(q("CY_HouseTable"), connection.get(), q("pTmp"));
    tables.setCommandText(q("select * from CY_HouseTable where HouseID = :house order by ID"));
    tables.setParam(q("house"), 1);
    tables.open();
    const int inFirstRoom = tables.recordCount();
    EXPECT_GT(inFirstRoom, 0);
    // The demo data spreads the 24 tables over more than one room, so room 1 holds some but not
    // all of them.
    EXPECT_LT(inFirstRoom, 24);
    tables.first();
    while (!tables.eof()) {
        EXPECT_EQ(tables.asInteger(q("HouseID")), 1);
        tables.next();
    }
    tables.close();

    // Named values are cleared before switching to ? markers, which setPositionalParams fills in
    // order.
    tables.clearParams();
    tables.setCommandText(q("select * from CY_HouseTable where HouseID = ? or HouseID = ?"));
    tables.setPositionalParams({1, 2});
    tables.open();
    EXPECT_GT(tables.recordCount(), inFirstRoom);
}

// Checks the types values arrive as from the wire: DateTime as "yyyy-MM-dd hh:mm:ss" text,
// integers as qint64 and floats as double.
TEST_F(ClientDataSetTest, ValuesArriveInTheirWireForms)
{
    ASSERT_TRUE(connection
                    ->execute(q("pTmp"),
                              q("insert into CY_KDZB (DJBH, RQ, ZK, BKSL, BZ) "
                                "values ('A1', '2005-03-07 12:30:00', 2.5, 4, 'x')"))
                    .ok);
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
    // A null field reads as true from isNull, an empty string from asString and 0 from the numeric
    // accessors.
    EXPECT_TRUE(bills.isNull(q("ZK")));
    EXPECT_EQ(bills.asString(q("BZ")), QString());
    EXPECT_EQ(bills.asFloat(q("ZK")), 0.0);
    EXPECT_EQ(bills.asInteger(q("BKSL")), 0);

    ClientDataSet departments(q("Bm"), connection.get(), q("pTmp"));
    departments.setCommandText(q("select * from BM where ID = 1"));
    departments.open();
    // A boolean field holds 0 or 1 as qint64 and displays as False or True.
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
    // Closing drops the fetched rows and fires beforeClose and afterClose once each.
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
        // A statement the server rejects raises DataError carrying the server's text, and what()
        // returns the same text.
        bad.open();
        FAIL() << "open of a bad statement succeeded";
    } catch (const DataError &error) {
        EXPECT_FALSE(error.message().isEmpty());
        EXPECT_EQ(QString::fromUtf8(error.what()), error.message());
    }
    EXPECT_FALSE(bad.isActive());
    EXPECT_EQ(bad.state(), DataSetState::Inactive);
    // A failed open leaves the dataset inactive and with no fields.
    EXPECT_EQ(bad.fieldCount(), 0);

    ClientDataSet noProvider(q("X"), connection.get(), q("pNoSuchProvider"));
    // An unknown provider is a failed request, raised as RequestError.
    EXPECT_THROW(noProvider.open(), RequestError);
    EXPECT_FALSE(noProvider.isActive());

    ClientDataSet unconnected(q("Y"), nullptr, q("pTmp"));
    // A dataset without a connection cannot open, and this is a usage error.
    EXPECT_THROW(unconnected.open(), UsageError);
    EXPECT_FALSE(unconnected.isActive());
}

TEST_F(ClientDataSetTest, ExecuteReturnsRowsAffectedAndStaysClosed)
{
    makeNumbers(10);
    ClientDataSet tmp(q("Tmp"), connection.get(), q("pTmp"));
    tmp.setCommandText(q("update BM set MC = 'x' where ID > 1000 and ID <= :last"));
    tmp.setParam(q("last"), kBase + 4);
    // execute returns the rows the statement touched: IDs 1001..1004 give 4. The dataset does not
    // open.
    EXPECT_EQ(tmp.execute(), 4);
    EXPECT_FALSE(tmp.isActive());
    EXPECT_EQ(scalar(q("select count(*) from BM where MC = 'x'")), 4);

    tmp.setCommandText(q("update NoSuchTable set MC = 1"));
    // A failing execute raises RequestError.
    EXPECT_THROW(tmp.execute(), RequestError);
}

// --- values and editing --------------------------------------------------------------------------

TEST_F(ClientDataSetTest, SetValueConvertsToTheFieldsType)
{
    ClientDataSet bills(q("CY_KDZB"), connection.get(), q("pCY_KDZB"));
    bills.open();
    // Appending gives an edit buffer whose fields start null.
    bills.append();
    struct Case {
        const char *field;
        QVariant given;
        // An invalid QVariant stands for an expected null.
        QVariant stored;  // invalid: null
        bool refused = false;
    };
    // An integer field takes " 1,234 " as 1234 after trimming and dropping group separators, but
    // refuses "2.5". A DateTime field turns a bare date into midnight and refuses 2005-02-30. A
    // text field keeps spaces and length as given.
    const Case cases[] = {
        {"BKSL", 4, qint64(4)},
        {"BKSL", 4.0, qint64(4)},
        {"BKSL", q(" 1,234 "), qint64(1234)},
        {"BKSL", true, qint64(1)},
        {"BKSL", q(""), QVariant()},
        {"BKSL", q("2.5"), {}, true},
        {"BKSL", q("abc"), {}, true},
        {"ZK", q("0.85"), 0.85},
        {"ZK", qint64(1), 1.0},
        {"ZK", q("1,000.5"), 1000.5},
        {"ZK", QVariant(), QVariant()},
        {"ZK", QDate(2005, 3, 7), {}, true},
        {"RQ", QDate(2005, 3, 7), q("2005-03-07 00:00:00")},
        {"RQ", QDateTime(QDate(2005, 3, 7), QTime(12, 30, 5)), q("2005-03-07 12:30:05")},
        {"RQ", q("2005-03-07"), q("2005-03-07 00:00:00")},
        {"RQ", q("2005-03-07 08:09:10"), q("2005-03-07 08:09:10")},
        {"RQ", q(""), QVariant()},
        {"RQ", q("07.03.2005"), {}, true},
        {"RQ", q("2005-02-30"), {}, true},
        {"RQ", 5, {}, true},
        {"BZ", q("  kept as given  "), q("  kept as given  ")},
        {"BZ", q(""), q("")},
        {"BZ", 12, q("12")},
        {"BZ", 2.5, q("2.5")},
        {"BZ", q("a text far longer than the fifty characters the column is declared with"),
         q("a text far longer than the fifty characters the column is declared with")},
    };
    for (const Case &c : cases) {
        const QString field = q(c.field);
        // Starting each case from null lets a refused value be checked by the field still being
        // null.
        bills.setValue(field, QVariant());  // start from null
        if (c.refused) {
            try {
                bills.setValue(field, c.given);
                ADD_FAILURE() << c.field << " took " << c.given.toString().toStdString();
            } catch (const DataError &error) {
                // A refused value raises DataError naming the field, so the user sees which input
                // was wrong.
                EXPECT_TRUE(error.message().contains(field)) << error.message().toStdString();
            }
            EXPECT_TRUE(bills.isNull(field)) << c.field;
            continue;
        }
        bills.setValue(field, c.given);
        const QVariant stored = bills.value(field);
        EXPECT_EQ(stored.isValid(), c.stored.isValid()) << c.field << " " << c.given.toString().toStdString();
        if (c.stored.isValid()) {
            // The type is compared too, because QVariant equality alone would accept 4.0 where
            // qint64 4 is required.
            EXPECT_EQ(stored.typeId(), c.stored.typeId()) << c.field << " " << c.given.toString().toStdString();
            EXPECT_EQ(stored, c.stored) << c.field << " " << c.given.toString().toStdString();
        }
    }
}

TEST_F(ClientDataSetTest, BooleanFieldsTakeBoolsAndZeroOrOne)
{
    ClientDataSet departments(q("Bm"), connection.get(), q("pTmp"));
    departments.setCommandText(q("select * from BM"));
    departments.open();
    departments.edit();
    // True, 1 and "0" all become qint64 1 or 0.
    for (const auto &[given, stored] : {std::pair{QVariant(true), qint64(1)}, std::pair{QVariant(false), qint64(0)},
                                        std::pair{QVariant(1), qint64(1)}, std::pair{QVariant(q("0")), qint64(0)}}) {
        departments.setValue(q("ZT"), given);
        EXPECT_EQ(departments.value(q("ZT")), QVariant(stored)) << given.toString().toStdString();
    }
    // A value the field cannot hold is the user's, not the program's fault.
    for (const QVariant &refused : {QVariant(2), QVariant(q("yes please"))}) {
        // The handlers are tried in order: the first two turn either error kind into a failure,
        // and only a DataError whose message names ZT passes.
        try {
            departments.setValue(q("ZT"), refused);
            ADD_FAILURE() << "accepted " << refused.toString().toStdString();
        } catch (const UsageError &) {
            ADD_FAILURE() << "a refused value is no usage error";
        } catch (const RequestError &) {
            ADD_FAILURE() << "a refused value is no request error";
        } catch (const DataError &error) {
            EXPECT_TRUE(error.message().contains(q("is not a valid value for field 'ZT'")));
        }
    }
}

TEST_F(ClientDataSetTest, ReadOnlyFieldsAndBrowseStateRefuseValues)
{
    addLine(q("B1"), 1, 2, 12);
    ClientDataSet lines(q("CY_KD"), connection.get(), q("pCY_KD"));
    setUpLines(lines);
    lines.open();
    ASSERT_EQ(lines.recordCount(), 1);
    // Join columns such as aPM come marked read-only.
    EXPECT_TRUE(lines.fieldByName(q("aPM")).readOnly);
    // setValue in Browse state is refused; edit() must come first.
    EXPECT_THROW(lines.setValue(q("SL"), 3), UsageError);  // browsing
    lines.edit();
    EXPECT_THROW(lines.setValue(q("cJE"), 1), UsageError);
    EXPECT_THROW(lines.setValue(q("NoSuchField"), 1), UsageError);
    // setCalculatedValue is accepted only while onCalcFields runs.
    EXPECT_THROW(lines.setCalculatedValue(q("cJE"), 1), UsageError);  // only while calculating
    lines.cancel();
    // post in Browse state has nothing to write and returns quietly.
    lines.post();  // browsing: nothing to post
    EXPECT_EQ(lines.state(), DataSetState::Browse);
    EXPECT_FALSE(lines.hasChanges());
}

TEST_F(ClientDataSetTest, CalculatedFieldsFollowFetchedRowsAndEdits)
{
    addLine(q("B1"), 1, 2, 12);
    addLine(q("B1"), 2, 3, 16);
    ClientDataSet lines(q("CY_KD"), connection.get(), q("pCY_KD"));
    setUpLines(lines);
    lines.open();
    ASSERT_EQ(lines.recordCount(), 2);
    const int cJE = lines.fieldIndex(q("cJE"));
    // cJE is computed for each fetched row: 12 × 2 = 24 and 16 × 3 = 48.
    EXPECT_EQ(lines.valueAt(0, cJE).toDouble(), 24.0);
    EXPECT_EQ(lines.valueAt(1, cJE).toDouble(), 48.0);

    lines.edit();
    lines.setValue(q("SL"), 5);
    EXPECT_EQ(lines.value(q("cJE")).toDouble(), 60.0);  // the edit buffer recalculates at once
    // NSL 0 makes the amount 0.
    lines.setValue(q("NSL"), 0);                        // a gift
    EXPECT_EQ(lines.value(q("cJE")).toDouble(), 0.0);
    lines.cancel();
    // cancel restores the row as read, and cJE with it.
    EXPECT_EQ(lines.value(q("cJE")).toDouble(), 24.0);

    lines.append();
    EXPECT_EQ(lines.value(q("NSL")).toDouble(), 1.0);  // the new-line default
    lines.setValue(q("DJ"), 10);
    lines.setValue(q("SL"), 1.5);
    // 10 × 1.5 × 1 = 15, using the NSL default set by onNewRecord.
    EXPECT_EQ(lines.value(q("cJE")).toDouble(), 15.0);
}

TEST_F(ClientDataSetTest, EditPostCancelAndTheChangeLog)
{
    const qint64 first = addLine(q("B1"), 1, 2, 12);
    addLine(q("B1"), 2, 3, 16);
    ClientDataSet lines(q("CY_KD"), connection.get(), q("pCY_KD"));
    setUpLines(lines);
    lines.open();

    // An edit that changes nothing is no change.
    lines.edit();
    // Setting the value the row already has leaves no change entry, and the row stays Unchanged.
    lines.setValue(q("SL"), 2);
    lines.post();
    EXPECT_EQ(lines.changeCount(), 0);
    EXPECT_EQ(lines.rowStatus(0), RowStatus::Unchanged);

    lines.edit();
    lines.setValue(q("SL"), 4);
    EXPECT_EQ(lines.state(), DataSetState::Edit);
    lines.cancel();
    EXPECT_EQ(lines.value(q("SL")).toDouble(), 2.0);
    EXPECT_FALSE(lines.hasChanges());

    lines.edit();
    lines.setValue(q("SL"), 4);
    // Moving off a row in Edit state posts it first.
    lines.next();  // leaving the row posts it
    EXPECT_EQ(lines.state(), DataSetState::Browse);
    EXPECT_EQ(lines.rowStatus(0), RowStatus::Modified);
    EXPECT_EQ(lines.valueAt(0, lines.fieldIndex(q("SL"))).toDouble(), 4.0);
    lines.first();
    // oldValue keeps the value as read (2), while the row now shows 4.
    EXPECT_EQ(lines.oldValue(q("SL")).toDouble(), 2.0);
    EXPECT_EQ(lines.asInteger(q("ID")), first);

    // Insert then edit: still one insert. Insert then delete: nothing.
    lines.append();
    lines.setValue(q("HPID"), 3);
    lines.post();
    lines.edit();
    lines.setValue(q("SL"), 1);
    lines.post();
    EXPECT_EQ(lines.rowStatus(2), RowStatus::Inserted);
    // Two entries: the modify of row 0 and the insert.
    EXPECT_EQ(lines.changeCount(), 2);
    // Removing an unsaved insert drops its entry instead of logging a delete.
    lines.remove();
    EXPECT_EQ(lines.changeCount(), 1);
    EXPECT_EQ(lines.recordCount(), 2);

    // A cancelled insert leaves no row.
    lines.first();
    // insert places the new row before the current one, at index 0.
    lines.insert();
    EXPECT_EQ(lines.recNo(), 0);
    EXPECT_EQ(lines.recordCount(), 3);
    // Cancelling an insert removes the row again, and the cursor returns to the row that was
    // current.
    lines.cancel();
    EXPECT_EQ(lines.recordCount(), 2);
    EXPECT_EQ(lines.asInteger(q("ID")), first);
    EXPECT_EQ(lines.changeCount(), 1);

    // Modify then delete: a delete; the row is no longer visible.
    lines.remove();
    EXPECT_EQ(lines.recordCount(), 1);
    EXPECT_EQ(lines.changeCount(), 1);
    // applyUpdates returns the number of rows that failed; 0 means all went through.
    EXPECT_EQ(lines.applyUpdates(0), 0);
    // The delete located the row by its values as read (SL 2), not the edited ones.
    EXPECT_EQ(scalar(q("select count(*) from CY_KD where ID = :id"), {{q("id"), first}}), 0);
    EXPECT_EQ(scalar(q("select count(*) from CY_KD")), 1);
}

TEST_F(ClientDataSetTest, InsertGoesBeforeTheCurrentRowAndAppendAtTheEnd)
{
    makeNumbers(120);
    ClientDataSet numbers(q("Numbers"), connection.get(), q("pTmp"));
    numbers.setCommandText(kNumbers);
    numbers.open();
    numbers.moveTo(3);
    numbers.insert();
    // The new row takes index 3, and the row that was there moves to 4.
    EXPECT_EQ(numbers.recNo(), 3);
    EXPECT_TRUE(numbers.isNull(q("N")));
    numbers.setValue(q("MC"), q("new"));
    numbers.post();
    EXPECT_EQ(numbers.valueAt(4, 0).toLongLong(), 4);
    EXPECT_EQ(numbers.recordCount(), 51);

    // Appending first reads every packet: 120 rows, plus the insert above, plus the new row, gives
    // 122, with the cursor on index 121.
    numbers.append();  // reads every packet first
    EXPECT_TRUE(numbers.endOfData());
    EXPECT_EQ(numbers.recordCount(), 122);
    EXPECT_EQ(numbers.recNo(), 121);
    numbers.cancel();
    EXPECT_EQ(numbers.recordCount(), 121);
}

// Every event, by name, in the order it fired.
void recordEvents(ClientDataSet &ds, QStringList &log)
{
    // Each handler appends its event's name, so the log reads the firing order.
    DataSetEvents &e = ds.events();
    // The outer lambda fixes the name; the inner one is the handler stored in the events.
    auto add = [&log](const char *name) { return [&log, name](ClientDataSet &) { log.append(q(name)); }; };
    e.beforeInsert = add("beforeInsert");
    e.afterInsert = add("afterInsert");
    e.onNewRecord = add("onNewRecord");
    e.beforeEdit = add("beforeEdit");
    e.afterEdit = add("afterEdit");
    e.beforePost = add("beforePost");
    e.afterPost = add("afterPost");
    e.beforeCancel = add("beforeCancel");
    e.afterCancel = add("afterCancel");
    e.beforeDelete = add("beforeDelete");
    e.afterDelete = add("afterDelete");
    e.beforeScroll = add("beforeScroll");
    e.afterScroll = add("afterScroll");
}

// A fresh dataset for each case keeps the log free of earlier operations. Insert and append scroll
// before onNewRecord, remove fires only afterScroll, and next while editing posts before it
// scrolls.
TEST_F(ClientDataSetTest, EditingEventsFireInOrder)
{
    struct Case {
        const char *name;
        std::function<void(ClientDataSet &)> operation;
        const char *expected;
    };
    const Case cases[] = {
        {"insert", [](ClientDataSet &ds) { ds.insert(); },
         "beforeInsert beforeScroll onNewRecord afterInsert afterScroll"},
        {"append", [](ClientDataSet &ds) { ds.append(); },
         "beforeInsert beforeScroll onNewRecord afterInsert afterScroll"},
        {"edit", [](ClientDataSet &ds) { ds.edit(); }, "beforeEdit afterEdit"},
        {"post",
         [](ClientDataSet &ds) {
             ds.edit();
             ds.setValue(q("MC"), q("x"));
             ds.post();
         },
         "beforeEdit afterEdit beforePost afterPost"},
        {"cancel",
         [](ClientDataSet &ds) {
             ds.edit();
             ds.cancel();
         },
         "beforeEdit afterEdit beforeCancel afterCancel"},
        {"remove", [](ClientDataSet &ds) { ds.remove(); }, "beforeDelete afterDelete afterScroll"},
        {"next while editing",
         [](ClientDataSet &ds) {
             ds.edit();
             ds.next();
         },
         "beforeEdit afterEdit beforePost afterPost beforeScroll afterScroll"},
    };
    for (const Case &c : cases) {
        ClientDataSet houses(q("CY_House"), connection.get(), q("pCY_House"));
        houses.open();
        QStringList log;
        recordEvents(houses, log);
        c.operation(houses);
        EXPECT_EQ(log.join(u' '), q(c.expected)) << c.name;
    }
}

TEST_F(ClientDataSetTest, AbortInABeforeEventLeavesTheDataSetAsItWas)
{
    ClientDataSet houses(q("CY_House"), connection.get(), q("pCY_House"));
    houses.open();
    // A before-event that throws AbortOperation cancels the step, and the exception reaches the
    // caller.
    houses.events().beforePost = [](ClientDataSet &ds) {
        if (ds.asString(q("MC")).isEmpty())
            throw AbortOperation();
    };
    houses.events().beforeDelete = [](ClientDataSet &) { throw AbortOperation(); };
    const QString name = houses.asString(q("MC"));

    houses.edit();
    houses.setValue(q("MC"), q(""));
    EXPECT_THROW(houses.post(), AbortOperation);
    // The aborted post leaves the dataset in Edit with the buffer as typed, and nothing goes into
    // the log.
    EXPECT_EQ(houses.state(), DataSetState::Edit);  // still editing, the buffer kept
    EXPECT_EQ(houses.asString(q("MC")), QString());
    EXPECT_FALSE(houses.hasChanges());
    houses.cancel();
    EXPECT_EQ(houses.asString(q("MC")), name);

    // An aborted delete keeps the row and logs nothing.
    EXPECT_THROW(houses.remove(), AbortOperation);
    EXPECT_EQ(houses.recordCount(), 3);
    EXPECT_FALSE(houses.hasChanges());

    houses.events().beforeInsert = [](ClientDataSet &) { throw AbortOperation(); };
    // An aborted append adds no row and leaves Browse state.
    EXPECT_THROW(houses.append(), AbortOperation);
    EXPECT_EQ(houses.recordCount(), 3);
    EXPECT_EQ(houses.state(), DataSetState::Browse);
}

TEST_F(ClientDataSetTest, EventStoreRestoresTheSameHandlers)
{
    ClientDataSet houses(q("CY_House"), connection.get(), q("pCY_House"));
    houses.open();
    int posts = 0;
    houses.events().beforePost = [&](ClientDataSet &) { ++posts; };
    houses.events().onGetText = [](const ClientDataSet &, const QString &, const QVariant &) {
        return std::optional<QString>(q("shown"));
    };

    // events() hands back the handler set by value, so it can be kept and restored later.
    const DataSetEvents saved = houses.events();
    houses.clearEvents();
    houses.edit();
    houses.setValue(q("MC"), q("a"));
    houses.post();
    // Once cleared, no handler runs: no post is counted, and the display shows the stored text.
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(houses.displayText(0, houses.fieldIndex(q("MC"))), q("a"));

    // Restoring brings back the same handlers, including the onGetText override.
    houses.setEvents(saved);
    houses.edit();
    houses.setValue(q("MC"), q("b"));
    houses.post();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(houses.displayText(0, houses.fieldIndex(q("MC"))), q("shown"));
}

// pCY_KD locates rows by ID alone; through the free-command provider every field is compared,
// so a change made elsewhere makes the row fail.
const QString kLinesEverywhere = QStringLiteral("select * from CY_KD order by ID");

// --- applying ------------------------------------------------------------------------------------

TEST_F(ClientDataSetTest, ApplySendsInsertsModifiesDeletesAndMergesWhatTheServerWrote)
{
    // One modify, one delete and one insert go out in a single applyUpdates.
    const qint64 kept = addLine(q("B1"), 1, 2, 12);
    const qint64 dropped = addLine(q("B1"), 2, 3, 16);
    ClientDataSet lines(q("CY_KD"), connection.get(), q("pCY_KD"));
    setUpLines(lines);
    lines.open();

    ASSERT_TRUE(lines.locate(q("ID"), kept));
    lines.edit();
    lines.setValue(q("SL"), 5);
    lines.setValue(q("RQ"), q("2005-03-07"));
    lines.post();
    ASSERT_TRUE(lines.locate(q("ID"), dropped));
    lines.remove();
    lines.append();
    lines.setValue(q("DJBH"), q("B1"));
    lines.setValue(q("HPID"), 3);
    lines.setValue(q("SL"), 1);
    lines.setValue(q("DJ"), 20);
    lines.post();
    // The new line has no ID until the server assigns one.
    EXPECT_TRUE(lines.isNull(q("ID")));

    EXPECT_EQ(lines.applyUpdates(0), 0);
    EXPECT_FALSE(lines.hasChanges());
    EXPECT_EQ(lines.recordCount(), 2);

    const qint64 newId = scalar(q("select max(ID) from CY_KD"));
    EXPECT_GT(newId, dropped);
    // After applying, the server-assigned autonumber is merged into the row.
    EXPECT_EQ(lines.asInteger(q("ID")), newId);              // the autonumber came back
    // The new ID also becomes the as-read value, so a later modify locates the row by it.
    EXPECT_EQ(lines.oldValue(q("ID")).toLongLong(), newId);  // and is the value as read
    EXPECT_EQ(lines.asFloat(q("NSL")), 1.0);
    EXPECT_EQ(lines.rowStatus(lines.recNo()), RowStatus::Unchanged);
    EXPECT_EQ(
        scalar(q("select count(*) from CY_KD where ID = :id and SL = 1 and DJ = 20 and NSL = 1"), {{q("id"), newId}}),
        1);
    EXPECT_EQ(scalar(q("select count(*) from CY_KD where ID = :id"), {{q("id"), dropped}}), 0);

    ASSERT_TRUE(lines.locate(q("ID"), kept));
    // The date-only value was stored as midnight and read back in the full DateTime form.
    EXPECT_EQ(lines.value(q("RQ")).toString(), q("2005-03-07 00:00:00"));
    EXPECT_EQ(scalar(q("select count(*) from CY_KD where ID = :id and SL = 5"), {{q("id"), kept}}), 1);

    // The merged rows apply again as plain modifies.
    lines.edit();
    lines.setValue(q("SL"), 6);
    lines.post();
    // Merged rows apply again as ordinary modifies.
    EXPECT_EQ(lines.applyUpdates(0), 0);
    EXPECT_EQ(scalar(q("select SL from CY_KD where ID = :id"), {{q("id"), kept}}), 6);
}

TEST_F(ClientDataSetTest, ARowChangedElsewhereFailsAndStaysInTheLog)
{
    const qint64 id = addLine(q("B1"), 1, 2, 12);
    ClientDataSet lines(q("CY_KD"), connection.get(), q("pTmp"));
    // Through the free-command provider every field locates the row, so the change made elsewhere
    // makes this row fail to apply.
    lines.setCommandText(kLinesEverywhere);
    setUpLines(lines);
    lines.open();
    lines.edit();
    lines.setValue(q("SL"), 5);
    lines.post();
    changeLineElsewhere(id, 9, q("other"));

    QStringList messages;
    lines.events().onReconcileError = [&](ClientDataSet &, ReconcileError &error) {
        messages.append(error.message);
        EXPECT_EQ(error.kind, RowStatus::Modified);
        // The value lists share the index of fieldNames: as read 2, client 5, server 9.
        const int sl = int(error.fieldNames.indexOf(q("SL")));
        EXPECT_GE(sl, 0);
        EXPECT_EQ(error.originalValues.value(sl).toDouble(), 2.0);
        EXPECT_EQ(error.currentValues.value(sl).toDouble(), 5.0);
        EXPECT_EQ(error.serverValues.value(sl).toDouble(), 9.0);
        return ReconcileAction::Skip;
    };
    // One row failed, so applyUpdates returns 1.
    EXPECT_EQ(lines.applyUpdates(0), 1);
    EXPECT_EQ(messages, QStringList{q("Record not found or changed by another user")});
    EXPECT_EQ(lines.changeCount(), 1);
    // Skip leaves the row in the log as Modified with the client's value, while the server keeps
    // its own 9.
    EXPECT_EQ(lines.rowStatus(0), RowStatus::Modified);
    EXPECT_EQ(lines.asFloat(q("SL")), 5.0);
    EXPECT_EQ(scalar(q("select SL from CY_KD where ID = :id"), {{q("id"), id}}), 9);
}

TEST_F(ClientDataSetTest, WhenTheServerUndoesEverythingEveryRowStaysAsItWas)
{
    const qint64 a = addLine(q("B1"), 1, 2, 12);
    const qint64 b = addLine(q("B1"), 2, 3, 16);
    ClientDataSet lines(q("CY_KD"), connection.get(), q("pTmp"));
    lines.setCommandText(kLinesEverywhere);
    setUpLines(lines);
    lines.open();
    // The good row first, then two that fail.
    lines.append();
    lines.setValue(q("DJBH"), q("B1"));
    lines.setValue(q("HPID"), 3);
    lines.setValue(q("SL"), 1);
    lines.post();
    for (qint64 id : {a, b}) {
        ASSERT_TRUE(lines.locate(q("ID"), id));
        lines.edit();
        lines.setValue(q("SL"), 7);
        lines.post();
        changeLineElsewhere(id, 9, q("other"));
    }
    int reconciled = 0;
    lines.events().onReconcileError = [&](ClientDataSet &, ReconcileError &) {
        ++reconciled;
        return ReconcileAction::Skip;
    };
    const qint64 linesBefore = scalar(q("select count(*) from CY_KD"));

    // With 0 failures allowed, the whole batch is undone: the insert is not committed and no
    // server value is merged.
    EXPECT_GE(lines.applyUpdates(0), 1);
    EXPECT_GE(reconciled, 1);
    EXPECT_EQ(lines.changeCount(), 3);
    EXPECT_EQ(scalar(q("select count(*) from CY_KD")), linesBefore);  // the insert was undone
    lines.last();
    // The appended row is still Inserted with a null ID.
    EXPECT_EQ(lines.rowStatus(lines.recNo()), RowStatus::Inserted);
    EXPECT_TRUE(lines.isNull(q("ID")));  // nothing merged
    ASSERT_TRUE(lines.locate(q("ID"), a));
    // The failed row's as-read value is still the original 2.
    EXPECT_EQ(lines.oldValue(q("SL")).toDouble(), 2.0);

    // Fixed by taking the server's rows under the client's changes: both go through.
    lines.events().onReconcileError = [](ClientDataSet &, ReconcileError &) { return ReconcileAction::Merge; };
    // -1 allows any number of failures: the insert commits, and the two failed rows are merged and
    // counted as 2.
    EXPECT_EQ(lines.applyUpdates(-1), 2);  // the insert commits, the two rows merge
    EXPECT_EQ(lines.changeCount(), 2);
    EXPECT_EQ(scalar(q("select count(*) from CY_KD")), linesBefore + 1);
    EXPECT_EQ(lines.applyUpdates(0), 0);
    EXPECT_FALSE(lines.hasChanges());
    // The merged rows keep the client's SL 7 and take the server's S1.
    EXPECT_EQ(scalar(q("select count(*) from CY_KD where SL = 7 and S1 = 'other'")), 2);
}

// Each case shows what one reconcile action does to two failed rows. Skip keeps the client's 5.
// Abort stops after the first call. Merge takes the server row as read (9, "other") but keeps the
// client's 5 pending. Correct takes the handler's values (7, "fixed"). Cancel returns to the
// as-read 2 and drops the changes. Refresh takes the server row and drops the changes.
TEST_F(ClientDataSetTest, ReconcileActions)
{
    struct Case {
        ReconcileAction action;
        const char *name;
        int handlerCalls;  // two rows fail
        int changesLeft;
        double quantity;  // SL of the first failed row afterwards
        double quantityAsRead;
        const char *remark;  // S1 afterwards
    };
    const Case cases[] = {
        {ReconcileAction::Skip, "skip", 2, 2, 5, 2, ""},
        {ReconcileAction::Abort, "abort", 1, 2, 5, 2, ""},
        {ReconcileAction::Merge, "merge", 2, 2, 5, 9, "other"},
        {ReconcileAction::Correct, "correct", 2, 2, 7, 2, "fixed"},
        {ReconcileAction::Cancel, "cancel", 2, 0, 2, 2, ""},
        {ReconcileAction::Refresh, "refresh", 2, 0, 9, 9, "other"},
    };
    for (const Case &c : cases) {
        // The table is emptied so each case starts with just the two lines.
        connection->execute(q("pTmp"), q("delete from CY_KD"));
        const qint64 a = addLine(q("B1"), 1, 2, 12);
        const qint64 b = addLine(q("B1"), 2, 2, 16);
        ClientDataSet lines(q("CY_KD"), connection.get(), q("pTmp"));
        lines.setCommandText(kLinesEverywhere);
        setUpLines(lines);
        lines.open();
        for (qint64 id : {a, b}) {
            ASSERT_TRUE(lines.locate(q("ID"), id));
            lines.edit();
            lines.setValue(q("SL"), 5);
            lines.post();
            changeLineElsewhere(id, 9, q("other"));
        }
        int calls = 0;
        lines.events().onReconcileError = [&](ClientDataSet &, ReconcileError &error) {
            ++calls;
            const int s1 = int(error.fieldNames.indexOf(q("S1")));
            // The handler always fills in correctedValues; only the Correct case shows them in the
            // result.
            error.correctedValues[int(error.fieldNames.indexOf(q("SL")))] = 7.0;
            error.correctedValues[s1] = q("fixed");
            return c.action;
        };
        // Two rows fail in every case, Abort included.
        EXPECT_EQ(lines.applyUpdates(-1), 2) << c.name;
        EXPECT_EQ(calls, c.handlerCalls) << c.name;
        EXPECT_EQ(lines.changeCount(), c.changesLeft) << c.name;
        ASSERT_TRUE(lines.locate(q("ID"), a)) << c.name;
        EXPECT_EQ(lines.asFloat(q("SL")), c.quantity) << c.name;
        EXPECT_EQ(lines.oldValue(q("SL")).toDouble(), c.quantityAsRead) << c.name;
        EXPECT_EQ(lines.asString(q("S1")), q(c.remark)) << c.name;
        // cJE is recalculated after reconciling: SL × 12 × 1.
        EXPECT_EQ(lines.asFloat(q("cJE")), lines.asFloat(q("SL")) * 12) << c.name;
        if (c.action == ReconcileAction::Merge) {
            // After Merge the pending modify applies cleanly, and the server holds 5.
            EXPECT_EQ(lines.applyUpdates(0), 0) << c.name;
            EXPECT_EQ(scalar(q("select SL from CY_KD where ID = :id"), {{q("id"), a}}), 5);
        }
    }
}

TEST_F(ClientDataSetTest, RefreshDropsARowTheServerNoLongerHas)
{
    const qint64 id = addLine(q("B1"), 1, 2, 12);
    ClientDataSet lines(q("CY_KD"), connection.get(), q("pCY_KD"));
    lines.open();
    lines.edit();
    lines.setValue(q("SL"), 5);
    lines.post();
    // The line is deleted through another connection, so the dataset's modify finds no row.
    ASSERT_TRUE(fx.connectLoggedIn()->execute(q("pTmp"), q("delete from CY_KD where ID = :id"), {{q("id"), id}}).ok);
    lines.events().onReconcileError = [](ClientDataSet &, ReconcileError &error) {
        // A missing server row is reported with an empty serverValues list.
        EXPECT_TRUE(error.serverValues.isEmpty());
        return ReconcileAction::Refresh;
    };
    EXPECT_EQ(lines.applyUpdates(0), 1);
    EXPECT_FALSE(lines.hasChanges());
    // Refresh on a row the server no longer has drops it from the dataset and from the log.
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ClientDataSetTest, ApplyFailureOfTheWholeRequestLeavesTheLog)
{
    ClientDataSet houses(q("CY_House"), connection.get(), q("pCY_House"));
    houses.open();
    houses.edit();
    houses.setValue(q("MC"), q("x"));
    houses.post();
    // The provider may only be changed while the dataset is closed.
    EXPECT_THROW(houses.setProviderName(q("pVIP")), UsageError);  // only while closed
    connection->close();
    // With the connection closed the request fails as a whole, raising RequestError and keeping
    // the log and row as they were.
    EXPECT_THROW(static_cast<void>(houses.applyUpdates(0)), RequestError);
    EXPECT_EQ(houses.changeCount(), 1);
    EXPECT_EQ(houses.rowStatus(0), RowStatus::Modified);
    EXPECT_EQ(houses.asString(q("MC")), q("x"));
}

TEST_F(ClientDataSetTest, CancelUpdatesAndRevertRecord)
{
    ClientDataSet houses(q("CY_House"), connection.get(), q("pCY_House"));
    houses.open();
    const QString firstName = houses.asString(q("MC"));
    houses.edit();
    houses.setValue(q("MC"), q("changed"));
    houses.post();
    houses.next();
    const QString secondName = houses.asString(q("MC"));
    houses.edit();
    houses.setValue(q("MC"), q("changed too"));
    houses.post();
    houses.next();
    houses.remove();
    houses.append();
    houses.setValue(q("ID"), 99);
    houses.post();
    // Four entries: two modifies, one delete and one insert; the delete and the insert leave the
    // count at 3.
    EXPECT_EQ(houses.changeCount(), 4);
    EXPECT_EQ(houses.recordCount(), 3);

    houses.moveTo(1);
    // revertRecord undoes only the current row's change.
    houses.revertRecord();
    EXPECT_EQ(houses.asString(q("MC")), secondName);
    EXPECT_EQ(houses.changeCount(), 3);

    // cancelUpdates undoes every entry: the deleted row returns and the inserted row goes.
    houses.cancelUpdates();
    EXPECT_EQ(houses.changeCount(), 0);
    EXPECT_EQ(houses.recordCount(), 3);  // the delete came back, the insert went away
    houses.first();
    EXPECT_EQ(houses.asString(q("MC")), firstName);
    EXPECT_FALSE(houses.locate(q("ID"), 99));
}

// --- filter, order, views, texts -----------------------------------------------------------------

TEST_F(ClientDataSetTest, FilterShowsOnlyAcceptedRowsAlsoOfLaterPackets)
{
    makeNumbers(120);
    ClientDataSet numbers(q("Numbers"), connection.get(), q("pTmp"));
    numbers.setCommandText(kNumbers);
    numbers.open();
    numbers.moveTo(10);
    // The filter accepts N divisible by 10, and setting it moves the cursor to the first accepted
    // row.
    numbers.setFilter([](const RecordView &row) { return row.value(q("N")).toLongLong() % 10 == 0; });
    EXPECT_TRUE(numbers.isFiltered());
    EXPECT_EQ(numbers.recNo(), 0);
    // Of the first 50 fetched rows, 5 pass.
    EXPECT_EQ(numbers.recordCount(), 5);
    numbers.fetchAll();
    // Rows from later packets are filtered as they arrive: 12 of 120.
    EXPECT_EQ(numbers.recordCount(), 12);
    for (int row = 0; row < numbers.recordCount(); ++row)
        EXPECT_EQ(numbers.valueAt(row, 0).toLongLong(), (row + 1) * 10);

    // A row edited out of the filter leaves the view.
    numbers.first();
    numbers.edit();
    numbers.setValue(q("N"), 11);
    numbers.post();
    // A row edited so the filter rejects it leaves the view at once.
    EXPECT_EQ(numbers.recordCount(), 11);

    numbers.clearFilter();
    EXPECT_EQ(numbers.recordCount(), 120);
}

TEST_F(ClientDataSetTest, SortsAscendingByFieldsAndDescendingByANamedIndex)
{
    makeNumbers(120);
    ClientDataSet numbers(q("Numbers"), connection.get(), q("pTmp"));
    numbers.setCommandText(kNumbers);
    numbers.open();
    numbers.moveTo(7);  // n8

    // Sorting keeps the current row current.
    numbers.setIndexFieldNames(q("MC"));            // text order: n1, n10, n100, ...
    EXPECT_EQ(numbers.asString(q("MC")), q("n8"));  // the current row stays current
    QStringList seen;
    for (int row = 0; row < 4; ++row)
        seen.append(numbers.displayText(row, numbers.fieldIndex(q("MC"))));
    EXPECT_EQ(seen, (QStringList{q("n1"), q("n10"), q("n11"), q("n12")}));
    EXPECT_TRUE(numbers.fetchMore());  // rows of later packets are placed in order
    // Rows from the next packet are placed in sort order, so n100 now sits between n10 and n11 at
    // index 2.
    EXPECT_EQ(numbers.valueAt(2, 0).toLongLong(), 100);

    numbers.addIndex(q("iN"), q("N"), true);
    EXPECT_TRUE(numbers.hasIndex(q("iN")));
    // Selecting a named index clears indexFieldNames, and the descending iN puts N 120 first.
    numbers.setIndexName(q("iN"));
    EXPECT_EQ(numbers.indexFieldNames(), QString());
    numbers.fetchAll();
    EXPECT_EQ(numbers.valueAt(0, 0).toLongLong(), 120);
    EXPECT_EQ(numbers.valueAt(119, 0).toLongLong(), 1);
    // An unknown index name is a usage error.
    EXPECT_THROW(numbers.setIndexName(q("nothing")), UsageError);

    // Clearing the field names also clears the index name and returns to fetch order.
    numbers.setIndexFieldNames(QString());
    EXPECT_EQ(numbers.indexName(), QString());
    EXPECT_EQ(numbers.valueAt(0, 0).toLongLong(), 1);
}

TEST_F(ClientDataSetTest, SortIsCaseBlindNullsFirstAndStable)
{
    for (const auto &[id, name] : {std::pair{1001, "b"}, std::pair{1002, "A"}, std::pair{1003, "a"},
                                   std::pair{1004, ""}, std::pair{1005, "B"}}) {
        // An empty name is written as a real null, so the sort's null handling is tested.
        ASSERT_TRUE(connection
                        ->execute(q("pTmp"), q("insert into BM (ID, MC) values (:id, :mc)"),
                                  {{q("id"), id}, {q("mc"), *name ? QVariant(q(name)) : QVariant()}})
                        .ok);
    }
    ClientDataSet numbers(q("Numbers"), connection.get(), q("pTmp"));
    numbers.setCommandText(kNumbers);
    numbers.open();
    numbers.setIndexFieldNames(q("MC"));
    QStringList order;
    for (int row = 0; row < numbers.recordCount(); ++row)
        order.append(numbers.valueAt(row, 0).toString());
    // The null (4) sorts first, and case is ignored. Equal keys keep fetch order, so A(2) stays
    // before a(3) and b(1) before B(5).
    EXPECT_EQ(order, (QStringList{q("4"), q("2"), q("3"), q("1"), q("5")}));
}

TEST_F(ClientDataSetTest, ObserversSeeChangesAndDisabledControlsOnlySilenceThem)
{
    ClientDataSet houses(q("CY_House"), connection.get(), q("pCY_House"));
    std::vector<DataSetChange::Kind> kinds;
    const int id = houses.addObserver([&](const DataSetChange &change) { kinds.push_back(change.kind); });
    houses.open();
    // Opening reports a Reset to observers.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), DataSetChange::Reset), kinds.end());

    kinds.clear();
    houses.edit();
    houses.setValue(q("MC"), q("x"));
    houses.post();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), DataSetChange::RowChanged), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), DataSetChange::StateChanged), kinds.end());

    kinds.clear();
    int scrolls = 0;
    houses.events().afterScroll = [&](ClientDataSet &) { ++scrolls; };
    houses.disableControls();
    // disableControls nests: two calls need two enableControls before observers hear anything
    // again.
    houses.disableControls();
    houses.next();
    houses.remove();
    houses.enableControls();
    EXPECT_TRUE(kinds.empty());
    houses.enableControls();
    // The final enable sends one Reset in place of the silenced changes.
    EXPECT_EQ(kinds, std::vector<DataSetChange::Kind>{DataSetChange::Reset});
    // Disabling silences only observers: afterScroll still fired for next and for remove.
    EXPECT_EQ(scrolls, 2);  // the events still fired

    houses.removeObserver(id);
    kinds.clear();
    houses.next();
    EXPECT_TRUE(kinds.empty());
}

TEST_F(ClientDataSetTest, DisplayAndEditTexts)
{
    ASSERT_TRUE(connection
                    ->execute(q("pTmp"),
                              q("insert into CY_KDZB (DJBH, RQ, BKSL, ZK, JE) values "
                                "('A1', '2005-03-07 00:00:00', 1234, 2.5, 3)"))
                    .ok);
    ASSERT_TRUE(connection
                    ->execute(q("pTmp"),
                              q("insert into CY_KDZB (DJBH, RQ, JE) values "
                                "('A2', '2005-03-07 12:30:00', 1234.5)"))
                    .ok);
    ClientDataSet bills(q("CY_KDZB"), connection.get(), q("pCY_KDZB"));
    // The index is set before open so that row 0 is A1 and row 1 is A2.
    bills.setIndexFieldNames(q("DJBH"));
    bills.open();
    auto text = [&](int row, const char *field) { return bills.displayText(row, bills.fieldIndex(q(field))); };
    auto edit = [&](int row, const char *field) { return bills.editText(row, bills.fieldIndex(q(field))); };

    EXPECT_EQ(text(0, "BKSL"), q("1234"));  // no format: plain
    // "#,0.##" adds group separators and up to two decimals, dropping trailing zeros, so 3 shows
    // as "3".
    bills.setNumericDisplayFormat(q("#,0.##"));
    EXPECT_EQ(text(0, "BKSL"), q("1,234"));
    EXPECT_EQ(text(0, "ZK"), q("2.5"));
    EXPECT_EQ(text(0, "JE"), q("3"));
    EXPECT_EQ(text(1, "JE"), q("1,234.5"));
    // The edit text is never formatted, so the user edits the plain number.
    EXPECT_EQ(edit(1, "JE"), q("1234.5"));
    // A DateTime at midnight displays as its date alone.
    EXPECT_EQ(text(0, "RQ"), q("2005-03-07"));
    EXPECT_EQ(text(1, "RQ"), q("2005-03-07 12:30:00"));
    EXPECT_EQ(text(1, "BKSL"), QString());  // null
    EXPECT_EQ(text(0, "DJBH"), q("A1"));
}

TEST_F(ClientDataSetTest, RefreshReadsAgainAndKeepsTheRowByKey)
{
    ClientDataSet houses(q("CY_House"), connection.get(), q("pCY_House"));
    houses.open();
    houses.moveTo(2);
    const qint64 id = houses.asInteger(q("ID"));
    ASSERT_TRUE(
        connection->execute(q("pTmp"), q("update CY_House set MC = 'renamed' where ID = :id"), {{q("id"), id}}).ok);
    // A new house with ID 0 sorts before the others, so after refresh the current row sits at a
    // different index.
    ASSERT_TRUE(connection->execute(q("pTmp"), q("insert into CY_House (ID, MC) values (0, 'first')")).ok);
    houses.setIndexFieldNames(q("ID"));
    // refresh reads again and finds the current row by its key, here ID.
    houses.refresh();
    EXPECT_EQ(houses.recordCount(), 4);
    EXPECT_EQ(houses.asInteger(q("ID")), id);
    EXPECT_EQ(houses.asString(q("MC")), q("renamed"));

    houses.edit();
    houses.setValue(q("MC"), q("x"));
    houses.post();
    // refresh is refused while changes are still unapplied.
    EXPECT_THROW(houses.refresh(), UsageError);  // changes not applied
}

TEST_F(ClientDataSetTest, FetchBlobReadsTheCurrentRowsValueOnceAndKeepsIt)
{
    const QByteArray picture("\x89PNG\r\n\x1a\n\0\1\2", 11);
    ASSERT_TRUE(connection
                    ->execute(q("pTmp"), q("insert into hp_pict (ID, YGID, Ext, pict) values (5, 1, 'png', :pict)"),
                              {{q("pict"), picture}})
                    .ok);
    ASSERT_TRUE(connection->execute(q("pTmp"), q("insert into hp_pict (ID, YGID, Ext) values (6, 2, 'bmp')")).ok);
    ClientDataSet pictures(q("Hp_Pict"), connection.get(), q("pHp_Pict"));
    pictures.setIndexFieldNames(q("ID"));
    pictures.open();
    // A deferred field is left out of the packet and reads as null until it is fetched.
    ASSERT_TRUE(pictures.fieldByName(q("pict")).deferred);
    EXPECT_TRUE(pictures.isNull(q("pict")));  // not in the packet
    // fetchBlob reads the current row's value from the named table and keeps it in the row.
    EXPECT_EQ(pictures.fetchBlob(q("pict"), q("hp_pict")).toByteArray(), picture);
    EXPECT_EQ(pictures.value(q("pict")).toByteArray(), picture);

    // Kept: a change on the server is not seen until the dataset reads again.
    ASSERT_TRUE(
        connection
            ->execute(q("pTmp"), q("update hp_pict set pict = :pict where ID = 5"), {{q("pict"), QByteArray("other")}})
            .ok);
    // Once fetched, the kept value is returned again without re-reading, and keeping it is not a
    // change.
    EXPECT_EQ(pictures.fetchBlob(q("pict"), q("hp_pict")).toByteArray(), picture);
    EXPECT_FALSE(pictures.hasChanges());

    pictures.next();
    // The table named is the one read, so an unknown table fails as a request.
    EXPECT_THROW(pictures.fetchBlob(q("pict"), q("NoSuchTable")), RequestError);
    // Row 6 stores no picture, so its fetched value is null.
    EXPECT_TRUE(pictures.fetchBlob(q("pict"), q("hp_pict")).isNull());
}

TEST_F(ClientDataSetTest, FieldChangeHandlerSeesEverySetValue)
{
    ClientDataSet houses(q("CY_House"), connection.get(), q("pCY_House"));
    houses.open();
    QStringList changed;
    // The handler runs after each setValue and gets the field's own spelling of its name (mc
    // arrives as MC).
    houses.events().onFieldChange = [&](ClientDataSet &ds, const QString &field) {
        changed.append(field + q("=") + ds.asString(field));
    };
    houses.edit();
    houses.setValue(q("mc"), q("x"));
    houses.setValue(q("S1"), q("y"));
    EXPECT_EQ(changed, (QStringList{q("MC=x"), q("S1=y")}));
}

TEST_F(ClientDataSetTest, TablesCarryTheirRoomNameReadOnly)
{
    ClientDataSet tables(q("CY_HouseTable"), connection.get(), q("pCY_HouseTable"));
    tables.open();
    EXPECT_EQ(tables.recordCount(), 24);
    EXPECT_TRUE(tables.fieldByName(q("housemc")).readOnly);
    EXPECT_FALSE(tables.asString(q("housemc")).isEmpty());
    const QString roomName = tables.asString(q("housemc"));
    // A join column may be filled for the display, but alone it is no change to send.
    tables.edit();
    // The read-only join column still takes a value for display, but alone it makes no change
    // entry.
    tables.setValue(q("housemc"), q("x"));
    tables.post();
    EXPECT_EQ(tables.asString(q("housemc")), q("x"));
    EXPECT_FALSE(tables.hasChanges());
    tables.edit();
    tables.setValue(q("Status"), q("占用"));
    tables.post();
    EXPECT_EQ(tables.changeCount(), 1);
    // Applying sends only the table's own Status column; the room's name in CY_House stays as it
    // was.
    EXPECT_EQ(tables.applyUpdates(0), 0);
    EXPECT_EQ(scalar(q("select count(*) from CY_HouseTable where Status = :s"), {{q("s"), q("占用")}}), 1);
    EXPECT_EQ(scalar(q("select count(*) from CY_House where MC = :mc"), {{q("mc"), roomName}}), 1);
}

TEST_F(ClientDataSetTest, NewLinesShowTheirItemNameBeforeTheyAreSaved)
{
    ClientDataSet lines(q("CY_KD"), connection.get(), q("pCY_KD"));
    setUpLines(lines);
    // The join supplies aPM and the other item columns read-only; the parameter picks a bill with
    // no lines, so the dataset opens empty.
    lines.setCommandText(q("select M.*, H.BH as aBH, H.PM as aPM, H.DW as aDW, H.GG as aGG, JJJ "
                           "from CY_KD M inner join HP H on M.HPID = H.ID where M.DJBH = :bill"));
    lines.setParam(q("bill"), q("NEWBILL"));
    lines.open();
    ASSERT_TRUE(lines.isEmpty());
    lines.append();
    lines.setValue(q("DJBH"), q("NEWBILL"));
    lines.setValue(q("HPID"), 1);
    // The item name is set for display before saving; applying writes only the CY_KD columns.
    lines.setValue(q("aPM"), q("宫保鸡丁"));
    lines.setValue(q("DJ"), 12);
    lines.setValue(q("SL"), 2);
    lines.post();
    EXPECT_EQ(lines.asString(q("aPM")), q("宫保鸡丁"));
    EXPECT_EQ(lines.applyUpdates(0), 0);
    EXPECT_EQ(scalar(q("select count(*) from CY_KD where DJBH = 'NEWBILL' and DJ = 12 and SL = 2")), 1);
}

}  // namespace
