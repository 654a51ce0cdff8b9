/*
 * Turns a CSV dish list into a checked preview, then writes the accepted rows. parseDishList
 * decodes the bytes, picks the separator and maps header titles to columns. It then checks each
 * row against a DishImportCatalogue and against rows accepted earlier in the file.
 * DishImport::preview fills that catalogue from the server first. write repeats the number, name
 * and type checks as guards in one AtomicWrite with one insert per accepted row, so a row that
 * went stale after the preview refuses the whole write and is reported by its file line.
 */
#include "client/masterdata/operations/dish_import.h"

#include "client/data/atomic_write.h"
#include "client/data/client_dataset.h"
#include "client/data/code_lists.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/data/mnemonic.h"
#include "client/data/services.h"
#include "client/masterdata/operations/statements.h"
#include "common/csv.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace zq::client {

using namespace masterdata;

namespace {

// Each Column is a slot of index[] in parseDishList; ColumnCount sizes that array and must stay
// last.
enum Column { Number, Name, Specification, Unit, Type, Purchase, Sale, Retail, Mnemonic, ColumnCount };

struct ColumnName {
    Column column;
    // Up to three header titles per column; unused slots are nullptr, and names[0] is the title
    // reported when a required column is missing.
    const char16_t *names[3];
    bool required;
};

const ColumnName kColumns[] = {
    {Number, {u"货品编号", u"编号", nullptr}, true},         {Name, {u"货品名称", u"名称", u"品名"}, true},
    {Specification, {u"货品规格", u"规格", nullptr}, false}, {Unit, {u"计量单位", u"单位", nullptr}, true},
    {Type, {u"货品类别", u"类别", nullptr}, true},           {Purchase, {u"采购价格", u"采购价", u"进价"}, false},
    {Sale, {u"销售价格", u"销售价", u"售价"}, false},        {Retail, {u"零售价格", u"零售价", nullptr}, false},
    {Mnemonic, {u"助记码", u"助 记 码", nullptr}, false},
};

// The widths of the columns the rows go into.
constexpr int kNumberWidth = 20;
constexpr int kNameWidth = 40;
constexpr int kSpecificationWidth = 50;
constexpr int kUnitWidth = 4;
constexpr int kMnemonicWidth = 20;

// A byte-order mark settles the encoding and is dropped. Otherwise a UTF-8 decode is tried, and on
// any invalid sequence the bytes are decoded as GBK. If this Qt build has no GBK codec, the
// error-marked UTF-8 text is kept.
QString decodeText(const QByteArray &bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    return gbk.isValid() ? QString(gbk.decode(body)) : text;
}

// The records of the file, blank lines left out.
QVector<zq::CsvRecord> readRecords(const QString &text, QChar separator)
{
    QVector<zq::CsvRecord> records = zq::readCsv(text, separator);
    // Removing blank records leaves each remaining record's own line, so the lines reported to the
    // user still match the file.
    records.removeIf([](const zq::CsvRecord &record) { return record.isBlank(); });
    return records;
}

// The text read as a price into *price; empty is 0. Answers why it is refused, empty when it is
// read: a price is a number of at least 0 with at most two decimals (what the till charges, so
// no rounding happens behind the user's back). In a file separated by ";" (a spreadsheet where
// the comma is the decimal sign) a comma without a point is the decimal sign; otherwise commas
// group thousands.
QString readPrice(const QString &text, QChar separator, double *price)
{
    QString number = text.trimmed();
    if (number.isEmpty()) {
        *price = 0;
        return {};
    }
    // With ";" as the separator, "28,5" becomes "28.5", while "1,234.5" holds a point and only
    // loses its comma. With "," as the separator, a quoted "1,234.50" becomes "1234.50".
    if (separator == QLatin1Char(';') && number.contains(QLatin1Char(',')) && !number.contains(QLatin1Char('.')))
        number.replace(QLatin1Char(','), QLatin1Char('.'));
    else
        number.remove(QLatin1Char(','));
    // Accepts "12", "12." and ".5". A sign, an exponent or a second point fails, so a negative
    // price is refused as not a number.
    static const QRegularExpression kPrice(QStringLiteral("^[0-9]+(\\.[0-9]*)?$|^\\.[0-9]+$"));
    if (!kPrice.match(number).hasMatch())
        return QStringLiteral("不是数字");
    // Counts the digits after the point: "3.125" has three and is refused, while "3." has none.
    if (const qsizetype point = number.indexOf(QLatin1Char('.')); point >= 0 && number.size() - point - 1 > 2)
        return QStringLiteral("最多两位小数");
    *price = number.toDouble();
    return {};
}

// Joins the case-folded name and specification with a control character, so ("ab","c") and
// ("a","bc") give different keys. An empty specification and a missing one give the same key.
QString nameKey(const QString &name, const QString &specification)
{
    // The database compares text without regard to letter case.
    return name.toCaseFolded() + QChar(0x1F) + specification.toCaseFolded();
}

}  // namespace

