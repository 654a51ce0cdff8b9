/*
 * The command-line client: arguments are parsed into Options, a command is looked up by name in a
 * table, and a server connection is opened only for commands that need one, in the order trust,
 * open, account set, login. Each handler returns the exit code and prints through Printer, either
 * as text or as one compact JSON line on stdout. Free helpers convert between QVariant and JSON,
 * print rows and tables, and turn a JSON change file into a ChangePacket. The apply path runs
 * parseChangeFile, then buildChangePacket, then the server's apply, then showApplyResult.
 */
#include "tools/zqcli/cli.h"

#include "client/data/bill_number.h"
#include "client/data/client_dataset.h"
#include "client/data/mnemonic.h"
#include "client/session/core/signature.h"
#include "common/client_connection.h"
#include "common/text_table.h"
#include "common/values.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace zq::cli {

namespace {

// Module opened when --module is not given; it also appears in the "cannot open" error message
// together with the host and port.
const QString kDefaultModule = QStringLiteral("Lmrs.datas");
// Provider that sql, exec and billno send their statements through; fetch and apply take their
// provider from the arguments instead.
const QString kScratchProvider = QStringLiteral("pTmp");
// Port used unless --port gives a value from 1 to 65535.
constexpr quint16 kDefaultPort = 211;
// Passed to the connection's open as its timeout in milliseconds, so 30 seconds.
constexpr int kConnectTimeoutMs = 30000;

// Printed after every argument error and when no command is given; as an error it goes to stderr,
// or into the "error" field of the JSON line when --json was seen.
const char *const kUsage =
    "usage: zqcli [--host H] [--port P] [--module NAME] [--account NO] [--user CODE] [--json]\n"
    "             [--fingerprint SHA256:..] [--plain] COMMAND ARGS\n"
    "  sql \"STATEMENT\"                         rows of a statement (on pTmp)\n"
    "  exec \"STATEMENT\"                        execute a statement (on pTmp), print rows changed\n"
    "  call METHOD [ARG...]                    call a module method\n"
    "  fetch PROVIDER [\"STATEMENT\"]            rows of a provider\n"
    "  apply PROVIDER FILE.json [--max-errors N]   apply a change file\n"
    "  billno PREFIX DATE COUNTER [--reserve]  draw the next bill number (DATE yyyy-MM-dd)\n"
    "  mnemonic TEXT                           the mnemonic code of a name, as the item form\n"
    "                                          fills it (no server needed)\n"
    "  upgrade-keygen PUBLIC_FILE SECRET_FILE  make a publisher key pair (the secret file 0600)\n"
    "  upgrade-publish PROGRAM FROM TO --key SECRET_FILE\n"
    "                                          sign PROGRAM as version TO and publish it to the\n"
    "                                          clients of version FROM (needs the account-set right)\n"
    "The password of --user is read from the environment variable ZQ_PASSWORD.\n"
    "Connections are encrypted: a server met for the first time is trusted and its certificate's\n"
    "fingerprint kept in ~/.config/zq/known_servers (said on stderr); a known server showing another\n"
    "certificate is refused. --fingerprint accepts only that certificate; --plain asks for a\n"
    "connection without encryption, which the server refuses unless its settings allow it.\n";

// How the registry's VersionInfor holds a published client is the client's to say: the program
// row, and beside it, with the same sName and sVersion, a row whose pict is the signature.
const QString kProgramFileName = zq::client::kUpgradeProgramFileName;
const QString kSignatureFileName = zq::client::kUpgradeSignatureFileName;
// Provider through which upgrade-publish deletes and inserts the VersionInfor rows.
const QString kRegistryProvider = QStringLiteral("pAccountTemp");

// The order in which the database compares versions: text, without regard to the case of ASCII
// letters ("V1.10" comes before "V1.6").
bool comesAfter(const QString &later, const QString &earlier)
{
    // Only the bytes A to Z of the UTF-8 form are folded, so other letters keep their case and
    // compare by byte value.
    auto folded = [](const QString &text) {
        QByteArray bytes = text.toUtf8();
        for (char &c : bytes) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        return bytes;
    };
    // Strict comparison: the same version, or one differing only in ASCII case, does not come
    // after itself. Example: "V1.10" and "V1.6" fold to "v1.10" and "v1.6", which agree up to
    // "v1.", then '1' (0x31) sorts below '6' (0x36), so false.
    return folded(later) > folded(earlier);
}

// Filled by parseOptions; anything not given keeps the default below. positional holds the command
// name first, then its arguments, in the order they stood on the command line.
struct Options {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = kDefaultPort;
    QString module = kDefaultModule;
    QString account;
    QString user;
    QString keyFile;  // upgrade-publish: the publisher's secret key file
    QString fingerprint;  // the only certificate accepted; empty: trust on first use
    bool plain = false;
    bool json = false;
    bool reserve = false;  // billno: look at the number without advancing the counter
    // Sent unchanged with apply and quoted as "the limit" when the server undoes a packet;
    // parseOptions accepts only -1 and above.
    int maxErrors = 0;
    QStringList positional;
};

// What a command prints: either an error or its output, in text or JSON form.
class Printer {
public:
    // Only references to the streams are kept, so they must outlive the Printer; the JSON mode is
    // fixed at construction.
    Printer(bool json, QTextStream &out, QTextStream &err) : json_(json), out_(out), err_(err) {}
    bool json() const { return json_; }

