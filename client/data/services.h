#pragma once
// The shared data services: how windows read and write the database without each building its
// own plumbing. They all work through a data module's connection and datasets; none keeps state
// of its own (the scratch pool belongs to the module).
//
// Failures: when the server refuses or cannot be reached (RequestError), reloadDataSet and
// executeStatement raise nothing and show nothing; they only answer false, and the answer must
// be read. A connection lost and not made again (ConnectionLost) is not a refusal: it goes up to
// the caller, so that no window tells "not found" for a server it could not ask. A misuse (UsageError: a closed dataset edited, a field that does not exist) is never
// turned into false: it reaches the caller like every other service's errors do.
//
// Outside values travel as bound parameters (":name" in the statement, `params` by name).
#include "client/data/bill_number.h"
#include "client/data/code_lists.h"
#include "client/data/conversions.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace zq::client {

class ClientDataSet;
class TData;

// Closes the dataset, gives it the statement and opens it (or, with open false, executes the
// statement through it). False when the server refused it or could not be asked, the dataset
// then closed; nothing is shown.
[[nodiscard]] bool reloadDataSet(ClientDataSet &dataSet, const QString &statement, bool open = true,
                                 const QVariantMap &params = {});

// Runs one statement that returns no rows on a scratch dataset. False when the server refused
// it or could not be asked; nothing is shown, so the caller tells the user or says why not.
[[nodiscard]] bool executeStatement(TData &data, const QString &statement, const QVariantMap &params = {});

// The first column of the statement's first row. Without a row: "" when that column is text,
// 0 when it is a number or yes/no, null otherwise.
QVariant lookupValue(TData &data, const QString &statement, const QVariantMap &params = {});

// The next key of a table: the highest stored key plus one (1 for an empty table). The key is
// ItemType for "pub_ItemType" (exactly so written), ID for every other table. The table name must
// be a plain name (letters, digits, "_"); anything else raises DataError.
qint64 nextKey(TData &data, const QString &tableName);

// Copies the statement's first row into the target's current row, the n-th column into the
// n-th of `fieldNames` (names separated by ";"), putting the target into editing unless it is
// editing or inserting already. Without a row: with `clearIfNone` the named fields are set to 0
// (numbers) or "" (text) the same way; returns false. True when a row was copied.
bool fillFields(TData &data, const QString &statement, ClientDataSet &target, const QString &fieldNames,
                bool clearIfNone, const QVariantMap &params = {});

// Quantity of an item in a warehouse up to and including a day ("yyyy-MM-dd"): the sum of
// Flag × SL over its stock ledger rows. A date text that is not a date raises DataError.
double stockOnHand(qint64 itemId, const QString &dateText, qint64 warehouseId, ClientDataSet &freeCommand);

// The moving weighted average cost of an item in a warehouse up to a day, rounded to two
// decimals; only for the cost method "YDJQPJ", any other method gives 0, as does an item
// without receipts.
inline constexpr const char16_t *kMovingAverageMethod = u"YDJQPJ";
double movingAveragePrice(const QString &methodCode, qint64 itemId, const QString &dateText, ClientDataSet &freeCommand,
                          qint64 warehouseId);

// The list cleared, then the first column of every row of the statement as text, in order.
void fillList(QStringList &list, const QString &statement, ClientDataSet &freeCommand, const QVariantMap &params = {});

// The values of a code list ("计量单位"): Pub_Project's names under the row carrying the list's
// name, in the order the database returns them. A name no row carries gives no values.
void fillCodeList(QStringList &list, const QString &listName, ClientDataSet &freeCommand);

// A drop-down whose control name is in the code-list catalogue: refilled from its list when it
// holds fewer than two entries or shows units of measure; otherwise left alone. Returns whether
// it was refilled.
bool fillDropDown(QStringList &items, const QString &controlName, ClientDataSet &freeCommand);

// Before a delete: whether a row refers to the key. The kinds (case ignored): "HP" (purchase
// receipt, sales issue and stock count lines, and the front desk's bill lines), "HPLB",
// "ITEMTYPE", "CUST", "PUR", "CK", "DEPT" (keys are IDs) and "YHZ" (the key is a group name).
// When referenced, the kind's message is shown (caption "资料删除失败", warning icon) and the
// answer is true: the delete must not go on. Any other kind finds nothing.
[[nodiscard]] bool isReferenced(TData &data, const QString &kind, const QVariant &key);

// The caption of the reference check's box.
inline const QString kReferenceCheckCaption = QStringLiteral("资料删除失败");
// A kind's check as a statement that returns rows exactly when something refers to the key (bound
// by the name `parameter`), and the message it shows: for a delete that must carry the check as a
// guard of its own write (AtomicWrite::expect with no rows). Empty for a kind that is not known.
struct ReferenceCheckQuery {
    QString statement;
    QString parameter;
    QString message;
};
ReferenceCheckQuery referenceCheckFor(const QString &kind);

// The table's rows as statements that recreate them: "delete from T" when there are rows, then
// one insert per row (see sql_script.h). Appended to `lines`; when the table cannot be read
// nothing is added (so also for a name that is not a plain table name).
void appendSqlScript(TData &data, const QString &tableName, QStringList &lines);

// The ItemType of the item type with that name, as text; "" when there is none.
QString itemTypeKeyByName(TData &data, const QString &typeName);

// Sorting a grid's dataset by a click on a column title: ascending by that column's field when
// the dataset is not sorted by field names (first click, or after a descending sort), descending
// (through the index "i" + field, made on first use) when it is sorted ascending. The answer is
// the mark the column title shows.
enum class SortMark { None, Ascending, Descending };
SortMark sortByTitleClick(ClientDataSet &dataSet, const QString &fieldName);

}  // namespace zq::client
