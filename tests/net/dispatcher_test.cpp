/*
 * Drives Dispatcher, which maps each decoded CBOR request (id, op and fields) to a reply map and a
 * close flag, using a fake handler factory whose Probe counts sessions created and destroyed and
 * records the calls and arguments that reached them. The first request must be "open" with a known
 * module, and only that creates a session. Later ops have their fields checked and converted
 * before the session sees them: a malformed field is an error reply that keeps the connection,
 * while an unusable id, an unknown op or a first request other than open also closes it. Failures
 * raised inside the session become error replies, and the log records refusals and breaches
 * without arguments or statements.
 */
#include "server/net/dispatcher.h"

#include "common/wire.h"
#include "server/log/log.h"
#include "tests/net/fake_handler.h"

#include <QCborArray>
#include <QFile>
#include <QTemporaryDir>

namespace zq::net::test {
namespace {

// Builds a request map with id and op first, then the given fields under Latin-1 keys.
QCborMap request(qint64 id, const QString &op, std::initializer_list<std::pair<const char *, QCborValue>> fields = {})
{
    QCborMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("op"), op);
    for (const auto &[key, value] : fields)
        map.insert(QLatin1String(key), value);
    return map;
}

// Only an "ok" that is exactly false marks an error; a reply with no "ok" is not one.
bool isError(const QCborMap &reply) { return reply.value(QStringLiteral("ok")) == QCborValue(false); }
QString errorOf(const QCborMap &reply) { return reply.value(QStringLiteral("error")).toString(); }
// Gives -1 when the reply's id is missing or not an integer, which no check below expects.
qint64 idOf(const QCborMap &reply) { return reply.value(QStringLiteral("id")).toInteger(-1); }

class DispatcherTest : public testing::Test {
protected:
    // probe is declared before dispatcher, so it already exists when the factory built from it is
    // handed to the dispatcher.
    Probe probe;
    Dispatcher dispatcher{fakeFactory(probe)};

