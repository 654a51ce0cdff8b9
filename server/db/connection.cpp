#include "server/db/connection.h"
#include "server/db/logging.h"

#include "server/log/log.h"
#include "server/sql/jet_functions.h"
#include "server/sql/translator.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTime>

#include <sqlite3.h>

#include <atomic>

#include <chrono>
#include <limits>
#include <mutex>
#include <utility>

namespace zq::db {

Q_LOGGING_CATEGORY(lcDb, "zq.db")

namespace {

// Bounds of what one statement may ask of the engine. Client statements are untrusted;
// these are generous for the largest statements and values this system writes (a picture
// or a published program file is a few megabytes, a query a few kilobytes).
struct EngineLimit {
    int id;
    int value;
};
constexpr EngineLimit kEngineLimits[] = {
    {SQLITE_LIMIT_LENGTH, 256 * 1024 * 1024},
    {SQLITE_LIMIT_SQL_LENGTH, 1024 * 1024},
    {SQLITE_LIMIT_COLUMN, 2000},
    {SQLITE_LIMIT_EXPR_DEPTH, 500},
    {SQLITE_LIMIT_COMPOUND_SELECT, 200},
    {SQLITE_LIMIT_VDBE_OP, 50'000'000},
    {SQLITE_LIMIT_FUNCTION_ARG, 100},
    // VACUUM INTO attaches its target internally; nothing else may attach.
    {SQLITE_LIMIT_ATTACHED, 1},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 2000},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 20},
    {SQLITE_LIMIT_WORKER_THREADS, 0},
};

// Progress callbacks every this many virtual-machine steps: frequent enough to stop a
// runaway statement within milliseconds, rare enough to cost nothing measurable.
constexpr int kProgressSteps = 1000;
constexpr int kTranslationCacheSize = 512;
constexpr int kStatementCacheSize = 64;
// The server's own statements kept prepared: apply's generated ones repeat from packet to packet
// (one shape per provider and set of changed columns). A client sending ever new shapes clears
// the cache, not the memory.
constexpr int kKeptStatementCacheSize = 48;
// Triggers that refuse an INSERT giving a protected column a value are named with this prefix.
constexpr char kGuardTriggerPrefix[] = "zq_protect_";

QString engineMessage(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Values of the server's statements: bound in the stored forms, read as QVariant (below).
int bindValue(sqlite3_stmt *statement, int index, const QVariant &value);  // an SQLite result code
QVariant columnValue(sqlite3_stmt *statement, int column);                 // invalid QVariant for NULL
// Runs a prepared and bound statement to its end and collects what it gave.
NativeResult stepToEnd(sqlite3 *db, sqlite3_stmt *statement);

bool execNative(sqlite3 *db, const char *sql, QString *error)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error)
            *error = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(message);
        return false;
    }
    return true;
}

struct DatabaseCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace

namespace {

// Logs a statement that took OpenOptions::slowStatementMs or longer, with what it gave.
class SlowStatementWatch {
public:
    SlowStatementWatch(const Connection &connection, const QString &statement)
        : connection_(connection), statement_(statement), started_(std::chrono::steady_clock::now())
    {}
    void finished(qsizetype rows) const;  // rows < 0: it failed

private:
    const Connection &connection_;
    const QString &statement_;
    std::chrono::steady_clock::time_point started_;
};

void SlowStatementWatch::finished(qsizetype rows) const
{
    const int threshold = connection_.options().slowStatementMs;
    if (threshold < 0)
        return;
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
    if (took < threshold)
        return;
    const QString outcome = rows < 0 ? QStringLiteral("failed") : QStringLiteral("%1 rows").arg(rows);
    qCWarning(lcDb).noquote() << QStringLiteral("slow statement: %1 ms, %2, %3: %4")
                                     .arg(took)
                                     .arg(outcome, QFileInfo(connection_.path()).fileName(),
                                          zq::log::clipped(statement_));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Catalog

struct Connection::CatalogImpl final : zq::sql::Catalog {
    explicit CatalogImpl(sqlite3 *db) : db_(db) {}

    std::optional<QVector<zq::sql::ColumnInfo>> tableColumns(const QString &table) const override
    {
        const QString key = table.toLower();
        auto found = tables_.constFind(key);
        if (found != tables_.constEnd())
            return found.value();
        auto columns = read(table);
        tables_.insert(key, columns);
        return columns;
    }

private:
    std::optional<QVector<zq::sql::ColumnInfo>> read(const QString &table) const
    {
        // The declared name and SQL: names are looked up without regard to case.
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db_,
                               "SELECT name, sql FROM sqlite_schema WHERE type IN ('table','view')"
                               " AND name = ?1 COLLATE NOCASE",
                               -1, &raw, nullptr)
            != SQLITE_OK)
            return std::nullopt;
        StatementHandle lookup(raw);
        const QByteArray tableUtf8 = table.toUtf8();
        sqlite3_bind_text(lookup.get(), 1, tableUtf8.constData(), int(tableUtf8.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(lookup.get()) != SQLITE_ROW)
            return std::nullopt;
        const QString declaredName =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(lookup.get(), 0)));
        const QString createSql =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(lookup.get(), 1)));
        // SQLite allows AUTOINCREMENT only on the single INTEGER PRIMARY KEY column, so
        // the word in the table's SQL identifies that column.
        const bool hasAutoIncrement = createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);

        raw = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT name, type, \"notnull\", pk, hidden FROM pragma_table_xinfo(?1)", -1, &raw,
                               nullptr)
            != SQLITE_OK)
            return std::nullopt;
        StatementHandle pragma(raw);
        const QByteArray nameUtf8 = declaredName.toUtf8();
        sqlite3_bind_text(pragma.get(), 1, nameUtf8.constData(), int(nameUtf8.size()), SQLITE_TRANSIENT);

        QVector<zq::sql::ColumnInfo> columns;
        int primaryKeyColumns = 0;
        while (sqlite3_step(pragma.get()) == SQLITE_ROW) {
            if (sqlite3_column_int(pragma.get(), 4) == 1)  // hidden column of a virtual table
                continue;
            zq::sql::ColumnInfo column;
            column.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(pragma.get(), 0)));
            const QString declared =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(pragma.get(), 1)));
            column.type = zq::sql::fieldTypeFromDeclared(declared, &column.size);
            column.notNull = sqlite3_column_int(pragma.get(), 2) != 0;
            column.primaryKey = sqlite3_column_int(pragma.get(), 3) > 0;
            if (column.primaryKey)
                ++primaryKeyColumns;
            columns.append(column);
        }
        if (hasAutoIncrement && primaryKeyColumns == 1) {
            for (auto &column : columns) {
                if (column.primaryKey && column.type == zq::sql::FieldType::Integer) {
                    column.autoIncrement = true;
                    column.type = zq::sql::FieldType::AutoInc;
                }
            }
        }
        return columns;
    }

    sqlite3 *db_;
    mutable QHash<QString, std::optional<QVector<zq::sql::ColumnInfo>>> tables_;
};

