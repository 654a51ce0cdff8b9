#pragma once
// One database connection of the server, set up the way every connection must be: WAL,
// the configured synchronous mode, busy timeout, defensive mode, the Jet functions, the
// statement time limit. RAII throughout: a Connection closes its handle, a Transaction
// rolls back unless committed.
//
// This is the database seam: nothing above server/db calls the engine's API or includes its
// headers. The server's own statements run through run() with bound values, written around the
// fragments of dialect(); client statements through runJet. The engine is SQLite today
// (connection.cpp, sqlite_dialect.cpp).
#include "server/db/dialect.h"
#include "server/sql/translator.h"
#include "server/sql/types.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>

struct sqlite3;

namespace zq::db {

class Connection;
class OpenQuery;
struct Parameters;
struct QueryResult;
struct JetRunner;
QueryResult runJet(Connection &connection, const QString &jetSql, const Parameters &params, int maxRows);

struct OpenOptions {
    bool create = false;  // create the file when absent (only schema tools do)
    bool readOnly = false;
    QString synchronous = "FULL";  // FULL, NORMAL or OFF
    int busyTimeoutMs = 5000;
    int statementTimeLimitMs = 0;  // 0: no limit
    int slowStatementMs = -1;      // statements lasting this long or longer are logged; negative: none
    // Columns no client may see or set, as "Table.Column" (names compared without regard to
    // case): every read of one yields NULL (select lists, where-clauses, subqueries alike),
    // an UPDATE naming one is refused, and an INSERT giving one a non-null value fails.
    // Applies to every statement on the connection, client or not, outside an Unprotected
    // scope. A second connection to the same file must be opened with the same options.
    QStringList protectedColumns;
    // Tables of the server's own bookkeeping that no client statement may read or write (names
    // compared without regard to case).
    QStringList hiddenTables;
    // Writes refused whatever statement makes them (RowGuard); installed like the protection.
    QVector<struct RowGuard> rowGuards;
};

// A write the database refuses, whichever statement (a client's, a generated apply, the
// server's own) makes it: before an INSERT, an UPDATE of one of `columns` (any column when
// empty) or a DELETE of `table`, when `condition` holds for the row, the statement fails with
// `message`. `condition` is a plain SQL expression over NEW (insert, update) and OLD (update,
// delete). Kept by the connection only, never stored in the file; a database without the table
// gets no guard.
struct RowGuard {
    enum Event { Insert, Update, Delete };
    Event event = Insert;
    QString table;
    QStringList columns;
    QString condition;
    QString message;
};

// What one statement would do, as the engine's authorizer sees it while preparing it.
struct TableAccess {
    enum Kind { Read, Insert, Update, Delete };
    Kind kind = Read;
    QString table;
    QString column;  // Read and Update; empty for a read of no column (count(*))
};

// What one of the server's own statements gave (Connection::run).
struct NativeResult {
    bool ok = false;
    QString error;
    QVector<QVector<QVariant>> rows;  // values as in QueryResult::rows
    qint64 changes = 0;               // rows an INSERT, UPDATE or DELETE changed
    qint64 lastInsertId = 0;          // the row identity (Dialect::rowId) of the last row inserted
    bool uniqueViolation = false;     // it failed on a unique or primary key
    bool transactionLost = false;     // it failed and the engine rolled the whole transaction back
};

// Whether run() keeps the statement prepared for the next run of the same text.
enum class Keep { No, Prepared };

struct StatementAccess {
    bool ok = false;  // prepared under the client-statement rules
    QString error;
    bool readOnly = false;          // the statement writes nothing
    QVector<TableAccess> accesses;  // in the order the engine reported them; the statements
                                    // of triggers it would fire included
};

class Connection {
public:
    static std::unique_ptr<Connection> open(const QString &path, const OpenOptions &options, QString *error);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The engine's own handle, for the database layer and its tests only.
    sqlite3 *handle() const { return db_; }
    QString path() const { return path_; }
    const Dialect &dialect() const;

    // One of the server's own statements (never client text: no translation, no client rules),
    // in the engine's SQL with dialect().placeholder(1..n) for `values`, run to its end. Values
    // are bound as the stored forms (yes/no 0/1, dates as "YYYY-MM-DD HH:MM:SS"). Keep::Prepared
    // keeps the statement prepared for the next run of the same text (a few dozen at most; never
    // while an Unprotected scope is open).
    NativeResult run(const QString &nativeSql, const QVariantList &values = {}, Keep keep = Keep::No);
    // Prepares one statement of the engine's SQL without running it: false and the engine's
    // message when it does not prepare (an unknown column, ...).
    bool check(const QString &nativeSql, QString *error);