    // Opens Lmrs.datas with id 1. A failed ASSERT here ends only this helper, not the calling
    // test.
    void open()
    {
        const auto outcome =
            dispatcher.handle(request(1, QStringLiteral("open"), {{"module", QStringLiteral("Lmrs.datas")}}));
        ASSERT_FALSE(isError(outcome.reply)) << errorOf(outcome.reply).toStdString();
    }
};

// The module is matched without regard to case, and the reply gives its own spelling, so
// LMRS.DATASBB comes back as Lmrs.DatasBb. Exactly one session is created.
TEST_F(DispatcherTest, OpenNamesModuleServerAndVersion)
{
    const auto outcome =
        dispatcher.handle(request(1, QStringLiteral("open"), {{"module", QStringLiteral("LMRS.DATASBB")}}));
    EXPECT_FALSE(outcome.close);
    EXPECT_EQ(idOf(outcome.reply), 1);
    const QCborMap result = outcome.reply.value(QStringLiteral("result")).toMap();
    EXPECT_EQ(result.value(QStringLiteral("module")).toString(), QStringLiteral("Lmrs.DatasBb"));
    EXPECT_EQ(result.value(QStringLiteral("server")).toString(), QStringLiteral("ZqServer"));
    EXPECT_EQ(result.value(QStringLiteral("version")).toString(), serverVersion());
    EXPECT_FALSE(serverVersion().isEmpty());
    EXPECT_EQ(probe.created, 1);
    EXPECT_TRUE(dispatcher.isOpen());
}

// Every op except open, sent first, is a breach that closes the connection. Each op gets a fresh
// dispatcher because a breach ends the one it hits. The reply still carries the request's id 9,
// and no session is created or called.
TEST_F(DispatcherTest, EveryOtherFirstRequestIsABreach)
{
    for (const char *op : {"call", "fetch", "fetchMore", "close", "execute", "apply", "fetchBlob"}) {
        Dispatcher fresh(fakeFactory(probe));
        const auto outcome = fresh.handle(request(9, QLatin1String(op), {{"method", QStringLiteral("Echo")}}));
        EXPECT_TRUE(outcome.close) << op;
        EXPECT_TRUE(isError(outcome.reply)) << op;
        EXPECT_EQ(idOf(outcome.reply), 9) << op;
        EXPECT_TRUE(errorOf(outcome.reply).contains(QLatin1String("open"))) << errorOf(outcome.reply).toStdString();
    }
    EXPECT_EQ(probe.created, 0);
    EXPECT_TRUE(probe.calls.isEmpty());
}

// An unknown module is named in the error but does not close. A second open, spelled in lower
// case, then succeeds on the same dispatcher.
TEST_F(DispatcherTest, AnUnknownModuleIsAnErrorAndTheConnectionMayTryAgain)
{
    auto outcome = dispatcher.handle(request(1, QStringLiteral("open"), {{"module", QStringLiteral("Lmrs.other")}}));
    EXPECT_FALSE(outcome.close);
    EXPECT_TRUE(isError(outcome.reply));
    EXPECT_TRUE(errorOf(outcome.reply).contains(QLatin1String("Lmrs.other")));
    EXPECT_FALSE(dispatcher.isOpen());

    outcome = dispatcher.handle(request(2, QStringLiteral("open"), {{"module", QStringLiteral("lmrs.datas")}}));
    EXPECT_FALSE(isError(outcome.reply));
    EXPECT_TRUE(dispatcher.isOpen());
}

TEST_F(DispatcherTest, RequestsWithoutAUsableIdAreAnsweredWithIdZeroAndClose)
{
    // Only a positive integer id is usable. A missing id, 0, -4, the text "1" and the float 1.0
    // are all answered with id 0 and closed, before the open they carry can create a session.
    const QCborValue badIds[] = {QCborValue(), QCborValue(0), QCborValue(-4), QCborValue(QStringLiteral("1")),
                                 QCborValue(1.0)};
    for (const QCborValue &id : badIds) {
        QCborMap map;
        map.insert(QStringLiteral("op"), QStringLiteral("open"));
        map.insert(QStringLiteral("module"), QStringLiteral("Lmrs.datas"));
        if (!id.isUndefined())
            map.insert(QStringLiteral("id"), id);
        const auto outcome = dispatcher.handle(map);
        EXPECT_TRUE(outcome.close) << id.toDiagnosticNotation().toStdString();
        EXPECT_EQ(idOf(outcome.reply), 0);
        EXPECT_TRUE(isError(outcome.reply));
    }
    EXPECT_EQ(probe.created, 0);
}

TEST_F(DispatcherTest, UnknownOpsClose)
{
    open();
    // Op names are case-sensitive, so "Call" is unknown like "drop". A number or a missing op also
    // closes, and the reply keeps the usable id 5.
    for (const QCborValue &op :
         {QCborValue(QStringLiteral("drop")), QCborValue(QStringLiteral("Call")), QCborValue(3), QCborValue()}) {
        QCborMap map;
        map.insert(QStringLiteral("id"), 5);
        if (!op.isUndefined())
            map.insert(QStringLiteral("op"), op);
        const auto outcome = dispatcher.handle(map);
        EXPECT_TRUE(outcome.close) << op.toDiagnosticNotation().toStdString();
        EXPECT_EQ(idOf(outcome.reply), 5);
        EXPECT_TRUE(errorOf(outcome.reply).contains(QLatin1String("unknown op")));
    }
}

// A second open is refused without closing, creates no second session and leaves the first one
// open.
TEST_F(DispatcherTest, OpenTwiceIsAnErrorThatKeepsTheSession)
{
    open();
    const auto outcome =
        dispatcher.handle(request(2, QStringLiteral("open"), {{"module", QStringLiteral("Lmrs.datas")}}));
    EXPECT_FALSE(outcome.close);
    EXPECT_TRUE(isError(outcome.reply));
    EXPECT_EQ(probe.created, 1);
    EXPECT_TRUE(dispatcher.isOpen());
}

TEST_F(DispatcherTest, CallCarriesArgumentsAndValue)
{
    open();
    // The args cover text, a bool, a double, null and a nested array, to show how each is
    // converted on the way in.
    const QCborArray args{QStringLiteral("CY_KDZB"), true, 2.5, QCborValue(QCborValue::Null),
                          QCborArray{1, QStringLiteral("x")}};
    const auto outcome =
        dispatcher.handle(request(2, QStringLiteral("call"), {{"method", QStringLiteral("Echo")}, {"args", args}}));
    ASSERT_FALSE(isError(outcome.reply)) << errorOf(outcome.reply).toStdString();
    // The conversion turns true into the integer 1, null into an invalid QVariant, and the nested
    // array into a list whose integer is qint64.
    const QVariantList expected{QStringLiteral("CY_KDZB"), qint64(1), 2.5, QVariant(),
                                QVariantList{qint64(1), QStringLiteral("x")}};
    EXPECT_EQ(probe.lastArgs, expected);
    // The value comes back as the handler gave it: the list as received.
    const QCborArray back = outcome.reply.value(QStringLiteral("result")).toArray();
    ASSERT_EQ(back.size(), 5);
    // The value returned is the list Echo received, so position 1 comes back as the integer 1
    // rather than true.
    EXPECT_EQ(back.at(1), QCborValue(1));
    EXPECT_TRUE(back.at(3).isNull());

    // No args at all is an empty list; a method without a Value answers null.
    const auto nothing = dispatcher.handle(request(3, QStringLiteral("call"), {{"method", QStringLiteral("Nothing")}}));
    ASSERT_FALSE(isError(nothing.reply));
    EXPECT_TRUE(nothing.reply.contains(QStringLiteral("result")));
    EXPECT_TRUE(nothing.reply.value(QStringLiteral("result")).isNull());
    EXPECT_TRUE(probe.lastArgs.isEmpty());
}

// Each request below reaches the session or its checks and fails there: a method that reports
// failure, one that throws, a missing provider, an unknown cursor and bad SQL. None closes the
// connection, and each reply echoes its own id.
TEST_F(DispatcherTest, FailuresInsideTheSessionAreRepliesAndTheSessionGoesOn)
{
    open();
    const QCborMap failing[] = {
        request(2, QStringLiteral("call"), {{"method", QStringLiteral("Fail")}}),
        request(3, QStringLiteral("call"), {{"method", QStringLiteral("Throw")}}),
        request(4, QStringLiteral("fetch"), {{"provider", QStringLiteral("pMissing")}}),
        request(5, QStringLiteral("fetchMore"), {{"cursor", 99}}),
        request(6, QStringLiteral("execute"),
                {{"provider", QStringLiteral("pTmp")}, {"statement", QStringLiteral("bad sql")}}),
    };
    for (const QCborMap &map : failing) {
        const auto outcome = dispatcher.handle(map);
        EXPECT_FALSE(outcome.close);
        EXPECT_TRUE(isError(outcome.reply));
        EXPECT_EQ(idOf(outcome.reply), map.value(QStringLiteral("id")).toInteger());
        EXPECT_FALSE(errorOf(outcome.reply).isEmpty());
    }
    // A reported failure passes its message through unchanged. A thrown exception becomes a
    // generic message about something thrown inside the session.
    EXPECT_EQ(errorOf(dispatcher.handle(failing[0]).reply), QStringLiteral("方法失败"));
    EXPECT_TRUE(errorOf(dispatcher.handle(failing[1]).reply).contains(QLatin1String("thrown inside the session")));
    const auto after = dispatcher.handle(request(7, QStringLiteral("call"), {{"method", QStringLiteral("Module")}}));
    EXPECT_FALSE(isError(after.reply));
    // After these failures the session still answers, and it was never destroyed.
    EXPECT_EQ(probe.destroyed, 0);
}

TEST_F(DispatcherTest, RefusalsBreachesAndInternalErrorsAreLoggedWithoutArgumentsOrStatements)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log"));
    QString error;
    // Routes logging to a file in the temporary folder so the lines written by the requests below
    // can be read back.
    auto sink = zq::log::Sink::open({false, path}, &error);
    ASSERT_TRUE(sink) << error.toStdString();
    open();
    const QCborArray args{QStringLiteral("argument-not-to-log")};
    dispatcher.handle(request(2, QStringLiteral("call"), {{"method", QStringLiteral("Fail")}, {"args", args}}));
    dispatcher.handle(request(3, QStringLiteral("call"), {{"method", QStringLiteral("Throw")}, {"args", args}}));
    dispatcher.handle(request(
        4, QStringLiteral("fetch"),
        {{"provider", QStringLiteral("pMissing")}, {"statement", QStringLiteral("select 'statement-not-to-log'")}}));
    // A separate, unopened dispatcher supplies the breach line, leaving the opened one in use.
    Dispatcher unopened{fakeFactory(probe)};
    EXPECT_TRUE(unopened.handle(request(1, QStringLiteral("call"), {{"method", QStringLiteral("Module")}})).close);
    sink.reset();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // Each line starts with a level padded to a fixed width, then the category. Refusals name the
    // op and the method or provider along with the message.
    for (const QString &part :
         {QStringLiteral("info    zq.net       opened Lmrs.datas"),
          QStringLiteral("warning zq.net       refused call Fail: 方法失败"),
          QStringLiteral("error   zq.net       internal error: thrown inside the session while serving call Throw"),
          QStringLiteral("warning zq.net       refused fetch pMissing: "),
          QStringLiteral("warning zq.net       protocol breach: the first request must be \"open\"")})
        EXPECT_TRUE(log.contains(part)) << part.toStdString() << "\n" << log.toStdString();
    // The marker text sits in both the args and the statement, so one check covers both.
    EXPECT_FALSE(log.contains(QLatin1String("not-to-log"))) << log.toStdString();
}

