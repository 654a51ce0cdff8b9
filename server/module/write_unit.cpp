/*
 * Keeps the server's bookkeeping for write units. It creates two hidden tables, stores and looks
 * up the CBOR outcome of each client write id, and runs a unit's steps under their own savepoint
 * so a failed guard undoes them. It also issues and checks resume tokens, storing only a hash of
 * each. The tables must exist before the other functions touch them. ensureTables and issueToken
 * send their writes through the WriteTurn when one is given; the other functions run directly on
 * the connection passed in. Every value is bound through the dialect's placeholders.
 */
#include "server/module/write_unit.h"

#include "common/values.h"
#include "server/db/connection.h"

#include <QCborMap>
#include <QDateTime>

#include <sodium.h>

namespace zq::module::units {

namespace {

// These names must match the CREATE statements in ensureTables, which spell them out literally.
const QString kWriteLog = QStringLiteral("ZqWriteLog");
const QString kResumeToken = QStringLiteral("ZqResumeToken");

// At and Expires hold this value, so every age and expiry below is compared in whole seconds.
qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

// The n-th bound value of one of the server's own statements on `connection`.
QString at(const zq::db::Connection &connection, int n) { return connection.dialect().placeholder(n); }

// Order matters: the same rows in another order do not match. For example, two found rows against
// two expected ones, where the first found row has 3 cells and the expected one 2, gives false
// before any cell is compared.
bool sameRows(const QVector<zq::Row> &found, const QVector<zq::Row> &expected)
{
    if (found.size() != expected.size())
        return false;
    for (qsizetype r = 0; r < found.size(); ++r) {
        if (found[r].size() != expected[r].size())
            return false;
        for (qsizetype c = 0; c < found[r].size(); ++c) {
            if (!zq::sameValue(found[r][c], expected[r][c]))
                return false;
        }
    }
    return true;
}

// Unkeyed generic hash of the token's UTF-8 bytes; only this value ever reaches ZqResumeToken.
QString tokenHash(const QString &token)
{
    const QByteArray bytes = token.toUtf8();
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size(),
                       nullptr, 0);
    // crypto_generichash_BYTES is 32, so the hex text is 64 characters, the width of the TokenHash
    // column.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
}

}  // namespace

QStringList hiddenTables() { return {kWriteLog, kResumeToken}; }

bool ensureTables(zq::db::Connection &connection, const zq::providers::WriteTurn &writeTurn, QString *error)
{
    QString why;
    const QStringList tables = connection.tableNames(&why);
    // tableNames reports failure only through `why`, so an empty `why` counts as success even when
    // the list is empty.
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    // Names are matched without case, so a catalog that reports ZQWRITELOG still counts as
    // present.
    auto present = [&](const QString &name) { return tables.contains(name, Qt::CaseInsensitive); };
    // With both tables present nothing is written and the catalog is left as it is; with only one
    // present all three statements run, and IF NOT EXISTS keeps the existing table.
    if (present(kWriteLog) && present(kResumeToken))
        return true;
    // The outcome column holds CBOR bytes, so its type comes from the dialect.
    const QString bytes = connection.dialect().bytesType();
    const QStringList statements{
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS ZqWriteLog (Wid VARCHAR(64) PRIMARY KEY NOT NULL, Outcome %1 NOT NULL, "
            "At BIGINT NOT NULL)")
            .arg(bytes),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ZqWriteLog_At ON ZqWriteLog (At)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ZqResumeToken (TokenHash VARCHAR(64) PRIMARY KEY NOT NULL, "
                       "UserID BIGINT NOT NULL, Expires BIGINT NOT NULL)")};
    bool ok = true;
    // Resets `ok` on each run and stops at the first failing statement, whose message becomes
    // `error`.
    auto create = [&](zq::db::Connection &writer) {
        ok = true;
        for (const QString &statement : statements) {
            const auto done = writer.run(statement);
            if (!done.ok) {
                ok = false;
                if (error)
                    *error = done.error;
                return;
            }
        }
    };
    QString turnError;
    // If `create` already failed, its statement error is kept and turnError does not overwrite it;
    // if the turn failed without running `create`, `ok` is still true and turnError is reported.
    if (writeTurn && !writeTurn(create, &turnError) && ok) {
        ok = false;
        if (error)
            *error = turnError;
    } else if (!writeTurn) {
        create(connection);
    }
    // Dropping the cached catalog lets later tableNames calls see the new tables.
    if (ok)
        connection.invalidateCatalog();
    return ok;
}

