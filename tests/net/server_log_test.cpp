// The server's log as an operator reads it: one session of the real server in this process,
// from connect to disconnect, through the log sink into a file. What must be there (the peer,
// the module, the account set, logins and refusals, slow statements, the end of the session)
// and what must never be there (passwords, their hashes, a forged line).
#include "common/client_connection.h"
#include "server/log/log.h"
#include "tests/net/session_server.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

constexpr int kWaitMs = 60000;

const QString kFirstPassword = QStringLiteral("Tr0ub4dor&3-first");
const QString kSecondPassword = QStringLiteral("c0rrect-h0rse-second");
const QString kWrongPassword = QStringLiteral("Wr0ng-guess-never-logged");

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class ServerLog : public zq::net::test::SessionServer {
protected:
    void configure(zq::module::ServerSettings &settings) override
    {
        settings.slowStatementMs = 0;  // every client statement counts as slow: its line must show
    }
    void SetUp() override
    {
        logPath = root.filePath(QStringLiteral("server.log"));
        zq::log::SinkOptions options;
        options.toStderr = false;
        options.filePath = logPath;
        QString error;
        sink = zq::log::Sink::open(options, &error);
        ASSERT_TRUE(sink) << error.toStdString();
        SessionServer::SetUp();
    }
    void TearDown() override
    {
        SessionServer::TearDown();
        sink.reset();
    }

    std::unique_ptr<zq::ClientConnection> connect()
    {
        auto client = std::make_unique<zq::ClientConnection>();
        QString error;
        EXPECT_TRUE(
            client->open(QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("Lmrs.datas"), kWaitMs, &error))
            << error.toStdString();
        const zq::CallResult bound =
            client->call(QStringLiteral("ConnectAct"), {QString(), QStringLiteral("001"), QString(), QString()});
        EXPECT_TRUE(bound.ok) << bound.error.toStdString();
        return client;
    }

    static QString loginResult(zq::ClientConnection &client, const QString &code, const QString &password)
    {
        const zq::CallResult reply = client.call(QStringLiteral("Login"), {code, password});
        return reply.ok ? reply.value.toMap().value(QStringLiteral("result")).toString() : reply.error;
    }

    QString logPath;
    std::unique_ptr<zq::log::Sink> sink;
};

