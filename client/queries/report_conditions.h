#pragma once
// The condition a query window adds to its statement from its filters, without any widget: the
// report form reads its filter controls into ReportFilters and hands them here.
//
//   ReportFilters filters;
//   filters.from = QDate(2005, 2, 1);
//   filters.to = QDate(2005, 3, 31);
//   filters.members = {QStringLiteral("张三,李四"), QStringLiteral("(1,2)")};
//   const ReportCondition condition = reportCondition(filters, true, typeKeyLookup);
//   dataSet.setCommandText(queries::kSettledBills.sql(condition.text));
//   for (auto it = condition.params.begin(); ...) dataSet.setParam(it.key(), it.value());
//
// Each filter counts only when its text is neither empty nor "所有":
//   members    " and M.VIPName in (select V.VIPName from VIP V where V.Id in (1,2))": the keys come
//              from the member picker as "(1,2)"; they are read as whole numbers and written
//              again, never copied as text, and anything else in their place is refused
//   dish       " and H.PM=:PM", the name bound
//   dish type  " and (L.ItemType=:ItemType or L.ParentCode=:ItemType)", the type's key looked up
//              by its name and bound (a name no type carries binds null: no line matches)
// and then, when dates are wanted, " and M.RQ >=#yyyy-mm-dd# ", and always
// " and M.RQ <=#yyyy-mm-dd# ".
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <optional>

namespace zq::client {

// The word a filter shows when it does not narrow anything.
QString allEntriesText();  // "所有"

struct MemberChoiceText {
    QString names;  // what the box shows: "张三,李四", "所有" or empty
    QString keys;   // the box's hint: "(1,2)"
};

struct ReportFilters {
    QDate from;
    QDate to;
    std::optional<MemberChoiceText> members;  // only windows with the member box
    std::optional<QString> dish;              // "CombItem"
    std::optional<QString> dishType;          // "CombItemType"
};

struct ReportCondition {
    QString text;        // appended to the statement's "where 1=1"
    QVariantMap params;  // bound by name
};

// The type key of a type name; nothing when no type has that name.
using TypeKeyLookup = std::function<std::optional<qint64>(const QString &typeName)>;

// Whether a filter's text narrows the query (neither empty nor "所有").
bool filterApplies(const QString &text);

// The member keys of a picker's hint, "(1,2)" or "1,2", as numbers; nothing when the text holds
// anything but whole numbers separated by commas (blanks allowed).
std::optional<QVector<qint64>> memberKeys(const QString &hint);

// Throws a DataError ("会员选择无效，请重新选择！") when a member choice applies and its keys are
// not numbers; `typeKey` is asked only when a dish type applies.
ReportCondition reportCondition(const ReportFilters &filters, bool datesWanted, const TypeKeyLookup &typeKey);

// The statement that fills a report's drop-down list, by the box's name (case ignored): the dish
// names for "CombItem", the type names for "CombItemType"; empty for any other name.
QString dropDownStatement(const QString &boxName);

// The date as the statements write it: "yyyy-MM-dd" between "#".
QString dateLiteral(const QDate &date);

}  // namespace zq::client