// ---------------------------------------------------------------------------------------
// State of client statements

struct Connection::RunState {
    // While true, the authorizer admits only what a translated client statement may do.
    bool clientStatement = false;
    std::chrono::steady_clock::time_point deadline{};
    bool deadlineSet = false;
    bool timedOut = false;
    // Set while vacuumInto runs: VACUUM INTO attaches its target, and only that target.
    QByteArray vacuumTarget;
    // "table.column" in lower case: read as NULL, never updated (OpenOptions::protectedColumns).
    QSet<QByteArray> protectedColumns;
    int unprotectedDepth = 0;
    // Lower-case names of OpenOptions::hiddenTables.
    QSet<QByteArray> hiddenTables;
    // Set while describeAccess prepares a statement.
    StatementAccess *recorder = nullptr;

    // watchChanges: lower-case name -> name as watched; rows changed in the open transaction;
    // rows of committed transactions not yet taken.
    QHash<QByteArray, QString> watched;
    QHash<QString, QSet<qint64>> uncommitted;
    QHash<QString, QSet<qint64>> committed;

    static void changed(void *self, int, const char *, const char *table, sqlite3_int64 row)
    {
        auto *state = static_cast<RunState *>(self);
        const auto found = state->watched.constFind(QByteArray(table).toLower());
        if (found != state->watched.constEnd())
            state->uncommitted[*found].insert(row);
    }
    static int committing(void *self)
    {
        auto *state = static_cast<RunState *>(self);
        for (auto it = state->uncommitted.cbegin(); it != state->uncommitted.cend(); ++it)
            state->committed[it.key()].unite(it.value());
        state->uncommitted.clear();
        return 0;  // the commit goes on
    }
    static void rolledBack(void *self) { static_cast<RunState *>(self)->uncommitted.clear(); }

    QHash<QString, zq::sql::TranslateResult> translations;
    QHash<QString, sqlite3_stmt *> statements;  // client statements (runJet), by translated text
    QHash<QString, sqlite3_stmt *> kept;        // the server's own (run with Keep::Prepared), apart:
                                                // prepared without the client rules

    ~RunState()
    {
        dropStatements();
        dropKept();
    }

    void dropStatements()
    {
        for (sqlite3_stmt *statement : std::as_const(statements))
            sqlite3_finalize(statement);
        statements.clear();
    }
    void dropKept()
    {
        for (sqlite3_stmt *statement : std::as_const(kept))
            sqlite3_finalize(statement);
        kept.clear();
    }

    bool isProtected(const char *table, const char *column) const
    {
        if (protectedColumns.isEmpty() || unprotectedDepth > 0 || !table || !column)
            return false;
        return protectedColumns.contains(QByteArray(table).toLower() + '.' + QByteArray(column).toLower());
    }

    void record(int action, const char *first, const char *second, const char *context)
    {
        // The guard triggers are the connection's own, not part of what a statement does.
        if (context && QByteArray(context).startsWith(kGuardTriggerPrefix))
            return;
        TableAccess access;
        switch (action) {
        case SQLITE_READ:
            access.kind = TableAccess::Read;
            break;
        case SQLITE_INSERT:
            access.kind = TableAccess::Insert;
            break;
        case SQLITE_UPDATE:
            access.kind = TableAccess::Update;
            break;
        case SQLITE_DELETE:
            access.kind = TableAccess::Delete;
            break;
        default:
            return;
        }
        access.table = QString::fromUtf8(first ? first : "");
        if (action == SQLITE_READ || action == SQLITE_UPDATE)
            access.column = QString::fromUtf8(second ? second : "");
        recorder->accesses.append(access);
    }

