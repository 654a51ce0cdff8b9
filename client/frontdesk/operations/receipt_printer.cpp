/*
 * Builds a receipt and sends it to a serial printer. receiptItemsFrom reads the bill rows into
 * items. receiptLines turns items, header and footer lines into GBK byte lines, using fitToBytes
 * for the fixed byte-width columns. TXiaoPiaoPrint sets up its port in the constructor and, in
 * print(), builds every line before opening the port, then writes them one at a time with a wait
 * and a pause, and closes the port. serialDeviceFor maps Windows COM names to device paths.
 */
#include "client/frontdesk/operations/receipt_printer.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/formats.h"
#include "client/data/messages.h"
#include "client/data/money.h"
#include "common/gbk.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QThread>

namespace zq::client {

namespace {

constexpr int kNameWidth = 29;  // after the leading blank: 30 bytes in all
// The line is 12 blanks, this column and 2 blanks, so the amount starts at byte 26 of the line.
constexpr int kPriceTimesQuantityWidth = 12;
constexpr int kWriteWaitMs = 5000;  // a 32-byte line needs about 35 ms at 9600 baud

const QString kOpenFailed = QStringLiteral("小票打印机安装错误，打开端口错误！");
const QString kErrorCaption = QStringLiteral("错误");

QByteArray line(const QByteArray &bytes) { return bytes + '\n'; }

QByteArray line(QStringView text) { return line(receiptBytes(text)); }

// "%.2f" as the printer has always shown amounts: half away from zero, "." whatever the locale.
QString twoDecimals(double value) { return formatFloat(value, u"0.00"); }

}  // namespace

// The encoder itself decides how unencodable characters are replaced.
QByteArray receiptBytes(QStringView text) { return gbkBytes(text); }

QByteArray fitToBytes(QStringView text, int width)
{
    QByteArray bytes;
    bytes.reserve(width);
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is encoded as one character, so a character outside the BMP is never
        // split into halves.
        const qsizetype length = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray character = receiptBytes(text.mid(i, length));
        i += length;
        // Stops at the first character that would overflow: with width 5, "ab中文" keeps "ab中" (4
        // bytes), since 文 would make 6, and one blank pads it to 5.
        if (bytes.size() + character.size() > width)
            break;
        bytes += character;
    }
    return bytes.leftJustified(width, ' ');
}

QList<QByteArray> receiptLines(const ReceiptContent &content)
{
    QList<QByteArray> lines;
    // With no header lines, the default title line is printed instead.
    if (content.headerLines.isEmpty()) {
        lines << line(u"            POS小票");
    } else {
        for (const QString &header : content.headerLines)
            lines << line(QStringLiteral(" ") + header);
    }
    const QString stars = QStringLiteral(" ") + QString(31, u'*');
    const QString hyphens = QStringLiteral(" ") + QString(31, u'-');
    lines << line(stars);
    lines << line(QStringLiteral(" 时间:") + dateTimeText(content.printedAt));
    lines << line(u" 品名       单价 数量     金额");
    lines << line(hyphens);

    // The totals in exact decimal, so they are the sums of the lines printed above them.
    Decimal quantityTotal;
    Decimal amountTotal;
    for (const ReceiptItem &item : content.items) {
        lines << line(' ' + fitToBytes(item.name, kNameWidth));
        const QString priceTimesQuantity = twoDecimals(item.price) + u'*' + twoDecimals(item.quantity);
        lines << line(QByteArray(12, ' ') + fitToBytes(priceTimesQuantity, kPriceTimesQuantityWidth) + "  "
                      + receiptBytes(twoDecimals(item.amount)));
        // Each line's quantity and amount are added to the totals as it is printed, so the totals
        // cover the same rows.
        quantityTotal += Decimal::fromNumber(item.quantity);
        amountTotal += Decimal::fromNumber(item.amount);
    }

    lines << line(hyphens);
    // Each total is printed with two decimals.
    lines << line(QStringLiteral(" 数量合计:") + quantityTotal.text(2));
    lines << line(QStringLiteral(" 金额合计:") + amountTotal.text(2));
    lines << line(stars);
    for (const QString &footer : content.footerLines)
        lines << line(QStringLiteral(" ") + footer);
    // The receipt ends with two blank lines.
    lines << line(u" ");
    lines << line(u" ");
    return lines;
}

