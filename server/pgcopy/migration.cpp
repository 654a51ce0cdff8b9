/*
 * Moves a data folder's database files into PostgreSQL in three passes. The first plans one target
 * database per source: the registry, an optional template, and each account set the registry
 * lists. It then checks every target that already exists before anything is written. The second
 * pass creates the missing targets. The third copies and verifies each one in plan order. Each
 * Planned entry's `made` flag records which databases this run created, and dropMade drops exactly
 * those after any later failure. Progress text goes through say, which does nothing when no
 * callback was given.
 */
#include "server/pgcopy/migration.h"

#include "schema/schema.h"
#include "server/db/connection.h"
#include "server/pgsql/pg_connection.h"

#include <QFileInfo>

namespace zq::pgcopy {

namespace {

// Pairs one source file with the PostgreSQL database it is copied into.
struct Planned {
    QString source;
    QString database;
    bool made = false;  // this migration created it
};

void say(const std::function<void(const QString &)> &progress, const QString &text)
{
    if (progress)
        progress(text);
}

}  // namespace

// For example, registry "zq" gives "zq_template".
QString templateDatabase(const QString &registry) { return registry + QLatin1String("_template"); }

// For example, registry "zq" and account "A01" give "zq_a01".
QString accountDatabase(const QString &registry, const QString &accountNo)
{
    return registry + QLatin1Char('_') + accountNo.toLower();
}

MigrationResult migrateDataFolder(const QString &dataDir, const QString &conninfo,
                                  const std::function<void(const QString &)> &progress)
{
    MigrationResult result;
    // This is refused before any file or server is touched.
    if (zq::pg::hasPassword(conninfo)) {
        result.error = QStringLiteral("the connection string carries a password: put it in ~/.pgpass (or PGPASSFILE, "
                                      "or PGPASSWORD) instead, so it is never shown on a command line or in a log");
        return result;
    }
    const QString registry = zq::pg::databaseOf(conninfo);
    if (registry.isEmpty()) {
        result.error = QStringLiteral("the connection string names no database (postgresql://host/DATABASE): the "
                                      "registry goes there and the account sets beside it");
        return result;
    }

    // The account sets the registry lists, and the files they are in.
    QString error;
    // The registry always comes first in the plan, so it is created and copied before the template
    // and the account sets.
    QVector<Planned> planned{{zq::schema::registryPath(dataDir), registry}};
    {
        // The braces close the registry connection before any target is touched.
        auto source = zq::db::Connection::open(zq::schema::registryPath(dataDir), zq::db::OpenOptions{}, &error);
        if (!source) {
            result.error = QStringLiteral("cannot open the registry of %1: %2").arg(dataDir, error);
            return result;
        }
        const auto accounts = source->run(QStringLiteral("SELECT AccountNo FROM Act_ZQSys ORDER BY AccountNo"));
        if (!accounts.ok) {
            result.error = QStringLiteral("cannot read the account sets: %1").arg(accounts.error);
            return result;
        }
        // The template is optional and is planned only when its file exists.
        if (QFileInfo::exists(zq::schema::templatePath(dataDir)))
            planned.append({zq::schema::templatePath(dataDir), templateDatabase(registry)});
        for (const auto &row : accounts.rows) {
            const QString no = row.value(0).toString();
            // An invalid or missing account set stops the whole plan rather than being skipped, so
            // no listed set is silently left behind.
            if (!zq::schema::isValidAccountNo(no)) {
                result.error =
                    QStringLiteral("the registry lists the account set \"%1\", which names no folder").arg(no);
                return result;
            }
            const QString path = zq::schema::accountDatabasePath(dataDir, no);
            if (!QFileInfo::exists(path)) {
                result.error = QStringLiteral("the registry lists the account set %1, but %2 is missing").arg(no, path);
                return result;
            }
            planned.append({path, accountDatabase(registry, no)});
        }
    }

    // Every target missing or empty, or nothing is written.
    const QString maintenance = zq::pg::withDatabase(conninfo, QStringLiteral("postgres"), &error);
    // The maintenance database "postgres" is used because CREATE and DROP DATABASE cannot run
    // inside the database being made or dropped. withDatabase returns an empty string on failure,
    // with the reason in `error`.
    auto admin = maintenance.isEmpty() ? nullptr : zq::pg::PgConnection::open(maintenance, &error);
    if (!admin) {
        result.error = QStringLiteral("cannot reach the PostgreSQL server: %1").arg(error);
        return result;
    }
    // Nothing is written in this pass. Missing databases are skipped to be made later. An existing
    // one must pass checkTarget (UTF-8, C collation, no tables), or the run stops before any
    // database is created.
    for (Planned &p : planned) {
        const auto exists = admin->exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"), {p.database});
        if (!exists.ok) {
            result.error = exists.error;
            return result;
        }
        if (exists.rows.isEmpty())
            continue;
        auto target = zq::pg::PgConnection::open(zq::pg::withDatabase(conninfo, p.database, &error), &error);
        if (!target || !checkTarget(*target, &error)) {
            result.error = QStringLiteral("database %1: %2; nothing was migrated").arg(p.database, error);
            return result;
        }
    }

    // Drops only the databases this run created, ending their other sessions with FORCE. Errors
    // from the drops are ignored.
    const auto dropMade = [&] {
        for (const Planned &p : planned) {
            if (p.made)
                admin->exec(
                    QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(zq::pg::quotedName(p.database)));
        }
    };
    // Existence is checked again here. If that query fails, the run falls through to CREATE, whose
    // own error then stops the run.
    for (Planned &p : planned) {
        const auto exists = admin->exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"), {p.database});
        if (exists.ok && !exists.rows.isEmpty())
            continue;
        // template0 with UTF8 and C collation gives exactly what checkTarget requires of a
        // database that already exists.
        const auto made = admin->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                                     "LC_COLLATE 'C' LC_CTYPE 'C'")
                                          .arg(zq::pg::quotedName(p.database)));
        if (!made.ok) {
            result.error = QStringLiteral("cannot create database %1: %2").arg(p.database, made.error);
            dropMade();
            return result;
        }
        p.made = true;
    }

    // done is appended even on failure, so the caller can see which database's copy or check
    // failed.
    for (const Planned &p : planned) {
        MigratedDatabase done;
        done.source = p.source;
        done.database = p.database;
        say(progress, QStringLiteral("%1 -> %2").arg(p.source, p.database));
        auto source = zq::db::Connection::open(p.source, zq::db::OpenOptions{}, &error);
        auto target =
            source ? zq::pg::PgConnection::open(zq::pg::withDatabase(conninfo, p.database, &error), &error) : nullptr;
        if (!source || !target) {
            result.error = QStringLiteral("%1: %2").arg(p.database, error);
            dropMade();
            return result;
        }
        CopyOptions options;
        // Progress is reported after each piece of up to 5000 rows.
        options.rowsPerRead = 5000;
        options.progress = [&](const QString &table, qint64 rows) {
            say(progress, QStringLiteral("  %1: %2 rows").arg(table).arg(rows));
        };
        done.copy = copyDatabase(*source, *target, options);
        // The check runs only after a successful copy; otherwise done.check stays as
        // default-constructed.
        if (done.copy.ok)
            done.check = checkCopy(*source, *target);
        result.databases.append(done);
        if (!done.copy.ok || !done.check.ok) {
            result.error = QStringLiteral("%1: %2").arg(p.database, done.copy.ok ? done.check.error : done.copy.error);
            dropMade();
            return result;
        }
    }
    result.ok = true;
    return result;
}

}  // namespace zq::pgcopy
