// Fetching through providers: field lists, packets, open queries, deferred values, filters.
#include "engine_fixture.h"

#include "server/sql/types.h"

namespace {

using namespace zq::providers;
using zq::ChangeKind;
using zq::DataPacket;
using zq::FieldDescription;
using zq::Row;
using zq::providers::testing::EngineTest;

class Fetch : public EngineTest {
protected:
    // Inserts IDs 1 to count in one transaction on the other connection, with MC set to 'room N';
    // for example, addRooms(3) gives 1/'room 1', 2/'room 2' and 3/'room 3'.
    void addRooms(int count)
    {
        QString sql = QStringLiteral("BEGIN;");
        for (int i = 1; i <= count; ++i)
            sql += QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (%1, 'room %1');").arg(i);
        exec(sql + QStringLiteral("COMMIT;"));
    }
};

// Walks every Datas provider that has its own statement and field list, fetches it with no client
// statement, and compares the statement's raw columns with the field list position by position.
TEST_F(Fetch, EachProviderWithAFieldListGetsExactlyItsFieldsFromItsOwnStatement)
{
    QString error;
    const QString registryPath = temporary.filePath(QStringLiteral("ZqSys.db"));
    ASSERT_TRUE(zq::schema::createDatabase(registryPath, {zq::schema::registrySql()}, &error)) << error.toStdString();
    auto registry = zq::db::Connection::open(registryPath, zq::db::OpenOptions{}, &error);
    ASSERT_TRUE(registry);
    // Registry providers need a database built from the registry schema; its engine gets a null
    // write callback, since this test only reads.
    Engine registryEngine(*registry, nullptr);

    int checked = 0;
    for (const ProviderDef &p : allProviders(Module::Datas)) {
        if (p.freeCommand())
            continue;
        SCOPED_TRACE(p.name.toStdString());
        // Each provider is fetched on the engine and connection of the database it names.
        Engine &e = p.database == DatabaseKind::Registry ? registryEngine : *engine;
        zq::db::Connection &c = p.database == DatabaseKind::Registry ? *registry : *connection;
        // An empty statement makes the engine run the provider's own statement, and -1 reads all
        // rows.
        const FetchOutcome out = e.fetch(p, {}, {}, -1);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        // The statement returns the list and nothing beyond it: a column added to the schema
        // and missing from the list would be dropped silently otherwise.
        const auto raw = zq::db::runJet(c, p.statement, {}, 0);
        ASSERT_TRUE(raw.ok) << raw.error.toStdString();
        ASSERT_EQ(raw.fields.size(), p.fields.size());
        ASSERT_EQ(out.packet.fields.size(), p.fields.size());
        // The raw column names are compared after lowercasing, but the packet's names are compared
        // exactly, because the engine reports each field under the spelling used in the list.
        for (int i = 0; i < p.fields.size(); ++i) {
            EXPECT_EQ(raw.fields[i].name.toLower(), p.fields[i].name.toLower());
            EXPECT_EQ(out.packet.fields[i].name, p.fields[i].name);
            // Autonumbers are the database's: never written.
            if (raw.fields[i].type == zq::sql::FieldType::AutoInc) {
                EXPECT_FALSE(p.fields[i].written) << p.fields[i].name.toStdString();
            }
        }
        ++checked;
    }
    // The lower bound stops the test from passing when the loop has checked almost nothing.
    EXPECT_GT(checked, 30);
}

TEST_F(Fetch, ProvidersWhoseTablesTheSchemaDoesNotCarryFailWithTheEnginesMessage)
{
    // These three providers name tables that the account schema lacks; the database's own error
    // text is passed through and matched here by its 'no such table' wording.
    for (const char *name : {"pZh", "pSC_Bom", "pCrm_LinkMan"}) {
        const FetchOutcome out = fetch(name);
        EXPECT_FALSE(out.ok) << name;
        EXPECT_TRUE(out.error.contains(QStringLiteral("no such table"), Qt::CaseInsensitive))
            << name << ": " << out.error.toStdString();
    }
}

TEST_F(Fetch, PacketsOfTheRequestedSizeContinueTheSameQuery)
{
    // 120 rows in descending ID order, read 50 at a time from one cursor, come back as 120 to 71,
    // then 70 to 21, then the last 20 ending at 1.
    addRooms(120);
    const QString statement = QStringLiteral("select * from CY_House order by ID desc");
    FetchOutcome first = fetch("pCY_House", statement, 50);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    ASSERT_EQ(first.packet.rows.size(), 50);
    EXPECT_FALSE(first.packet.endOfData);
    ASSERT_NE(first.packet.cursor, 0);
    EXPECT_EQ(valueOf(first.packet, first.packet.rows.first(), "ID").toLongLong(), 120);
    EXPECT_EQ(valueOf(first.packet, first.packet.rows.last(), "ID").toLongLong(), 71);

    FetchOutcome second = engine->fetchMore(first.packet.cursor, 50);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    ASSERT_EQ(second.packet.rows.size(), 50);
    EXPECT_EQ(second.packet.fields.size(), first.packet.fields.size());
    EXPECT_EQ(valueOf(second.packet, second.packet.rows.first(), "ID").toLongLong(), 70);
    EXPECT_FALSE(second.packet.endOfData);
    // While data remains, the cursor id stays the same across packets; it becomes 0 only in the
    // packet that ends the data.
    EXPECT_EQ(second.packet.cursor, first.packet.cursor);

    FetchOutcome rest = engine->fetchMore(first.packet.cursor, 50);
    ASSERT_TRUE(rest.ok);
    ASSERT_EQ(rest.packet.rows.size(), 20);
    EXPECT_EQ(valueOf(rest.packet, rest.packet.rows.last(), "ID").toLongLong(), 1);
    EXPECT_TRUE(rest.packet.endOfData);
    EXPECT_EQ(rest.packet.cursor, 0);
    // Finished queries are closed.
    EXPECT_FALSE(engine->fetchMore(first.packet.cursor, 50).ok);
}

TEST_F(Fetch, AllRowsOrAnExactFitEndTheData)
{
    addRooms(10);
    struct Case {
        int rows;
        int expected;
        bool end;
    };
    // With 10 rows: -1 reads all rows and ends the data. A request for 10 or 11 also ends the
    // data, so an exact fit needs no empty follow-up packet. A request for 9 leaves one row and
    // keeps a cursor open. The end flag and a zero cursor always agree.
    for (const Case c : {Case{-1, 10, true}, Case{10, 10, true}, Case{11, 10, true}, Case{9, 9, false}}) {
        SCOPED_TRACE(c.rows);
        const FetchOutcome out = fetch("pCY_House", {}, c.rows);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        EXPECT_EQ(out.packet.rows.size(), c.expected);
        EXPECT_EQ(out.packet.endOfData, c.end);
        EXPECT_EQ(out.packet.cursor == 0, c.end);
    }
}

TEST_F(Fetch, ClosedCursorsAreGone)
{
    addRooms(10);
    // Two fetches of the same provider get distinct cursors. Closing one leaves the other usable,
    // and closeAllCursors ends the rest.
    const FetchOutcome a = fetch("pCY_House", {}, 2);
    const FetchOutcome b = fetch("pCY_House", {}, 2);
    ASSERT_FALSE(a.packet.endOfData);
    ASSERT_NE(a.packet.cursor, b.packet.cursor);
    engine->closeCursor(a.packet.cursor);
    EXPECT_FALSE(engine->fetchMore(a.packet.cursor, 2).ok);
    EXPECT_TRUE(engine->fetchMore(b.packet.cursor, 2).ok);
    engine->closeAllCursors();
    EXPECT_FALSE(engine->fetchMore(b.packet.cursor, 2).ok);
}

TEST_F(Fetch, AStatementMissingAFieldOfTheListFailsNamingIt)
{
    // The list of pCY_KDZB starts with DJBH, so a statement returning only DJBH fails at the next
    // listed field. The error names only that first missing field.
    const FetchOutcome out = fetch("pCY_KDZB", QStringLiteral("select DJBH from CY_KDZB"));
    EXPECT_FALSE(out.ok);
    // RQ is the first field of the list after DJBH.
    EXPECT_EQ(out.error, QStringLiteral("Field 'RQ' not found"));

    // Even a full select fails when the table lacks a listed field, here aBH.
    const FetchOutcome lines = fetch("pCY_KD", QStringLiteral("select * from CY_KD"));
    EXPECT_FALSE(lines.ok);
    EXPECT_EQ(lines.error, QStringLiteral("Field 'aBH' not found"));
}

TEST_F(Fetch, ExtraColumnsAreDroppedAndNamesMatchWithoutRegardToCase)
{
    exec(QStringLiteral("INSERT INTO CY_House (ID, MC, ParentCode, S1) VALUES (7, '大厅', 3, 'x');"));
    // The statement puts extra columns first and last and lists the rest in reverse order and
    // lowercase. The packet still follows the list's order and spelling, and Extra and Other are
    // dropped.
    const FetchOutcome out =
        fetch("pCY_House",
              QStringLiteral("select 42 as Extra, f2, f1, s2, s1, parentcode, mc, id, 'y' as Other from cy_house"));
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    const ProviderDef &p = provider("pCY_House");
    ASSERT_EQ(out.packet.fields.size(), p.fields.size());
    for (int i = 0; i < p.fields.size(); ++i)
        EXPECT_EQ(out.packet.fields[i].name, p.fields[i].name);
    ASSERT_EQ(out.packet.rows.size(), 1);
    const Row &row = out.packet.rows.first();
    ASSERT_EQ(row.size(), p.fields.size());
    EXPECT_EQ(valueOf(out.packet, row, "ID").toLongLong(), 7);
    EXPECT_EQ(valueOf(out.packet, row, "MC").toString(), QStringLiteral("大厅"));
    EXPECT_EQ(valueOf(out.packet, row, "ParentCode").toLongLong(), 3);
    EXPECT_EQ(valueOf(out.packet, row, "S1").toString(), QStringLiteral("x"));
}

TEST_F(Fetch, InnerJoinsLeaveOutRowsWithoutTheirPartner)
{
    // Each provider joins to a partner row. CY_HouseTable row 2 has HouseID 99, CY_KD's second
    // line has HPID 6, and group 50 has bmid 999, and none of these partners exists, so those rows
    // must be missing from the results.
    exec(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, '大厅');"
                        "INSERT INTO CY_HouseTable (ID, HouseID, BH) VALUES (1, 1, '01'), (2, 99, '02'), (3, 1, '03');"
                        "INSERT INTO HP (ID, BH, PM, JJJ) VALUES (5, '0005', '鱼', 12.5);"
                        "INSERT INTO CY_KD (DJBH, HPID, SL) VALUES ('A', 5, 1), ('A', 6, 2), ('A', 5, 3);"
                        "INSERT INTO AppUserGroup (ID, gName, bmid) VALUES (50, 'orphans', 999);"));
    struct Case {
        const char *provider;
        const char *column;
        QVariantList expected;
    };
    // The expected group IDs come from the same join run directly, because the template supplies
    // groups of its own; group 50 drops out of that join.
    const QVariantList groups = [&] {
        QVariantList ids;
        for (const auto &row :
             query(QStringLiteral("select g.ID from AppUserGroup g, BM b where g.bmid = b.ID order by g.ID")))
            ids.append(row.first());
        return ids;
    }();
    ASSERT_FALSE(groups.isEmpty());  // the template's group has its department
    const Case cases[] = {
        {"pCY_HouseTable", "BH", {QStringLiteral("01"), QStringLiteral("03")}},
        {"pCY_KD", "SL", {1.0, 3.0}},
        {"pAppUserGroup", "ID", groups},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.provider);
        const FetchOutcome out = fetch(c.provider);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        QVariantList values;
        for (const Row &row : out.packet.rows)
            values.append(valueOf(out.packet, row, QString::fromLatin1(c.column)));
        // Sorting makes the check independent of the provider's row order. Values are compared as
        // strings afterwards, so 1.0 matches SL whatever numeric type it comes back as.
        std::sort(values.begin(), values.end(), [](const QVariant &a, const QVariant &b) {
            return QVariant::compare(a, b) == QPartialOrdering::Less;
        });
        ASSERT_EQ(values.size(), c.expected.size());
        for (int i = 0; i < values.size(); ++i)
            EXPECT_EQ(values[i].toString(), c.expected[i].toString());
    }
}