// `error` is written without a null check here, so callers must pass one.
std::optional<QCborValue> keptOutcome(zq::db::Connection &connection, const QString &wid, QString *error)
{
    const auto found =
        connection.run(QStringLiteral("SELECT Outcome FROM ZqWriteLog WHERE Wid = %1").arg(at(connection, 1)), {wid},
                       zq::db::Keep::Prepared);
    if (!found.ok) {
        *error = found.error;
        return std::nullopt;
    }
    // No row leaves `error` untouched, which is how a caller tells "not kept" from "could not
    // read".
    if (found.rows.isEmpty())
        return std::nullopt;
    return QCborValue::fromCbor(found.rows.first().value(0).toByteArray());
}

// Wid is the primary key, so keeping the same id twice fails with the database's error instead of
// replacing the first outcome.
bool keepOutcome(zq::db::Connection &connection, const QString &wid, const QCborValue &outcome, QString *error)
{
    const auto done = connection.run(QStringLiteral("INSERT INTO ZqWriteLog (Wid, Outcome, At) VALUES (%1, %2, %3)")
                                         .arg(at(connection, 1), at(connection, 2), at(connection, 3)),
                                     {wid, outcome.toCbor(), now()}, zq::db::Keep::Prepared);
    if (!done.ok)
        *error = done.error;
    return done.ok;
}

// With seconds = 86400 and now = 1,000,000, rows with At below 913,600 go. The result of the
// DELETE is ignored.
void forgetOutcomesOlderThan(zq::db::Connection &connection, qint64 seconds)
{
    // Best effort: an outcome kept longer than a day costs a few bytes, nothing else.
    connection.run(QStringLiteral("DELETE FROM ZqWriteLog WHERE At < %1").arg(at(connection, 1)), {now() - seconds});
}

