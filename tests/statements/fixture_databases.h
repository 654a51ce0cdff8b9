/*
 * Creates the catalogue's two fixture databases and hands out connections to them for every test
 * in the program. The singleton's constructor builds the account database first and the registry
 * only if that succeeded, each from a schema script followed by a fixture script. Any failure is
 * recorded as text in problem() rather than thrown, and the affected connection stays null.
 * parametersOf turns a catalogue entry's parameter list into the named and positional bindings of
 * a db::Parameters.
 */
#pragma once
// The statement catalogue's fixture databases, made once per test program in a temporary folder:
// the account set (schema plus fixture.sql) and the registry (schema plus registry_fixture.sql).
#include "schema/schema.h"
#include "server/db/connection.h"
#include "tests/statements/statement_catalog.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace zq::catalog {

class FixtureDatabases {
public:
    // A function-local static is built on the first call and lives until the program exits, so the
    // temporary folder and its database files outlast every test.
    static FixtureDatabases &instance()
    {
        static FixtureDatabases fixture;
        return fixture;
    }
    // "account" or "registry"
    zq::db::Connection *connection(const QString &database)
    {
        // Any name other than "registry" selects the account database. Either pointer may be null
        // when construction failed, and problem() then holds the reason.
        return database == QLatin1String("registry") ? registry_.get() : account_.get();
    }
    QString problem() const { return problem_; }

    // Returns an empty string when the file cannot be opened. create() rejects an empty script, so
    // an unreadable fixture file is reported as "an empty script for ...".
    static QString readText(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

private:
    FixtureDatabases()
    {
        // Without a folder, neither database is attempted and both connections stay null.
        if (!dir_.isValid()) {
            problem_ = QStringLiteral("no temporary folder");
            return;
        }
        // The registry is only attempted after the account database succeeds, so problem_ always
        // describes the first failure.
        account_ = create(QStringLiteral("ZqData.db"), {zq::schema::accountSql(), readText(ZQ_STATEMENTS_FIXTURE)});
        if (account_)
            registry_ = create(QStringLiteral("ZqSys.db"),
                               {zq::schema::registrySql(), readText(ZQ_STATEMENTS_REGISTRY_FIXTURE)});
    }

    std::unique_ptr<zq::db::Connection> create(const QString &name, const QStringList &scripts)
    {
        const QString path = dir_.filePath(name);
        QString error;
        for (const QString &script : scripts) {
            // Every script is checked before createDatabase runs, so a blank script never produces
            // a half-built file.
            if (script.trimmed().isEmpty()) {
                problem_ = QStringLiteral("an empty script for ") + name;
                return nullptr;
            }
        }
        if (!zq::schema::createDatabase(path, scripts, &error)) {
            problem_ = QStringLiteral("cannot create %1: %2").arg(name, error);
            return nullptr;
        }
        auto connection = zq::db::Connection::open(path, zq::db::OpenOptions{}, &error);
        // A failed open returns null and leaves the reason in problem_. A file that was already
        // created stays in the folder.
        if (!connection)
            problem_ = QStringLiteral("cannot open %1: %2").arg(name, error);
        return connection;
    }

    // Members are destroyed in reverse order, so dir_ goes last: both connections close before the
    // temporary folder is removed.
    QTemporaryDir dir_;
    std::unique_ptr<zq::db::Connection> account_;
    std::unique_ptr<zq::db::Connection> registry_;
    QString problem_;
};

// The parameters of a case as the server binds them: named ones by name, "?" ones in order.
inline zq::db::Parameters parametersOf(const Entry &entry)
{
    zq::db::Parameters params;
    for (const auto &parameter : entry.params) {
        // A parameter named "?" is positional, and its place in entry.params decides its bind
        // order; every other name is bound by name.
        if (parameter.name == QLatin1String("?"))
            params.positional << parameter.value;
        else
            params.named.insert(parameter.name, parameter.value);
    }
    return params;
}

}  // namespace zq::catalog