TEST_F(Fetch, FieldDescriptionsCarryTypesAndFlags)
{
    exec(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, '大厅');"
                        "INSERT INTO CY_HouseTable (ID, HouseID, BH) VALUES (1, 1, '01');"));
    const FetchOutcome tables = fetch("pCY_HouseTable");
    ASSERT_TRUE(tables.ok) << tables.error.toStdString();
    struct Case {
        const char *field;
        const char *type;
        int size;
        bool readOnly, written, locate, key;
    };
    // Each case gives the type name, the size (checked only when nonzero) and the flags. Unlike
    // the table's own columns, housemc is read-only, is not written and is not a key.
    const Case cases[] = {
        {"ID", "Integer", 0, false, true, true, true},
        {"BH", "Text", 50, false, true, false, false},
        {"LowAmount", "Float", 0, false, true, false, false},
        {"housemc", "Text", 50, true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        const int i = fieldIndex(tables.packet.fields, QString::fromLatin1(c.field));
        ASSERT_GE(i, 0);
        const FieldDescription &f = tables.packet.fields[i];
        EXPECT_EQ(f.type, QString::fromLatin1(c.type));
        if (c.size) {
            EXPECT_EQ(f.size, c.size);
        }
        EXPECT_EQ(f.readOnly, c.readOnly);
        EXPECT_EQ(f.written, c.written);
        EXPECT_EQ(f.locate, c.locate);
        EXPECT_EQ(f.key, c.key);
        EXPECT_FALSE(f.deferred);
    }

    const FetchOutcome lines = fetch("pCY_KD");
    ASSERT_TRUE(lines.ok);
    // CY_KD's ID is an autonumber: it stays a key but is not written, the same rule the first test
    // checks for every provider.
    const FieldDescription &id = lines.packet.fields[fieldIndex(lines.packet.fields, QStringLiteral("ID"))];
    EXPECT_EQ(id.type, QStringLiteral("AutoInc"));
    EXPECT_FALSE(id.written);
    EXPECT_TRUE(id.key);
    const FieldDescription &rq = lines.packet.fields[fieldIndex(lines.packet.fields, QStringLiteral("RQ"))];
    EXPECT_EQ(rq.type, QStringLiteral("DateTime"));
}

