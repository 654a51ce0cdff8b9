/*
 * Formats the page margins, builds the audit operations for a level count, and saves the company
 * settings through one AtomicWrite. When a new level count is given, a ledger check, the deletion
 * of the old audit operations and the new inserts are queued before the settings row's changes.
 * The write's outcome is then mapped onto a Result.
 */
#include "client/session/admin/system_settings.h"

#include "client/data/atomic_write.h"
#include "client/data/client_dataset.h"
#include "client/session/admin/statements.h"

namespace zq::client {

namespace {

// Tags the ledger expectation, so a refusal by it can be told apart from other refusals.
const QString kLedger = QStringLiteral("ledger");

// Up to 15 significant digits, without trailing zeros: 0.5 gives "0.5" and 2 gives "2".
QString number(double value) { return QString::number(value, 'g', 15); }

}  // namespace

QString marginsText(const TExcelPageSetup &m)
{
    return QStringList{number(m.Top),   number(m.Bottom), number(m.Left),
                       number(m.Right), number(m.Header), number(m.Footer)}
        .join(QLatin1Char(','));
}

QString chineseNumeral(int value)
{
    static const char16_t kNumerals[] = u"一二三四五六七八九十";
    // Values outside 1 to 10 give an empty string.
    if (value < 1 || value > 10)
        return {};
    return QString(QChar(kNumerals[value - 1]));
}

QVector<AuditOperation> auditOperations(int levelCount)
{
    QVector<AuditOperation> operations;
    // Level 1 has no operation, and k runs from 1 to the smaller of levelCount and 10, minus 1.
    // Example: 3 levels give "041"/"Auditing2"/"二审" and "042"/"Auditing3"/"三审". Larger counts stop
    // at nine operations.
    for (int k = 1; k < levelCount && k < kMaxAuditLevels; ++k) {
        const int level = k + 1;
        operations.append({QStringLiteral("04%1").arg(k), QStringLiteral("Auditing%1").arg(level),
                           chineseNumeral(level) + QStringLiteral("审")});
    }
    return operations;
}

SettingsSave::Result SettingsSave::save(TData &data, ClientDataSet &companyInfo, std::optional<int> newLevelCount)
{
    AtomicWrite write;
    if (newLevelCount) {
        // Queued first and tagged kLedger: the ledger count must come back as one row holding 0,
        // or the whole write is refused.
        write.expect(admin::kLedgerRows.sql(), {}, QVector<zq::Row>{zq::Row{QVariant(0)}}, kLedger);
        // The old audit operations go before the new ones are inserted, so the rebuild replaces
        // them.
        write.exec(admin::kDropAuditLevels.sql(), {});
        for (const AuditOperation &operation : auditOperations(*newLevelCount)) {
            write.exec(admin::kAddAuditLevel.sql(),
                       {{QStringLiteral("ObjectType"), QStringLiteral("Bill")},
                        {QStringLiteral("IndexNo"), operation.indexNo},
                        {QStringLiteral("FuncItemNo"), operation.itemNo},
                        {QStringLiteral("FuncItemName"), operation.itemName}},
                       1);
        }
    }
    write.apply(companyInfo);
    const AtomicWrite::Outcome outcome = write.run(data);
    Result result;
    switch (outcome.status) {
    case AtomicWrite::Outcome::Status::Committed:
        result.status = Result::Status::Saved;
        break;
    case AtomicWrite::Outcome::Status::Refused:
        // A refusal carrying the ledger tag means the ledger held rows; any other refusal is a
        // failure.
        result.status = outcome.refusal == kLedger ? Result::Status::LedgerNotEmpty : Result::Status::Failed;
        result.error = outcome.refusal;
        // A refused row names itself in the apply's errors.
        if (const zq::UnitStepResult *step = outcome.stepResult(outcome.step);
            step && !step->apply.errors.isEmpty() && result.status == Result::Status::Failed)
            result.error = step->apply.errors.first().message;
        break;
    case AtomicWrite::Outcome::Status::Failed:
        result.status = Result::Status::Failed;
        result.error = outcome.error;
        break;
    case AtomicWrite::Outcome::Status::Unknown:
        result.status = Result::Status::Unknown;
        result.error = outcome.error;
        break;
    }
    return result;
}

}  // namespace zq::client