    static int authorize(void *self, int action, const char *first, const char *second, const char *,
                         const char *context)
    {
        auto *state = static_cast<RunState *>(self);
        if (state->recorder)
            state->record(action, first, second, context);
        if ((action == SQLITE_READ || action == SQLITE_UPDATE) && state->isProtected(first, second)) {
            // A guard trigger reads the new row's value to refuse it; everything else sees NULL.
            if (action == SQLITE_UPDATE)
                return SQLITE_DENY;
            if (!(context && QByteArray(context).startsWith(kGuardTriggerPrefix)))
                return SQLITE_IGNORE;
        }
        if (action == SQLITE_ATTACH)
            return !state->vacuumTarget.isEmpty() && first && state->vacuumTarget == first ? SQLITE_OK : SQLITE_DENY;
        if (action == SQLITE_DETACH)
            return state->vacuumTarget.isEmpty() ? SQLITE_DENY : SQLITE_OK;
        if (!state->clientStatement)
            return SQLITE_OK;
        if ((action == SQLITE_READ || action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE)
            && first && state->hiddenTables.contains(QByteArray(first).toLower()))
            return SQLITE_DENY;
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            // Schema changes, pragmas, transactions, savepoints, ANALYZE, REINDEX, virtual
            // tables: never from a client's statement.
            return SQLITE_DENY;
        }
    }

    static int progress(void *self)
    {
        auto *state = static_cast<RunState *>(self);
        if (!state->deadlineSet)
            return 0;
        if (std::chrono::steady_clock::now() < state->deadline)
            return 0;
        state->timedOut = true;
        return 1;
    }
};

// ---------------------------------------------------------------------------------------
// Connection

Connection::Connection(sqlite3 *db, QString path, const OpenOptions &options)
    : db_(db), path_(std::move(path)),
      timeLimitMs_(options.statementTimeLimitMs < 0 ? 0 : options.statementTimeLimitMs), options_(options),
      run_(std::make_unique<RunState>())
{
    for (const QString &column : options.protectedColumns)
        run_->protectedColumns.insert(column.trimmed().toUtf8().toLower());
    for (const QString &table : options.hiddenTables)
        run_->hiddenTables.insert(table.trimmed().toUtf8().toLower());
    sqlite3_set_authorizer(db_, &RunState::authorize, run_.get());
    sqlite3_progress_handler(db_, kProgressSteps, &RunState::progress, run_.get());
}

void Connection::watchChanges(const QStringList &tables)
{
    run_->watched.clear();
    for (const QString &table : tables)
        run_->watched.insert(table.toUtf8().toLower(), table);
    if (run_->watched.isEmpty()) {
        sqlite3_update_hook(db_, nullptr, nullptr);
        sqlite3_commit_hook(db_, nullptr, nullptr);
        sqlite3_rollback_hook(db_, nullptr, nullptr);
    } else {
        sqlite3_update_hook(db_, &RunState::changed, run_.get());
        sqlite3_commit_hook(db_, &RunState::committing, run_.get());
        sqlite3_rollback_hook(db_, &RunState::rolledBack, run_.get());
    }
}

QHash<QString, QSet<qint64>> Connection::takeCommittedChanges()
{
    // A commit that failed after its hook had run is told too: readers read the rows again
    // and find them as they are.
    QHash<QString, QSet<qint64>> changes;
    changes.swap(run_->committed);
    return changes;
}

QHash<QString, QSet<qint64>> Connection::uncommittedChanges() const { return run_->uncommitted; }

void Connection::restoreUncommittedChanges(QHash<QString, QSet<qint64>> changes)
{
    run_->uncommitted = std::move(changes);
}

Connection::~Connection()
{
    run_->dropStatements();
    run_->dropKept();
    catalog_.reset();
    sqlite3_close_v2(db_);
}

std::unique_ptr<Connection> Connection::open(const QString &path, const OpenOptions &options, QString *error)
{
    auto fail = [&](const QString &message) {
        qCWarning(lcDb).noquote() << message;
        if (error)
            *error = message;
        return std::unique_ptr<Connection>();
    };

    const QString synchronous = options.synchronous.trimmed().toUpper();
    if (synchronous != QLatin1String("FULL") && synchronous != QLatin1String("NORMAL")
        && synchronous != QLatin1String("OFF"))
        return fail(QStringLiteral("unknown synchronous mode: %1").arg(options.synchronous));
    if (options.create && options.readOnly)
        return fail(QStringLiteral("a database cannot be created read-only: %1").arg(path));

    // Before the engine's first use in the process: a connection's page cache starts empty
    // instead of with a block for twenty pages, so an idle connection holds only the pages it
    // still caches (releaseMemory gives those back). Too late when the engine already ran in this
    // process (some tests); then it stays as it was.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0); });

    // No URI names: a path is a path.
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (options.create)
        flags |= SQLITE_OPEN_CREATE;

    sqlite3 *raw = nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(encoded.constData(), &raw, flags, nullptr);
    DatabaseHandle db(raw);
    if (rc != SQLITE_OK) {
        const QString message = db ? engineMessage(db.get()) : QString::fromUtf8(sqlite3_errstr(rc));
        return fail(QStringLiteral("cannot open %1: %2").arg(path, message));
    }

    sqlite3_extended_result_codes(db.get(), 1);
    // Before the first read: a file another connection holds locked (switching it to WAL,
    // checkpointing as it closes) is waited for, not reported as "database is locked".
    sqlite3_busy_timeout(db.get(), options.busyTimeoutMs < 0 ? 0 : options.busyTimeoutMs);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Translated statements quote identifiers with double quotes; a misspelt name must be
    // an error, not a string.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_enable_load_extension(db.get(), 0);
    for (const auto &limit : kEngineLimits)
        sqlite3_limit(db.get(), limit.id, limit.value);

    QString message;
    // The first real read: a file that is not a database fails here rather than later.
    if (!execNative(db.get(), "SELECT count(*) FROM sqlite_schema", &message))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, message));
    if (!options.readOnly && !execNative(db.get(), "PRAGMA journal_mode=WAL", &message))
        return fail(QStringLiteral("cannot switch %1 to WAL: %2").arg(path, message));
    const QByteArray pragmas = QByteArrayLiteral("PRAGMA synchronous=") + synchronous.toLatin1()
        + QByteArrayLiteral("; PRAGMA foreign_keys=OFF;");
    if (!execNative(db.get(), pragmas.constData(), &message))
        return fail(QStringLiteral("cannot configure %1: %2").arg(path, message));

    const int registered = zq::sql::registerJetFunctions(db.get());
    if (registered != SQLITE_OK)
        return fail(QStringLiteral("cannot register the Jet functions on %1: %2")
                        .arg(path, QString::fromUtf8(sqlite3_errstr(registered))));

    std::unique_ptr<Connection> connection(new Connection(db.release(), path, options));
    if (!options.readOnly && !connection->installProtection(&message))
        return fail(QStringLiteral("cannot protect the columns of %1: %2").arg(path, message));
    return connection;
}

