#pragma once
// What every front-desk operation needs besides its inputs: the data module of this workstation,
// the message service, who is working and where, and the clock. Passed in, never global, so that
// many workstations can run in one process (tests, the headless front desk, the load benchmark).
#include <QDateTime>
#include <QString>
#include <functional>

namespace zq::client {

class TData;
class Messages;

struct FrontDeskContext {
    TData *data = nullptr;
    Messages *messages = nullptr;
    QString operatorName;  // CurrentUserName: written into bills as the operator
    QString workstation;   // this computer's network name
    // The time written into bills and shown on receipts; tests and benchmarks fix it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

}  // namespace zq::client