    // In JSON mode the error goes to stdout as {"error": message}, so a script reads results and
    // errors from one stream; otherwise to stderr after "zqcli: ". Both streams are flushed, and
    // Failure is returned so a handler can end with return printer_.error(...).
    int error(const QString &message)
    {
        if (json_) {
            out_ << QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact)
                 << '\n';
        } else {
            err_ << "zqcli: " << message << '\n';
        }
        out_.flush();
        err_.flush();
        return Failure;
    }
    // A line for the person at the terminal, never mixed into the output.
    void notice(const QString &message)
    {
        // Always stderr, even with --json, so stdout stays one JSON document per line; the trust
        // check's remarks arrive here.
        err_ << "zqcli: " << message << '\n';
        err_.flush();
    }
    void print(const QJsonObject &object)
    {
        // Compact, so each object is exactly one line of output.
        out_ << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
        out_.flush();
    }
    void print(const QString &text)
    {
        out_ << text;
        // The newline is added only when missing, so texts that already end in one (tables, apply
        // summaries, usage) get no blank line after them.
        if (!text.endsWith(QLatin1Char('\n')))
            out_ << '\n';
        out_.flush();
    }

private:
    bool json_;
    QTextStream &out_;
    QTextStream &err_;
};

// Fifteen significant digits, so 0.1 prints as "0.1" without binary noise and 1e20 prints as
// "1e+20".
QString numberText(double d) { return QString::number(d, 'g', 15); }

// Scalars only; lists and maps go through JSON.
QString displayText(const QVariant &value)
{
    // Invalid and null values both print as NULL, in tables as in call results.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    // Only the size is shown, e.g. "<12 bytes>"; the JSON output carries the contents in base64
    // through toJson.
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return numberText(value.toDouble());
    // A map gives an object and a list an array, e.g. a list of 1 and "a" prints as [1,"a"].
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList) {
        const QJsonValue json = toJson(value);
        return QString::fromUtf8(json.isObject() ? QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact)
                                                 : QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    }
    // Booleans print as 1 and 0, the same integers fromJson makes of JSON true and false.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

QJsonObject rowObject(const QVector<zq::FieldDescription> &fields, const zq::Row &row)
{
    QJsonObject object;
    // Stops at the shorter of fields and row, so a short row leaves later fields out; a repeated
    // field name keeps the later value.
    for (int i = 0; i < fields.size() && i < row.size(); ++i)
        object.insert(fields.at(i).name, toJson(row.at(i)));
    return object;
}

QString rowText(const QVector<zq::FieldDescription> &fields, const zq::Row &row)
{
    QStringList parts;
    // Same positional pairing as rowObject, giving e.g. "id=7, name=Pen".
    for (int i = 0; i < fields.size() && i < row.size(); ++i)
        parts << fields.at(i).name + QLatin1Char('=') + displayText(row.at(i));
    return parts.join(QStringLiteral(", "));
}

// Parses the options wherever they stand; "--" ends them.
bool parseOptions(const QStringList &arguments, Options *options, QString *error)
{
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // An argument is positional when options have ended, when it does not start with "--", or
        // when it is "--" itself (size 2), which the next check turns into the end marker. So "-x"
        // is a positional rather than an unknown option, and options may stand after the command,
        // as in sql --json "select 1".
        if (optionsEnded || !arg.startsWith(QLatin1String("--")) || arg.size() == 2) {
            if (!optionsEnded && arg == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            options->positional << arg;
            continue;
        }
        if (arg == QLatin1String("--json")) {
            options->json = true;
            continue;
        }
        if (arg == QLatin1String("--reserve")) {
            options->reserve = true;
            continue;
        }
        if (arg == QLatin1String("--plain")) {
            options->plain = true;
            continue;
        }
        // Each of these takes the next argument as its value, even when that argument itself
        // starts with "--".
        static const QStringList withValue{QStringLiteral("--host"),   QStringLiteral("--port"),
                                           QStringLiteral("--module"), QStringLiteral("--account"),
                                           QStringLiteral("--user"),   QStringLiteral("--max-errors"),
                                           QStringLiteral("--key"),    QStringLiteral("--fingerprint")};
        if (!withValue.contains(arg)) {
            *error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
        // An option with a value as the very last argument has nothing to take.
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return false;
        }
        const QString value = arguments.at(++i);
        bool ok = true;
        if (arg == QLatin1String("--host")) {
            options->host = value;
        } else if (arg == QLatin1String("--port")) {
            const uint port = value.toUInt(&ok);
            // A failed toUInt already leaves ok false; 0 and anything above 65535 are refused too,
            // so the narrowed port stored below never reaches a connection.
            ok = ok && port > 0 && port <= 65535;
            options->port = quint16(port);
        } else if (arg == QLatin1String("--module")) {
            options->module = value;
        } else if (arg == QLatin1String("--account")) {
            options->account = value;
        } else if (arg == QLatin1String("--user")) {
            options->user = value;
        } else if (arg == QLatin1String("--key")) {
            options->keyFile = value;
        } else if (arg == QLatin1String("--fingerprint")) {
            // normalizedFingerprint decides which forms are accepted; an unaccepted one is a bad
            // value, never the empty fingerprint that means trust on first use.
            const std::optional<QString> fingerprint = zq::normalizedFingerprint(value);
            ok = fingerprint.has_value();
            options->fingerprint = fingerprint.value_or(QString());
        } else {
            // The last branch can only be --max-errors, the one name in withValue not handled
            // above; values below -1 are refused.
            options->maxErrors = value.toInt(&ok);
            ok = ok && options->maxErrors >= -1;
        }
        if (!ok) {
            *error = QStringLiteral("bad value for %1: %2").arg(arg, value);
            return false;
        }
    }
    return true;
}

