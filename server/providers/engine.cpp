/*
 * Serves one session's provider requests over a database connection: reading result sets whole or
 * in packets, running free statements, writing change packets back to a table, reading deferred
 * field values, keeping per-dataset filters and running multi-step write units. Queries read in
 * packets become cursors in Impl, keyed by id; each holds either an open query on a reader
 * connection of its own or, once parked, its remaining rows or an error in memory. fetch creates
 * cursors, fetchMore and closeCursor consume them, and housekeeping parks those left idle or open
 * too long. Every write goes through inWriteTurn, which picks an open unit's connection, the
 * WriteTurn callback or the session's connection, and runs inside a Transaction. apply maps packet
 * fields onto the target table using the provider's flags, builds one statement per row, collects
 * row errors up to maxErrors and reads back server-decided values before committing.
 */
#include "server/providers/engine.h"

#include "common/values.h"
#include "server/log/log.h"
#include "server/providers/logging.h"
#include "server/sql/translator.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace zq::providers {

// The category apply uses below for its one-line summary of refused rows.
Q_LOGGING_CATEGORY(lcProviders, "zq.providers")

namespace {

using zq::sql::FieldType;

// A query read in packets stays open on a connection of its own (a reader), so its snapshot
// never holds the session's connection: that one's next BEGIN IMMEDIATE would fail as soon as
// another connection had committed. An open query left unread too long, or open too long, reads
// its remaining rows into memory and lets go of its snapshot (it "parks"); so does a query beyond
// the number a session may hold open. A parked query holds at most this many rows: one careless
// "select *" must not hold the server's memory. Reading everything at once takes the same cap.
constexpr int kMaxCursorRows = 500'000;
// Queries one session may hold open on one database at a time; readers kept for the next ones.
constexpr int kMaxOpenQueries = 4;
// Used only when no ReaderPool is set: a handed-back reader beyond these two is not kept, and is
// destroyed when keepReader's argument goes out of scope.
constexpr size_t kIdleReaders = 2;

using Clock = std::chrono::steady_clock;

// Both the whole-read path and park ask for one row more than the cap, so reading 500,001 rows is
// how "more than 500,000" is detected and answered with this text.
QString tooManyRows()
{
    return QStringLiteral("The statement returns more than %1 rows; narrow it with a condition").arg(kMaxCursorRows);
}

// Fixed texts returned to clients: no row changed by an update or delete, more than one row
// changed, an UPDATE without SET, and no where-condition that could be built.
const QString kNotFound = QStringLiteral("Record not found or changed by another user");
const QString kTooMany = QStringLiteral("Update affected more than 1 record.");
const QString kHookRefusal = QStringLiteral("UPDATE without SET refused");
const QString kNoKey = QStringLiteral("Unable to find record. No key specified");

// Deferred fields stay empty in every packet (packetRow skips them), never locate a row and are
// not read back after a write; fetchBlob reads their values on request.
bool isDeferred(FieldType type) { return type == FieldType::Memo || type == FieldType::Blob; }

// Every comparison of field, column, table and dataset names in this file goes through this
// case-insensitive match.
bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The translator's position is zero-based and shown one-based: position 4 becomes "(at character
// 5)"; a negative position means the error has no place and only the message is returned.
QString translateError(const zq::sql::TranslateResult &result)
{
    return result.error.position >= 0
        ? QStringLiteral("%1 (at character %2)").arg(result.error.message).arg(result.error.position + 1)
        : result.error.message;
}

// Lets a statement be nested in parentheses by filtered: "select * from T ; ;" becomes "select *
// from T", since the loop trims again after each chopped semicolon.
QString stripTrailingSemicolon(QString text)
{
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(';')))
        text = text.chopped(1).trimmed();
    return text;
}

// A broken unique key gets its own wording, so a client can tell a colliding key from other
// failures.
template <typename Result>
QString engineFailure(const Result &result)
{
    if (result.uniqueViolation)
        return QStringLiteral("Duplicate key: ") + result.error;
    return result.error;
}

// Treats an invalid QVariant and a null one alike as SQL null, for where-clauses, key conditions
// and insert columns.
bool isNullValue(const QVariant &value) { return !value.isValid() || value.isNull(); }

// Read on every call, not cached; only the exact value "1" enables the crash hook, so "true" or
// "yes" leave it off.
bool faultInjectionEnabled()
{
    const char *value = std::getenv("ZQ_FAULT_INJECTION");
    return value && QByteArray(value) == "1";
}

// A field of a change packet as the resolver sees it: where it lands in the target table
// and which parts of the generated statements it takes.
struct TargetField {
    QString column;  // declared name in the target table; empty: not part of the table
    FieldType type = FieldType::Unknown;
    // written and locate start false, so a packet field that apply cannot map onto the table never
    // enters a generated statement.
    bool written = false;
    bool locate = false;
    bool key = false;
};

// Checks that a filter is one expression: it may not close the parenthesis it is wrapped in,
// nor end the statement. Literals and bracketed names are skipped.
bool isSingleExpression(const QString &expression)
{
    // Walks the text once, skipping anything between matching delimiters, so "a = ')'" passes: the
    // parenthesis sits inside a literal. "x) or (1=1" fails at its first ')', where depth drops to
    // -1.
    int depth = 0;
    for (qsizetype i = 0; i < expression.size(); ++i) {
        const QChar c = expression.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('#') || c == QLatin1Char('[')) {
            // Brackets close with ']'; quotes and '#' close with the same character.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = expression.indexOf(close, i + 1);
            // An unterminated literal or bracketed name rejects the whole filter.
            if (end < 0)
                return false;
            // i lands on the closing delimiter and the loop's ++i steps past it, so "'it''s'"
            // passes as two literals back to back.
            i = end;
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth < 0)
            return false;
        else if (c == QLatin1Char(';'))
            return false;
    }
    // A parenthesis left open is refused too: "(a = 1" ends with depth 1.
    return depth == 0;
}

// Wraps the statement as a derived table: "select * from T;" with filter "A > 1" becomes "select *
// from (select * from T) where (A > 1)"; the filter's own parentheses keep an OR inside it from
// escaping the outer where.
QString filtered(const QString &statement, const QString &filter)
{
    return QStringLiteral("select * from (%1) where (%2)").arg(stripTrailingSemicolon(statement), filter);
}

}  // namespace

// Upper-cases the text and refuses only a statement that starts with UPDATE and contains no SET
// anywhere: "update t set a=1" passes, "UPDATE t" does not, and every statement of another kind
// passes.
bool passesCommandHook(const QString &statement)
{
    const QString upper = statement.toUpper();
    return !(upper.startsWith(QLatin1String("UPDATE")) && !upper.contains(QLatin1String("SET")));
}

