#pragma once
// The server's side of write units and of writes that must happen once (docs/protocol.md,
// "unit"): the steps of a unit run inside one transaction, the outcomes kept by the clients'
// write ids, and the resume tokens a client logs in again with after a lost connection.
//
// The bookkeeping lives in two tables of each database the server writes, created on first
// open and hidden from every client statement:
//   ZqWriteLog(Wid, Outcome, At)           outcome of each write sent with an id, one day long
//   ZqResumeToken(TokenHash, UserID, Expires)  a hash of each token issued at login
#include "common/packets.h"
#include "server/providers/engine.h"

#include <QByteArray>
#include <QCborValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zq::db {
class Connection;
}

namespace zq::module::units {

// The tables no client statement may read or write.
QStringList hiddenTables();

// Creates the bookkeeping tables where they are missing; `writeTurn` queues the creation with
// the file's other writers.
bool ensureTables(zq::db::Connection &connection, const zq::providers::WriteTurn &writeTurn, QString *error);

// ---- outcomes kept by write id (inside the unit's transaction)

// The kept outcome of `wid`, or nothing; `error` is set when it could not be read.
std::optional<QCborValue> keptOutcome(zq::db::Connection &connection, const QString &wid, QString *error);
bool keepOutcome(zq::db::Connection &connection, const QString &wid, const QCborValue &outcome, QString *error);
// Forgets outcomes older than `seconds`.
void forgetOutcomesOlderThan(zq::db::Connection &connection, qint64 seconds);
inline constexpr qint64 kKeepOutcomeSeconds = 24 * 3600;

// ---- steps

struct StepsOutcome {
    bool ok = true;  // false: a statement failed (bad SQL, the engine); nothing of the unit stays
    QString error;
    zq::UnitResult result;
};

// Finds a provider of the session for a step, checking it may write there; nothing (with
// `error`) otherwise.
using ProviderResolver = std::function<const zq::providers::ProviderDef *(const QString &name, QString *error)>;

// Runs the steps in order inside the engine's open unit. A guard that does not hold undoes the
// steps run so far and answers a result that is not committed; the caller's transaction stays
// open (to keep the outcome). Expect rows are compared value by value.
StepsOutcome runSteps(zq::db::Connection &connection, zq::providers::Engine &engine, const zq::WriteUnit &unit,
                      const ProviderResolver &provider);

// ---- resume tokens

// A new token for `userId`, valid for `seconds`; only its hash is stored. Expired tokens are
// removed on the way. Empty (with `error`) when it could not be stored.
QString issueToken(zq::db::Connection &connection, const zq::providers::WriteTurn &writeTurn, qint64 userId,
                   qint64 seconds, QString *error);
// The user a token was issued to, while it is valid.
std::optional<qint64> userOfToken(zq::db::Connection &connection, const QString &token);

}  // namespace zq::module::units