namespace {

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The declared name of a table of the main database and whether it has the column; empty
// when there is no such table or column.
QString declaredTable(sqlite3 *db, const QString &table, const QString &column)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT m.name FROM main.sqlite_schema m, pragma_table_xinfo(m.name, 'main') c"
                           " WHERE m.type = 'table' AND m.name = ?1 COLLATE NOCASE AND c.name = ?2 COLLATE NOCASE",
                           -1, &raw, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(raw);
        return {};
    }
    StatementHandle statement(raw);
    const QByteArray tableUtf8 = table.toUtf8();
    const QByteArray columnUtf8 = column.toUtf8();
    sqlite3_bind_text(statement.get(), 1, tableUtf8.constData(), int(tableUtf8.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement.get(), 2, columnUtf8.constData(), int(columnUtf8.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0)));
}

}  // namespace

bool Connection::installProtection(QString *error)
{
    // Reads and updates are handled by the authorizer; an INSERT names no columns there, so
    // a temporary trigger (private to this connection, never in the file) refuses a value.
    for (const QString &entry : std::as_const(options_.protectedColumns)) {
        const int dot = entry.indexOf(QLatin1Char('.'));
        if (dot <= 0 || dot == entry.size() - 1) {
            if (error)
                *error = QStringLiteral("not a Table.Column name: %1").arg(entry);
            return false;
        }
        const QString table = entry.left(dot).trimmed();
        const QString column = entry.mid(dot + 1).trimmed();
        const QString declared = declaredTable(db_, table, column);
        if (declared.isEmpty())
            continue;  // nothing to guard in this database
        const QString trigger = QString::fromLatin1(kGuardTriggerPrefix) + declared + QLatin1Char('_') + column;
        const QString message =
            QStringLiteral("%1 of %2 is written only by the server's password methods").arg(column, declared);
        const QString sql = QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 BEFORE INSERT ON main.%2"
                                           " WHEN NEW.%3 IS NOT NULL BEGIN SELECT RAISE(ABORT, '%4'); END")
                                .arg(quotedName(trigger), quotedName(declared), quotedName(column),
                                     QString(message).replace(QLatin1Char('\''), QLatin1String("''")));
        if (!execScript(sql, error))
            return false;
    }
    for (int i = 0; i < options_.rowGuards.size(); ++i) {
        const RowGuard &guard = options_.rowGuards.at(i);
        const std::optional<QString> declared = tableName(guard.table);
        if (!declared)
            continue;
        QString event;
        switch (guard.event) {
        case RowGuard::Insert:
            event = QStringLiteral("INSERT");
            break;
        case RowGuard::Update: {
            event = QStringLiteral("UPDATE");
            QStringList columns;
            for (const QString &column : guard.columns)
                columns.append(quotedName(column.trimmed()));
            if (!columns.isEmpty())
                event += QStringLiteral(" OF ") + columns.join(QStringLiteral(", "));
            break;
        }
        case RowGuard::Delete:
            event = QStringLiteral("DELETE");
            break;
        }
        const QString trigger =
            QStringLiteral("%1guard_%2_%3").arg(QLatin1String(kGuardTriggerPrefix), *declared).arg(i);
        const QString sql = QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 BEFORE %2 ON main.%3"
                                           " WHEN %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                                .arg(quotedName(trigger), event, quotedName(*declared), guard.condition,
                                     QString(guard.message).replace(QLatin1Char('\''), QLatin1String("''")));
        if (!execScript(sql, error))
            return false;
    }
    return true;
}

Connection::Unprotected::Unprotected(Connection &connection) : connection_(connection)
{
    ++connection_.run_->unprotectedDepth;
}

Connection::Unprotected::~Unprotected() { --connection_.run_->unprotectedDepth; }

StatementAccess Connection::describeAccess(const QString &nativeSql)
{
    StatementAccess access;
    RunState &state = *run_;
    const bool wasClient = state.clientStatement;
    state.clientStatement = true;
    state.recorder = &access;
    const QByteArray text = nativeSql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &raw, &tail);
    state.recorder = nullptr;
    state.clientStatement = wasClient;
    StatementHandle statement(raw);
    if (rc != SQLITE_OK) {
        access.error = engineMessage(db_);
        access.accesses.clear();
        return access;
    }
    if (!statement) {
        access.error = QStringLiteral("empty statement");
        return access;
    }
    if (tail && *tail) {
        const QByteArray rest = QByteArray(tail).trimmed();
        if (!rest.isEmpty() && rest != ";") {
            access.error = QStringLiteral("more than one statement");
            access.accesses.clear();
            return access;
        }
    }
    access.readOnly = sqlite3_stmt_readonly(statement.get()) != 0;
    access.ok = true;
    return access;
}

bool Connection::execScript(const QString &sql, QString *error)
{
    const QByteArray text = sql.toUtf8();
    return execNative(db_, text.constData(), error);
}