// Per-session state: the session connection is borrowed, not owned; the open cursors, parked rows,
// idle readers, dataset filters and the open write unit all live here.
struct Engine::Impl {
    zq::db::Connection &connection;
    // May be empty (checked as a bool); then writes run on the session's own connection.
    WriteTurn writeTurn;

    // Connections of the session to the same file for queries read in packets, kept for the next.
    std::vector<std::unique_ptr<zq::db::Connection>> idleReaders;
    // When pool.take is set, readers come from and go back to the pool and idleReaders stays
    // unused.
    ReaderPool pool;
    // Defaults of 30 s without a packet and 120 s in all before an open query parks;
    // setOpenQueryLimits replaces both.
    int openQueryIdleMs = 30'000;
    int openQueryLifeMs = 120'000;

    // A cursor is either open (query set, reader owning its connection) or parked (query null,
    // with rows and next, or only error).
    struct Cursor {
        QVector<FieldDescription> fields;
        QVector<int> sources;  // the result column of each field
        // While open: the query on its reader (the reader goes after the query).
        std::unique_ptr<zq::db::Connection> reader;
        std::unique_ptr<zq::db::OpenQuery> query;
        // Parked: the rows left, in memory.
        QVector<Row> rows;
        // Index in rows of the first row not yet sent; take advances it by the rows it moves out.
        qsizetype next = 0;
        QString error;  // what the next packet answers (a parked query past the cap)
        Clock::time_point opened;
        Clock::time_point used;
        bool open() const { return query != nullptr; }
    };
    // Ids come from nextCursor, which starts at 1, so a packet's cursor of 0 can always mean "no
    // more rows".
    std::unordered_map<qint64, Cursor> cursors;
    qint64 nextCursor = 1;
    // Keyed lower-case, so setFilter and fetch find the same entry whatever case the client used.
    QHash<QString, QString> filters;  // lower-case dataset name -> expression
    // -1 leaves the crash hook off; only a value of 0 or more set while fault injection is enabled
    // arms it.
    int crashAfterRows = -1;

    // Set while runUnit's body runs: the turn, the transaction and the connection are the unit's.
    bool unitOpen = false;
    // Valid only while unitOpen is true; the Close guard in runUnit resets both together.
    zq::db::Connection *unitConnection = nullptr;

    Impl(zq::db::Connection &c, WriteTurn turn) : connection(c), writeTurn(std::move(turn)) {}

    // Runs `write` on the connection that writes; false with `error` when the turn's commit
    // failed (see WriteTurn). Without a turn (tests of the engine alone) it writes on the
    // session's own connection.
    bool inWriteTurn(const std::function<void(zq::db::Connection &)> &write, QString *error)
    {
        if (unitOpen) {
            write(*unitConnection);
            return true;
        }
        if (writeTurn)
            return writeTurn(write, error);
        write(connection);
        return true;
    }

    // Kills the process exactly when the written-row count matches; apply calls it with 0 once its
    // transaction is active and again after each written row, so 0 dies before any row is written
    // and 2 after the second row, in both cases before commit.
    void maybeCrash(int rowsWritten) const
    {
        if (crashAfterRows >= 0 && rowsWritten == crashAfterRows && faultInjectionEnabled())
            std::raise(SIGKILL);
    }

    // Tries the pool first when one is set, falling back to opening a new connection if it yields
    // none; without a pool it reuses the most recently kept idle reader. A new reader opens the
    // session's file with the session's options, and returns whatever open returns on failure.
    std::unique_ptr<zq::db::Connection> takeReader(QString *error)
    {
        if (pool.take) {
            if (std::unique_ptr<zq::db::Connection> reader = pool.take())
                return reader;
        } else if (!idleReaders.empty()) {
            std::unique_ptr<zq::db::Connection> reader = std::move(idleReaders.back());
            idleReaders.pop_back();
            return reader;
        }
        return zq::db::Connection::open(connection.path(), connection.options(), error);
    }

    // A null reader is ignored. With a pool every reader goes back to it; without one only up to
    // kIdleReaders are kept.
    void keepReader(std::unique_ptr<zq::db::Connection> reader)
    {
        if (reader && pool.give)
            pool.give(std::move(reader));
        else if (reader && idleReaders.size() < kIdleReaders)
            idleReaders.push_back(std::move(reader));
    }

    // The query is done with: its statement ends and its reader waits for the next one.
    void release(Cursor &cursor)
    {
        // The query is reset before its reader is handed on, so its statement ends before the
        // connection serves another query.
        cursor.query.reset();
        keepReader(std::move(cursor.reader));
    }

    // Builds a row in field order from a result row: with sources {2, 0} the source row [a, b, c]
    // gives [c, a]. Deferred fields stay empty, and values are moved out, so the source row is
    // consumed.
    Row packetRow(const Cursor &cursor, QVector<QVariant> &source) const
    {
        Row row(cursor.sources.size());
        for (int i = 0; i < cursor.sources.size(); ++i) {
            if (!cursor.fields[i].deferred)
                row[i] = std::move(source[cursor.sources[i]]);
        }
        return row;
    }

    // Parked cursors do not count, since they no longer hold a reader.
    int openQueries() const
    {
        int count = 0;
        for (const auto &[id, cursor] : cursors)
            count += cursor.open() ? 1 : 0;
        return count;
    }

    // The rest of an open query read into memory, its snapshot let go; past the cap the cursor
    // keeps only the error its next packet answers.
    void park(Cursor &cursor)
    {
        // Precondition: the cursor is open. Reads up to one row past the cap; a read failure keeps
        // the query's error and a result beyond the cap keeps tooManyRows, in both cases with no
        // rows. The reader is released in every case, so afterwards the cursor is parked.
        QVector<QVector<QVariant>> rest;
        if (!cursor.query->read(kMaxCursorRows + 1, rest))
            cursor.error = cursor.query->error();
        else if (rest.size() > kMaxCursorRows)
            cursor.error = tooManyRows();
        else
            for (QVector<QVariant> &row : rest)
                cursor.rows.append(packetRow(cursor, row));
        release(cursor);
    }

    // Due when idle since its last packet for openQueryIdleMs or alive since opening for
    // openQueryLifeMs; parked cursors are never due. With both limits at 0 every open cursor parks
    // at the next housekeeping.
    bool due(const Cursor &cursor, Clock::time_point now) const
    {
        return cursor.open()
            && (now - cursor.used >= std::chrono::milliseconds(openQueryIdleMs)
                || now - cursor.opened >= std::chrono::milliseconds(openQueryLifeMs));
    }

    // Run at the start of every packet-read fetch and through Engine::housekeeping, typically when
    // the delay from msUntilHousekeeping runs out.
    void housekeeping()
    {
        const Clock::time_point now = Clock::now();
        for (auto &[id, cursor] : cursors) {
            if (due(cursor, now))
                park(cursor);
        }
    }

