// The export writers, read back by tools that share nothing with them: unzip and an XML reader
// for the workbook, a CSV parser, an XML reader for the HTML, an RTF reader.
#include "client/framework/grid_export.h"
#include "tests/framework/grid_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace zq::client {
namespace {

ExportCell text(const QString &t) { return {t, t}; }
ExportCell number(double v, const QString &shown) { return {shown, v}; }
ExportCell yesNo(bool v) { return {v ? QStringLiteral("True") : QStringLiteral("False"), v}; }
ExportCell null() { return {QString(), QVariant()}; }

// Texts that break naive writers: separators, quotes, line breaks, markup, RTF braces, a
// character outside the Basic Multilingual Plane.
ExportTable awkwardTable()
{
    ExportTable t;
    t.title = QStringLiteral("会员资料/列表");
    t.columns = {
        {QStringLiteral("品名"), ExportValueKind::Text, {}, 120, Qt::AlignLeft},
        {QStringLiteral("金额"), ExportValueKind::Number, QStringLiteral("#,0.00"), 80, Qt::AlignRight},
        {QStringLiteral("数量"), ExportValueKind::Number, QStringLiteral("#,0.###"), 60, Qt::AlignRight},
        {QStringLiteral("停用"), ExportValueKind::Boolean, {}, 40, Qt::AlignHCenter},
    };
    t.rows = {
        {text(QStringLiteral("宫保鸡丁")), number(1234.5, QStringLiteral("1,234.50")), number(2, QStringLiteral("2")),
         yesNo(true)},
        {text(QStringLiteral("He said \"hi\", then left")), number(-0.25, QStringLiteral("-0.25")),
         number(1.125, QStringLiteral("1.125")), yesNo(false)},
        {text(QStringLiteral("two\r\nlines {brace} \\ <b>&</b>")), null(), null(), null()},
        {text(QStringLiteral("𠀋字\ttab")), number(0, QStringLiteral("0.00")), number(3, QStringLiteral("3")),
         yesNo(true)},
    };
    return t;
}

QStringList shownRow(const ExportTable &t, int row)
{
    QStringList out;
    for (const ExportCell &c : t.rows.at(row))
        out << c.text;
    return out;
}

QStringList titles(const ExportTable &t)
{
    QStringList out;
    for (const ExportColumn &c : t.columns)
        out << c.title;
    return out;
}

class GridExportTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(GridExportTest, CsvReadsBackCellForCell)
{
    const ExportTable t = awkwardTable();
    ASSERT_TRUE(writeExport(t, ExportFormat::Csv, path(QStringLiteral("a.csv"))));
    const QByteArray bytes = read(path(QStringLiteral("a.csv")));
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QVector<QStringList> rows = test::parseCsv(QString::fromUtf8(bytes.mid(3)));
    ASSERT_EQ(rows.size(), t.rows.size() + 1);
    EXPECT_EQ(rows.at(0), titles(t));
    for (int r = 0; r < t.rows.size(); ++r)
        EXPECT_EQ(rows.at(r + 1), shownRow(t, r)) << "row " << r;
}

TEST_F(GridExportTest, TextIsTabSeparatedOneLinePerRow)
{
    const ExportTable t = awkwardTable();
    ASSERT_TRUE(writeExport(t, ExportFormat::Text, path(QStringLiteral("a.txt"))));
    const QByteArray bytes = read(path(QStringLiteral("a.txt")));
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.takeLast(), QString());  // the last line ends too
    ASSERT_EQ(lines.size(), t.rows.size() + 1);
    EXPECT_EQ(lines.at(0).split(QLatin1Char('\t')), titles(t));
    EXPECT_EQ(lines.at(1).split(QLatin1Char('\t')), shownRow(t, 0));
    // Tabs and line breaks inside a value would start a new cell or row; they become blanks.
    EXPECT_EQ(lines.at(3).split(QLatin1Char('\t')).at(0), QStringLiteral("two lines {brace} \\ <b>&</b>"));
    EXPECT_EQ(lines.at(4).split(QLatin1Char('\t')).at(0), QStringLiteral("𠀋字 tab"));
}