bool Connection::vacuumInto(const QString &target, QString *error)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db_, "VACUUM INTO ?1", -1, &raw, nullptr) != SQLITE_OK) {
        if (error)
            *error = engineMessage(db_);
        sqlite3_finalize(raw);
        return false;
    }
    StatementHandle statement(raw);
    // The copy must hold every value, the protected ones included.
    Unprotected unprotected(*this);
    run_->vacuumTarget = target.toUtf8();
    sqlite3_bind_text(statement.get(), 1, run_->vacuumTarget.constData(), int(run_->vacuumTarget.size()),
                      SQLITE_TRANSIENT);
    const int rc = sqlite3_step(statement.get());
    run_->vacuumTarget.clear();
    if (rc != SQLITE_DONE) {
        if (error)
            *error = engineMessage(db_);
        return false;
    }
    return true;
}

const zq::sql::Catalog &Connection::catalog() const
{
    if (!catalog_)
        catalog_ = std::make_unique<CatalogImpl>(db_);
    return *catalog_;
}

void Connection::invalidateCatalog()
{
    catalog_.reset();
    run_->translations.clear();
    run_->dropStatements();
    run_->dropKept();
}

const Dialect &Connection::dialect() const { return sqliteDialect(); }

NativeResult Connection::run(const QString &nativeSql, const QVariantList &values, Keep keep)
{
    const SlowStatementWatch watch(*this, nativeSql);
    NativeResult result;
    // A statement prepared while the protected columns are open would read them ever after.
    const bool keepIt = keep == Keep::Prepared && run_->unprotectedDepth == 0;
    sqlite3_stmt *statement = keepIt ? run_->kept.value(nativeSql) : nullptr;
    StatementHandle owned;
    if (!statement) {
        const QByteArray text = nativeSql.toUtf8();
        sqlite3_stmt *raw = nullptr;
        const unsigned int flags = keepIt ? SQLITE_PREPARE_PERSISTENT : 0;
        if (sqlite3_prepare_v3(db_, text.constData(), int(text.size()), flags, &raw, nullptr) != SQLITE_OK) {
            result.error = engineMessage(db_);
            sqlite3_finalize(raw);
            watch.finished(-1);
            return result;
        }
        if (!raw) {
            result.error = QStringLiteral("empty statement");
            return result;
        }
        if (keepIt) {
            if (run_->kept.size() >= kKeptStatementCacheSize)
                run_->dropKept();
            run_->kept.insert(nativeSql, raw);
        } else {
            owned.reset(raw);
        }
        statement = raw;
    }
    // Whatever happens below, a kept statement goes back unbound and ready, holding no lock.
    struct Rewind {
        sqlite3_stmt *statement;
        ~Rewind()
        {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } rewind{statement};
    for (int i = 0; i < values.size(); ++i) {
        if (bindValue(statement, i + 1, values.at(i)) != SQLITE_OK) {
            result.error = engineMessage(db_);
            watch.finished(-1);
            return result;
        }
    }
    result = stepToEnd(db_, statement);
    watch.finished(result.ok ? result.rows.size() : -1);
    return result;
}

bool Connection::check(const QString &nativeSql, QString *error)
{
    const QByteArray text = nativeSql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &raw, nullptr);
    const StatementHandle owner(raw);
    if (rc != SQLITE_OK) {
        if (error)
            *error = engineMessage(db_);
        return false;
    }
    return true;
}

QStringList Connection::tableNames(QString *error)
{
    const NativeResult result = run(QStringLiteral("SELECT name FROM main.sqlite_schema WHERE type = 'table'"));
    if (!result.ok && error)
        *error = result.error;
    QStringList names;
    for (const auto &row : result.rows)
        names.append(row.value(0).toString());
    return names;
}

std::optional<QString> Connection::tableName(const QString &name)
{
    if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return std::nullopt;  // the engine's own
    const NativeResult result =
        run(QStringLiteral("SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE"),
            {name});
    if (!result.ok || result.rows.isEmpty())
        return std::nullopt;
    return result.rows.first().value(0).toString();
}

Connection::FlushResult Connection::flushLog(QString *error)
{
    // TRUNCATE: every frame into the file and the log emptied; busy while a reader or writer of
    // another connection still needs the log.
    const NativeResult result = run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (!result.ok) {
        if (error)
            *error = result.error;
        return FlushResult::Failed;
    }
    if (result.rows.isEmpty() || result.rows.first().value(0).toLongLong() != 0)
        return FlushResult::Busy;
    return FlushResult::Done;
}

QStringList databaseFiles(const QString &path)
{
    return {path, path + QLatin1String("-wal"), path + QLatin1String("-shm"), path + QLatin1String("-journal")};
}

bool isHeldOpen(const QString &path)
{
    // The last connection to close removes the log and the shared-memory file.
    return QFileInfo::exists(path + QLatin1String("-wal")) || QFileInfo::exists(path + QLatin1String("-shm"));
}

bool Connection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void Connection::releaseMemory() { sqlite3_db_release_memory(db_); }

bool Connection::isHiddenTable(const QString &table) const
{
    return run_->hiddenTables.contains(table.trimmed().toUtf8().toLower());
}

// ---------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Connection &connection) : connection_(connection)
{
    sqlite3 *db = connection_.handle();
    if (!sqlite3_get_autocommit(db)) {
        // Names are unique per connection, so nested savepoints never shadow each other.
        static std::atomic<quint64> counter{0};
        savepoint_ = "zq_sp_" + QByteArray::number(++counter);
        changesBefore_ = connection_.uncommittedChanges();
        active_ = execNative(db, ("SAVEPOINT " + savepoint_).constData(), &error_);
        if (!active_)
            savepoint_.clear();
        return;
    }
    active_ = execNative(db, "BEGIN IMMEDIATE", &error_);
}