    // The next packet of a cursor; `ended` when it was the last (the cursor is to go).
    FetchOutcome take(qint64 id, Cursor &cursor, int rowCount, bool *ended)
    {
        // Three cases: an open query reads up to rowCount more rows; a parked cursor with an error
        // answers that error once and ends; a parked cursor with rows hands out the next ones. A
        // read failure also ends the cursor after releasing its reader.
        FetchOutcome outcome;
        DataPacket &packet = outcome.packet;
        packet.fields = cursor.fields;
        cursor.used = Clock::now();
        if (cursor.open()) {
            QVector<QVector<QVariant>> read;
            if (!cursor.query->read(rowCount, read)) {
                outcome.ok = false;
                outcome.error = cursor.query->error();
                release(cursor);
                *ended = true;
                return outcome;
            }
            packet.rows.reserve(read.size());
            for (QVector<QVariant> &row : read)
                packet.rows.append(packetRow(cursor, row));
            packet.endOfData = cursor.query->atEnd();
            if (packet.endOfData)
                release(cursor);
        } else if (!cursor.error.isEmpty()) {
            outcome.ok = false;
            outcome.error = cursor.error;
            *ended = true;
            return outcome;
        } else {
            const qsizetype available = cursor.rows.size() - cursor.next;
            // A negative rowCount takes everything left. With 10 parked rows, next at 8 and
            // rowCount 5: available 2, count 2, next becomes 10, so the packet carries end of
            // data.
            const qsizetype count = rowCount < 0 ? available : std::min<qsizetype>(available, rowCount);
            packet.rows.reserve(count);
            for (qsizetype i = 0; i < count; ++i)
                packet.rows.append(std::move(cursor.rows[cursor.next + i]));
            cursor.next += count;
            packet.endOfData = cursor.next >= cursor.rows.size();
        }
        // The id goes back only while rows remain, so a client that gets 0 asks for nothing more.
        packet.cursor = packet.endOfData ? 0 : id;
        *ended = packet.endOfData;
        return outcome;
    }

    // The current values of a row that an update or delete no longer finds, read by its key
    // (the provider's key, or the table's primary key for providers without a field list)
    // through the client statement path, so the row shows only what the client could read.
    Row currentValues(zq::db::Connection &on, const QString &table, const QVector<TargetField> &targets,
                      const Row &original, const QVector<zq::sql::ColumnInfo> &tableColumns)
    {
        // Prefers the provider's key fields; without any, every primary-key column of the table
        // must be among the mapped targets, and one missing gives an empty row.
        QVector<int> keyFields;
        for (int i = 0; i < targets.size(); ++i) {
            if (targets[i].key && !targets[i].column.isEmpty())
                keyFields.append(i);
        }
        if (keyFields.isEmpty()) {
            for (const auto &column : tableColumns) {
                if (!column.primaryKey)
                    continue;
                // No break: when several targets map onto the same column, the last one wins.
                int found = -1;
                for (int i = 0; i < targets.size(); ++i) {
                    if (sameName(targets[i].column, column.name))
                        found = i;
                }
                if (found < 0)
                    return {};
                keyFields.append(found);
            }
        }
        // A table with neither a provider key nor a primary key gives an empty row: there is
        // nothing to find the row by.
        if (keyFields.isEmpty())
            return {};
        QStringList selected;
        QVector<int> selectedFields;
        for (int i = 0; i < targets.size(); ++i) {
            // Deferred fields are not read; their positions in the returned row stay empty.
            if (!targets[i].column.isEmpty() && !isDeferred(targets[i].type)) {
                selected.append(QLatin1Char('[') + targets[i].column + QLatin1Char(']'));
                selectedFields.append(i);
            }
        }
        if (selected.isEmpty())
            return {};
        QStringList conditions;
        zq::db::Parameters params;
        for (int k = 0; k < keyFields.size(); ++k) {
            const int i = keyFields[k];
            const QString column = QLatin1Char('[') + targets[i].column + QLatin1Char(']');
            // A null key value becomes "is null", since "= :name" would never match a null.
            if (isNullValue(original.value(i))) {
                conditions.append(column + QLatin1String(" is null"));
            } else {
                const QString name = QStringLiteral("zqkey%1").arg(k);
                conditions.append(column + QLatin1String(" = :") + name);
                params.named.insert(name, original.value(i));
            }
        }
        const QString jet =
            QStringLiteral("select %1 from [%2] where %3")
                .arg(selected.join(QLatin1String(", ")), table, conditions.join(QLatin1String(" and ")));
        // At most one row is read; a failed or empty read gives an empty row, which the caller
        // passes on with the row's error.
        const zq::db::QueryResult found = zq::db::runJet(on, jet, params, 1);
        if (!found.ok || found.rows.isEmpty())
            return {};
        // The row has one slot per packet field; only the selected, non-deferred positions are
        // filled.
        Row row(targets.size());
        for (int s = 0; s < selectedFields.size(); ++s)
            row[selectedFields[s]] = found.rows.first().value(s);
        return row;
    }
};

Engine::Engine(zq::db::Connection &connection, WriteTurn writeTurn)
    : impl_(std::make_unique<Impl>(connection, std::move(writeTurn)))
{
    // A server started for a crash test names the row count in its environment, so no
    // request can switch the hook on.
    if (faultInjectionEnabled()) {
        bool ok = false;
        // ZQ_CRASH_AFTER_ROWS must parse as an integer of 0 or more; anything else leaves the hook
        // off.
        const int rows = qEnvironmentVariableIntValue("ZQ_CRASH_AFTER_ROWS", &ok);
        if (ok && rows >= 0)
            impl_->crashAfterRows = rows;
    }
}

Engine::~Engine() = default;

