// The export writers, read back by tools that share nothing with them: unzip and an XML reader
// for the workbook, a CSV parser, an XML reader for the HTML, an RTF reader.
#include "client/framework/grid_export.h"
#include "client/framework/grid_printer.h"
#include "tests/framework/grid_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace zq::client {
namespace {

// The shown text doubles as the value, so a text cell carries the same string to every format.
ExportCell text(const QString &t) { return {t, t}; }
// The shown text is given apart from the value. The text formats are checked against `shown`, and
// the workbook is checked against `v` as a number.
ExportCell number(double v, const QString &shown) { return {shown, v}; }
// Shown as "True"/"False", but the workbook test expects a cell of type "b" holding "1" or "0"
// from the bool value.
ExportCell yesNo(bool v) { return {v ? QStringLiteral("True") : QStringLiteral("False"), v}; }
// Empty text with a null QVariant; the workbook test expects no cell at all for a null number.
ExportCell null() { return {QString(), QVariant()}; }

// Texts that break naive writers: separators, quotes, line breaks, markup, RTF braces, a
// character outside the Basic Multilingual Plane.
ExportTable awkwardTable()
{
    ExportTable t;
    // The "/" in the title is dropped from the workbook's sheet name, which the test expects as
    // "会员资料列表".
    t.title = QStringLiteral("会员资料/列表");
    // The display formats matter: "#,0.00" becomes the sheet format "#,##0.00", and "#,0.###"
    // becomes "General" (see SpreadsheetNumberFormats).
    t.columns = {
        {QStringLiteral("品名"), ExportValueKind::Text, {}, 120, Qt::AlignLeft},
        {QStringLiteral("金额"), ExportValueKind::Number, QStringLiteral("#,0.00"), 80, Qt::AlignRight},
        {QStringLiteral("数量"), ExportValueKind::Number, QStringLiteral("#,0.###"), 60, Qt::AlignRight},
        {QStringLiteral("停用"), ExportValueKind::Boolean, {}, 40, Qt::AlignHCenter},
    };
    // Row 2 leaves its three typed cells null, and row 3 holds U+2000B, which takes a surrogate
    // pair in UTF-16.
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

// The shown texts of one row in column order, which is what every text format must read back.
QStringList shownRow(const ExportTable &t, int row)
{
    QStringList out;
    for (const ExportCell &c : t.rows.at(row))
        out << c.text;
    return out;
}

// The expected header row: column titles in order.
QStringList titles(const ExportTable &t)
{
    QStringList out;
    for (const ExportColumn &c : t.columns)
        out << c.title;
    return out;
}

// Each test gets a fresh QTemporaryDir, removed when the fixture is destroyed, so file names can
// repeat across tests.
class GridExportTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Yields an empty array when the file cannot be opened, so a missing file fails the
    // comparisons instead of aborting.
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
    // The UTF-8 byte order mark; the next line drops these three bytes before parsing.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QVector<QStringList> rows = test::parseCsv(QString::fromUtf8(bytes.mid(3)));
    // One title row plus one record per row. The CR LF inside row 2 must be quoted, or the parser
    // would see an extra record.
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
    // The rows end in CR LF, so splitting leaves an empty string after the last terminator.
    QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.takeLast(), QString());  // the last line ends too
    // Titles plus four rows: the CR LF inside row 2 must not have produced a line of its own.
    ASSERT_EQ(lines.size(), t.rows.size() + 1);
    EXPECT_EQ(lines.at(0).split(QLatin1Char('\t')), titles(t));
    EXPECT_EQ(lines.at(1).split(QLatin1Char('\t')), shownRow(t, 0));
    // Tabs and line breaks inside a value would start a new cell or row; they become blanks.
    EXPECT_EQ(lines.at(3).split(QLatin1Char('\t')).at(0), QStringLiteral("two lines {brace} \\ <b>&</b>"));
    // Row 3's tab became a blank, so splitting on tabs still yields its first cell whole.
    EXPECT_EQ(lines.at(4).split(QLatin1Char('\t')).at(0), QStringLiteral("𠀋字 tab"));
}

