/*
 * Builds and inspects data folders from SQL scripts compiled into the program: createDataFolder
 * makes the registry and the template with createDatabase, then adds the first account set through
 * createAccountSet. createAccountSet needs both to exist already; it copies the template into the
 * set's folder with copyDatabase and then inserts the registry row. copyDatabase writes a VACUUM
 * INTO snapshot into a private temporary file beside the target, syncs it and hard-links it into
 * place, so a failed copy leaves no target behind. runJetScript feeds splitJetScript's statements
 * to the translator inside one transaction, and describeDataFolder reads the registry and each
 * set's table counts into a report for people.
 */
#include "schema/schema.h"

#include "common/codes.h"
#include "server/db/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zq::schema {

namespace embedded {
// Each script comes with its byte count, so fromEmbedded reads exactly that many bytes as UTF-8
// and does not look for a terminator.
extern const unsigned char registrySqlText[];
extern const std::size_t registrySqlText_size;
extern const unsigned char accountSqlText[];
extern const std::size_t accountSqlText_size;
extern const unsigned char templateDataSqlText[];
extern const std::size_t templateDataSqlText_size;
extern const unsigned char demoDataSqlText[];
extern const std::size_t demoDataSqlText_size;
}  // namespace embedded

namespace {

QString fromEmbedded(const unsigned char *bytes, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(size));
}

// Every function here accepts a null `error` and still returns its success flag.
void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// Reads errno, so it has to run right after the failing call. copyDatabase saves the link error
// before calling unlink for this reason.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Every new account set gets this company code; no statement reads it, it only has to be
// a fixed identifier in the GUID form.
constexpr char kCompanyCode[] = "6F1D2A37-94C0-4E5B-8B2E-0C7A5D3F9E14";

// The main tables whose row counts tell whether an account set holds what it should.
const char *const kReportedTables[] = {
    "AppUser", "CompanyInfo", "Pub_Project", "CY_House", "CY_HouseTable", "Pub_ItemType",
    "HP",      "VIP",         "CY_KDZB",     "CY_KD",    "CY_YD",
};

// Creates an empty file readable by its owner alone; fails when the name is taken.
bool createPrivateFile(const QString &path, QString *error)
{
    const QByteArray encoded = QFile::encodeName(path);
    // O_CREAT with O_EXCL fails with EEXIST whenever the name is taken, symlinks included, so two
    // callers can never both believe they made the file.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        setError(error,
                 errno == EEXIST ? QStringLiteral("%1 already exists").arg(path)
                                 : QStringLiteral("cannot create %1: %2").arg(path, systemError()));
        return false;
    }
    ::close(fd);
    return true;
}

// Callers pass O_RDONLY for a file and add O_DIRECTORY for a folder, whose fsync makes a new
// directory entry durable. A failed open or fsync gives false.
bool syncPath(const QString &path, int flags)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Covers the main file and its -wal, -shm and -journal companions; a file that is not there simply
// fails to remove, and that is ignored.
void removeDatabaseFiles(const QString &path)
{
    for (const QString &file : zq::db::databaseFiles(path))
        QFile::remove(file);
}

std::unique_ptr<zq::db::Connection> openExisting(const QString &path, QString *error)
{
    // Checking first gives a plain "does not exist" message naming the path, and it also turns
    // away a directory given as the path.
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("%1 does not exist").arg(path));
        return {};
    }
    zq::db::OpenOptions options;
    return zq::db::Connection::open(path, options, error);
}

}  // namespace