// Steps in order: pick the statement, refuse UPDATE without SET, wrap in the dataset's filter,
// translate and require a SELECT, then read either everything on the session connection or a first
// packet from a query opened on a reader; map result columns onto packet fields and register a
// cursor when rows remain. A negative rowCount means everything at once.
FetchOutcome Engine::fetch(const ProviderDef &provider, const QString &statement, const zq::db::Parameters &params,
                           int rowCount)
{
    FetchOutcome outcome;
    auto fail = [&](const QString &message) {
        outcome.ok = false;
        outcome.error = message;
        return outcome;
    };

    // A blank client statement falls back to the provider's own; the provider's statement is not
    // consulted otherwise.
    QString text = statement.trimmed().isEmpty() ? provider.statement : statement;
    if (text.trimmed().isEmpty())
        return fail(QStringLiteral("No statement for provider %1").arg(provider.name));
    if (!passesCommandHook(text))
        return fail(kHookRefusal);
    // The filter applies to client-supplied statements as well as the provider's own, and is
    // checked below as part of the translated text.
    const QString filter = impl_->filters.value(provider.datasetName().toLower());
    if (!filter.isEmpty())
        text = filtered(text, filter);

    // Only a SELECT may run here: writes go through the file's write turn and a transaction.
    const zq::sql::TranslateResult translated = impl_->connection.translate(text);
    if (!translated.ok)
        return fail(translateError(translated));
    if (translated.translation.kind != zq::sql::StatementKind::Select)
        return fail(QStringLiteral("CommandText does not return a result set"));

    // Every row at once: on the session's own connection, to its end.
    QVector<zq::db::Field> resultFields;
    QVector<QVector<QVariant>> firstRows;
    Impl::Cursor cursor;
    // The whole read asks for one row past the cap, so a result of exactly 500,000 rows passes and
    // 500,001 fails.
    if (rowCount < 0) {
        zq::db::QueryResult result = zq::db::runJet(impl_->connection, text, params, kMaxCursorRows + 1);
        if (!result.ok)
            return fail(result.error);
        if (result.rows.size() > kMaxCursorRows)
            return fail(tooManyRows());
        resultFields = result.fields;
        firstRows = std::move(result.rows);
    } else {
        // In packets: the query stays open on a reader between packets. A reader without open
        // queries starts a fresh snapshot, so the first packet shows every commit so far.
        impl_->housekeeping();
        QString error;
        cursor.reader = impl_->takeReader(&error);
        if (!cursor.reader)
            return fail(error);
        cursor.query = zq::db::openJet(*cursor.reader, text, params, &error);
        if (!cursor.query) {
            // A query that fails to open hands its reader back for the next one.
            impl_->keepReader(std::move(cursor.reader));
            return fail(error);
        }
        // The first packet is read at once; a failure releases the reader before answering.
        if (!cursor.query->read(rowCount, firstRows)) {
            const QString failure = cursor.query->error();
            impl_->release(cursor);
            return fail(failure);
        }
        resultFields = cursor.query->fields();
    }

    // Which result column feeds each field of the packet.
    QVector<int> sources;
    QVector<FieldDescription> fields;
    // A free-command provider publishes every result column in result order: AutoInc columns are
    // never written and deferred columns never locate a row.
    if (provider.freeCommand()) {
        for (int c = 0; c < resultFields.size(); ++c) {
            const zq::db::Field &f = resultFields.at(c);
            FieldDescription d;
            d.name = f.name;
            d.type = zq::sql::fieldTypeName(f.type);
            d.size = f.size;
            d.deferred = isDeferred(f.type);
            d.written = f.type != FieldType::AutoInc;
            d.locate = !d.deferred;
            sources.append(c);
            fields.append(d);
        }
    } else {
        // Fields follow the provider's order, each found by name among the result columns, taking
        // the first match.
        for (const FieldDef &def : provider.fields) {
            int source = -1;
            for (int c = 0; c < resultFields.size() && source < 0; ++c) {
                if (sameName(resultFields.at(c).name, def.name))
                    source = c;
            }
            if (source < 0) {
                // Also reached on the whole-read path, where the cursor holds no query or reader
                // and release does nothing.
                impl_->release(cursor);
                return fail(QStringLiteral("Field '%1' not found").arg(def.name));
            }
            const zq::db::Field &f = resultFields.at(source);
            FieldDescription d;
            d.name = def.name;
            d.type = zq::sql::fieldTypeName(f.type);
            d.size = f.size;
            d.deferred = isDeferred(f.type);
            d.written = def.written && f.type != FieldType::AutoInc;
            d.locate = def.locate && !d.deferred;
            d.key = def.key;
            // A field that the provider marks neither written nor locate is shown to the client as
            // read-only.
            d.readOnly = !def.written && !def.locate;
            sources.append(source);
            fields.append(d);
        }
    }
    cursor.fields = fields;
    cursor.sources = sources;
    cursor.opened = cursor.used = Clock::now();

    DataPacket &packet = outcome.packet;
    packet.fields = fields;
    // The id is used up even when the data ends in this packet, so ids are never reused within the
    // session.
    const qint64 id = impl_->nextCursor++;
    if (cursor.open()) {
        packet.rows.reserve(firstRows.size());
        for (QVector<QVariant> &row : firstRows)
            packet.rows.append(impl_->packetRow(cursor, row));
        packet.endOfData = cursor.query->atEnd();
        if (packet.endOfData) {
            impl_->release(cursor);
        } else {
            // Beyond the queries a session may hold open, the rest waits in memory.
            if (impl_->openQueries() >= kMaxOpenQueries)
                impl_->park(cursor);
            impl_->cursors.emplace(id, std::move(cursor));
        }
    } else {
        // The whole result goes to the cursor's rows and take hands it out; with a negative
        // rowCount take moves every row into the packet and marks its end.
        for (QVector<QVariant> &row : firstRows)
            cursor.rows.append(impl_->packetRow(cursor, row));
        firstRows.clear();
        bool ended = false;
        outcome = impl_->take(id, cursor, rowCount, &ended);
        if (!ended)
            impl_->cursors.emplace(id, std::move(cursor));
        return outcome;
    }
    packet.cursor = packet.endOfData ? 0 : id;
    return outcome;
}

FetchOutcome Engine::fetchMore(qint64 cursor, int rowCount)
{
    // An unknown id, including one whose cursor already ended and was erased, answers an error.
    auto found = impl_->cursors.find(cursor);
    if (found == impl_->cursors.end()) {
        FetchOutcome outcome;
        outcome.ok = false;
        outcome.error = QStringLiteral("No open query with cursor %1").arg(cursor);
        return outcome;
    }
    bool ended = false;
    FetchOutcome outcome = impl_->take(cursor, found->second, rowCount, &ended);
    // The cursor goes once its last packet or its error has been sent.
    if (ended)
        impl_->cursors.erase(found);
    return outcome;
}

void Engine::closeCursor(qint64 cursor)
{
    auto found = impl_->cursors.find(cursor);
    // Closing an unknown or already ended cursor does nothing.
    if (found == impl_->cursors.end())
        return;
    // The reader goes back to the pool or the idle list before the cursor is erased.
    impl_->release(found->second);
    impl_->cursors.erase(found);
}

void Engine::closeAllCursors()
{
    // Erasing destroys each cursor's query and reader instead of returning readers to a pool; idle
    // readers are dropped as well.
    impl_->cursors.clear();
    impl_->idleReaders.clear();
}

void Engine::setOpenQueryLimits(int idleMs, int lifeMs)
{
    // Negative limits are clamped to 0, which parks every open query at the next housekeeping.
    impl_->openQueryIdleMs = std::max(0, idleMs);
    impl_->openQueryLifeMs = std::max(0, lifeMs);
}