int DishImportPreview::acceptedCount() const
{
    // Counted by a scan of all rows on each call; refusedCount builds on it.
    return int(std::count_if(rows.begin(), rows.end(), [](const DishImportRow &row) { return row.accepted(); }));
}

int DishImportPreview::refusedCount() const { return int(rows.size()) - acceptedCount(); }

QString DishImportPreview::refusalReport() const
{
    QStringList lines;
    for (const DishImportRow &row : rows) {
        if (!row.accepted())
            lines << QStringLiteral("第%1行：%2").arg(row.line).arg(row.refusal);
    }
    return lines.join(QLatin1Char('\n'));
}

DishImportPreview parseDishList(const QByteArray &fileBytes, const DishImportCatalogue &catalogue)
{
    DishImportPreview preview;
    const QString text = decodeText(fileBytes);
    const QChar separator = zq::csvSeparatorOf(text);
    const QVector<zq::CsvRecord> records = readRecords(text, separator);
    // An empty file, or one with only blank lines, stops here before any header lookup.
    if (records.isEmpty()) {
        preview.error = QStringLiteral("文件中没有数据！");
        return preview;
    }

    // The header.
    int index[ColumnCount];
    // -1 marks a column whose title is not in the header.
    std::fill(std::begin(index), std::end(index), -1);
    const QStringList header = records.first().fields;
    for (int i = 0; i < header.size(); ++i) {
        const QString title = header.at(i).trimmed();
        for (const ColumnName &column : kColumns) {
            for (const char16_t *name : column.names) {
                // Titles are compared after trimming and with exact case. When several cells name
                // the same column, the leftmost wins, because an index already set is never
                // overwritten.
                if (name && title == QString::fromUtf16(name) && index[column.column] < 0)
                    index[column.column] = i;
            }
        }
    }
    QStringList missing;
    for (const ColumnName &column : kColumns) {
        // Only required columns are reported; a missing optional column just reads as empty
        // through field below.
        if (column.required && index[column.column] < 0)
            missing << QString::fromUtf16(column.names[0]);
    }
    if (!missing.isEmpty()) {
        // A header lacking the unit and type columns gives "…缺少列：计量单位，货品类别", listed in kColumns
        // order.
        preview.error = QStringLiteral("文件的第一行缺少列：%1").arg(missing.join(QStringLiteral("，")));
        return preview;
    }

    // What the rows are checked against.
    QHash<QString, QVector<QVariant>> typesByName;
    // Types are grouped by case-folded name so that a name shared by several types can be refused
    // as ambiguous rather than silently picked.
    for (const auto &[key, name] : catalogue.types)
        typesByName[name.toCaseFolded()].append(key);
    QSet<QString> units;
    for (const QString &unit : catalogue.units)
        units.insert(unit.toCaseFolded());
    QSet<QString> numbers;
    QSet<QString> names;
    for (const QStringList &item : catalogue.items) {
        // value() answers an empty string for a missing position, so a short item entry still
        // gives a key.
        numbers.insert(item.value(0).toCaseFolded());
        names.insert(nameKey(item.value(1), item.value(2)));
    }

    // Record 0 is the header, so data starts at 1.
    for (qsizetype r = 1; r < records.size(); ++r) {
        const zq::CsvRecord &record = records.at(r);
        auto field = [&](Column column) {
            // Empty for an absent column and for a record shorter than the header; otherwise the
            // trimmed cell.
            return index[column] < 0 ? QString() : record.fields.value(index[column]).trimmed();
        };
        DishImportRow row;
        row.line = record.line;
        row.number = field(Number);
        row.name = field(Name);
        row.specification = field(Specification);
        row.unit = field(Unit);
        row.typeName = field(Type);
        row.mnemonic = field(Mnemonic);
        // Only the first reason is kept, so the order of the checks below decides what is
        // reported: a row with an empty number and a bad price reports the number.
        auto refuse = [&row](const QString &reason) {
            if (row.refusal.isEmpty())
                row.refusal = reason;
        };
        // Prices are parsed up front but their refusals are recorded after the type check, so a
        // row with a bad type and a bad price reports the type.
        const QString purchaseRefused = readPrice(field(Purchase), separator, &row.purchasePrice);
        const QString saleRefused = readPrice(field(Sale), separator, &row.salePrice);
        const QString retailRefused = readPrice(field(Retail), separator, &row.retailPrice);

        if (row.number.isEmpty())
            refuse(QStringLiteral("货品编号为空"));
        else if (row.number.size() > kNumberWidth)
            refuse(QStringLiteral("货品编号超过%1个字符").arg(kNumberWidth));
        if (row.name.isEmpty())
            refuse(QStringLiteral("货品名称为空"));
        else if (row.name.size() > kNameWidth)
            refuse(QStringLiteral("货品名称超过%1个字符").arg(kNameWidth));
        if (row.specification.size() > kSpecificationWidth)
            refuse(QStringLiteral("货品规格超过%1个字符").arg(kSpecificationWidth));
        if (row.unit.isEmpty())
            refuse(QStringLiteral("计量单位为空"));
        else if (row.unit.size() > kUnitWidth)
            refuse(QStringLiteral("计量单位超过%1个字符").arg(kUnitWidth));
        else if (!units.contains(row.unit.toCaseFolded()))
            refuse(QStringLiteral("计量单位“%1”不在基本资料的计量单位中").arg(row.unit));
        if (row.typeName.isEmpty()) {
            refuse(QStringLiteral("货品类别为空"));
        } else {
            // Exactly one matching type sets typeKey; a refused row leaves typeKey null.
            const QVector<QVariant> keys = typesByName.value(row.typeName.toCaseFolded());
            if (keys.isEmpty())
                refuse(QStringLiteral("货品类别“%1”不存在").arg(row.typeName));
            else if (keys.size() > 1)
                refuse(QStringLiteral("货品类别“%1”有%2个，不能确定").arg(row.typeName).arg(keys.size()));
            else
                row.typeKey = keys.first();
        }
        if (!purchaseRefused.isEmpty())
            refuse(QStringLiteral("采购价格“%1”%2").arg(field(Purchase), purchaseRefused));
        if (!saleRefused.isEmpty())
            refuse(QStringLiteral("销售价格“%1”%2").arg(field(Sale), saleRefused));
        if (!retailRefused.isEmpty())
            refuse(QStringLiteral("零售价格“%1”%2").arg(field(Retail), retailRefused));
        if (row.mnemonic.size() > kMnemonicWidth)
            refuse(QStringLiteral("助记码超过%1个字符").arg(kMnemonicWidth));

        // Duplicates are checked only for rows that are otherwise valid, so an invalid row never
        // reserves its number or name. A taken number is reported before a taken name.
        if (row.accepted()) {
            if (numbers.contains(row.number.toCaseFolded()))
                refuse(QStringLiteral("货品编号“%1”已经存在").arg(row.number));
            else if (names.contains(nameKey(row.name, row.specification)))
                refuse(QStringLiteral("【货品名称,货品规格】“%1 %2”已经存在").arg(row.name, row.specification));
        }
        if (row.accepted()) {
            // Later rows of the file must not repeat this one.
            numbers.insert(row.number.toCaseFolded());
            names.insert(nameKey(row.name, row.specification));
            // As the item form fills them.
            if (row.salePrice == 0)
                row.salePrice = row.purchasePrice;
            if (row.retailPrice == 0)
                row.retailPrice = row.purchasePrice;
            if (row.mnemonic.isEmpty())
                row.mnemonic = mnemonicCode(row.name);
        }
        // Refused rows are kept too, so refusalReport can list them with their lines.
        preview.rows << row;
    }
    // Reached when the file has a header but no data rows.
    if (preview.rows.isEmpty())
        preview.error = QStringLiteral("文件中没有数据！");
    return preview;
}