TEST_F(DispatcherTest, FetchPassesStatementParametersAndRows)
{
    open();
    // The values cover text, a bool and null to show how named parameters are converted.
    const QCborMap params{{QStringLiteral("bh"), QStringLiteral("0001")},
                          {QStringLiteral("flag"), true},
                          {QStringLiteral("n"), QCborValue(QCborValue::Null)}};
    const auto outcome =
        dispatcher.handle(request(2, QStringLiteral("fetch"),
                                  {{"provider", QStringLiteral("pCY_Room")},
                                   {"statement", QStringLiteral("select * from CY_Room where BH = :bh")},
                                   {"params", params},
                                   {"positional", QCborArray{7, QStringLiteral("x")}},
                                   {"rows", 2}}));
    ASSERT_FALSE(isError(outcome.reply)) << errorOf(outcome.reply).toStdString();
    EXPECT_EQ(probe.lastStatement, QStringLiteral("select * from CY_Room where BH = :bh"));
    EXPECT_EQ(probe.lastRows, 2);
    EXPECT_EQ(probe.lastParams.named.value(QStringLiteral("bh")), QVariant(QStringLiteral("0001")));
    // A bool parameter arrives as the integer 1.
    EXPECT_EQ(probe.lastParams.named.value(QStringLiteral("flag")), QVariant(qint64(1)));
    // A null parameter stays present in the map, but its value is invalid.
    EXPECT_FALSE(probe.lastParams.named.value(QStringLiteral("n")).isValid());
    EXPECT_TRUE(probe.lastParams.named.contains(QStringLiteral("n")));
    EXPECT_EQ(probe.lastParams.positional, (QVariantList{qint64(7), QStringLiteral("x")}));

    // The reply's result decodes as a data packet. The fake fills the 2 rows asked for, leaves
    // endOfData false and gives cursor 5.
    const auto packet = wire::dataPacketFromCbor(outcome.reply.value(QStringLiteral("result")), nullptr);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->rows.size(), 2);
    EXPECT_FALSE(packet->endOfData);
    EXPECT_EQ(packet->cursor, 5);

    // Only the provider is required: no statement, no parameters, all rows.
    const auto plain = dispatcher.handle(request(3, QStringLiteral("fetch"), {{"provider", QStringLiteral("pVIP")}}));
    ASSERT_FALSE(isError(plain.reply));
    EXPECT_TRUE(probe.lastStatement.isEmpty());
    // With no rows field, the row count defaults to -1, meaning all rows.
    EXPECT_EQ(probe.lastRows, -1);
    EXPECT_TRUE(probe.lastParams.named.isEmpty());
    EXPECT_TRUE(probe.lastParams.positional.isEmpty());
}