// Every row: the server may hand them over in packets.
zq::FetchResult fetchAll(zq::ClientConnection &connection, const QString &provider, const QString &statement)
{
    zq::FetchResult result = connection.fetch(provider, statement, {}, {}, -1);
    // Keeps calling fetchMore with the latest cursor until a packet says endOfData, appending each
    // packet's rows and carrying its cursor forward.
    while (result.ok && !result.packet.endOfData) {
        const zq::FetchResult more = connection.fetchMore(result.packet.cursor, -1);
        // On failure the error of the later call replaces the result; rows read so far stay in the
        // packet, but showPacket prints only the error.
        if (!more.ok) {
            result.ok = false;
            result.error = more.error;
            break;
        }
        result.packet.rows += more.packet.rows;
        result.packet.endOfData = more.packet.endOfData;
        result.packet.cursor = more.packet.cursor;
    }
    return result;
}

// Runs one command: run looks the name up in a table, checks the argument count, opens and
// authorises connection_ only when the command needs the server, then calls the handler, whose
// return value becomes the exit code. It keeps references to the options, environment and printer,
// which the free run function holds for the whole call.
class Command {
public:
    Command(const Options &options, const QProcessEnvironment &environment, Printer &printer)
        : options_(options), environment_(environment), printer_(printer)
    {}

    int run()
    {
        // No command at all is an error that shows the usage.
        if (options_.positional.isEmpty())
            return printer_.error(QString::fromLatin1(kUsage));
        const QString command = options_.positional.first();
        const QStringList args = options_.positional.mid(1);
        using Handler = int (Command::*)(const QStringList &);
        // minArgs and maxArgs count the arguments after the command name; needsServer false lets a
        // command run without any connection.
        struct Entry {
            const char *name;
            int minArgs;
            int maxArgs;
            Handler handler;
            bool needsServer = true;
        };
        // "call" takes the method name plus up to 999 arguments; "fetch" takes a provider and an
        // optional statement; mnemonic and upgrade-keygen work offline.
        static const Entry commands[] = {
            {"sql", 1, 1, &Command::sql},
            {"exec", 1, 1, &Command::exec},
            {"call", 1, 1000, &Command::call},
            {"fetch", 1, 2, &Command::fetch},
            {"apply", 2, 2, &Command::apply},
            {"billno", 3, 3, &Command::billno},
            {"mnemonic", 1, 1, &Command::mnemonic, false},
            {"upgrade-keygen", 2, 2, &Command::upgradeKeygen, false},
            {"upgrade-publish", 3, 3, &Command::upgradePublish},
        };
        for (const Entry &entry : commands) {
            if (command != QLatin1String(entry.name))
                continue;
            // The count is checked before connecting, so a malformed command fails without any
            // network traffic.
            if (args.size() < entry.minArgs || args.size() > entry.maxArgs)
                return printer_.error(QStringLiteral("wrong number of arguments for %1\n").arg(command)
                                      + QString::fromLatin1(kUsage));
            QString error;
            // A failed open, ConnectAct or Login ends the run with that error before the handler
            // runs.
            if (entry.needsServer && !connect(&error))
                return printer_.error(error);
            return (this->*entry.handler)(args);
        }
        return printer_.error(QStringLiteral("unknown command %1\n").arg(command) + QString::fromLatin1(kUsage));
    }

private:
    // The order matters: plain mode and trust must be set before open, and Login is sent only
    // after ConnectAct has accepted the account set, when one is given.
    bool connect(QString *error)
    {
        connection_.setPlain(options_.plain);
        // With no --fingerprint, trustOnFirstUse keeps certificates in the known-servers file
        // found through the environment; its remarks go to stderr through printer_.notice.
        connection_.setTrust(zq::trustOnFirstUse(zq::KnownServers::userFile(environment_), options_.fingerprint,
                                                 [this](const QString &notice) { printer_.notice(notice); }));
        if (!connection_.open(options_.host, options_.port, options_.module, kConnectTimeoutMs, error)) {
            *error = QStringLiteral("cannot open %1 on %2:%3: %4")
                         .arg(options_.module, options_.host)
                         .arg(options_.port)
                         .arg(*error);
            return false;
        }
        if (!options_.account.isEmpty()) {
            // ConnectAct gets four arguments with the account number in the second; a Value of 0
            // accepts, any other value refuses and is shown in the message.
            const auto bound =
                connection_.call(QStringLiteral("ConnectAct"), {QString(), options_.account, QString(), QString()});
            if (!bound.ok) {
                *error = QStringLiteral("ConnectAct: ") + bound.error;
                return false;
            }
            if (bound.value.toInt() != 0) {
                *error = QStringLiteral("ConnectAct refused account set %1 (Value %2)")
                             .arg(options_.account, displayText(bound.value));
                return false;
            }
        }
        if (!options_.user.isEmpty()) {
            // An unset ZQ_PASSWORD gives an empty password, which is still sent.
            const QString password = environment_.value(QStringLiteral("ZQ_PASSWORD"));
            const auto login = connection_.call(QStringLiteral("Login"), {options_.user, password});
            if (!login.ok) {
                *error = QStringLiteral("Login: ") + login.error;
                return false;
            }
            // Login answers with a map whose "result" text decides: two known refusals get their
            // own messages, and any result other than "ok" refuses with the whole reply shown.
            const QString result = login.value.toMap().value(QStringLiteral("result")).toString();
            if (result == QLatin1String("unknownCode")) {
                *error = QStringLiteral("login refused: unknown user code %1").arg(options_.user);
                return false;
            }
            if (result == QLatin1String("wrongPassword")) {
                *error = QStringLiteral("login refused: wrong password for %1 (ZQ_PASSWORD)").arg(options_.user);
                return false;
            }
            if (result != QLatin1String("ok")) {
                *error = QStringLiteral("login refused: %1").arg(displayText(login.value));
                return false;
            }
        }
        return true;
    }

