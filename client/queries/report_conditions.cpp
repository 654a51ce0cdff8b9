/*
 * Turns a report window's filter values into the text and the named parameters that are appended
 * after a statement's "where 1=1", and picks the statement for a drop-down box by the box's name.
 * reportCondition uses filterApplies to test each optional filter. It reads the member hint
 * through memberKeys and writes the keys again as numbers, binds the dish and the type by name,
 * and ends with the date bounds written by dateLiteral.
 */
#include "client/queries/report_conditions.h"

#include "client/data/client_dataset.h"
#include "client/data/formats.h"
#include "client/queries/statements.h"

#include <QStringList>

namespace zq::client {

QString allEntriesText() { return QStringLiteral("所有"); }

bool filterApplies(const QString &text) { return !text.isEmpty() && text != allEntriesText(); }

// Strips one enclosing pair of parentheses only when both ends are present, then splits on commas.
// Each trimmed part must be plain digits: "(1, 2)" gives {1,2}, while "(1,,2)", "()", an empty
// hint, "-1" or "(1,2" (its "(" is kept) give nothing.
std::optional<QVector<qint64>> memberKeys(const QString &hint)
{
    QString list = hint.trimmed();
    if (list.startsWith(QLatin1Char('(')) && list.endsWith(QLatin1Char(')')))
        list = list.mid(1, list.size() - 2);
    QVector<qint64> keys;
    for (const QString &part : list.split(QLatin1Char(','))) {
        const QString digits = part.trimmed();
        if (digits.isEmpty())
            return std::nullopt;
        for (const QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        // Digits alone can still be outside qint64; with twenty nines, toLongLong reports failure
        // and the hint is refused.
        bool ok = false;
        const qint64 key = digits.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        keys.append(key);
    }
    return keys;
}

QString dateLiteral(const QDate &date) { return QLatin1Char('#') + dateText(date) + QLatin1Char('#'); }

ReportCondition reportCondition(const ReportFilters &filters, bool datesWanted, const TypeKeyLookup &typeKey)
{
    ReportCondition condition;
    // The keys go into the text through QString::number, so only digits and commas reach the
    // statement. A member choice whose hint fails to parse throws instead of dropping the filter.
    if (filters.members && filterApplies(filters.members->names)) {
        const std::optional<QVector<qint64>> keys = memberKeys(filters.members->keys);
        if (!keys)
            throw DataError(QStringLiteral("会员选择无效，请重新选择！"));
        QStringList numbers;
        for (const qint64 key : *keys)
            numbers << QString::number(key);
        condition.text += QStringLiteral(" and M.VIPName in (select V.VIPName from VIP V where V.Id in (%1))")
                              .arg(numbers.join(QLatin1Char(',')));
    }
    if (filters.dish && filterApplies(*filters.dish)) {
        condition.text += QStringLiteral(" and H.PM=:PM");
        condition.params.insert(QStringLiteral("PM"), *filters.dish);
    }
    if (filters.dishType && filterApplies(*filters.dishType)) {
        condition.text += QStringLiteral(" and (L.ItemType=:ItemType or L.ParentCode=:ItemType)");
        // With no lookup, or a name the lookup does not know, a null QVariant is bound. The text
        // uses :ItemType twice but inserts it once in the map.
        const std::optional<qint64> key = typeKey ? typeKey(*filters.dishType) : std::nullopt;
        condition.params.insert(QStringLiteral("ItemType"), key ? QVariant(*key) : QVariant());
    }
    // Only the lower bound depends on datesWanted. The upper bound is appended on every call.
    if (datesWanted)
        condition.text += QStringLiteral(" and M.RQ >=") + dateLiteral(filters.from) + QLatin1Char(' ');
    condition.text += QStringLiteral(" and M.RQ <=") + dateLiteral(filters.to) + QLatin1Char(' ');
    return condition;
}

QString dropDownStatement(const QString &boxName)
{
    // Case is ignored, so "combitem" also gets the dish names.
    if (boxName.compare(QLatin1String("CombItem"), Qt::CaseInsensitive) == 0)
        return queries::kDishNames.sql();
    if (boxName.compare(QLatin1String("CombItemType"), Qt::CaseInsensitive) == 0)
        return queries::kTypeNames.sql();
    return {};
}

}  // namespace zq::client
