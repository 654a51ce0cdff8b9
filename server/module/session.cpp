/*
 * Serves one client connection: call dispatches the named methods, and fetch, fetchMore, execute,
 * apply, unit and fetchBlob run provider requests. Two databases open on first use: the shared
 * registry, and the account set chosen by ConnectAct. Each one gets a connection, an engine on it,
 * a write turn through the file's shared queue, and the shared reader pool. Before login only
 * registry reads and the user list may run, and a registry write needs the account right unless it
 * is an account-name rename. Requests that write publish the account set's committed changes
 * through a scope guard as they return, and the session's holds and bindings in ServerState are
 * released as it closes.
 */
#include "server/module/session.h"

#include "common/codes.h"
#include "common/wire.h"
#include "schema/schema.h"
#include "server/log/log.h"
#include "server/module/access_rules.h"
#include "server/module/account_sets.h"
#include "server/module/events.h"
#include "server/module/logging.h"
#include "server/module/passwords.h"
#include "server/module/state_impl.h"
#include "server/module/user_guards.h"
#include "server/module/write_unit.h"
#include "server/sql/jet_values.h"
#include "server/sql/translator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

namespace zq::module {

// The category declared in logging.h is defined here, once for the library.
Q_LOGGING_CATEGORY(lcModule, "zq.module")

using zq::providers::ApplyOutcome;
using zq::providers::BlobOutcome;
using zq::providers::DatabaseKind;
using zq::providers::Engine;
using zq::providers::ExecuteOutcome;
using zq::providers::FetchOutcome;
using zq::providers::Module;
using zq::providers::ProviderDef;

namespace {

// The one column no client may read or write.
const QStringList kProtectedColumns = {QStringLiteral("AppUser.uPassword")};

// A name test that ignores letter case: "dspaccounts" matches "dspAccounts".
bool sameName(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// Builds a failed outcome of any reply type; its other fields keep their defaults.
template <typename T>
T failed(const QString &message)
{
    T outcome;
    outcome.ok = false;
    outcome.error = message;
    return outcome;
}

CallOutcome value(const QVariant &v)
{
    CallOutcome outcome;
    outcome.value = v;
    return outcome;
}

// Statements the server runs for itself, outside the translator (zq::db::Connection::run).
using NativeRows = zq::db::NativeResult;

// Syncs a file to disk. With directory set it syncs a folder, so that renames in it reach the
// disk. Answers false if the path cannot be opened or synced.
bool fsyncPath(const QString &path, bool directory)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Renames with the C library, which on POSIX replaces an existing target in one step.
bool renamePath(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Removes the file and the side files that databaseFiles lists for it. Results are not checked, so
// a missing file counts for nothing.
void removeDatabaseFiles(const QString &path)
{
    for (const QString &file : zq::db::databaseFiles(path))
        QFile::remove(file);
}

// A table name as a client may write it: [AppUser], "AppUser", AppUser.
QString bareName(QString name)
{
    // After trimming, one pair of matching quotes is stripped: " [AppUser] " gives AppUser, while
    // [AppUser" stays as it is.
    name = name.trimmed();
    if (name.size() >= 2
        && ((name.front() == QLatin1Char('[') && name.back() == QLatin1Char(']'))
            || (name.front() == QLatin1Char('"') && name.back() == QLatin1Char('"'))
            || (name.front() == QLatin1Char('`') && name.back() == QLatin1Char('`'))))
        name = name.mid(1, name.size() - 2);
    return name;
}

}  // namespace

// Everything a session keeps: its two databases, the logged-in user, the cursors it handed out and
// its event queue.
struct Session::Impl {
    Impl(ServerState &s, Module m) : state(s), shared(s.impl()), module(m) {}
    ~Impl();

    ServerState &state;
    ServerState::Impl &shared;
    Module module;

    // A database as the session uses it: the engine runs on the connection, and writeTurn sends
    // writes to the file's queue. closeDatabase resets them in the reverse order.
    struct Database {
        std::unique_ptr<zq::db::Connection> connection;
        std::unique_ptr<Engine> engine;
        zq::providers::WriteTurn writeTurn;  // the file's write queue
        // Dataset filters of SetFilter, set again on an engine created anew (after compaction).
        QHash<QString, QString> filters;
    };
    Database registry;     // conAccounts
    Database account;      // Cn
    QString databasePath;  // DatabasePath: empty until ConnectAct
    // Whether acquireFile has registered this session for databasePath, so that releaseFile runs
    // once per acquire.
    bool holdsFile = false;

    struct User {
        qint64 id = 0;
        QString code;
        QString name;
        QString groups;
        bool accountRight = false;
        bool isSys() const { return zq::isAdministratorCode(code); }
    };
    // Set by Login or Resume and reset at the start of each attempt. Methods that read it run only
    // after call or the request itself has checked loggedIn.
    std::optional<User> user;

    struct CursorRef {
        DatabaseKind database = DatabaseKind::Account;
        qint64 engineCursor = 0;
    };
    // Maps the ids the client sees to a database and that engine's own cursor number. The ids
    // count from 1 across both databases, and 0 means no cursor.
    QHash<qint64, CursorRef> cursors;
    qint64 nextCursor = 1;

    // WatchBoard's queue; the board's table is watched on every account-set connection, so
    // that its committed changes reach the watching sessions whatever request made them.
    std::shared_ptr<EventQueue> events;
    static QStringList watchedTables() { return {QStringLiteral("CY_HouseTable")}; }

    // Only the session's own account connection is asked here; the shared writer reports its
    // changes through its queue's callback in ServerState.
    void publishChanges()
    {
        if (account.connection)
            shared.publish(databasePath, account.connection->takeCommittedChanges());
    }

    CallOutcome watchBoard()
    {
        QString error;
        if (!openAccount(&error))
            return failed<CallOutcome>(error);
        // Made and registered once; a second WatchBoard keeps the same queue.
        if (!events) {
            events = std::make_shared<EventQueue>();
            shared.watch(databasePath, events);
        }
        return value(true);
    }

    const ServerSettings &settings() const { return shared.settings; }
    bool loggedIn() const { return user.has_value(); }

    zq::db::OpenOptions openOptions() const
    {
        zq::db::OpenOptions options;
        options.synchronous = settings().synchronous;
        options.statementTimeLimitMs = settings().statementTimeLimitMs;
        options.slowStatementMs = settings().slowStatementMs;
        options.hiddenTables = units::hiddenTables();
        return options;
    }

    // The file's write queue (write_queue.h): every write of the session goes there and is
    // committed with the writes of other sessions waiting at the same time.
    zq::providers::WriteTurn writeTurnOf(const QString &path, const zq::db::OpenOptions &options)
    {
        const QStringList watched = watchedTables();
        // The opener copies the path, the options and the watched tables, because the queue may
        // open its writer again later, after closeWriter.
        std::shared_ptr<WriteQueue> queue = shared.writeQueue(path, [path, options, watched](QString *error) {
            std::unique_ptr<zq::db::Connection> writer = zq::db::Connection::open(path, options, error);
            if (writer)
                writer->watchChanges(watched);
            return writer;
        });
        // The turn holds the queue by shared_ptr, so the queue lives at least as long as the
        // engine that uses it.
        return [queue](const std::function<void(zq::db::Connection &)> &write, QString *error) {
            return queue->run(write, error);
        };
    }

    // The file alone, on the session's own connection: for creating the bookkeeping tables.
    zq::providers::WriteTurn exclusiveTurnOf(const QString &path, zq::db::Connection &connection)
    {
        // Runs on the session's own connection under the file's ticket lock, so no queued write
        // interleaves with it. It reports no error of its own. It refers to connection, so it
        // serves only while that connection is open.
        std::shared_ptr<FairLock> lock = shared.writeLock(path);
        return [lock, &connection](const std::function<void(zq::db::Connection &)> &write, QString *) {
            FairLock::Guard turn(*lock);
            write(connection);
            return true;
        };
    }

    // The idle readers of the file, shared with the other sessions (Engine::setReaderPool).
    zq::providers::ReaderPool readerPoolOf(const QString &path)
    {
        ServerState::Impl *state = &shared;
        // Takes and gives idle readers by file path; the lambdas capture the state pointer, not
        // the session.
        return {
            [state, path] { return state->takeReader(path); },
            [state, path](std::unique_ptr<zq::db::Connection> reader) { state->giveReader(path, std::move(reader)); }};
    }

    void applyFilters(Database &database)
    {
        for (auto it = database.filters.constBegin(); it != database.filters.constEnd(); ++it)
            database.engine->setFilter(it.key(), it.value());
    }

    // ---- connections, opened on first use

    Database *openRegistry(QString *error)
    {
        if (registry.connection)
            return &registry;
        // Opens the registry on first use. The bookkeeping tables are made under the exclusive
        // turn before the write queue and the engine exist. A failure resets the connection, so
        // the next request tries again.
        const QString path = zq::schema::registryPath(settings().dataDir);
        registry.connection = zq::db::Connection::open(path, openOptions(), error);
        if (!registry.connection)
            return nullptr;
        if (!units::ensureTables(*registry.connection, exclusiveTurnOf(path, *registry.connection), error)) {
            registry.connection.reset();
            return nullptr;
        }
        registry.writeTurn = writeTurnOf(path, openOptions());
        registry.engine = std::make_unique<Engine>(*registry.connection, registry.writeTurn);
        registry.engine->setOpenQueryLimits(settings().openQueryIdleMs, settings().openQueryLifeMs);
        registry.engine->setReaderPool(readerPoolOf(path));
        applyFilters(registry);
        return &registry;
    }

    Database *openAccount(QString *error)
    {
        if (account.connection)
            return &account;
        if (databasePath.isEmpty()) {
            *error = QString::fromUtf8(messages::kNotBound);
            return nullptr;
        }
        // Registered before the file is opened, so a compaction never starts in between.
        shared.acquireFile(databasePath, this);
        holdsFile = true;
        zq::db::OpenOptions options = openOptions();
        options.protectedColumns = kProtectedColumns;
        // The session's own account connection hides uPassword and carries the AppUser row guards;
        // the queue's writer is opened with these same options.
        options.rowGuards = appUserGuards();
        account.connection = zq::db::Connection::open(databasePath, options, error);
        if (!account.connection) {
            // The hold is given back on each failure, since no connection was kept.
            releaseAccountFile();
            return nullptr;
        }
        if (!units::ensureTables(*account.connection, exclusiveTurnOf(databasePath, *account.connection), error)) {
            account.connection.reset();
            releaseAccountFile();
            return nullptr;
        }
        // The table is watched on this connection too, so the changes it commits itself are
        // reported by publishChanges.
        account.connection->watchChanges(watchedTables());
        account.writeTurn = writeTurnOf(databasePath, options);
        account.engine = std::make_unique<Engine>(*account.connection, account.writeTurn);
        account.engine->setOpenQueryLimits(settings().openQueryIdleMs, settings().openQueryLifeMs);
        account.engine->setReaderPool(readerPoolOf(databasePath));
        applyFilters(account);
        return &account;
    }

    void releaseAccountFile()
    {
        if (holdsFile)
            shared.releaseFile(databasePath, this);
        holdsFile = false;
    }

    void closeDatabase(Database &database, DatabaseKind kind)
    {
        // The session's cursor ids for this database are dropped first, so a later fetchMore with
        // one of them answers that no query is open.
        for (auto it = cursors.begin(); it != cursors.end();) {
            if (it->database == kind)
                it = cursors.erase(it);
            else
                ++it;
        }
        if (database.engine)
            database.engine->closeAllCursors();
        // The engine goes before the connection it was built on.
        database.engine.reset();
        database.writeTurn = nullptr;
        database.connection.reset();
    }

    void closeAccount()
    {
        closeDatabase(account, DatabaseKind::Account);
        // The hold is given up only after the connection is closed, so holderCount never misses a
        // session that still has the file open.
        releaseAccountFile();
    }

    Database *open(DatabaseKind kind, QString *error)
    {
        return kind == DatabaseKind::Registry ? openRegistry(error) : openAccount(error);
    }

    // ---- what a request would do

    // The client's statement, translated and prepared (not run) on the database it targets.
    zq::db::StatementAccess describe(Database &database, const QString &statement)
    {
        zq::db::StatementAccess access;
        // A failed translation fills only error; otherwise the access is what the prepared SQL
        // would read and write.
        const auto translated = database.connection->translate(statement);
        if (!translated.ok) {
            access.error = translated.error.message;
            return access;
        }
        return database.connection->describeAccess(translated.translation.sql);
    }

    // Whether a fetch or execute of `statement` on `provider` may run; the error otherwise.
    std::optional<QString> refuseStatement(const ProviderDef &provider, Database &database, const QString &statement)
    {
        // Before login, the registry providers dspAccounts and pAccountTemp may run statements
        // that only read, and the account provider pTmp may only read the user list. For example,
        // pTmp with "select uCode from AppUser" passes if rules::readsOnlyUserList accepts it.
        // Every other provider is refused.
        const bool registryProvider = provider.database == DatabaseKind::Registry;
        if (!loggedIn()) {
            const bool registryReader =
                sameName(provider.name, "dspAccounts") || sameName(provider.name, "pAccountTemp");
            const bool userList = sameName(provider.name, "pTmp");
            if (!(registryProvider ? registryReader : userList))
                return QString::fromUtf8(messages::kLoginRequired);
            if (statement.trimmed().isEmpty())
                return registryProvider ? std::nullopt
                                        : std::optional<QString>(QString::fromUtf8(messages::kLoginRequired));
            // Reached only with a non-empty statement; an empty one passes for the two registry
            // readers and is refused for pTmp.
            const auto access = describe(database, statement);
            if (!access.ok)
                return access.error;
            const bool allowed = registryProvider ? rules::readsOnly(access) : rules::readsOnlyUserList(access);
            if (!allowed)
                return QString::fromUtf8(messages::kLoginRequired);
            return std::nullopt;
        }
        // After login, a registry statement from a user without the account right must write
        // nothing but the account name; an empty statement is let through.
        if (registryProvider && !user->accountRight && !statement.trimmed().isEmpty()) {
            const auto access = describe(database, statement);
            if (!access.ok)
                return access.error;
            if (!rules::writesOnlyAccountName(access))
                return QString::fromUtf8(messages::kAccountRightRequired);
        }
        return std::nullopt;
    }

    std::optional<QString> refuseApply(const ProviderDef &provider, Database &database, const ChangePacket &delta)
    {
        // Account-set writes need only a login; registry writes pass outright with the account
        // right.
        if (provider.database == DatabaseKind::Account)
            return loggedIn() ? std::nullopt : std::optional<QString>(QString::fromUtf8(messages::kLoginRequired));
        if (loggedIn() && user->accountRight)
            return std::nullopt;
        const QString refusal =
            QString::fromUtf8(loggedIn() ? messages::kAccountRightRequired : messages::kLoginRequired);
        // Without a login only dspAccounts may write, and then only a rename as checked below.
        if (!loggedIn() && !sameName(provider.name, "dspAccounts"))
            return refusal;
        // A delta without its own statement is checked against the provider's statement.
        const QString source = delta.statement.trimmed().isEmpty() ? provider.statement : delta.statement;
        const auto translated = database.connection->translate(source);
        if (!translated.ok)
            return translated.error.message;
        QString why;
        // Anything other than an account-name rename gets the refusal chosen above; why is not
        // passed on.
        if (!rules::isAccountNameRename(delta, translated.translation, &why))
            return refusal;
        return std::nullopt;
    }

    const ProviderDef *provider(const QString &name, QString *error) const
    {
        const ProviderDef *found = zq::providers::findProvider(module, name);
        if (!found)
            *error = QStringLiteral("Provider not exported: %1").arg(name);
        return found;
    }

    // Gives a live engine cursor a session id. Example: engine cursor 7 on the account set, with
    // nextCursor at 3, reaches the client as 3 and is kept as {Account, 7}. A failed or finished
    // fetch reaches the client as 0.
    qint64 registerCursor(DatabaseKind kind, FetchOutcome &outcome)
    {
        if (!outcome.ok || outcome.packet.endOfData || outcome.packet.cursor == 0) {
            outcome.packet.cursor = 0;
            return 0;
        }
        const qint64 id = nextCursor++;
        cursors.insert(id, CursorRef{kind, outcome.packet.cursor});
        outcome.packet.cursor = id;
        return id;
    }

    // ---- writes that happen once

    // Outcomes kept by this session since it last forgot old ones.
    int keptSinceCleanup = 0;

    struct Kept {
        bool ok = true;
        QString error;
        QCborValue value;  // the outcome as the reply carries it
        // True when the reply came from the store rather than from calling run.
        bool repeated = false;
    };

    // Runs `run` as one transaction of `database` under the file's write turn. With a write id
    // the outcome is kept with it in that transaction, and a repeat of the id answers the kept
    // outcome without running anything. A failure (ok false) keeps nothing and writes nothing.
    Kept runOnce(Database &database, const QString &wid, const std::function<Kept(zq::db::Connection &)> &run)
    {
        Kept kept;
        const auto status = database.engine->runUnit([&](zq::db::Connection &connection) -> bool {
            if (!wid.isEmpty()) {
                QString error;
                // A failed read of the store fails the request without calling run.
                std::optional<QCborValue> stored = units::keptOutcome(connection, wid, &error);
                if (!error.isEmpty()) {
                    kept = Kept{false, error, {}, false};
                    return false;
                }
                if (stored) {
                    // A repeat: the stored reply is answered with repeated set, and returning
                    // false ends the unit without calling run.
                    kept = Kept{true, {}, *stored, true};
                    return false;
                }
            }
            kept = run(connection);
            if (!kept.ok)
                return false;
            if (!wid.isEmpty()) {
                QString error;
                if (!units::keepOutcome(connection, wid, kept.value, &error)) {
                    kept = Kept{false, error, {}, false};
                    return false;
                }
                // Old outcomes are pruned in the same transaction, once per 512 outcomes kept by
                // this session; the result of pruning is not checked.
                if (++keptSinceCleanup >= 512) {
                    keptSinceCleanup = 0;
                    units::forgetOutcomesOlderThan(connection, units::kKeepOutcomeSeconds);
                }
            }
            // The test hook sees the wid after its outcome is stored and before the unit's
            // function returns true.
            if (shared.beforeCommit)
                shared.beforeCommit(wid);
            return true;
        });
        // A failure of the unit itself replaces whatever run produced.
        if (!status.ok)
            kept = Kept{false, status.error, {}, false};
        return kept;
    }

    // ---- methods

    CallOutcome connectAct(const QVariantList &args)
    {
        // The account-set code is the second argument. The reply is 0 when the session is bound
        // and -1 on a refusal.
        const QString name = args.value(1).toString();
        // Letters and digits only: the name becomes a folder below the data folder.
        if (!zq::schema::isValidAccountNo(name))
            return value(-1);
        const QString path = zq::schema::accountDatabasePath(settings().dataDir, name);
        // Binding the same file again is answered 0 with nothing changed. fileKey of a set's path
        // is never empty, so an unbound session only compares against an empty key.
        if (ServerState::Impl::fileKey(path)
            == (databasePath.isEmpty() ? QString() : ServerState::Impl::fileKey(databasePath)))
            return value(0);
        // Bound for good once the set is open or a user of it logged in.
        if (account.connection || loggedIn())
            return value(-1);
        // In use from here on: the account-set manager cannot delete it under this session.
        if (!shared.bindAccountSet(path, this))
            return value(-1);
        if (!databasePath.isEmpty())
            shared.unbindAccountSet(databasePath, this);
        databasePath = path;
        // Filters of the previous set do not carry over.
        account.filters.clear();
        qCInfo(lcModule).noquote() << QStringLiteral("bound to account set %1").arg(name);
        return value(0);
    }

    CallOutcome getAccounts()
    {
        QString error;
        Database *database = openRegistry(&error);
        if (!database)
            return value(-1);
        // 0 when the registry's Act_ZQSys has a row; -1 when it is empty, cannot be read, or the
        // registry will not open.
        const auto result = zq::db::runJet(*database->connection, QStringLiteral("select * from Act_ZQSys"), {}, 1);
        return value(result.ok && !result.rows.isEmpty() ? 0 : -1);
    }

    CallOutcome getTableNames()
    {
        QString error;
        Database *database = openAccount(&error);
        if (!database)
            return failed<CallOutcome>(error);
        QStringList names = database->connection->tableNames(&error);
        if (!error.isEmpty())
            return failed<CallOutcome>(error);
        names.removeIf([&](const QString &name) { return database->connection->isHiddenTable(name); });
        // Hidden tables are left out and the names are joined with '|', e.g.
        // "AppUser|CY_HouseTable".
        return value(names.join(QLatin1Char('|')));
    }

    CallOutcome setFilter(const QVariantList &args)
    {
        QVariantList filter = args;
        // Arguments come either as (dataset, expression) or as one list that holds both.
        if (args.size() == 1 && args.at(0).typeId() == QMetaType::QVariantList)
            filter = args.at(0).toList();
        const QString dataset = filter.value(0).toString();
        const QString expression = filter.value(1).toString();
        const ProviderDef *target = nullptr;
        for (const ProviderDef &candidate : zq::providers::allProviders(module)) {
            // The first provider whose dataset name matches, letter case ignored, decides which
            // database gets the filter.
            if (candidate.datasetName().compare(dataset, Qt::CaseInsensitive) == 0) {
                target = &candidate;
                break;
            }
        }
        if (!target)
            return failed<CallOutcome>(QStringLiteral("Unknown dataset: %1").arg(dataset));
        QString error;
        Database *database = open(target->database, &error);
        if (!database)
            return failed<CallOutcome>(error);
        // The engine applies the filter first, so a refused expression is not remembered.
        const auto outcome = database->engine->setFilter(target->datasetName(), expression);
        if (!outcome.ok)
            return failed<CallOutcome>(outcome.error);
        // An empty expression clears the filter and is forgotten, so an engine made later does not
        // get it again.
        if (expression.isEmpty())
            database->filters.remove(target->datasetName());
        else
            database->filters.insert(target->datasetName(), expression);
        return value(QVariant());
    }

    // The stored password of a user, read past the protection.
    std::optional<QVariant> storedPassword(Database &database, qint64 userId, QString *error)
    {
        // Lifts the uPassword protection for this scope only.
        zq::db::Connection::Unprotected unprotected(*database.connection);
        const auto result = database.connection->run(QStringLiteral("SELECT uPassword FROM AppUser WHERE ID = %1")
                                                         .arg(database.connection->dialect().placeholder(1)),
                                                     {userId});
        if (!result.ok) {
            *error = result.error;
            return std::nullopt;
        }
        // No row means the user id is unknown, which is an error here rather than a wrong
        // password.
        if (result.rows.isEmpty()) {
            *error = QStringLiteral("No user with ID %1").arg(userId);
            return std::nullopt;
        }
        return result.rows.first().value(0);
    }

    bool passwordMatches(const QVariant &stored, const QString &typed, QString *error)
    {
        const QString text = stored.isValid() ? stored.toString() : QString();
        // Plain stored values need no hash slot. For both kinds, error stays empty on a mismatch,
        // which lets callers tell a wrong password from a failure.
        if (!passwords::isHash(text))
            return passwords::matches(stored, typed);
        if (!shared.sodiumReady) {
            *error = QStringLiteral("password hashing is not available");
            return false;
        }
        // Verification waits for one of the shared slots that cap concurrent hashes.
        ServerState::Impl::HashSlot slot(shared);
        return passwords::matches(stored, typed);
    }

    bool storePassword(Database &database, qint64 userId, const QString &password, QString *error)
    {
        if (!shared.sodiumReady) {
            *error = QStringLiteral("password hashing is not available");
            return false;
        }
        std::optional<QString> hashed;
        {
            // Hashed in a slot but outside the write turn, so the file's other writers do not wait
            // for the hash.
            ServerState::Impl::HashSlot slot(shared);
            hashed = passwords::hash(password, settings().argonOpsLimit, settings().argonMemLimit);
        }
        if (!hashed) {
            *error = QStringLiteral("not enough memory to hash the password");
            return false;
        }
        NativeRows result;
        QString turnError;
        const bool kept = database.writeTurn(
            [&](zq::db::Connection &writer) {
                zq::db::Connection::Unprotected unprotected(writer);
                const zq::db::Dialect &dialect = writer.dialect();
                result = writer.run(QStringLiteral("UPDATE AppUser SET uPassword = %1 WHERE ID = %2")
                                        .arg(dialect.placeholder(1), dialect.placeholder(2)),
                                    {*hashed, userId});
            },
            &turnError);
        // The statement reported success but the turn did not keep it, so the turn's error is
        // used.
        if (!kept && result.ok) {
            result.ok = false;
            result.error = turnError;
        }
        if (!result.ok) {
            *error = result.error;
            return false;
        }
        // No row changed, so the id names no user.
        if (result.changes == 0) {
            *error = QStringLiteral("No user with ID %1").arg(userId);
            return false;
        }
        return true;
    }

    // SYS, or a user whose groups hold the account-set management command, granted as the
    // rights window stores it (Sys_GroupFuncRight) or in the older menu table (AppGroupMenu).
    bool hasAccountRight(Database &database, const User &candidate)
    {
        if (candidate.isSys())
            return true;
        // When no group ids can be parsed from the user's groups, there is nothing to look up.
        const QList<qint64> ids = rules::groupIds(candidate.groups);
        if (ids.isEmpty())
            return false;
        const zq::db::Dialect &dialect = database.connection->dialect();
        QStringList marks;
        QVariantList binds;
        for (qint64 id : ids) {
            // One numbered placeholder per group id: ids 3 and 5 get placeholders 1 and 2. The
            // same list appears in both halves of the query, with one set of binds.
            marks.append(dialect.placeholder(int(binds.size()) + 1));
            binds.append(id);
        }
        const QString in = marks.join(QLatin1Char(','));
        const QString right = QStringLiteral("'mnuAcount'");
        const auto granted = database.connection->run(
            QStringLiteral("SELECT 1 FROM Sys_GroupFuncRight WHERE %1 AND UserGroupNo IN (%2)"
                           " UNION ALL SELECT 1 FROM AppGroupMenu m, AppUserGroup g"
                           " WHERE %3 AND %4 AND g.ID IN (%2) LIMIT 1")
                .arg(dialect.textEquals(QStringLiteral("ObjectName"), right, Qt::CaseInsensitive), in,
                     dialect.textEquals(QStringLiteral("m.mName"), right, Qt::CaseInsensitive),
                     dialect.textEquals(QStringLiteral("m.gName"), QStringLiteral("g.gName"), Qt::CaseInsensitive)),
            binds);
        // Any row from either table grants the right; a failed query grants nothing.
        return granted.ok && !granted.rows.isEmpty();
    }

    // "account set 001" for the log.
    QString accountSetName() const
    {
        // Named by the folder that holds the file: a set at <data>/001/... is logged as "account
        // set 001".
        return databasePath.isEmpty() ? QStringLiteral("no account set")
                                      : QStringLiteral("account set %1").arg(QFileInfo(databasePath).dir().dirName());
    }

    // The code as typed, never the password.
    void logRefusedLogin(const QString &code, const char *why) const
    {
        qCWarning(lcModule).noquote() << QStringLiteral("login refused for code \"%1\" on %2: %3")
                                             .arg(zq::log::clipped(code, 50), accountSetName(), QLatin1String(why));
    }

    CallOutcome login(const QVariantList &args)
    {
        const QString code = args.value(0).toString();
        const QString password = args.value(1).toString();
        // Reset first, so a login that fails leaves the session logged out even if it was logged
        // in before.
        user.reset();
        QString error;
        Database *database = openAccount(&error);
        if (!database)
            return failed<CallOutcome>(error);
        NativeRows found;
        {
            zq::db::Connection::Unprotected unprotected(*database->connection);
            // Codes match without regard to case; an exact match wins over another spelling.
            const zq::db::Dialect &dialect = database->connection->dialect();
            const QString typed = dialect.placeholder(1);
            // The codes "ADMIN" and "admin" both match a typed "admin"; the exact one sorts first,
            // and among equal matches the lowest ID wins.
            found = database->connection->run(
                QStringLiteral("SELECT ID, uCode, uName, uPassword, gID FROM AppUser WHERE %1"
                               " ORDER BY (%2) DESC, ID LIMIT 1")
                    .arg(dialect.textEquals(QStringLiteral("uCode"), typed, Qt::CaseInsensitive),
                         dialect.textEquals(QStringLiteral("uCode"), typed, Qt::CaseSensitive)),
                {code});
        }
        if (!found.ok)
            return failed<CallOutcome>(found.error);
        QVariantMap result;
        if (found.rows.isEmpty()) {
            logRefusedLogin(code, "unknown code");
            result.insert(QStringLiteral("result"), QStringLiteral("unknownCode"));
            return value(result);
        }
        const auto &row = found.rows.first();
        if (!passwordMatches(row.value(3), password, &error)) {
            // A hashing failure fails the call instead of answering wrongPassword.
            if (!error.isEmpty())
                return failed<CallOutcome>(error);
            logRefusedLogin(code, "wrong password");
            result.insert(QStringLiteral("result"), QStringLiteral("wrongPassword"));
            return value(result);
        }
        // The user's values come from the row as stored, so the code is spelled as in the table
        // rather than as typed.
        User candidate;
        candidate.id = row.value(0).toLongLong();
        candidate.code = row.value(1).toString();
        candidate.name = row.value(2).toString();
        candidate.groups = row.value(4).toString();
        // The account right is decided once here and kept for the session.
        candidate.accountRight = hasAccountRight(*database, candidate);
        user = candidate;
        qCInfo(lcModule).noquote() << QStringLiteral("%1 logged in to %2%3")
                                          .arg(zq::log::clipped(candidate.code, 50), accountSetName(),
                                               candidate.accountRight ? QStringLiteral(" (account-set rights)")
                                                                      : QString());
        result.insert(QStringLiteral("result"), QStringLiteral("ok"));
        result.insert(QStringLiteral("ID"), candidate.id);
        result.insert(QStringLiteral("uCode"), candidate.code);
        result.insert(QStringLiteral("uName"), candidate.name);
        result.insert(QStringLiteral("gID"), candidate.groups);
        // The resume token is issued through the write turn; if that fails, the user is reset and
        // the login fails.
        const QString token = units::issueToken(*database->connection, database->writeTurn, candidate.id,
                                                settings().resumeTokenSeconds, &error);
        if (token.isEmpty()) {
            user.reset();
            return failed<CallOutcome>(error);
        }
        result.insert(QStringLiteral("token"), token);
        return value(result);
    }

    // Logs in again the user a token from Login was issued to, with the user's values as stored
    // now; the token stays valid until it expires.
    CallOutcome resume(const QVariantList &args)
    {
        // Resume checks no password: the token alone stands for the login.
        const QString token = args.value(0).toString();
        user.reset();
        QString error;
        Database *database = openAccount(&error);
        if (!database)
            return failed<CallOutcome>(error);
        QVariantMap result;
        // An unknown token, a failed read or a user no longer present answers unknownToken, and
        // the session stays logged out.
        const std::optional<qint64> userId = units::userOfToken(*database->connection, token);
        NativeRows found;
        if (userId)
            found = database->connection->run(QStringLiteral("SELECT ID, uCode, uName, gID FROM AppUser WHERE ID = %1")
                                                  .arg(database->connection->dialect().placeholder(1)),
                                              {*userId});
        if (!userId || !found.ok || found.rows.isEmpty()) {
            result.insert(QStringLiteral("result"), QStringLiteral("unknownToken"));
            return value(result);
        }
        const auto &row = found.rows.first();
        User candidate;
        candidate.id = row.value(0).toLongLong();
        candidate.code = row.value(1).toString();
        candidate.name = row.value(2).toString();
        candidate.groups = row.value(3).toString();
        candidate.accountRight = hasAccountRight(*database, candidate);
        user = candidate;
        result.insert(QStringLiteral("result"), QStringLiteral("ok"));
        result.insert(QStringLiteral("ID"), candidate.id);
        result.insert(QStringLiteral("uCode"), candidate.code);
        result.insert(QStringLiteral("uName"), candidate.name);
        result.insert(QStringLiteral("gID"), candidate.groups);
        // The same token is returned; no new one is issued.
        result.insert(QStringLiteral("token"), token);
        return value(result);
    }

    CallOutcome changePassword(const QVariantList &args)
    {
        const QString oldPassword = args.value(0).toString();
        const QString newPassword = args.value(1).toString();
        QString error;
        Database *database = openAccount(&error);
        if (!database)
            return failed<CallOutcome>(error);
        // call runs this only after login, so user is set.
        const auto stored = storedPassword(*database, user->id, &error);
        if (!stored)
            return failed<CallOutcome>(error);
        QVariantMap result;
        // The old password is checked against the stored value, hash or plain, before anything is
        // written.
        if (!passwordMatches(*stored, oldPassword, &error)) {
            if (!error.isEmpty())
                return failed<CallOutcome>(error);
            qCWarning(lcModule).noquote() << QStringLiteral("password change of %1 refused: wrong password")
                                                 .arg(zq::log::clipped(user->code, 50));
            result.insert(QStringLiteral("result"), QStringLiteral("wrongPassword"));
            return value(result);
        }
        if (!storePassword(*database, user->id, newPassword, &error))
            return failed<CallOutcome>(error);
        qCInfo(lcModule).noquote() << QStringLiteral("%1 changed their password").arg(zq::log::clipped(user->code, 50));
        result.insert(QStringLiteral("result"), QStringLiteral("ok"));
        return value(result);
    }

    CallOutcome setPassword(const QVariantList &args)
    {
        // SYS only. The user id is the first argument and must be a number.
        if (!user->isSys())
            return failed<CallOutcome>(QString::fromUtf8(messages::kSysOnly));
        bool numeric = false;
        const qint64 userId = args.value(0).toLongLong(&numeric);
        if (!numeric)
            return failed<CallOutcome>(QStringLiteral("No user with ID %1").arg(args.value(0).toString()));
        QString error;
        Database *database = openAccount(&error);
        if (!database)
            return failed<CallOutcome>(error);
        if (!storePassword(*database, userId, args.value(1).toString(), &error))
            return failed<CallOutcome>(error);
        qCInfo(lcModule).noquote()
            << QStringLiteral("password of user ID %1 set by %2").arg(userId).arg(zq::log::clipped(user->code, 50));
        QVariantMap result;
        result.insert(QStringLiteral("result"), QStringLiteral("ok"));
        return value(result);
    }

    // Draws the next serial of a bill-number counter in one statement under the file's write
    // turn: the read and the advance cannot be split by another workstation, so a busy evening
    // costs one write per number instead of a read-and-retry race. A stored MaxNo of null or 0
    // means serial 1; a missing row starts the month. A serial beyond maxSerial is not issued and
    // the counter stays as it was; the reply is then null.
    CallOutcome nextBillNo(const QVariantList &args)
    {
        // The counter key names a MaxBillNo row; the second argument is the largest serial that
        // may be issued.
        const QString counterKey = args.value(0).toString();
        bool numeric = false;
        const qint64 maxSerial = args.value(1).toLongLong(&numeric);
        // Requiring a maxSerial of at least 1 lets a new counter issue serial 1.
        if (counterKey.isEmpty() || !numeric || maxSerial < 1)
            return failed<CallOutcome>(QStringLiteral("NextBillNo needs a counter name and a largest serial"));
        QString error;
        Database *database = openAccount(&error);
        if (!database)
            return failed<CallOutcome>(error);
        NativeRows result;
        QString turnError;
        const bool kept = database->writeTurn(
            [&](zq::db::Connection &writer) {
                const zq::db::Dialect &dialect = writer.dialect();
                // MaxNo holds the next serial. With no row, 2 is stored and 1 returned. With MaxNo
                // 5 and maxSerial 10, 6 is stored and 5 returned; a MaxNo of 0 or null counts as
                // 1. With MaxNo 11 and maxSerial 10, the WHERE fails, nothing changes and no row
                // comes back.
                result = writer.run(QStringLiteral("INSERT INTO MaxBillNo (TableName, MaxNo) VALUES (%1, 2) "
                                                   "ON CONFLICT (TableName) DO UPDATE "
                                                   "SET MaxNo = coalesce(nullif(MaxNo, 0), 1) + 1 "
                                                   "WHERE coalesce(nullif(MaxNo, 0), 1) <= %2 "
                                                   "RETURNING MaxNo - 1")
                                        .arg(dialect.placeholder(1), dialect.placeholder(2)),
                                    {counterKey, maxSerial});
            },
            &turnError);
        if (!kept && result.ok) {
            result.ok = false;
            result.error = turnError;
        }
        if (!result.ok)
            return failed<CallOutcome>(result.error);
        // No row came back because the counter has passed maxSerial, so the reply is null.
        if (result.rows.isEmpty())
            return value(QVariant());
        return value(result.rows.first().value(0).toLongLong());
    }

    // CreateAccountSet and DeleteAccountSet (account_sets.h), for SYS and mnuAcount only.
    CallOutcome manageAccountSets(bool create, const QVariantList &args)
    {
        // The account right was read at login or resume, not now.
        if (!user->accountRight)
            return failed<CallOutcome>(QString::fromUtf8(messages::kAccountRightRequired));
        QString error;
        Database *database = openRegistry(&error);
        if (!database)
            return failed<CallOutcome>(error);
        // Both run on this session's registry connection, with the user's code passed along.
        return create ? account_sets::create(shared, *database->connection, args, user->code)
                      : account_sets::remove(shared, *database->connection, args, user->code);
    }

    CallOutcome compactDatabase()
    {
        if (databasePath.isEmpty())
            return failed<CallOutcome>(QString::fromUtf8(messages::kNotBound));
        // Refused while another session holds the file or a compaction runs; this session's own
        // hold does not count.
        if (!shared.beginCompaction(databasePath, this)) {
            qCWarning(lcModule).noquote()
                << QStringLiteral("compaction of %1 refused: other sessions hold it").arg(databasePath);
            return failed<CallOutcome>(QString::fromUtf8(messages::kFileInUse));
        }
        // Ends the compaction on every return, so waiting acquireFile calls go on.
        struct EndCompaction {
            ServerState::Impl &shared;
            QString path;
            ~EndCompaction() { shared.endCompaction(path); }
        } end{shared, databasePath};
        // Closing the account gives up this session's hold. closeWriter then drops the shared
        // writer and the idle readers, even for a session that never opened the file.
        closeAccount();
        shared.closeWriter(databasePath);
        const qint64 before = QFileInfo(databasePath).size();
        const auto started = std::chrono::steady_clock::now();
        qCInfo(lcModule).noquote() << QStringLiteral("compacting %1 (%2 bytes)").arg(databasePath).arg(before);
        QString error;
        if (!compactFile(&error)) {
            qCWarning(lcModule).noquote() << QStringLiteral("compaction of %1 failed: %2").arg(databasePath, error);
            return failed<CallOutcome>(error);
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        qCInfo(lcModule).noquote() << QStringLiteral("compacted %1: %2 bytes to %3 bytes in %4 ms")
                                          .arg(databasePath)
                                          .arg(before)
                                          .arg(QFileInfo(databasePath).size())
                                          .arg(took);
        // 1 on success; a failure carries the message instead.
        return value(1);
    }

    bool compactFile(QString *error)
    {
        // Makes a compact copy of the file beside it and swaps it in, all under the file's ticket
        // lock. The steps are: flush the log, vacuum into the copy, check that nothing outside the
        // server holds the file, sync the copy, then rename.
        const QString current = databasePath;
        const QString folder = QFileInfo(current).absolutePath();
        // The copy and the backup sit beside the file under fixed names, so any leftover from an
        // earlier attempt is removed before vacuuming.
        const QString copy = QDir(folder).filePath(QStringLiteral("db1.db"));
        const QString backup = QDir(folder).filePath(QStringLiteral("ZqData.$$$"));

        std::shared_ptr<FairLock> lock = shared.writeLock(current);
        // The file's ticket lock is held for the whole compaction, so no queued write lands
        // between the copy and the renames.
        FairLock::Guard turn(*lock);

        {
            auto source = zq::db::Connection::open(current, openOptions(), error);
            if (!source)
                return false;
            // No statement time limit applies: the copy takes as long as the file needs.
            source->setStatementTimeLimitMs(0);
            // Everything in the log goes into the file first, so the copy and the file agree
            // and nothing is left to replay once the file is closed.
            switch (source->flushLog(error)) {
            case zq::db::Connection::FlushResult::Done:
                break;
            // A busy result is answered as the file being in use.
            case zq::db::Connection::FlushResult::Busy:
                *error = QString::fromUtf8(messages::kFileInUse);
                return false;
            case zq::db::Connection::FlushResult::Failed:
                return false;
            }
            removeDatabaseFiles(copy);
            QFile::remove(backup);
            if (!source->vacuumInto(copy, error)) {
                // A partial copy is removed on failure.
                removeDatabaseFiles(copy);
                return false;
            }
        }
        // Closed by every connection of this server: if it is still held open, a program
        // outside this server holds the file and it must stay as it is.
        if (zq::db::isHeldOpen(current)) {
            removeDatabaseFiles(copy);
            *error = QString::fromUtf8(messages::kFileInUse);
            return false;
        }
        // VACUUM INTO does not sync its output.
        if (!fsyncPath(copy, false)) {
            removeDatabaseFiles(copy);
            *error = QStringLiteral("cannot write %1 to disk").arg(copy);
            return false;
        }
        // Two renames: the current file to the backup, then the copy to the current name. The
        // second runs only if the first worked, and error names the step that failed.
        bool ok = renamePath(current, backup);
        if (!ok)
            *error = QStringLiteral("cannot rename %1 to %2").arg(current, backup);
        if (ok && !(ok = renamePath(copy, current)))
            *error = QStringLiteral("cannot rename %1 to %2").arg(copy, current);
        // The folder is synced whatever happened, so the renames that did take place are on disk.
        fsyncPath(folder, true);
        // Without the current file both the backup and the copy stay, for recovery by hand.
        if (QFileInfo::exists(current)) {
            // If the first rename failed, the file is untouched and both spares go; if both
            // renames worked, the backup goes. Only a failed second rename leaves no file, and
            // then nothing is removed.
            QFile::remove(backup);
            removeDatabaseFiles(copy);
        }
        return ok;
    }
};

// Cursors go first, then the account set with its hold, then the registry. The binding goes last,
// so a deletion can start only once every file of this session is closed.
Session::Impl::~Impl()
{
    cursors.clear();
    closeAccount();
    closeDatabase(registry, DatabaseKind::Registry);
    if (!databasePath.isEmpty())
        shared.unbindAccountSet(databasePath, this);
}

// ---------------------------------------------------------------------------------------

Session::Session() = default;

Session::~Session()
{
    if (!impl_)
        return;
    // Counted out only once its files are closed: the server may end with its last session.
    ServerState::Impl &shared = impl_->shared;
    impl_.reset();
    shared.sessions.fetch_sub(1);
}

// Module names match without regard to letter case; any other name yields no session.
std::unique_ptr<Session> Session::create(ServerState &state, const QString &moduleName, QString *error)
{
    Module module;
    if (moduleName.compare(QLatin1String("Lmrs.datas"), Qt::CaseInsensitive) == 0) {
        module = Module::Datas;
    } else if (moduleName.compare(QLatin1String("Lmrs.DatasBb"), Qt::CaseInsensitive) == 0) {
        module = Module::DatasBb;
    } else {
        if (error)
            *error = QStringLiteral("Unknown module: %1").arg(moduleName);
        return nullptr;
    }
    std::unique_ptr<Session> session(new Session());
    session->impl_ = std::make_unique<Impl>(state, module);
    // Counted in here and out again in ~Session.
    state.impl().sessions.fetch_add(1);
    return session;
}

CallOutcome Session::call(const QString &method, const QVariantList &args)
{
    Impl &d = *impl_;
    // Runs when call returns, after the method, so the changes the method committed reach the
    // watchers.
    const auto publish = qScopeGuard([&d] { d.publishChanges(); });
    enum class M {
        SetFilter,
        GetAccounts,
        ConnectAct,
        GetServerDate,
        GetServerDateTime,
        GetTableNames,
        CompactDatabase,
        Login,
        ChangePassword,
        SetPassword,
        NextBillNo,
        Resume,
        CreateAccountSet,
        DeleteAccountSet,
        WatchBoard
    };
    struct Entry {
        const char *name;
        M method;
        // beforeLogin means the method is allowed without a user; inDatasBb means it is offered in
        // the DatasBb module too.
        bool beforeLogin;
        bool inDatasBb;
    };
    // In DatasBb only SetFilter, ConnectAct, Login and Resume are found, so "GetAccounts" there
    // answers Unknown method. Lookup ignores letter case and takes the first match.
    static constexpr Entry kMethods[] = {
        {"SetFilter", M::SetFilter, false, true},
        {"GetAccounts", M::GetAccounts, true, false},
        {"ConnectAct", M::ConnectAct, true, true},
        {"GetServerDate", M::GetServerDate, true, false},
        {"GetServerDateTime", M::GetServerDateTime, true, false},
        {"GetTableNames", M::GetTableNames, false, false},
        {"CompactDatabase", M::CompactDatabase, false, false},
        {"Login", M::Login, true, true},
        {"Resume", M::Resume, true, true},
        {"ChangePassword", M::ChangePassword, false, false},
        {"SetPassword", M::SetPassword, false, false},
        {"NextBillNo", M::NextBillNo, false, false},
        {"CreateAccountSet", M::CreateAccountSet, false, false},
        {"DeleteAccountSet", M::DeleteAccountSet, false, false},
        {"WatchBoard", M::WatchBoard, false, false},
    };
    const Entry *entry = nullptr;
    for (const Entry &candidate : kMethods) {
        if (sameName(method, candidate.name) && (d.module == Module::Datas || candidate.inDatasBb)) {
            entry = &candidate;
            break;
        }
    }
    if (!entry)
        return failed<CallOutcome>(QStringLiteral("Unknown method: %1").arg(method));
    // The login check comes before any method runs, so methods marked false can read user.
    if (!entry->beforeLogin && !d.loggedIn())
        return failed<CallOutcome>(QString::fromUtf8(messages::kLoginRequired));

    switch (entry->method) {
    case M::SetFilter:
        return d.setFilter(args);
    case M::GetAccounts:
        return d.getAccounts();
    case M::ConnectAct:
        return d.connectAct(args);
    case M::GetServerDate:
        // The date as text in yyyy-MM-dd form.
        return value(zq::sql::jet::currentDateTime().toString(QStringLiteral("yyyy-MM-dd")));
    case M::GetServerDateTime:
        return value(zq::sql::jet::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    case M::GetTableNames:
        return d.getTableNames();
    case M::CompactDatabase:
        return d.compactDatabase();
    case M::Login:
        return d.login(args);
    case M::ChangePassword:
        return d.changePassword(args);
    case M::SetPassword:
        return d.setPassword(args);
    case M::Resume:
        return d.resume(args);
    case M::NextBillNo:
        return d.nextBillNo(args);
    case M::CreateAccountSet:
    case M::DeleteAccountSet:
        return d.manageAccountSets(entry->method == M::CreateAccountSet, args);
    case M::WatchBoard:
        return d.watchBoard();
    }
    // Reached only if an enum value has no case above.
    return failed<CallOutcome>(QStringLiteral("Unknown method: %1").arg(method));
}

FetchOutcome Session::fetch(const QString &providerName, const QString &statement, const zq::db::Parameters &params,
                            int rowCount)
{
    Impl &d = *impl_;
    QString error;
    const ProviderDef *provider = d.provider(providerName, &error);
    if (!provider)
        return failed<FetchOutcome>(error);
    // The database is opened before the refusal check, because describe needs its connection to
    // translate the statement.
    Impl::Database *database = d.open(provider->database, &error);
    if (!database)
        return failed<FetchOutcome>(error);
    if (auto refusal = d.refuseStatement(*provider, *database, statement))
        return failed<FetchOutcome>(*refusal);
    FetchOutcome outcome = database->engine->fetch(*provider, statement, params, rowCount);
    // The client sees the session's cursor id, or 0.
    d.registerCursor(provider->database, outcome);
    return outcome;
}

FetchOutcome Session::fetchMore(qint64 cursor, int rowCount)
{
    Impl &d = *impl_;
    auto found = d.cursors.constFind(cursor);
    if (found == d.cursors.constEnd())
        return failed<FetchOutcome>(QStringLiteral("No open query %1").arg(cursor));
    // The reference is copied out before any removal from the map.
    const Impl::CursorRef ref = found.value();
    Impl::Database &database = ref.database == DatabaseKind::Registry ? d.registry : d.account;
    // The engine is gone when releaseMemory or a compaction has closed its database, so the stale
    // id is dropped.
    if (!database.engine) {
        d.cursors.remove(cursor);
        return failed<FetchOutcome>(QStringLiteral("No open query %1").arg(cursor));
    }
    FetchOutcome outcome = database.engine->fetchMore(ref.engineCursor, rowCount);
    // A failed or finished fetch forgets the id and answers cursor 0.
    if (!outcome.ok || outcome.packet.endOfData) {
        d.cursors.remove(cursor);
        outcome.packet.cursor = 0;
    } else {
        outcome.packet.cursor = cursor;
    }
    return outcome;
}

int Session::msUntilHousekeeping() const
{
    int soonest = -1;
    for (const Impl::Database *database : {&impl_->registry, &impl_->account}) {
        if (!database->engine)
            continue;
        const int due = database->engine->msUntilHousekeeping();
        // The soonest due time wins: the registry at 200 ms with the account set not due gives
        // 200. The answer is -1 when nothing is due.
        if (due >= 0)
            soonest = soonest < 0 ? due : std::min(soonest, due);
    }
    return soonest;
}

void Session::releaseMemory()
{
    Impl &d = *impl_;
    // The registry is read at the start (the account sets, the login list) and seldom after: its
    // connection closes while no query of it is open, and opens again when needed.
    bool registryQueries = false;
    for (const Impl::CursorRef &cursor : std::as_const(d.cursors))
        registryQueries = registryQueries || cursor.database == DatabaseKind::Registry;
    // Closed only when no session cursor and no open query remain on the registry engine.
    if (d.registry.connection && !registryQueries && d.registry.engine->openQueryCount() == 0)
        d.closeDatabase(d.registry, DatabaseKind::Registry);
    if (d.account.connection)
        d.account.connection->releaseMemory();
}

void Session::housekeeping()
{
    for (Impl::Database *database : {&impl_->registry, &impl_->account}) {
        if (database->engine)
            database->engine->housekeeping();
    }
}

// An unknown id is ignored. The session id is dropped even when the engine is already gone.
void Session::closeCursor(qint64 cursor)
{
    Impl &d = *impl_;
    auto found = d.cursors.constFind(cursor);
    if (found == d.cursors.constEnd())
        return;
    const Impl::CursorRef ref = found.value();
    d.cursors.remove(cursor);
    Impl::Database &database = ref.database == DatabaseKind::Registry ? d.registry : d.account;
    if (database.engine)
        database.engine->closeCursor(ref.engineCursor);
}

ExecuteOutcome Session::execute(const QString &providerName, const QString &statement, const zq::db::Parameters &params,
                                const QString &wid)
{
    Impl &d = *impl_;
    const auto publish = qScopeGuard([&d] { d.publishChanges(); });
    QString error;
    const ProviderDef *provider = d.provider(providerName, &error);
    if (!provider)
        return failed<ExecuteOutcome>(error);
    Impl::Database *database = d.open(provider->database, &error);
    if (!database)
        return failed<ExecuteOutcome>(error);
    if (auto refusal = d.refuseStatement(*provider, *database, statement))
        return failed<ExecuteOutcome>(*refusal);
    // Without a write id the statement runs directly and nothing is kept.
    if (wid.isEmpty())
        return database->engine->execute(*provider, statement, params);
    ExecuteOutcome outcome;
    const Impl::Kept kept = d.runOnce(*database, wid, [&](zq::db::Connection &) -> Impl::Kept {
        // The engine's execute runs inside runOnce's unit, and its rowsAffected is what gets kept.
        outcome = database->engine->execute(*provider, statement, params);
        if (!outcome.ok)
            return {false, outcome.error, {}, false};
        QCborMap result;
        result.insert(QStringLiteral("rowsAffected"), outcome.rowsAffected);
        return {true, {}, result, false};
    });
    // A failure, whether of the statement, the store or the unit, keeps nothing.
    if (!kept.ok)
        return failed<ExecuteOutcome>(kept.error);
    outcome.ok = true;
    outcome.error.clear();
    // Read back from the kept value, so a first run and a repeat answer the same count.
    outcome.rowsAffected = kept.value.toMap().value(QStringLiteral("rowsAffected")).toInteger();
    return outcome;
}

ApplyOutcome Session::apply(const QString &providerName, const ChangePacket &delta, int maxErrors, const QString &wid)
{
    Impl &d = *impl_;
    const auto publish = qScopeGuard([&d] { d.publishChanges(); });
    QString error;
    const ProviderDef *provider = d.provider(providerName, &error);
    if (!provider)
        return failed<ApplyOutcome>(error);
    // Checked before the file is opened, so a refused apply does not hold the account set.
    if (provider->database == DatabaseKind::Account && !d.loggedIn())
        return failed<ApplyOutcome>(QString::fromUtf8(messages::kLoginRequired));
    Impl::Database *database = d.open(provider->database, &error);
    if (!database)
        return failed<ApplyOutcome>(error);
    if (auto refusal = d.refuseApply(*provider, *database, delta))
        return failed<ApplyOutcome>(*refusal);
    if (wid.isEmpty())
        return database->engine->apply(*provider, delta, maxErrors);
    ApplyOutcome outcome;
    const Impl::Kept kept = d.runOnce(*database, wid, [&](zq::db::Connection &) -> Impl::Kept {
        outcome = database->engine->apply(*provider, delta, maxErrors);
        if (!outcome.ok)
            return {false, outcome.error, {}, false};
        return {true, {}, zq::wire::applyResultToCbor(outcome.result), false};
    });
    if (!kept.ok)
        return failed<ApplyOutcome>(kept.error);
    // The reply is decoded from the kept value in both cases, so a repeat matches the first run.
    std::optional<ApplyResult> result = zq::wire::applyResultFromCbor(kept.value, &error);
    if (!result)
        return failed<ApplyOutcome>(QStringLiteral("the kept outcome of %1 cannot be read: %2").arg(wid, error));
    outcome.ok = true;
    outcome.error.clear();
    outcome.result = std::move(*result);
    return outcome;
}

UnitOutcome Session::unit(const zq::WriteUnit &unit)
{
    Impl &d = *impl_;
    const auto publish = qScopeGuard([&d] { d.publishChanges(); });
    if (!d.loggedIn())
        return failed<UnitOutcome>(QString::fromUtf8(messages::kLoginRequired));
    QString error;
    Impl::Database *database = d.openAccount(&error);
    if (!database)
        return failed<UnitOutcome>(error);
    // Every step writes the account set's file: one transaction holds them all.
    auto resolve = [&](const QString &name, QString *why) -> const ProviderDef * {
        const ProviderDef *provider = d.provider(name, why);
        if (!provider)
            return nullptr;
        if (provider->database != DatabaseKind::Account) {
            *why = QStringLiteral("a write unit writes the account set only: %1").arg(name);
            return nullptr;
        }
        return provider;
    };
    // Every step is resolved and checked before any step runs, so a refusal fails the unit with
    // nothing written.
    for (const zq::UnitStep &step : unit.steps) {
        const ProviderDef *provider = resolve(step.provider, &error);
        if (!provider)
            return failed<UnitOutcome>(error);
        const auto refusal = step.kind == zq::UnitStep::Kind::Apply
            ? d.refuseApply(*provider, *database, step.delta)
            : d.refuseStatement(*provider, *database, step.statement);
        if (refusal)
            return failed<UnitOutcome>(*refusal);
    }
    UnitOutcome outcome;
    // An empty wid runs the steps once without keeping an outcome.
    const Impl::Kept kept = d.runOnce(*database, unit.wid, [&](zq::db::Connection &writer) -> Impl::Kept {
        const units::StepsOutcome steps = units::runSteps(writer, *database->engine, unit, resolve);
        if (!steps.ok)
            return {false, steps.error, {}, false};
        return {true, {}, zq::wire::unitResultToCbor(steps.result), false};
    });
    if (!kept.ok)
        return failed<UnitOutcome>(kept.error);
    std::optional<zq::UnitResult> result = zq::wire::unitResultFromCbor(kept.value, &error);
    if (!result)
        return failed<UnitOutcome>(QStringLiteral("the kept outcome of %1 cannot be read: %2").arg(unit.wid, error));
    outcome.result = std::move(*result);
    // repeated tells the client that the reply came from the store.
    outcome.result.repeated = kept.repeated;
    return outcome;
}

std::shared_ptr<EventQueue> Session::events() const { return impl_->events; }

BlobOutcome Session::fetchBlob(const QString &providerName, const QString &table, const QVariantMap &keys,
                               const QString &field, qint64 offset, qint64 length)
{
    Impl &d = *impl_;
    QString error;
    const ProviderDef *provider = d.provider(providerName, &error);
    if (!provider)
        return failed<BlobOutcome>(error);
    // Before login, only the two registry readers may fetch blobs.
    if (!d.loggedIn() && !(sameName(provider->name, "dspAccounts") || sameName(provider->name, "pAccountTemp")))
        return failed<BlobOutcome>(QString::fromUtf8(messages::kLoginRequired));
    // The file is opened before the uPassword check. Table and field names are compared after one
    // pair of quotes is stripped, so [AppUser] and [uPassword] are caught too.
    Impl::Database *database = d.open(provider->database, &error);
    if (!database)
        return failed<BlobOutcome>(error);
    // The stored password reads as NULL here as everywhere else.
    if (provider->database == DatabaseKind::Account && sameName(bareName(table), "AppUser")
        && sameName(bareName(field), "uPassword"))
        return BlobOutcome{};
    return database->engine->fetchBlob(*provider, table, keys, field, offset, length);
}

}  // namespace zq::module
