#pragma once
// One libpq connection to a PostgreSQL database, RAII: the connection closes with the object.
// Statements run with bound values (never spliced into the text) and come back as the values the
// rest of the server works with: Null an invalid QVariant, integers qint64, floats and numerics
// double, booleans qint64 0/1, byte strings QByteArray, date-times the stored text
// "YYYY-MM-DD HH:MM:SS", everything else QString.
//
// Values bound: QString and Null go as untyped text, so PostgreSQL reads them as the type the
// statement expects there (a date text compared with a date-time column is a date-time); integers
// and yes/no as bigint, floats as double precision, QDate and QDateTime as timestamp in the stored
// form, QByteArray as bytea.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

struct pg_conn;

namespace zq::pg {

struct PgResult {
    bool ok = false;
    QString error;     // the server's message (or libpq's), empty on success
    QString sqlState;  // the five-character SQLSTATE of a failure ("23505" unique violation)
    QStringList columns;
    QVector<unsigned> columnTypes;  // the type OIDs of the columns
    QVector<QVector<QVariant>> rows;
    qint64 affected = 0;  // rows an INSERT, UPDATE or DELETE touched

    bool uniqueViolation() const { return sqlState == QLatin1String("23505"); }
};

class PgConnection {
public:
    // Opens a connection from a libpq connection string or URI; null with the reason otherwise.
    // The session is set up for this system: client encoding UTF-8, dates in the ISO form.
    static std::unique_ptr<PgConnection> open(const QString &conninfo, QString *error);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // One statement with $1.. bound to `values`.
    PgResult exec(const QString &sql, const QVariantList &values = {});
    // Any number of statements without values (scripts, DDL). False with the reason.
    bool execScript(const QString &sql, QString *error);

    // COPY ... FROM STDIN in the text format: begin, any number of rows, end. A row's values are
    // written in the text form of COPY (Null as \N, byte strings as \x..., dates in the stored
    // form). False with the reason; after a failure the copy is ended and the rows sent are gone.
    bool beginCopy(const QString &copySql, QString *error);
    bool copyRow(const QVector<QVariant> &values, QString *error);
    bool endCopy(qint64 *rows, QString *error);

    // The engine's own handle, for the database layer and its tests only.
    pg_conn *handle() const { return conn_; }

private:
    explicit PgConnection(pg_conn *conn);
    pg_conn *conn_ = nullptr;
    QByteArray copyBuffer_;
};

// A connection string or URI with its database replaced by `database` (as libpq reads it: key=value
// pairs or postgresql://...). Empty, with the reason, when it cannot be read.
QString withDatabase(const QString &conninfo, const QString &database, QString *error);
// The database a connection string or URI names; empty when it names none (or cannot be read).
QString databaseOf(const QString &conninfo);
// Whether a connection string or URI carries a password (it belongs in ~/.pgpass or PGPASSWORD,
// never on a command line or in a log).
bool hasPassword(const QString &conninfo);

// A name quoted for PostgreSQL: "name", quotes inside doubled.
QString quotedName(const QString &name);
// A text quoted as a PostgreSQL literal: 'text', quotes inside doubled (standard strings).
QString quotedText(const QString &text);

}  // namespace zq::pg
