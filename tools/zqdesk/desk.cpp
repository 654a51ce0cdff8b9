/*
 * Runs one front-desk command against a server from the command line. parseOptions splits the
 * arguments into an Options value: connection options come before the command word and the
 * command's own options after it. run builds a Desk, which checks the command's arguments before
 * connecting, then connects and logs in through TData and fills the FrontDeskContext that every
 * operation shares. One command method then drives the matching operation class and prints its
 * outcome only once that operation reports success. PrintingMessages writes the operations'
 * messages to stderr and answers their questions, answering Yes only while a method has asked it
 * to.
 */
#include "tools/zqdesk/desk.h"

#include "common/server_trust.h"

#include "client/data/board_watch.h"
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/money.h"
#include "client/data/services.h"
#include "client/frontdesk/operations/change_table.h"
#include "client/frontdesk/operations/checkout.h"
#include "client/frontdesk/operations/consumption.h"
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/merge_bill.h"
#include "client/frontdesk/operations/open_table.h"
#include "client/frontdesk/operations/receipt_printer.h"
#include "client/frontdesk/operations/reservations.h"
#include "client/frontdesk/operations/split_bill.h"
#include "client/frontdesk/operations/table_states.h"
#include "client/frontdesk/operations/takeaway.h"
#include "common/text_table.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QSysInfo>
#include <QTime>
#include <QTimer>
#include <optional>

