/*
 * Tests the checkout receipt: text helpers that encode to GBK, fit text to a byte width and lay
 * out receipt lines. It also covers mapping port names to serial devices, reading settings from
 * INI sections, and TXiaoPiaoPrint sending a whole receipt over a serial line. Expected receipts
 * are built as QString lines from receiptTop and receiptBottom, encoded in one piece, and compared
 * line by line with what the code produced or a pseudo-terminal printer received. A fixed print
 * time keeps the time line stable, and a zero line pause keeps the serial tests quick.
 */
#include "client/frontdesk/operations/receipt_printer.h"
#include "tests/support/pty_printer.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "common/client_connection.h"
#include "tests/support/server_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSerialPort>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cerrno>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zq::client;
using namespace std::chrono_literals;

namespace {

// The expected receipt in GBK, converted in one piece (the printer converts piecewise).
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// Each line gets a single line feed and no carriage return, the form receiptLines is expected to
// emit.
QByteArray expectedReceipt(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += gbk(line) + '\n';
    return bytes;
}

// Lines of raw bytes, so that a failure names the line that differs.
std::vector<std::string> byLine(const QByteArray &bytes)
{
    // Splitting leaves an empty last element after the final line feed on both sides, so the
    // vectors still compare equal.
    std::vector<std::string> lines;
    for (const QByteArray &line : bytes.split('\n'))
        lines.push_back(line.toStdString());
    return lines;
}

// Each element of receiptLines' output already ends in its line feed, so plain concatenation
// rebuilds the stream.
QByteArray joined(const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line;
    return bytes;
}

// Fed through the context's clock, so the time line is the same on every run.
const QDateTime kPrintedAt(QDate(2026, 3, 7), QTime(9, 5, 3));

// The part of every receipt between header and bill lines, and after them.
QStringList receiptTop(const QStringList &header)
{
    // Header lines, then the star rule, the time, the column heading and the dash rule; each
    // printed line starts with one blank.
    return header
        + QStringList{
            QStringLiteral(" *******************************"),
            QStringLiteral(" 时间:2026-03-07 09:05:03"),
            QStringLiteral(" 品名       单价 数量     金额"),
            QStringLiteral(" -------------------------------"),
        };
}

QStringList receiptBottom(const QString &quantityTotal, const QString &amountTotal, const QStringList &footer)
{
    // Totals come in as two-decimal texts; the footer follows the star rule and two single-blank
    // lines close the receipt.
    return QStringList{
               QStringLiteral(" -------------------------------"),
               QStringLiteral(" 数量合计:") + quantityTotal,
               QStringLiteral(" 金额合计:") + amountTotal,
               QStringLiteral(" *******************************"),
           }
    + footer + QStringList{QStringLiteral(" "), QStringLiteral(" ")};
}

// Title printed when no header lines are set.
const QString kDefaultTitle = QStringLiteral("            POS小票");
// 29 one-byte characters, exactly the width a name gets after the leading blank.
const QString kName29 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ123");

}  // namespace

TEST(ReceiptText, IsGbkWithLineFeedsOnly)
{
    // "时间" in code page 936, pinned apart from the converter the tests otherwise share.
    EXPECT_EQ(receiptBytes(u"时间"), QByteArray("\xca\xb1\xbc\xe4"));
    // Even empty content yields title, rules and totals, so the loop has lines to check.
    const QList<QByteArray> lines = receiptLines({});
    ASSERT_FALSE(lines.isEmpty());
    for (const QByteArray &line : lines) {
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1);
        EXPECT_FALSE(line.contains('\r'));
    }
}

TEST(ReceiptText, CharactersOutsideGbkBecomeQuestionMarks)
{
    // The emoji is one character of two UTF-16 units and yields one question mark, not two.
    EXPECT_EQ(receiptBytes(QStringLiteral("a😀b")), QByteArray("a?b"));
    EXPECT_EQ(fitToBytes(QStringLiteral("😀😀"), 3), QByteArray("?? "));
}

