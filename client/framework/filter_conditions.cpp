/*
 * Evaluates and stores row filters: each condition names a field, an operator and a typed value,
 * and is tested against a FilterOperand holding the row's stored value, its field type and its
 * display text. The six comparison operators read the typed value by field type (number, yes/no,
 * date, time, date-time or collated text) and compare it with the stored value. The begins, ends
 * and contains operators match the display text exactly. filterPredicate resolves field names once
 * and returns a predicate that builds operands per row and folds the conditions left to right.
 * Conditions travel as "link;field;operator;value;" lines, which FilterMemory keeps per owner and
 * dataset key.
 */
#include "client/framework/filter_conditions.h"

#include "client/data/formats.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <cmath>

namespace zq::client {

namespace {

// One collation for every text comparison of the filter, so a filter gives the same rows on
// every workstation whatever its language settings: Chinese by pinyin, Latin letters in
// alphabetical order with lower case first, digits as characters.
const QCollator &filterCollator()
{
    // Built once, on the first call. Numeric mode is off, so digits compare as characters:
    // "item10" orders before "item9".
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseSensitive);
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}

// How a comparison operator reads the typed value, chosen from the field's type name by
// comparisonFor.
enum class Comparison { Numeric, Boolean, DateTime, Date, Time, Text };

const QSet<QString> &numericTypes()
{
    static const QSet<QString> types = {
        QStringLiteral("Integer"),  QStringLiteral("SmallInt"), QStringLiteral("LargeInt"),
        QStringLiteral("Word"),     QStringLiteral("AutoInc"),  QStringLiteral("Float"),
        QStringLiteral("Currency"), QStringLiteral("Decimal"),  QStringLiteral("BCD"),
    };
    return types;
}

// Types whose values mean nothing as text: no operator is offered for them.
const QSet<QString> &opaqueTypes()
{
    static const QSet<QString> types = {
        QStringLiteral("Graphic"),   QStringLiteral("OLE"),       QStringLiteral("TypedBinary"),
        QStringLiteral("Cursor"),    QStringLiteral("ADT"),       QStringLiteral("Array"),
        QStringLiteral("Reference"), QStringLiteral("DataSet"),   QStringLiteral("OraBlob"),
        QStringLiteral("OraClob"),   QStringLiteral("Interface"), QStringLiteral("IDispatch"),
        QStringLiteral("Guid"),      QStringLiteral("TimeStamp"), QStringLiteral("FMTBcd"),
    };
    return types;
}

// Numeric types are checked first. Any name not listed, including Bytes and the opaque types,
// compares as text.
Comparison comparisonFor(const QString &type)
{
    if (numericTypes().contains(type))
        return Comparison::Numeric;
    if (type == QLatin1String("Boolean"))
        return Comparison::Boolean;
    if (type == QLatin1String("DateTime"))
        return Comparison::DateTime;
    if (type == QLatin1String("Date"))
        return Comparison::Date;
    if (type == QLatin1String("Time"))
        return Comparison::Time;
    return Comparison::Text;
}

// An invalid variant and a null one both count as null.
bool isNull(const QVariant &value) { return !value.isValid() || value.isNull(); }

// A number typed by the user or held as text: blanks around it and thousands separators are
// ignored, the decimal point is always ".".
std::optional<double> readNumber(const QString &text)
{
    QString plain = text.trimmed();
    // Every comma is dropped, not only the ones in thousands positions: "1,234.5" reads as 1234.5.
    plain.remove(QLatin1Char(','));
    if (plain.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale keeps "." as the decimal point whatever the system locale is. Infinite or NaN
    // results count as unreadable.
    const double number = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<double> numberOfValue(const QVariant &value)
{
    if (isNull(value))
        return 0.0;
    switch (value.typeId()) {
    case QMetaType::QString:
        return readNumber(value.toString());
    case QMetaType::QByteArray:
        return readNumber(QString::fromUtf8(value.toByteArray()));
    default: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    }
}

// "False" and "True" are matched in any case, then numbers: "0.0" is false and "2" is true. Any
// other text, such as "abc", reads as true.
bool readBoolean(const QString &text)
{
    const QString plain = text.trimmed();
    if (plain.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (plain.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (const std::optional<double> number = readNumber(plain))
        return *number != 0;
    return true;
}

// Null is false. Strings go through readBoolean; any other value is true when it converts to a
// nonzero number, so a bool true (1) is true.
bool truthOfValue(const QVariant &value)
{
    if (isNull(value))
        return false;
    if (value.typeId() == QMetaType::QString)
        return readBoolean(value.toString());
    return value.toDouble() != 0;
}

// The server format is tried first, then each pattern in order; the first valid parse wins. The
// one-letter parts M, d, H, m and s take one or two digits.
std::optional<QDateTime> readDateTime(const QString &text)
{
    const QString plain = text.trimmed();
    if (std::optional<QDateTime> parsed = parseServerDateTime(plain))
        return parsed;
    for (const QLatin1String format :
         {QLatin1String("yyyy-MM-dd HH:mm"), QLatin1String("yyyy-M-d H:m:s"), QLatin1String("yyyy-M-d H:m"),
          QLatin1String("yyyy-M-d"), QLatin1String("yyyy/M/d H:m:s"), QLatin1String("yyyy/M/d")}) {
        const QDateTime parsed = QDateTime::fromString(plain, format);
        if (parsed.isValid())
            return parsed;
    }
    return std::nullopt;
}

// A bare time is tried first. Failing that, the time of day of a full date-time is taken.
std::optional<QTime> readTime(const QString &text)
{
    const QString plain = text.trimmed();
    for (const QLatin1String format : {QLatin1String("H:m:s"), QLatin1String("H:m")}) {
        const QTime parsed = QTime::fromString(plain, format);
        if (parsed.isValid())
            return parsed;
    }
    if (std::optional<QDateTime> dateTime = readDateTime(plain))
        return dateTime->time();
    return std::nullopt;
}

// A stored date-time; null orders before every date, as the reference engine's zero date does.
std::optional<QDateTime> dateTimeOfValue(const QVariant &value)
{
    // A QDate becomes a date-time at midnight. Any other type is converted to text and parsed, so
    // a stored string date works too.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    return readDateTime(value.toString());
}

// Needs only operator< on T, so QTime, QDate and QDateTime all work.
template <typename T>
int signOf(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The sign of (field - value), or nothing when the value cannot be read for this type.
std::optional<int> compareOperand(const FilterOperand &operand, const QString &value)
{
    // `value` is the condition's typed text and `operand` is the row. A typed value that cannot be
    // read gives nothing, which makes every comparison operator false, NotEqual included.
    switch (comparisonFor(operand.type)) {
    case Comparison::Numeric: {
        const std::optional<double> typed = readNumber(value);
        const std::optional<double> held = numberOfValue(operand.value);
        if (!typed || !held)
            return std::nullopt;
        // Example: a stored 5 against a typed "5.0" gives 0, so Equal holds.
        return signOf(*held, *typed);
    }
    case Comparison::Boolean:
        // False orders before true: a stored true against a typed "0" gives 1, so Greater holds.
        return signOf(int(truthOfValue(operand.value)), int(readBoolean(value)));
    case Comparison::DateTime:
    case Comparison::Date:
    case Comparison::Time: {
        const Comparison kind = comparisonFor(operand.type);
        const bool heldNull = isNull(operand.value);
        if (kind == Comparison::Time) {
            const std::optional<QTime> typed = readTime(value);
            if (!typed)
                return std::nullopt;
            // A null stored time counts as midnight, so it equals a typed "0:00".
            if (heldNull)
                return signOf(QTime(0, 0), *typed);
            const std::optional<QDateTime> held = dateTimeOfValue(operand.value);
            // The stored time comes from a date-time when one parses. Otherwise the stored text is
            // read as a bare time.
            const std::optional<QTime> heldTime =
                held ? std::optional<QTime>(held->time()) : readTime(operand.value.toString());
            if (!heldTime)
                return std::nullopt;
            return signOf(*heldTime, *typed);
        }
        const std::optional<QDateTime> typed = readDateTime(value);
        if (!typed)
            return std::nullopt;
        // A null stored date orders before every readable typed value, so it satisfies Less and
        // NotEqual but never Equal.
        if (heldNull)
            return -1;
        const std::optional<QDateTime> held = dateTimeOfValue(operand.value);
        if (!held)
            return std::nullopt;
        // Date fields compare calendar days only, so any time of day on either side is ignored.
        if (kind == Comparison::Date)
            return signOf(held->date(), typed->date());
        return signOf(*held, *typed);
    }
    case Comparison::Text:
        break;
    }
    // The row's text is trimmed but the typed value is used as stored. The collator's result is
    // reduced to -1, 0 or 1.
    const int order = filterCollator().compare(operand.text.trimmed(), value);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

QString filterOperatorCaption(FilterOperator op)
{
    switch (op) {
    case FilterOperator::Equal:
        return QStringLiteral("等于");
    case FilterOperator::NotEqual:
        return QStringLiteral("不等于");
    case FilterOperator::Greater:
        return QStringLiteral("大于");
    case FilterOperator::GreaterOrEqual:
        return QStringLiteral("大于或等于");
    case FilterOperator::Less:
        return QStringLiteral("小于");
    case FilterOperator::LessOrEqual:
        return QStringLiteral("小于或等于");
    case FilterOperator::BeginsWith:
        return QStringLiteral("始于");
    case FilterOperator::NotBeginsWith:
        return QStringLiteral("并非起始于");
    case FilterOperator::EndsWith:
        return QStringLiteral("止于");
    case FilterOperator::NotEndsWith:
        return QStringLiteral("并非结束于");
    case FilterOperator::Contains:
        return QStringLiteral("包含");
    case FilterOperator::NotContains:
        return QStringLiteral("不包含");
    }
    return {};
}

// Offers the operators whose codes fall below `count`, so this depends on the enum's order.
// Boolean gets 2, and non-text types plus Bytes and VarBytes get 6. Opaque types get none and
// every other type gets all of them.
QVector<FilterOperator> filterOperatorsForType(const QString &fieldType)
{
    QVector<FilterOperator> ops;
    int count = kFilterOperatorCount;
    if (opaqueTypes().contains(fieldType))
        count = 0;
    else if (fieldType == QLatin1String("Boolean"))
        count = 2;
    else if (comparisonFor(fieldType) != Comparison::Text || fieldType == QLatin1String("Bytes")
             || fieldType == QLatin1String("VarBytes"))
        count = 6;
    for (int code = 0; code < count; ++code)
        ops.append(static_cast<FilterOperator>(code));
    return ops;
}

QString filterLinkCaption(FilterLink link)
{
    return link == FilterLink::Or ? QStringLiteral("或者") : QStringLiteral("并且");
}

// The closing ";" is required by fromLine. Example: link 0, field "Name", operator 6 and value
// "ab" give "0;Name;6;ab;", and an empty value gives "0;Name;6;;".
QString FilterCondition::toLine() const
{
    return QStringLiteral("%1;%2;%3;%4;")
        .arg(static_cast<int>(link))
        .arg(fieldName)
        .arg(static_cast<int>(op))
        .arg(value);
}

std::optional<FilterCondition> FilterCondition::fromLine(const QString &line)
{
    // The value is everything after the third ";" up to the closing one, so a typed ";" survives.
    const qsizetype first = line.indexOf(QLatin1Char(';'));
    const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(';'), first + 1);
    const qsizetype third = second < 0 ? -1 : line.indexOf(QLatin1Char(';'), second + 1);
    // A closing ";" must follow the third one, so "0;F;1;" is rejected while "0;F;1;;" gives an
    // empty value.
    if (third < 0 || !line.endsWith(QLatin1Char(';')) || line.size() - 1 < third + 1)
        return std::nullopt;
    bool linkOk = false;
    bool opOk = false;
    const int link = line.left(first).trimmed().toInt(&linkOk);
    const int op = line.mid(second + 1, third - second - 1).trimmed().toInt(&opOk);
    // The link must be 0 or 1 and the operator a known code. The field name is kept untrimmed.
    if (!linkOk || !opOk || (link != 0 && link != 1) || op < 0 || op >= kFilterOperatorCount)
        return std::nullopt;
    FilterCondition condition;
    condition.link = static_cast<FilterLink>(link);
    condition.fieldName = line.mid(first + 1, second - first - 1);
    condition.op = static_cast<FilterOperator>(op);
    // Everything between the third ";" and the last character: "0;Name;6;a;b;" gives the value
    // "a;b".
    condition.value = line.mid(third + 1, line.size() - third - 2);
    if (condition.fieldName.isEmpty())
        return std::nullopt;
    return condition;
}

QStringList filterLines(const QVector<FilterCondition> &conditions)
{
    QStringList lines;
    for (const FilterCondition &condition : conditions)
        lines.append(condition.toLine());
    return lines;
}

// Lines that do not parse are dropped without notice, so the result may be shorter than `lines`.
QVector<FilterCondition> filterConditions(const QStringList &lines)
{
    QVector<FilterCondition> conditions;
    for (const QString &line : lines) {
        if (std::optional<FilterCondition> condition = FilterCondition::fromLine(line))
            conditions.append(*condition);
    }
    return conditions;
}

// The text operators use operand.text as it is, case-sensitive and without the collator. Only the
// comparison operators look at the stored value.
bool conditionHolds(const FilterCondition &condition, const FilterOperand &operand)
{
    const QString &text = operand.text;
    const QString &value = condition.value;
    switch (condition.op) {
    case FilterOperator::Equal:
    case FilterOperator::NotEqual:
    case FilterOperator::Greater:
    case FilterOperator::GreaterOrEqual:
    case FilterOperator::Less:
    case FilterOperator::LessOrEqual: {
        const std::optional<int> sign = compareOperand(operand, value);
        if (!sign)
            return false;
        switch (condition.op) {
        case FilterOperator::Equal:
            return *sign == 0;
        case FilterOperator::NotEqual:
            return *sign != 0;
        case FilterOperator::Greater:
            return *sign > 0;
        case FilterOperator::GreaterOrEqual:
            return *sign >= 0;
        case FilterOperator::Less:
            return *sign < 0;
        default:
            return *sign <= 0;
        }
    }
    case FilterOperator::BeginsWith:
        return text.left(value.size()) == value;
    case FilterOperator::NotBeginsWith:
        return text.left(value.size()) != value;
    case FilterOperator::EndsWith:
        return text.right(value.size()) == value;
    case FilterOperator::NotEndsWith:
        return text.right(value.size()) != value;
    case FilterOperator::Contains:
        return text.contains(value, Qt::CaseSensitive);
    case FilterOperator::NotContains:
        return !text.contains(value, Qt::CaseSensitive);
    }
    return false;
}

bool conditionsHold(const QVector<FilterCondition> &conditions,
                    const std::function<std::optional<FilterOperand>(const QString &fieldName)> &operandOf)
{
    // No conditions means every row passes. A condition whose field operandOf cannot supply is
    // false.
    if (conditions.isEmpty())
        return true;
    const auto holds = [&](const FilterCondition &condition) {
        const std::optional<FilterOperand> operand = operandOf(condition.fieldName);
        return operand && conditionHolds(condition, *operand);
    };
    // A strict left fold: each link joins everything before it with the next condition. A
    // condition that cannot change the result so far (an "or" after true, an "and" after false)
    // is not evaluated, but the conditions after it still are.
    bool result = holds(conditions.first());
    for (qsizetype i = 1; i < conditions.size(); ++i) {
        const FilterCondition &condition = conditions.at(i);
        // Example: true, "or" false, "and" false. The "or" is skipped with the result still true,
        // then the "and" is evaluated and gives false.
        if (condition.link == FilterLink::Or ? result : !result)
            continue;
        result = holds(condition);
    }
    return result;
}

// Builds the operand that conditionHolds compares: the type and raw value of the field, plus a
// display text.
FilterOperand filterOperandOf(const RecordView &row, int field)
{
    const ClientDataSet &dataSet = row.dataSet();
    const Field &description = dataSet.field(field);
    FilterOperand operand;
    operand.type = description.type;
    operand.value = row.value(field);
    if (const auto &onGetText = dataSet.events().onGetText) {
        // Text from the dataset's onGetText handler, when it returns some, replaces the text built
        // from the field type.
        if (std::optional<QString> text = onGetText(dataSet, description.name, operand.value)) {
            operand.text = *text;
            return operand;
        }
    }
    const QVariant &held = operand.value;
    // A null value keeps an empty text.
    if (isNull(held))
        return operand;
    if (description.isBoolean()) {
        operand.text = truthOfValue(held) ? QStringLiteral("True") : QStringLiteral("False");
    } else if (description.isDateTime()) {
        const std::optional<QDateTime> parsed = dateTimeOfValue(held);
        if (!parsed)
            operand.text = held.toString();
        else
            operand.text = parsed->time() == QTime(0, 0) ? dateText(parsed->date()) : dateTimeText(*parsed);
    } else if (description.isNumeric() && held.typeId() != QMetaType::QString) {
        // A numeric value already held as a string keeps its text. Otherwise the dataset's display
        // format applies, or else doubles get 15 significant digits so 0.1 shows as "0.1".
        const QString format = dataSet.numericDisplayFormat();
        if (!format.isEmpty())
            operand.text = formatFloat(held.toDouble(), format);
        else if (held.typeId() == QMetaType::Double)
            operand.text = QString::number(held.toDouble(), 'g', 15);
        else
            operand.text = held.toString();
    } else if (held.typeId() == QMetaType::QByteArray) {
        operand.text = QString::fromUtf8(held.toByteArray());
    } else {
        operand.text = held.toString();
    }
    return operand;
}

RowPredicate filterPredicate(const ClientDataSet &dataSet, const QVector<FilterCondition> &conditions)
{
    // Names are resolved once and keyed in upper case, so a condition's field name matches the
    // dataset's name in any case.
    QHash<QString, int> fields;
    for (const FilterCondition &condition : conditions)
        fields.insert(condition.fieldName.toUpper(), dataSet.fieldIndex(condition.fieldName));
    // The predicate captures only the conditions and the name-to-index table. The dataset is
    // reached through each row.
    return [conditions, fields](const RecordView &row) {
        return conditionsHold(conditions, [&](const QString &fieldName) -> std::optional<FilterOperand> {
            const int field = fields.value(fieldName.toUpper(), -1);
            // A name that resolved below zero, or is missing, gives no operand, so its condition
            // is false for every row.
            if (field < 0)
                return std::nullopt;
            return filterOperandOf(row, field);
        });
    };
}

QString FilterMemory::keyFor(const QString &ownerName, const QString &dataSetName)
{
    // Example: owner "Main" and dataset "VIP" give the key "Main.VIP".
    return ownerName + QLatin1Char('.') + dataSetName;
}

QStringList FilterMemory::lines(const QString &key) const { return m_entries.value(key); }

QVector<FilterCondition> FilterMemory::conditions(const QString &key) const { return filterConditions(lines(key)); }

void FilterMemory::store(const QString &key, const QStringList &lines)
{
    // Storing no lines forgets the key, so contains() is false afterwards.
    if (lines.isEmpty())
        m_entries.remove(key);
    else
        m_entries.insert(key, lines);
}

bool FilterMemory::contains(const QString &key) const { return m_entries.contains(key); }

void FilterMemory::clear() { m_entries.clear(); }

// One instance is shared by the whole program, created on first use.
FilterMemory &FilterMemory::programWide()
{
    static FilterMemory memory;
    return memory;
}

}  // namespace zq::client