// Returns -1 when no query is open; otherwise milliseconds until the earliest idle or life
// deadline, plus 1 so a timer firing then finds the query due. A query last used 25 s ago and
// opened 50 s ago, with defaults, gives 5001; one past due gives 0.
int Engine::msUntilHousekeeping() const
{
    const Clock::time_point now = Clock::now();
    qint64 soonest = -1;
    for (const auto &[id, cursor] : impl_->cursors) {
        if (!cursor.open())
            continue;
        const auto idleEnds = cursor.used + std::chrono::milliseconds(impl_->openQueryIdleMs);
        const auto lifeEnds = cursor.opened + std::chrono::milliseconds(impl_->openQueryLifeMs);
        const qint64 left = std::max<qint64>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(std::min(idleEnds, lifeEnds) - now).count() + 1);
        soonest = soonest < 0 ? left : std::min(soonest, left);
    }
    // Capped at the largest int so very long limits still fit a timer interval.
    return int(std::min<qint64>(soonest, std::numeric_limits<int>::max()));
}

void Engine::housekeeping() { impl_->housekeeping(); }

int Engine::openQueryCount() const { return impl_->openQueries(); }

void Engine::setReaderPool(ReaderPool pool)
{
    // Idle readers are dropped when a pool is set, so from then on readers come only from the
    // pool.
    impl_->idleReaders.clear();
    impl_->pool = std::move(pool);
}

// Runs one statement inside its own transaction on the writing connection; the provider does not
// restrict what may run beyond the UPDATE-without-SET check.
ExecuteOutcome Engine::execute(const ProviderDef &provider, const QString &statement, const zq::db::Parameters &params)
{
    Q_UNUSED(provider);
    ExecuteOutcome outcome;
    if (!passesCommandHook(statement)) {
        outcome.ok = false;
        outcome.error = kHookRefusal;
        return outcome;
    }
    QString turnError;
    const bool kept = impl_->inWriteTurn(
        [&](zq::db::Connection &writer) {
            // Preset to failure so the outcome says "not run" if the turn never calls the body,
            // and each early return keeps the step's own error.
            outcome.ok = false;
            outcome.error = QStringLiteral("The write was not run");
            outcome.rowsAffected = 0;
            zq::db::Transaction transaction(writer);
            if (!transaction.active()) {
                outcome.error = transaction.error();
                return;
            }
            // A row limit of 0 is passed: only rowsAffected is used from the result.
            const zq::db::QueryResult result = zq::db::runJet(writer, statement, params, 0);
            if (!result.ok) {
                outcome.error = engineFailure(result);
                return;
            }
            if (!transaction.commit()) {
                outcome.error = transaction.error();
                return;
            }
            outcome.ok = true;
            outcome.error.clear();
            outcome.rowsAffected = result.rowsAffected;
        },
        &turnError);
    // A turn error replaces only a successful outcome; a body that already failed keeps its own
    // message.
    if (!kept && outcome.ok) {
        outcome.ok = false;
        outcome.error = turnError;
        outcome.rowsAffected = 0;
    }
    return outcome;
}