TEST_F(Fetch, FreeCommandColumnsAreAllWrittenAndLocateExceptAutonumbersAndLongValues)
{
    exec(QStringLiteral("INSERT INTO CY_YD (ID, F_Name, F_BZ) VALUES (1, '张', 'note');"));
    // pTmp has no field list, so the flags come from the statement's own columns, including the
    // computed Twice. No column is a key or read-only, all are written, and only the Memo-style
    // F_BZ is not a locate field.
    const FetchOutcome out = fetch("pTmp", QStringLiteral("select ID, F_Name, F_BZ, F_JE * 2 as Twice from CY_YD"));
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    ASSERT_EQ(out.packet.fields.size(), 4);
    for (const FieldDescription &f : out.packet.fields) {
        SCOPED_TRACE(f.name.toStdString());
        EXPECT_FALSE(f.readOnly);
        EXPECT_TRUE(f.written);
        EXPECT_FALSE(f.key);
        EXPECT_EQ(f.locate, f.name != QStringLiteral("F_BZ"));
    }
    const FetchOutcome lines = fetch("pTmp", QStringLiteral("select * from CY_KD"));
    ASSERT_TRUE(lines.ok);
    // With select * on CY_KD, the autonumber comes first and is the one column not written.
    EXPECT_FALSE(lines.packet.fields.first().written);  // the autonumber
}

