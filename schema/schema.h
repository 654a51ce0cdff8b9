#pragma once
// Fresh databases from the schema and template data kept in this folder:
//   <dataDir>/ZqSys.db               the registry (Act_ZQSys, VersionInfor)
//   <dataDir>/ZqData.db              the template account set
//   <dataDir>/<AccountNo>/ZqData.db  one folder per account set
#include <QString>
#include <QStringList>

namespace zq::schema {

QString registrySql();      // schema/registry.sql
QString accountSql();       // schema/account.sql (tables, indexes, date-normalising triggers)
QString templateDataSql();  // schema/template_data.sql (rows every new account set starts with)
QString demoDataSql();      // schema/demo_data.sql (Jet dialect, one statement per line group)

// Creates a database file from native SQL scripts; fails if the file exists.
bool createDatabase(const QString &path, const QStringList &scripts, QString *error);

// Creates <dataDir> with the registry and the template, then one account set
// (registry row plus <dataDir>/<accountNo>/ZqData.db copied from the template).
// Fails, touching nothing, if <dataDir>/ZqSys.db already exists.
bool createDataFolder(const QString &dataDir, const QString &accountNo, const QString &accountName, QString *error);

// Adds an account set to an existing data folder: registry row and a copy of the template.
bool createAccountSet(const QString &dataDir, const QString &accountNo, const QString &accountName, QString *error);

// Writes a consistent copy of the database at `source` to the new file `target`, never
// replacing an existing file; the target appears complete or not at all.
bool copyDatabase(const QString &source, const QString &target, QString *error);

// The CompanyCode every account set is registered with: one fixed identifier in the GUID form.
QString accountSetCompanyCode();

struct ScriptReport {
    int statements = 0;
    int failed = 0;
    QStringList errors;
};
// Runs Jet-dialect statements (the demo data) through the translator, each on its own.
ScriptReport runJetScript(const QString &databasePath, const QString &script);

// The files of a data folder.
QString registryPath(const QString &dataDir);                                   // <dataDir>/ZqSys.db
QString templatePath(const QString &dataDir);                                   // <dataDir>/ZqData.db
QString accountDatabasePath(const QString &dataDir, const QString &accountNo);  // <dataDir>/<no>/ZqData.db

// An account-set code names a folder: ASCII letters and digits only, 1 to 50 of them.
bool isValidAccountNo(const QString &accountNo);

// The statements of a Jet script: a line ending in ";" ends a statement (the ";" is
// dropped); blank lines and lines starting with "--" are skipped; text after the last ";"
// is a statement of its own.
QStringList splitJetScript(const QString &script);

// A report for people: the data folder, the registered account sets and the row counts of
// the main tables of each. False (with error) when the registry cannot be read.
bool describeDataFolder(const QString &dataDir, QString *report, QString *error);

}  // namespace zq::schema