    // Shared by sql and fetch: the whole packet becomes one JSON object with "fields" and "rows",
    // or a text table ending in a row count.
    int showPacket(const zq::FetchResult &fetched)
    {
        if (!fetched.ok)
            return printer_.error(fetched.error);
        if (printer_.json())
            printer_.print(packetToJson(fetched.packet));
        else
            printer_.print(formatTable(fetched.packet));
        return Success;
    }

    // All packets are collected before anything is printed, so the table's column widths cover
    // every row.
    int sql(const QStringList &args) { return showPacket(fetchAll(connection_, kScratchProvider, args.at(0))); }

    // With only a provider, args.value(1) gives an empty statement, leaving the choice of rows to
    // the provider.
    int fetch(const QStringList &args) { return showPacket(fetchAll(connection_, args.at(0), args.value(1))); }

    // Runs the statement on the scratch provider and reports only the count of rows changed;
    // rowsAffected becomes a JSON number through double.
    int exec(const QStringList &args)
    {
        const zq::ExecuteResult result = connection_.execute(kScratchProvider, args.at(0));
        if (!result.ok)
            return printer_.error(result.error);
        if (printer_.json())
            printer_.print(QJsonObject{{QStringLiteral("rowsAffected"), double(result.rowsAffected)}});
        else
            printer_.print(QStringLiteral("%1 rows changed").arg(result.rowsAffected));
        return Success;
    }

    // The first argument is the method name; each later one goes through parseArgument, so call M
    // 42 "\"42\"" abc sends the integer 42, the text 42 and the text abc.
    int call(const QStringList &args)
    {
        QVariantList values;
        for (int i = 1; i < args.size(); ++i)
            values << parseArgument(args.at(i));
        const zq::CallResult result = connection_.call(args.at(0), values);
        if (!result.ok)
            return printer_.error(result.error);
        if (printer_.json())
            printer_.print(QJsonObject{{QStringLiteral("result"), toJson(result.value)}});
        else
            printer_.print(displayText(result.value));
        return Success;
    }

    // Reads and checks the change file, learns the provider's fields, builds the change packet,
    // sends it with --max-errors and reports per-row results; any failure before the send leaves
    // the server untouched.
    int apply(const QStringList &args)
    {
        const QString provider = args.at(0);
        QFile file(args.at(1));
        if (!file.open(QIODevice::ReadOnly))
            return printer_.error(QStringLiteral("cannot read %1: %2").arg(args.at(1), file.errorString()));
        ChangeFile changes;
        QString error;
        if (!parseChangeFile(file.readAll(), &changes, &error))
            return printer_.error(QStringLiteral("%1: %2").arg(args.at(1), error));

        // The field descriptions, as a client holds them after reading the provider.
        zq::FetchResult described = connection_.fetch(provider, changes.statement, {}, {}, 0);
        // The fetch above asks for 0 records, so only the field descriptions are used here.
        if (!described.ok)
            return printer_.error(described.error);
        // A cursor the server kept open for the unsent rows is closed, since these rows are read
        // again in full only if buildChangePacket needs them.
        if (!described.packet.endOfData && described.packet.cursor != 0)
            connection_.closeCursor(described.packet.cursor);

        // Reads every row of the provider with the file's statement; buildChangePacket calls this
        // at most once, only when some "original" does not name every non-deferred field.
        auto currentRows = [&](QVector<zq::Row> *rows, QString *message) {
            const zq::FetchResult all = fetchAll(connection_, provider, changes.statement);
            if (!all.ok) {
                *message = all.error;
                return false;
            }
            *rows = all.packet.rows;
            return true;
        };
        zq::ChangePacket packet;
        if (!buildChangePacket(changes, described.packet, currentRows, &packet, &error))
            return printer_.error(error);

        // reply.ok false means the apply itself failed, and nothing per row is shown.
        const zq::ApplyReply reply = connection_.apply(provider, packet, options_.maxErrors);
        if (!reply.ok)
            return printer_.error(reply.error);
        return showApplyResult(packet, reply.result);
    }

    // The same generator the client's windows use, through a free-command dataset on this
    // connection, so a script draws numbers in turn with the workstations.
    int billno(const QStringList &args)
    {
        // The dataset is named "Tmp", works on the scratch provider over this connection, and gets
        // the same -1 record count fetchAll passes.
        zq::client::ClientDataSet freeCommand(QStringLiteral("Tmp"), &connection_, kScratchProvider);
        freeCommand.setPacketRecords(-1);
        QString number;
        try {
            // Arguments are PREFIX, DATE and COUNTER in that order; with --reserve the number is
            // only looked at. A DataError becomes the error output; other exceptions are not
            // caught here.
            number = zq::client::drawBillNumber(args.at(0), args.at(1), args.at(2), freeCommand, options_.reserve);
        } catch (const zq::client::DataError &e) {
            return printer_.error(e.message());
        }
        if (printer_.json())
            printer_.print(QJsonObject{{QStringLiteral("billNo"), number}});
        else
            printer_.print(number);
        return Success;
    }

