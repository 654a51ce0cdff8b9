#pragma once
// The receipt printer TXiaoPiaoPrint ("小票", small ticket): a bill's lines as plain text on a
// serial text printer, one line at a time, without any printer driver.
//
//   ReceiptSettings settings = receiptSettingsFrom(IniFile(folder.sysConfigPath()));
//   TXiaoPiaoPrint receipt(data.Tmp(), settings, context);
//   receipt.print();                 // shows "小票打印机安装错误，打开端口错误！" when the port fails
//
// The printer understands code page 936 only, and its line is 32 bytes wide, so every width here
// counts bytes of GBK, where a Chinese character takes two. The receipt's bytes are made by a pure
// function (receiptLines) and only then sent, so what is printed can be checked without a port.
//
// The settings come from "SysConfig.ini" through the client's INI helper, which lives with the
// start-up windows; this library has no widgets, so the caller reads the file and hands the
// settings in (receiptSettingsFrom does the reading for any reader with the helper's calls).
#include "client/frontdesk/operations/front_desk_context.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>
#include <chrono>
#include <memory>

class QSerialPort;

namespace zq::client {

class ClientDataSet;

// What "SysConfig.ini" says about the receipt.
struct ReceiptSettings {
    QStringList headerLines;                    // entry names of section "pos_title", in order
    QStringList footerLines;                    // entry names of section "pos_root", in order
    QString portName = QStringLiteral("COM1");  // value of the first "com" line anywhere
};

// Reads the receipt's settings from an INI reader offering sectionEntryNames(section) and
// firstValueNamed(name) (the client's IniFile). An empty or missing "com" gives "COM1".
template <class IniReader>
ReceiptSettings receiptSettingsFrom(const IniReader &ini)
{
    ReceiptSettings settings;
    settings.headerLines = ini.sectionEntryNames(QStringLiteral("pos_title"));
    settings.footerLines = ini.sectionEntryNames(QStringLiteral("pos_root"));
    const QString port = ini.firstValueNamed(QStringLiteral("com"));
    if (!port.isEmpty())
        settings.portName = port;
    return settings;
}

// One bill line as the receipt prints it.
struct ReceiptItem {
    QString name;         // aPM
    double price = 0;     // DJ × NSL (a gift prints 0.00)
    double quantity = 0;  // SL
    double amount = 0;    // cJE
};

struct ReceiptContent {
    QStringList headerLines;  // none: the default title "POS小票"
    QStringList footerLines;
    QDateTime printedAt;
    QVector<ReceiptItem> items;
};

// The receipt's lines, in GBK, each ending in a line feed, in the order they are sent.
QList<QByteArray> receiptLines(const ReceiptContent &content);

// The text in GBK; a character GBK cannot write becomes "?".
QByteArray receiptBytes(QStringView text);

// The text in GBK cut to or padded with blanks to exactly `width` bytes. A cut never splits a
// two-byte character: its first half is dropped and a blank takes its place, since half a
// character prints as garbage and shifts what follows.
QByteArray fitToBytes(QStringView text, int width);

// The bill lines of a dataset with aPM, DJ, SL, cJE and optionally NSL, first row to last.
// Fetches every row; the current row does not move. Throws DataError when a field is missing.
QVector<ReceiptItem> receiptItemsFrom(ClientDataSet &lines);

// The device of a Windows port name: "COM1".."COMn" (any case) are /dev/ttyS0..; any other
// value is taken as a device path.
QString serialDeviceFor(const QString &portName);

class TXiaoPiaoPrint {
public:
    static constexpr std::chrono::milliseconds kLinePause{100};

    // `lines` is not owned and must outlive the printer; the port is set up but not opened.
    TXiaoPiaoPrint(ClientDataSet &lines, const ReceiptSettings &settings, const FrontDeskContext &context);
    ~TXiaoPiaoPrint();
    TXiaoPiaoPrint(const TXiaoPiaoPrint &) = delete;
    TXiaoPiaoPrint &operator=(const TXiaoPiaoPrint &) = delete;

    // The pause after each line, which gives a line time to leave the wire at 9600 baud before
    // the next is queued and before the port closes.
    void setLinePause(std::chrono::milliseconds pause) { m_linePause = pause; }
    std::chrono::milliseconds linePause() const { return m_linePause; }

    QString portName() const { return m_portName; }
    QStringList headerLines() const { return m_headerLines; }
    QStringList footerLines() const { return m_footerLines; }
    const QSerialPort &port() const { return *m_port; }

    // Prints the whole dataset once. False, after the error box, when the port cannot be opened;
    // then nothing is sent. Write errors are not detected: the print goes on to the end.
    bool print();

private:
    ClientDataSet &m_lines;
    QStringList m_headerLines;
    QStringList m_footerLines;
    QString m_portName;
    FrontDeskContext m_context;
    std::unique_ptr<QSerialPort> m_port;
    std::chrono::milliseconds m_linePause = kLinePause;
};

}  // namespace zq::client