// The page is read with an XML reader, so any unescaped "<", "&" or quote in a cell makes the test
// fail.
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
        // A `tr` opens a row, and every `th` or `td` after it is appended to that row, so the
        // header comes out as rows[0].
        if (reader.name() == QLatin1String("title"))
            title = reader.readElementText();
        else if (reader.name() == QLatin1String("tr"))
            rows.append(QStringList());
        else if (reader.name() == QLatin1String("th") || reader.name() == QLatin1String("td"))
            rows.last() << reader.readElementText();
    }
    // A parse error stops reading early, so it is checked before the counts.
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(title, t.title);
    ASSERT_EQ(rows.size(), t.rows.size() + 1);
    EXPECT_EQ(rows.at(0), titles(t));
    for (int r = 0; r < t.rows.size(); ++r) {
        QStringList expected = shownRow(t, r);
        // XML parsers normalise CR LF to LF, so the expected text is normalised the same way.
        expected[0].replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(rows.at(r + 1), expected) << "row " << r;
    }
}

TEST_F(GridExportTest, RtfIsSevenBitWithUnicodeEscapes)
{
    const ExportTable t = awkwardTable();
    ASSERT_TRUE(writeExport(t, ExportFormat::Rtf, path(QStringLiteral("a.rtf"))));
    const QByteArray bytes = read(path(QStringLiteral("a.rtf")));
    // The group that opens every RTF document.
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
        // The reader turns \line into LF and drops raw CR/LF, so CR LF is expected back as a
        // single LF.
        expected[0].replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(rows.at(r + 1), expected) << "row " << r;
    }
}