TEST_F(GridExportTest, HtmlIsWellFormedUtf8Table)
{
    const ExportTable t = awkwardTable();
    ASSERT_TRUE(writeExport(t, ExportFormat::Html, path(QStringLiteral("a.htm"))));
    QXmlStreamReader reader(read(path(QStringLiteral("a.htm"))));
    QVector<QStringList> rows;
    QString title;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("title"))
            title = reader.readElementText();
        else if (reader.name() == QLatin1String("tr"))
            rows.append(QStringList());
        else if (reader.name() == QLatin1String("th") || reader.name() == QLatin1String("td"))
            rows.last() << reader.readElementText();
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(title, t.title);
    ASSERT_EQ(rows.size(), t.rows.size() + 1);
    EXPECT_EQ(rows.at(0), titles(t));
    for (int r = 0; r < t.rows.size(); ++r) {
        QStringList expected = shownRow(t, r);
        expected[0].replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(rows.at(r + 1), expected) << "row " << r;
    }
}

TEST_F(GridExportTest, RtfIsSevenBitWithUnicodeEscapes)
{
    const ExportTable t = awkwardTable();
    ASSERT_TRUE(writeExport(t, ExportFormat::Rtf, path(QStringLiteral("a.rtf"))));
    const QByteArray bytes = read(path(QStringLiteral("a.rtf")));
    ASSERT_TRUE(bytes.startsWith("{\\rtf1"));
    for (char c : bytes)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
    EXPECT_TRUE(bytes.contains("\\u21697?"));            // 品 is U+54C1
    EXPECT_TRUE(bytes.contains("\\u-10176?\\u-9205?"));  // U+2000B as its surrogate pair D840 DC0B
    const QVector<QStringList> rows = test::rtfTableCells(bytes);
    ASSERT_EQ(rows.size(), t.rows.size() + 1);
    EXPECT_EQ(rows.at(0), titles(t));
    for (int r = 0; r < t.rows.size(); ++r) {
        QStringList expected = shownRow(t, r);
        expected[0].replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(rows.at(r + 1), expected) << "row " << r;
    }
}