// VACUUM INTO reads one snapshot through the engine (so a live -wal beside the source is part
// of the copy, not left behind), into a private temporary file that is synced and then linked
// into place, so the target never exists half written.
bool copyDatabase(const QString &source, const QString &target, QString *error)
{
    auto connection = openExisting(source, error);
    if (!connection)
        return false;

    const QString folder = QFileInfo(target).absolutePath();
    // Same folder as the target, because link() cannot cross file systems. Example: target
    // /d/A1/ZqData.db gives /d/A1/.ZqData.db.new- followed by 16 zero-padded hex digits of a
    // random 64-bit number.
    const QString temporary = QStringLiteral("%1/.%2.new-%3")
                                  .arg(folder, QFileInfo(target).fileName())
                                  .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    // VACUUM INTO accepts an empty existing file, so the copy lands in this owner-only file, and a
    // name collision stops here instead of overwriting.
    if (!createPrivateFile(temporary, error))
        return false;

    QString message;
    bool copied = connection->vacuumInto(temporary, &message);
    if (!copied)
        setError(error, QStringLiteral("cannot copy %1: %2").arg(source, message));
    // Closes the source before the temporary file is opened on its own.
    connection.reset();
    // VACUUM INTO writes a rollback-journal file. Opening it once switches it to WAL (closing
    // the only connection then removes the -wal again), so the first sessions on the new
    // account set do not collide switching it themselves.
    if (copied) {
        copied = openExisting(temporary, error) != nullptr;
        if (!copied)
            setError(error, QStringLiteral("cannot switch %1 to WAL").arg(temporary));
    }
    // When the copy failed, the reason is already in `error`; only a failed sync still needs a
    // message. Either way the temporary file and its companions are removed.
    if (!copied || !syncPath(temporary, O_RDONLY)) {
        if (copied)
            setError(error, QStringLiteral("cannot sync %1: %2").arg(temporary, systemError()));
        removeDatabaseFiles(temporary);
        return false;
    }

    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    // Unlike rename, link fails when the target exists, so an existing database is never replaced.
    // The temporary name is unlinked whether or not the link worked.
    const bool linked = ::link(from.constData(), to.constData()) == 0;
    const QString linkError = linked ? QString() : systemError();
    ::unlink(from.constData());
    if (!linked) {
        setError(error, QStringLiteral("cannot create %1: %2").arg(target, linkError));
        return false;
    }
    // The file is already complete under its new name, so a failed folder sync does not fail the
    // copy.
    syncPath(folder, O_RDONLY | O_DIRECTORY);
    return true;
}

QString accountSetCompanyCode() { return QString::fromLatin1(kCompanyCode); }

namespace {

bool checkAccountArguments(const QString &accountNo, const QString &accountName, QString *error)
{
    if (!isValidAccountNo(accountNo)) {
        setError(error,
                 QStringLiteral("the account-set code must be 1 to 50 letters or digits: \"%1\"").arg(accountNo));
        return false;
    }
    // A name of blanks only, such as "  ", fails just as an empty name does.
    if (accountName.trimmed().isEmpty()) {
        setError(error, QStringLiteral("the account-set name must not be empty"));
        return false;
    }
    return true;
}

}  // namespace

QString registrySql() { return fromEmbedded(embedded::registrySqlText, embedded::registrySqlText_size); }
QString accountSql() { return fromEmbedded(embedded::accountSqlText, embedded::accountSqlText_size); }
QString templateDataSql() { return fromEmbedded(embedded::templateDataSqlText, embedded::templateDataSqlText_size); }
QString demoDataSql() { return fromEmbedded(embedded::demoDataSqlText, embedded::demoDataSqlText_size); }

QString registryPath(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("ZqSys.db")); }
QString templatePath(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("ZqData.db")); }
// Example: dataDir "/data" and account "A1" give "/data/A1/ZqData.db". The template uses the same
// file name one level up.
QString accountDatabasePath(const QString &dataDir, const QString &accountNo)
{
    return QDir(QDir(dataDir).filePath(accountNo)).filePath(QStringLiteral("ZqData.db"));
}

// Delegates to the shared rule, so the codes accepted here and elsewhere match.
bool isValidAccountNo(const QString &accountNo) { return zq::isValidAccountNo(accountNo); }

bool createDatabase(const QString &path, const QStringList &scripts, QString *error)
{
    // Creating the file first makes an existing path fail here, before any script runs.
    if (!createPrivateFile(path, error))
        return false;
    bool ok = false;
    {
        zq::db::OpenOptions options;
        auto connection = zq::db::Connection::open(path, options, error);
        if (connection) {
            zq::db::Transaction transaction(*connection);
            ok = transaction.active();
            if (!ok)
                setError(error, transaction.error());
            // All scripts share one transaction: the first failing script stops the loop and
            // nothing is committed.
            for (const QString &script : scripts) {
                if (!ok)
                    break;
                QString message;
                ok = connection->execScript(script, &message);
                if (!ok)
                    setError(error, QStringLiteral("%1: %2").arg(path, message));
            }
            if (ok) {
                ok = transaction.commit();
                if (!ok)
                    setError(error, transaction.error());
            }
        }
        // Closing the last connection checkpoints the WAL and removes it.
    }
    // Removes the empty file made above as well, so a failed creation leaves no file at the path.
    if (!ok)
        removeDatabaseFiles(path);
    return ok;
}

