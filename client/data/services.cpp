/*
 * Runs the client's SQL statements through datasets on behalf of forms. prepare and openWith load
 * the statement text and parameters into a dataset. Single lookups borrow a scratch dataset from
 * TData, while services that are handed a free-command dataset close it on exit through
 * ClosedOnExit. reloadDataSet and executeStatement turn request errors into false but let a lost
 * connection propagate. Further helpers check whether a row is referenced elsewhere, export a
 * table as a delete-plus-insert script, and toggle a grid's sort on title clicks.
 */
#include "client/data/services.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/formats.h"
#include "client/data/messages.h"
#include "client/data/sql_script.h"
#include "client/data/statements.h"

#include <QRegularExpression>

namespace zq::client {

namespace {

// Provider name given to the dataset that nextKey builds for itself.
const QString kFreeCommandProvider = QStringLiteral("pTmp");

// Closes a caller's dataset (the free-command dataset a service is given) after its one
// statement, whatever happens. A failing close must not hide the error already on its way.
class ClosedOnExit {
public:
    explicit ClosedOnExit(ClientDataSet &dataSet) : m_dataSet(dataSet) {}
    // Swallows every exception: a destructor that throws during stack unwinding would terminate
    // the program.
    ~ClosedOnExit()
    {
        try {
            m_dataSet.close();
        } catch (...) {}
    }
    ClosedOnExit(const ClosedOnExit &) = delete;
    ClosedOnExit &operator=(const ClosedOnExit &) = delete;

private:
    ClientDataSet &m_dataSet;
};

void prepare(ClientDataSet &dataSet, const QString &statement, const QVariantMap &params)
{
    // Closes first so the command text and parameters can be replaced, and clears the old
    // parameters so none carry over from the previous statement.
    dataSet.close();
    dataSet.setCommandText(statement);
    dataSet.clearParams();
    for (auto it = params.begin(); it != params.end(); ++it)
        dataSet.setParam(it.key(), it.value());
}

void openWith(ClientDataSet &dataSet, const QString &statement, const QVariantMap &params = {})
{
    prepare(dataSet, statement, params);
    dataSet.open();
}

// Table names become part of statements; only plain names are accepted.
bool isPlainTableName(const QString &tableName)
{
    // Accepts names such as "pub_ItemType"; anything with dots, blanks, quotes or semicolons
    // fails, so it is never spliced into SQL.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(tableName).hasMatch();
}

void requirePlainTableName(const QString &tableName)
{
    if (!isPlainTableName(tableName))
        throw UsageError(QStringLiteral("表名无效: %1").arg(tableName));
}

// The date literal of the dialect for a day (or a moment) typed as the client writes dates.
QString dateLiteral(const QString &dateText)
{
    const auto parsed = parseServerDateTime(dateText.trimmed());
    if (!parsed)
        throw DataError(QStringLiteral("日期格式错误: %1").arg(dateText));
    // Qualified because the parameter dateText hides the function of the same name. A moment at
    // exactly midnight is written as the day alone.
    const QString text = parsed->time() == QTime(0, 0) ? zq::client::dateText(parsed->date()) : dateTimeText(*parsed);
    return QLatin1Char('#') + text + QLatin1Char('#');
}

// An invalid QVariant when there is no row, so callers can tell "no row" from a row holding a
// value.
QVariant firstValueOrNull(ClientDataSet &dataSet) { return dataSet.isEmpty() ? QVariant() : dataSet.value(0); }

// kind is the name callers pass in, parameter is the statement's key parameter, and message is the
// warning shown when a row is found.
struct ReferenceCheck {
    const char *kind;
    const Statement *statement;
    const char *parameter;
    const char16_t *message;
};

const char16_t kReferencedMessage[] = u"该数据已被引用,不能删除！";

// One statement per kind; each test takes at most one row of its table.
const ReferenceCheck kReferenceChecks[] = {
    {"HP", &services::kReferencedItem, "ID", kReferencedMessage},
    {"HPLB", &services::kReferencedItemCategory, "ID", kReferencedMessage},
    {"ITEMTYPE", &services::kReferencedItemType, "ID", kReferencedMessage},
    {"CUST", &services::kReferencedCustomer, "ID", kReferencedMessage},
    {"PUR", &services::kReferencedSupplier, "ID", kReferencedMessage},
    {"CK", &services::kReferencedWarehouse, "ID", u"仓库可能被单据引用,不能删除！"},
    {"DEPT", &services::kReferencedDepartment, "ID", u"部门可能被【仓库，员工，用户组】引用,不能删除！"},
    {"YHZ", &services::kReferencedUserGroup, "gName", u"用户组被【用户管理】引用,不能删除！"},
    {"QTKCBDLX", &services::kReferencedStockChangeType, "ID", u"其它库存变动类型资料被【其它库存变动】引用,不能删除！"},
};

}  // namespace

bool reloadDataSet(ClientDataSet &dataSet, const QString &statement, bool open, const QVariantMap &params)
{
    // open selects rows; otherwise the statement runs without a result set.
    try {
        prepare(dataSet, statement, params);
        if (open)
            dataSet.open();
        else
            dataSet.execute();
        return true;
    } catch (const ConnectionLost &) {
        dataSet.close();
        throw;
    } catch (const RequestError &) {
        dataSet.close();
        return false;
    } catch (const AbortOperation &) {
        return false;  // a before-open handler stopped it and has told the user why
    }
}

bool executeStatement(TData &data, const QString &statement, const QVariantMap &params)
{
    ScratchLease dataSet = data.borrowScratch();
    try {
        prepare(*dataSet, statement, params);
        dataSet->execute();
        return true;
    } catch (const ConnectionLost &) {
        throw;
    } catch (const RequestError &) {
        return false;
    } catch (const AbortOperation &) {
        return false;
    }
}

QVariant lookupValue(TData &data, const QString &statement, const QVariantMap &params)
{
    ScratchLease lease = data.borrowScratch();
    ClientDataSet &dataSet = *lease;
    openWith(dataSet, statement, params);
    // Errors are not caught here, so a failing statement throws to the caller. With no row, the
    // first column's type picks the result: an empty string for text, 0 for numbers and booleans,
    // and an invalid value otherwise or when there are no columns.
    if (!dataSet.isEmpty())
        return dataSet.value(0);
    if (dataSet.fieldCount() == 0)
        return {};
    const Field &first = dataSet.field(0);
    if (first.isText())
        return QString();
    if (first.isNumeric() || first.isBoolean())
        return 0;
    return {};
}

qint64 nextKey(TData &data, const QString &tableName)
{
    requirePlainTableName(tableName);
    // pub_ItemType keys on its ItemType column; every other table keys on ID.
    const QString key = tableName == QLatin1String("pub_ItemType") ? QStringLiteral("ItemType") : QStringLiteral("ID");
    ClientDataSet maxKey(QStringLiteral("cdsNextKey"), &data.cn(), kFreeCommandProvider);
    maxKey.setPacketRecords(-1);
    openWith(maxKey, services::kNextKey.sql(key, tableName));
    const QVariant next = firstValueOrNull(maxKey);
    maxKey.close();
    // A missing row or a NULL result gives key 1.
    if (!next.isValid() || next.isNull())
        return 1;
    return variantToInteger(next);
}

bool fillFields(TData &data, const QString &statement, ClientDataSet &target, const QString &fieldNames,
                bool clearIfNone, const QVariantMap &params)
{
    ScratchLease lease = data.borrowScratch();
    ClientDataSet &source = *lease;
    openWith(source, statement, params);
    // Names are separated by ";", with empty parts skipped and each name trimmed.
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    auto startEditing = [&target] {
        // Calls edit only when the target is not already editing or inserting, so a pending insert
        // is kept rather than restarted.
        if (target.state() != DataSetState::Edit && target.state() != DataSetState::Insert)
            target.edit();
    };
    if (source.isEmpty()) {
        if (clearIfNone) {
            startEditing();
            // On no row, clearing sets numeric fields to 0 and text fields to an empty string;
            // fields of other types keep their values.
            for (const QString &name : names) {
                const Field &field = target.fieldByName(name.trimmed());
                if (field.isNumeric())
                    target.setValue(field.name, 0);
                else if (field.isText())
                    target.setValue(field.name, QString());
            }
        }
        return false;
    }
    startEditing();
    // Copies by position: the source's i-th column goes to the i-th name, and extra names or extra
    // columns are ignored.
    for (int i = 0; i < names.size() && i < source.fieldCount(); ++i)
        target.setValue(names.at(i).trimmed(), source.value(i));
    return true;
}

double stockOnHand(qint64 itemId, const QString &dateText, qint64 warehouseId, ClientDataSet &freeCommand)
{
    // The dataset is closed when this returns or throws.
    ClosedOnExit closed(freeCommand);
    // The date is written into the SQL as a literal, while the item and warehouse go in as
    // parameters.
    openWith(freeCommand, services::kStockOnHand.sql(dateLiteral(dateText)),
             {{QStringLiteral("HPID"), itemId}, {QStringLiteral("CKID"), warehouseId}});
    return variantToNumber(firstValueOrNull(freeCommand));
}

double movingAveragePrice(const QString &methodCode, qint64 itemId, const QString &dateText, ClientDataSet &freeCommand,
                          qint64 warehouseId)
{
    // Any other costing method gives 0 without querying.
    if (methodCode != QStringView(kMovingAverageMethod))
        return 0.0;
    ClosedOnExit closed(freeCommand);
    openWith(freeCommand, services::kMovingAverage.sql(dateLiteral(dateText)),
             {{QStringLiteral("HPID"), itemId}, {QStringLiteral("CKID"), warehouseId}});
    const double average = variantToNumber(firstValueOrNull(freeCommand));
    // Rounds the average to two places by formatting it as text and reading it back.
    return formatFloat(average, u"0.00").toDouble();
}

void fillList(QStringList &list, const QString &statement, ClientDataSet &freeCommand, const QVariantMap &params)
{
    // Cleared first, so if opening fails the list is left empty.
    list.clear();
    ClosedOnExit closed(freeCommand);
    openWith(freeCommand, statement, params);
    for (freeCommand.first(); !freeCommand.eof(); freeCommand.next()) {
        const QVariant value = freeCommand.value(0);
        // A NULL becomes an empty entry, so the list keeps one entry per row.
        list << (value.isNull() ? QString() : value.toString());
    }
}

void fillCodeList(QStringList &list, const QString &listName, ClientDataSet &freeCommand)
{
    fillList(list, services::kCodeListValues.sql(), freeCommand, {{QStringLiteral("ListName"), listName}});
}

bool fillDropDown(QStringList &items, const QString &controlName, ClientDataSet &freeCommand)
{
    const QString listName = codeListNameFor(controlName);
    // When no fill is needed, items stays as it is and false is returned.
    if (!dropDownNeedsFill(listName, int(items.size())))
        return false;
    fillCodeList(items, listName, freeCommand);
    return true;
}

ReferenceCheckQuery referenceCheckFor(const QString &kind)
{
    const QString wanted = kind.trimmed();
    for (const ReferenceCheck &check : kReferenceChecks) {
        // Matches the trimmed kind without regard to case, so "hp" finds the HP check.
        if (wanted.compare(QLatin1String(check.kind), Qt::CaseInsensitive) == 0)
            return {check.statement->sql(), QString::fromLatin1(check.parameter),
                    QString::fromUtf16(check.message)};
    }
    // An unknown kind gives an empty query.
    return {};
}

bool isReferenced(TData &data, const QString &kind, const QVariant &key)
{
    const ReferenceCheckQuery check = referenceCheckFor(kind);
    // An unknown kind is never reported as referenced, so its delete goes ahead.
    if (check.statement.isEmpty())
        return false;
    ScratchLease dataSet = data.borrowScratch();
    openWith(*dataSet, check.statement, {{check.parameter, key}});
    if (dataSet->isEmpty())
        return false;
    // Warns the user only when a referencing row exists, and returns true so the caller can stop
    // the delete.
    data.messages().warning(check.message, kReferenceCheckCaption);
    return true;
}

void appendSqlScript(TData &data, const QString &tableName, QStringList &lines)
{
    // A name that is not a plain table name cannot be opened: nothing to add.
    if (!isPlainTableName(tableName))
        return;
    ClientDataSet &tmp = data.Tmp();
    try {
        openWith(tmp, services::kTableRows.sql(tableName));
        tmp.fetchAll();
    } catch (const DataError &) {
        try {
            tmp.close();
        } catch (...) {}
        return;
    }
    ClosedOnExit closed(tmp);
    // An empty table adds no lines at all, not even the delete.
    if (tmp.isEmpty())
        return;

    QStringList columns;
    QVector<int> dataFields;
    for (int i = 0; i < tmp.fieldCount(); ++i) {
        // Only data fields become columns, and dataFields keeps their positions for reading the
        // rows.
        if (tmp.field(i).kind != FieldKind::Data)
            continue;
        columns << tmp.field(i).name;
        dataFields << i;
    }
    // The script starts by emptying the table, followed by one insert line per row.
    QStringList script{QStringLiteral("delete from ") + tableName};
    for (tmp.first(); !tmp.eof(); tmp.next()) {
        QStringList values;
        for (int i : dataFields) {
            const Field &field = tmp.field(i);
            QVariant value = tmp.value(i);
            // Memo values are not in the packets; blobs are not written at all.
            if (field.deferred && !field.isBlob())
                value = tmp.fetchBlob(field.name, tableName);
            values << scriptValue(value, field.type);
        }
        script << scriptInsertLine(tableName, columns, values);
    }
    // All lines are appended together at the end, so a failure part way through leaves the
    // caller's list unchanged.
    lines << script;
}

QString itemTypeKeyByName(TData &data, const QString &typeName)
{
    ScratchLease dataSet = data.borrowScratch();
    openWith(*dataSet, services::kItemTypeKeyByName.sql(), {{QStringLiteral("TypeName"), typeName}});
    const QVariant key = firstValueOrNull(*dataSet);
    // Returns an empty string when no type has that name or its key is NULL.
    return key.isNull() ? QString() : key.toString();
}

SortMark sortByTitleClick(ClientDataSet &dataSet, const QString &fieldName)
{
    // A sort over only the packets fetched so far would put rows still on the server in the
    // wrong places when they arrive later; the user asked for the whole list in order.
    if (dataSet.isActive())
        dataSet.fetchAll();
    // The first click on a grid sorts ascending by that field.
    if (dataSet.indexFieldNames().isEmpty()) {
        dataSet.setIndexFieldNames(fieldName);
        return SortMark::Ascending;
    }
    // While index field names are set, a click uses an index named "i" plus the field name (for
    // example "iBH"), created once and reused, and marks the column as descending.
    const QString indexName = QLatin1Char('i') + fieldName;
    if (!dataSet.hasIndex(indexName))
        dataSet.addIndex(indexName, fieldName, true);
    dataSet.setIndexName(indexName);
    return SortMark::Descending;
}

}  // namespace zq::client
