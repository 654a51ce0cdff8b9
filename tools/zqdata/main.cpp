// zqdata: prepares and describes data folders.
//   zqdata create DIR --account NO --name NAME [--demo]
//   zqdata info DIR
//   zqdata import-dishes FILE.csv --account NO [--host H[:PORT]] [--user CODE] [--fingerprint F] [--plain]
//                        [--dry-run] [--skip-refused]
//   zqdata migrate DIR --to postgresql://[user@]host[:port]/DATABASE
#include "schema/schema.h"
#include "tools/zqdata/import_dishes.h"
#include "tools/zqdata/migrate.h"

#include <QProcessEnvironment>

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Prints every subcommand's usage and returns 2. It is used both for a missing or unknown command
// and by create and info for bad arguments.
int usage(QTextStream &err)
{
    err << "usage: zqdata create DIR --account NO --name NAME [--demo]\n"
           "       zqdata info DIR\n"
           "       zqdata import-dishes FILE.csv --account NO [--host H[:PORT]] [--user CODE] [--fingerprint F]\n"
           "                            [--plain] [--dry-run] [--skip-refused]   (the password from ZQ_PASSWORD)\n"
           "       zqdata migrate DIR --to postgresql://[user@]host[:port]/DATABASE\n"
           "                            (the password from ~/.pgpass, PGPASSFILE or PGPASSWORD)\n";
    return 2;
}

// Creates a data folder holding one account set. With --demo, the demo SQL is then run against
// that account set's database.
int create(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString dir, account, name;
    bool demo = false;
    // --account and --name each take the next word. The first bare word is the directory, and
    // anything else, including a second bare word, gives usage.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--demo")) {
            demo = true;
        } else if ((arg == QLatin1String("--account") || arg == QLatin1String("--name")) && i + 1 < args.size()) {
            (arg == QLatin1String("--account") ? account : name) = args.at(++i);
        } else if (!arg.startsWith(QLatin1String("--")) && dir.isEmpty()) {
            dir = arg;
        } else {
            return usage(err);
        }
    }
    // The directory, account and name are all required before anything is created.
    if (dir.isEmpty() || account.isEmpty() || name.isEmpty())
        return usage(err);

    QString error;
    // The creation error text, when there is one, comes back through the out-parameter and is
    // printed as is.
    if (!zq::schema::createDataFolder(dir, account, name, &error)) {
        err << "zqdata: " << error << "\n";
        return 1;
    }
    out << "created data folder " << dir << " with account set " << account << " (" << name << ")\n";
    // Without --demo the command ends here with success.
    if (!demo)
        return 0;
    // The demo script runs against the account set's database file inside the new folder; the
    // report counts the statements run and the ones that failed.
    const auto report =
        zq::schema::runJetScript(zq::schema::accountDatabasePath(dir, account), zq::schema::demoDataSql());
    out << "demo data: " << report.statements << " statements, " << report.failed << " failed\n";
    // Stdout is flushed before the error texts go to stderr, so the summary comes before them when
    // both streams share a terminal.
    out.flush();
    for (const QString &message : report.errors)
        err << message << "\n";
    // A single failed demo statement makes the status 1, although the folder itself has already
    // been created.
    return report.failed == 0 ? 0 : 1;
}

int info(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // info takes exactly one argument, the folder to describe.
    if (args.size() != 1)
        return usage(err);
    QString report, error;
    if (!zq::schema::describeDataFolder(args.first(), &report, &error)) {
        err << "zqdata: " << error << "\n";
        return 1;
    }
    out << report << "\n";
    return 0;
}

}  // namespace

// Dispatches on the first argument. takeFirst removes the command word, so each handler sees only
// its own arguments.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    // With no arguments at all, the general usage is printed with status 2.
    if (args.isEmpty())
        return usage(err);
    const QString command = args.takeFirst();
    if (command == QLatin1String("create"))
        return create(args, out, err);
    if (command == QLatin1String("info"))
        return info(args, out, err);
    if (command == QLatin1String("migrate"))
        return zq::zqdata::migrate(args, out, err);
    // Only import-dishes is given the process environment, for ZQ_PASSWORD and the known-servers
    // file.
    if (command == QLatin1String("import-dishes"))
        return zq::zqdata::importDishes(args, QProcessEnvironment::systemEnvironment(), out, err);
    // An unknown command word gets the general usage with status 2.
    return usage(err);
}