DishImportPreview DishImport::preview(const QByteArray &fileBytes)
{
    DishImportCatalogue catalogue;
    {
        // The inner block bounds this lease's lifetime before a second one is borrowed for the
        // units.
        ScratchLease rows = m_data.borrowScratch();
        rows->setPacketRecords(-1);
        // A failed read throws RequestError, so no preview is returned.
        if (!reloadDataSet(*rows, kItemTypeNames.sql()))
            throw RequestError(QStringLiteral("货品类别读取失败"));
        for (rows->first(); !rows->eof(); rows->next())
            catalogue.types.append({rows->value(0), rows->asString(QStringLiteral("TypeName"))});
        if (!reloadDataSet(*rows, kItemNumbersAndNames.sql()))
            throw RequestError(QStringLiteral("货品资料读取失败"));
        for (rows->first(); !rows->eof(); rows->next())
            catalogue.items.append({rows->asString(QStringLiteral("BH")), rows->asString(QStringLiteral("PM")),
                                    rows->asString(QStringLiteral("GG"))});
    }
    {
        ScratchLease rows = m_data.borrowScratch();
        fillCodeList(catalogue.units, QString::fromUtf16(kUnitsOfMeasureList), *rows);
    }
    return parseDishList(fileBytes, catalogue);
}

