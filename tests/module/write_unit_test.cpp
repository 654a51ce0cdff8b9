// Write units and writes sent with an id, on sessions over a real data folder: every step or
// none, the guards, the outcome kept by id, the bookkeeping hidden from clients, and logins
// resumed with the token a login issued.
#include "server/module/session.h"
#include "tests/module/session_fixture.h"

#include "common/wire.h"

#include <gtest/gtest.h>

namespace {

using namespace zq::test;
using zq::UnitStep;
using zq::WriteUnit;

// Builds an Exec step. affects is the row count the step must report: in the rows-affected-differ
// case below, an update matching no row against an affects of 1 refuses the unit. Callers leave
// affects at -1 and refusal empty where the count plays no part in the case.
UnitStep execStep(const QString &statement, qint64 affects = -1, const QString &refusal = {})
{
    UnitStep step;
    step.kind = UnitStep::Kind::Exec;
    step.statement = statement;
    step.affects = affects;
    step.refusal = refusal;
    return step;
}

// Builds an Expect step that runs a query and holds the unit to the rows given. The cases below
// show a different value, a missing row and an extra row each refusing the step with its refusal
// text.
UnitStep expectStep(const QString &statement, QVector<zq::Row> rows, const QString &refusal)
{
    UnitStep step;
    step.kind = UnitStep::Kind::Expect;
    step.statement = statement;
    step.rows = std::move(rows);
    step.refusal = refusal;
    return step;
}

class WriteUnitTest : public SessionTest {
protected:
    // Counts CY_House rows whose MC equals name. It reads through the fixture's direct access to
    // account "001", so the count sees only what a unit really committed. The name goes in as the
    // named parameter :mc with no positional values.
    qint64 houses(const QString &name)
    {
        return scalar("001", QStringLiteral("select count(*) from CY_House where MC = :mc"),
                      {{{QStringLiteral("mc"), name}}, {}})
            .toLongLong();
    }
};

TEST_F(WriteUnitTest, EveryStepOrNone)
{
    // Seeds the row with ID 1 that every guard below reads, updates or applies against.
    exec("001", QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, '大厅')"));
    auto session = loggedIn();
    const UnitStep insert = execStep(QStringLiteral("insert into CY_House (ID, MC) values (2, '包间')"), 1);
    // Builds an Apply step that sets S1 of row 1 to 新. It first overwrites that row's original
    // value of field with seen, so the apply conflicts whenever seen differs from what is stored.
    // Example: seen 大厅 matches the seeded MC and the write goes through, while seen 雅座 refuses
    // with "row". Both calls happen while cases is being built, before any unit runs.
    auto apply = [&](const char *field, const QVariant &seen) {
        const auto fetched =
            session->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from CY_House where ID = 1"), {}, -1);
        UnitStep step;
        step.kind = UnitStep::Kind::Apply;
        step.delta = modify(fetched.packet, 0, "S1", QStringLiteral("新"));
        step.delta.statement = QStringLiteral("select * from CY_House");
        step.delta.rows[0].original[fieldIndex(fetched.packet, field)] = seen;
        step.refusal = QStringLiteral("row");
        return step;
    };
    struct Case {
        const char *name;
        QVector<UnitStep> guards;  // run after the insert
        // refusedStep indexes unit.steps, where the insert is step 0. Each refusing case has a
        // single guard, so it expects step 1.
        int refusedStep;           // -1: committed
    };
    // In "row too many" the guard runs after the unit's own insert of ID 2. The query therefore
    // returns IDs 1 and 2 against the single row expected. In "rows affected differ" no row has ID
    // 7, so the update reports 0 instead of 1.
    const Case cases[] = {
        {"all hold",
         {expectStep(QStringLiteral("select MC from CY_House where ID = 1"), {{QStringLiteral("大厅")}}, "hall"),
          apply("MC", QStringLiteral("大厅")),
          execStep(QStringLiteral("update CY_House set S2 = 'x' where ID = 1"), 1, "one")},
         -1},
        {"rows differ",
         {expectStep(QStringLiteral("select MC from CY_House where ID = 1"), {{QStringLiteral("雅座")}}, "hall")},
         1},
        {"row missing",
         {expectStep(QStringLiteral("select MC from CY_House where ID = 9"), {{QStringLiteral("大厅")}}, "hall")},
         1},
        {"row too many", {expectStep(QStringLiteral("select ID from CY_House order by ID"), {{qint64(1)}}, "hall")}, 1},
        {"rows affected differ", {execStep(QStringLiteral("update CY_House set S2 = 'x' where ID = 7"), 1, "one")}, 1},
        {"apply conflict", {apply("MC", QStringLiteral("雅座"))}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's effects, the extra row and the S1/S2 writes of "all hold", so
        // each case starts from the seeded row alone.
        exec("001", QStringLiteral("DELETE FROM CY_House WHERE ID <> 1; UPDATE CY_House SET S1 = NULL, S2 = NULL"));
        WriteUnit unit;
        unit.steps = {insert};
        unit.steps += c.guards;
        const auto outcome = session->unit(unit);
        // A refusal is not an error: ok stays true and only committed tells the two apart.
        ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
        if (c.refusedStep < 0) {
            EXPECT_TRUE(outcome.result.committed);
            EXPECT_EQ(houses(QStringLiteral("包间")), 1);
            // 新x is the apply's S1 joined with the update's S2, so both guards' writes were kept.
            EXPECT_EQ(scalar("001", QStringLiteral("select S1 & S2 from CY_House where ID = 1")).toString(),
                      QStringLiteral("新x"));
            continue;
        }
        EXPECT_FALSE(outcome.result.committed);
        EXPECT_EQ(outcome.result.refusedStep, c.refusedStep);
        // The reported refusal is the text carried by the refused step itself.
        EXPECT_EQ(outcome.result.refusal, unit.steps[c.refusedStep].refusal);
        // Nothing of the unit stays: not the insert before the guard, not the guard's own write.
        EXPECT_EQ(houses(QStringLiteral("包间")), 0);
        EXPECT_TRUE(scalar("001", QStringLiteral("select S1 & S2 from CY_House where ID = 1")).toString().isEmpty());
    }
}

// The expected result has one row, but the table holds two, so the step is refused. The result
// then carries every row the query returned, here IDs 1 and 2 with their MC, so a client can see
// what differed.
TEST_F(WriteUnitTest, RefusalReportsWhatWasFound)
{
    exec("001", QStringLiteral("INSERT INTO CY_House (ID, MC) VALUES (1, '大厅'), (2, '包间')"));
    auto session = loggedIn();
    WriteUnit unit;
    unit.steps = {expectStep(QStringLiteral("select ID, MC from CY_House order by ID"),
                         {{qint64(1), QStringLiteral("大厅")}}, QStringLiteral("rooms"))};
    const auto outcome = session->unit(unit);
    ASSERT_TRUE(outcome.ok);
    ASSERT_EQ(outcome.result.steps.size(), 1);
    const QVector<zq::Row> found = outcome.result.steps[0].rows;
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[1].value(1).toString(), QStringLiteral("包间"));
}

// A statement that fails is an error rather than a refusal: ok is false and the message names the
// step counting from 1, so the second step reads "step 2:". The insert before it is not kept.
TEST_F(WriteUnitTest, AFailingStatementWritesNothingAndIsAnError)
{
    auto session = loggedIn();
    WriteUnit unit;
    unit.steps = {execStep(QStringLiteral("insert into CY_House (ID, MC) values (3, '雅座')")),
                  execStep(QStringLiteral("update NoSuchTable set X = 1"))};
    const auto outcome = session->unit(unit);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("step 2:"))) << outcome.error.toStdString();
    EXPECT_EQ(houses(QStringLiteral("雅座")), 0);
}

