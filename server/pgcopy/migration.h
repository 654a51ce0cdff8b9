#pragma once
// A whole data folder moved into a PostgreSQL cluster: the registry, the template and every
// account set the registry lists, each into a database of its own, each copy checked (row counts
// and money sums per table). The databases:
//   the registry       the database the connection string names, e.g. "zq"
//   the template       <that name>_template
//   account set NO     <that name>_<no in lower case>, e.g. "zq_001"
// Every one of them must be missing (it is made, UTF-8 with C collation) or empty; one that holds
// anything refuses the whole migration before anything is written. A migration that fails drops
// the databases it made, so it can be run again; the data folder is only read.
// The connection string must not carry a password: libpq takes it from ~/.pgpass, PGPASSFILE or
// PGPASSWORD, so it never stands on a command line or in a log.
#include "server/pgcopy/pg_copy.h"

#include <QString>
#include <QVector>
#include <functional>

namespace zq::pgcopy {

struct MigratedDatabase {
    QString source;    // the SQLite file
    QString database;  // the PostgreSQL database
    CopyResult copy;
    CheckResult check;
};

struct MigrationResult {
    bool ok = false;
    QString error;
    QVector<MigratedDatabase> databases;
};

// The databases of a migration to the database `registry`: template and account set names.
QString templateDatabase(const QString &registry);
QString accountDatabase(const QString &registry, const QString &accountNo);

MigrationResult migrateDataFolder(const QString &dataDir, const QString &conninfo,
                                  const std::function<void(const QString &)> &progress = {});

}  // namespace zq::pgcopy