bool createAccountSet(const QString &dataDir, const QString &accountNo, const QString &accountName, QString *error)
{
    if (!checkAccountArguments(accountNo, accountName, error))
        return false;
    auto registry = openExisting(registryPath(dataDir), error);
    if (!registry)
        return false;
    const zq::db::Dialect &dialect = registry->dialect();
    {
        // Checks for a duplicate before touching the disk. An empty result counts as a failure,
        // even though the message may then be empty.
        const zq::db::NativeResult lookup = registry->run(
            QStringLiteral("SELECT count(*) FROM Act_ZQSys WHERE AccountNo = %1").arg(dialect.placeholder(1)),
            {accountNo});
        if (!lookup.ok || lookup.rows.isEmpty()) {
            setError(error, lookup.error);
            return false;
        }
        if (lookup.rows.first().value(0).toLongLong() > 0) {
            setError(error, QStringLiteral("account set %1 is already registered").arg(accountNo));
            return false;
        }
    }

    const QString folder = QDir(dataDir).filePath(accountNo);
    // Remembered so that cleanup removes only a folder this call created, never one that was
    // already there.
    const bool folderExisted = QFileInfo(folder).isDir();
    if (!folderExisted && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("cannot create the folder %1").arg(folder));
        return false;
    }
    // An existing database in the set's folder is kept, never replaced by the template.
    const QString database = accountDatabasePath(dataDir, accountNo);
    // `copied` also records whether the database is this call's own, which the cleanup after a
    // failed insert relies on.
    const bool copied = !QFileInfo::exists(database);
    if (copied && !copyDatabase(templatePath(dataDir), database, error)) {
        if (!folderExisted)
            QDir(folder).removeRecursively();
        return false;
    }

    const zq::db::NativeResult insert = registry->run(
        QStringLiteral("INSERT INTO Act_ZQSys (CompanyCode, AccountNo, AccountName, CompanyName)"
                       " VALUES (%1, %2, %3, %4)")
            .arg(dialect.placeholder(1), dialect.placeholder(2), dialect.placeholder(3), dialect.placeholder(4)),
        {QString::fromLatin1(kCompanyCode), accountNo, accountName, QString()});
    if (!insert.ok) {
        setError(error, insert.error);
        if (copied)
            removeDatabaseFiles(database);
        if (!folderExisted)
            QDir(folder).removeRecursively();
        return false;
    }
    return true;
}

// Order matters: both existence checks come before anything is created, so a refused call touches
// nothing.
bool createDataFolder(const QString &dataDir, const QString &accountNo, const QString &accountName, QString *error)
{
    const QString registry = registryPath(dataDir);
    if (QFileInfo::exists(registry)) {
        setError(error, QStringLiteral("%1 already exists").arg(registry));
        return false;
    }
    if (!checkAccountArguments(accountNo, accountName, error))
        return false;
    const QString templateFile = templatePath(dataDir);
    if (QFileInfo::exists(templateFile)) {
        setError(error, QStringLiteral("%1 already exists").arg(templateFile));
        return false;
    }
    if (!QDir().mkpath(dataDir)) {
        setError(error, QStringLiteral("cannot create the folder %1").arg(dataDir));
        return false;
    }
    // On failure createDatabase has already removed the registry's files.
    if (!createDatabase(registry, {registrySql()}, error))
        return false;
    // If the template or the first account set fails, both top-level databases are removed.
    // createAccountSet cleans up its own folder.
    if (!createDatabase(templateFile, {accountSql(), templateDataSql()}, error)
        || !createAccountSet(dataDir, accountNo, accountName, error)) {
        removeDatabaseFiles(templateFile);
        removeDatabaseFiles(registry);
        return false;
    }
    return true;
}

// Example: "INSERT INTO T\n  VALUES (1);\n-- x\nSELECT 2" gives "INSERT INTO T\nVALUES (1)" and
// "SELECT 2". Lines are trimmed, and only a ";" at the end of a line splits a statement.
QStringList splitJetScript(const QString &script)
{
    QStringList statements;
    QStringList pending;
    const auto lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        // Only whole lines that start with "--" after trimming are skipped; a "--" after code
        // stays in the statement.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--")))
            continue;
        if (trimmed.endsWith(QLatin1Char(';'))) {
            pending.append(trimmed.chopped(1));
            const QString statement = pending.join(QLatin1Char('\n')).trimmed();
            // A line holding only ";" with nothing pending produces no empty statement.
            if (!statement.isEmpty())
                statements.append(statement);
            pending.clear();
        } else {
            pending.append(trimmed);
        }
    }
    const QString rest = pending.join(QLatin1Char('\n')).trimmed();
    if (!rest.isEmpty())
        statements.append(rest);
    return statements;
}