    // The database's tables (no views) in the order the engine lists them, its own bookkeeping
    // tables (sqlite_sequence) included. Empty, with `error`, when they cannot be read.
    QStringList tableNames(QString *error = nullptr);
    // The declared name of that table (names compared without regard to case); nothing when the
    // database has no such table of its own.
    std::optional<QString> tableName(const QString &name);

    // Writes what the engine's log holds into the database file, so that a copy of the file
    // alone is complete. Busy: another connection still reads or writes and the log stays.
    enum class FlushResult { Done, Busy, Failed };
    FlushResult flushLog(QString *error);

    // Runs native SQLite text, possibly several statements (schema scripts). No translation.
    bool execScript(const QString &sql, QString *error);

    // Writes a consistent copy of the database into `target`, which must not exist or be an
    // empty file (VACUUM INTO). The only way this connection ever attaches a file.
    bool vacuumInto(const QString &target, QString *error);

    // The options the connection was opened with (a second connection to the same file).
    const OpenOptions &options() const { return options_; }

    // Prepares `nativeSql` (one statement of the engine's own dialect) under the rules of a
    // client statement and reports what it would read and write; nothing runs.
    StatementAccess describeAccess(const QString &nativeSql);

    // While one exists, the protected columns behave like any other: the server's own
    // password methods read and write them. runJet refuses to run meanwhile, since its
    // prepared statements outlive the scope; use run() (which keeps nothing prepared meanwhile).
    class Unprotected {
    public:
        explicit Unprotected(Connection &connection);
        ~Unprotected();
        Unprotected(const Unprotected &) = delete;
        Unprotected &operator=(const Unprotected &) = delete;

    private:
        Connection &connection_;
    };

    // The declared columns of the database's tables, read once and cached; call
    // invalidateCatalog() after a schema change (it also drops cached translations and
    // prepared statements).
    const zq::sql::Catalog &catalog() const;
    void invalidateCatalog();

    // A statement of the client's dialect translated against this database, from the same
    // cache runJet uses (so asking first what a statement is costs nothing when it then runs).
    zq::sql::TranslateResult translate(const QString &jetSql);

    // Whether `table` is one of OpenOptions::hiddenTables.
    bool isHiddenTable(const QString &table) const;

    // A transaction is open (the engine ends one itself when a statement fails badly enough).
    bool inTransaction() const;
    // Gives back the memory the connection keeps only to go faster (cached pages).
    void releaseMemory();

    // Row identities of `tables` (names compared without regard to case) that transactions of
    // this connection changed, once they committed: each INSERT, UPDATE or DELETE of such a row
    // counts, whatever statement made it. A rolled-back transaction or savepoint counts nothing;
    // a statement that failed half-way may count rows it changed before failing (readers read
    // them again and find them as they are). Replaces the tables watched before.
    void watchChanges(const QStringList &tables);
    // What committed since the last call, by table name as watched.
    QHash<QString, QSet<qint64>> takeCommittedChanges();