TEST_F(GridExportTest, XlsxHoldsTextNumbersAndYesNo)
{
    const ExportTable t = awkwardTable();
    const QString file = path(QStringLiteral("a.xlsx"));
    ASSERT_TRUE(writeExport(t, ExportFormat::Xlsx, file));
    // A zip archive starts with the bytes "PK".
    EXPECT_EQ(read(file).left(2), QByteArray("PK"));

    const QByteArray workbook = test::unzipMember(file, QStringLiteral("xl/workbook.xml"));
    ASSERT_FALSE(workbook.isEmpty());
    // Worksheet names cannot contain "/", so the title's slash must be gone.
    EXPECT_TRUE(workbook.contains(QStringLiteral("name=\"会员资料列表\"").toUtf8())) << workbook.constData();

    const QMap<QString, test::SheetCell> cells =
        test::worksheetCells(test::unzipMember(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    // worksheetCells records an XML error under the key "error".
    ASSERT_FALSE(cells.contains(QStringLiteral("error"))) << cells.value(QStringLiteral("error")).text.toStdString();
    const QStringList letters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    for (int c = 0; c < t.columns.size(); ++c)
        EXPECT_EQ(cells.value(letters[c] + QStringLiteral("1")).text, t.columns.at(c).title);
    for (int r = 0; r < t.rows.size(); ++r) {
        SCOPED_TRACE(r);
        // Spreadsheet rows count from 1, and row 1 holds the titles, so table row r is sheet row r
        // + 2.
        const QString row = QString::number(r + 2);
        const QVector<ExportCell> &cellsOfRow = t.rows.at(r);
        const test::SheetCell name = cells.value(QStringLiteral("A") + row);
        // The name column must not be stored as a number, even for a text like "0".
        EXPECT_NE(name.type, QStringLiteral("n"));
        EXPECT_EQ(name.text, cellsOfRow.at(0).text);
        for (int c : {1, 2}) {
            if (cellsOfRow.at(c).value.isNull()) {
                // A null value writes no cell at all rather than an empty or zero one.
                EXPECT_FALSE(cells.contains(letters[c] + row));
                continue;
            }
            const test::SheetCell n = cells.value(letters[c] + row);
            // In OOXML a missing type attribute means number, so both "" and "n" count.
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
    // The display format "#,0.00" maps to the spreadsheet code "#,##0.00".
    EXPECT_TRUE(styles.contains("formatCode=\"#,##0.00\"")) << styles.constData();
    // Style 0 is the default, so a nonzero style on B2 shows that the amount cell carries a
    // format.
    EXPECT_NE(cells.value(QStringLiteral("B2")).style, 0);
}

// A picture of one pure colour, as PNG, for finding it again where it was put.
QByteArray solidPng(int width, int height, QColor colour)
{
    // RGB32 has no alpha, so every pixel is the exact fill colour.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes into the in-memory buffer, which fills `bytes`.
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(GridExportTest, APictureGoesWithTheRowsInEveryFormat)
{
    ExportTable t = awkwardTable();
    // 40 × 20 pixels; the RTF check below relies on these sizes.
    t.picturePng = solidPng(40, 20, Qt::blue);

    ASSERT_TRUE(writeExport(t, ExportFormat::Xlsx, path(QStringLiteral("a.xlsx"))));
    // The PNG must be stored byte for byte.
    EXPECT_EQ(test::unzipMember(path(QStringLiteral("a.xlsx")), QStringLiteral("xl/media/image1.png")), t.picturePng);
    // The picture's anchor lives in the drawing part that goes with the sheet.
    const QByteArray drawing =
        test::unzipMember(path(QStringLiteral("a.xlsx")), QStringLiteral("xl/drawings/drawing1.xml"));
    // Anchored below the last row (rows count from 0: titles, four rows, a blank one).
    EXPECT_TRUE(drawing.contains("<xdr:row>6</xdr:row>")) << drawing.constData();

    ASSERT_TRUE(writeExport(t, ExportFormat::Html, path(QStringLiteral("a.htm"))));
    const QByteArray html = read(path(QStringLiteral("a.htm")));
    QXmlStreamReader reader(html);
    QString source;
    // Only `td` cells are counted, so the header's `th` cells are left out: 4 rows × 4 columns =
    // 16.
    int cells = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("img"))
            source = reader.attributes().value(QStringLiteral("src")).toString();
        if (reader.isStartElement() && reader.name() == QLatin1String("td"))
            ++cells;
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(cells, t.rows.size() * t.columns.size());
    // The picture is embedded as a data URI, whose 22-character prefix is skipped on the next
    // line.
    ASSERT_TRUE(source.startsWith(QStringLiteral("data:image/png;base64,")));
    EXPECT_EQ(QByteArray::fromBase64(source.mid(22).toLatin1()), t.picturePng);

    ASSERT_TRUE(writeExport(t, ExportFormat::Rtf, path(QStringLiteral("a.rtf"))));
    const QByteArray rtf = read(path(QStringLiteral("a.rtf")));
    // Size in pixels (40 × 20) and in twips at 15 per pixel (600 × 300, i.e. 96 dpi).
    EXPECT_TRUE(rtf.contains("{\\pict\\pngblip\\picw40\\pich20\\picwgoal600\\pichgoal300"));
    // "\pichgoal300" is 12 characters; the 13th is the delimiter before the hex data.
    QByteArray hex = rtf.mid(rtf.indexOf("\\pichgoal300") + 13);
    hex = hex.left(hex.indexOf('}'));
    // Hex data may be wrapped over lines; fromHex needs them gone.
    hex.replace('\n', QByteArray());
    EXPECT_EQ(QByteArray::fromHex(hex), t.picturePng);
    // The picture group must not add a row to the table the reader finds.
    EXPECT_EQ(test::rtfTableCells(rtf).size(), t.rows.size() + 1);

    // Text cannot hold it: a PNG of the same name beside the file.
    for (const auto &[format, name] : {std::pair{ExportFormat::Csv, "b.csv"}, std::pair{ExportFormat::Text, "c.txt"}}) {
        ASSERT_TRUE(writeExport(t, format, path(QString::fromLatin1(name))));
        // picturePathFor names the PNG written beside a CSV or text file.
        EXPECT_EQ(read(picturePathFor(path(QString::fromLatin1(name)))), t.picturePng) << name;
    }
    // Only the last extension is replaced; the inner dot stays in the name.
    EXPECT_EQ(picturePathFor(QStringLiteral("/tmp/营业.日报.csv")), QStringLiteral("/tmp/营业.日报.png"));

    // Without a picture nothing is written beside the rows.
    ASSERT_TRUE(writeExport(awkwardTable(), ExportFormat::Csv, path(QStringLiteral("d.csv"))));
    // "d.png" is where picturePathFor would put it.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("d.png"))));
}

// Pixels of the page that are the picture's pure blue, and the rows they lie on.
struct BluePixels {
    // Number of matching pixels on the page.
    int count = 0;
    // First pixel row that matched; -1 while none has.
    int top = -1;
};
// Rows are scanned top to bottom, so the first hit fixes `top`.
BluePixels bluePixels(const QImage &page)
{
    BluePixels found;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Loose bounds accept the blue after PDF rendering and resampling rather than only
            // exact 0,0,255.
            if (c.blue() > 200 && c.red() < 40 && c.green() < 40) {
                if (found.top < 0)
                    found.top = y;
                ++found.count;
            }
        }
    return found;
}

TEST_F(GridExportTest, APrintedPictureFollowsTheRowsOrTakesAPageOfItsOwn)
{
    // Caption, table, and an empty third member.
    GridPrintJob job{QStringLiteral("日营业统计"), awkwardTable(), {}};
    job.table.picturePng = solidPng(400, 250, Qt::blue);
    const QString fits = path(QStringLiteral("fits.pdf"));
    ASSERT_TRUE(GridPrinter(job).printToPdf(fits));
    // Four rows and a 400 × 250 picture are expected to fit on one page.
    ASSERT_EQ(test::pdfPageCount(fits), 1);
    // Rendered at 50 dpi to keep the pixel scan small.
    const BluePixels below = bluePixels(test::pdfPageImage(fits, 1, 50));
    EXPECT_GT(below.count, 1000);
    // 30 mm at 50 dpi is 50 / 25.4 × 30 ≈ 59 pixels from the top.
    EXPECT_GT(below.top, 50 / 25.4 * 30);  // under the caption and the rows

    // Rows filling the page leave no room: the picture goes on a page of its own, without titles.
    GridPrintJob full{job.caption, awkwardTable(), {}};
    // A copy of the first row, appended until the rows overflow the page.
    const QVector<ExportCell> row = full.table.rows.first();
    {
        QPrinter measure(QPrinter::HighResolution);
        GridPrinter::preparePrinter(measure);
        measure.setOutputFormat(QPrinter::PdfFormat);
        // Stops at the first row count that needs two pages; the next line takes that row back
        // off.
        while (GridPrinter(full).pageCount(measure) == 1)
            full.table.rows.append(row);
        full.table.rows.removeLast();  // the page as full as it gets
    }
    full.table.picturePng = job.table.picturePng;
    const QString own = path(QStringLiteral("own.pdf"));
    ASSERT_TRUE(GridPrinter(full).printToPdf(own));
    // The same rows without the picture, as the baseline page count.
    GridPrintJob withoutPicture = full;
    withoutPicture.table.picturePng.clear();
    const QString plain = path(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(GridPrinter(withoutPicture).printToPdf(plain));
    const int pages = test::pdfPageCount(own);
    // A picture that does not fit adds exactly one page.
    ASSERT_EQ(pages, test::pdfPageCount(plain) + 1);
    // The last page of rows must show no blue.
    EXPECT_EQ(bluePixels(test::pdfPageImage(own, pages - 1, 50)).count, 0);
    EXPECT_GT(bluePixels(test::pdfPageImage(own, pages, 50)).count, 1000);
    // pdftotext separates pages with form feeds, so index pages − 1 is the last page.
    const QStringList texts = test::pdfText(own).split(QLatin1Char('\f'));
    // The picture's page repeats no column titles.
    EXPECT_FALSE(texts.value(pages - 1).contains(QStringLiteral("品名")));
    // Both placeholders take `pages`, so the last page's footer reads "page N of N".
    EXPECT_TRUE(texts.value(pages - 1).contains(QStringLiteral("第%1页，共%1页").arg(pages)));
}

TEST_F(GridExportTest, UnwritablePathFailsWithoutAFile)
{
    // The folders do not exist, so opening the file must fail.
    const QString file = path(QStringLiteral("missing/folder/a"));
    for (ExportFormat format :
         {ExportFormat::Xlsx, ExportFormat::Csv, ExportFormat::Html, ExportFormat::Rtf, ExportFormat::Text}) {
        QString error;
        EXPECT_FALSE(writeExport(awkwardTable(), format, file, &error));
        EXPECT_FALSE(error.isEmpty());
        // A failed write leaves no file behind, for every format.
        EXPECT_FALSE(QFile::exists(file));
    }
}

// The extension matches case-insensitively. Any other extension is kept and the format's own is
// appended.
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

// Six filters, with Xlsx listed twice; both entries map back to Xlsx.
TEST(GridExportNames, SixFileTypesInDialogOrder)
{
    const QStringList filters = exportFileFilters();
    const QVector<ExportFormat> expected = {ExportFormat::Xlsx, ExportFormat::Csv,  ExportFormat::Html,
                                            ExportFormat::Rtf,  ExportFormat::Xlsx, ExportFormat::Text};
    ASSERT_EQ(filters.size(), expected.size());
    for (int i = 0; i < filters.size(); ++i) {
        EXPECT_EQ(exportFormatForFilter(filters.at(i)), expected.at(i)) << filters.at(i).toStdString();
        // Each filter offers the glob for its format's extension.
        EXPECT_TRUE(filters.at(i).contains(QStringLiteral("*.") + exportExtension(expected.at(i))));
    }
    // A filter that names no export format gives an empty optional.
    EXPECT_FALSE(exportFormatForFilter(QStringLiteral("All files (*)")).has_value());
}

// Formats with optional decimals ("#" after the point) become "General", and an empty format stays
// empty.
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
