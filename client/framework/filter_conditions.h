#pragma once
// The conditions of the universal filter ("万能过滤") and how a row is judged against them,
// without any widget: the filter window (king_filter.h) edits these, the dataset's filter
// predicate evaluates them.
//
// A condition is stored as one line "link;field;operator;value;" (link "0" 并且, "1" 或者,
// ignored on the first line). Conditions are read strictly from left to right, without
// precedence: "A or B and C" is ((A or B) and C).
//
// Comparisons depend on the field's type:
//   numbers (integers, floating point, decimal)  as numbers; the typed value may carry thousands
//                                                separators ("1,234"); a null field counts as 0
//   yes/no                                       the field's truth against the value read as yes/no
//                                                (anything not "True"/"False"/a number counts as
//                                                true); false orders before true
//   date-time                                    as points in time ("2005-03-07" is midnight)
//   everything else                              the trimmed display text, in one fixed collation
//                                                (Chinese by pinyin, Latin letters alphabetically,
//                                                case-sensitive) whatever the machine's locale
// A typed value that cannot be read for a number or date field makes the condition false for
// every row rather than stopping the whole filter.
// The text operators (始于 ... 不包含) look at the field's display text, case-sensitive.
#include "client/data/client_dataset.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

namespace zq::client {

enum class FilterOperator {
    Equal = 0,
    NotEqual = 1,
    Greater = 2,
    GreaterOrEqual = 3,
    Less = 4,
    LessOrEqual = 5,
    BeginsWith = 6,
    NotBeginsWith = 7,
    EndsWith = 8,
    NotEndsWith = 9,
    Contains = 10,
    NotContains = 11,
};

inline constexpr int kFilterOperatorCount = 12;

// "等于", "不等于", ... "不包含".
QString filterOperatorCaption(FilterOperator op);

// The operators a field of that type offers, in code order: comparisons for numbers, dates and
// times; equal and not equal for yes/no; none for pictures and other opaque values; all twelve
// for text and anything unknown. `fieldType` is a Field::type name ("Integer", "Text", ...).
QVector<FilterOperator> filterOperatorsForType(const QString &fieldType);

enum class FilterLink { And = 0, Or = 1 };

// "并且" / "或者".
QString filterLinkCaption(FilterLink link);

struct FilterCondition {
    FilterLink link = FilterLink::And;
    QString fieldName;
    FilterOperator op = FilterOperator::Equal;
    QString value;

    // "0;MC;10;张;". The value is written as typed (it may itself hold ";").
    QString toLine() const;
    // The inverse of toLine(); nothing for a line that is not a condition.
    static std::optional<FilterCondition> fromLine(const QString &line);

    bool operator==(const FilterCondition &) const = default;
};

QStringList filterLines(const QVector<FilterCondition> &conditions);
// Lines that are not conditions are left out.
QVector<FilterCondition> filterConditions(const QStringList &lines);

// What one condition looks at in a row: the field's type, its stored value and its display text.
struct FilterOperand {
    QString type;
    QVariant value;
    QString text;
};

bool conditionHolds(const FilterCondition &condition, const FilterOperand &operand);

// Left to right: the first condition's result, then each further condition joined to the result
// so far by its link, so "A or B and C" is ((A or B) and C). No conditions: true.
bool conditionsHold(const QVector<FilterCondition> &conditions,
                    const std::function<std::optional<FilterOperand>(const QString &fieldName)> &operandOf);

// The operand of a field of a dataset row: its type, value and display text as a grid shows it
// (the dataset's own display text handler, dates as yyyy-MM-dd, numbers in its display format).
FilterOperand filterOperandOf(const RecordView &row, int field);

// A predicate for ClientDataSet::setFilter over `dataSet`'s fields (resolved now; a condition
// naming a field the dataset does not have holds for no row).
RowPredicate filterPredicate(const ClientDataSet &dataSet, const QVector<FilterCondition> &conditions);

// The filter's memory for the whole run: for each dataset, the conditions last confirmed,
// one line per condition. Keyed by the owner component's name, "." and the dataset's name.
class FilterMemory {
public:
    static QString keyFor(const QString &ownerName, const QString &dataSetName);

    QStringList lines(const QString &key) const;
    QVector<FilterCondition> conditions(const QString &key) const;
    // An empty list removes the entry.
    void store(const QString &key, const QStringList &lines);
    bool contains(const QString &key) const;
    void clear();

    // The one the program's windows share unless they are given another (tests give their own).
    static FilterMemory &programWide();

private:
    QHash<QString, QStringList> m_entries;
};

}  // namespace zq::client