TEST_F(Fetch, FreeCommandProvidersNeedAStatement)
{
    // pTmp has no statement of its own, so a fetch without a client statement must fail with a
    // message.
    const FetchOutcome tmp = fetch("pTmp");
    EXPECT_FALSE(tmp.ok);
    EXPECT_FALSE(tmp.error.isEmpty());

    // The report module's own statement is incomplete: only a client statement runs.
    const ProviderDef &report = provider("pKhXsHz", Module::DatasBb);
    const FetchOutcome own = engine->fetch(report, {}, {}, -1);
    EXPECT_FALSE(own.ok);
    EXPECT_FALSE(own.error.isEmpty());
    const FetchOutcome client = engine->fetch(report, QStringLiteral("select count(*) as N from BM"), {}, -1);
    ASSERT_TRUE(client.ok) << client.error.toStdString();
    ASSERT_EQ(client.packet.rows.size(), 1);
}

TEST_F(Fetch, OnlySelectsRunAsFetches)
{
    exec(QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, 'a');"));
    // The data-changing statements, and an incomplete update, are all refused as fetches. MC keeps
    // 'a' and writeTurns stays 0, so no write turn was even requested.
    for (const char *statement : {"delete from CY_House", "update CY_House set MC = 'b'", "update CY_House"}) {
        SCOPED_TRACE(statement);
        EXPECT_FALSE(fetch("pTmp", QString::fromLatin1(statement)).ok);
    }
    EXPECT_EQ(scalar(QStringLiteral("select MC from CY_House where ID = 1")).toString(), QStringLiteral("a"));
    EXPECT_EQ(writeTurns, 0);
}

TEST_F(Fetch, ParametersAreBound)
{
    addRooms(5);
    zq::db::Parameters params;
    // The key is the parameter's name without its colon, bound to :id in the statement.
    params.named.insert(QStringLiteral("id"), 3);
    const FetchOutcome out = fetch("pCY_House", QStringLiteral("select * from CY_House where ID = :id"), -1, params);
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    ASSERT_EQ(out.packet.rows.size(), 1);
    EXPECT_EQ(valueOf(out.packet, out.packet.rows.first(), "MC").toString(), QStringLiteral("room 3"));
}