// Resolves the single target table from the statement, maps packet fields onto its columns, then
// inside one transaction writes each changed row, collecting row errors until maxErrors is passed,
// reads back server-decided values and commits. Any undo-all condition returns from the body
// without committing.
ApplyOutcome Engine::apply(const ProviderDef &provider, const ChangePacket &delta, int maxErrors)
{
    ApplyOutcome outcome;
    auto fail = [&](const QString &message) {
        outcome.ok = false;
        outcome.error = message;
        return outcome;
    };

    // As in fetch, a blank statement in the packet falls back to the provider's own.
    const QString text = delta.statement.trimmed().isEmpty() ? provider.statement : delta.statement;
    if (text.trimmed().isEmpty())
        return fail(QStringLiteral("No statement for provider %1").arg(provider.name));
    zq::db::Connection &connection = impl_->connection;
    const zq::db::Dialect &dialect = connection.dialect();
    const zq::sql::TranslateResult translated = connection.translate(text);
    if (!translated.ok)
        return fail(translateError(translated));
    const zq::sql::Translation &translation = translated.translation;
    // The statement's first table is the one written; a statement that names no table cannot be
    // applied.
    if (translation.kind != zq::sql::StatementKind::Select || translation.firstTable.isEmpty())
        return fail(QStringLiteral("Unable to resolve the table to update"));
    const QString table = translation.firstTable;
    // A hidden table answers exactly like a missing one.
    if (connection.isHiddenTable(table))
        return fail(QStringLiteral("no such table: %1").arg(table));
    const auto tableColumns = connection.catalog().tableColumns(table);
    if (!tableColumns)
        return fail(QStringLiteral("no such table: %1").arg(table));

    // Map the packet's fields onto the target table. The flags come from the provider, never
    // from the packet; a column the statement took from another table, or computed, is
    // never written and never locates the row.
    const auto &columns = translation.columns;
    // When the translated columns match the packet's fields one for one by name they are paired by
    // position; otherwise each field takes the first column of the same name.
    bool aligned = columns.size() == delta.fields.size();
    for (int i = 0; aligned && i < columns.size(); ++i)
        aligned = sameName(columns[i].name, delta.fields[i].name);
    QVector<TargetField> targets(delta.fields.size());
    QSet<QString> usedColumns;
    for (int i = 0; i < delta.fields.size(); ++i) {
        const QString &name = delta.fields[i].name;
        const zq::sql::ResultColumn *column = nullptr;
        if (aligned) {
            column = &columns[i];
        } else {
            for (const auto &c : columns) {
                if (sameName(c.name, name)) {
                    column = &c;
                    break;
                }
            }
        }
        // A renamed column ("A.TypeName AS ParentName") is a join or lookup column even when it
        // comes from the target table itself (a tree joined to its parent), and a column the
        // packet already carries once is not written twice.
        if (!column || column->baseColumn.isEmpty() || !sameName(column->baseTable, table)
            || !sameName(column->name, column->baseColumn) || usedColumns.contains(column->baseColumn.toLower()))
            continue;
        usedColumns.insert(column->baseColumn.toLower());
        TargetField &target = targets[i];
        // A free-command provider lets every mapped column be written and locate; a listed
        // provider takes its flags from the field list, and a field not in the list is skipped.
        if (provider.freeCommand()) {
            target.written = target.locate = true;
        } else {
            const FieldDef *def = nullptr;
            for (const FieldDef &f : provider.fields) {
                if (sameName(f.name, name)) {
                    def = &f;
                    break;
                }
            }
            if (!def)
                continue;
            target.written = def->written;
            target.locate = def->locate;
            target.key = def->key;
        }
        // The column name is stored in the catalogue's spelling; a base column not found in the
        // table leaves the field unmapped.
        for (const auto &info : *tableColumns) {
            if (sameName(info.name, column->baseColumn)) {
                target.column = info.name;
                target.type = info.type;
                break;
            }
        }
        if (target.column.isEmpty())
            continue;
        // AutoInc columns are never written and deferred columns never locate a row, whatever the
        // provider says.
        if (target.type == FieldType::AutoInc)
            target.written = false;
        if (isDeferred(target.type))
            target.locate = false;
    }
    // Free-command providers have no key fields, so they always locate rows by every locate field.
    const UpdateMode mode = provider.freeCommand() ? UpdateMode::All : provider.mode;

    QString turnError;
    const bool kept = impl_->inWriteTurn(
        [&](zq::db::Connection &writer) {
            // Reset inside the body so the outcome reflects only this run; it stays "not run"
            // until the transaction is active.
            outcome = ApplyOutcome{};
            outcome.ok = false;
            outcome.error = QStringLiteral("The write was not run");
            zq::db::Transaction transaction(writer);
            if (!transaction.active()) {
                outcome.error = transaction.error();
                return;
            }
            outcome.ok = true;
            outcome.error.clear();
            ApplyResult &result = outcome.result;

            struct Written {
                int row;
                ChangeKind kind;
                qint64 rowid;
            };
            QVector<Written> written;
            // The crash hook's row count 0: after the transaction begins, before any row is
            // written.
            impl_->maybeCrash(0);

            // Marks the whole packet as undone; returning from the body without commit rolls back
            // every row written so far.
            auto undoAll = [&] {
                result.undoneAll = true;
                result.serverValues.clear();
            };

            for (int r = 0; r < delta.rows.size(); ++r) {
                const ChangedRow &row = delta.rows[r];
                auto original = [&](int i) { return row.original.value(i); };
                auto current = [&](int i) { return row.current.value(i); };
                // A field missing from the assigned list counts as not assigned.
                auto assigned = [&](int i) { return row.assigned.value(i, false); };

                QString rowError;
                QString sql;
                QVariantList values;

                // The where-clause from the values as read.
                auto whereClause = [&](const QVector<int> &changed) {
                    QStringList conditions;
                    for (int i = 0; i < targets.size(); ++i) {
                        const TargetField &t = targets[i];
                        if (t.column.isEmpty() || !t.locate)
                            continue;
                        bool use = false;
                        switch (mode) {
                        case UpdateMode::All:
                            use = true;
                            break;
                        case UpdateMode::Changed:
                            use = t.key || changed.contains(i);
                            break;
                        case UpdateMode::Key:
                            use = t.key;
                            break;
                        }
                        if (!use)
                            continue;
                        const QString column = dialect.quoted(t.column);
                        const QVariant value = original(i);
                        const bool textual = zq::sql::isTextual(t.type);
                        // Textual null and empty string are matched alike, so a value read as
                        // either still finds the row.
                        if (isNullValue(value)) {
                            // An empty text field was read the same whether stored as Null or ''.
                            conditions.append(textual ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column)
                                                      : column + QLatin1String(" IS NULL"));
                        } else if (textual && value.typeId() == QMetaType::QString && value.toString().isEmpty()) {
                            conditions.append(QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column));
                        } else {
                            values.append(value);
                            conditions.append(
                                QStringLiteral("%1 = %2").arg(column, dialect.placeholder(int(values.size()))));
                        }
                    }
                    return conditions.join(QLatin1String(" AND "));
                };

                switch (row.kind) {
                case ChangeKind::Insert: {
                    QStringList names;
                    QStringList placeholders;
                    for (int i = 0; i < targets.size(); ++i) {
                        const TargetField &t = targets[i];
                        // Only assigned, written, non-null fields are inserted, leaving the rest
                        // to the column defaults; a row with none of them uses the dialect's
                        // default-values insert.
                        if (t.column.isEmpty() || !t.written || !assigned(i) || isNullValue(current(i)))
                            continue;
                        names.append(dialect.quoted(t.column));
                        values.append(current(i));
                        placeholders.append(dialect.placeholder(int(values.size())));
                    }
                    sql = names.isEmpty() ? dialect.insertDefaultValues(dialect.quoted(table))
                                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(dialect.quoted(table), names.join(QLatin1String(", ")),
                                                     placeholders.join(QLatin1String(", ")));
                    break;
                }
                case ChangeKind::Modify: {
                    QStringList sets;
                    QVector<int> changed;
                    for (int i = 0; i < targets.size(); ++i) {
                        const TargetField &t = targets[i];
                        // Only assigned fields whose value differs from the value read are set,
                        // and those become the changed fields the Changed mode locates by.
                        if (t.column.isEmpty() || !t.written || !assigned(i) || zq::sameValue(current(i), original(i)))
                            continue;
                        values.append(current(i));
                        sets.append(QStringLiteral("%1 = %2").arg(dialect.quoted(t.column),
                                                                  dialect.placeholder(int(values.size()))));
                        changed.append(i);
                    }
                    // A modify that changes nothing is refused as a row error rather than run.
                    if (sets.isEmpty()) {
                        // Nothing to set: the statement would be an UPDATE without SET.
                        rowError = kHookRefusal;
                        break;
                    }
                    const QString where = whereClause(changed);
                    if (where.isEmpty()) {
                        rowError = kNoKey;
                        break;
                    }
                    // returningRowId lets the update report the rowid of the changed row for the
                    // read-back below.
                    sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 %4")
                              .arg(dialect.quoted(table), sets.join(QLatin1String(", ")), where,
                                   dialect.returningRowId());
                    break;
                }
                case ChangeKind::Delete: {
                    // A delete passes no changed fields, so in mode Changed it locates by key
                    // fields only.
                    const QString where = whereClause({});
                    if (where.isEmpty()) {
                        rowError = kNoKey;
                        break;
                    }
                    sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(dialect.quoted(table), where);
                    break;
                }
                }

                qint64 rowid = 0;
                Row currentRow;
                // The generated statement goes through the same UPDATE-without-SET check as client
                // statements.
                if (rowError.isEmpty() && !passesCommandHook(sql))
                    rowError = kHookRefusal;
                if (rowError.isEmpty()) {
                    const zq::db::NativeResult done = writer.run(sql, values, zq::db::Keep::Prepared);
                    if (!done.ok) {
                        // A lost transaction undoes the whole packet regardless of maxErrors.
                        if (done.transactionLost) {
                            result.errors.append({r, engineFailure(done), {}});
                            result.failedCount = int(result.errors.size());
                            undoAll();
                            return;
                        }
                        rowError = engineFailure(done);
                    } else if (done.changes == 0) {
                        rowError = kNotFound;
                        // A row that is gone or changed gets its current values, as the client may
                        // read them, attached to its error.
                        currentRow = impl_->currentValues(writer, table, targets, row.original, *tableColumns);
                    } else if (done.changes > 1) {
                        result.errors.append({r, kTooMany, {}});
                        result.failedCount = int(result.errors.size());
                        undoAll();
                        return;  // the transaction rolls back as it goes out of scope
                    } else if (row.kind == ChangeKind::Insert) {
                        rowid = done.lastInsertId;
                    } else if (row.kind == ChangeKind::Modify && !done.rows.isEmpty()) {
                        rowid = done.rows.first().value(0).toLongLong();
                    }
                }

                if (!rowError.isEmpty()) {
                    result.errors.append({r, rowError, currentRow});
                    result.failedCount = int(result.errors.size());
                    // A negative maxErrors means no limit; with 0 the first refused row undoes
                    // everything, with 2 the third does.
                    if (maxErrors >= 0 && result.failedCount > maxErrors) {
                        undoAll();
                        return;
                    }
                    // A refused row does not stop the rows after it, and rows already written stay
                    // in the transaction.
                    continue;
                }
                written.append({r, row.kind, rowid});
                impl_->maybeCrash(int(written.size()));
            }

            // The rows as written: what the client sent, with what the server decided itself
            // (autonumbers, defaults of columns an insert left out, normalised dates) read back.
            QVector<ServerValues> serverValues;
            // Each written insert or update is rebuilt from what the client sent: an insert's
            // unassigned fields start null, an update's unassigned fields keep their original
            // values. AutoInc and DateTime columns, and an insert's unassigned or unwritten
            // columns, are then read back by rowid.
            for (const Written &w : written) {
                if (w.kind == ChangeKind::Delete)
                    continue;
                const ChangedRow &row = delta.rows[w.row];
                ServerValues sv;
                sv.row = w.row;
                sv.values.resize(delta.fields.size());
                QStringList reread;
                QVector<int> rereadFields;
                for (int i = 0; i < delta.fields.size(); ++i) {
                    const bool isAssigned = row.assigned.value(i, false);
                    if (w.kind == ChangeKind::Insert)
                        sv.values[i] = isAssigned ? row.current.value(i) : QVariant();
                    else
                        sv.values[i] = isAssigned ? row.current.value(i) : row.original.value(i);
                    const TargetField &t = targets[i];
                    if (t.column.isEmpty() || isDeferred(t.type))
                        continue;
                    const bool serverDecides = t.type == FieldType::AutoInc || t.type == FieldType::DateTime
                        || (w.kind == ChangeKind::Insert && (!isAssigned || !t.written));
                    if (serverDecides) {
                        reread.append(dialect.quoted(t.column));
                        rereadFields.append(i);
                    }
                }
                // Without a rowid, for example an update whose statement returned no row, nothing
                // is read back and the client's values stand.
                if (!reread.isEmpty() && w.rowid != 0) {
                    const zq::db::NativeResult back =
                        writer.run(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                       .arg(reread.join(QLatin1String(", ")), dialect.quoted(table), dialect.rowId(),
                                            dialect.placeholder(1)),
                                   {QVariant(w.rowid)}, zq::db::Keep::Prepared);
                    if (back.ok && !back.rows.isEmpty()) {
                        for (int k = 0; k < rereadFields.size(); ++k)
                            sv.values[rereadFields[k]] = back.rows.first().value(k);
                    }
                }
                serverValues.append(sv);
            }

            // A failed commit fails the whole apply; server values are handed back only after a
            // successful commit.
            if (!transaction.commit()) {
                outcome.ok = false;
                outcome.error = transaction.error();
                return;
            }
            result.serverValues = serverValues;
        },
        &turnError);
    // A turn error replaces only a successful outcome, and drops any row errors gathered in the
    // body.
    if (!kept && outcome.ok) {
        outcome = ApplyOutcome{};
        outcome.ok = false;
        outcome.error = turnError;
    }
    // Logs one line per apply that refused rows, naming the first refused row and its clipped
    // message.
    if (outcome.ok && !outcome.result.errors.isEmpty()) {
        const RowError &first = outcome.result.errors.first();
        qCInfo(lcProviders).noquote() << QStringLiteral("apply to %1: %2 of %3 rows refused%4; row %5: %6")
                                             .arg(provider.name)
                                             .arg(outcome.result.failedCount)
                                             .arg(delta.rows.size())
                                             .arg(outcome.result.undoneAll ? QStringLiteral(", nothing written")
                                                                           : QString())
                                             .arg(first.row)
                                             .arg(zq::log::clipped(first.message));
    }
    return outcome;
}

