#include "client/data/bill_number.h"
#include "client/data/statements.h"

#include "client/data/client_dataset.h"
#include "common/client_connection.h"

#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <optional>

namespace zq::client {

namespace {

// Far more rounds than any number of workstations racing for one month's counter needs; only a
// counter that keeps moving without end (a fault elsewhere) exhausts them.
constexpr int kMaxRounds = 1000;

struct CounterRead {
    bool rowExists = false;
    QVariant maxNo;  // as stored: null, 0 or the next serial
};

class CounterStatements {
public:
    CounterStatements(ClientDataSet &dataSet, const QString &key) : m_dataSet(dataSet), m_key(key) {}

    CounterRead read()
    {
        prepare(services::kBillNoRead.sql());
        m_dataSet.open();
        CounterRead result;
        result.rowExists = !m_dataSet.isEmpty();
        if (result.rowExists)
            result.maxNo = m_dataSet.value(QStringLiteral("MaxNo"));
        m_dataSet.close();
        return result;
    }

    // Creates the month's row. False when another workstation created it first (the row is
    // there now); any other failure raises.
    bool insert(qint64 maxNo)
    {
        prepare(services::kBillNoInsert.sql());
        m_dataSet.setParam(QStringLiteral("MaxNo"), maxNo);
        try {
            m_dataSet.execute();
            return true;
        } catch (const RequestError &) {
            // The unique key refused the row only if the row is there now; otherwise the
            // failure is something else and goes to the caller.
            if (read().rowExists)
                return false;
            throw;
        }
    }

    // Moves the counter on only if it still holds what was read. False when it moved meanwhile.
    bool advance(const QVariant &readMaxNo, qint64 newMaxNo)
    {
        const bool wasNull = !readMaxNo.isValid() || readMaxNo.isNull();
        prepare(wasNull ? services::kBillNoAdvanceFromNull.sql() : services::kBillNoAdvance.sql());
        m_dataSet.setParam(QStringLiteral("NewNo"), newMaxNo);
        if (!wasNull)
            m_dataSet.setParam(QStringLiteral("ReadNo"), readMaxNo);
        return m_dataSet.execute() == 1;
    }

private:
    void prepare(const QString &statement)
    {
        m_dataSet.close();
        m_dataSet.setCommandText(statement);
        m_dataSet.clearParams();
        m_dataSet.setParam(QStringLiteral("TableName"), m_key);
    }

    ClientDataSet &m_dataSet;
    QString m_key;
};

// After losing a round to another workstation, wait a little before reading again. Without the
// pause every loser comes straight back and queues another write on the server, so with many
// workstations each number costs dozens of writes and some draws wait for seconds. A random
// pause, doubling up to a few tens of milliseconds, spreads the racers out.
void pauseAfterLostRound(int lostRounds)
{
    const int ceilingMs = 1 << std::min(lostRounds, 5);  // 2, 4, ... 32 ms
    QThread::msleep(QRandomGenerator::global()->bounded(ceilingMs) + 1);
}

bool isDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

const QString &checkedDateText(const QString &dateText)
{
    if (!isDigits(dateText.mid(0, 4)) || dateText.size() < 7 || !isDigits(dateText.mid(5, 2)))
        throw DataError(QStringLiteral("单据日期格式错误: %1").arg(dateText));
    return dateText;
}

// The server's one-step draw. Empty when the server does not offer it (an older server than
// this client), so the caller falls back to the read-and-advance race.
std::optional<qint64> drawOnServer(ClientDataSet &freeCommand, const BillNumberMonth &month, const QString &prefix)
{
    zq::ClientConnection *connection = freeCommand.connection();
    if (!connection)
        throw RequestError(QStringLiteral("未连接服务器"));
    const zq::CallResult reply =
        connection->call(QStringLiteral("NextBillNo"), {month.counterKey, maxBillSerial(prefix)});
    if (!reply.ok) {
        if (reply.error.startsWith(QLatin1String("Unknown method")))
            return std::nullopt;
        throwRequestFailure(reply);
    }
    if (!reply.value.isValid() || reply.value.isNull())
        throw RequestError(QStringLiteral("%1 的单号已用完（每月最多 %2 张），不能再生成新的单号！")
                               .arg(month.counterKey)
                               .arg(maxBillSerial(prefix)));
    return reply.value.toLongLong();
}

}  // namespace

QString drawBillNumber(const QString &prefix, const QString &dateText, const QString &counterName,
                       ClientDataSet &freeCommand, bool reserveOnly)
{
    if (!reserveOnly) {
        const BillNumberMonth month = billNumberMonth(prefix, checkedDateText(dateText), counterName);
        if (const std::optional<qint64> serial = drawOnServer(freeCommand, month, prefix))
            return composeBillNumber(prefix, month.head, *serial);
    }
    return drawBillNumberStepwise(prefix, dateText, counterName, freeCommand, reserveOnly);
}

QString drawBillNumberStepwise(const QString &prefix, const QString &dateText, const QString &counterName,
                               ClientDataSet &freeCommand, bool reserveOnly)
{
    const BillNumberMonth month = billNumberMonth(prefix, checkedDateText(dateText), counterName);
    CounterStatements counter(freeCommand, month.counterKey);

    for (int round = 0; round < kMaxRounds; ++round) {
        const CounterRead read = counter.read();
        const qint64 stored = read.maxNo.isNull() ? 0 : read.maxNo.toLongLong();
        const qint64 serial = stored == 0 ? 1 : stored;
        // Padding keeps only the last digits: a serial past the width would hand out a number
        // that was issued earlier this month.
        if (serial > maxBillSerial(prefix)) {
            throw RequestError(QStringLiteral("%1 的单号已用完（每月最多 %2 张），不能再生成新的单号！")
                                   .arg(month.counterKey)
                                   .arg(maxBillSerial(prefix)));
        }
        const QString number = composeBillNumber(prefix, month.head, serial);

        if (reserveOnly) {
            if (read.rowExists || counter.insert(1))
                return number;
        } else if (!read.rowExists) {
            if (counter.insert(2))
                return number;
        } else if (counter.advance(read.maxNo, serial + 1)) {
            return number;
        }
        pauseAfterLostRound(round + 1);
    }
    throw RequestError(QStringLiteral("%1 的单号计数器一直在被其他工作站修改，请稍后再试！").arg(month.counterKey));
}

}  // namespace zq::client