    // The limit runJet applies to each statement; 0 means none.
    int statementTimeLimitMs() const { return timeLimitMs_; }
    void setStatementTimeLimitMs(int ms) { timeLimitMs_ = ms < 0 ? 0 : ms; }

private:
    Connection(sqlite3 *db, QString path, const OpenOptions &options);
    bool installProtection(QString *error);
    friend class Transaction;
    // watchChanges' rows of the open transaction: a savepoint keeps them and puts them back
    // when it is undone.
    QHash<QString, QSet<qint64>> uncommittedChanges() const;
    void restoreUncommittedChanges(QHash<QString, QSet<qint64>> changes);
    friend QueryResult runJetStatement(Connection &, const QString &, const Parameters &, int);
    friend struct JetRunner;
    friend class OpenQuery;
    friend std::unique_ptr<OpenQuery> openJet(Connection &, const QString &, const Parameters &, QString *);
    sqlite3 *db_ = nullptr;
    QString path_;
    int timeLimitMs_ = 0;
    OpenOptions options_;
    struct CatalogImpl;
    mutable std::unique_ptr<CatalogImpl> catalog_;
    // Translations and prepared statements of runJet, and the state the authorizer and the
    // progress handler read while a client statement runs.
    struct RunState;
    std::unique_ptr<RunState> run_;
};

// BEGIN IMMEDIATE on construction (writers never upgrade a read transaction);
// ROLLBACK on destruction unless commit() succeeded. Inside a transaction already open on the
// connection it is a savepoint instead: commit() releases it into the enclosing transaction,
// and destruction without commit() undoes only what was written since it began.
class Transaction {
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    bool active() const { return active_; }
    bool nested() const { return !savepoint_.isEmpty(); }
    QString error() const { return error_; }
    bool commit();

private:
    Connection &connection_;
    bool active_ = false;
    bool committed_ = false;
    QByteArray savepoint_;                        // nested: the savepoint's name
    QHash<QString, QSet<qint64>> changesBefore_;  // nested: the watched rows changed before it
    QString error_;
};

struct Field {
    QString name;
    zq::sql::FieldType type = zq::sql::FieldType::Unknown;
    int size = 0;
    bool autoIncrement = false;
};

struct QueryResult {
    bool ok = false;
    QString error;                    // names the problem (translator position or engine message)
    QVector<Field> fields;            // SELECT: described even when no row comes back
    QVector<QVector<QVariant>> rows;  // Null is an invalid QVariant; text QString; integers qint64;
                                      // floats double; blobs QByteArray; dates "YYYY-MM-DD HH:MM:SS"
    qint64 rowsAffected = 0;          // INSERT/UPDATE/DELETE
    qint64 lastInsertId = 0;
    bool uniqueViolation = false;  // it failed on a unique or primary key
};

// Parameters for a statement in the client's dialect: named ones (":name") by name,
// "?" ones in order. Values are always bound, never spliced into the text.
struct Parameters {
    QVariantMap named;  // keys without the colon, compared without regard to case
    QVariantList positional;
};

// Translates one statement of the client's dialect and runs it. maxRows < 0 reads all rows.
QueryResult runJet(Connection &connection, const QString &jetSql, const Parameters &params = {}, int maxRows = -1);

// Translates a SELECT of the client's dialect and opens it for reading in pieces (OpenQuery);
// nothing is read yet. Null, with the reason in *error, when it does not translate, prepare or
// bind, or is not a SELECT ("CommandText does not return a result set").
std::unique_ptr<OpenQuery> openJet(Connection &connection, const QString &jetSql, const Parameters &params,
                                   QString *error = nullptr);

// A SELECT in the client's dialect read a piece at a time (an open query): translated, prepared
// and bound by openJet, its rows read with read() while the statement stays open, so the first
// rows of a large result can go out before the last one is read. From its first row to its last
// it reads one snapshot of the database; in WAL mode that snapshot blocks no writer of another
// connection (it only keeps the log from being folded back past it). The statement ends, and lets
// go of the snapshot, when its last row has been read, when it fails, or with close() or the
// object. The connection's statement time limit applies to each read. The connection must outlive
// the query; any number may be open on one connection, but they then share one snapshot (the
// connection's read transaction lasts while any of them is open), so a caller that must see the
// latest commits reads on a connection without open queries.
class OpenQuery {
public:
    ~OpenQuery();
    OpenQuery(const OpenQuery &) = delete;
    OpenQuery &operator=(const OpenQuery &) = delete;

    // The result's columns; after the first read, columns whose type only the values tell have
    // the type of their first value.
    const QVector<Field> &fields() const;
    // Reads up to `maxRows` more rows (all that are left when negative) onto `rows`. False, with
    // error(), when the statement failed (it is closed then).
    bool read(int maxRows, QVector<QVector<QVariant>> &rows);
    // The last row has been read (or the query was closed or failed).
    bool atEnd() const;
    qint64 rowsRead() const;
    QString error() const;
    // Ends the statement now; the rows not read are not read.
    void close();

private:
    OpenQuery();
    void finish();
    friend std::unique_ptr<OpenQuery> openJet(Connection &, const QString &, const Parameters &, QString *);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The files of the database at `path`: the file itself and those the engine keeps beside it
// while it is open or after a crash (log, shared memory, journal). For removing a database.
QStringList databaseFiles(const QString &path);
// True while a connection (of this process or another) holds the database open: the files the
// engine keeps beside an open database are still there.
bool isHeldOpen(const QString &path);

}  // namespace zq::db
