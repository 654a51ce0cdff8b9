/*
 * Pure checks over the table and column accesses the engine reports for a statement, plus one
 * check over change packets, with which a session decides what a request may touch. Table and
 * column names are compared without regard to letter case throughout. groupIds pulls numeric IDs
 * out of a group text.
 */
#include "server/module/access_rules.h"

#include "common/values.h"

#include <QRegularExpression>

namespace zq::module::rules {

namespace {

bool sameName(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

}  // namespace

bool readsOnly(const zq::db::StatementAccess &access)
{
    // An access report that could not be produced is refused. A read-only statement with no table
    // accesses passes.
    if (!access.ok || !access.readOnly)
        return false;
    for (const auto &item : access.accesses) {
        if (item.kind != zq::db::TableAccess::Read)
            return false;
    }
    return true;
}

bool readsOnlyUserList(const zq::db::StatementAccess &access)
{
    if (!readsOnly(access))
        return false;
    for (const auto &item : access.accesses) {
        if (!sameName(item.table, "AppUser"))
            return false;
        // An empty column is a read of no value at all (count(*)).
        if (!(item.column.isEmpty() || sameName(item.column, "ID") || sameName(item.column, "uCode")
              || sameName(item.column, "uName")))
            return false;
    }
    return true;
}

bool writesOnlyAccountName(const zq::db::StatementAccess &access)
{
    if (!access.ok)
        return false;
    // Reads of any table pass, and so does a statement with no accesses at all. Any insert,
    // delete, or update of another column gives false.
    for (const auto &item : access.accesses) {
        if (item.kind == zq::db::TableAccess::Read)
            continue;
        if (item.kind != zq::db::TableAccess::Update || !sameName(item.table, "Act_ZQSys")
            || !sameName(item.column, "AccountName"))
            return false;
    }
    return true;
}

bool isAccountNameRename(const ChangePacket &delta, const zq::sql::Translation &source, QString *why)
{
    auto refuse = [&](const QString &message) {
        if (why)
            *why = message;
        return false;
    };
    // Only a SELECT whose first table is Act_ZQSys can be the source of a rename.
    if (source.kind != zq::sql::StatementKind::Select || !sameName(source.firstTable, "Act_ZQSys"))
        return refuse(QStringLiteral("the rows do not come from Act_ZQSys"));
    int nameField = -1;
    for (int i = 0; i < delta.fields.size(); ++i) {
        if (sameName(delta.fields.at(i).name, "AccountName")) {
            nameField = i;
            break;
        }
    }
    if (nameField < 0)
        return refuse(QStringLiteral("no field AccountName"));
    // The field must be the table's own column, not another one under that name.
    bool sourceIsColumn = false;
    // The first result column named AccountName decides. An alias such as "Other AS AccountName"
    // has a different base column, so it is refused.
    for (const auto &column : source.columns) {
        if (sameName(column.name, "AccountName")) {
            sourceIsColumn = sameName(column.baseTable, "Act_ZQSys") && sameName(column.baseColumn, "AccountName");
            break;
        }
    }
    if (!sourceIsColumn)
        return refuse(QStringLiteral("AccountName is not the column of Act_ZQSys"));
    const int fieldCount = int(delta.fields.size());
    // A packet with no rows passes. Any inserted or deleted row refuses the whole packet.
    for (const auto &row : delta.rows) {
        if (row.kind != ChangeKind::Modify)
            return refuse(QStringLiteral("only changes of AccountName"));
        if (row.original.size() != fieldCount || row.current.size() != fieldCount)
            return refuse(QStringLiteral("a row does not match its fields"));
        for (int i = 0; i < fieldCount; ++i) {
            if (i == nameField)
                continue;
            // A field counts as assigned only where the flag is present. An assignment refuses the
            // row even when it keeps the same value, while AccountName itself may change or stay
            // the same.
            if ((i < row.assigned.size() && row.assigned.at(i))
                || !zq::sameValue(row.original.at(i), row.current.at(i)))
                return refuse(QStringLiteral("only changes of AccountName"));
        }
    }
    return true;
}

// Each run of digits gives one ID, so "(1,3)" gives [1, 3], and text without digits gives an empty
// list. A run too long for qint64 fails conversion and is skipped.
QList<qint64> groupIds(const QString &gID)
{
    QList<qint64> ids;
    static const QRegularExpression number(QStringLiteral("\\d+"));
    auto it = number.globalMatch(gID);
    while (it.hasNext()) {
        bool ok = false;
        const qint64 id = it.next().captured().toLongLong(&ok);
        if (ok)
            ids.append(id);
    }
    return ids;
}

}  // namespace zq::module::rules