QVector<ReceiptItem> receiptItemsFrom(ClientDataSet &lines)
{
    QVector<ReceiptItem> items;
    // Every row is fetched first, so recordCount covers the whole dataset and not only the rows
    // loaded so far.
    lines.fetchAll();
    const int rows = lines.recordCount();
    // An empty dataset returns before any field lookup, so a missing field throws only when there
    // are rows.
    if (rows == 0)
        return items;
    // fieldByName is called only for its throw; fieldIndex then gives the column used with
    // valueAt.
    const auto required = [&lines](const QString &fieldName) {
        lines.fieldByName(fieldName);  // throws, naming the dataset, when the field is missing
        return lines.fieldIndex(fieldName);
    };
    const int name = required(QStringLiteral("aPM"));
    const int price = required(QStringLiteral("DJ"));
    const int quantity = required(QStringLiteral("SL"));
    const int amount = required(QStringLiteral("cJE"));
    // NSL is optional: its index is negative when absent, and the price is then DJ alone.
    const int ratio = lines.fieldIndex(QStringLiteral("NSL"));
    items.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        ReceiptItem item;
        item.name = lines.valueAt(row, name).toString();
        Decimal unitPrice = Decimal::fromNumber(lines.valueAt(row, price).toDouble());
        // The ratio is applied in Decimal: DJ 12.5 with NSL 0 gives a price of 0.
        if (ratio >= 0)
            unitPrice = unitPrice * Decimal::fromNumber(lines.valueAt(row, ratio).toDouble());
        item.price = unitPrice.toDouble();
        item.quantity = lines.valueAt(row, quantity).toDouble();
        item.amount = lines.valueAt(row, amount).toDouble();
        items << item;
    }
    return items;
}

QString serialDeviceFor(const QString &portName)
{
    // Built once and matched case-insensitively; a leading zero or "COM0" does not match and is
    // passed through as a path.
    static const QRegularExpression windowsPort(QStringLiteral("^COM([1-9][0-9]*)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = windowsPort.match(portName.trimmed());
    // The COM number counts from 1 and ttyS from 0, so "com3" becomes /dev/ttyS2.
    if (match.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(match.captured(1).toLongLong() - 1);
    return portName;
}

// An empty port name in the settings falls back to COM1.
TXiaoPiaoPrint::TXiaoPiaoPrint(ClientDataSet &lines, const ReceiptSettings &settings, const FrontDeskContext &context)
    : m_lines(lines), m_headerLines(settings.headerLines), m_footerLines(settings.footerLines),
      m_portName(settings.portName.isEmpty() ? QStringLiteral("COM1") : settings.portName), m_context(context),
      m_port(std::make_unique<QSerialPort>())
{
    m_port->setPortName(serialDeviceFor(m_portName));
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::SoftwareControl);
    m_port->setReadBufferSize(4096);
}

TXiaoPiaoPrint::~TXiaoPiaoPrint() = default;

bool TXiaoPiaoPrint::print()
{
    ReceiptContent content;
    content.headerLines = m_headerLines;
    content.footerLines = m_footerLines;
    // The context's clock, when set, supplies the print time; otherwise the system time is used.
    content.printedAt = m_context.now ? m_context.now() : QDateTime::currentDateTime();
    // Items are read before the port opens, so a missing field throws before the port is touched.
    content.items = receiptItemsFrom(m_lines);
    const QList<QByteArray> lines = receiptLines(content);

    if (!m_port->open(QIODevice::ReadWrite)) {
        // The context's messages are used first, then the data module's; with neither, the failure
        // is silent apart from the false result.
        Messages *messages =
            m_context.messages ? m_context.messages : (m_context.data ? &m_context.data->messages() : nullptr);
        if (messages)
            messages->error(kOpenFailed, kErrorCaption);
        return false;
    }
    // A printer cable may want DTR and RTS up; a device without modem lines (a pseudo-terminal)
    // refuses them, which does not keep it from printing.
    m_port->setDataTerminalReady(true);
    m_port->setRequestToSend(true);
    // Clears any error left by DTR or RTS being refused, so it does not carry over to the writes.
    m_port->clearError();

    for (const QByteArray &bytes : lines) {
        m_port->write(bytes);
        // Waits up to kWriteWaitMs for each line; neither the write nor the wait result is
        // checked.
        m_port->waitForBytesWritten(kWriteWaitMs);
        // A zero or negative pause skips the sleep entirely.
        if (m_linePause.count() > 0)
            QThread::msleep(static_cast<unsigned long>(m_linePause.count()));
    }
    m_port->close();
    return true;
}

}  // namespace zq::client