// Each case is a request with id 2 whose named field is missing or of the wrong type, and
// fieldNamed is the text the error must contain.
struct WrongFields {
    const char *name;
    QCborMap request;
    const char *fieldNamed;  // the error names the field at fault
};

// gtest prints a parameter through PrintTo, so failure output shows the case name instead of the
// request's bytes.
void PrintTo(const WrongFields &c, std::ostream *os) { *os << c.name; }

class DispatcherWrongFields : public testing::TestWithParam<WrongFields> {};

// Each case gets its own probe and dispatcher, and opens them first, so the request under test is
// not the first one. An empty probe.calls shows the bad request never reached the session.
TEST_P(DispatcherWrongFields, AreAnErrorReplyThatReachesNoSessionAndKeepsTheConnection)
{
    Probe probe;
    Dispatcher dispatcher(fakeFactory(probe));
    ASSERT_FALSE(isError(
        dispatcher.handle(request(1, QStringLiteral("open"), {{"module", QStringLiteral("Lmrs.datas")}})).reply));
    const auto outcome = dispatcher.handle(GetParam().request);
    EXPECT_FALSE(outcome.close);
    EXPECT_TRUE(isError(outcome.reply));
    EXPECT_EQ(idOf(outcome.reply), 2);
    EXPECT_TRUE(errorOf(outcome.reply).contains(QLatin1String(GetParam().fieldNamed)))
        << errorOf(outcome.reply).toStdString();
    EXPECT_TRUE(probe.calls.isEmpty()) << probe.calls.join(QLatin1Char(',')).toStdString();
}