TEST_F(Fetch, MemoAndBlobValuesAreDeferredAndFetchedOnDemand)
{
    // A 200000-byte value filled with i * 7 per byte, so byte ranges taken at different offsets
    // can be compared against picture.mid.
    QByteArray picture(200000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7);
    {
        QString error;
        ASSERT_TRUE(
            other->execScript(QStringLiteral("INSERT INTO CY_YD (ID, F_Name, F_BZ) VALUES (1, '张', '靠窗的位置');"
                                             "INSERT INTO hp_pict (ID, YGID, Ext) VALUES (4, 5, 'jpg');"),
                              &error));
        zq::db::Parameters params;
        params.named.insert(QStringLiteral("p"), picture);
        // The picture goes in through a bound parameter on the other connection once the row
        // exists.
        ASSERT_TRUE(zq::db::runJet(*other, QStringLiteral("update hp_pict set pict = :p where ID = 4"), params).ok);
    }

    const FetchOutcome bookings = fetch("pCY_YD");
    ASSERT_TRUE(bookings.ok) << bookings.error.toStdString();
    const int memo = fieldIndex(bookings.packet.fields, QStringLiteral("F_BZ"));
    ASSERT_GE(memo, 0);
    EXPECT_EQ(bookings.packet.fields[memo].type, QStringLiteral("Memo"));
    EXPECT_TRUE(bookings.packet.fields[memo].deferred);
    // A deferred field arrives as an invalid QVariant in the fetched row, while ordinary fields
    // such as F_Name are filled.
    EXPECT_FALSE(bookings.packet.rows.first()[memo].isValid());
    EXPECT_EQ(valueOf(bookings.packet, bookings.packet.rows.first(), "F_Name").toString(), QStringLiteral("张"));

    // fetchBlob reads one value by table, key map and field name, all given in lowercase here.
    // Offset 0 with length -1 reads the whole value.
    const BlobOutcome note = engine->fetchBlob(provider("pCY_YD"), QStringLiteral("cy_yd"), {{QStringLiteral("id"), 1}},
                                               QStringLiteral("f_bz"), 0, -1);
    ASSERT_TRUE(note.ok) << note.error.toStdString();
    EXPECT_EQ(note.value.toString(), QStringLiteral("靠窗的位置"));

    const FetchOutcome pictures = fetch("pHp_Pict");
    ASSERT_TRUE(pictures.ok);
    const int pict = fieldIndex(pictures.packet.fields, QStringLiteral("pict"));
    EXPECT_EQ(pictures.packet.fields[pict].type, QStringLiteral("Blob"));
    EXPECT_TRUE(pictures.packet.fields[pict].deferred);
    EXPECT_FALSE(pictures.packet.rows.first()[pict].isValid());

    const ProviderDef &hpPict = provider("pHp_Pict");
    const QVariantMap key{{QStringLiteral("ID"), 4}};
    const BlobOutcome whole = engine->fetchBlob(hpPict, QStringLiteral("hp_pict"), key, QStringLiteral("pict"), 0, -1);
    ASSERT_TRUE(whole.ok) << whole.error.toStdString();
    EXPECT_EQ(whole.value.toByteArray(), picture);
    // Ranges of a large value, and past its end.
    const BlobOutcome middle =
        engine->fetchBlob(hpPict, QStringLiteral("hp_pict"), key, QStringLiteral("pict"), 65536, 1000);
    ASSERT_TRUE(middle.ok);
    EXPECT_EQ(middle.value.toByteArray(), picture.mid(65536, 1000));
    const BlobOutcome tail =
        engine->fetchBlob(hpPict, QStringLiteral("hp_pict"), key, QStringLiteral("pict"), 199990, 1000);
    EXPECT_EQ(tail.value.toByteArray(), picture.mid(199990));
    const BlobOutcome beyond =
        engine->fetchBlob(hpPict, QStringLiteral("hp_pict"), key, QStringLiteral("pict"), 300000, 10);
    ASSERT_TRUE(beyond.ok);
    EXPECT_TRUE(beyond.value.toByteArray().isEmpty());

    // A row that is gone, or a value that is Null, gives no value.
    const BlobOutcome gone = engine->fetchBlob(hpPict, QStringLiteral("hp_pict"), {{QStringLiteral("ID"), 5}},
                                               QStringLiteral("pict"), 0, -1);
    // A key that matches no row is not an error; the value is simply invalid.
    ASSERT_TRUE(gone.ok);
    EXPECT_FALSE(gone.value.isValid());
}

