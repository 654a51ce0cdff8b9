/*
 * Gives each test a temporary data folder with account sets 001 and 002 and a ServerState over it,
 * so sessions can be driven without a network. The helpers build on each other: open creates a
 * Session for a module, bound adds ConnectAct, and loggedIn adds Login, each checking the step
 * before. direct opens a separate Connection to a file, so exec, rows and scalar can set up or
 * inspect data without the sessions' rules. modify, insert and remove turn a fetched DataPacket
 * into a one-row ChangePacket for apply.
 */
#pragma once
// A data folder with account sets "001" and "002" and a ServerState over it, for tests that drive
// sessions directly (no network): sessions bound and logged in, the files read past the sessions'
// rules, and change packets made from fetched ones.
#include "server/module/session.h"

#include "schema/schema.h"
#include "server/db/connection.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace zq::test {

using zq::ChangedRow;
using zq::ChangeKind;
using zq::ChangePacket;
using zq::DataPacket;
using zq::db::Connection;
using zq::db::OpenOptions;
using zq::db::Parameters;
using zq::module::CallOutcome;
using zq::module::ServerSettings;
using zq::module::ServerState;
using zq::module::Session;
namespace messages = zq::module::messages;

// Turns UTF-8 literals into QString; used for the non-ASCII set names and for the message
// constants compared against errors.
inline QString text(const char *utf8) { return QString::fromUtf8(utf8); }

