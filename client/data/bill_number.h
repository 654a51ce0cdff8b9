#pragma once
// Bill numbers: a prefix, the year and month of the bill's date and a serial per month
// ("CY" + "200503" + "0001"). The serial comes from the month's counter row in MaxBillNo, whose
// TableName is the counter name followed by the same year and month ("CYKD200503") and whose
// MaxNo is the serial the next number will use.
//
//   QString no = drawBillNumber(QStringLiteral("CY"), serverDate, QStringLiteral("CYKD"), data.Tmp());
//
// Workstations draw numbers at the same time: the server reads and advances the counter in one
// step (its NextBillNo method), so no two of them ever receive the same number and a draw costs
// one request. Against a server without that method the client does the same with an update
// that names the value read, repeated when another workstation got there first.
#include <QString>

namespace zq::client {

class ClientDataSet;

// Serial digits: 5 when the prefix is exactly "X", 4 otherwise.
int billSerialWidth(const QString &prefix);

// Every maximal run of digits is left-padded with "0" and cut to its last `width` characters;
// other characters stay ("12345", 4 -> "2345"; "A7B12", 3 -> "A007B012").
QString padDigitRuns(const QString &text, int width);

// The head of a month's numbers and the key of its counter, from a date text in the client's
// form (year in characters 1-4, month in 6-7: "2005-03-07").
struct BillNumberMonth {
    QString head;        // prefix + yyyy + MM
    QString counterKey;  // counter name + yyyy + MM
};
BillNumberMonth billNumberMonth(const QString &prefix, const QString &dateText, const QString &counterName);

// head + the serial padded to the prefix's width.
QString composeBillNumber(const QString &prefix, const QString &head, qint64 serial);

// The largest serial a prefix has room for (9999, or 99999 for "X").
qint64 maxBillSerial(const QString &prefix);

// Draws the next number of the month. `freeCommand` is a closed free-command dataset (pTmp,
// like the data module's Tmp) through which the statements go; it is closed again afterwards.
// Unless `reserveOnly`, the counter is advanced (a new month's row starts with MaxNo 2).
// `reserveOnly` only looks at the number: the counter stays, a missing row is created with
// MaxNo 1, and the caller advances it when it keeps the number.
// Throws DataError when the counter cannot be read or written, and when the month has used up
// its serials (the number would repeat one already issued); no number is returned then and the
// counter is left as it was.
QString drawBillNumber(const QString &prefix, const QString &dateText, const QString &counterName,
                       ClientDataSet &freeCommand, bool reserveOnly = false);

// The same draw done by the client alone, for servers without NextBillNo: a read of MaxNo and a
// conditional advance, repeated after a short random pause when another workstation moved the
// counter in between.
QString drawBillNumberStepwise(const QString &prefix, const QString &dateText, const QString &counterName,
                               ClientDataSet &freeCommand, bool reserveOnly = false);

}  // namespace zq::client