// Runs body inside one transaction on the writing connection, committing only when body returns
// true. While it runs, inWriteTurn and read use the unit's connection, so writes from within the
// body join this transaction. Units do not nest.
Outcome Engine::runUnit(const std::function<bool(zq::db::Connection &writer)> &body)
{
    Outcome outcome;
    if (impl_->unitOpen) {
        outcome.ok = false;
        outcome.error = QStringLiteral("a write unit is already open");
        return outcome;
    }
    auto run = [&](zq::db::Connection &writer) {
        outcome = Outcome{};
        zq::db::Transaction transaction(writer);
        if (!transaction.active()) {
            outcome.ok = false;
            outcome.error = transaction.error();
            return;
        }
        impl_->unitOpen = true;
        impl_->unitConnection = &writer;
        // Declared after the transaction, so it is destroyed first: the unit flags are cleared on
        // every exit path, before the transaction ends.
        struct Close {
            Impl &impl;
            ~Close()
            {
                impl.unitOpen = false;
                impl.unitConnection = nullptr;
            }
        } close{*impl_};
        // A false body skips the commit, so the transaction is not committed; the outcome is left
        // as reset above.
        if (!body(writer))
            return;
        if (!transaction.commit()) {
            outcome.ok = false;
            outcome.error = transaction.error();
        }
    };
    if (!impl_->writeTurn) {
        run(impl_->connection);
        return outcome;
    }
    QString turnError;
    // As in execute, a turn error replaces only a successful outcome.
    if (!impl_->writeTurn(run, &turnError) && outcome.ok) {
        outcome.ok = false;
        outcome.error = turnError;
    }
    return outcome;
}

bool Engine::inUnit() const { return impl_->unitOpen; }

Engine::ReadOutcome Engine::read(const QString &statement, const zq::db::Parameters &params)
{
    ReadOutcome outcome;
    // Inside a unit the read runs on the unit's connection, so it sees the unit's uncommitted
    // writes.
    zq::db::Connection &on = impl_->unitOpen ? *impl_->unitConnection : impl_->connection;
    // Unlike fetch, no provider, filter or row cap applies; -1 is passed as the row limit.
    const zq::db::QueryResult result = zq::db::runJet(on, statement, params, -1);
    if (!result.ok) {
        outcome.ok = false;
        outcome.error = engineFailure(result);
        return outcome;
    }
    outcome.rows.reserve(result.rows.size());
    for (const auto &row : result.rows)
        outcome.rows.append(Row(row.begin(), row.end()));
    return outcome;
}

