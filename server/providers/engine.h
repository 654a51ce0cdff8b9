#pragma once
// Fetch, execute and apply on one provider over one connection of a session. The session
// (server/module) owns the connections, binds them, checks the login rules and serialises
// writes to a file; the engine does the provider's work.
#include "common/packets.h"
#include "server/db/connection.h"
#include "server/providers/catalog.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace zq::providers {

// Runs `write` in the file's write turn, on the connection that writes the file, inside a
// transaction the turn opens and commits (the server's queue commits the writes of several
// sessions together, each in a savepoint of its own); `write` opens its own Transaction, which
// is a savepoint there. Returns once that commit is on disk: true; false with `error` when it
// failed and nothing of `write` stayed. `write` may run more than once (the queue runs a group
// again when another write rolled the engine's transaction back), so it assigns all it reports.
using WriteTurn = std::function<bool(const std::function<void(zq::db::Connection &writer)> &write, QString *error)>;

struct Outcome {
    bool ok = true;
    QString error;
};

// Where an engine's readers wait between queries: the server keeps the idle readers of a file for
// all its sessions, so a session needs no connection of its own for a query in packets and none
// waits idle in each session. `take` answers an idle reader of the file or null (the engine then
// opens one); `give` keeps a reader done with (no query open on it) or closes it.
struct ReaderPool {
    std::function<std::unique_ptr<zq::db::Connection>()> take;
    std::function<void(std::unique_ptr<zq::db::Connection>)> give;
};

struct ExecuteOutcome : Outcome {
    qint64 rowsAffected = 0;
};

struct FetchOutcome : Outcome {
    DataPacket packet;
};

struct ApplyOutcome : Outcome {
    ApplyResult result;
};

struct BlobOutcome : Outcome {
    QVariant value;  // QByteArray or QString; invalid when the row or value is gone
};

// One session's provider work on one database. Keeps the session's open cursors and the dataset
// filters set by SetFilter.
//
// A fetch of every row (rowCount < 0) reads on the session's connection to the end. A fetch in
// packets opens its query on a reader, a connection of the session's own to the same file that
// holds no other open query, so its first packet shows every commit so far; the query then
// stays open there, reading one snapshot, and each packet reads on from where the last stopped
// (the first rows go out before the last is read). The snapshot never blocks a writer, the
// session's own included. A query unread for the idle limit, or open past the life limit, parks:
// its remaining rows are read into memory (at most 500,000; past that its next packet answers an
// error) and its snapshot ends. So does a query beyond the four a session may hold open on one
// database. Readers left without a query are kept (two at most) for the next fetches.
class Engine {
public:
    // `connection` is the session's connection to the database; `writeTurn` queues writes.
    Engine(zq::db::Connection &connection, WriteTurn writeTurn);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    FetchOutcome fetch(const ProviderDef &provider, const QString &statement, const zq::db::Parameters &params,
                       int rowCount);
    FetchOutcome fetchMore(qint64 cursor, int rowCount);
    void closeCursor(qint64 cursor);
    void closeAllCursors();  // before the session closes or compacts its connection (readers too)

    // How long an open query may wait for its next packet and how long it may stay open at all
    // (30 s and 120 s unless set).
    void setOpenQueryLimits(int idleMs, int lifeMs);
    // Milliseconds until an open query reaches a limit (-1: none open); housekeeping() parks
    // those that have. The session's connection thread calls it when that time comes, whether or
    // not the client asks for anything meanwhile.
    int msUntilHousekeeping() const;
    void housekeeping();
    // Queries open on readers now (parked ones not counted).
    int openQueryCount() const;
    // Readers from and back to `pool` instead of the two an engine keeps of its own.
    void setReaderPool(ReaderPool pool);

    // The command hook runs on the text as the client sent it: an UPDATE without SET is refused
    // with its own message.
    ExecuteOutcome execute(const ProviderDef &provider, const QString &statement, const zq::db::Parameters &params);
    ApplyOutcome apply(const ProviderDef &provider, const ChangePacket &delta, int maxErrors);
    BlobOutcome fetchBlob(const ProviderDef &provider, const QString &table, const QVariantMap &keys,
                          const QString &field, qint64 offset, qint64 length);

    // One write unit: takes the file's write turn, opens one transaction and runs `body` in it
    // on the connection that writes (given to `body`); keeps its writes when `body` answers true,
    // undoes them otherwise. Meanwhile execute(), apply() and read() of this engine run on that
    // connection inside that transaction (each write in a savepoint of its own) instead of taking
    // the turn and a transaction themselves. Not committed: ok is false only when the commit
    // itself failed or no transaction could begin (`error` says why). `body` may run more than
    // once (WriteTurn).
    Outcome runUnit(const std::function<bool(zq::db::Connection &writer)> &body);
    bool inUnit() const;

    // A select in the clients' dialect run to its end in place (no cursor), inside the unit's
    // transaction when one is open, so it sees what the unit wrote so far. Filters of SetFilter
    // do not apply: this is the server checking what is stored, not a dataset.
    struct ReadOutcome : Outcome {
        QVector<Row> rows;
    };
    ReadOutcome read(const QString &statement, const zq::db::Parameters &params);

    // SetFilter: a filter expression in the client's dialect for one dataset of this module,
    // validated here ("" switches it off); applied to that provider's own and client statements.
    Outcome setFilter(const QString &datasetName, const QString &expression);

    // Test hook: crash the process (as SIGKILL would) after `rows` rows of the next apply have
    // been written, before commit. Negative: off. Only honoured when the environment variable
    // ZQ_FAULT_INJECTION=1 is set.
    void setCrashAfterRowsForTesting(int rows);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The command hook as a rule: true when the statement text may run.
bool passesCommandHook(const QString &statement);

}  // namespace zq::providers