TEST(ReceiptText, FitToBytesCutsAndPadsByBytesWithoutSplittingACharacter)
{
    struct Case {
        QString text;
        int width;
        QByteArray expected;
    };
    // Worked case: in "a鱼香" at width 4, a and 鱼 take three bytes and 香 needs two more, so the
    // fourth byte becomes a blank.
    const Case cases[] = {
        {QString(), 4, "    "},
        {QStringLiteral("ab"), 4, "ab  "},
        {QStringLiteral("abcdef"), 4, "abcd"},
        {QStringLiteral("鱼"), 4, "\xd3\xe3  "},
        {QStringLiteral("鱼香"), 4, "\xd3\xe3\xcf\xe3"},
        // The second character would be cut in half: its first byte becomes a blank.
        {QStringLiteral("a鱼香"), 4, "a\xd3\xe3 "},
        {QStringLiteral("鱼香"), 3, "\xd3\xe3 "},
        {QStringLiteral("鱼"), 1, " "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fitToBytes(c.text, c.width), c.expected) << c.text.toStdString() << " in " << c.width;
}

TEST(ReceiptText, ReceiptLinesByCase)
{
    struct Case {
        const char *what;
        ReceiptContent content;
        QStringList expected;
    };
    // Fifteen two-byte characters: the last cannot fit in 29 bytes and becomes one blank.
    const QString name30 = QString(15, QChar(u'鱼'));  // 30 bytes: one byte too many
    // One byte plus fourteen two-byte characters fills 29 bytes exactly.
    const QString name29 = QStringLiteral("A") + QString(14, QChar(u'鱼'));
    // Price lines: 12.50*2.00 is 10 bytes, padded to 12, then two blanks and 25.00. 12345.50*10.00
    // is 14 bytes and is cut to 12345.50*10. The quantity total counts gifts: 3 + 1.5 = 4.50.
    const Case cases[] = {
        {"empty dataset, default header, no footer",
         {{}, {}, kPrintedAt, {}},
         receiptTop({kDefaultTitle}) + receiptBottom(QStringLiteral("0.00"), QStringLiteral("0.00"), {})},
        {"header and footer lines each after a blank",
         {{QStringLiteral("欢迎光临"), QStringLiteral("Tel 123")}, {QStringLiteral("谢谢惠顾")}, kPrintedAt, {}},
         receiptTop({QStringLiteral(" 欢迎光临"), QStringLiteral(" Tel 123")})
             + receiptBottom(QStringLiteral("0.00"), QStringLiteral("0.00"), {QStringLiteral(" 谢谢惠顾")})},
        {"12.50*2.00 padded to twelve bytes, then two blanks and the amount",
         {{}, {}, kPrintedAt, {{QStringLiteral("红烧肉"), 12.5, 2, 25}}},
         receiptTop({kDefaultTitle})
             + QStringList{QStringLiteral(" 红烧肉") + QString(23, u' '),
                           QStringLiteral("            12.50*2.00    25.00")}
             + receiptBottom(QStringLiteral("2.00"), QStringLiteral("25.00"), {})},
        {"names of 29 bytes and more fill the name line exactly",
         {{},
          {},
          kPrintedAt,
          {{kName29, 1, 1, 1}, {kName29 + QStringLiteral("XYZ"), 1, 1, 1}, {name29, 1, 1, 1}, {name30, 1, 1, 1}}},
         receiptTop({kDefaultTitle})
             + QStringList{QStringLiteral(" ") + kName29, QStringLiteral("            1.00*1.00     1.00"),
                           QStringLiteral(" ") + kName29, QStringLiteral("            1.00*1.00     1.00"),
                           QStringLiteral(" ") + name29, QStringLiteral("            1.00*1.00     1.00"),
                           QStringLiteral(" ") + QString(14, QChar(u'鱼')) + QStringLiteral(" "),
                           QStringLiteral("            1.00*1.00     1.00")}
             + receiptBottom(QStringLiteral("4.00"), QStringLiteral("4.00"), {})},
        {"a gift prints 0.00 and counts its quantity",
         {{}, {}, kPrintedAt, {{QStringLiteral("果盘"), 0, 3, 0}, {QStringLiteral("啤酒"), 8, 1.5, 12}}},
         receiptTop({kDefaultTitle})
             + QStringList{QStringLiteral(" 果盘") + QString(25, u' '),
                           QStringLiteral("            0.00*3.00     0.00"),
                           QStringLiteral(" 啤酒") + QString(25, u' '),
                           QStringLiteral("            8.00*1.50     12.00")}
             + receiptBottom(QStringLiteral("4.50"), QStringLiteral("12.00"), {})},
        {"a price-times-quantity text longer than twelve bytes is cut",
         {{}, {}, kPrintedAt, {{QStringLiteral("宴席"), 12345.5, 10, 123455}}},
         receiptTop({kDefaultTitle})
             + QStringList{QStringLiteral(" 宴席") + QString(25, u' '),
                           QStringLiteral("            12345.50*10.  123455.00")}
             + receiptBottom(QStringLiteral("10.00"), QStringLiteral("123455.00"), {})},
    };
    for (const Case &c : cases) {
        const QList<QByteArray> lines = receiptLines(c.content);
        EXPECT_EQ(byLine(joined(lines)), byLine(expectedReceipt(c.expected))) << c.what;
        // Every bill line's name line is 31 bytes with its line feed.
        for (qsizetype i = 0; i < c.content.items.size(); ++i)
            EXPECT_EQ(
                lines[c.content.headerLines.isEmpty() ? 5 + 2 * i : 4 + c.content.headerLines.size() + 2 * i].size(),
                31)
                << c.what;
    }
}

TEST(ReceiptText, PortNamesMapToDevices)
{
    struct Case {
        QString name;
        QString device;
    };
    // COMn maps to /dev/ttyS(n-1) whatever the case of COM; COM0, COMX and device paths pass
    // through unchanged.
    const Case cases[] = {
        {QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0")},
        {QStringLiteral("com3"), QStringLiteral("/dev/ttyS2")},
        {QStringLiteral("COM12"), QStringLiteral("/dev/ttyS11")},
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB0")},
        {QStringLiteral("COM0"), QStringLiteral("COM0")},
        {QStringLiteral("COMX"), QStringLiteral("COMX")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(serialDeviceFor(c.name), c.device) << c.name.toStdString();
}

namespace {

// An INI reader with the calls of the client's INI helper, over sections given as entry lists.
struct FakeIni {
    // Section name to its entry names, as the INI helper would list them.
    QMap<QString, QStringList> sections;
    QString com;
    QStringList sectionEntryNames(const QString &section) const { return sections.value(section); }
    // Only the com entry has a value; any other name reads as empty.
    QString firstValueNamed(const QString &name) const { return name == QStringLiteral("com") ? com : QString(); }
};

}  // namespace

TEST(ReceiptSettings, ComesFromTheIniSectionsAndTheComLine)
{
    FakeIni ini;
    ini.sections[QStringLiteral("pos_title")] = {QStringLiteral("欢迎光临"), QStringLiteral("本店")};
    ini.sections[QStringLiteral("pos_root")] = {QStringLiteral("谢谢")};
    ini.com = QStringLiteral("COM2");
    // pos_title and pos_root entries become header and footer lines in order; the com value
    // becomes the port name.
    const ReceiptSettings settings = receiptSettingsFrom(ini);
    EXPECT_EQ(settings.headerLines, (QStringList{QStringLiteral("欢迎光临"), QStringLiteral("本店")}));
    EXPECT_EQ(settings.footerLines, QStringList{QStringLiteral("谢谢")});
    EXPECT_EQ(settings.portName, QStringLiteral("COM2"));

    // No sections give no lines, and an empty com value falls back to COM1.
    const ReceiptSettings defaults = receiptSettingsFrom(FakeIni{});
    EXPECT_TRUE(defaults.headerLines.isEmpty());
    EXPECT_TRUE(defaults.footerLines.isEmpty());
    EXPECT_EQ(defaults.portName, QStringLiteral("COM1"));
}

namespace {

using zq::test::PtyPrinter;

class ReceiptPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString();
        m_connection = m_fx.connectLoggedIn();
        ASSERT_TRUE(m_connection);
        // Messages go to the recorder and the clock returns kPrintedAt, so printing shows no real
        // dialogs.
        m_context.messages = &m_messages;
        m_context.now = [] { return kPrintedAt; };
    }

    // The checkout's detail lines, as its statement returns them: aPM, DJ, SL, NSL and cJE.
    std::unique_ptr<ClientDataSet> lines(const QString &statement)
    {
        // A fresh data set on the logged-in connection with the given select as its command,
        // playing the checkout's detail grid.
        auto dataSet =
            std::make_unique<ClientDataSet>(QStringLiteral("Tmp"), m_connection.get(), QStringLiteral("pTmp"));
        dataSet->setPacketRecords(-1);
        dataSet->setCommandText(statement);
        dataSet->open();
        return dataSet;
    }

    zq::test::ServerFixture m_fx;
    std::unique_ptr<zq::ClientConnection> m_connection;
    MessageRecorder m_messages;
    FrontDeskContext m_context;
};

}  // namespace

TEST_F(ReceiptPrinterTest, ItemsComeFromTheLinesWithTheDiscountRatioInThePrice)
{
    // NSL acts as the ratio: with 1 the price stays 12.5, with 0 the second row's price becomes 0
    // while its quantity 3 is kept.
    auto withRatio = lines(QStringLiteral("select '红烧肉' as aPM, 12.5 as DJ, 2 as SL, 1 as NSL, 25.0 as cJE "
                                          "union all select '果盘', 18, 3, 0, 0"));
    withRatio->last();
    const QVector<ReceiptItem> items = receiptItemsFrom(*withRatio);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].name, QStringLiteral("红烧肉"));
    EXPECT_DOUBLE_EQ(items[0].price, 12.5);
    EXPECT_DOUBLE_EQ(items[0].quantity, 2);
    EXPECT_DOUBLE_EQ(items[0].amount, 25);
    EXPECT_EQ(items[1].name, QStringLiteral("果盘"));
    EXPECT_DOUBLE_EQ(items[1].price, 0);
    EXPECT_DOUBLE_EQ(items[1].quantity, 3);
    EXPECT_EQ(withRatio->recNo(), 1);  // the grid's current row stays where it was

    // Without an NSL column the price is DJ unchanged.
    auto withoutRatio = lines(QStringLiteral("select '啤酒' as aPM, 8 as DJ, 1.5 as SL, 12 as cJE"));
    const QVector<ReceiptItem> plain = receiptItemsFrom(*withoutRatio);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_DOUBLE_EQ(plain[0].price, 8);

    // Without the aPM column no name can be read and DataError is thrown.
    auto withoutName = lines(QStringLiteral("select 8 as DJ, 1.5 as SL, 12 as cJE"));
    EXPECT_THROW(receiptItemsFrom(*withoutName), DataError);
}

