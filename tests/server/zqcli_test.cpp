// zqcli as its users run it: a process against a real server, reading its output and exit status;
// and the change-file reader on its own.
#include "common/server_trust.h"
#include "client/session/core/signature.h"
#include "tests/server/wire_test_helpers.h"
#include "tests/support/server_fixture.h"
#include "tools/zqcli/cli.h"

#include <QBuffer>
#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace zq::test {
namespace {

// One zqcli process's outcome. exitCode stays -1 when the process timed out or did not exit
// normally, so a crash can never pass as status 0, 1 or 2. json() parses stdout as a JSON
// document; when stdout is not a JSON object it yields an empty object, so lookups on it read as
// empty values.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// Each test gets its own server fixture loaded with demo data and its own temporary folder. run()
// starts the real zqcli executable against that server, and db() reads the account database
// directly to check what the command changed.
class Zqcli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Failing assertions in SetUp end the test before any process starts; the server must be
        // up, the zqcli executable located and the temporary folder created.
        ASSERT_TRUE(fx.ok()) << fx.error();
        ASSERT_FALSE(cliExecutable().isEmpty());
        ASSERT_TRUE(files.isValid());
    }

    // Runs zqcli against the fixture's server; `env` replaces ZQ_PASSWORD (absent unless given).
    // The server's certificate is pinned, so that no notice of trust on first use joins the
    // output; zqcli keeps what it learns under `files`, never in the user's own folder.
    CliRun run(QStringList args, const QProcessEnvironment &env = {}, bool login = true, bool pin = true)
    {
        // The fixture's port leads the command line; the test's own arguments are appended after
        // the port, pin and login options.
        QStringList all{QStringLiteral("--port"), QString::number(fx.port())};
        // With pin false no --fingerprint is passed, so zqcli has to decide trust from its
        // known-servers file under XDG_CONFIG_HOME.
        if (pin)
            all << QStringLiteral("--fingerprint") << fx.fingerprint();
        // Login adds account 001 and user SYS but never a password. A password can only reach
        // zqcli through ZQ_PASSWORD in `env`.
        if (login)
            all << QStringLiteral("--account") << QStringLiteral("001") << QStringLiteral("--user")
                << QStringLiteral("SYS");
        all += args;
        QProcess process;
        // The process starts from the system environment so that PATH and library lookup still
        // work. ZQ_PASSWORD is then removed so that a value set in the developer's shell cannot
        // log a test in.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ZQ_PASSWORD"));
        // Points zqcli's configuration at the temporary folder. The first-use test reads the trust
        // file back from config/zq/known_servers under this folder.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), files.filePath(QStringLiteral("config")));
        // Values given by the test override any inherited ones; this is how ZQ_PASSWORD is put
        // back for the password tests.
        for (const QString &key : env.keys())
            environment.insert(key, env.value(key));
        process.setProcessEnvironment(environment);
        process.start(cliExecutable(), all);
        CliRun result;
        // A two-minute limit. On timeout a failure is recorded, and the process is killed and
        // waited for before returning, so no child outlives the test. The result returned then
        // holds exitCode -1 and no output.
        if (!process.waitForFinished(120000)) {
            ADD_FAILURE() << "zqcli did not end: " << all.join(QLatin1Char(' '));
            process.kill();
            process.waitForFinished();
            return result;
        }
        // A crash or kill reports as -1 rather than whatever exitCode() holds after an abnormal
        // end.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Output is read only after exit and decoded as UTF-8, which the expected Chinese text in
        // the table and JSON checks depends on.
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Writes a file into the temporary folder and returns its path. EXPECT rather than ASSERT lets
    // a failed open still return the path, so the command under test then reports the unreadable
    // file itself.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // A fresh DbFile on each call, so every check reads the database as the server left it after
    // the last command.
    DbFile db() { return DbFile(fx.accountDatabasePath()); }

    // The tests depend on the demo data's contents, for example three CY_House rows with IDs 1 to
    // 3 and several tables in room 3.
    ServerFixture fx{{.demoData = true}};
    // Holds the trust file, key pairs and change files; it is deleted with the fixture.
    QTemporaryDir files;
};

TEST_F(Zqcli, TrustsANewServerOnFirstUseSayingSoAndRefusesAChangedCertificate)
{
    // GetServerDate is called without login options in the trust tests, so only the TLS handshake
    // and trust decision are exercised.
    const QStringList ask{QStringLiteral("call"), QStringLiteral("GetServerDate")};
    // No pin and an empty trust file: zqcli accepts the certificate, still exits 0, and writes a
    // notice on stderr naming the fingerprint it trusted.
    const CliRun first = run(ask, {}, false, false);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains(QLatin1String("on first use"))) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains(fx.fingerprint())) << first.err.toStdString();
    const QString knownFile = files.filePath(QStringLiteral("config/zq/known_servers"));
    // The fingerprint learned on first use is stored under the address and port zqcli connected
    // to.
    EXPECT_EQ(zq::KnownServers(knownFile).fingerprintOf(QStringLiteral("127.0.0.1"), fx.port()), fx.fingerprint());

    const CliRun second = run(ask, {}, false, false);
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    // A known, matching certificate produces no notice at all; the first-use message appears only
    // once.
    EXPECT_TRUE(second.err.isEmpty()) << second.err.toStdString();

    // The address now answers with another certificate than the one kept.
    const QString other = QStringLiteral("SHA256:") + QStringLiteral("0F:").repeated(31) + QStringLiteral("0F");
    // Replaces the stored entry for this address and port, so the next run finds a kept
    // certificate that the server does not present.
    ASSERT_TRUE(zq::KnownServers(knownFile).remember({QStringLiteral("127.0.0.1"), fx.port(), other}, nullptr));
    const CliRun changed = run(ask, {}, false, false);
    // A changed certificate stops the command: exit 1, nothing on stdout, and stderr names the
    // trust file so the user knows where the old entry lives.
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_TRUE(changed.out.isEmpty()) << changed.out.toStdString();
    EXPECT_TRUE(changed.err.contains(QLatin1String("other than the one known"))) << changed.err.toStdString();
    EXPECT_TRUE(changed.err.contains(knownFile)) << changed.err.toStdString();

    // A pinned fingerprint wins over the file, and a wrong pin is refused.
    EXPECT_EQ(run(ask, {}, false, true).exitCode, 0);
    // pin is false here, so the only --fingerprint on the command line is the wrong one given by
    // the test.
    const CliRun wrongPin = run(QStringList{QStringLiteral("--fingerprint"), other} + ask, {}, false, false);
    EXPECT_EQ(wrongPin.exitCode, 1);
    EXPECT_TRUE(wrongPin.err.contains(QLatin1String("not the pinned"))) << wrongPin.err.toStdString();
    // A value that is not a fingerprint at all is refused with a message naming the option.
    const CliRun malformed = run(QStringList{QStringLiteral("--fingerprint"), QStringLiteral("abc")} + ask, {}, false,
                                 false);
    EXPECT_EQ(malformed.exitCode, 1);
    EXPECT_TRUE(malformed.err.contains(QLatin1String("--fingerprint"))) << malformed.err.toStdString();
}