    int mnemonic(const QStringList &args)
    {
        // Computed locally; the mnemonic command has needsServer false, so no connection is
        // opened.
        const QString code = zq::client::mnemonicCode(args.first());
        if (printer_.json())
            printer_.print(QJsonObject{{QStringLiteral("text"), args.first()}, {QStringLiteral("mnemonic"), code}});
        else
            printer_.print(code);
        return Success;
    }

    int upgradeKeygen(const QStringList &args)
    {
        const QString publicFile = args.at(0);
        const QString secretFile = args.at(1);
        // Both paths are checked before any key is made, so an existing file in either place stops
        // the command with nothing written.
        for (const QString &path : {publicFile, secretFile}) {
            if (QFileInfo::exists(path))
                return printer_.error(QStringLiteral("%1 exists; a key file is never overwritten").arg(path));
        }
        zq::client::UpgradeSecretKey secretKey;
        const QByteArray publicKey = zq::client::generateUpgradeKeyPair(secretKey);
        // An empty public key means generation failed, reported as libsodium not initialising.
        if (publicKey.isEmpty())
            return printer_.error(QStringLiteral("libsodium could not be initialised"));
        QString error;
        // The secret file is written first; if the public file then fails, the secret one is
        // removed below.
        if (!zq::client::writeUpgradeSecretKeyFile(secretFile, secretKey, &error))
            return printer_.error(error);
        if (!zq::client::writeUpgradePublicKeyFile(publicFile, publicKey, &error)) {
            // Half a pair is of no use to anybody.
            QFile::remove(secretFile);
            return printer_.error(error);
        }
        // toHex gives lowercase hexadecimal, printed and put in the JSON as "publicKey".
        const QString hex = QString::fromLatin1(publicKey.toHex());
        if (printer_.json())
            printer_.print(QJsonObject{{QStringLiteral("publicKey"), hex},
                                       {QStringLiteral("publicKeyFile"), publicFile},
                                       {QStringLiteral("secretKeyFile"), secretFile}});
        else
            printer_.print(QStringLiteral("public key %1 written to %2; the secret key is in %3 (mode 0600)\n")
                               .arg(hex, publicFile, secretFile));
        return Success;
    }

    // The program row and its signature row replace any earlier publication of the same
    // version for the same product, so a client never finds two different builds under one name.
    int upgradePublish(const QStringList &args)
    {
        const QString programPath = args.at(0);
        // Versions are trimmed, so " V2 " is checked and stored as "V2".
        const QString fromVersion = args.at(1).trimmed();
        const QString toVersion = args.at(2).trimmed();
        if (fromVersion.isEmpty() || toVersion.isEmpty())
            return printer_.error(QStringLiteral("the versions must not be empty"));
        // Example: from V1.9 to V1.10 is refused, because "v1.10" sorts before "v1.9" as text;
        // V1.9 to V1.91 passes.
        if (!comesAfter(toVersion, fromVersion))
            return printer_.error(QStringLiteral("%1 does not come after %2 as the clients compare versions (as text), "
                                                 "so no client of %2 would take it")
                                      .arg(toVersion, fromVersion));
        // The key file is required only after the versions pass, and before the program is read.
        if (options_.keyFile.isEmpty())
            return printer_.error(QStringLiteral("upgrade-publish needs --key SECRET_FILE"));

        QFile program(programPath);
        if (!program.open(QIODevice::ReadOnly))
            return printer_.error(QStringLiteral("cannot read %1: %2").arg(programPath, program.errorString()));
        const QByteArray bytes = program.readAll();
        // readAll can stop short on a read error, so error() is checked afterwards and a partly
        // read program is never signed or sent.
        if (program.error() != QFileDevice::NoError)
            return printer_.error(QStringLiteral("cannot read %1: %2").arg(programPath, program.errorString()));
        program.close();

        // The product name is "zeze" followed by the FROM version, the version is TO and the file
        // name is the fixed program name; the same values go into the rows below.
        const zq::client::UpgradeRelease release{QStringLiteral("zeze") + fromVersion, toVersion, kProgramFileName};
        QString error;
        std::optional<QByteArray> signature;
        {
            // The secret key lives only in this block and goes out of scope once the signature is
            // made.
            zq::client::UpgradeSecretKey secretKey;
            if (!zq::client::readUpgradeSecretKeyFile(options_.keyFile, secretKey, &error))
                return printer_.error(error);
            // Signed from the very bytes that are sent, not from the file a second time.
            QBuffer source;
            // The buffer holds the same bytes that are inserted below, so the signature covers
            // exactly the stored program even if the file on disk changes meanwhile.
            source.setData(bytes);
            source.open(QIODevice::ReadOnly);
            signature = zq::client::signUpgrade(secretKey, release, source, &error);
        }
        if (!signature)
            return printer_.error(error);

        // Binds the four parameters of the delete below.
        const QVariantMap names{{QStringLiteral("product"), release.productName},
                                {QStringLiteral("version"), release.version},
                                {QStringLiteral("program"), kProgramFileName},
                                {QStringLiteral("signature"), kSignatureFileName}};
        // Deletes only the program and signature rows of this product and version; rows of other
        // files or versions stay.
        const zq::ExecuteResult removed =
            connection_.execute(kRegistryProvider,
                                QStringLiteral("delete from VersionInfor where sName = :product and sVersion = :version"
                                               " and sFileName in (:program, :signature)"),
                                names);
        if (!removed.ok)
            return printer_.error(removed.error);
        // pict gets the content and F1 its size in bytes.
        const QString insert = QStringLiteral("insert into VersionInfor (sName, sFileName, sVersion, pict, F1) values "
                                              "(:product, :file, :version, :bytes, :size)");
        auto row = [&](const QString &fileName, const QByteArray &content) {
            return QVariantMap{{QStringLiteral("product"), release.productName},
                               {QStringLiteral("file"), fileName},
                               {QStringLiteral("version"), release.version},
                               {QStringLiteral("bytes"), content},
                               {QStringLiteral("size"), double(content.size())}};
        };
        // The signature row goes in last: until it is there a client refuses the build.
        for (const auto &[fileName, content] :
             {std::pair{kProgramFileName, bytes}, std::pair{kSignatureFileName, *signature}}) {
            // The program row goes in first; a failed insert ends the command at once, so a failed
            // program insert never leads to a signature insert.
            const zq::ExecuteResult inserted = connection_.execute(kRegistryProvider, insert, row(fileName, content));
            if (!inserted.ok)
                return printer_.error(inserted.error);
        }
        if (printer_.json())
            printer_.print(QJsonObject{{QStringLiteral("sName"), release.productName},
                                       {QStringLiteral("sVersion"), release.version},
                                       {QStringLiteral("sFileName"), release.fileName},
                                       {QStringLiteral("bytes"), double(bytes.size())}});
        else
            printer_.print(QStringLiteral("%1 %2 (%3 bytes, signed) published for %4\n")
                               .arg(release.fileName, release.version)
                               .arg(bytes.size())
                               .arg(release.productName));
        return Success;
    }