TEST_F(Fetch, FetchBlobAcceptsOnlyRealTablesAndTheirColumns)
{
    exec(QStringLiteral("INSERT INTO CY_YD (ID, F_BZ) VALUES (1, 'x');"));
    const ProviderDef &p = provider("pCY_YD");
    const QVariantMap key{{QStringLiteral("ID"), 1}};
    struct Case {
        const char *table;
        QVariantMap keys;
        const char *field;
    };
    // Each case must fail with a message: an unknown table, a system table, an unknown column, a
    // field name or key name that closes the bracket quoting to add its own SQL, and an empty key
    // map.
    const Case cases[] = {
        {"NoSuchTable", key, "F_BZ"},
        {"sqlite_schema", {{QStringLiteral("name"), QStringLiteral("CY_YD")}}, "sql"},
        {"CY_YD", key, "NoSuchField"},
        {"CY_YD", key, "F_BZ] from CY_YD; select [F_BZ"},
        {"CY_YD", {{QStringLiteral("ID] = 1 or [ID"), 1}}, "F_BZ"},
        {"CY_YD", {}, "F_BZ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table + std::string(" ") + c.field);
        const BlobOutcome out =
            engine->fetchBlob(p, QString::fromLatin1(c.table), c.keys, QString::fromLatin1(c.field), 0, -1);
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(out.error.isEmpty());
    }
}

TEST_F(Fetch, FiltersApplyToLaterFetchesOfTheirDataset)
{
    addRooms(6);
    // Dataset names here are provider names without their leading p, written in any case. The
    // filter applies to later fetches of that provider only.
    ASSERT_TRUE(engine->setFilter(QStringLiteral("cy_house"), QStringLiteral("ID > 4 or MC = 'room 1'")).ok);

    auto ids = [&](const FetchOutcome &out) {
        QList<qint64> list;
        for (const Row &row : out.packet.rows)
            list.append(valueOf(out.packet, row, "ID").toLongLong());
        std::sort(list.begin(), list.end());
        return list;
    };
    const FetchOutcome own = fetch("pCY_House");
    ASSERT_TRUE(own.ok) << own.error.toStdString();
    // IDs above 4 are 5 and 6, and 'room 1' adds ID 1.
    EXPECT_EQ(ids(own), (QList<qint64>{1, 5, 6}));
    // A client statement of the same provider is filtered too.
    const FetchOutcome client = fetch("pCY_House", QStringLiteral("select * from CY_House where ID <> 6;"));
    ASSERT_TRUE(client.ok) << client.error.toStdString();
    EXPECT_EQ(ids(client), (QList<qint64>{1, 5}));
    // Other datasets are not.
    const FetchOutcome tmp = fetch("pTmp", QStringLiteral("select * from CY_House"));
    EXPECT_EQ(tmp.packet.rows.size(), 6);

    // An empty expression clears the filter, so all six rows return.
    ASSERT_TRUE(engine->setFilter(QStringLiteral("CY_House"), QString()).ok);
    EXPECT_EQ(fetch("pCY_House").packet.rows.size(), 6);
}

TEST_F(Fetch, AFilterKeepsTheStatementsOrder)
{
    // The BH values are inserted out of order and 'x' is filtered out; the packet must still come
    // back sorted by BH, so the filter must not disturb the statement's ordering.
    exec(QStringLiteral(
        "INSERT INTO HP (ID, BH, PM) VALUES (1, '0003', 'c'), (2, '0001', 'a'), (3, '0002', 'b'), (4, '0004', 'x');"));
    ASSERT_TRUE(engine->setFilter(QStringLiteral("Hp"), QStringLiteral("PM <> 'x'")).ok);
    const FetchOutcome out = fetch("pHp");
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    QStringList numbers;
    for (const Row &row : out.packet.rows)
        numbers.append(valueOf(out.packet, row, "BH").toString());
    EXPECT_EQ(numbers, (QStringList{"0001", "0002", "0003"}));
}

TEST_F(Fetch, BadFiltersAndUnknownDatasetsAreRefused)
{
    struct Case {
        const char *dataset;
        const char *expression;
    };
    // Refused: an unknown dataset, an incomplete expression, an unknown column, a parenthesis that
    // closes early to widen the condition, a second statement, an order-by clause, and an
    // unterminated string on the free-command dataset Tmp.
    const Case cases[] = {
        {"NoSuchDataset", "ID = 1"},
        {"CY_KDZB", "DJBH ="},
        {"CY_KDZB", "NoSuchColumn = 1"},
        {"CY_KDZB", "DJBH = 'a') or (1 = 1"},
        {"CY_KDZB", "1 = 1; delete from CY_KDZB"},
        {"CY_KDZB", "1 = 1 order by DJBH"},
        {"Tmp", "ID = 'a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dataset) + ": " + c.expression);
        const Outcome out = engine->setFilter(QString::fromLatin1(c.dataset), QString::fromLatin1(c.expression));
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(out.error.isEmpty());
    }
    // A refused filter leaves the dataset unfiltered.
    exec(QStringLiteral("INSERT INTO CY_KDZB (DJBH) VALUES ('a'), ('b');"));
    EXPECT_EQ(fetch("pCY_KDZB").packet.rows.size(), 2);
    // The report module's datasets take filters too.
    EXPECT_TRUE(engine->setFilter(QStringLiteral("KhXsHz"), QStringLiteral("N > 0")).ok);
}

TEST_F(Fetch, AnOpenQueryNeverBlocksTheSessionsOwnWrites)
{
    // A query over 200 rows stays open after its first 50, another client commits, and then the
    // session writes through its callback.
    addRooms(200);
    const FetchOutcome first = fetch("pCY_House", QStringLiteral("select * from CY_House order by ID"), 50);
    ASSERT_TRUE(first.ok);
    ASSERT_EQ(first.packet.rows.size(), 50);
    ASSERT_FALSE(first.packet.endOfData);

    // Another client commits in between.
    exec(QStringLiteral("UPDATE CY_House SET S1 = 'changed' WHERE ID = 150;"));

    // The session's own write still gets its transaction.
    const Row row = first.packet.rows.at(9);
    // Row index 9 is ID 10 under order by ID; it is sent as a Modify with only MC assigned.
    const ApplyOutcome applied = engine->apply(
        provider("pCY_House"),
        changes(first.packet, {}, {modified(first.packet, row, {{QStringLiteral("MC"), QStringLiteral("ten")}})}), 0);
    ASSERT_TRUE(applied.ok) << applied.error.toStdString();
    EXPECT_EQ(applied.result.failedCount, 0);
    EXPECT_EQ(scalar(QStringLiteral("select MC from CY_House where ID = 10")).toString(), QStringLiteral("ten"));

    // -1 reads all remaining rows, so the open cursor still delivers IDs 51 to 200 after the
    // write.
    const FetchOutcome rest = engine->fetchMore(first.packet.cursor, -1);
    ASSERT_TRUE(rest.ok) << rest.error.toStdString();
    ASSERT_EQ(rest.packet.rows.size(), 150);
    EXPECT_TRUE(rest.packet.endOfData);
    EXPECT_EQ(valueOf(rest.packet, rest.packet.rows.first(), "ID").toLongLong(), 51);
    EXPECT_EQ(valueOf(rest.packet, rest.packet.rows.last(), "ID").toLongLong(), 200);
}

}  // namespace

// ---- queries read in packets

namespace {

// A connection of another client that folds the log back only when no reader holds it (and
// waits for readers only briefly).
std::unique_ptr<zq::db::Connection> checkpointer(const QString &path)
{
    zq::db::OpenOptions brief;
    // With a 200 ms busy timeout, a flush attempt returns Busy quickly while a reader holds the
    // log instead of waiting long.
    brief.busyTimeoutMs = 200;
    QString error;
    auto connection = zq::db::Connection::open(path, brief, &error);
    EXPECT_TRUE(connection) << error.toStdString();
    return connection;
}

}  // namespace

TEST_F(Fetch, AFetchInPacketsSeesEveryCommitWhileAnotherQueryOfTheSessionIsOpen)
{
    addRooms(200);
    const QString statement = QStringLiteral("select * from CY_House order by ID");
    const FetchOutcome open = fetch("pCY_House", statement, 50);
    ASSERT_TRUE(open.ok) << open.error.toStdString();
    ASSERT_FALSE(open.packet.endOfData);
    // A query with rows left counts as open.
    EXPECT_EQ(engine->openQueryCount(), 1);

    // The session writes, and another client too.
    const ExecuteOutcome written =
        engine->execute(provider("pTmp"), QStringLiteral("update CY_House set MC = 'own' where ID = 120"), {});
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    exec(QStringLiteral("UPDATE CY_House SET MC = 'theirs' WHERE ID = 121;"));

    // A fetch started after both commits opens a second query and sees the session's 'own' and the
    // other client's 'theirs'.
    const FetchOutcome fresh =
        fetch("pCY_House", QStringLiteral("select * from CY_House where ID >= 120 order by ID"), 2);
    ASSERT_TRUE(fresh.ok) << fresh.error.toStdString();
    ASSERT_EQ(fresh.packet.rows.size(), 2);
    EXPECT_EQ(valueOf(fresh.packet, fresh.packet.rows.at(0), "MC").toString(), QStringLiteral("own"));
    EXPECT_EQ(valueOf(fresh.packet, fresh.packet.rows.at(1), "MC").toString(), QStringLiteral("theirs"));
    EXPECT_EQ(engine->openQueryCount(), 2);

    // The first query goes on in the snapshot it started with.
    const FetchOutcome rest = engine->fetchMore(open.packet.cursor, -1);
    ASSERT_TRUE(rest.ok) << rest.error.toStdString();
    ASSERT_EQ(rest.packet.rows.size(), 150);
    EXPECT_TRUE(rest.packet.endOfData);
    // The rest starts at ID 51, so index 69 is ID 120, and it still shows the value from before
    // the session's update.
    EXPECT_EQ(valueOf(rest.packet, rest.packet.rows.at(69), "ID").toLongLong(), 120);
    EXPECT_EQ(valueOf(rest.packet, rest.packet.rows.at(69), "MC").toString(), QStringLiteral("room 120"));
    // Reading a query to its end closes it, so only the newer query remains open.
    EXPECT_EQ(engine->openQueryCount(), 1);
    engine->closeAllCursors();
    EXPECT_EQ(engine->openQueryCount(), 0);
}

TEST_F(Fetch, AQueryLeftUnreadParksItsRowsAndLetsGoOfItsSnapshot)
{
    addRooms(200);
    auto folder = checkpointer(path);
    // -1 means no housekeeping is due while no query is open.
    EXPECT_EQ(engine->msUntilHousekeeping(), -1);
    engine->setOpenQueryLimits(60'000, 60'000);
    const FetchOutcome open = fetch("pCY_House", QStringLiteral("select * from CY_House order by ID"), 50);
    ASSERT_TRUE(open.ok) << open.error.toStdString();
    // Just under 60000 ms is due after the fetch, matching the first limit.
    const int due = engine->msUntilHousekeeping();
    EXPECT_GT(due, 50'000);
    EXPECT_LE(due, 60'001);
    exec(QStringLiteral("UPDATE CY_House SET MC = 'changed' WHERE ID = 150; DELETE FROM CY_House WHERE ID = 200;"));
    QString error;
    // While the open query holds its snapshot, the other connection cannot fold the log back, so
    // the flush reports Busy.
    EXPECT_EQ(folder->flushLog(&error), zq::db::Connection::FlushResult::Busy);
    engine->housekeeping();  // nothing is due yet
    EXPECT_EQ(engine->openQueryCount(), 1);

    // Its time is up: the rest is read into memory and the snapshot ends.
    engine->setOpenQueryLimits(0, 60'000);
    EXPECT_LE(engine->msUntilHousekeeping(), 1);
    // With the first limit at 0, housekeeping parks the query at once; after that no query is open
    // and the flush completes.
    engine->housekeeping();
    EXPECT_EQ(engine->openQueryCount(), 0);
    EXPECT_EQ(engine->msUntilHousekeeping(), -1);
    EXPECT_EQ(folder->flushLog(&error), zq::db::Connection::FlushResult::Done) << error.toStdString();

    // Parked rows keep the snapshot's contents: the next 100 rows are IDs 51 to 150 and ID 150
    // still reads 'room 150'. ID 200, deleted afterwards, is still the last row.
    FetchOutcome next = engine->fetchMore(open.packet.cursor, 100);
    ASSERT_TRUE(next.ok) << next.error.toStdString();
    ASSERT_EQ(next.packet.rows.size(), 100);
    EXPECT_FALSE(next.packet.endOfData);
    EXPECT_EQ(valueOf(next.packet, next.packet.rows.at(99), "MC").toString(), QStringLiteral("room 150"));
    FetchOutcome last = engine->fetchMore(open.packet.cursor, 100);
    ASSERT_TRUE(last.ok);
    ASSERT_EQ(last.packet.rows.size(), 50);
    EXPECT_EQ(valueOf(last.packet, last.packet.rows.last(), "ID").toLongLong(), 200);
    EXPECT_TRUE(last.packet.endOfData);
}

TEST_F(Fetch, BeyondFourOpenQueriesTheRestWaitsInMemory)
{
    addRooms(30);
    QVector<qint64> cursors;
    for (int i = 0; i < 6; ++i) {
        const FetchOutcome out = fetch("pCY_House", QStringLiteral("select * from CY_House order by ID"), 10);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        cursors << out.packet.cursor;
    }
    // Six queries over 30 rows each read 10, but only four stay open; the rows of the other two
    // wait in memory.
    EXPECT_EQ(engine->openQueryCount(), 4);
    for (const qint64 cursor : cursors) {
        // Every cursor, open or held in memory, returns the same remaining 20 rows starting at ID
        // 11.
        const FetchOutcome rest = engine->fetchMore(cursor, -1);
        ASSERT_TRUE(rest.ok) << rest.error.toStdString();
        ASSERT_EQ(rest.packet.rows.size(), 20);
        EXPECT_EQ(valueOf(rest.packet, rest.packet.rows.first(), "ID").toLongLong(), 11);
    }
    EXPECT_EQ(engine->openQueryCount(), 0);
}

TEST_F(Fetch, AParkedQueryOfMoreRowsThanACursorHoldsAnswersItsNextPacketWithAnError)
{
    addRooms(80);  // 80³ = 512,000 rows
    const FetchOutcome open = fetch(
        "pTmp", QStringLiteral("select a.ID as X, b.ID as Y, c.ID as Z from CY_House a, CY_House b, CY_House c"), 10);
    ASSERT_TRUE(open.ok) << open.error.toStdString();
    ASSERT_EQ(open.packet.rows.size(), 10);
    // Limits of 0 make housekeeping park the query immediately. Parking 512000 rows exceeds what a
    // parked cursor holds, so the next packet answers with that error.
    engine->setOpenQueryLimits(0, 0);
    engine->housekeeping();
    EXPECT_EQ(engine->openQueryCount(), 0);
    const FetchOutcome next = engine->fetchMore(open.packet.cursor, 10);
    EXPECT_FALSE(next.ok);
    EXPECT_TRUE(next.error.contains(QLatin1String("more than 500000 rows"))) << next.error.toStdString();
    // After the error the cursor is gone, so a further request also fails.
    EXPECT_FALSE(engine->fetchMore(open.packet.cursor, 10).ok);
}