TEST_F(ReceiptPrinterTest, PrintsTheReceiptByteForByteOnTheSerialPort)
{
    struct Case {
        const char *what;
        ReceiptSettings settings;
        QString statement;
        QStringList expected;
    };
    // where 1 = 0 yields the columns with no rows.
    const QString emptyLines = QStringLiteral("select '' as aPM, 0 as DJ, 0 as SL, 1 as NSL, 0 as cJE where 1 = 0");
    // Third case totals: quantities 2 + 3 + 1 + 1 = 7.00 and amounts 25 + 0 + 1 + 2 = 28.00; the
    // 32-character name is cut to its first 29.
    const Case cases[] = {
        {"empty dataset with the default header",
         {},
         emptyLines,
         receiptTop({kDefaultTitle}) + receiptBottom(QStringLiteral("0.00"), QStringLiteral("0.00"), {})},
        {"header and footer lines",
         {{QStringLiteral("欢迎光临")}, {QStringLiteral("谢谢惠顾"), QStringLiteral("再见")}, {}},
         emptyLines,
         receiptTop({QStringLiteral(" 欢迎光临")})
             + receiptBottom(QStringLiteral("0.00"), QStringLiteral("0.00"),
                             {QStringLiteral(" 谢谢惠顾"), QStringLiteral(" 再见")})},
        {"12.50*2.00, a gift and names of 29 bytes and more",
         {},
         QStringLiteral("select '红烧肉' as aPM, 12.5 as DJ, 2 as SL, 1 as NSL, 25.0 as cJE "
                        "union all select '果盘', 18, 3, 0, 0 "
                        "union all select '%1', 1, 1, 1, 1 "
                        "union all select '%2', 2, 1, 1, 2")
             .arg(kName29 + QStringLiteral("XYZ"), QString(15, QChar(u'鱼'))),
         receiptTop({kDefaultTitle})
             + QStringList{QStringLiteral(" 红烧肉") + QString(23, u' '),
                           QStringLiteral("            12.50*2.00    25.00"),
                           QStringLiteral(" 果盘") + QString(25, u' '),
                           QStringLiteral("            0.00*3.00     0.00"), QStringLiteral(" ") + kName29,
                           QStringLiteral("            1.00*1.00     1.00"),
                           QStringLiteral(" ") + QString(14, QChar(u'鱼')) + QStringLiteral(" "),
                           QStringLiteral("            2.00*1.00     2.00")}
             + receiptBottom(QStringLiteral("7.00"), QStringLiteral("28.00"), {})},
    };
    for (const Case &c : cases) {
        // A fresh pseudo-terminal per case keeps each receipt's bytes apart.
        PtyPrinter printer;
        ASSERT_TRUE(printer.ok());
        auto dataSet = lines(c.statement);
        ReceiptSettings settings = c.settings;
        // Only the port is overridden; header and footer lines come from the case.
        settings.portName = printer.device();
        TXiaoPiaoPrint receipt(*dataSet, settings, m_context);
        // Removes the pause between lines, which is 100 ms by default.
        receipt.setLinePause(0ms);
        EXPECT_TRUE(receipt.print()) << c.what;
        // print closes the port again once the receipt is sent.
        EXPECT_FALSE(receipt.port().isOpen()) << c.what;
        EXPECT_EQ(byLine(printer.finish()), byLine(expectedReceipt(c.expected))) << c.what;
    }
    // A successful print shows no message; any recorded texts are printed to explain a failure.
    EXPECT_TRUE(m_messages.requests().isEmpty()) << m_messages.texts().join(u'|').toStdString();
}

