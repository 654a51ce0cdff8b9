/*
 * Imports a CSV dish list into one account set through a running server, for the zqdata
 * import-dishes command. The arguments are parsed first and the file is read whole before any
 * connection, so a bad option or an unreadable file fails without contacting the server. Then
 * TData connects with trust on first use, opens the account set and logs in. DishImport previews
 * the bytes, and only after that preview does the command decide whether to write. The status is 0
 * when done, 1 on any error, and kRowsRefused when rows were refused, whether they were only
 * reported or skipped.
 */
#include "tools/zqdata/import_dishes.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/masterdata/operations/dish_import.h"
#include "common/server_trust.h"

#include <QFile>

namespace zq::zqdata {

namespace {

// The exit status for refused rows, kept apart from 1 so a script can tell refused rows from a
// failed run.
constexpr int kRowsRefused = 2;

// Prints this command's own usage and returns 1, the same status as any other error of this
// command.
int usage(QTextStream &err)
{
    err << "usage: zqdata import-dishes FILE.csv --account NO [--host H[:PORT]] [--port P] [--user CODE]\n"
           "                            [--fingerprint SHA256:..] [--plain] [--dry-run] [--skip-refused]\n"
           "the password of --user (default SYS) is read from ZQ_PASSWORD\n"
           "a server met for the first time is trusted and its certificate's fingerprint kept in\n"
           "~/.config/zq/known_servers (said on stderr); a known server showing another certificate is\n"
           "refused; --fingerprint accepts only that certificate; --plain asks for an unencrypted\n"
           "connection, which the server refuses unless its settings allow it\n";
    return 1;
}

// Each recorded message goes to stderr with the tool's prefix; it is called only after a failed
// write, where these texts are the only account of why.
void printMessages(const zq::client::MessageRecorder &messages, QTextStream &err)
{
    for (const QString &text : messages.texts())
        err << "zqdata: " << text << "\n";
}

}  // namespace

int importDishes(const QStringList &args, const QProcessEnvironment &environment, QTextStream &out, QTextStream &err)
{
    QString file, host = QStringLiteral("127.0.0.1"), port, account, user = QStringLiteral("SYS"), fingerprint;
    bool dryRun = false;
    bool plain = false;
    bool skipRefused = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // A value option is matched only when a word follows it; "--host" as the last word falls
        // through to the usage branch.
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--dry-run"))
            dryRun = true;
        else if (arg == QLatin1String("--skip-refused"))
            skipRefused = true;
        else if (arg == QLatin1String("--plain"))
            plain = true;
        else if (arg == QLatin1String("--fingerprint") && hasValue) {
            // The fingerprint is normalized before it is stored. An unrecognised one is reported
            // with its own message instead of the general usage text.
            const std::optional<QString> pinned = zq::normalizedFingerprint(args.at(++i));
            if (!pinned) {
                err << "zqdata: --fingerprint: not a SHA-256 fingerprint: " << args.at(i) << "\n";
                return 1;
            }
            fingerprint = *pinned;
        } else if (arg == QLatin1String("--host") && hasValue)
            host = args.at(++i);
        else if (arg == QLatin1String("--port") && hasValue)
            port = args.at(++i);
        else if (arg == QLatin1String("--account") && hasValue)
            account = args.at(++i);
        else if (arg == QLatin1String("--user") && hasValue)
            user = args.at(++i);
        else if (!arg.startsWith(QLatin1String("--")) && file.isEmpty())
            file = arg;
        else
            return usage(err);
    }
    // Both the file and --account are required, so a command with neither is refused before
    // anything is read.
    if (file.isEmpty() || account.isEmpty())
        return usage(err);

    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        err << "zqdata: cannot read " << file << "\n";
        return 1;
    }
    // The file is read as raw bytes, and the preview does its own parsing of them.
    const QByteArray bytes = input.readAll();

    zq::client::TData data;
    zq::client::MessageRecorder messages;
    // Messages go to the recorder before connecting, so any text raised from the connection onward
    // can be printed by printMessages.
    data.setMessages(&messages);
    try {
        data.setHost(host);
        // The port is checked only when given. Non-numbers, 0 and values over 65535 give usage;
        // 65535 itself is accepted, 65536 is not.
        if (!port.isEmpty()) {
            bool ok = false;
            const uint number = port.toUInt(&ok);
            if (!ok || number == 0 || number > 65535)
                return usage(err);
            data.setPort(quint16(number));
        }
        data.setPlainConnection(plain);
        data.setServerTrust(
            zq::trustOnFirstUse(zq::KnownServers::userFile(environment), fingerprint, [&err](const QString &notice) {
                err << "zqdata: " << notice << "\n";
                err.flush();
            }));
        data.connect();
        // A nonzero result from ConnectAct means the account set was refused, and nothing further
        // is tried.
        if (data.ConnectAct(QString(), account) != 0) {
            err << "zqdata: the server refused account set " << account << "\n";
            return 1;
        }
        // An unset ZQ_PASSWORD yields an empty password, which the server then judges.
        if (!data.Login(user, environment.value(QStringLiteral("ZQ_PASSWORD"))).ok()) {
            err << "zqdata: login refused for " << user << " (ZQ_PASSWORD)\n";
            return 1;
        }

        zq::client::DishImport import(data, messages);
        // The preview checks every row without writing. A non-empty error means the file as a
        // whole could not be used, as opposed to single refused rows.
        const zq::client::DishImportPreview preview = import.preview(bytes);
        if (!preview.error.isEmpty()) {
            err << "zqdata: " << preview.error << "\n";
            return 1;
        }
        if (preview.refusedCount() > 0)
            out << preview.refusalReport() << "\n";
        // The summary counts all rows, then importable and refused rows. For example, 10 rows with
        // 2 refused print "10 rows: 8 importable, 2 refused".
        out << preview.rows.size() << " rows: " << preview.acceptedCount() << " importable, " << preview.refusedCount()
            << " refused\n";
        out.flush();
        // A dry run stops here, after checking only, and returns 2 when any row was refused.
        if (dryRun)
            return preview.refusedCount() > 0 ? kRowsRefused : 0;
        // Without --skip-refused, a single refused row blocks the whole write.
        if (preview.refusedCount() > 0 && !skipRefused) {
            err << "zqdata: nothing imported; correct the rows above or use --skip-refused\n";
            return kRowsRefused;
        }
        // The write takes the same preview that was printed, so only the rows reported as
        // importable are written.
        if (import.write(preview) != zq::client::WriteResult::Done) {
            printMessages(messages, err);
            return 1;
        }
        out << "imported " << import.written() << " items\n";
        // Even after a successful write of the accepted rows, refused rows still give status 2.
        return preview.refusedCount() > 0 ? kRowsRefused : 0;
    } catch (const zq::client::DataError &error) {
        err << "zqdata: " << error.message() << "\n";
        return 1;
    }
}

}  // namespace zq::zqdata