    // Returns Failure when the server undid the whole packet, RowsFailed when some rows failed but
    // others were applied, and Success otherwise.
    int showApplyResult(const zq::ChangePacket &packet, const zq::ApplyResult &result)
    {
        // Built once because both forms use it, e.g. "the server undid the whole packet: 3 of 10
        // rows failed, the limit is 2".
        const QString undoneMessage =
            QStringLiteral("the server undid the whole packet: %1 of %2 rows failed, the limit is %3")
                .arg(result.failedCount)
                .arg(packet.rows.size())
                .arg(options_.maxErrors);
        if (printer_.json()) {
            QJsonArray errors;
            // Each error carries the server's row number, its message and the row's values now on
            // the server, named through the packet's fields.
            for (const zq::RowError &e : result.errors)
                errors.append(QJsonObject{{QStringLiteral("row"), e.row},
                                          {QStringLiteral("message"), e.message},
                                          {QStringLiteral("current"), rowObject(packet.fields, e.currentValues)}});
            QJsonArray values;
            // Values the server sends back for rows are named through the packet's fields the same
            // way.
            for (const zq::ServerValues &v : result.serverValues)
                values.append(QJsonObject{{QStringLiteral("row"), v.row},
                                          {QStringLiteral("values"), rowObject(packet.fields, v.values)}});
            QJsonObject object{{QStringLiteral("rows"), int(packet.rows.size())},
                               {QStringLiteral("failed"), result.failedCount},
                               {QStringLiteral("undone"), result.undoneAll},
                               {QStringLiteral("errors"), errors},
                               {QStringLiteral("values"), values}};
            if (result.undoneAll)
                object.insert(QStringLiteral("error"), undoneMessage);
            printer_.print(object);
        } else {
            QString text;
            if (result.undoneAll)
                text += undoneMessage + QLatin1Char('\n');
            else
                text += QStringLiteral("%1 rows applied, %2 failed\n")
                            .arg(packet.rows.size() - result.failedCount)
                            .arg(result.failedCount);
            for (const zq::RowError &e : result.errors) {
                text += QStringLiteral("row %1: %2\n").arg(e.row).arg(e.message);
                // The "now:" line appears only when the server sent the row's current values.
                if (!e.currentValues.isEmpty())
                    text += QStringLiteral("  now: ") + rowText(packet.fields, e.currentValues) + QLatin1Char('\n');
            }
            printer_.print(text);
        }
        if (result.undoneAll)
            return Failure;
        return result.failedCount > 0 ? RowsFailed : Success;
    }

    const Options &options_;
    const QProcessEnvironment &environment_;
    Printer &printer_;
    zq::ClientConnection connection_;
};

}  // namespace

// Reads a command-line argument as JSON when it is one JSON value, else as text: 42 gives the
// integer 42, "\"x\"" the text x, [1,2] a list, abc the text abc.
QVariant parseArgument(const QString &text)
{
    QJsonParseError parseError;
    // Wrapped in an array so scalars parse too.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &parseError);
    // Exactly one element is required, so "1,2", which parses as two elements, stays the text
    // "1,2".
    if (parseError.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1)
        return fromJson(doc.array().at(0));
    return text;
}

// Turns a QVariant into JSON: null and invalid become null, byte arrays become base64 text, and
// lists, string lists and maps are converted item by item.
QJsonValue toJson(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        break;
    }
    if (zq::isIntegralValue(value))
        return double(value.toLongLong());
    if (zq::isNumberValue(value))
        return value.toDouble();
    return value.toString();
}