WriteResult DishImport::write(const DishImportPreview &preview)
{
    // Reset first, so written() reports 0 after a refused, failed or empty write.
    m_written = 0;
    // Looked up once for all rows; a null answer falls back to 1 in the insert.
    const QVariant property = lookupValue(m_data, kInventoryTypeProperty.sql(), {{QStringLiteral("ID"), 1}});
    AtomicWrite write;
    const QVector<zq::Row> none{zq::Row{0}};
    const QVector<zq::Row> one{zq::Row{1}};
    // Maps each per-row refusal tag back to its file line.
    QHash<QString, int> lineOfRefusal;
    int rows = 0;
    for (const DishImportRow &row : preview.rows) {
        if (!row.accepted())
            continue;
        const QString line = QString::number(row.line);
        const QString numberTaken = QStringLiteral("number:") + line;
        const QString nameTaken = QStringLiteral("name:") + line;
        const QString typeGone = QStringLiteral("type:") + line;
        lineOfRefusal.insert(numberTaken, row.line);
        lineOfRefusal.insert(nameTaken, row.line);
        lineOfRefusal.insert(typeGone, row.line);
        write.expect(kItemNumberTaken.sql(), {{QStringLiteral("BH"), row.number}}, none, numberTaken);
        // The same query saveItem uses; -1 goes where saveItem passes the item's own ID.
        write.expect(
            kItemSameNameAndSpec.sql(),
            {{QStringLiteral("PM"), row.name}, {QStringLiteral("GG"), row.specification}, {QStringLiteral("ID"), -1}},
            {}, nameTaken);
        write.expect(kItemTypeExists.sql(), {{QStringLiteral("ItemType"), row.typeKey}}, one, typeGone);
        write.exec(kImportItem.sql(),
                   {{QStringLiteral("BH"), row.number},
                    {QStringLiteral("PM"), row.name},
                    {QStringLiteral("GG"), row.specification.isEmpty() ? QVariant() : QVariant(row.specification)},
                    {QStringLiteral("DW"), row.unit},
                    {QStringLiteral("HPLBID"), row.typeKey},
                    {QStringLiteral("ZJM"), row.mnemonic},
                    {QStringLiteral("JJ"), row.purchasePrice},
                    {QStringLiteral("JJJ"), row.salePrice},
                    {QStringLiteral("JQJ"), row.retailPrice},
                    {QStringLiteral("HPSXID"), property.isNull() ? QVariant(1) : property}},
                   1);
        ++rows;
    }
    // With no accepted row, nothing is sent and Done is answered.
    if (rows == 0)
        return WriteResult::Done;
    const AtomicWrite::Outcome outcome = write.run(m_data);
    // Only refusals raised by this loop's tags are turned into line messages; every other outcome
    // goes to tellWriteOutcome.
    if (outcome.status == AtomicWrite::Outcome::Status::Refused && lineOfRefusal.contains(outcome.refusal)) {
        const int line = lineOfRefusal.value(outcome.refusal);
        QString reason;
        // The tag's prefix picks the reason; a tag that is neither number nor name is a type tag.
        if (outcome.refusal.startsWith(QLatin1String("number:")))
            reason = QStringLiteral("货品编号已经存在");
        else if (outcome.refusal.startsWith(QLatin1String("name:")))
            reason = QStringLiteral("【货品名称,货品规格】已经存在");
        else
            reason = QStringLiteral("货品类别已被删除");
        m_messages.warning(QStringLiteral("第%1行：%2。没有导入任何货品，请重新预览。").arg(line).arg(reason));
        return WriteResult::Refused;
    }
    const WriteResult result = tellWriteOutcome(m_messages, outcome, {});
    // m_written is set only when the whole write committed.
    if (result == WriteResult::Done)
        m_written = rows;
    return result;
}

}  // namespace zq::client
