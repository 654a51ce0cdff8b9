/*
 * Sets up each provider test with a temporary database built from the account schema and the
 * template data, two connections to it, and an Engine bound to the first connection. SetUp must
 * run before anything else. It creates the file, opens the session connection and a second
 * connection standing for another client, and gives the engine a write callback that counts each
 * write turn. The helpers read and write through the second connection, so fixture rows and checks
 * never pass through the engine. Other helpers build change packets from a fetched packet the way
 * a client dataset would. TearDown drops the engine before the connections it uses.
 */
#pragma once
// A fresh account set with the real schema and template, the session's connection with its
// engine, and a second connection standing for another client.
#include "schema/schema.h"
#include "server/db/connection.h"
#include "server/providers/catalog.h"
#include "server/providers/engine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace zq::providers::testing {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp stops the rest of SetUp, and gtest then skips the test body,
        // so no test runs on a half-built fixture.
        ASSERT_TRUE(temporary.isValid());
        path = temporary.filePath(QStringLiteral("ZqData.db"));
        QString error;
        // Loading the template data as well as the schema means tests start with template rows in
        // place; the join test relies on the template's group having its department.
        ASSERT_TRUE(zq::schema::createDatabase(path, {zq::schema::accountSql(), zq::schema::templateDataSql()}, &error))
            << error.toStdString();
        connection = zq::db::Connection::open(path, zq::db::OpenOptions{}, &error);
        ASSERT_TRUE(connection) << error.toStdString();
        // This connection to the same file stands for another client, and exec, query and scalar
        // all use it.
        other = zq::db::Connection::open(path, zq::db::OpenOptions{}, &error);
        ASSERT_TRUE(other) << error.toStdString();
        // The write callback is the engine's only way to get a write turn. It counts the turn in
        // writeTurns, runs the given write on the session connection, reports success and leaves
        // the error pointer unused. Tests read writeTurns to check whether an operation asked to
        // write at all.
        engine = std::make_unique<Engine>(*connection,
                                          [this](const std::function<void(zq::db::Connection &)> &write, QString *) {
                                              ++writeTurns;
                                              write(*connection);
                                              return true;
                                          });
    }

    void TearDown() override
    {
        // The engine goes first because it holds a reference to *connection; resetting the
        // connection before the engine would leave that reference dangling while the engine is
        // destroyed.
        engine.reset();
        other.reset();
        connection.reset();
    }

    // An unknown name throws instead of returning a reference to nothing, so a misspelled provider
    // fails the test at once.
    static const ProviderDef &provider(const char *name, Module module = Module::Datas)
    {
        const ProviderDef *p = findProvider(module, QString::fromLatin1(name));
        if (!p)
            throw std::runtime_error(std::string("no provider ") + name);
        return *p;
    }

    // Native SQL on the other client's connection (fixture rows, changes by someone else).
    void exec(const QString &sql)
    {
        QString error;
        ASSERT_TRUE(other->execScript(sql, &error)) << error.toStdString() << "\n" << sql.toStdString();
    }

    // Rows as the database holds them now, read on the other connection.
    QVector<QVector<QVariant>> query(const QString &jet)
    {
        // EXPECT rather than ASSERT, because this helper returns a value; a failed query is
        // reported and gives back whatever rows the result holds.
        const auto result = zq::db::runJet(*other, jet);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return result.rows;
    }

    QVariant scalar(const QString &jet)
    {
        const auto rows = query(jet);
        // Gives a null QVariant when no row comes back or the first row has no columns, so a
        // missing row fails the comparison instead of reading out of range.
        return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
    }

    // rows = -1 asks for every row at once. Engine::fetch takes the parameters before the row
    // count, which is the reverse of this helper's order.
    FetchOutcome fetch(const char *providerName, const QString &statement = {}, int rows = -1,
                       const zq::db::Parameters &params = {})
    {
        return engine->fetch(provider(providerName), statement, params, rows);
    }

    static int fieldIndex(const QVector<FieldDescription> &fields, const QString &name)
    {
        // Field names are matched without regard to case and the first match wins; -1 means the
        // name is absent.
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    static QVariant valueOf(const DataPacket &packet, const Row &row, const QString &name)
    {
        const int i = fieldIndex(packet.fields, name);
        // A field that is not in the packet gives an invalid QVariant instead of an out-of-range
        // read.
        return i < 0 ? QVariant() : row.value(i);
    }

    // Change rows as a client's dataset builds them from a fetched packet.
    static ChangedRow modified(const DataPacket &packet, const Row &row, const QVariantMap &changes)
    {
        // Original and current both start as the fetched row. Only the named fields change in
        // current, and each is marked in assigned. For example, {MC: "ten"} sets the MC slot of
        // current and its assigned flag, and every other flag stays false. A name that is not in
        // the packet throws.
        ChangedRow change;
        change.kind = ChangeKind::Modify;
        change.original = row;
        change.current = row;
        change.assigned = QVector<bool>(packet.fields.size(), false);
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
            const int i = fieldIndex(packet.fields, it.key());
            if (i < 0)
                throw std::runtime_error("no field " + it.key().toStdString());
            change.current[i] = it.value();
            change.assigned[i] = true;
        }
        return change;
    }

    static ChangedRow inserted(const DataPacket &packet, const QVariantMap &values)
    {
        ChangedRow change;
        change.kind = ChangeKind::Insert;
        // An insert has no original row; current starts with one default value per packet field,
        // so fields left unassigned keep that default.
        change.current = Row(packet.fields.size());
        change.assigned = QVector<bool>(packet.fields.size(), false);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            const int i = fieldIndex(packet.fields, it.key());
            if (i < 0)
                throw std::runtime_error("no field " + it.key().toStdString());
            change.current[i] = it.value();
            change.assigned[i] = true;
        }
        return change;
    }

    static ChangedRow deleted(const Row &row)
    {
        // A delete carries only the original row, with current and assigned left empty.
        ChangedRow change;
        change.kind = ChangeKind::Delete;
        change.original = row;
        return change;
    }

    static ChangePacket changes(const DataPacket &packet, const QString &statement, QVector<ChangedRow> rows)
    {
        ChangePacket delta;
        // The field list is copied from the fetched packet so that each changed row's indexes line
        // up with the fields the engine described.
        delta.fields = packet.fields;
        delta.statement = statement;
        delta.rows = std::move(rows);
        return delta;
    }

    // Declared first, so it is destroyed last, after the connections and the engine have released
    // the files inside it.
    QTemporaryDir temporary;
    QString path;
    std::unique_ptr<zq::db::Connection> connection;
    std::unique_ptr<zq::db::Connection> other;
    std::unique_ptr<Engine> engine;
    // Counts calls to the engine's write callback since SetUp.
    int writeTurns = 0;
};

}  // namespace zq::providers::testing