ScriptReport runJetScript(const QString &databasePath, const QString &script)
{
    ScriptReport report;
    const QStringList statements = splitJetScript(script);
    report.statements = int(statements.size());

    QString error;
    auto connection = openExisting(databasePath, &error);
    if (!connection) {
        // At least one failure is reported, so an unreadable database never looks like success
        // even when the script is empty.
        report.failed = qMax(1, report.statements);
        report.errors.append(error);
        return report;
    }
    // One transaction for speed; a failing statement undoes only itself.
    zq::db::Transaction transaction(*connection);
    // If BEGIN failed, the statements still run, each committing on its own, and the counts stand.
    for (const QString &statement : statements) {
        const zq::db::QueryResult result = zq::db::runJet(*connection, statement);
        if (!result.ok) {
            ++report.failed;
            report.errors.append(QStringLiteral("%1\n  -> %2").arg(statement, result.error));
        }
    }
    // A failed commit keeps none of the statements, so every one is counted as failed.
    if (transaction.active() && !transaction.commit()) {
        report.failed = report.statements;
        report.errors.append(transaction.error());
    }
    return report;
}

// Only an unreadable registry gives false. A missing or broken account database, or a table that
// cannot be counted, shows up in the report as text or as "?".
bool describeDataFolder(const QString &dataDir, QString *report, QString *error)
{
    auto registry = openExisting(registryPath(dataDir), error);
    if (!registry)
        return false;
    const zq::db::NativeResult rows = registry->run(QStringLiteral("SELECT AccountNo, AccountName FROM Act_ZQSys"));
    if (!rows.ok) {
        setError(error, rows.error);
        return false;
    }

    QStringList lines;
    lines << QStringLiteral("data folder: %1").arg(QDir(dataDir).absolutePath());
    lines << QStringLiteral("registry: %1").arg(registryPath(dataDir));
    lines << QStringLiteral("template: %1%2")
                 .arg(templatePath(dataDir),
                      QFileInfo::exists(templatePath(dataDir)) ? QString() : QStringLiteral(" (missing)"));
    QStringList sets;
    int count = 0;
    for (const auto &row : rows.rows) {
        ++count;
        const QString accountNo = row.value(0).toString();
        const QString accountName = row.value(1).toString();
        // A code that is not a valid folder name is never turned into a path.
        if (!isValidAccountNo(accountNo)) {
            sets << QStringLiteral("  %1  %2  (not a valid folder name)").arg(accountNo, accountName);
            continue;
        }
        const QString database = accountDatabasePath(dataDir, accountNo);
        sets << QStringLiteral("  %1  %2  %3").arg(accountNo, accountName, database);
        QString openError;
        // Checking isFile first leaves `openError` empty for a missing file, and that is reported
        // as "missing".
        auto account = QFileInfo(database).isFile() ? openExisting(database, &openError) : nullptr;
        if (!account) {
            sets << QStringLiteral("    (no database: %1)")
                        .arg(openError.isEmpty() ? QStringLiteral("missing") : openError);
            continue;
        }
        QStringList counts;
        for (const char *table : kReportedTables) {
            const zq::db::NativeResult counter = account->run(
                QStringLiteral("SELECT count(*) FROM %1").arg(account->dialect().quoted(QLatin1String(table))));
            const bool counted = counter.ok && !counter.rows.isEmpty();
            counts << QStringLiteral("%1 %2").arg(QLatin1String(table),
                                                  counted ? QString::number(counter.rows.first().value(0).toLongLong())
                                                          : QStringLiteral("?"));
        }
        sets << QStringLiteral("    ") + counts.join(QStringLiteral(", "));
    }
    lines << QStringLiteral("account sets: %1").arg(count);
    lines << sets;
    // `report` may be null; the data folder is then only checked.
    if (report)
        *report = lines.join(QLatin1Char('\n'));
    return true;
}

}  // namespace zq::schema
