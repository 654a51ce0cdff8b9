/*
 * Copies a data folder into PostgreSQL for the zqdata migrate command. The arguments are checked
 * and the folder's lock is taken before any reading. migrateDataFolder does the copy, and each
 * line of progress is printed and flushed as it arrives. A per-database summary follows, and the
 * status comes from the overall result.
 */
#include "tools/zqdata/migrate.h"

#include "server/pgcopy/migration.h"
#include "server/window/single_copy.h"

#include <QFileInfo>
#include <QTextStream>

namespace zq::zqdata {

int migrate(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString dir, to;
    bool understood = true;
    // Parsing stops at the first word it does not understand. A second bare word or a stray option
    // sets understood to false.
    for (int i = 0; i < args.size() && understood; ++i) {
        if (args[i] == QLatin1String("--to") && i + 1 < args.size())
            to = args[++i];
        else if (!args[i].startsWith(QLatin1String("--")) && dir.isEmpty())
            dir = args[i];
        else
            understood = false;
    }
    // A bad command line returns 2, as the general zqdata usage does, while the failures further
    // on return 1.
    if (!understood || dir.isEmpty() || to.isEmpty()) {
        err << "usage: zqdata migrate DIR --to postgresql://[user@]host[:port]/DATABASE\n"
               "       (the password from ~/.pgpass, PGPASSFILE or PGPASSWORD)\n";
        return 2;
    }
    // The path must be an existing directory; what it contains is left to the migration to judge.
    if (!QFileInfo(dir).isDir()) {
        err << "zqdata: " << dir << " is no data folder\n";
        return 1;
    }
    // No server may write the folder while it is read.
    zq::serverapp::RunningCopy holder;
    QString error;
    // When acquire fails, holder describes the server holding the lock. A positive pid tells the
    // user which process to stop. The lock object stays in scope until the function returns.
    const auto lock = zq::serverapp::DataFolderLock::acquire(dir, &holder, &error);
    if (!lock) {
        err << "zqdata: " << error << "\n";
        if (holder.pid > 0)
            err << "zqdata: stop that server before migrating its data folder\n";
        return 1;
    }
    const auto result = zq::pgcopy::migrateDataFolder(dir, to, [&](const QString &line) {
        out << line << "\n";
        out.flush();
    });
    // The summaries are printed even when the migration failed, so the databases already copied
    // still appear before the error.
    for (const auto &db : result.databases) {
        qint64 rows = 0;
        // The row total is the sum over the database's copied tables.
        for (const auto &table : db.copy.tables)
            rows += table.rows;
        out << db.database << ": " << db.copy.tables.size() << " tables, " << rows << " rows";
        // The match note appears only when the database's check passed.
        if (db.check.ok)
            out << "; row counts and money sums of every table match";
        out << "\n";
        for (const QString &note : db.copy.notes)
            out << "  note: " << note << "\n";
    }
    out.flush();
    if (!result.ok) {
        err << "zqdata: " << result.error << "\n";
        return 1;
    }
    out << "migrated " << dir << " into " << result.databases.size() << " databases\n";
    return 0;
}

}  // namespace zq::zqdata