// A valid delta, so that in the apply_maxErrors_text case only maxErrors is at fault.
const QCborMap kGoodDelta = wire::changePacketToCbor(ChangePacket{});

INSTANTIATE_TEST_SUITE_P(
    Table, DispatcherWrongFields,
    testing::Values(
        WrongFields{"call_without_method", request(2, QStringLiteral("call")), "method"},
        WrongFields{"call_method_number", request(2, QStringLiteral("call"), {{"method", 5}}), "method"},
        WrongFields{"call_args_map",
                    request(2, QStringLiteral("call"), {{"method", QStringLiteral("Echo")}, {"args", QCborMap()}}),
                    "args"},
        WrongFields{"call_args_tagged",
                    request(2, QStringLiteral("call"),
                            {{"method", QStringLiteral("Echo")}, {"args", QCborArray{QCborValue(QCborTag(77), 1)}}}),
                    "args"},
        WrongFields{"fetch_without_provider", request(2, QStringLiteral("fetch")), "provider"},
        WrongFields{"fetch_statement_bytes",
                    request(2, QStringLiteral("fetch"),
                            {{"provider", QStringLiteral("p")}, {"statement", QByteArray("select")}}),
                    "statement"},
        WrongFields{"fetch_params_array",
                    request(2, QStringLiteral("fetch"), {{"provider", QStringLiteral("p")}, {"params", QCborArray{1}}}),
                    "params"},
        WrongFields{
            "fetch_param_value_map",
            request(2, QStringLiteral("fetch"),
                    {{"provider", QStringLiteral("p")}, {"params", QCborMap{{QStringLiteral("a"), QCborMap()}}}}),
            "params"},
        WrongFields{
            "fetch_positional_map",
            request(2, QStringLiteral("fetch"), {{"provider", QStringLiteral("p")}, {"positional", QCborMap()}}),
            "positional"},
        WrongFields{
            "fetch_rows_text",
            request(2, QStringLiteral("fetch"), {{"provider", QStringLiteral("p")}, {"rows", QStringLiteral("10")}}),
            "rows"},
        WrongFields{"fetch_rows_huge",
                    request(2, QStringLiteral("fetch"), {{"provider", QStringLiteral("p")}, {"rows", qint64(1) << 40}}),
                    "rows"},
        WrongFields{"fetchMore_without_cursor", request(2, QStringLiteral("fetchMore"), {{"rows", 5}}), "cursor"},
        WrongFields{"close_cursor_text", request(2, QStringLiteral("close"), {{"cursor", QStringLiteral("5")}}),
                    "cursor"},
        WrongFields{"execute_without_statement",
                    request(2, QStringLiteral("execute"), {{"provider", QStringLiteral("p")}}), "statement"},
        WrongFields{"apply_without_delta", request(2, QStringLiteral("apply"), {{"provider", QStringLiteral("p")}}),
                    "delta"},
        WrongFields{"apply_delta_array",
                    request(2, QStringLiteral("apply"), {{"provider", QStringLiteral("p")}, {"delta", QCborArray()}}),
                    "delta"},
        WrongFields{
            "apply_maxErrors_text",
            request(2, QStringLiteral("apply"),
                    {{"provider", QStringLiteral("p")}, {"delta", kGoodDelta}, {"maxErrors", QStringLiteral("0")}}),
            "maxErrors"},
        WrongFields{"fetchBlob_without_keys",
                    request(2, QStringLiteral("fetchBlob"),
                            {{"provider", QStringLiteral("p")},
                             {"table", QStringLiteral("t")},
                             {"field", QStringLiteral("f")}}),
                    "keys"},
        WrongFields{"fetchBlob_negative_offset",
                    request(2, QStringLiteral("fetchBlob"),
                            {{"provider", QStringLiteral("p")},
                             {"table", QStringLiteral("t")},
                             {"keys", QCborMap()},
                             {"field", QStringLiteral("f")},
                             {"offset", -1}}),
                    "offset"}),
    [](const testing::TestParamInfo<WrongFields> &info) { return std::string(info.param.name); });