namespace zq::desk {

using namespace zq::client;

namespace {

// The server port used when no --port comes before the command word.
constexpr quint16 kDefaultPort = 211;

// The usage text is printed after every parse or usage error, behind that error's own line.
const char *const kUsage =
    "usage: zqdesk [--host H] [--port P] [--fingerprint SHA256:..] [--plain] --account NO --user CODE\n"
    "              COMMAND ARGS\n"
    "  board                                     every table with its state and bill\n"
    "  open TABLE [--guests N] [--waiter NAME] [--with TABLE...] [--yes]\n"
    "                                            open a bill (--yes: open a reserved table)\n"
    "  add TABLE ITEMBH QTY [--gift] [--note TEXT]   add a line to the table's bill (prints the bill)\n"
    "  lines TABLE                               the table's bill and lines\n"
    "  checkout TABLE --tendered X [--member CARDNO] [--free | --credit] [--note TEXT] [--print DEVICE]\n"
    "                                            settle the table's bill\n"
    "  receipt TABLE --port DEVICE               print the open bill's receipt\n"
    "  change FROM TO                            move FROM's bill (or its share of a joint bill) to the free TO\n"
    "  merge TABLE INTO                          TABLE's bill joins the bill of the occupied table INTO\n"
    "  split TABLE                               TABLE leaves its joint bill on a new bill of its own\n"
    "  takeaway ITEMBH QTY [ITEMBH QTY...] --tendered X\n"
    "                                            a takeaway sale, entered and settled at once\n"
    "  reserve TABLE --name N [--phone P] [--at \"YYYY-MM-DD HH:MM\"]\n"
    "                                            a reservation of the free TABLE (expected now or at --at)\n"
    "  unreserve TABLE                           cancels TABLE's pending reservations and frees it\n"
    "  watch [--count N] [--seconds S]           prints each table another workstation changes, as it\n"
    "                                            changes (until N events, S seconds, or interrupted)\n"
    "The password of --user is read from the environment variable ZQ_PASSWORD.\n"
    "Connections are encrypted: a server met for the first time is trusted and its certificate's\n"
    "fingerprint kept in ~/.config/zq/known_servers (said on stderr); a known server showing another\n"
    "certificate is refused. --fingerprint accepts only that certificate; --plain asks for a\n"
    "connection without encryption, which the server refuses unless its settings allow it.\n"
    "A command prints its outcome only once the server has committed it; it ends with status 1 when\n"
    "it was refused, failed, or its outcome is unknown (the connection was lost and could not be\n"
    "made again: see the message on stderr).\n";

// Everything taken from the command line. The optionals stay empty when the option was not given,
// which lets the checks tell "absent" apart from an empty value.
struct Options {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = kDefaultPort;
    QString fingerprint;  // the only certificate accepted; empty: trust on first use
    bool plain = false;
    QString account;
    QString user;
    QString command;
    QStringList positional;  // after the command
    // The command's options.
    std::optional<int> guests;
    std::optional<QString> waiter;
    QStringList coTables;
    // --yes answers the open operation's questions with Yes, for instance about opening a reserved
    // table.
    bool yes = false;
    bool gift = false;
    std::optional<QString> note;
    // The tendered amount is kept as text and fed to CheckoutOperation key by key.
    std::optional<QString> tendered;
    std::optional<QString> member;
    bool free = false;
    bool credit = false;
    // --print after checkout names the device for a receipt printed once the bill is settled.
    std::optional<QString> printDevice;
    // --port after the receipt command is the receipt's device, not the server's port.
    std::optional<QString> receiptDevice;
    std::optional<QString> name;
    std::optional<QString> phone;
    std::optional<QString> at;
    std::optional<int> count;
    std::optional<int> seconds;
};

// A number field of the current row as the decimal it stands for ("2", "0.85", "88.5").
QString number(const ClientDataSet &row, const char *field)
{
    // The field is read as a float and passed through Decimal, so 0.85 prints as "0.85" and 2.0 as
    // "2".
    return Decimal::fromNumber(row.asFloat(QString::fromLatin1(field))).text();
}

// Moves *i onto the value and returns it. When the option is the last word, it fails with
// "<option> needs a value" and leaves *i alone.
bool takeValue(const QStringList &arguments, int *i, QString *value, QString *error)
{
    if (*i + 1 >= arguments.size()) {
        *error = QStringLiteral("%1 needs a value").arg(arguments.at(*i));
        return false;
    }
    *value = arguments.at(++*i);
    return true;
}

// Options before the command word are the connection's; after it, the command's. So "--port" is
// the server's port before the command and the receipt's device after "receipt".
bool parseOptions(const QStringList &arguments, Options *options, QString *error)
{
    // One pass over the words: an empty options->command means the loop is still before the
    // command word.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        QString value;
        if (options->command.isEmpty()) {
            // The first bare word becomes the command, and every later bare word is positional.
            if (!arg.startsWith(QLatin1String("--"))) {
                options->command = arg;
                continue;
            }
            if (arg == QLatin1String("--plain")) {
                options->plain = true;
                continue;
            }
            if (arg != QLatin1String("--host") && arg != QLatin1String("--port") && arg != QLatin1String("--account")
                && arg != QLatin1String("--user") && arg != QLatin1String("--fingerprint")) {
                *error = QStringLiteral("unknown option %1").arg(arg);
                return false;
            }
            // Each of the connection options takes a value. A missing value fails with the
            // option's name.
            if (!takeValue(arguments, &i, &value, error))
                return false;
            if (arg == QLatin1String("--host")) {
                options->host = value;
            } else if (arg == QLatin1String("--port")) {
                // The port must be an integer from 1 to 65535; 0 and 65536 are refused.
                bool ok = false;
                const uint port = value.toUInt(&ok);
                if (!ok || port == 0 || port > 65535) {
                    *error = QStringLiteral("--port: not a port: %1").arg(value);
                    return false;
                }
                options->port = quint16(port);
            } else if (arg == QLatin1String("--account")) {
                options->account = value;
            } else if (arg == QLatin1String("--fingerprint")) {
                // Like zqdata, the fingerprint is normalized before it is stored, and anything not
                // recognised as SHA-256 is refused.
                const std::optional<QString> fingerprint = zq::normalizedFingerprint(value);
                if (!fingerprint) {
                    *error = QStringLiteral("--fingerprint: not a SHA-256 fingerprint: %1").arg(value);
                    return false;
                }
                options->fingerprint = *fingerprint;
            } else {
                options->user = value;
            }
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            options->positional << arg;
            continue;
        }
        // Command options are accepted whatever the command is. Whether one fits the command is
        // judged later in Desk::run, and an option that does not fit is ignored.
        if (arg == QLatin1String("--yes")) {
            options->yes = true;
        } else if (arg == QLatin1String("--gift")) {
            options->gift = true;
        } else if (arg == QLatin1String("--free")) {
            options->free = true;
        } else if (arg == QLatin1String("--credit")) {
            options->credit = true;
        } else if (arg == QLatin1String("--with")) {
            // Every following word that is not an option is a co-table.
            const int first = i + 1;
            while (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--")))
                options->coTables << arguments.at(++i);
            // If the loop took nothing, i still equals first - 1, so --with followed by an option
            // or by the end of the arguments fails. Note that the loop takes every following bare
            // word: "open --with T2 T1" makes both co-tables and leaves no positional table.
            if (i + 1 == first) {
                *error = QStringLiteral("--with needs at least one table");
                return false;
            }
        } else if (arg == QLatin1String("--count") || arg == QLatin1String("--seconds")) {
            if (!takeValue(arguments, &i, &value, error))
                return false;
            bool ok = false;
            const int number = value.toInt(&ok);
            // Both --count and --seconds must be integers of 1 or more; 0 and negative values are
            // refused.
            if (!ok || number <= 0) {
                *error = QStringLiteral("%1: not a positive number: %2").arg(arg, value);
                return false;
            }
            (arg == QLatin1String("--count") ? options->count : options->seconds) = number;
        } else if (arg == QLatin1String("--guests")) {
            if (!takeValue(arguments, &i, &value, error))
                return false;
            bool ok = false;
            const int guests = value.toInt(&ok);
            // Zero guests is accepted; only negative or non-numeric values are refused.
            if (!ok || guests < 0) {
                *error = QStringLiteral("--guests: not a number of guests: %1").arg(value);
                return false;
            }
            options->guests = guests;
        } else if (arg == QLatin1String("--waiter") || arg == QLatin1String("--note")
                   || arg == QLatin1String("--tendered") || arg == QLatin1String("--member")
                   || arg == QLatin1String("--print") || arg == QLatin1String("--port")
                   || arg == QLatin1String("--name") || arg == QLatin1String("--phone")
                   || arg == QLatin1String("--at")) {
            // All these take one text value each; a repeated option keeps the last one given.
            if (!takeValue(arguments, &i, &value, error))
                return false;
            if (arg == QLatin1String("--waiter"))
                options->waiter = value;
            else if (arg == QLatin1String("--note"))
                options->note = value;
            else if (arg == QLatin1String("--tendered"))
                options->tendered = value;
            else if (arg == QLatin1String("--member"))
                options->member = value;
            else if (arg == QLatin1String("--print"))
                options->printDevice = value;
            else if (arg == QLatin1String("--name"))
                options->name = value;
            else if (arg == QLatin1String("--phone"))
                options->phone = value;
            else if (arg == QLatin1String("--at"))
                options->at = value;
            else
                options->receiptDevice = value;
        } else {
            *error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
    }
    // Connection options alone, with no command word, are an error.
    if (options->command.isEmpty()) {
        *error = QStringLiteral("no command");
        return false;
    }
    return true;
}

// Carries out one parsed command over one connection. It holds references to the options,
// environment and streams, so those must outlive it. It owns the message printer, the dataset
// module and the context that the operations share.
class Desk {
public:
    // The message printer writes to the same stderr stream as error().
    Desk(const Options &options, const QProcessEnvironment &environment, QTextStream &out, QTextStream &err)
        : m_options(options), m_environment(environment), m_out(out), m_err(err), m_messages(err)
    {}

    int run()
    {
        // The number of positional arguments each command takes; -1 marks takeaway, whose count
        // varies and is checked as pairs.
        static const QHash<QString, int> kPositionals{
            {QStringLiteral("board"), 0},     {QStringLiteral("open"), 1},     {QStringLiteral("add"), 3},
            {QStringLiteral("lines"), 1},     {QStringLiteral("checkout"), 1}, {QStringLiteral("receipt"), 1},
            {QStringLiteral("change"), 2},    {QStringLiteral("merge"), 2},    {QStringLiteral("split"), 1},
            {QStringLiteral("takeaway"), -1}, {QStringLiteral("reserve"), 1},  {QStringLiteral("unreserve"), 1},
            {QStringLiteral("watch"), 0}};
        const auto expected = kPositionals.constFind(m_options.command);
        if (expected == kPositionals.constEnd())
            return usageError(QStringLiteral("unknown command %1").arg(m_options.command));
        // For example, "add T1 A01" has 2 positionals where 3 are expected and fails with "add
        // takes 3 arguments".
        if (*expected >= 0 && m_options.positional.size() != *expected)
            return usageError(QStringLiteral("%1 takes %2 arguments").arg(m_options.command).arg(*expected));
        if (m_options.command == QLatin1String("takeaway")) {
            // Takeaway needs a non-empty, even list: "A01 2 B07" with three words is refused.
            if (m_options.positional.isEmpty() || m_options.positional.size() % 2 != 0)
                return usageError(QStringLiteral("takeaway takes pairs of ITEMBH QTY"));
            if (!m_options.tendered)
                return usageError(QStringLiteral("takeaway needs --tendered"));
        }
        // Every check here comes before logIn, so a badly formed command fails without contacting
        // the server.
        if (m_options.account.isEmpty() || m_options.user.isEmpty())
            return usageError(QStringLiteral("--account and --user are needed"));
        if (m_options.command == QLatin1String("checkout")) {
            if (!m_options.tendered)
                return usageError(QStringLiteral("checkout needs --tendered"));
            if (m_options.free && m_options.credit)
                return usageError(QStringLiteral("--free and --credit exclude each other"));
        }
        if (m_options.command == QLatin1String("reserve")) {
            if (!m_options.name)
                return usageError(QStringLiteral("reserve needs --name"));
            // The --at text is parsed here only to be checked. reserve parses it again and relies
            // on this check having passed.
            if (m_options.at && !arrival(*m_options.at))
                return usageError(QStringLiteral("--at: not a time \"YYYY-MM-DD HH:MM[:SS]\": %1").arg(*m_options.at));
        }
        if (m_options.command == QLatin1String("receipt") && !m_options.receiptDevice)
            return usageError(QStringLiteral("receipt needs --port"));

        // DataError thrown by any step from connecting onward is turned into one message and
        // Failure.
        try {
            // A refused account set or login has already printed its message, so its status is
            // returned as is.
            if (const int status = logIn(); status != Success)
                return status;
            const QString &command = m_options.command;
            if (command == QLatin1String("board"))
                return board();
            if (command == QLatin1String("open"))
                return open();
            if (command == QLatin1String("add"))
                return add();
            if (command == QLatin1String("lines"))
                return lines();
            if (command == QLatin1String("checkout"))
                return checkout();
            if (command == QLatin1String("change"))
                return change();
            if (command == QLatin1String("merge"))
                return merge();
            if (command == QLatin1String("split"))
                return split();
            if (command == QLatin1String("takeaway"))
                return takeaway();
            if (command == QLatin1String("reserve"))
                return reserve();
            if (command == QLatin1String("unreserve"))
                return unreserve();
            if (command == QLatin1String("watch"))
                return watch();
            // Every other command has been matched above; the only one left among the known
            // commands is receipt.
            return receipt();
        } catch (const DataError &e) {
            return error(e.message());
        }
    }

private:
    // Prefixes and flushes the message. Every failure path with its own text returns through here,
    // with Failure.
    int error(const QString &message)
    {
        m_err << "zqdesk: " << message << '\n';
        m_err.flush();
        return Failure;
    }
    // The usage text follows the specific complaint, separated by a newline.
    int usageError(const QString &message) { return error(message + QLatin1Char('\n') + QString::fromLatin1(kUsage)); }
    // Adds a trailing newline only when the text lacks one, and flushes so the output keeps pace
    // with the server's commits.
    void print(const QString &text)
    {
        m_out << text;
        if (!text.endsWith(QLatin1Char('\n')))
            m_out << '\n';
        m_out.flush();
    }

    // Connects with the trust rule, opens the account set and logs in. Only after a successful
    // login are the message printer attached and the context filled, with the operator's name as
    // the server reports it and this machine's host name as the workstation.
    int logIn()
    {
        m_data.setHost(m_options.host);
        m_data.setPort(m_options.port);
        m_data.setPlainConnection(m_options.plain);
        m_data.setServerTrust(zq::trustOnFirstUse(zq::KnownServers::userFile(m_environment), m_options.fingerprint,
                                                  [this](const QString &notice) {
                                                      m_err << "zqdesk: " << notice << '\n';
                                                      m_err.flush();
                                                  }));
        m_data.connect();
        if (m_data.ConnectAct(QString(), m_options.account) != 0)
            return error(QStringLiteral("account set %1 cannot be opened").arg(m_options.account));
        const LoginResult login = m_data.Login(m_options.user, m_environment.value(QStringLiteral("ZQ_PASSWORD")));
        if (!login.ok())
            return error(QStringLiteral("login refused for user %1").arg(m_options.user));
        m_data.setMessages(&m_messages);
        m_context.data = &m_data;
        m_context.messages = &m_messages;
        m_context.operatorName = login.userName;
        m_context.workstation = QSysInfo::machineHostName();
        return Success;
    }

    // The table as the board shows it now: a tile always names one table.
    std::optional<TableRow> tile(const QString &bh)
    {
        // The table is looked up by its number. No match and more than one match are both
        // failures, each with its own message, so callers only return Failure.
        const QVector<TableRow> rows = TableStates(m_context).findByBh(bh);
        if (rows.isEmpty()) {
            error(QStringLiteral("no table %1").arg(bh));
            return std::nullopt;
        }
        if (rows.size() > 1) {
            error(QStringLiteral("%1 tables are numbered %2").arg(rows.size()).arg(bh));
            return std::nullopt;
        }
        return rows.first();
    }

    // Lists every board table with its room, state, bill number and master table.
    int board()
    {
        const std::optional<QVector<TableRow>> tables = TableStates(m_context).boardTables();
        if (!tables)
            return error(QStringLiteral("the tables cannot be read"));
        QVector<QStringList> rows;
        for (const TableRow &table : *tables)
            rows << QStringList{table.bh, table.houseMc, table.status, table.djbh, table.masterBh};
        print(zq::formatTextTable({QStringLiteral("BH"), QStringLiteral("housemc"), QStringLiteral("Status"),
                                   QStringLiteral("DJBH"), QStringLiteral("MasterBH")},
                                  rows));
        return Success;
    }

    // Opens a bill on the table, together with any --with co-tables. Each co-table must be among
    // the open operation's candidates, or the open is cancelled before anything is confirmed.
    int open()
    {
        const auto main = tile(m_options.positional.at(0));
        if (!main)
            return Failure;
        // The Yes answer stays set for the rest of the command, so it covers every question the
        // open asks.
        m_messages.setAnswerYes(m_options.yes);
        OpenTableOperation open(m_context);
        // prepare checks the chosen table, and its refusal has already been shown through the
        // messages.
        if (!open.prepare(*main))
            return Failure;
        open.begin(*main);
        for (const QString &bh : m_options.coTables) {
            if (!open.candidates().locate(QStringLiteral("bh"), bh)) {
                open.cancel();
                return error(QStringLiteral("%1 cannot join the bill (not a free or reserved table)").arg(bh));
            }
            open.addCandidate();
        }
        // Guests and waiter go into the bill header before confirm, which is the step that writes.
        if (m_options.guests)
            open.header().setValue(QStringLiteral("BKSL"), *m_options.guests);
        if (m_options.waiter)
            open.header().setValue(QStringLiteral("ServerName"), *m_options.waiter);
        if (open.confirm() != OpenTableOperation::Outcome::Opened)
            return Failure;
        // Prints the new bill number followed by the numbers of all tables on the bill.
        print(QStringLiteral("%1 %2").arg(open.billNumber(), open.chosenTableNumbers().join(QLatin1Char(' '))));
        return Success;
    }

    // Adds one item line to the table's bill. The line's text is taken from the session before
    // saving and printed only once the save succeeds.
    int add()
    {
        const auto table = tile(m_options.positional.at(0));
        if (!table)
            return Failure;
        // mayAdd refuses tables whose state does not allow adding; its reason has already been
        // shown as a message.
        if (!ConsumptionSession::mayAdd(m_context, *table))
            return Failure;
        const QString itemBh = m_options.positional.at(1);
        ConsumptionSession session(m_context, table->bh, table->djbh);
        session.begin();
        // The item list is searched first so that the item's BH can be located in it. An item
        // missing from the results cancels the session.
        session.search(itemBh);
        if (!session.items().locate(QStringLiteral("BH"), itemBh)) {
            session.cancel();
            return error(QStringLiteral("no item %1").arg(itemBh));
        }
        if (!session.addItem(m_options.positional.at(2))) {
            session.cancel();
            return Failure;
        }
        // The gift's question is answered Yes only for the giftLine call, and the answer is then
        // reset.
        if (m_options.gift) {
            m_messages.setAnswerYes(true);
            session.giftLine();
            m_messages.setAnswerYes(false);
        }
        if (m_options.note)
            session.setNote(*m_options.note);
        ClientDataSet &line = session.lines();
        // The line reads as bill, item BH, name, quantity x unit price = amount. For example, 2 x
        // 0.85 shows the stored cJE after roundMoney.
        const QString shown =
            QStringLiteral("%1 %2 %3 %4 x %5 = %6")
                .arg(table->djbh, line.asString(QStringLiteral("aBH")), line.asString(QStringLiteral("aPM")),
                     number(line, "SL"), number(line, "DJ"),
                     amountText(roundMoney(Decimal::fromNumber(line.asFloat(QStringLiteral("cJE"))))));
        // A failed save cancels the session, so nothing of the line stays pending.
        if (session.save() != ConsumptionSession::SaveOutcome::Saved) {
            session.cancel();
            return Failure;
        }
        print(shown);
        return Success;
    }

    // Loads the table's bill lines into the shared CY_KD dataset and prints them with a closing
    // totals row.
    int lines()
    {
        const auto table = tile(m_options.positional.at(0));
        if (!table)
            return Failure;
        if (!loadConsumptionList(m_data, table->djbh, table->bh))
            return error(QStringLiteral("the lines of %1 cannot be read").arg(table->bh));
        ClientDataSet &kd = m_data.CY_KD();
        QVector<QStringList> rows;
        Decimal quantity;
        Decimal amount;
        // Quantity and amount are summed as Decimal from the raw field values, and the amount is
        // rounded only once, in the closing row.
        for (kd.first(); !kd.eof(); kd.next()) {
            quantity += Decimal::fromNumber(kd.asFloat(QStringLiteral("SL")));
            amount += Decimal::fromNumber(kd.asFloat(QStringLiteral("cJE")));
            rows << QStringList{kd.asString(QStringLiteral("aBH")),
                                kd.asString(QStringLiteral("aPM")),
                                number(kd, "DJ"),
                                number(kd, "NSL"),
                                number(kd, "SL"),
                                amountText(roundMoney(Decimal::fromNumber(kd.asFloat(QStringLiteral("cJE"))))),
                                kd.asString(QStringLiteral("RQ")),
                                kd.asString(QStringLiteral("S1"))};
        }
        // The closing row has six cells where the header has eight; its quantity and amount fall
        // under the NSL and SL columns, shifted one place left of the per-line SL and cJE.
        rows << QStringList{QStringLiteral("合计"),        QString(), QString(), QString(), quantity.text(),
                            amountText(roundMoney(amount))};
        print(QStringLiteral("bill: %1").arg(table->djbh));
        print(zq::formatTextTable({QStringLiteral("aBH"), QStringLiteral("aPM"), QStringLiteral("DJ"),
                                   QStringLiteral("NSL"), QStringLiteral("SL"), QStringLiteral("cJE"),
                                   QStringLiteral("RQ"), QStringLiteral("S1")},
                                  rows));
        return Success;
    }

    // Settles the table's bill. The tendered text, member, free or credit choice and note are
    // applied in that order before checkOut commits.
    int checkout()
    {
        const auto table = tile(m_options.positional.at(0));
        if (!table)
            return Failure;
        // The dialog's input drops any key but digits and "."; a script gets told instead.
        CheckoutOperation checkout(m_context);
        for (const QChar key : *m_options.tendered) {
            if (!checkout.acceptTenderKey(key))
                return error(QStringLiteral("--tendered takes digits and \".\" only: %1").arg(*m_options.tendered));
        }
        // The checkout request comes from the table's current bill; a table with none fails here
        // with a message already shown.
        const auto request = CheckoutOperation::requestForTile(m_context, *table);
        if (!request)
            return Failure;
        checkout.load(*request);
        if (m_options.member) {
            // The member is looked up by card number among the cards in use; an unknown card stops
            // the checkout before anything is written.
            const auto member = CheckoutOperation::findMemberByCard(m_data, *m_options.member);
            if (!member)
                return error(QStringLiteral("no member card %1 in use").arg(*m_options.member));
            checkout.chooseMember(*member);
        }
        if (m_options.free)
            checkout.setFree(true);
        // Credit can be refused by the bill itself, and that refusal ends the command before
        // checkout.
        if (m_options.credit && !checkout.setCredit(true))
            return error(QStringLiteral("this bill cannot be put on credit"));
        checkout.setTenderedText(*m_options.tendered);
        if (m_options.note)
            checkout.setNote(*m_options.note);
        if (checkout.checkOut() != CheckoutResult::CheckedOut)
            return Failure;
        // The outcome word follows the option given: free, then credit, then an ordinary
        // settlement.
        const QString outcome = m_options.free ? billFree() : m_options.credit ? billOnCredit() : billSettled();
        print(QStringLiteral("bill: %1\nreceivable: %2\nto collect: %3\ntendered: %4\nchange: %5\noutcome: %6")
                  .arg(checkout.billNumber(), checkout.receivableText(), checkout.amountToCollectText(),
                       checkout.tenderedText(), checkout.changeText(), outcome));
        // The receipt is printed after the settlement is committed, so a printer failure gives
        // status Failure although the bill is already settled.
        if (m_options.printDevice)
            return printReceipt(checkout.details(), *m_options.printDevice);
        return Success;
    }

    int change()
    {
        const auto from = tile(m_options.positional.at(0));
        if (!from)
            return Failure;
        // Moves the table's bill to the free table TO. prepare checks the source table, and
        // confirm checks the target and writes.
        ChangeTableOperation change(m_context);
        if (!change.prepare(*from))
            return Failure;
        if (change.confirm(m_options.positional.at(1)) != ChangeTableOperation::Outcome::Changed)
            return Failure;
        printTables(change.changedTables());
        return Success;
    }

    // Joins the table's bill to the bill of the occupied table INTO, found among the merge
    // candidates.
    int merge()
    {
        const auto table = tile(m_options.positional.at(0));
        if (!table)
            return Failure;
        MergeBillOperation merge(m_context);
        if (!merge.prepare(*table) || !merge.begin())
            return Failure;
        const QString into = m_options.positional.at(1);
        bool ticked = false;
        // The candidates are matched by table number, ignoring case, and only the first match is
        // ticked.
        for (int row = 0; row < merge.candidates().size() && !ticked; ++row) {
            if (merge.candidates()[row].table.bh.compare(into, Qt::CaseInsensitive) == 0) {
                merge.setTicked(row, true);
                ticked = true;
            }
        }
        // An INTO that is not among the candidates is refused before confirm, so nothing is
        // written.
        if (!ticked)
            return error(QStringLiteral("%1 is no occupied table of another bill").arg(into));
        if (merge.confirm() != MergeBillOperation::Outcome::Merged)
            return Failure;
        printTables(merge.changedTables());
        return Success;
    }

    // Moves the table off its joint bill onto a bill of its own.
    int split()
    {
        const auto table = tile(m_options.positional.at(0));
        if (!table)
            return Failure;
        SplitBillOperation split(m_context);
        // The command line asked for the split: its question is answered Yes.
        m_messages.setAnswerYes(true);
        const bool asked = split.prepare(*table);
        m_messages.setAnswerYes(false);
        // A refused question during prepare, or a split that does not finish, gives Failure
        // without printing any tables.
        if (!asked || split.split() != SplitBillOperation::Outcome::Split)
            return Failure;
        printTables(split.changedTables());
        return Success;
    }

    // Enters and settles a takeaway sale in one command. The tendered text is checked before the
    // sale begins, so bad input never leaves a started takeaway behind.
    int takeaway()
    {
        // The dialog's input drops any key but digits and "."; a script gets told instead.
        CheckoutOperation checkout(m_context);
        for (const QChar key : *m_options.tendered) {
            if (!checkout.acceptTenderKey(key))
                return error(QStringLiteral("--tendered takes digits and \".\" only: %1").arg(*m_options.tendered));
        }
        TakeawayOperation takeaway(m_context);
        takeaway.begin();
        // The lines go to the takeaway table under the new takeaway bill number, through the same
        // session class that add uses.
        ConsumptionSession session(m_context, TakeawayOperation::tableNumber(), takeaway.billNumber());
        session.begin();
        for (int i = 0; i < m_options.positional.size(); i += 2) {
            const QString itemBh = m_options.positional.at(i);
            session.search(itemBh);
            if (!session.items().locate(QStringLiteral("BH"), itemBh)) {
                session.cancel();
                return error(QStringLiteral("no item %1").arg(itemBh));
            }
            if (!session.addItem(m_options.positional.at(i + 1))) {
                session.cancel();
                return Failure;
            }
        }
        // The save's outcome is kept, and the session is then cancelled in every case, leaving
        // nothing pending in it.
        const ConsumptionSession::SaveOutcome saved = session.save();
        session.cancel();
        if (saved != ConsumptionSession::SaveOutcome::Saved) {
            // A failed save that may still have stored lines abandons the takeaway, so no
            // half-entered sale is left.
            if (session.mayHaveStored())
                takeaway.abandon();
            return Failure;
        }
        // The checkout request for the saved sale comes from the takeaway itself; there is no
        // member, free or credit option here.
        checkout.load(takeaway.checkoutRequest());
        checkout.setTenderedText(*m_options.tendered);
        if (m_options.note)
            checkout.setNote(*m_options.note);
        if (checkout.checkOut() != CheckoutResult::CheckedOut) {
            // As the cashier's cancelled checkout: the sale goes.
            takeaway.abandon();
            return Failure;
        }
        print(QStringLiteral("bill: %1\nreceivable: %2\nto collect: %3\ntendered: %4\nchange: %5\noutcome: %6")
                  .arg(checkout.billNumber(), checkout.receivableText(), checkout.amountToCollectText(),
                       checkout.tenderedText(), checkout.changeText(), billSettled()));
        return Success;
    }

    // The text of --at as the server stores a time: "YYYY-MM-DD HH:MM:SS".
    static std::optional<QString> arrival(const QString &text)
    {
        for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
            const QDateTime at = QDateTime::fromString(text.trimmed(), QString::fromLatin1(format));
            if (at.isValid())
                return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        return std::nullopt;
    }

    // The shared CY_YD dataset open on the pending reservations, as the reservation list opens it.
    ClientDataSet &pendingReservations()
    {
        // The shared CY_YD dataset is closed and reopened with the list statement, so it always
        // shows the server's current pending reservations.
        ClientDataSet &yd = m_data.CY_YD();
        yd.close();
        yd.setCommandText(Reservations::listStatement());
        yd.open();
        return yd;
    }

    // Books the free table for --name. The new row is filled by Reservations and then by the
    // options before save.
    int reserve()
    {
        const auto table = tile(m_options.positional.at(0));
        if (!table)
            return Failure;
        Reservations book(m_context);
        ClientDataSet &yd = pendingReservations();
        yd.append();
        book.fillNew(yd);
        yd.setValue(QStringLiteral("F_Name"), *m_options.name);
        if (m_options.phone)
            yd.setValue(QStringLiteral("F_Phone"), *m_options.phone);
        yd.setValue(QStringLiteral("F_HouseName"), table->houseMc);
        yd.setValue(QStringLiteral("F_HouseTableName"), table->bh);
        if (m_options.at) {
            // Dereferencing is sound because run has already refused any --at text that arrival
            // rejects. The date field takes the first ten characters, which are the yyyy-MM-dd
            // part.
            const QString at = *arrival(*m_options.at);
            yd.setValue(QStringLiteral("F_DDDate"), at.left(10));
            yd.setValue(QStringLiteral("F_DDTime"), at);
        }
        // The ID is read before save, from the row that fillNew prepared.
        const QString id = yd.asString(QStringLiteral("ID"));
        if (book.save(yd) != Reservations::SaveOutcome::Saved) {
            // A refused save discards the appended row, so the shared dataset does not keep it.
            yd.cancelUpdates();
            return Failure;
        }
        print(QStringLiteral("reservation %1: %2 %3 %4 expected %5")
                  .arg(id, *m_options.name, table->houseMc, table->bh, yd.asString(QStringLiteral("F_DDTime"))));
        printTables(book.changedTables());
        return Success;
    }

    // Cancels every pending reservation of the table. The IDs are gathered first, and each
    // reservation is then cancelled in turn.
    int unreserve()
    {
        const auto table = tile(m_options.positional.at(0));
        if (!table)
            return Failure;
        ClientDataSet &yd = pendingReservations();
        // fetchAll is called first so that recordCount and moveTo cover every pending reservation,
        // not just the rows fetched so far.
        yd.fetchAll();
        // The table's pending reservations, each cancelled as the list's "取消预定" does; the last
        // one frees the table.
        QVector<qint64> ids;
        for (int row = 0; row < yd.recordCount(); ++row) {
            // A reservation matches on both room name and table number, so equal table numbers in
            // different rooms stay apart.
            yd.moveTo(row);
            if (yd.asString(QStringLiteral("F_HouseName")) == table->houseMc
                && yd.asString(QStringLiteral("F_HouseTableName")) == table->bh)
                ids << yd.asInteger(QStringLiteral("ID"));
        }
        if (ids.isEmpty())
            return error(QStringLiteral("no pending reservation of %1").arg(table->bh));
        Reservations book(m_context);
        QVector<TableRow> freed;
        for (const qint64 id : std::as_const(ids)) {
            // Each reservation is found again by ID before it is cancelled. One that has
            // disappeared stops the command, and the earlier cancels stay done.
            if (!yd.locate(QStringLiteral("ID"), id))
                return error(QStringLiteral("reservation %1 is gone").arg(id));
            if (book.cancel(yd) != Reservations::CancelOutcome::Cancelled)
                return Failure;
            print(QStringLiteral("reservation %1 cancelled").arg(id));
            // The changed tables of every cancel are collected and printed once at the end.
            freed += book.changedTables();
        }
        printTables(freed);
        return Success;
    }

    // Board events as they arrive: a line per changed table as it now is, "*" when the whole board
    // is to be read again (too much changed at once, or the watch was away).
    int watch()
    {
        QString why;
        // A null watch, or one that is not watching, fails with the reason that watchBoard gave.
        const std::unique_ptr<BoardWatch> watch = m_data.watchBoard(&why);
        if (!watch || !watch->isWatching())
            return error(QStringLiteral("the board cannot be watched: %1").arg(why));
        print(QStringLiteral("watching"));
        QEventLoop loop;
        int events = 0;
        // Counts signals, not tables. With --count 2, one tablesChanged carrying three ids prints
        // three lines but counts as one event.
        const auto counted = [&] {
            if (m_options.count && ++events >= *m_options.count)
                loop.quit();
        };
        // The loop is the connections' context object, so both handlers are disconnected when the
        // loop goes out of scope.
        QObject::connect(watch.get(), &BoardWatch::tablesChanged, &loop, [&](const QList<qint64> &ids) {
            // Each changed id is looked up again, so the line shows the table's state as it is
            // now. An id with no table prints as gone.
            const TableStates states(m_context);
            for (const qint64 id : ids) {
                const QString at = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
                const std::optional<TableRow> row = states.findById(id);
                if (row)
                    print(QStringLiteral("%1 %2 %3 %4 %5 %6")
                              .arg(at, row->bh, row->houseMc, row->status, row->djbh, row->masterBh));
                else
                    print(QStringLiteral("%1 table %2 is gone").arg(at).arg(id));
            }
            counted();
        });
        QObject::connect(watch.get(), &BoardWatch::everythingChanged, &loop, [&] {
            print(QStringLiteral("%1 *").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))));
            counted();
        });
        // With --seconds, a timer quits the loop. Without --count or --seconds, the loop runs
        // until the process is stopped.
        if (m_options.seconds)
            QTimer::singleShot(std::chrono::seconds(*m_options.seconds), &loop, &QEventLoop::quit);
        loop.exec();
        // Every way this loop can end counts as success.
        return Success;
    }

