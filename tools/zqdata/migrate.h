#pragma once
// zqdata migrate DIR --to postgresql://[user@]host[:port]/DATABASE
// Moves a data folder into PostgreSQL (server/pgcopy/migration.h): the registry into DATABASE, the
// template and each account set beside it, each checked. The folder's server must be stopped: the
// migration holds the folder's lock while it reads. The password comes from ~/.pgpass, PGPASSFILE
// or PGPASSWORD, never from the command line.
#include <QStringList>

class QTextStream;

namespace zq::zqdata {

int migrate(const QStringList &args, QTextStream &out, QTextStream &err);

}  // namespace zq::zqdata