Transaction::~Transaction()
{
    sqlite3 *db = connection_.handle();
    if (!active_ || committed_ || sqlite3_get_autocommit(db))
        return;
    if (nested()) {
        execNative(db, ("ROLLBACK TO " + savepoint_).constData(), nullptr);
        execNative(db, ("RELEASE " + savepoint_).constData(), nullptr);
        connection_.restoreUncommittedChanges(std::move(changesBefore_));
        return;
    }
    execNative(db, "ROLLBACK", nullptr);
}

bool Transaction::commit()
{
    if (!active_) {
        if (error_.isEmpty())
            error_ = QStringLiteral("no transaction is active");
        return false;
    }
    if (committed_)
        return true;
    if (sqlite3_get_autocommit(connection_.handle())) {
        // The engine already ended it (a failed statement rolled everything back).
        error_ = QStringLiteral("the transaction was rolled back by the engine");
        active_ = false;
        return false;
    }
    const QByteArray statement = nested() ? "RELEASE " + savepoint_ : QByteArray("COMMIT");
    if (!execNative(connection_.handle(), statement.constData(), &error_))
        return false;  // still active: the destructor rolls back
    committed_ = true;
    active_ = false;
    return true;
}

// ---------------------------------------------------------------------------------------
// Running a client statement

namespace {

using zq::sql::FieldType;

QString storedDateTime(const QDateTime &value) { return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

FieldType typeOfValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong: {
        const qint64 number = value.toLongLong();
        return number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max()
            ? FieldType::Integer
            : FieldType::Float;
    }
    case QMetaType::Double:
        return FieldType::Float;
    case QMetaType::QString:
        return FieldType::Text;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::Unknown;
    }
}

}  // namespace

zq::sql::TranslateResult Connection::translate(const QString &jetSql)
{
    // Translate once per distinct text.
    RunState &state = *run_;
    auto cached = state.translations.constFind(jetSql);
    if (cached == state.translations.constEnd()) {
        if (state.translations.size() >= kTranslationCacheSize)
            state.translations.clear();
        cached = state.translations.insert(jetSql, dialect().translate(jetSql, &catalog()));
    }
    return cached.value();
}

// A client statement translated, prepared (or taken from the connection's cache) and bound,
// with its result columns described; given back to the cache with JetRunner::recycle.
struct JetStatement {
    zq::sql::Translation translation;
    StatementHandle statement;
    QVector<Field> fields;
    int columnCount = 0;
};

// How client statements are prepared, stepped and given back, shared by runJet and the open
// queries: the connection's cache, its client-statement rules and its time limit.
struct JetRunner {
    // What the authorizer and the progress handler see while a client statement is prepared and
    // stepped (stepping may prepare it again after a schema change).
    class ClientMode {
    public:
        ClientMode(Connection::RunState &state, int limitMs) : state_(state)
        {
            state_.clientStatement = true;
            state_.timedOut = false;
            state_.deadlineSet = limitMs > 0;
            if (state_.deadlineSet)
                state_.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        }
        ~ClientMode()
        {
            state_.clientStatement = false;
            state_.deadlineSet = false;
        }
        ClientMode(const ClientMode &) = delete;
        ClientMode &operator=(const ClientMode &) = delete;

    private:
        Connection::RunState &state_;
    };

    // Puts the statement back into the connection's cache, reset, for the next run of its text. A
    // second copy of a text already cached (two open queries of one statement) is finalized.
    static void recycleJet(Connection::RunState &state, JetStatement &jet)
    {
        if (!jet.statement)
            return;
        sqlite3_reset(jet.statement.get());
        sqlite3_clear_bindings(jet.statement.get());
        if (state.statements.contains(jet.translation.sql)) {
            jet.statement.reset();
            return;
        }
        if (state.statements.size() >= kStatementCacheSize)
            state.dropStatements();
        state.statements.insert(jet.translation.sql, jet.statement.release());
    }

    // The client statement's translation (through the connection's cache); false with the reason
    // in `result.error`. Runs before the client-statement rules apply: reading the schema for the
    // translator is the server's own business.
    static bool translateJet(Connection &connection, const QString &jetSql, JetStatement &jet, QueryResult &result)
    {
        const zq::sql::TranslateResult translated = connection.translate(jetSql);
        if (!translated.ok) {
            result.error = translated.error.position >= 0 ? QStringLiteral("%1 (at character %2)")
                                                                .arg(translated.error.message)
                                                                .arg(translated.error.position + 1)
                                                          : translated.error.message;
            return false;
        }
        jet.translation = translated.translation;
        return true;
    }

