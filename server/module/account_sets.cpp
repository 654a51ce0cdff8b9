/*
 * Creates and deletes account sets. Each set is a folder holding a database copied from the
 * template, plus a row in the registry table Act_ZQSys. Both operations hold the registry's write
 * lock for their whole run, and both look the code up without regard to case. Creation makes the
 * folder, copies the database, then inserts the row, undoing the folder if a later step fails.
 * Deletion blocks new bindings, moves the folder aside, deletes the row, and only then removes the
 * folder, moving it back if the row is not deleted. Expected refusals are answered as a "result"
 * code, and engine or filesystem errors as a failed outcome.
 */
#include "server/module/account_sets.h"

#include "schema/schema.h"
#include "server/db/connection.h"
#include "server/log/log.h"
#include "server/module/logging.h"
#include "server/module/state_impl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace zq::module::account_sets {

namespace {

// The longest name the registry's columns hold.
constexpr int kMaxTextLength = 50;

CallOutcome answer(const char *result)
{
    CallOutcome outcome;
    QVariantMap map;
    map.insert(QStringLiteral("result"), QLatin1String(result));
    outcome.value = map;
    return outcome;
}

CallOutcome failure(const QString &message)
{
    CallOutcome outcome;
    outcome.ok = false;
    outcome.error = message;
    return outcome;
}

// Syncing the directory makes a folder just created, renamed or removed durable. Errors are
// ignored.
void syncFolder(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool renamePath(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The registry's spelling of a code (codes compare without regard to case); empty when none.
std::optional<QString> registeredCode(zq::db::Connection &registry, const QString &accountNo, QString *error)
{
    const zq::db::Dialect &dialect = registry.dialect();
    // A NOCASE match lets "a01" find a registered "A01" and returns the registered spelling.
    // nullopt means the query failed, and an empty string means no such code.
    const zq::db::NativeResult found = registry.run(
        QStringLiteral("SELECT AccountNo FROM Act_ZQSys WHERE %1")
            .arg(dialect.textEquals(QStringLiteral("AccountNo"), dialect.placeholder(1), Qt::CaseInsensitive)),
        {accountNo});
    if (!found.ok) {
        *error = found.error;
        return std::nullopt;
    }
    return found.rows.isEmpty() ? QString() : found.rows.first().value(0).toString();
}

}  // namespace

CallOutcome create(ServerState::Impl &shared, zq::db::Connection &registry, const QVariantList &args,
                   const QString &byUser)
{
    // Arguments are code, name and company. The names are trimmed and then length-checked against
    // the registry's 50 characters, while the code is validated as given.
    const QString accountNo = args.value(0).toString();
    const QString accountName = args.value(1).toString().trimmed();
    const QString companyName = args.value(2).toString().trimmed();
    if (!zq::schema::isValidAccountNo(accountNo))
        return answer("invalidCode");
    if (accountName.isEmpty())
        return answer("emptyName");
    if (accountName.size() > kMaxTextLength || companyName.size() > kMaxTextLength)
        return answer("tooLong");

    const QString dataDir = shared.settings.dataDir;
    // The registry's write lock serializes creation and deletion until the Guard goes out of scope
    // at return.
    std::shared_ptr<FairLock> lock = shared.writeLock(zq::schema::registryPath(dataDir));
    FairLock::Guard turn(*lock);

    QString error;
    const std::optional<QString> registered = registeredCode(registry, accountNo, &error);
    if (!registered)
        return failure(error);
    if (!registered->isEmpty())
        return answer("codeInUse");

    // mkdir, not mkpath: it fails when anything of that name is there, at the moment it runs.
    const QString folder = QDir(dataDir).filePath(accountNo);
    // The link check is needed because a dangling symbolic link reports that it does not exist.
    if (QFileInfo(folder).exists() || QFileInfo(folder).isSymLink())
        return answer("folderExists");
    // If the folder appeared between the check and mkdir, the answer is still folderExists rather
    // than an error.
    if (!QDir(dataDir).mkdir(accountNo))
        return QFileInfo(folder).exists() ? answer("folderExists")
                                          : failure(QStringLiteral("cannot create the folder %1").arg(folder));
    // Removes the folder together with anything already copied into it, and syncs the parent
    // directory.
    auto undo = [&] {
        QDir(folder).removeRecursively();
        syncFolder(dataDir);
    };
    if (!zq::schema::copyDatabase(zq::schema::templatePath(dataDir),
                                  zq::schema::accountDatabasePath(dataDir, accountNo), &error)) {
        undo();
        qCWarning(lcModule).noquote() << QStringLiteral("account set %1 not created: %2").arg(accountNo, error);
        return failure(error);
    }

    const zq::db::Dialect &dialect = registry.dialect();
    // The row is inserted only after the database is in place, so a registered code always has its
    // copy. A unique violation from a concurrent registration is answered as codeInUse.
    const zq::db::NativeResult inserted = registry.run(
        QStringLiteral("INSERT INTO Act_ZQSys (CompanyCode, AccountNo, AccountName, CompanyName)"
                       " VALUES (%1, %2, %3, %4)")
            .arg(dialect.placeholder(1), dialect.placeholder(2), dialect.placeholder(3), dialect.placeholder(4)),
        {zq::schema::accountSetCompanyCode(), accountNo, accountName, companyName});
    if (!inserted.ok) {
        undo();
        if (inserted.uniqueViolation)
            return answer("codeInUse");
        qCWarning(lcModule).noquote()
            << QStringLiteral("account set %1 not registered: %2").arg(accountNo, inserted.error);
        return failure(inserted.error);
    }
    syncFolder(dataDir);
    qCInfo(lcModule).noquote()
        << QStringLiteral("account set %1 created by %2").arg(accountNo, zq::log::clipped(byUser, 50));
    return answer("ok");
}

// The code is looked up case-insensitively. All paths and the deletion then use the spelling from
// the registry.
CallOutcome remove(ServerState::Impl &shared, zq::db::Connection &registry, const QVariantList &args,
                   const QString &byUser)
{
    const QString requested = args.value(0).toString();
    if (!zq::schema::isValidAccountNo(requested))
        return answer("unknown");

    const QString dataDir = shared.settings.dataDir;
    std::shared_ptr<FairLock> lock = shared.writeLock(zq::schema::registryPath(dataDir));
    FairLock::Guard turn(*lock);

    QString error;
    const std::optional<QString> registered = registeredCode(registry, requested, &error);
    if (!registered)
        return failure(error);
    if (registered->isEmpty())
        return answer("unknown");
    const QString accountNo = *registered;
    const QString database = zq::schema::accountDatabasePath(dataDir, accountNo);

    // From here no session may bind the set until the deletion is over.
    if (!shared.beginDeletion(database)) {
        qCWarning(lcModule).noquote() << QStringLiteral("deletion of account set %1 refused: in use").arg(accountNo);
        return answer("inUse");
    }
    // Ends the deletion on every return from here on, including the early inUse and failure
    // answers.
    struct EndDeletion {
        ServerState::Impl &shared;
        QString path;
        ~EndDeletion() { shared.endDeletion(path); }
    } end{shared, database};
    // The file's writer lets go of it (no session holds it, so no write of it waits).
    shared.closeWriter(database);
    // A program outside this server that holds the file counts as a user too.
    if (zq::db::isHeldOpen(database))
        return answer("inUse");

    // The folder first goes aside under a name no set can have (letters and digits only), so
    // the registry row and the folder go together: a refused row brings the folder back.
    const QString folder = QDir(dataDir).filePath(accountNo);
    const QFileInfo folderInfo(folder);
    // A link is refused before anything is moved.
    if (folderInfo.isSymLink())
        return failure(QStringLiteral("%1 is a link, not a folder of its own").arg(folder));
    QString aside;
    // When there is no folder, aside stays empty and only the registry row is deleted. The aside
    // name is ".deleting-", the code, and 16 zero-padded hex digits.
    if (folderInfo.isDir()) {
        aside = QDir(dataDir).filePath(QStringLiteral(".deleting-%1-%2")
                                           .arg(accountNo)
                                           .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        if (!renamePath(folder, aside))
            return failure(QStringLiteral("cannot remove the folder %1").arg(folder));
        syncFolder(dataDir);
    }

    const zq::db::Dialect &dialect = registry.dialect();
    // The exact registered spelling is matched with case, so only that row can go. Zero changed
    // rows is reported as "no longer registered", and the folder is moved back.
    const zq::db::NativeResult deleted = registry.run(
        QStringLiteral("DELETE FROM Act_ZQSys WHERE %1")
            .arg(dialect.textEquals(QStringLiteral("AccountNo"), dialect.placeholder(1), Qt::CaseSensitive)),
        {accountNo});
    if (!deleted.ok || deleted.changes != 1) {
        if (!aside.isEmpty() && renamePath(aside, folder))
            syncFolder(dataDir);
        const QString message =
            deleted.ok ? QStringLiteral("account set %1 is no longer registered").arg(accountNo) : deleted.error;
        qCWarning(lcModule).noquote() << QStringLiteral("account set %1 not deleted: %2").arg(accountNo, message);
        return failure(message);
    }
    // The row is already gone, so a folder that cannot be fully removed is only logged and the
    // answer is still ok.
    if (!aside.isEmpty() && !QDir(aside).removeRecursively())
        qCWarning(lcModule).noquote()
            << QStringLiteral("account set %1 deleted; %2 could not be removed completely").arg(accountNo, aside);
    syncFolder(dataDir);
    qCInfo(lcModule).noquote()
        << QStringLiteral("account set %1 deleted by %2").arg(accountNo, zq::log::clipped(byUser, 50));
    return answer("ok");
}

}  // namespace zq::module::account_sets