// Reads one field of one row found by the given key values, returning a slice of it. No row or a
// null value answers success with an empty value. A negative offset reads from 0 and a negative
// length to the end: 10 bytes with offset 4 and length 3 give bytes 4 to 6; an offset at or past
// the end gives an empty value.
BlobOutcome Engine::fetchBlob(const ProviderDef &provider, const QString &table, const QVariantMap &keys,
                              const QString &field, qint64 offset, qint64 length)
{
    Q_UNUSED(provider);
    BlobOutcome outcome;
    auto fail = [&](const QString &message) {
        outcome.ok = false;
        outcome.error = message;
        return outcome;
    };
    zq::db::Connection &connection = impl_->connection;

    // Only a real table, and only its declared columns: every name that reaches the
    // statement text has been found in the database's own catalogue.
    if (table.isEmpty() || table.contains(QLatin1Char(']')) || !connection.tableName(table))
        return fail(QStringLiteral("no such table: %1").arg(table));
    const auto columns = connection.catalog().tableColumns(table);
    if (!columns)
        return fail(QStringLiteral("no such table: %1").arg(table));
    // Returns the catalogue's spelling of a column; a name containing ']' never matches, since
    // every name here is placed inside brackets.
    auto declared = [&](const QString &name) -> QString {
        for (const auto &c : *columns) {
            if (sameName(c.name, name) && !c.name.contains(QLatin1Char(']')))
                return c.name;
        }
        return {};
    };
    const QString column = declared(field);
    if (column.isEmpty())
        return fail(QStringLiteral("Field '%1' not found").arg(field));
    // With no key the statement would read an arbitrary row, so it is refused.
    if (keys.isEmpty())
        return fail(kNoKey);

    QStringList conditions;
    zq::db::Parameters params;
    int n = 0;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        const QString keyColumn = declared(it.key());
        if (keyColumn.isEmpty())
            return fail(QStringLiteral("Field '%1' not found").arg(it.key()));
        // A null key becomes "is null", as in currentValues.
        if (isNullValue(it.value())) {
            conditions.append(QStringLiteral("[%1] is null").arg(keyColumn));
        } else {
            const QString name = QStringLiteral("zqkey%1").arg(n++);
            conditions.append(QStringLiteral("[%1] = :%2").arg(keyColumn, name));
            params.named.insert(name, it.value());
        }
    }
    // Through the client statement path: whatever the session hides from clients stays hidden.
    const QString jet =
        QStringLiteral("select [%1] from [%2] where %3").arg(column, table, conditions.join(QLatin1String(" and ")));
    // At most one row is read; with keys that match several rows the first one read is returned.
    const zq::db::QueryResult found = zq::db::runJet(connection, jet, params, 1);
    if (!found.ok)
        return fail(found.error);
    if (found.rows.isEmpty())
        return outcome;
    QVariant value = found.rows.first().value(0);
    if (isNullValue(value))
        return outcome;
    const qint64 from = offset < 0 ? 0 : offset;
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        outcome.value = from >= bytes.size() ? QByteArray() : bytes.mid(from, length < 0 ? -1 : length);
    } else if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        outcome.value = from >= text.size() ? QString() : text.mid(from, length < 0 ? -1 : length);
    } else {
        // Values that are neither bytes nor text are returned whole; offset and length apply only
        // to those two.
        outcome.value = value;
    }
    return outcome;
}

// Finds the provider whose dataset name matches, searching Datas before DatasBb and taking the
// first match. An empty expression removes the filter; otherwise it must be a single expression
// and translate, and where possible prepare, as the provider's filtered statement before it is
// stored for fetch to apply.
Outcome Engine::setFilter(const QString &datasetName, const QString &expression)
{
    Outcome outcome;
    const ProviderDef *provider = nullptr;
    for (const Module searched : {Module::Datas, Module::DatasBb}) {
        for (const ProviderDef &p : allProviders(searched)) {
            if (sameName(p.datasetName(), datasetName)) {
                provider = &p;
                break;
            }
        }
        if (provider)
            break;
    }
    if (!provider) {
        outcome.ok = false;
        outcome.error = QStringLiteral("Unknown dataset: %1").arg(datasetName);
        return outcome;
    }
    const QString key = provider->datasetName().toLower();
    const QString filter = expression.trimmed();
    if (filter.isEmpty()) {
        impl_->filters.remove(key);
        return outcome;
    }
    if (!isSingleExpression(filter)) {
        outcome.ok = false;
        outcome.error = QStringLiteral("Bad filter expression: %1").arg(filter);
        return outcome;
    }
    // Checked against the provider's own statement where it has one that the database
    // accepts; otherwise (free-command providers) as an expression alone.
    zq::db::Connection &connection = impl_->connection;
    const zq::sql::Catalog *catalog = &connection.catalog();
    const zq::db::Dialect &dialect = connection.dialect();
    bool checked = false;
    // The provider's statement must translate on its own first; one that does not falls back to
    // checking the expression alone.
    if (!provider->statement.trimmed().isEmpty() && dialect.translate(provider->statement, catalog).ok) {
        const auto result = dialect.translate(filtered(provider->statement, filter), catalog);
        if (!result.ok) {
            outcome.ok = false;
            outcome.error = translateError(result);
            return outcome;
        }
        // The engine resolves the names: preparing (never running) the statement finds a
        // column the provider does not have.
        QString error;
        // Preparation catches names the translator accepts but the table lacks, such as a misspelt
        // column.
        if (!connection.check(result.translation.sql, &error)) {
            outcome.ok = false;
            outcome.error = error;
            return outcome;
        }
        checked = true;
    }
    if (!checked) {
        // Without a usable statement only the expression's syntax is checked: zq_filter is a table
        // name that is never looked up, since no catalogue is given.
        const auto result =
            dialect.translate(QStringLiteral("select * from zq_filter where (%1)").arg(filter), nullptr);
        if (!result.ok) {
            outcome.ok = false;
            outcome.error = translateError(result);
            return outcome;
        }
    }
    // Stored trimmed, under the provider's own dataset name in lower case.
    impl_->filters.insert(key, filter);
    return outcome;
}

void Engine::setCrashAfterRowsForTesting(int rows)
{
    // Without fault injection enabled in the environment the hook is switched off whatever row
    // count is passed.
    impl_->crashAfterRows = rows >= 0 && faultInjectionEnabled() ? rows : -1;
}

}  // namespace zq::providers