TEST_F(GridExportTest, XlsxHoldsTextNumbersAndYesNo)
{
    const ExportTable t = awkwardTable();
    const QString file = path(QStringLiteral("a.xlsx"));
    ASSERT_TRUE(writeExport(t, ExportFormat::Xlsx, file));
    EXPECT_EQ(read(file).left(2), QByteArray("PK"));

    const QByteArray workbook = test::unzipMember(file, QStringLiteral("xl/workbook.xml"));
    ASSERT_FALSE(workbook.isEmpty());
    EXPECT_TRUE(workbook.contains(QStringLiteral("name=\"会员资料列表\"").toUtf8())) << workbook.constData();

    const QMap<QString, test::SheetCell> cells =
        test::worksheetCells(test::unzipMember(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    ASSERT_FALSE(cells.contains(QStringLiteral("error"))) << cells.value(QStringLiteral("error")).text.toStdString();
    const QStringList letters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    for (int c = 0; c < t.columns.size(); ++c)
        EXPECT_EQ(cells.value(letters[c] + QStringLiteral("1")).text, t.columns.at(c).title);
    for (int r = 0; r < t.rows.size(); ++r) {
        SCOPED_TRACE(r);
        const QString row = QString::number(r + 2);
        const QVector<ExportCell> &cellsOfRow = t.rows.at(r);
        const test::SheetCell name = cells.value(QStringLiteral("A") + row);
        EXPECT_NE(name.type, QStringLiteral("n"));
        EXPECT_EQ(name.text, cellsOfRow.at(0).text);
        for (int c : {1, 2}) {
            if (cellsOfRow.at(c).value.isNull()) {
                EXPECT_FALSE(cells.contains(letters[c] + row));
                continue;
            }
            const test::SheetCell n = cells.value(letters[c] + row);
            EXPECT_TRUE(n.type.isEmpty() || n.type == QStringLiteral("n")) << n.type.toStdString();
            EXPECT_DOUBLE_EQ(n.text.toDouble(), cellsOfRow.at(c).value.toDouble());
        }
        if (!cellsOfRow.at(3).value.isNull()) {
            const test::SheetCell b = cells.value(QStringLiteral("D") + row);
            EXPECT_EQ(b.type, QStringLiteral("b"));
            EXPECT_EQ(b.text, cellsOfRow.at(3).value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }
    // The amount column's cells carry the amount format.
    const QByteArray styles = test::unzipMember(file, QStringLiteral("xl/styles.xml"));
    EXPECT_TRUE(styles.contains("formatCode=\"#,##0.00\"")) << styles.constData();
    EXPECT_NE(cells.value(QStringLiteral("B2")).style, 0);
}

TEST_F(GridExportTest, UnwritablePathFailsWithoutAFile)
{
    const QString file = path(QStringLiteral("missing/folder/a"));
    for (ExportFormat format :
         {ExportFormat::Xlsx, ExportFormat::Csv, ExportFormat::Html, ExportFormat::Rtf, ExportFormat::Text}) {
        QString error;
        EXPECT_FALSE(writeExport(awkwardTable(), format, file, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST(GridExportNames, ExtensionIsAppendedUnlessPresent)
{
    struct Case {
        const char *name;
        ExportFormat format;
        const char *written;
    };
    const Case cases[] = {
        {"/tmp/营业日报", ExportFormat::Xlsx, "/tmp/营业日报.xlsx"},
        {"/tmp/a.XLSX", ExportFormat::Xlsx, "/tmp/a.XLSX"},
        {"/tmp/a.xls", ExportFormat::Xlsx, "/tmp/a.xls.xlsx"},
        {"/tmp/b.CsV", ExportFormat::Csv, "/tmp/b.CsV"},
        {"/tmp/c.txt", ExportFormat::Html, "/tmp/c.txt.htm"},
        {"/tmp/dhtm", ExportFormat::Html, "/tmp/dhtm.htm"},
        {"/tmp/e.Rtf", ExportFormat::Rtf, "/tmp/e.Rtf"},
        {"/tmp/f.csv", ExportFormat::Text, "/tmp/f.csv.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withExportExtension(QString::fromUtf8(c.name), c.format), QString::fromUtf8(c.written)) << c.name;
}

TEST(GridExportNames, SixFileTypesInDialogOrder)
{
    const QStringList filters = exportFileFilters();
    const QVector<ExportFormat> expected = {ExportFormat::Xlsx, ExportFormat::Csv,  ExportFormat::Html,
                                            ExportFormat::Rtf,  ExportFormat::Xlsx, ExportFormat::Text};
    ASSERT_EQ(filters.size(), expected.size());
    for (int i = 0; i < filters.size(); ++i) {
        EXPECT_EQ(exportFormatForFilter(filters.at(i)), expected.at(i)) << filters.at(i).toStdString();
        EXPECT_TRUE(filters.at(i).contains(QStringLiteral("*.") + exportExtension(expected.at(i))));
    }
    EXPECT_FALSE(exportFormatForFilter(QStringLiteral("All files (*)")).has_value());
}

TEST(GridExportNames, SpreadsheetNumberFormats)
{
    const std::pair<const char *, const char *> cases[] = {
        {"#,0.00", "#,##0.00"}, {"0.00", "0.00"},       {"#,0", "#,##0"}, {"0", "0"},
        {"#,0.##", "General"},  {"#,0.###", "General"}, {"", ""},
    };
    for (const auto &[display, sheet] : cases)
        EXPECT_EQ(spreadsheetNumberFormat(QString::fromLatin1(display)), QString::fromLatin1(sheet)) << display;
}

}  // namespace
}  // namespace zq::client
