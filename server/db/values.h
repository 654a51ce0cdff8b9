#pragma once
// Binding values to and reading them from the server's own prepared statements, in the forms
// every path stores: Null as NULL, integers, doubles, text, blobs; yes/no as 0/1; QDateTime,
// QDate and QTime as the stored date-time text "YYYY-MM-DD HH:MM:SS".
#include <QString>
#include <QVariant>
#include <QVector>

struct sqlite3;
struct sqlite3_stmt;

namespace zq::db {

int bindValue(sqlite3_stmt *statement, int index, const QVariant &value);  // an SQLite result code
QVariant columnValue(sqlite3_stmt *statement, int column);                 // invalid QVariant for NULL

// One of the server's own statements (never client text: no translation, no statement cache),
// prepared, bound and run to the end on the spot.
struct NativeResult {
    bool ok = false;
    QString error;
    QVector<QVector<QVariant>> rows;
    qint64 changes = 0;
    bool transactionLost = false;  // it failed and the engine rolled the whole transaction back
};
NativeResult runNative(sqlite3 *db, const QString &sql, const QVariantList &values = {});
// Runs a prepared and bound statement to its end and collects what it gave, as runNative does
// (the caller resets it afterwards).
NativeResult stepToEnd(sqlite3 *db, sqlite3_stmt *statement);

}  // namespace zq::db