class SessionTest : public ::testing::Test {
protected:
    // Sets up the data folder: createDataFolder makes it with set 001 and the registry the later
    // tests read, then createAccountSet adds 002. Each stops the test with the error text if it
    // fails.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        dataDir = temporary.filePath(QStringLiteral("data"));
        QString error;
        ASSERT_TRUE(zq::schema::createDataFolder(dataDir, QStringLiteral("001"), text("一号店"), &error))
            << error.toStdString();
        ASSERT_TRUE(zq::schema::createAccountSet(dataDir, QStringLiteral("002"), text("二号店"), &error))
            << error.toStdString();
        ServerSettings settings;
        settings.dataDir = dataDir;
        // The cheapest hashes libsodium allows: these tests are about where hashes go.
        settings.argonOpsLimit = 1;
        settings.argonMemLimit = 64 * 1024;
        // The state is made only after the folder exists; every session of the test is created
        // from it.
        state = std::make_unique<ServerState>(settings);
    }

    // Uses EXPECT, not ASSERT, because a gtest ASSERT can only return from a void function. On
    // failure the null pointer is still returned to the caller.
    std::unique_ptr<Session> open(const char *module = "Lmrs.datas")
    {
        QString error;
        auto session = Session::create(*state, QString::fromUtf8(module), &error);
        EXPECT_TRUE(session) << error.toStdString();
        return session;
    }

    // ConnectAct takes host, account code, user and password; only the code is filled in here. A
    // value of 0 means the set was accepted.
    std::unique_ptr<Session> bound(const char *account = "001", const char *module = "Lmrs.datas")
    {
        auto session = open(module);
        const CallOutcome outcome = call(*session, "ConnectAct", {QString(), text(account), QString(), QString()});
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.value.toInt(), 0);
        return session;
    }

    // Defaults to SYS with an empty password, which the template account set accepts. Success is
    // the string "ok" under "result" in the returned map.
    std::unique_ptr<Session> loggedIn(const char *account = "001", const char *code = "SYS", const char *password = "",
                                      const char *module = "Lmrs.datas")
    {
        auto session = bound(account, module);
        const CallOutcome outcome = call(*session, "Login", {text(code), text(password)});
        EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        EXPECT_EQ(outcome.value.toMap().value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
        return session;
    }

    static CallOutcome call(Session &session, const char *method, const QVariantList &args = {})
    {
        return session.call(QString::fromUtf8(method), args);
    }

    // Returns the "result" text, such as "ok", "wrongPassword" or "unknownCode". A refused login
    // is still a call that succeeds, so outcome.ok is expected either way.
    static QString loginResult(Session &session, const QString &code, const QString &password)
    {
        const CallOutcome outcome = session.call(QStringLiteral("Login"), {code, password});
        EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        return outcome.value.toMap().value(QStringLiteral("result")).toString();
    }

    // The path of a set's database file inside the data folder, as the schema code lays it out.
    QString accountPath(const char *account) const
    {
        return zq::schema::accountDatabasePath(dataDir, QString::fromUtf8(account));
    }

    // The file as the server's own tools see it, past the sessions' rules. Opened and closed
    // each time: an extra open connection would hold the file.
    std::unique_ptr<Connection> direct(const QString &path)
    {
        // Opened with default OpenOptions; the caller gets null plus a failed expectation if the
        // file cannot be opened.
        QString error;
        auto connection = Connection::open(path, OpenOptions{}, &error);
        EXPECT_TRUE(connection) << error.toStdString();
        return connection;
    }

    // A fatal failure inside this helper returns only from the helper, so the calling test goes on
    // unless it checks for that failure itself.
    void exec(const char *account, const QString &sql)
    {
        auto connection = direct(accountPath(account));
        ASSERT_TRUE(connection);
        QString error;
        ASSERT_TRUE(connection->execScript(sql, &error)) << error.toStdString();
    }

    // An empty result when the file cannot be opened, so scalar reports "<no row>" and does not
    // read past the end.
    QVector<QVector<QVariant>> rows(const QString &path, const QString &jet, const Parameters &params = {})
    {
        auto connection = direct(path);
        if (!connection)
            return {};
        const auto result = zq::db::runJet(*connection, jet, params);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return result.rows;
    }

    // Gives the first column of the first row, or the text "<no row>" when there is none. That
    // keeps a missing row apart from a NULL value, which comes back as an invalid QVariant.
    QVariant scalar(const char *account, const QString &jet, const Parameters &params = {})
    {
        const auto found = rows(accountPath(account), jet, params);
        return found.isEmpty() ? QVariant(QStringLiteral("<no row>")) : found.first().value(0);
    }

    // Binds :id as a named parameter of the query.
    QVariant storedPassword(const char *account, qint64 id)
    {
        return scalar(account, QStringLiteral("select uPassword from AppUser where ID = :id"),
                      {{{QStringLiteral("id"), id}}, {}});
    }

    // Field names match without regard to letter case; -1 when the packet has no such field.
    static int fieldIndex(const DataPacket &packet, const char *name)
    {
        for (int i = 0; i < packet.fields.size(); ++i) {
            if (packet.fields.at(i).name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    // One modified row of a fetched packet: `field` changes to `value`.
    static ChangePacket modify(const DataPacket &packet, int row, const char *field, const QVariant &value)
    {
        // The packet's fields are copied whole, so the row's values line up with them by index.
        ChangePacket delta;
        delta.fields = packet.fields;
        ChangedRow change;
        change.kind = ChangeKind::Modify;
        // value() gives an empty row for an index out of range, not a crash.
        change.original = packet.rows.value(row);
        change.current = change.original;
        // Only the changed field is marked assigned. If the field is not found, the row still goes
        // out as a Modify with nothing changed.
        change.assigned = QVector<bool>(packet.fields.size(), false);
        const int index = fieldIndex(packet, field);
        if (index >= 0) {
            change.current[index] = value;
            change.assigned[index] = true;
        }
        delta.rows.append(change);
        return delta;
    }

    // One new row with the given values, other fields unset.
    static ChangePacket insert(const DataPacket &packet, const QVariantMap &values)
    {
        // The new row starts with one null value per field, and none is marked assigned.
        ChangePacket delta;
        delta.fields = packet.fields;
        ChangedRow change;
        change.kind = ChangeKind::Insert;
        change.current = zq::Row(packet.fields.size());
        change.assigned = QVector<bool>(packet.fields.size(), false);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            const int index = fieldIndex(packet, it.key().toUtf8().constData());
            // Every key must name a field of the packet. An unknown one fails the expectation and
            // is skipped, so the row goes out without it.
            EXPECT_GE(index, 0) << it.key().toStdString();
            if (index < 0)
                continue;
            change.current[index] = it.value();
            change.assigned[index] = true;
        }
        delta.rows.append(change);
        return delta;
    }

    // A Delete carries only the original row; current and assigned stay empty.
    static ChangePacket remove(const DataPacket &packet, int row)
    {
        ChangePacket delta;
        delta.fields = packet.fields;
        ChangedRow change;
        change.kind = ChangeKind::Delete;
        change.original = packet.rows.value(row);
        delta.rows.append(change);
        return delta;
    }

    // Members are destroyed in reverse order, so the ServerState goes before the temporary folder
    // it points at is removed.
    QTemporaryDir temporary;
    QString dataDir;
    std::unique_ptr<ServerState> state;
};

}  // namespace zq::test