TEST_F(ReceiptPrinterTest, SetsUpTheLineAt9600With8N1AndSoftwareFlowControl)
{
    auto dataSet = lines(QStringLiteral("select '' as aPM, 0 as DJ, 0 as SL, 0 as cJE where 1 = 0"));
    TXiaoPiaoPrint receipt(*dataSet, {}, m_context);
    EXPECT_EQ(receipt.portName(), QStringLiteral("COM1"));
    // COM1 becomes /dev/ttyS0, and QSerialPort reports the name without the /dev/ prefix.
    EXPECT_EQ(receipt.port().portName(), QStringLiteral("ttyS0"));
    EXPECT_FALSE(receipt.port().isOpen());
    EXPECT_EQ(receipt.port().baudRate(), 9600);
    EXPECT_EQ(receipt.port().dataBits(), QSerialPort::Data8);
    EXPECT_EQ(receipt.port().parity(), QSerialPort::NoParity);
    EXPECT_EQ(receipt.port().stopBits(), QSerialPort::OneStop);
    EXPECT_EQ(receipt.port().flowControl(), QSerialPort::SoftwareControl);
    EXPECT_EQ(receipt.linePause(), 100ms);
}

TEST_F(ReceiptPrinterTest, APortThatCannotBeOpenedShowsTheErrorAndSendsNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString plainFile = folder.filePath(QStringLiteral("not-a-port"));
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // holder keeps this pseudo-terminal open, and the receipt's own open of it is expected to
    // fail.
    PtyPrinter busy;
    ASSERT_TRUE(busy.ok());
    QSerialPort holder(busy.device());
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));

    const QString missing = folder.filePath(QStringLiteral("no-such-device"));
    // Three ways to fail: a missing path, a plain file, and a port already held.
    for (const QString &port : {missing, plainFile, busy.device()}) {
        m_messages.clear();
        auto dataSet = lines(QStringLiteral("select 'x' as aPM, 1 as DJ, 1 as SL, 1 as cJE"));
        ReceiptSettings settings;
        settings.portName = port;
        TXiaoPiaoPrint receipt(*dataSet, settings, m_context);
        receipt.setLinePause(0ms);
        // Each failure gives false and exactly one critical error message.
        EXPECT_FALSE(receipt.print()) << port.toStdString();
        ASSERT_EQ(m_messages.requests().size(), 1) << port.toStdString();
        EXPECT_EQ(m_messages.last().text, QStringLiteral("小票打印机安装错误，打开端口错误！"));
        EXPECT_EQ(m_messages.last().caption, QStringLiteral("错误"));
        EXPECT_EQ(m_messages.last().icon, MessageIcon::Critical);
    }
    holder.close();
    // Nothing reached the busy printer and the plain file is still empty, so a failed open sends
    // no bytes.
    EXPECT_TRUE(busy.finish().isEmpty());
    QFile file(plainFile);
    EXPECT_EQ(file.size(), 0);
}