// The delta is sent in wire form and decoded back before the session gets it. The row compared
// afterwards shows it made the round trip intact.
TEST_F(DispatcherTest, ApplyCarriesTheChangePacketAndTheErrorLimit)
{
    open();
    ChangePacket delta;
    FieldDescription f;
    f.name = QStringLiteral("MC");
    f.type = QStringLiteral("Text");
    delta.fields.append(f);
    ChangedRow row;
    row.kind = ChangeKind::Insert;
    row.current = Row{QStringLiteral("大厅")};
    row.assigned = {true};
    delta.rows.append(row);
    auto outcome = dispatcher.handle(request(
        2, QStringLiteral("apply"),
        {{"provider", QStringLiteral("pCY_Room")}, {"delta", wire::changePacketToCbor(delta)}, {"maxErrors", -1}}));
    ASSERT_FALSE(isError(outcome.reply)) << errorOf(outcome.reply).toStdString();
    EXPECT_EQ(probe.lastMaxErrors, -1);
    ASSERT_EQ(probe.lastDelta.rows.size(), 1);
    EXPECT_EQ(probe.lastDelta.rows[0].current, Row{QStringLiteral("大厅")});
    const auto result = wire::applyResultFromCbor(outcome.reply.value(QStringLiteral("result")), nullptr);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->serverValues.size(), 1);
    // The fake answers with the inserted row's current values as its server values.
    EXPECT_EQ(result->serverValues[0].values, Row{QStringLiteral("大厅")});

    // Without maxErrors no error is tolerated.
    outcome = dispatcher.handle(
        request(3, QStringLiteral("apply"),
                {{"provider", QStringLiteral("pCY_Room")}, {"delta", wire::changePacketToCbor(delta)}}));
    ASSERT_FALSE(isError(outcome.reply));
    // With no maxErrors field, the limit defaults to 0.
    EXPECT_EQ(probe.lastMaxErrors, 0);
}

TEST_F(DispatcherTest, FetchBlobDefaultsToTheWholeValue)
{
    open();
    auto outcome = dispatcher.handle(request(2, QStringLiteral("fetchBlob"),
                                             {{"provider", QStringLiteral("pHP")},
                                              {"table", QStringLiteral("HP")},
                                              {"keys", QCborMap{{QStringLiteral("ID"), 3}}},
                                              {"field", QStringLiteral("Pic")}}));
    ASSERT_FALSE(isError(outcome.reply));
    // With no offset or length, the blob is read from 0 with length -1, meaning the whole value.
    // Here that is the fake's 1 MiB, 1 << 20 bytes.
    EXPECT_EQ(probe.lastOffset, 0);
    EXPECT_EQ(probe.lastLength, -1);
    EXPECT_EQ(probe.lastKeys.value(QStringLiteral("ID")), QVariant(qint64(3)));
    EXPECT_EQ(outcome.reply.value(QStringLiteral("result")).toByteArray().size(), 1 << 20);

    outcome = dispatcher.handle(request(3, QStringLiteral("fetchBlob"),
                                        {{"provider", QStringLiteral("pHP")},
                                         {"table", QStringLiteral("HP")},
                                         {"keys", QCborMap()},
                                         {"field", QStringLiteral("Gone")}}));
    ASSERT_FALSE(isError(outcome.reply));
    // A field the fake has no value for answers a null result, not an error.
    EXPECT_TRUE(outcome.reply.value(QStringLiteral("result")).isNull());
}

TEST_F(DispatcherTest, ResetFreesTheSession)
{
    open();
    EXPECT_EQ(probe.destroyed, 0);
    // reset destroys the session made by the factory and leaves the dispatcher unopened.
    dispatcher.reset();
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_FALSE(dispatcher.isOpen());
}

}  // namespace
}  // namespace zq::net::test
