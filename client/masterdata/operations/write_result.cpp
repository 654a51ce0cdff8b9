/*
 * Turns the outcome of an atomic write into a WriteResult and a message for the user. A committed
 * write is silent. A refusal found in the caller's map gets that message. Any other refusal lists
 * the row errors of the step that refused. A failure or a lost reply is reported with the server's
 * error text.
 */
#include "client/masterdata/operations/write_result.h"

#include "client/data/messages.h"

#include <QStringList>

namespace zq::client {

WriteResult tellWriteOutcome(Messages &messages, const AtomicWrite::Outcome &outcome,
                             const QHash<QString, QString> &refusals)
{
    switch (outcome.status) {
    case AtomicWrite::Outcome::Status::Committed:
        return WriteResult::Done;
    case AtomicWrite::Outcome::Status::Refused: {
        if (const auto known = refusals.constFind(outcome.refusal); known != refusals.constEnd()) {
            messages.warning(*known);
            return WriteResult::Refused;
        }
        QStringList reasons;
        if (const zq::UnitStepResult *step = outcome.stepResult(outcome.step)) {
            for (const zq::RowError &error : step->apply.errors)
                reasons << error.message;
        }
        // If the refusing step has no row errors, the refusal text itself is shown, so the message
        // is never empty.
        if (reasons.isEmpty())
            reasons << outcome.refusal;
        messages.error(QStringLiteral("保存失败：%1").arg(reasons.join(QLatin1Char('\n'))));
        return WriteResult::Refused;
    }
    case AtomicWrite::Outcome::Status::Failed:
        messages.error(QStringLiteral("保存失败：%1").arg(outcome.error));
        return WriteResult::Failed;
    case AtomicWrite::Outcome::Status::Unknown:
        messages.error(
            QStringLiteral("与服务器的连接已断开，无法确认操作是否已完成，请刷新后核对！\n%1").arg(outcome.error));
        return WriteResult::Unknown;
    }
    return WriteResult::Failed;
}

}  // namespace zq::client
