#pragma once
// zqcli: a command-line client of ZqServer for administrators' scripts and tests.
//
//   zqcli [--host H] [--port P] [--module NAME] [--account NO] [--user CODE] [--json] COMMAND ARGS
//     sql "STATEMENT"                        every row of the statement on pTmp, as a table
//     exec "STATEMENT"                       executes the statement on pTmp, prints rows changed
//     call METHOD [ARG...]                   calls a module method, prints its result
//     fetch PROVIDER ["STATEMENT"]           every row of a provider, as a table
//     apply PROVIDER FILE.json [--max-errors N]   applies a change file (README: "Change files")
//     billno PREFIX DATE COUNTER [--reserve] draws the next bill number of DATE's month (yyyy-MM-dd)
//                                            from the counter COUNTER, as the client does; with
//                                            --reserve only shows it, leaving the counter
//     mnemonic TEXT                          the mnemonic code of a name (client/data/mnemonic.h);
//                                            no server is asked
//     upgrade-keygen PUBLIC_FILE SECRET_FILE  a new Ed25519 key pair for signing client builds;
//                                            the secret key file is created 0600, never overwritten
//     upgrade-publish PROGRAM FROM TO --key SECRET_FILE
//                                            signs PROGRAM as version TO for the clients of version
//                                            FROM and stores it in VersionInfor (sName "zeze"+FROM,
//                                            sVersion TO, sFileName "ZqClient"; its signature in the
//                                            row "ZqClient.sig" beside it); the secret key is read
//                                            only from that file, which must be 0600
//
// The password comes from the environment variable ZQ_PASSWORD, never from the command line.
// Connections are TLS: a new server is trusted on first use (said on stderr) and its fingerprint
// kept in the user's known-servers file (common/server_trust.h); --fingerprint pins one; --plain
// asks for a connection without TLS, which only a server that allows it serves.
// Exit status: 0 success, 1 error, 2 an apply whose failed rows stayed within the limit.
#include "common/packets.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariant>
#include <functional>

namespace zq::cli {

enum ExitStatus { Success = 0, Failure = 1, RowsFailed = 2 };

// Runs one command line (without the program name) and writes what it prints to out and err.
int run(const QStringList &arguments, const QProcessEnvironment &environment, QTextStream &out, QTextStream &err);

// A method argument as typed: JSON when it reads as a JSON value (5, -1.5, null, true, "5",
// ["CY_KDZB","BH='A01'"]), otherwise the text itself.
QVariant parseArgument(const QString &text);

// Values as JSON: numbers, text, null; byte strings as base64 text.
QJsonValue toJson(const QVariant &value);
// JSON as a wire value: integral numbers become integers, true/false 1/0, arrays and objects lists
// and maps.
QVariant fromJson(const QJsonValue &value);

// {"fields":[{"name","type","size"}...],"rows":[[...]...]}
QJsonObject packetToJson(const zq::DataPacket &packet);
// The rows under a header line, columns aligned; NULL for null values.
QString formatTable(const zq::DataPacket &packet);

// A change file as read: rows keyed by field name.
struct ChangeRowSpec {
    zq::ChangeKind kind = zq::ChangeKind::Insert;
    QVariantMap original;  // field name -> value as read (modify, delete)
    QVariantMap current;   // field name -> value to write (insert, modify)
};
struct ChangeFile {
    QString statement;  // empty: the provider's own statement
    QVector<ChangeRowSpec> rows;
};
bool parseChangeFile(const QByteArray &json, ChangeFile *file, QString *error);

// Builds the change packet from the provider's fields (a fetch's description). A row whose
// `original` leaves fields out is completed from `currentRows` (the provider's rows as they are
// now): the one row that matches every field given; none or several is an error.
bool buildChangePacket(const ChangeFile &file, const zq::DataPacket &fields,
                       const std::function<bool(QVector<zq::Row> *rows, QString *error)> &currentRows,
                       zq::ChangePacket *packet, QString *error);

}  // namespace zq::cli