StepsOutcome runSteps(zq::db::Connection &connection, zq::providers::Engine &engine, const zq::WriteUnit &unit,
                      const ProviderResolver &provider)
{
    StepsOutcome outcome;
    // The steps' own savepoint: a refusal undoes them and leaves the enclosing transaction
    // open for the kept outcome.
    zq::db::Transaction steps(connection);
    if (!steps.active()) {
        outcome.ok = false;
        outcome.error = steps.error();
        return outcome;
    }
    zq::UnitResult &result = outcome.result;
    // Reports the step counted from 1, so index 2 reads "step 3: …". `ok` turns false and `result`
    // keeps what it held.
    auto fail = [&](int step, const QString &why) {
        outcome.ok = false;
        outcome.error = QStringLiteral("step %1: %2").arg(step + 1).arg(why);
        return outcome;
    };
    // A refusal keeps `ok` true and answers a result that is not committed. Both lambdas return
    // before steps.commit().
    auto refuse = [&](int step) {
        result.committed = false;
        result.refusedStep = step;
        result.refusal = unit.steps[step].refusal;
        return outcome;
    };

    for (int i = 0; i < unit.steps.size(); ++i) {
        const zq::UnitStep &step = unit.steps[i];
        QString error;
        // The provider is resolved before the step's result entry is added, so a step that cannot
        // be resolved adds no entry.
        const zq::providers::ProviderDef *def = provider(step.provider, &error);
        if (!def)
            return fail(i, error);
        // Added before the step runs, so a refused step's entry is present and holds what it
        // found.
        zq::UnitStepResult &done = result.steps.emplace_back();
        switch (step.kind) {
        case zq::UnitStep::Kind::Expect: {
            zq::db::Parameters params;
            params.named = step.params;
            params.positional = step.positional;
            auto read = engine.read(step.statement, params);
            if (!read.ok)
                return fail(i, read.error);
            done.rows = std::move(read.rows);
            // The rows read stay in `done` even on refusal, so the reply shows what differed.
            if (!sameRows(done.rows, step.rows))
                return refuse(i);
            break;
        }
        case zq::UnitStep::Kind::Exec: {
            zq::db::Parameters params;
            params.named = step.params;
            params.positional = step.positional;
            const auto executed = engine.execute(*def, step.statement, params);
            if (!executed.ok)
                return fail(i, executed.error);
            done.rowsAffected = executed.rowsAffected;
            // A negative `affects` accepts any count; affects 1 with 0 rows affected refuses.
            if (step.affects >= 0 && executed.rowsAffected != step.affects)
                return refuse(i);
            break;
        }
        case zq::UnitStep::Kind::Apply: {
            auto applied = engine.apply(*def, step.delta, 0);
            if (!applied.ok)
                return fail(i, applied.error);
            done.apply = std::move(applied.result);
            // For example, a delta of 5 rows with 2 failed reports 3.
            done.rowsAffected = step.delta.rows.size() - done.apply.failedCount;
            if (done.apply.failedCount > 0 || done.apply.undoneAll)
                return refuse(i);
            break;
        }
        }
    }
    if (!steps.commit()) {
        outcome.ok = false;
        outcome.error = steps.error();
        return outcome;
    }
    result.committed = true;
    result.refusedStep = -1;
    return outcome;
}

QString issueToken(zq::db::Connection &connection, const zq::providers::WriteTurn &writeTurn, qint64 userId,
                   qint64 seconds, QString *error)
{
    // 32 random bytes give 64 hex characters, the only length userOfToken accepts.
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    const QString token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex());
    bool ok = false;
    auto store = [&](zq::db::Connection &writer) {
        ok = false;
        // Its own transaction makes the cleanup and the insert land together.
        zq::db::Transaction transaction(writer);
        if (!transaction.active()) {
            *error = transaction.error();
            return;
        }
        // Expired tokens go on the way; one left behind only takes a row.
        writer.run(QStringLiteral("DELETE FROM ZqResumeToken WHERE Expires < %1").arg(at(writer, 1)), {now()});
        const auto done =
            writer.run(QStringLiteral("INSERT INTO ZqResumeToken (TokenHash, UserID, Expires) VALUES (%1, %2, %3)")
                           .arg(at(writer, 1), at(writer, 2), at(writer, 3)),
                       {tokenHash(token), userId, now() + seconds});
        if (!done.ok) {
            *error = done.error;
            return;
        }
        ok = transaction.commit();
        if (!ok)
            *error = transaction.error();
    };
    QString turnError;
    if (!writeTurn)
        store(connection);
    else if (!writeTurn(store, &turnError) && ok) {
        ok = false;
        *error = turnError;
    }
    return ok ? token : QString();
}

std::optional<qint64> userOfToken(zq::db::Connection &connection, const QString &token)
{
    // Anything that is not 64 characters cannot be an issued token, so it is rejected without a
    // query.
    if (token.size() != 64)
        return std::nullopt;
    // Expires >= now keeps a token valid through its last second.
    const auto found =
        connection.run(QStringLiteral("SELECT UserID FROM ZqResumeToken WHERE TokenHash = %1 AND Expires >= %2")
                           .arg(at(connection, 1), at(connection, 2)),
                       {tokenHash(token), now()});
    // A failed query and an unknown or expired token give the same empty answer.
    if (!found.ok || found.rows.isEmpty())
        return std::nullopt;
    return found.rows.first().value(0).toLongLong();
}

}  // namespace zq::module::units