TEST_F(ServerLog, OneSessionFromConnectToDisconnect)
{
    {
        // SYS gives itself a password and changes it: both travel to the server in clear.
        auto admin = connect();
        ASSERT_EQ(loginResult(*admin, QStringLiteral("SYS"), QString()), QStringLiteral("ok"));
        const zq::CallResult set = admin->call(QStringLiteral("SetPassword"), {1, kFirstPassword});
        ASSERT_TRUE(set.ok) << set.error.toStdString();
        const zq::CallResult changed = admin->call(QStringLiteral("ChangePassword"), {kFirstPassword, kSecondPassword});
        ASSERT_TRUE(changed.ok) << changed.error.toStdString();
        admin->close();
    }
    ASSERT_TRUE(server->waitForConnectionCount(0, kWaitMs));

    auto client = connect();
    EXPECT_FALSE(client->fetch(QStringLiteral("pKh")).ok);  // before login: refused
    EXPECT_EQ(loginResult(*client, QStringLiteral("SYS"), kWrongPassword), QStringLiteral("wrongPassword"));
    // A code made to look like a line of its own stays inside its line.
    EXPECT_EQ(loginResult(*client, QStringLiteral("x\n2001-01-01 00:00:00.000 forged"), kWrongPassword),
              QStringLiteral("unknownCode"));
    EXPECT_EQ(loginResult(*client, QStringLiteral("sys"), kSecondPassword), QStringLiteral("ok"));
    const zq::FetchResult rooms = client->fetch(QStringLiteral("pKh"));
    EXPECT_TRUE(rooms.ok) << rooms.error.toStdString();
    client->close();
    ASSERT_TRUE(server->waitForConnectionCount(0, kWaitMs));
    server->stop();
    sink.reset();

    const QStringList lines = readLines(logPath);
    ASSERT_FALSE(lines.isEmpty());
    const QString text = lines.join(QLatin1Char('\n'));

    // Never a password, in clear or hashed.
    for (const QString &secret : {kFirstPassword, kSecondPassword, kWrongPassword})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("$argon2"))) << text.toStdString();
    // Every line starts with its time; the forged one is not a line.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    for (const QString &line : lines) {
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QLatin1String("2001-01-01"))) << line.toStdString();
    }

    // The second session's lines, all named by its connection "#2 127.0.0.1:PORT".
    static const QRegularExpression opened(QStringLiteral("(#2 127\\.0\\.0\\.1:\\d+)  session opened from"));
    QString label;
    for (const QString &line : lines) {
        const auto match = opened.match(line);
        if (match.hasMatch())
            label = match.captured(1);
    }
    ASSERT_FALSE(label.isEmpty()) << text.toStdString();
    QStringList session;
    for (const QString &line : lines) {
        if (line.contains(label))
            session.append(line);
    }
    // For the record: the log of one session as the operator sees it.
    std::cout << session.join(QLatin1Char('\n')).toStdString() << std::endl;

    const QStringList expected = {
        QStringLiteral("info    zq.net       %1  session opened from 127.0.0.1:").arg(label),
        QStringLiteral("zq.net       %1  opened Lmrs.datas").arg(label),
        QStringLiteral("zq.module    %1  bound to account set 001").arg(label),
        QStringLiteral("warning zq.net       %1  refused fetch pKh: 请先登录").arg(label),
        QStringLiteral("warning zq.module    %1  login refused for code \"SYS\" on account set 001: wrong password")
            .arg(label),
        QStringLiteral("login refused for code \"x\\n2001-01-01 00:00:00.000 forged\" on "
                       "account set 001: unknown code"),
        QStringLiteral("info    zq.module    %1  SYS logged in to account set 001").arg(label),
        QStringLiteral("warning zq.db        %1  slow statement: ").arg(label),
        QStringLiteral("info    zq.net       %1  session closed: the client closed the connection; 7 requests in")
            .arg(label),
    };
    qsizetype from = 0;
    for (const QString &part : expected) {
        qsizetype found = -1;
        for (qsizetype i = from; i < session.size(); ++i) {
            if (session.at(i).contains(part)) {
                found = i;
                break;
            }
        }
        EXPECT_GE(found, 0) << "missing in order: " << part.toStdString();
        if (found >= 0)
            from = found + 1;
    }
    // The slow statement names the file and the statement the provider ran.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("slow statement: \\d+ ms, \\d+ rows, ZqData.db: "))))
        << text.toStdString();

    // The first session's password methods are logged without their values.
    EXPECT_TRUE(text.contains(QLatin1String("password of user ID 1 set by SYS"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("SYS changed their password"))) << text.toStdString();
    // The server's own lines.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("zq.net +listening on 127\\.0\\.0\\.1:\\d+"))));
    EXPECT_TRUE(text.contains(QLatin1String("stopping: 0 sessions open")));
}

TEST_F(ServerLog, TheLogFileIsTheOwnersAlone)
{
    sink.reset();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(logPath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(LogLine, ControlCharactersAreEscapedAndLongTextsClipped)
{
    const QDateTime when(QDate(2025, 3, 7), QTime(13, 45, 0, 123));
    EXPECT_EQ(zq::log::formatLine(when, QtWarningMsg, "zq.net", QStringLiteral("#3 127.0.0.1:5"),
                                  QStringLiteral("a\nb\tc\x01")),
              QStringLiteral("2025-03-07 13:45:00.123 warning zq.net       #3 127.0.0.1:5  a\\nb\\tc\\x01"));
    EXPECT_EQ(zq::log::formatLine(when, QtInfoMsg, "zq.server", QString(), QStringLiteral("ended")),
              QStringLiteral("2025-03-07 13:45:00.123 info    zq.server    ended"));
    const QString clipped = zq::log::clipped(QString(400, QLatin1Char('x')), 300);
    EXPECT_TRUE(clipped.startsWith(QString(300, QLatin1Char('x')) + QStringLiteral("… (400 characters)")))
        << clipped.toStdString();
}

}  // namespace