// Turns JSON into QVariant the way arguments and change-file values are sent to the server.
QVariant fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QVariant();
    case QJsonValue::Bool:
        // JSON true and false become the integers 1 and 0, not booleans.
        return qint64(value.toBool() ? 1 : 0);
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers within plus or minus 2^53 (9007199254740992) become qint64, e.g. 3.0 gives
        // 3; 2.5 and 1e300 stay doubles.
        if (std::floor(d) == d && std::fabs(d) <= 9007199254740992.0)
            return qint64(d);
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &item : value.toArray())
            list << fromJson(item);
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    }
    // Reached only for a type none of the cases names; gives an invalid QVariant.
    return QVariant();
}

// Rows become arrays in field order rather than objects, so repeated field names and column order
// survive; each field gives its name, type and size.
QJsonObject packetToJson(const zq::DataPacket &packet)
{
    QJsonArray fields;
    for (const zq::FieldDescription &f : packet.fields)
        fields.append(QJsonObject{
            {QStringLiteral("name"), f.name}, {QStringLiteral("type"), f.type}, {QStringLiteral("size"), f.size}});
    QJsonArray rows;
    for (const zq::Row &row : packet.rows) {
        QJsonArray values;
        for (const QVariant &v : row)
            values.append(toJson(v));
        rows.append(values);
    }
    return QJsonObject{{QStringLiteral("fields"), fields}, {QStringLiteral("rows"), rows}};
}

QString formatTable(const zq::DataPacket &packet)
{
    QStringList header;
    for (const zq::FieldDescription &field : packet.fields)
        header << field.name;
    QVector<QStringList> cells;
    for (const zq::Row &row : packet.rows) {
        QStringList line;
        // Every line gets one cell per field: a short row's missing values print as NULL through
        // value(), and extra values are dropped.
        for (int c = 0; c < header.size(); ++c)
            line << displayText(row.value(c));
        cells << line;
    }
    // The table is followed by the count, e.g. "(3 rows)".
    return zq::formatTextTable(header, cells) + QStringLiteral("(%1 rows)\n").arg(packet.rows.size());
}

// Accepts an object with an optional "statement" and a "rows" array of objects such as
// {"kind":"modify","original":{"id":7},"current":{"qty":5}}; any other shape fails with a message
// naming the offending part.
bool parseChangeFile(const QByteArray &json, ChangeFile *file, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("expected an object with \"rows\"");
        return false;
    }
    const QJsonObject root = doc.object();
    // Any key other than "statement" and "rows" rejects the whole file.
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() != QLatin1String("statement") && it.key() != QLatin1String("rows")) {
            *error = QStringLiteral("unknown key \"%1\"").arg(it.key());
            return false;
        }
    }
    const QJsonValue statement = root.value(QStringLiteral("statement"));
    // An absent or null statement becomes empty text through toString.
    if (!statement.isUndefined() && !statement.isNull() && !statement.isString()) {
        *error = QStringLiteral("\"statement\" must be text");
        return false;
    }
    file->statement = statement.toString();
    if (!root.value(QStringLiteral("rows")).isArray()) {
        *error = QStringLiteral("\"rows\" must be an array");
        return false;
    }
    // Cleared so the rows are exactly those of this file.
    file->rows.clear();
    const QJsonArray rows = root.value(QStringLiteral("rows")).toArray();
    for (int i = 0; i < rows.size(); ++i) {
        // Errors name the row by its zero-based index in "rows".
        auto fail = [&](const QString &message) {
            *error = QStringLiteral("row %1: %2").arg(i).arg(message);
            return false;
        };
        if (!rows.at(i).isObject())
            return fail(QStringLiteral("expected an object"));
        const QJsonObject row = rows.at(i).toObject();
        ChangeRowSpec spec;
        // A missing or non-text kind gives empty text and fails below.
        const QString kind = row.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("insert"))
            spec.kind = zq::ChangeKind::Insert;
        else if (kind == QLatin1String("modify"))
            spec.kind = zq::ChangeKind::Modify;
        else if (kind == QLatin1String("delete"))
            spec.kind = zq::ChangeKind::Delete;
        else
            return fail(QStringLiteral("\"kind\" must be \"insert\", \"modify\" or \"delete\""));
        for (auto it = row.begin(); it != row.end(); ++it) {
            const QString key = it.key();
            if (key == QLatin1String("kind"))
                continue;
            // "original" is allowed only for modify and delete, "current" only for insert and
            // modify, so a delete row with "current" fails.
            const bool allowed = (key == QLatin1String("original") && spec.kind != zq::ChangeKind::Insert)
                || (key == QLatin1String("current") && spec.kind != zq::ChangeKind::Delete);
            if (!allowed)
                return fail(QStringLiteral("\"%1\" does not belong to a row of kind \"%2\"").arg(key, kind));
            if (!it.value().isObject())
                return fail(QStringLiteral("\"%1\" must be an object of field names and values").arg(key));
            const QJsonObject values = it.value().toObject();
            QVariantMap &target = key == QLatin1String("original") ? spec.original : spec.current;
            for (auto v = values.begin(); v != values.end(); ++v) {
                // Nested values are refused; each scalar goes through fromJson, so 5 becomes an
                // integer and true becomes 1.
                if (v.value().isArray() || v.value().isObject())
                    return fail(QStringLiteral("the value of %1 must be a number, text or null").arg(v.key()));
                target.insert(v.key(), fromJson(v.value()));
            }
        }
        // An empty "original" object counts as missing just like an absent one, and the same holds
        // for "current".
        if (spec.kind != zq::ChangeKind::Insert && spec.original.isEmpty())
            return fail(QStringLiteral("\"original\" is needed to find the row"));
        if (spec.kind != zq::ChangeKind::Delete && spec.current.isEmpty())
            return fail(QStringLiteral("\"current\" names no field"));
        file->rows << spec;
    }
    return true;
}

