#pragma once
// zqdesk: a headless front desk over the operation classes the front-desk windows use, for
// scripts, load tests and checks.
//
//   zqdesk [--host H] [--port P] --account NO --user CODE COMMAND ARGS
//     board                                     every table: number, room, state, bill, main table
//     open TABLE [--guests N] [--waiter NAME] [--with TABLE...] [--yes]
//                                               opens a bill on the table (co-tables with --with);
//                                               --yes answers the reserved-table question with Yes
//     add TABLE ITEMBH QTY [--gift] [--note TEXT]
//                                               one line for the table's open bill, saved at once
//     lines TABLE                               the table's lines of its open bill
//     checkout TABLE --tendered X [--member CARDNO] [--free | --credit] [--note TEXT] [--print DEVICE]
//                                               settles the table's bill; prints receivable, amount
//                                               to collect, change and outcome
//     receipt TABLE --port DEVICE               the checkout's "打印" for an open table's bill
//     change FROM TO                            moves FROM's bill (its share of a joint bill) to TO
//     merge TABLE INTO                          TABLE's bill joins the bill of INTO
//     split TABLE                               TABLE leaves its joint bill on a new bill
//     takeaway ITEMBH QTY [ITEMBH QTY...] --tendered X [--note TEXT]
//                                               a takeaway sale entered and settled at once
//     reserve TABLE --name N [--phone P] [--at TIME]
//                                               a reservation of the free table
//     unreserve TABLE                           cancels the table's pending reservations
//     watch [--count N] [--seconds S]           prints each table another workstation changes as
//                                               it changes: time, number, room, state, bill, main
//                                               table; "*" when the whole board is to be read again
//
// The password comes from the environment variable ZQ_PASSWORD, never from the command line.
// Every box an operation shows is printed to err as worded; a command the front desk refuses
// ends with status 1.
#include "client/data/messages.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace zq::desk {

enum ExitStatus { Success = 0, Failure = 1 };

// Runs one command line (without the program name), writing what it prints to out and err.
int run(const QStringList &arguments, const QProcessEnvironment &environment, QTextStream &out, QTextStream &err);

// The boxes of a headless front desk: each box's text goes to err on a line of its own, and a
// question is answered Yes only when the command line said so beforehand (--yes, --gift),
// otherwise with No (or Cancel), so nothing is done that the user did not ask for.
class PrintingMessages final : public zq::client::Messages {
public:
    explicit PrintingMessages(QTextStream &err) : m_err(err) {}

    zq::client::MessageButton show(const zq::client::MessageRequest &request) override;
    void beep() override {}

    void setAnswerYes(bool yes) { m_answerYes = yes; }
    // Boxes with a single button: notices and refusals.
    int notices() const { return m_notices; }

private:
    QTextStream &m_err;
    bool m_answerYes = false;
    int m_notices = 0;
};

}  // namespace zq::desk