    // The tables an operation wrote, as they now are.
    void printTables(const QVector<TableRow> &tables)
    {
        QVector<QStringList> rows;
        for (const TableRow &table : tables)
            rows << QStringList{table.bh, table.status, table.djbh, table.masterBh};
        print(zq::formatTextTable(
            {QStringLiteral("BH"), QStringLiteral("Status"), QStringLiteral("DJBH"), QStringLiteral("MasterBH")},
            rows));
    }

    // Prints the open bill's receipt to --port's device. The request is loaded into a
    // CheckoutOperation only for its details; nothing is checked out.
    int receipt()
    {
        const auto table = tile(m_options.positional.at(0));
        if (!table)
            return Failure;
        const auto request = CheckoutOperation::requestForTile(m_context, *table);
        if (!request)
            return Failure;
        CheckoutOperation checkout(m_context);
        checkout.load(*request);
        return printReceipt(checkout.details(), *m_options.receiptDevice);
    }

    // The receipt's lines go to the printer with only the port name set in the settings; the
    // printer's success decides the status.
    int printReceipt(ClientDataSet &lines, const QString &device)
    {
        ReceiptSettings settings;
        settings.portName = device;
        TXiaoPiaoPrint printer(lines, settings, m_context);
        return printer.print() ? Success : Failure;
    }