// Units carrying a wid keep their outcome. A later unit with the same wid gets that outcome back,
// marked repeated, instead of running again.
TEST_F(WriteUnitTest, ARepeatedIdAnswersTheKeptOutcome)
{
    auto session = loggedIn();
    WriteUnit unit;
    unit.wid = QStringLiteral("a1");
    unit.steps = {execStep(QStringLiteral("insert into CY_House (MC) values ('大厅')"), 1)};
    const auto first = session->unit(unit);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_TRUE(first.result.committed);
    EXPECT_FALSE(first.result.repeated);

    // Another session (the client after a lost connection) sends the same id again.
    auto again = loggedIn();
    // The second session is answered from the kept outcome: rowsAffected 1 comes from the first
    // run, and the table still holds a single 大厅.
    const auto second = again->unit(unit);
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(second.result.committed);
    EXPECT_TRUE(second.result.repeated);
    EXPECT_EQ(second.result.steps.value(0).rowsAffected, 1);
    EXPECT_EQ(houses(QStringLiteral("大厅")), 1);

    // A refusal is kept too: the same id never runs later, even where it would now pass.
    WriteUnit guarded;
    guarded.wid = QStringLiteral("a2");
    // The table holds one row at this point, so the count guard expecting 2 refuses at step 0 and
    // the insert of 包间 never runs.
    guarded.steps = {expectStep(QStringLiteral("select count(*) from CY_House"), {{qint64(2)}}, QStringLiteral("two")),
                     execStep(QStringLiteral("insert into CY_House (MC) values ('包间')"))};
    EXPECT_FALSE(session->unit(guarded).result.committed);
    // After this insert the count is 2 and the guard would now pass. The repeat still answers the
    // kept refusal and 包间 stays absent.
    exec("001", QStringLiteral("INSERT INTO CY_House (MC) VALUES ('雅座')"));
    const auto repeated = session->unit(guarded);
    EXPECT_FALSE(repeated.result.committed);
    EXPECT_TRUE(repeated.result.repeated);
    EXPECT_EQ(houses(QStringLiteral("包间")), 0);
}