    // Prepares and binds the translated statement under the client-statement rules; false with the
    // reason in `result.error` (the statement, when one was made, is back in the cache). Runs while
    // a ClientMode is in force.
    static bool prepareJet(Connection::RunState &state, sqlite3 *db, const Parameters &params, JetStatement &jet,
                           QueryResult &result)
    {
        const zq::sql::Translation &translation = jet.translation;

        // A prepared statement is taken out of the cache while it runs and put back afterwards.
        sqlite3_stmt *raw = state.statements.take(translation.sql);
        if (!raw) {
            const QByteArray sqlText = translation.sql.toUtf8();
            const char *tail = nullptr;
            if (sqlite3_prepare_v3(db, sqlText.constData(), int(sqlText.size()), SQLITE_PREPARE_PERSISTENT, &raw, &tail)
                != SQLITE_OK) {
                result.error = engineMessage(db);
                sqlite3_finalize(raw);
                return false;
            }
            if (!raw) {
                result.error = QStringLiteral("empty statement");
                return false;
            }
            if (tail && *tail) {
                const QByteArray rest = QByteArray(tail).trimmed();
                if (!rest.isEmpty() && rest != ";") {
                    sqlite3_finalize(raw);
                    result.error = QStringLiteral("more than one statement");
                    return false;
                }
            }
        }
        jet.statement.reset(raw);

        // Bind by the translator's parameter list.
        const int parameterCount = sqlite3_bind_parameter_count(raw);
        QHash<QString, QVariant> named;
        for (auto it = params.named.constBegin(); it != params.named.constEnd(); ++it) {
            QString key = it.key();
            if (key.startsWith(QLatin1Char(':')))
                key.remove(0, 1);
            named.insert(key.toLower(), it.value());
        }
        int nextPositional = 0;
        for (int i = 0; i < translation.parameters.size() && i < parameterCount; ++i) {
            const QString &name = translation.parameters.at(i);
            QVariant value;
            if (name.isEmpty()) {
                if (nextPositional >= params.positional.size()) {
                    result.error = QStringLiteral("missing parameter: ? number %1").arg(nextPositional + 1);
                    JetRunner::recycleJet(state, jet);
                    return false;
                }
                value = params.positional.at(nextPositional++);
            } else {
                auto found = named.constFind(name.toLower());
                if (found == named.constEnd()) {
                    result.error = QStringLiteral("missing parameter: %1").arg(name);
                    JetRunner::recycleJet(state, jet);
                    return false;
                }
                value = found.value();
            }
            if (bindValue(raw, i + 1, value) != SQLITE_OK) {
                result.error = engineMessage(db);
                JetRunner::recycleJet(state, jet);
                return false;
            }
        }

        // Describe the result before any row: the translator knows the columns; where it does
        // not, the engine's declared types fill in.
        jet.columnCount = sqlite3_column_count(raw);
        if (translation.kind == zq::sql::StatementKind::Select || jet.columnCount > 0) {
            jet.fields.reserve(jet.columnCount);
            for (int c = 0; c < jet.columnCount; ++c) {
                Field field;
                if (c < translation.columns.size()) {
                    const auto &column = translation.columns.at(c);
                    field.name = column.name;
                    field.type = column.type;
                    field.size = column.size;
                    field.autoIncrement = column.autoIncrement;
                }
                if (field.name.isEmpty())
                    field.name = QString::fromUtf8(sqlite3_column_name(raw, c));
                if (field.type == FieldType::Unknown) {
                    if (const char *declared = sqlite3_column_decltype(raw, c))
                        field.type = zq::sql::fieldTypeFromDeclared(QString::fromUtf8(declared), &field.size);
                }
                jet.fields.append(field);
            }
        }
        return true;
    }

    // Steps the statement for up to `maxRows` rows (all when negative) onto `rows`; the engine's last
    // result code (SQLITE_ROW when it stopped at the limit).
    static int stepRows(sqlite3_stmt *statement, int columnCount, int maxRows, QVector<QVector<QVariant>> &rows)
    {
        int taken = 0;
        int rc = SQLITE_ROW;
        while (maxRows < 0 || taken < maxRows) {
            rc = sqlite3_step(statement);
            if (rc != SQLITE_ROW)
                break;
            QVector<QVariant> row;
            row.reserve(columnCount);
            for (int c = 0; c < columnCount; ++c)
                row.append(columnValue(statement, c));
            rows.append(std::move(row));
            ++taken;
        }
        return rc;
    }

    // Columns whose type only the data can tell take it from their first value.
    static void typeFromValues(QVector<Field> &fields, const QVector<QVector<QVariant>> &rows)
    {
        for (int c = 0; c < fields.size(); ++c) {
            if (fields[c].type != FieldType::Unknown)
                continue;
            for (const auto &row : rows) {
                if (row.at(c).isValid()) {
                    fields[c].type = typeOfValue(row.at(c));
                    break;
                }
            }
        }
    }

    static QString stepFailure(const Connection &connection, Connection::RunState &state, sqlite3 *db)
    {
        return state.timedOut ? QStringLiteral("the statement ran longer than %1 ms and was stopped")
                                    .arg(connection.statementTimeLimitMs())
                              : engineMessage(db);
    }
};

// runJet without the watch for slow statements.
QueryResult runJetStatement(Connection &connection, const QString &jetSql, const Parameters &params, int maxRows)
{
    QueryResult result;
    Connection::RunState &state = *connection.run_;
    sqlite3 *db = connection.db_;
    if (state.unprotectedDepth > 0) {
        result.error = QStringLiteral("client statements cannot run while protected columns are open");
        return result;
    }
    JetStatement jet;
    if (!JetRunner::translateJet(connection, jetSql, jet, result))
        return result;
    const JetRunner::ClientMode clientMode(state, connection.timeLimitMs_);
    if (!JetRunner::prepareJet(state, db, params, jet, result))
        return result;
    result.fields = jet.fields;

    const int limit = jet.columnCount > 0 ? maxRows : -1;
    const int rc = JetRunner::stepRows(jet.statement.get(), jet.columnCount, limit, result.rows);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db);
        result.uniqueViolation = code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY;
        result.error = JetRunner::stepFailure(connection, state, db);
        JetRunner::recycleJet(state, jet);
        return result;
    }
    JetRunner::typeFromValues(result.fields, result.rows);

    const zq::sql::Translation &translation = jet.translation;
    if (translation.kind != zq::sql::StatementKind::Select) {
        result.rowsAffected = sqlite3_changes64(db);
        if (translation.kind == zq::sql::StatementKind::Insert)
            result.lastInsertId = sqlite3_last_insert_rowid(db);
    }
    result.ok = true;
    JetRunner::recycleJet(state, jet);
    return result;
}

