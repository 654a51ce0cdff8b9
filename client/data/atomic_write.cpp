#include "client/data/atomic_write.h"

#include "client/data/data_module.h"
#include "common/client_connection.h"

namespace zq::client {

AtomicWrite::AtomicWrite() { m_unit.wid = zq::ClientConnection::newWriteId(); }

AtomicWrite &AtomicWrite::expect(const QString &statement, const QVariantMap &params, QVector<zq::Row> rows,
                                 const QString &refusal)
{
    zq::UnitStep step;
    step.kind = zq::UnitStep::Kind::Expect;
    step.statement = statement;
    step.params = params;
    step.rows = std::move(rows);
    step.refusal = refusal;
    m_unit.steps.append(std::move(step));
    return *this;
}

AtomicWrite &AtomicWrite::exec(const QString &statement, const QVariantMap &params, qint64 affects,
                               const QString &refusal)
{
    zq::UnitStep step;
    step.kind = zq::UnitStep::Kind::Exec;
    step.statement = statement;
    step.params = params;
    step.affects = affects;
    step.refusal = refusal;
    m_unit.steps.append(std::move(step));
    return *this;
}

AtomicWrite &AtomicWrite::apply(ClientDataSet &dataSet, const QString &refusal)
{
    ClientDataSet::PendingChanges pending = dataSet.pendingChanges();
    if (pending.isEmpty())
        return *this;
    zq::UnitStep step;
    step.kind = zq::UnitStep::Kind::Apply;
    step.provider = dataSet.providerName();
    step.delta = pending.delta;
    step.refusal = refusal;
    m_applied.append({int(m_unit.steps.size()), &dataSet, std::move(pending)});
    m_unit.steps.append(std::move(step));
    return *this;
}

const zq::UnitStepResult *AtomicWrite::Outcome::stepResult(int index) const
{
    if (index < 0 || index >= result.steps.size())
        return nullptr;
    return &result.steps[index];
}

AtomicWrite::Outcome AtomicWrite::run(TData &data)
{
    Outcome outcome;
    if (m_sent) {
        outcome.error = QStringLiteral("a write unit is sent once");
        return outcome;
    }
    m_sent = true;
    if (m_unit.steps.isEmpty()) {
        outcome.status = Outcome::Status::Committed;
        return outcome;
    }
    const zq::UnitReply reply = data.cn().unit(m_unit);
    if (!reply.ok) {
        outcome.status = reply.lost ? Outcome::Status::Unknown : Outcome::Status::Failed;
        outcome.error = reply.error;
        return outcome;
    }
    outcome.result = reply.result;
    if (!reply.result.committed) {
        outcome.status = Outcome::Status::Refused;
        outcome.refusal = reply.result.refusal;
        outcome.step = reply.result.refusedStep;
        return outcome;
    }
    outcome.status = Outcome::Status::Committed;
    for (const Applied &applied : std::as_const(m_applied)) {
        const zq::UnitStepResult *written = outcome.stepResult(applied.step);
        applied.dataSet->takeApplyResult(applied.pending, written ? written->apply : zq::ApplyResult{});
    }
    return outcome;
}

}  // namespace zq::client
