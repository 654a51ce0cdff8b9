#include "client/data/bill_number.h"

namespace zq::client {

int billSerialWidth(const QString &prefix) { return prefix == QLatin1String("X") ? 5 : 4; }

QString padDigitRuns(const QString &text, int width)
{
    QString result;
    result.reserve(text.size() + width);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!(text.at(i) >= u'0' && text.at(i) <= u'9')) {
            result += text.at(i++);
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9')
            ++i;
        QString run = text.mid(start, i - start);
        if (run.size() < width)
            run.prepend(QString(width - run.size(), QLatin1Char('0')));
        result += run.right(width);
    }
    return result;
}

BillNumberMonth billNumberMonth(const QString &prefix, const QString &dateText, const QString &counterName)
{
    const QString yearMonth = dateText.mid(0, 4) + dateText.mid(5, 2);
    return {prefix + yearMonth, counterName + yearMonth};
}

QString composeBillNumber(const QString &prefix, const QString &head, qint64 serial)
{
    return head + padDigitRuns(QString::number(serial), billSerialWidth(prefix));
}

qint64 maxBillSerial(const QString &prefix) { return billSerialWidth(prefix) == 5 ? 99999 : 9999; }

}  // namespace zq::client
