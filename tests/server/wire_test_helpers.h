#pragma once
// Small helpers shared by the end-to-end tests: reading cells of a data packet by field name,
// building change packets from fetched rows, and reading a database file directly (to check
// what the server wrote without going through it).
#include "common/client_connection.h"

#include <QString>
#include <QVariant>
#include <gtest/gtest.h>
#include <sqlite3.h>

// gtest prints QStrings in messages and failed comparisons through this (found by ADL, so global).
inline std::ostream &operator<<(std::ostream &os, const QString &s) { return os << s.toStdString(); }

namespace zq::test {

inline int fieldIndex(const DataPacket &packet, const QString &name)
{
    for (int i = 0; i < packet.fields.size(); ++i)
        if (packet.fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

inline QVariant cell(const DataPacket &packet, int row, const QString &name)
{
    const int i = fieldIndex(packet, name);
    if (i < 0 || row < 0 || row >= packet.rows.size())
        return QVariant(QStringLiteral("<no such cell %1>").arg(name));
    return packet.rows.at(row).value(i);
}

// A modify of one fetched row: `changes` (field -> new value) over the row as read.
inline ChangePacket modifyPacket(const DataPacket &fetched, int row, const QVariantMap &changes,
                                 const QString &statement = {})
{
    ChangePacket packet;
    packet.fields = fetched.fields;
    packet.statement = statement;
    ChangedRow changed;
    changed.kind = ChangeKind::Modify;
    changed.original = fetched.rows.at(row);
    changed.current = changed.original;
    changed.assigned = QVector<bool>(fetched.fields.size(), false);
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const int i = fieldIndex(fetched, it.key());
        EXPECT_GE(i, 0) << "no field " << it.key();
        if (i < 0)
            continue;
        changed.current[i] = it.value();
        changed.assigned[i] = true;
    }
    packet.rows << changed;
    return packet;
}

inline ChangedRow insertRow(const DataPacket &fetched, const QVariantMap &values)
{
    ChangedRow changed;
    changed.kind = ChangeKind::Insert;
    changed.current = Row(fetched.fields.size());
    changed.assigned = QVector<bool>(fetched.fields.size(), false);
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int i = fieldIndex(fetched, it.key());
        EXPECT_GE(i, 0) << "no field " << it.key();
        if (i < 0)
            continue;
        changed.current[i] = it.value();
        changed.assigned[i] = true;
    }
    return changed;
}

inline ChangedRow deleteRow(const DataPacket &fetched, int row)
{
    ChangedRow changed;
    changed.kind = ChangeKind::Delete;
    changed.original = fetched.rows.at(row);
    changed.assigned = QVector<bool>(fetched.fields.size(), false);
    return changed;
}

// One database file read (and, for setting up cases, written) directly.
class DbFile {
public:
    explicit DbFile(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << sqlite3_errmsg(db_);
        }
        sqlite3_busy_timeout(db_, 30000);
    }
    ~DbFile() { sqlite3_close(db_); }
    DbFile(const DbFile &) = delete;
    DbFile &operator=(const DbFile &) = delete;

    void exec(const QString &sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << sql.toStdString() << ": " << (message ? message : "?");
            sqlite3_free(message);
        }
    }

    // Every row of a query, values as QVariant (null invalid, integers qint64, reals double,
    // text QString).
    QVector<QVariantList> rows(const QString &sql)
    {
        QVector<QVariantList> result;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(db_);
            return result;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                case SQLITE_INTEGER:
                    row << qint64(sqlite3_column_int64(stmt, c));
                    break;
                case SQLITE_FLOAT:
                    row << sqlite3_column_double(stmt, c);
                    break;
                default:
                    row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
                }
            }
            result << row;
        }
        sqlite3_finalize(stmt);
        return result;
    }

    QVariant scalar(const QString &sql)
    {
        const auto all = rows(sql);
        return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
    }

private:
    sqlite3 *db_ = nullptr;
};

}  // namespace zq::test