// Turns each row spec into a ChangedRow aligned with the provider's fields: names map to field
// positions case-insensitively, an incomplete "original" is completed from the one current row it
// matches, and "current" is laid over the original for modify or over an empty row for insert.
bool buildChangePacket(const ChangeFile &file, const zq::DataPacket &fields,
                       const std::function<bool(QVector<zq::Row> *rows, QString *error)> &currentRows,
                       zq::ChangePacket *packet, QString *error)
{
    const int n = int(fields.fields.size());
    QHash<QString, int> index;
    // Filling from the last field to the first lets earlier fields overwrite later ones, so with
    // fields "ID" and "id" the key "id" maps to 0.
    for (int i = n - 1; i >= 0; --i)  // the first of equal names wins
        index.insert(fields.fields.at(i).name.toLower(), i);

    QVector<zq::Row> rowsNow;
    bool haveRowsNow = false;

    // The packet carries every provider field and the file's statement, whatever the specs name.
    packet->fields = fields.fields;
    packet->statement = file.statement;
    packet->rows.clear();
    for (int r = 0; r < file.rows.size(); ++r) {
        const ChangeRowSpec &spec = file.rows.at(r);
        auto fail = [&](const QString &message) {
            *error = QStringLiteral("row %1: %2").arg(r).arg(message);
            return false;
        };
        // Every row has n slots, null until given, and given marks the fields the spec named; an
        // unknown name fails the whole packet.
        auto toRow = [&](const QVariantMap &values, zq::Row *row, QVector<bool> *given) {
            *row = zq::Row(n);
            *given = QVector<bool>(n, false);
            for (auto it = values.begin(); it != values.end(); ++it) {
                const auto found = index.constFind(it.key().toLower());
                if (found == index.constEnd()) {
                    *error = QStringLiteral("row %1: no field %2 in the provider's rows").arg(r).arg(it.key());
                    return false;
                }
                (*row)[*found] = it.value();
                (*given)[*found] = true;
            }
            return true;
        };

        zq::ChangedRow changed;
        changed.kind = spec.kind;
        // All false by default, which a delete row keeps.
        changed.assigned = QVector<bool>(n, false);
        if (spec.kind != zq::ChangeKind::Insert) {
            QVector<bool> given;
            if (!toRow(spec.original, &changed.original, &given))
                return false;
            bool complete = true;
            for (int i = 0; i < n; ++i)
                complete = complete && (given.at(i) || fields.fields.at(i).deferred);
            if (!complete) {
                // The rows are read at most once per packet and reused by later rows.
                if (!haveRowsNow) {
                    QString message;
                    if (!currentRows(&rowsNow, &message))
                        return fail(QStringLiteral("cannot read the rows to complete \"original\": ") + message);
                    haveRowsNow = true;
                }
                int matches = 0;
                const zq::Row *match = nullptr;
                // A candidate matches when every given field is equal by sameValue; fields not
                // given are ignored. Zero or several matches fail, naming the count.
                for (const zq::Row &candidate : rowsNow) {
                    bool same = true;
                    for (int i = 0; i < n && same; ++i)
                        same = !given.at(i) || zq::sameValue(candidate.value(i), changed.original.at(i));
                    if (same) {
                        ++matches;
                        match = &candidate;
                    }
                }
                if (matches != 1)
                    return fail(QStringLiteral("\"original\" matches %1 rows; it must find exactly one").arg(matches));
                // The whole matched row replaces the given values, resized to n so it lines up
                // with the fields even if the server's row is shorter or longer.
                changed.original = *match;
                changed.original.resize(n);
            }
        }
        if (spec.kind != zq::ChangeKind::Delete) {
            zq::Row values;
            QVector<bool> given;
            if (!toRow(spec.current, &values, &given))
                return false;
            // Modify starts from the original, so unnamed fields keep their values; insert starts
            // from n nulls. Example: fields id, name, qty, original {"id":7} matching the row (7,
            // Pen, 2) and current {"qty":5} give current (7, Pen, 5) with assigned false, false,
            // true.
            changed.current = spec.kind == zq::ChangeKind::Modify ? changed.original : zq::Row(n);
            for (int i = 0; i < n; ++i) {
                if (given.at(i))
                    changed.current[i] = values.at(i);
            }
            // assigned marks exactly the fields named in "current".
            changed.assigned = given;
        }
        packet->rows << changed;
    }
    return true;
}

// Entry point: the printer is built even when parsing fails, using whatever --json was seen before
// the failure, so --json --port 0 reports the error as JSON while --port 0 --json reports it as
// text.
int run(const QStringList &arguments, const QProcessEnvironment &environment, QTextStream &out, QTextStream &err)
{
    Options options;
    QString error;
    const bool parsed = parseOptions(arguments, &options, &error);
    Printer printer(options.json, out, err);
    if (!parsed)
        return printer.error(error + QLatin1Char('\n') + QString::fromLatin1(kUsage));
    Command command(options, environment, printer);
    return command.run();
}

}  // namespace zq::cli