    // References only: the Options and environment passed to the constructor must stay alive while
    // Desk runs.
    const Options &m_options;
    const QProcessEnvironment &m_environment;
    QTextStream &m_out;
    QTextStream &m_err;
    // m_messages is declared before m_data, so it is built first and destroyed last, which keeps
    // the pointer that logIn gives m_data valid for m_data's whole life.
    PrintingMessages m_messages;
    TData m_data;
    FrontDeskContext m_context;
};

}  // namespace

// Writes every message to stderr, then answers it. A single-button notice is counted and gets its
// default. A question gets Yes or Ok only while answerYes is set, and otherwise the first refusal
// it offers.
MessageButton PrintingMessages::show(const MessageRequest &request)
{
    m_err << request.text << '\n';
    m_err.flush();
    const MessageButtons buttons = request.buttons;
    // Clearing the lowest set bit leaves a non-zero result only when two or more flags are set. A
    // single flag such as 0b0100 gives 0b0100 & 0b0011 = 0, and no flags at all also gives 0, so
    // neither counts as a question.
    const bool question = (unsigned(buttons) & (unsigned(buttons) - 1)) != 0;
    if (!question) {
        ++m_notices;
        return effectiveDefaultButton(request);
    }
    if (m_answerYes && buttons.testFlag(MessageButton::Yes))
        return MessageButton::Yes;
    if (m_answerYes && buttons.testFlag(MessageButton::Ok))
        return MessageButton::Ok;
    // Refusals are tried in this order, so a question offering both No and Cancel gets No.
    for (MessageButton refusal :
         {MessageButton::No, MessageButton::Cancel, MessageButton::Abort, MessageButton::Ignore})
        if (buttons.testFlag(refusal))
            return refusal;
    // A question with no Yes/Ok allowed and no refusal button falls back to its default.
    return effectiveDefaultButton(request);
}

// Parses the arguments and runs the command. A parse error prints its message and the usage and
// returns Failure without connecting.
int run(const QStringList &arguments, const QProcessEnvironment &environment, QTextStream &out, QTextStream &err)
{
    Options options;
    QString message;
    if (!parseOptions(arguments, &options, &message)) {
        err << "zqdesk: " << message << '\n' << kUsage;
        err.flush();
        return Failure;
    }
    Desk desk(options, environment, out, err);
    return desk.run();
}

}  // namespace zq::desk
