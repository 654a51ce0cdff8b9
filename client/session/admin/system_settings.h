#pragma once
// The company settings' rules the settings window applies: the page margins as a comma list of
// numbers, the audit operations generated for a number of audit levels, and the save, in which
// the settings row and the rebuilt audit operations go to the server together as one request and
// one transaction (AtomicWrite), refused as a whole while the stock ledger holds a row.
//
//   const SettingsSave::Result saved = SettingsSave::save(data, data.CompanyInfo(), levelsChanged ? n : nullopt);
//   if (saved.status == SettingsSave::Result::Status::LedgerNotEmpty) ... "重新设置多层审核时 ..."
#include "client/session/core/rights_rules.h"

#include <QString>
#include <QVector>
#include <optional>

namespace zq::client {

class ClientDataSet;
class TData;

// The margins in the stored form: top, bottom, left, right, header, footer joined by "," as plain
// numbers ("2,2,1,1,0.5,0.5"). Read back by pageSetupFrom (rights_rules.h).
QString marginsText(const TExcelPageSetup &margins);

// The operation of one audit level above the first, as the settings window writes it into
// Sys_FuncItem (kind "Bill").
struct AuditOperation {
    QString indexNo;   // "04" followed by the level - 1: "041" for level 2
    QString itemNo;    // "Auditing" followed by the level: "Auditing2"
    QString itemName;  // the level in Chinese numerals and "审": "二审", ... "九审", "十审"
    bool operator==(const AuditOperation &) const = default;
};
// The operations for `levelCount` audit levels (1 to 10): one for each level from 2 on, none
// for a single level.
QVector<AuditOperation> auditOperations(int levelCount);
// The Chinese numeral of 1 to 10 ("一" ... "十"); "" otherwise.
QString chineseNumeral(int value);

// The most audit levels the settings offer.
inline constexpr int kMaxAuditLevels = 10;

class SettingsSave {
public:
    struct Result {
        enum class Status {
            Saved,           // the row (and, with a new level count, the audit operations) written
            LedgerNotEmpty,  // a new level count while the stock ledger holds rows: nothing written
            Failed,          // the server refused the row or could not run the write; nothing written
            Unknown,         // the connection was lost and came back too late to tell
        };
        Status status = Status::Failed;
        QString error;
    };

    // Sends the change log of `companyInfo` (the settings row, posted) and, when `newLevelCount`
    // is given, the audit operations rebuilt for it, guarded by an empty stock ledger. After a
    // commit the dataset holds what the server wrote; otherwise it keeps its changes.
    static Result save(TData &data, ClientDataSet &companyInfo, std::optional<int> newLevelCount);
};

}  // namespace zq::client