TEST_F(WriteUnitTest, ExecuteAndApplyWithAnIdRunOnce)
{
    auto session = loggedIn();
    const zq::db::Parameters none;
    const QString statement = QStringLiteral("insert into CY_House (MC) values ('大厅')");
    // Both passes report one affected row. The second answer comes from the outcome kept under e1,
    // while the table gains only one row.
    for (int i = 0; i < 2; ++i) {
        const auto executed = session->execute(QStringLiteral("pTmp"), statement, none, QStringLiteral("e1"));
        ASSERT_TRUE(executed.ok) << executed.error.toStdString();
        EXPECT_EQ(executed.rowsAffected, 1);
    }
    EXPECT_EQ(houses(QStringLiteral("大厅")), 1);

    const auto fetched = session->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from CY_House"), {}, -1);
    zq::ChangePacket delta = insert(fetched.packet, {{QStringLiteral("MC"), QStringLiteral("包间")}});
    delta.statement = QStringLiteral("select * from CY_House");
    // Both applies under p1 report no failures. The second one inserts nothing and answers with
    // the ID the database gave the first.
    for (int i = 0; i < 2; ++i) {
        const auto applied = session->apply(QStringLiteral("pTmp"), delta, 0, QStringLiteral("p1"));
        ASSERT_TRUE(applied.ok) << applied.error.toStdString();
        EXPECT_EQ(applied.result.failedCount, 0);
        ASSERT_EQ(applied.result.serverValues.size(), 1);
        // The repeat answers the key the first run was given.
        EXPECT_EQ(applied.result.serverValues[0].values.value(fieldIndex(fetched.packet, "ID")).toLongLong(),
                  scalar("001", QStringLiteral("select ID from CY_House where MC = '包间'")).toLongLong());
    }
    EXPECT_EQ(houses(QStringLiteral("包间")), 1);
    // Without an id the same write runs every time it is sent.
    session->execute(QStringLiteral("pTmp"), statement, none);
    EXPECT_EQ(houses(QStringLiteral("大厅")), 2);
}