QueryResult runJet(Connection &connection, const QString &jetSql, const Parameters &params, int maxRows)
{
    const SlowStatementWatch watch(connection, jetSql);
    QueryResult result = runJetStatement(connection, jetSql, params, maxRows);
    watch.finished(result.ok ? result.rows.size() : -1);
    return result;
}

// ---------------------------------------------------------------------------------------
// Open queries

struct OpenQuery::Impl {
    Connection *connection = nullptr;
    QString text;
    JetStatement jet;
    QVector<Field> fields;
    bool closed = false;  // the statement is done (or failed, or was closed)
    // The row read past what was asked, so that a read that takes the last row knows it did.
    std::optional<QVector<QVariant>> pending;
    bool firstRead = true;
    qint64 rowsRead = 0;
    QString error;
};

OpenQuery::OpenQuery() : d(std::make_unique<Impl>()) {}

OpenQuery::~OpenQuery() { close(); }

void OpenQuery::close()
{
    d->pending.reset();
    finish();
}

void OpenQuery::finish()
{
    if (d->connection && d->jet.statement)
        JetRunner::recycleJet(*d->connection->run_, d->jet);
    d->closed = true;
}

const QVector<Field> &OpenQuery::fields() const { return d->fields; }

bool OpenQuery::atEnd() const { return d->closed && !d->pending; }

qint64 OpenQuery::rowsRead() const { return d->rowsRead; }

QString OpenQuery::error() const { return d->error; }

bool OpenQuery::read(int maxRows, QVector<QVector<QVariant>> &rows)
{
    const qsizetype before = rows.size();
    if (maxRows == 0)
        return d->error.isEmpty();
    if (d->pending) {
        rows.append(std::move(*d->pending));
        d->pending.reset();
    }
    if (d->closed) {
        d->rowsRead += rows.size() - before;
        return d->error.isEmpty();
    }
    Connection &connection = *d->connection;
    Connection::RunState &state = *connection.run_;
    const SlowStatementWatch watch(connection, d->text);
    // One row past what was asked tells whether any are left; it waits for the next read.
    const int left = maxRows < 0 ? -1 : maxRows - int(rows.size() - before);
    int rc = SQLITE_ROW;
    {
        const JetRunner::ClientMode clientMode(state, connection.timeLimitMs_);
        rc = JetRunner::stepRows(d->jet.statement.get(), d->jet.columnCount, left < 0 ? -1 : left + 1, rows);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        d->error = JetRunner::stepFailure(connection, state, connection.db_);
        close();
        watch.finished(-1);
        return false;
    }
    if (d->firstRead) {
        // The first rows tell the types the columns' declarations do not.
        JetRunner::typeFromValues(d->fields, rows.mid(before));
        d->firstRead = false;
        watch.finished(rows.size() - before);
    }
    if (left >= 0 && rows.size() - before > maxRows)
        d->pending = rows.takeLast();
    else if (rc == SQLITE_DONE)
        finish();  // the last row is read: the statement lets go of its snapshot
    d->rowsRead += rows.size() - before;
    return true;
}

std::unique_ptr<OpenQuery> openJet(Connection &connection, const QString &jetSql, const Parameters &params,
                                   QString *error)
{
    Connection::RunState &state = *connection.run_;
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::unique_ptr<OpenQuery>();
    };
    if (state.unprotectedDepth > 0)
        return fail(QStringLiteral("client statements cannot run while protected columns are open"));
    std::unique_ptr<OpenQuery> query(new OpenQuery);
    QueryResult failure;
    if (!JetRunner::translateJet(connection, jetSql, query->d->jet, failure))
        return fail(failure.error);
    {
        const JetRunner::ClientMode clientMode(state, connection.timeLimitMs_);
        if (!JetRunner::prepareJet(state, connection.db_, params, query->d->jet, failure))
            return fail(failure.error);
    }
    if (query->d->jet.translation.kind != zq::sql::StatementKind::Select) {
        JetRunner::recycleJet(state, query->d->jet);
        return fail(QStringLiteral("CommandText does not return a result set"));
    }
    query->d->connection = &connection;
    query->d->text = jetSql;
    query->d->fields = query->d->jet.fields;
    return query;
}

namespace {

// Values of the server's own statements: dates and times as stored, yes/no as 0/1.
int bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
            return sqlite3_bind_double(statement, index, double(unsignedValue));
        return sqlite3_bind_int64(statement, index, qint64(unsignedValue));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            return sqlite3_bind_null(statement, index);
        const QByteArray text = storedDateTime(dateTime).toUtf8();
        return sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return sqlite3_bind_null(statement, index);
        const QByteArray text = storedDateTime(date.startOfDay()).toUtf8();
        return sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QTime: {
        // A time of day alone is Jet's day zero with that time.
        const QTime time = value.toTime();
        if (!time.isValid())
            return sqlite3_bind_null(statement, index);
        const QByteArray text = storedDateTime(QDateTime(QDate(1899, 12, 30), time)).toUtf8();
        return sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

QVariant columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QVariant(QByteArray(bytes, sqlite3_column_bytes(statement, column)));
    }
    default:
        return QVariant();
    }
}

NativeResult stepToEnd(sqlite3 *db, sqlite3_stmt *statement)
{
    NativeResult result;
    const int columns = sqlite3_column_count(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        QVector<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(columnValue(statement, c));
        result.rows.append(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        result.error = QString::fromUtf8(sqlite3_errmsg(db));
        const int code = sqlite3_extended_errcode(db);
        result.uniqueViolation = code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY;
        result.transactionLost = sqlite3_get_autocommit(db) != 0;
        return result;
    }
    result.changes = sqlite3_changes64(db);
    result.lastInsertId = sqlite3_last_insert_rowid(db);
    result.ok = true;
    return result;
}

}  // namespace

}  // namespace zq::db