TEST_F(Zqcli, PlainAsksForAConnectionWithoutTlsWhichThisServerRefuses)
{
    // --plain asks for an unencrypted connection; this server accepts TLS only, so the command
    // exits 1 with the server's wording on stderr.
    const CliRun plain = run({QStringLiteral("--plain"), QStringLiteral("call"), QStringLiteral("GetServerDate")}, {},
                             false);
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(plain.err.contains(QLatin1String("(TLS) connections only"))) << plain.err.toStdString();
}

TEST_F(Zqcli, SqlPrintsTheRowsAsATableOrAsJson)
{
    // The expected text traces the layout. ID's widest cell is 2 columns, so "1" is padded to "1
    // ". Each MC value is two wide characters, counting 4 columns. The dash row is one column
    // wider than each cell on the side of the "+" separator, and "MC" is left unpadded because it
    // is in the last column.
    const CliRun text = run({QStringLiteral("sql"), QStringLiteral("select ID, MC from CY_House order by ID")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    // Wide characters take two columns; the last column is not padded.
    EXPECT_EQ(text.out,
              QStringLiteral("ID | MC\n"
                             "---+-----\n"
                             "1  | 大厅\n"
                             "2  | 包间\n"
                             "3  | 雅座\n"
                             "(3 rows)\n"));

    // In JSON mode every field carries a name, type and size, and rows are arrays in field order.
    // The selected Null column comes out as JSON null.
    const CliRun json = run({QStringLiteral("--json"), QStringLiteral("sql"),
                             QStringLiteral("select ID, MC, Null as Nothing from CY_House where ID < 3 order by ID")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject object = json.json();
    const QJsonArray fields = object.value(QStringLiteral("fields")).toArray();
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("ID"));
    EXPECT_EQ(fields.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("MC"));
    EXPECT_EQ(fields.at(1).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("Text"));
    EXPECT_EQ(fields.at(1).toObject().value(QStringLiteral("size")).toInt(), 50);
    const QJsonArray expectedRows{QJsonArray{1, QStringLiteral("大厅"), QJsonValue::Null},
                                  QJsonArray{2, QStringLiteral("包间"), QJsonValue::Null}};
    EXPECT_EQ(object.value(QStringLiteral("rows")).toArray(), expectedRows);
}

TEST_F(Zqcli, MnemonicPrintsTheCodeOfANameWithoutAServer)
{
    // Scripts that import a menu fill ZJM with it; no connection is made (no login given).
    const CliRun plain =
        run({QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("mnemonic"), QString::fromUtf8("宫保鸡丁")},
            {}, false);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, QStringLiteral("GBJD\n"));
    const CliRun json =
        run({QStringLiteral("--json"), QStringLiteral("mnemonic"), QString::fromUtf8("Coca-Cola 可乐")}, {}, false);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.json().value(QStringLiteral("mnemonic")).toString(), QStringLiteral("Coca-"));
}

TEST_F(Zqcli, ExecPrintsTheRowsChanged)
{
    // The count is taken before the command and must exceed 1, so a result of 0 or 1 changed rows
    // could not match by chance.
    const qint64 roomThree =
        db().scalar(QStringLiteral("select count(*) from CY_HouseTable where HouseID = 3")).toLongLong();
    ASSERT_GT(roomThree, 1);
    const CliRun text =
        run({QStringLiteral("exec"), QStringLiteral("update CY_HouseTable set Status = '维修' where HouseID = 3")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    // The text form reports the count as "N rows changed"; the database check confirms that
    // exactly those rows took the new status.
    EXPECT_EQ(text.out, QStringLiteral("%1 rows changed\n").arg(roomThree));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CY_HouseTable where Status = '维修'")).toLongLong(),
              roomThree);

    const CliRun json = run({QStringLiteral("--json"), QStringLiteral("exec"),
                             QStringLiteral("delete from CY_HouseTable where HouseID = 3")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    // The JSON number is compared as a double because JSON numbers carry no integer type.
    EXPECT_EQ(json.json(), (QJsonObject{{QStringLiteral("rowsAffected"), double(roomThree)}}));
}

TEST_F(Zqcli, CallPrintsAMethodsResult)
{
    const CliRun date = run({QStringLiteral("call"), QStringLiteral("GetServerDate")});
    ASSERT_EQ(date.exitCode, 0) << date.err.toStdString();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    // Either the local date or the day after is accepted as the server's answer.
    EXPECT_TRUE(date.out == today + QLatin1Char('\n') || date.out == tomorrow + QLatin1Char('\n'))
        << date.out.toStdString();

    // Arguments: empty text, and a refused account-set name, give the method's Value.
    const CliRun refused = run({QStringLiteral("--json"), QStringLiteral("call"), QStringLiteral("ConnectAct"),
                                QString(), QStringLiteral("../001"), QString(), QString()},
                               {}, false);
    ASSERT_EQ(refused.exitCode, 0) << refused.err.toStdString();
    EXPECT_EQ(refused.json(), (QJsonObject{{QStringLiteral("result"), -1}}));

    const CliRun unknown = run({QStringLiteral("--json"), QStringLiteral("call"), QStringLiteral("NoSuchMethod")});
    // An unknown method is a failed call: exit 1, and with --json the message appears on stdout
    // under "error".
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_FALSE(unknown.json().value(QStringLiteral("error")).toString().isEmpty()) << unknown.out.toStdString();
}

TEST_F(Zqcli, CallCreatesAndDeletesAnAccountSet)
{
    // The method answers {result: ...}; zqcli prints its value under "result".
    const auto answer = [](const char *result) {
        return QJsonObject{{QStringLiteral("result"), QJsonObject{{QStringLiteral("result"), QLatin1String(result)}}}};
    };
    // Folder of the new set's database, captured before deletion so its removal can be checked
    // afterwards.
    const QString folder = QFileInfo(fx.accountDatabasePath(QStringLiteral("A7"))).absolutePath();
    const CliRun made = run({QStringLiteral("--json"), QStringLiteral("call"), QStringLiteral("CreateAccountSet"),
                             QStringLiteral("A7"), QString::fromUtf8("七号店"), QString::fromUtf8("老王饭庄七号店")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.json(), answer("ok"));
    EXPECT_TRUE(QFileInfo(fx.accountDatabasePath(QStringLiteral("A7"))).isFile());

    // "a7" collides with the existing "A7", so account-set codes are compared without regard to
    // case.
    const CliRun again = run({QStringLiteral("--json"), QStringLiteral("call"), QStringLiteral("CreateAccountSet"),
                              QStringLiteral("a7"), QString::fromUtf8("又一个"), QString()});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(again.json(), answer("codeInUse"));

    const CliRun removed = run(
        {QStringLiteral("--json"), QStringLiteral("call"), QStringLiteral("DeleteAccountSet"), QStringLiteral("A7")});
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_EQ(removed.json(), answer("ok"));
    EXPECT_FALSE(QFileInfo::exists(folder));

    // The set zqcli itself is bound to is in use.
    const CliRun own = run(
        {QStringLiteral("--json"), QStringLiteral("call"), QStringLiteral("DeleteAccountSet"), QStringLiteral("001")});
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_EQ(own.json(), answer("inUse"));
}

TEST_F(Zqcli, BillnoDrawsTheNextNumberAsTheClientDoes)
{
    // The counter row is named after the table prefix plus the year and month of the given date,
    // for example CYKD with 2005-03 gives CYKD200503.
    const QString counter = QStringLiteral("select MaxNo from MaxBillNo where TableName = 'CYKD200503'");
    const CliRun first =
        run({QStringLiteral("billno"), QStringLiteral("CY"), QStringLiteral("2005-03-07"), QStringLiteral("CYKD")});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // The number is the prefix, then yyyyMM, then a four-digit serial: CY + 200503 + 0001. After
    // the draw the counter reads 2, the next serial to hand out.
    EXPECT_EQ(first.out, QStringLiteral("CY2005030001\n"));
    EXPECT_EQ(db().scalar(counter).toLongLong(), 2);

    const CliRun reserved = run({QStringLiteral("--json"), QStringLiteral("billno"), QStringLiteral("CY"),
                                 QStringLiteral("2005-03-31"), QStringLiteral("CYKD"), QStringLiteral("--reserve")});
    ASSERT_EQ(reserved.exitCode, 0) << reserved.err.toStdString();
    EXPECT_EQ(reserved.json(), (QJsonObject{{QStringLiteral("billNo"), QStringLiteral("CY2005030002")}}));
    EXPECT_EQ(db().scalar(counter).toLongLong(), 2);

    // A month whose serials are used up: an error, no number, the counter as it was.
    db().exec(QStringLiteral("update MaxBillNo set MaxNo = 10000 where TableName = 'CYKD200503'"));
    const CliRun full =
        run({QStringLiteral("billno"), QStringLiteral("CY"), QStringLiteral("2005-03-07"), QStringLiteral("CYKD")});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.out.isEmpty()) << full.out.toStdString();
    EXPECT_TRUE(full.err.contains(QStringLiteral("CYKD200503"))) << full.err.toStdString();
    EXPECT_EQ(db().scalar(counter).toLongLong(), 10000);

    // Drawing a number needs a logged-in session; without login options the command fails with
    // nothing on stdout.
    const CliRun anonymous =
        run({QStringLiteral("billno"), QStringLiteral("CY"), QStringLiteral("2005-03-07"), QStringLiteral("CYKD")}, {},
            false);
    EXPECT_EQ(anonymous.exitCode, 1);
    EXPECT_TRUE(anonymous.out.isEmpty());
}

TEST_F(Zqcli, FetchReadsAProviderWithItsOwnOrTheGivenStatement)
{
    const qint64 tables = db().scalar(QStringLiteral("select count(*) from CY_HouseTable")).toLongLong();
    // Without a statement, the provider's own query returns every row of CY_HouseTable.
    const CliRun own = run({QStringLiteral("--json"), QStringLiteral("fetch"), QStringLiteral("pCY_HouseTable")});
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_EQ(own.json().value(QStringLiteral("rows")).toArray().size(), tables);

    const CliRun given = run({QStringLiteral("--json"), QStringLiteral("fetch"), QStringLiteral("pCY_HouseTable"),
                              QStringLiteral("select a.*, b.mc as housemc from CY_HouseTable a, CY_House b "
                                             "where a.HouseID = b.id and a.BH = 'B02'")});
    ASSERT_EQ(given.exitCode, 0) << given.err.toStdString();
    const QJsonObject object = given.json();
    const QJsonArray rows = object.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 1);
    const QJsonArray fields = object.value(QStringLiteral("fields")).toArray();
    // Fields are found by name because column order follows the given statement. The alias's
    // letter case is not asserted, hence the case-insensitive match for housemc only.
    for (int i = 0; i < fields.size(); ++i) {
        const QString name = fields.at(i).toObject().value(QStringLiteral("name")).toString();
        if (name.compare(QLatin1String("housemc"), Qt::CaseInsensitive) == 0) {
            EXPECT_EQ(rows.at(0).toArray().at(i).toString(), QStringLiteral("包间"));
        }
        if (name == QLatin1String("BH")) {
            EXPECT_EQ(rows.at(0).toArray().at(i).toString(), QStringLiteral("B02"));
        }
    }

    // The two output modes report errors differently: --json puts {"error": message} on stdout,
    // while text mode leaves stdout empty and writes "zqcli: message" on stderr.
    const CliRun nope = run({QStringLiteral("--json"), QStringLiteral("fetch"), QStringLiteral("pNope")});
    EXPECT_EQ(nope.exitCode, 1);
    EXPECT_EQ(nope.json(), (QJsonObject{{QStringLiteral("error"), QStringLiteral("Provider not exported: pNope")}}));
    const CliRun nopeText = run({QStringLiteral("fetch"), QStringLiteral("pNope")});
    EXPECT_EQ(nopeText.exitCode, 1);
    EXPECT_EQ(nopeText.out, QString());
    EXPECT_EQ(nopeText.err, QStringLiteral("zqcli: Provider not exported: pNope\n"));
}

TEST_F(Zqcli, ApplyWritesAChangeFileAndReportsFailedRows)
{
    // One row of each kind. The modify names only ID in its original, so zqcli fills in the rest
    // from the stored row before applying.
    const QString good = writeFile(QStringLiteral("good.json"), R"({
        "rows": [
            {"kind": "insert", "current": {"ID": 10, "MC": "露台"}},
            {"kind": "modify", "original": {"ID": 2}, "current": {"MC": "贵宾包间"}},
            {"kind": "delete", "original": {"ID": 3}}
        ]})");
    const CliRun applied = run({QStringLiteral("apply"), QStringLiteral("pCY_House"), good});
    ASSERT_EQ(applied.exitCode, 0) << applied.out.toStdString() << applied.err.toStdString();
    EXPECT_EQ(applied.out, QStringLiteral("3 rows applied, 0 failed\n"));
    // After insert 10, rename 2 and delete 3, the table holds IDs 1, 2 and 10 in that order.
    const auto rooms = db().rows(QStringLiteral("select ID, MC from CY_House order by ID"));
    ASSERT_EQ(rooms.size(), 3);
    EXPECT_EQ(rooms.at(0), (QVariantList{qint64(1), QStringLiteral("大厅")}));
    EXPECT_EQ(rooms.at(1), (QVariantList{qint64(2), QStringLiteral("贵宾包间")}));
    EXPECT_EQ(rooms.at(2), (QVariantList{qint64(10), QStringLiteral("露台")}));

    // A row that finds nothing: all the values as read are given, so none is looked up.
    const QString oneBad = writeFile(QStringLiteral("bad.json"), R"({
        "statement": "select * from CY_House",
        "rows": [
            {"kind": "modify",
             "original": {"ID": 999, "MC": "无", "ParentCode": null, "S1": null, "S2": null, "F1": null, "F2": null},
             "current": {"MC": "有"}},
            {"kind": "insert", "current": {"ID": 11, "MC": "花园"}}
        ]})");
    // With no error allowance one failed row undoes the whole file: exit 1, "undone" is true, and
    // the valid insert of ID 11 is not kept.
    const CliRun refused =
        run({QStringLiteral("--json"), QStringLiteral("apply"), QStringLiteral("pCY_House"), oneBad});
    EXPECT_EQ(refused.exitCode, 1) << refused.out.toStdString();
    EXPECT_TRUE(refused.json().value(QStringLiteral("undone")).toBool());
    EXPECT_FALSE(refused.json().value(QStringLiteral("error")).toString().isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CY_House where ID = 11")).toLongLong(), 0);

    // --max-errors 1 tolerates the single failure: the insert is kept, exit status 2 marks a
    // partial success, and failed rows are listed by their 0-based position in the file.
    const CliRun within = run({QStringLiteral("apply"), QStringLiteral("pCY_House"), oneBad,
                               QStringLiteral("--max-errors"), QStringLiteral("1")});
    EXPECT_EQ(within.exitCode, 2) << within.err.toStdString();
    EXPECT_TRUE(within.out.startsWith(QStringLiteral("1 rows applied, 1 failed\n"
                                                     "row 0: Record not found or changed by another user\n")))
        << within.out.toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from CY_House where ID = 11")).toString(), QStringLiteral("花园"));

    // An unknown kind is rejected while the file is read, before anything reaches the server, and
    // the message names the "kind" key.
    const QString broken = writeFile(QStringLiteral("broken.json"), R"({"rows": [{"kind": "upsert"}]})");
    const CliRun unreadable =
        run({QStringLiteral("--json"), QStringLiteral("apply"), QStringLiteral("pCY_House"), broken});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_TRUE(unreadable.json().value(QStringLiteral("error")).toString().contains(QStringLiteral("kind")));
}

TEST_F(Zqcli, ThePasswordComesFromTheEnvironmentAndRefusalsAreErrors)
{
    {
        // The admin session only lives inside this block, so it is closed before any zqcli process
        // runs; it sets user 1's password.
        auto admin = fx.connectLoggedIn();
        ASSERT_TRUE(admin);
        ASSERT_TRUE(admin->call(QStringLiteral("SetPassword"), {1, QStringLiteral("tiger-7")}).ok);
    }
    const QStringList query{QStringLiteral("--json"), QStringLiteral("sql"),
                            QStringLiteral("select count(*) as n from HP")};
    QProcessEnvironment right;
    right.insert(QStringLiteral("ZQ_PASSWORD"), QStringLiteral("tiger-7"));
    QProcessEnvironment wrong;
    wrong.insert(QStringLiteral("ZQ_PASSWORD"), QStringLiteral("tiger-8"));

    const CliRun ok = run(query, right);
    EXPECT_EQ(ok.exitCode, 0) << ok.out.toStdString() << ok.err.toStdString();
    const qint64 items = db().scalar(QStringLiteral("select count(*) from HP")).toLongLong();
    // The whole line is compared exactly. Keys come out in alphabetical order, the count column is
    // reported as Integer with size 0, and a single newline ends the document.
    EXPECT_EQ(ok.out,
              QStringLiteral("{\"fields\":[{\"name\":\"n\",\"size\":0,\"type\":\"Integer\"}],"
                             "\"rows\":[[%1]]}\n")
                  .arg(items));

    // Refusal cases. A case with login false supplies its own --account and --user so the
    // fixture's valid ones are not added.
    struct Case {
        const char *name;
        QStringList args;
        QProcessEnvironment env;
        bool login;
    };
    // Each case fails for one reason only: a missing or wrong password, an unknown user, a refused
    // account-set name, an unknown command or an unknown option. Every case except the missing
    // password supplies the right password.
    const Case refusals[] = {
        {"no ZQ_PASSWORD", query, {}, true},
        {"wrong ZQ_PASSWORD", query, wrong, true},
        {"unknown user",
         QStringList{QStringLiteral("--account"), QStringLiteral("001"), QStringLiteral("--user"),
                     QStringLiteral("NOBODY")}
             + query,
         right, false},
        {"refused account set",
         QStringList{QStringLiteral("--account"), QStringLiteral(".."), QStringLiteral("--user"), QStringLiteral("SYS")}
             + query,
         right, false},
        {"unknown command", {QStringLiteral("--json"), QStringLiteral("frobnicate")}, right, true},
        {"unknown option",
         {QStringLiteral("--json"), QStringLiteral("--colour"), QStringLiteral("sql"), QStringLiteral("select 1")},
         right,
         true},
    };
    for (const Case &k : refusals) {
        SCOPED_TRACE(k.name);
        const CliRun r = run(k.args, k.env, k.login);
        // Every refusal exits 1 with a JSON error, and stdout never contains the password's text.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.json().value(QStringLiteral("error")).toString().isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("tiger")));
    }
}

TEST_F(Zqcli, ACommandLinePasswordOptionDoesNotExist)
{
    // An empty value follows --password so that, if the option existed, the arguments would still
    // parse; the refusal names the option as unknown.
    const CliRun r =
        run({QStringLiteral("--password"), QString(), QStringLiteral("call"), QStringLiteral("GetServerDate")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("unknown option --password"))) << r.err.toStdString();
}

// ---- publishing client builds

class ZqcliUpgrade : public Zqcli {
protected:
    // A fresh key pair through the command; false when it did not come out.
    bool makeKeys()
    {
        // Key generation takes the public key's path, then the secret key's path, and needs no
        // login.
        const CliRun made = run({QStringLiteral("upgrade-keygen"), publicKeyPath, secretKeyPath}, {}, false);
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return made.exitCode == 0;
    }

    CliRun publish(const QString &program, const QString &from, const QString &to)
    {
        // --json lets the tests read the published summary with json(); the fixture's login is
        // used because publishing writes to the server's registry.
        return run({QStringLiteral("--json"), QStringLiteral("upgrade-publish"), program, from, to,
                    QStringLiteral("--key"), secretKeyPath});
    }

    // The registry's rows of one product: file name, version, size column, bytes.
    struct Published {
        QString fileName;
        QString version;
        double size = 0;
        QByteArray bytes;
    };
    // Reads the registry database directly. Program bytes are selected as hex and decoded, so the
    // binary column arrives intact through a text value. Ordering by version, then file name, puts
    // each program before its ".sig" row.
    QVector<Published> published(const QString &product)
    {
        DbFile registry(fx.registryPath());
        QVector<Published> result;
        for (const QVariantList &row : registry.rows(
                 QStringLiteral("select sFileName, sVersion, F1, hex(pict) from VersionInfor where sName = '%1' "
                                "order by sVersion, sFileName")
                     .arg(product)))
            result.append({row.at(0).toString(), row.at(1).toString(), row.at(2).toDouble(),
                           QByteArray::fromHex(row.at(3).toString().toLatin1())});
        return result;
    }

    // Reads the public key file afresh and wraps the bytes in a read-only QBuffer. True only when
    // the key loads and the signature matches the bytes for that product, version and file name.
    bool verifies(const QByteArray &signature, const client::UpgradeRelease &release, const QByteArray &bytes)
    {
        QString error;
        const auto trusted = client::readUpgradePublicKeyFile(publicKeyPath, &error);
        EXPECT_TRUE(trusted) << error.toStdString();
        QBuffer program;
        program.setData(bytes);
        program.open(QIODevice::ReadOnly);
        return trusted && client::verifyUpgrade(*trusted, release, program, signature);
    }

    // Both key paths lie in the temporary folder and stay absent until makeKeys runs.
    const QString publicKeyPath = files.filePath(QStringLiteral("publisher.pub"));
    const QString secretKeyPath = files.filePath(QStringLiteral("publisher.key"));
};

TEST_F(ZqcliUpgrade, KeygenWritesAPairWhoseSecretHalfOnlyTheOwnerMayRead)
{
    ASSERT_TRUE(makeKeys());
    // Masking out the owner's read and write bits must leave nothing, so group and others get no
    // access to the secret key.
    EXPECT_EQ(QFileInfo(secretKeyPath).permissions()
                  & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    QString error;
    const auto publicKey = client::readUpgradePublicKeyFile(publicKeyPath, &error);
    ASSERT_TRUE(publicKey) << error.toStdString();
    client::UpgradeSecretKey secretKey;
    ASSERT_TRUE(client::readUpgradeSecretKeyFile(secretKeyPath, secretKey, &error)) << error.toStdString();
    // The public key derived from the secret file must equal the written public file, so the two
    // files form one pair.
    EXPECT_EQ(secretKey.publicKey(), *publicKey);

    // Neither file is ever written over: an existing key may be the one the installations trust.
    const QByteArray secretBefore = [&] {
        QFile f(secretKeyPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    struct Case {
        const char *name;
        QString publicPath;
        QString secretPath;
    };
    // Each case pairs one existing file with one fresh path. The checks after the loop show a
    // refusal creates neither file, so no half pair is left behind.
    const Case clashes[] = {
        {"public file exists", publicKeyPath, files.filePath(QStringLiteral("other.key"))},
        {"secret file exists", files.filePath(QStringLiteral("other.pub")), secretKeyPath},
    };
    for (const Case &c : clashes) {
        SCOPED_TRACE(c.name);
        const CliRun r = run({QStringLiteral("upgrade-keygen"), c.publicPath, c.secretPath}, {}, false);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("never overwritten"))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(files.filePath(QStringLiteral("other.key"))));
    EXPECT_FALSE(QFileInfo::exists(files.filePath(QStringLiteral("other.pub"))));
    QFile after(secretKeyPath);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), secretBefore);
}

TEST_F(ZqcliUpgrade, PublishStoresTheSignedBuildUnderTheProductItUpgrades)
{
    ASSERT_TRUE(makeKeys());
    // Deterministic content, so the stored program can be compared byte for byte with what was
    // sent.
    QByteArray build(150000, Qt::Uninitialized);
    for (int i = 0; i < build.size(); ++i)
        build[i] = char((i * 7 + i / 251) & 0xff);
    const QString programPath = writeFile(QStringLiteral("ZqClient-1.7"), build);

    const CliRun r = publish(programPath, QStringLiteral("V1.6"), QStringLiteral("V1.7"));
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // The product the build is stored under is derived from the version it upgrades from, V1.6,
    // and the reported size is the file's length.
    EXPECT_EQ(r.json().value(QStringLiteral("sName")).toString(), QStringLiteral("zezeV1.6"));
    EXPECT_EQ(r.json().value(QStringLiteral("bytes")).toDouble(), double(build.size()));

    QVector<Published> rows = published(QStringLiteral("zezeV1.6"));
    ASSERT_EQ(rows.size(), 2);
    // The stored file name is "ZqClient" although the local file is named "ZqClient-1.7".
    EXPECT_EQ(rows.at(0).fileName, QStringLiteral("ZqClient"));
    EXPECT_EQ(rows.at(0).version, QStringLiteral("V1.7"));
    EXPECT_EQ(rows.at(0).bytes, build);  // the program column holds the program file, nothing else
    EXPECT_EQ(rows.at(0).size, double(build.size()));
    EXPECT_EQ(rows.at(1).fileName, QStringLiteral("ZqClient.sig"));
    EXPECT_EQ(rows.at(1).version, QStringLiteral("V1.7"));
    // The second row is the detached signature, of exactly kUpgradeSignatureBytes bytes.
    ASSERT_EQ(rows.at(1).bytes.size(), client::kUpgradeSignatureBytes);

    const QByteArray signature = rows.at(1).bytes;
    const client::UpgradeRelease release{QStringLiteral("zezeV1.6"), QStringLiteral("V1.7"),
                                         QStringLiteral("ZqClient")};
    EXPECT_TRUE(verifies(signature, release, build));
    // The signature speaks for this product, version and file name only.
    struct Replay {
        const char *name;
        client::UpgradeRelease release;
    };
    // Each replay changes one field of the release. Verification fails in every case, so the
    // signature covers product, version and file name together.
    const Replay replays[] = {
        {"as a later version", {release.productName, QStringLiteral("V1.8"), release.fileName}},
        {"to another product", {QStringLiteral("zezeV1.5"), release.version, release.fileName}},
        {"as another file", {release.productName, release.version, QStringLiteral("ZqServer")}},
    };
    for (const Replay &replay : replays)
        EXPECT_FALSE(verifies(signature, replay.release, build)) << replay.name;

    // Publishing the same version again replaces the build; other versions stay.
    ASSERT_EQ(publish(programPath, QStringLiteral("V1.6"), QStringLiteral("V1.8")).exitCode, 0);
    QByteArray rebuilt = build;
    rebuilt[0] = char(rebuilt[0] ^ 1);
    ASSERT_EQ(
        publish(writeFile(QStringLiteral("ZqClient-1.7b"), rebuilt), QStringLiteral("V1.6"), QStringLiteral("V1.7"))
            .exitCode,
        0);
    rows = published(QStringLiteral("zezeV1.6"));
    // Four rows: V1.7's program and signature, now for the rebuilt bytes, and V1.8's pair still
    // holding the original build. "V1.7" sorts before "V1.8" as text.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0).bytes, rebuilt);
    EXPECT_TRUE(verifies(rows.at(1).bytes, release, rebuilt));
    EXPECT_EQ(rows.at(2).version, QStringLiteral("V1.8"));
    EXPECT_EQ(rows.at(2).bytes, build);
}

TEST_F(ZqcliUpgrade, PublishRefusesWhatNoClientCouldTrustOrTake)
{
    ASSERT_TRUE(makeKeys());
    const QString programPath = writeFile(QStringLiteral("ZqClient"),
                                          QByteArray("\x7f"
                                                     "ELF build"));
    // A copy of the real secret key that group and others may read; it is refused on mode alone,
    // with a message naming 0600.
    const QString openKeyPath = files.filePath(QStringLiteral("open.key"));
    ASSERT_TRUE(QFile::copy(secretKeyPath, openKeyPath));
    ASSERT_TRUE(
        QFile::setPermissions(openKeyPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // The public key file as written by keygen has a wider mode than 0600, so it too fails the
    // mode test.
    const QString publicAsSecret = publicKeyPath;

    struct Case {
        const char *name;
        QStringList args;
        bool login;
        const char *says;
    };
    const Case cases[] = {
        {"a key file others may read",
         {QStringLiteral("upgrade-publish"), programPath, QStringLiteral("V1.6"), QStringLiteral("V1.7"),
          QStringLiteral("--key"), openKeyPath},
         true,
         "0600"},
        {"no key file",
         {QStringLiteral("upgrade-publish"), programPath, QStringLiteral("V1.6"), QStringLiteral("V1.7")},
         true,
         "--key"},
        {"a public key as the secret one",
         {QStringLiteral("upgrade-publish"), programPath, QStringLiteral("V1.6"), QStringLiteral("V1.7"),
          QStringLiteral("--key"), publicAsSecret},
         true,
         "0600"},
        // Versions compare as text: V1.10 sorts before V1.6, so a V1.6 client would never see it.
        {"V1.10 after V1.6",
         {QStringLiteral("upgrade-publish"), programPath, QStringLiteral("V1.6"), QStringLiteral("V1.10"),
          QStringLiteral("--key"), secretKeyPath},
         true,
         "does not come after"},
        {"the same version",
         {QStringLiteral("upgrade-publish"), programPath, QStringLiteral("V1.6"), QStringLiteral("v1.6"),
          QStringLiteral("--key"), secretKeyPath},
         true,
         "does not come after"},
        {"no program",
         {QStringLiteral("upgrade-publish"), files.filePath(QStringLiteral("missing")), QStringLiteral("V1.6"),
          QStringLiteral("V1.7"), QStringLiteral("--key"), secretKeyPath},
         true,
         "cannot read"},
        {"not logged in",
         {QStringLiteral("upgrade-publish"), programPath, QStringLiteral("V1.6"), QStringLiteral("V1.7"),
          QStringLiteral("--key"), secretKeyPath},
         false,
         "请先登录"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case exits 1 with its expected phrase on stderr; the check after the loop confirms
        // nothing reached the registry.
        const CliRun r = run(c.args, {}, c.login);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    EXPECT_TRUE(published(QStringLiteral("zezeV1.6")).isEmpty());
    // The public key file is 0644, so it fails the mode test before its content is looked at;
    // a 0600 copy of it is still no secret key.
    const QString privatePublic = files.filePath(QStringLiteral("public-0600.key"));
    ASSERT_TRUE(QFile::copy(publicKeyPath, privatePublic));
    ASSERT_TRUE(QFile::setPermissions(privatePublic, QFile::ReadOwner | QFile::WriteOwner));
    // Only the content check can refuse this file, since its mode passes.
    const CliRun r = run({QStringLiteral("upgrade-publish"), programPath, QStringLiteral("V1.6"),
                          QStringLiteral("V1.7"), QStringLiteral("--key"), privatePublic});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("not a secret key file"))) << r.err.toStdString();
    EXPECT_TRUE(published(QStringLiteral("zezeV1.6")).isEmpty());
}

// The change file on its own: how hand-written rows become a change packet.
TEST(ZqcliChangeFile, RowsBecomeAChangePacketOverTheProvidersFields)
{
    // The provider's fields in order; every packet row is laid out as ID, MC, S1.
    DataPacket fields;
    for (const char *name : {"ID", "MC", "S1"}) {
        FieldDescription f;
        f.name = QString::fromLatin1(name);
        fields.fields << f;
    }
    // The stored rows. Rows 2 and 3 share the same MC, so an original giving only MC matches two
    // rows.
    const QVector<Row> now{{qint64(1), QStringLiteral("大厅"), QVariant()},
                           {qint64(2), QStringLiteral("包间"), QStringLiteral("x")},
                           {qint64(3), QStringLiteral("包间"), QStringLiteral("y")}};
    // Counts how often buildChangePacket asks for the stored rows.
    int reads = 0;
    // The reader fills the stored rows and reports success; its error argument is left untouched.
    const auto current = [&](QVector<Row> *rows, QString *) {
        ++reads;
        *rows = now;
        return true;
    };

    struct Case {
        const char *name;
        const char *json;
        bool ok;
        const char *errorPart;
    };
    // "mc" in the first case matches field MC, so field names in the file are compared ignoring
    // case. Partial originals must match exactly one stored row, and the message gives the count
    // found.
    const Case cases[] = {
        {"partial original found once", R"({"rows":[{"kind":"modify","original":{"mc":"大厅"},"current":{"S1":"z"}}]})",
         true, ""},
        {"partial original matching two rows", R"({"rows":[{"kind":"delete","original":{"MC":"包间"}}]})", false,
         "matches 2 rows"},
        {"partial original matching none", R"({"rows":[{"kind":"delete","original":{"ID":9}}]})", false,
         "matches 0 rows"},
        {"unknown field", R"({"rows":[{"kind":"insert","current":{"Nope":1}}]})", false, "no field Nope"},
        {"original on an insert", R"({"rows":[{"kind":"insert","original":{"ID":1},"current":{"ID":1}}]})", false,
         "original"},
        {"delete without original", R"({"rows":[{"kind":"delete"}]})", false, "original"},
        {"not JSON", R"({"rows":[)", false, "not JSON"},
        {"unknown key", R"({"rowz":[]})", false, "rowz"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        cli::ChangeFile file;
        ChangePacket packet;
        QString error;
        // Parsing and building share one error string; building runs only when parsing succeeded.
        const bool ok = cli::parseChangeFile(QByteArray(k.json), &file, &error)
            && cli::buildChangePacket(file, fields, current, &packet, &error);
        EXPECT_EQ(ok, k.ok) << error.toStdString();
        if (!k.ok) {
            EXPECT_TRUE(error.contains(QString::fromLatin1(k.errorPart))) << error.toStdString();
        }
    }

    // A modify: the original is the stored row, the current one differs only where given.
    cli::ChangeFile file;
    ChangePacket packet;
    QString error;
    reads = 0;
    // Three rows trace three paths: an insert, a modify with a partial original that is looked up,
    // and a modify whose original gives every field.
    ASSERT_TRUE(cli::parseChangeFile(R"({"statement":"select * from CY_House","rows":[
        {"kind":"insert","current":{"ID":4,"MC":"雅座"}},
        {"kind":"modify","original":{"ID":2},"current":{"S1":null}},
        {"kind":"modify","original":{"ID":7,"MC":"旧","S1":"a"},"current":{"MC":"新"}}]})",
                                     &file, &error))
        << error.toStdString();
    ASSERT_TRUE(cli::buildChangePacket(file, fields, current, &packet, &error)) << error.toStdString();
    // Only the second row leaves fields out, so the stored rows are read exactly once.
    EXPECT_EQ(reads, 1) << "the rows are read once, and only for originals with fields left out";
    EXPECT_EQ(packet.statement, QStringLiteral("select * from CY_House"));
    ASSERT_EQ(packet.rows.size(), 3);
    EXPECT_EQ(packet.rows[0].kind, ChangeKind::Insert);
    // Unset fields of an insert stay null and unassigned: ID and MC given, S1 not, so assigned
    // reads true, true, false.
    EXPECT_EQ(packet.rows[0].current, (Row{qint64(4), QStringLiteral("雅座"), QVariant()}));
    EXPECT_EQ(packet.rows[0].assigned, (QVector<bool>{true, true, false}));
    EXPECT_EQ(packet.rows[1].original, now[1]);
    // The current row starts as a copy of the looked-up original, ID 2. Only S1 is set, to an
    // explicit null, which still counts as assigned.
    EXPECT_EQ(packet.rows[1].current, (Row{qint64(2), QStringLiteral("包间"), QVariant()}));
    EXPECT_EQ(packet.rows[1].assigned, (QVector<bool>{false, false, true}));
    // Every value given: taken as read, not looked up (it may be stale on purpose).
    EXPECT_EQ(packet.rows[2].original, (Row{qint64(7), QStringLiteral("旧"), QStringLiteral("a")}));
    EXPECT_EQ(packet.rows[2].current, (Row{qint64(7), QStringLiteral("新"), QStringLiteral("a")}));
}

// parseArgument reads an argument as JSON when the whole text is one JSON value and as plain text
// otherwise.
TEST(ZqcliArguments, ArgumentsAreJsonWhenTheyReadAsJsonAndTextOtherwise)
{
    // A JSON integer becomes qint64, and a fraction becomes a double.
    EXPECT_EQ(cli::parseArgument(QStringLiteral("5")), QVariant(qint64(5)));
    EXPECT_EQ(cli::parseArgument(QStringLiteral("-1.5")), QVariant(-1.5));
    // A quoted "5" stays text. An unquoted A01 is not JSON, so it passes through as text.
    EXPECT_EQ(cli::parseArgument(QStringLiteral("\"5\"")), QVariant(QStringLiteral("5")));
    EXPECT_EQ(cli::parseArgument(QStringLiteral("A01")), QVariant(QStringLiteral("A01")));
    // Empty input is empty text, not an invalid value, while JSON null becomes an invalid
    // QVariant.
    EXPECT_EQ(cli::parseArgument(QString()), QVariant(QString()));
    EXPECT_FALSE(cli::parseArgument(QStringLiteral("null")).isValid());
    EXPECT_EQ(cli::parseArgument(QStringLiteral("[\"CY_KDZB\",\"JE>0\"]")),
              QVariant(QVariantList{QStringLiteral("CY_KDZB"), QStringLiteral("JE>0")}));
    // "1, 2" is not a single JSON value, so it is taken as text rather than split into two
    // numbers.
    EXPECT_EQ(cli::parseArgument(QStringLiteral("1, 2")), QVariant(QStringLiteral("1, 2"))) << "two values are not one";
}

}  // namespace
}  // namespace zq::test