TEST_F(WriteUnitTest, TheBookkeepingIsHiddenFromClients)
{
    auto session = loggedIn();
    WriteUnit unit;
    unit.wid = QStringLiteral("h1");
    unit.steps = {execStep(QStringLiteral("insert into CY_House (MC) values ('大厅')"))};
    ASSERT_TRUE(session->unit(unit).ok);
    // The write log is filled by the unit above. Reads, deletes, updates and a subquery that only
    // names the table are all refused, through both fetch and execute.
    for (const char *statement : {"select * from ZqWriteLog", "select * from ZqResumeToken", "delete from ZqWriteLog",
                                  "update ZqResumeToken set Expires = 0",
                                  "select count(*) from CY_House where exists (select 1 from ZqWriteLog)"}) {
        SCOPED_TRACE(statement);
        EXPECT_FALSE(session->fetch(QStringLiteral("pTmp"), text(statement), {}, -1).ok);
        EXPECT_FALSE(session->execute(QStringLiteral("pTmp"), text(statement), {}).ok);
    }
    const QString tables = call(*session, "GetTableNames").value.toString();
    EXPECT_TRUE(tables.contains(QStringLiteral("CY_House")));
    // The table list omits both bookkeeping tables whatever their case.
    EXPECT_FALSE(tables.contains(QStringLiteral("ZqWriteLog"), Qt::CaseInsensitive));
    EXPECT_FALSE(tables.contains(QStringLiteral("ZqResumeToken"), Qt::CaseInsensitive));
}

TEST_F(WriteUnitTest, ALoginResumesWithItsToken)
{
    auto first = bound();
    // The token arrives in the Login reply's map under "token", and the check below expects 64
    // characters.
    const CallOutcome login = call(*first, "Login", {QStringLiteral("SYS"), QString()});
    const QString token = login.value.toMap().value(QStringLiteral("token")).toString();
    ASSERT_EQ(token.size(), 64);
    // Only a hash is stored.
    const auto stored = rows(accountPath("001"), QStringLiteral("select TokenHash from ZqResumeToken"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_NE(stored[0].value(0).toString(), token);

    struct Case {
        const char *name;
        QString token;
        bool resumes;
    };
    const Case cases[] = {{"issued", token, true},
                          {"altered", QString(token).replace(0, 1, token.at(0) == u'a' ? u'b' : u'a'), false},
                          {"empty", QString(), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto later = bound();
        // An unknown token is still a successful call. The outcome is told by the "result" field,
        // and only a resumed session can fetch.
        const CallOutcome resumed = call(*later, "Resume", {c.token});
        ASSERT_TRUE(resumed.ok) << resumed.error.toStdString();
        EXPECT_EQ(resumed.value.toMap().value(QStringLiteral("result")).toString(),
                  c.resumes ? QStringLiteral("ok") : QStringLiteral("unknownToken"));
        EXPECT_EQ(later->fetch(QStringLiteral("pTmp"), QStringLiteral("select * from CY_House"), {}, -1).ok, c.resumes);
        if (c.resumes) {
            EXPECT_EQ(resumed.value.toMap().value(QStringLiteral("uCode")).toString(), QStringLiteral("SYS"));
        }
    }

    // An expired token no longer resumes.
    exec("001", QStringLiteral("UPDATE ZqResumeToken SET Expires = 0"));
    auto late = bound();
    EXPECT_EQ(call(*late, "Resume", {token}).value.toMap().value(QStringLiteral("result")).toString(),
              QStringLiteral("unknownToken"));
}

TEST_F(WriteUnitTest, UnitsNeedALoginAndTheAccountSet)
{
    auto session = bound();
    WriteUnit unit;
    unit.steps = {execStep(QStringLiteral("insert into CY_House (MC) values ('大厅')"))};
    // A session that is bound but not logged in gets the login-required message and runs nothing.
    EXPECT_EQ(session->unit(unit).error, QString::fromUtf8(messages::kLoginRequired));
    auto logged = loggedIn();
    // Even after login, a step aimed at the dspAccounts provider makes the unit fail, and its
    // insert is not kept.
    unit.steps[0].provider = QStringLiteral("dspAccounts");
    EXPECT_FALSE(logged->unit(unit).ok);
    EXPECT_EQ(houses(QStringLiteral("大厅")), 0);
}

}  // namespace
