#pragma once
// One business operation's writes, sent to the server as one request and written in one
// transaction: all of them or none. Guards come first and name what the operation's decision
// rests on (the table still in the state the board showed, the bill still open, the lines still
// summing to the total the cashier was shown); when one does not hold, nothing is written and
// the outcome names that guard, so the operation can tell the user and read again.
//
//   AtomicWrite write;
//   write.expect(kBillTotal, {{"no", bill}}, {{total}}, QStringLiteral("total"));
//   write.exec(kSettleHeader, params, 1, QStringLiteral("settled"));
//   write.apply(data.CY_KD());                   // the dataset's change log
//   const AtomicWrite::Outcome outcome = write.run(data);
//   if (outcome.refused(QStringLiteral("settled"))) ...
//
// Each write carries an id made here: when the connection is lost, the data module connects
// again and sends it once more, and the server answers a repeat with what it did the first time
// (common/client_connection.h). The outcome is Unknown only when that failed too.
#include "client/data/client_dataset.h"
#include "common/packets.h"

#include <QString>
#include <QVariantMap>
#include <QVector>

namespace zq::client {

class TData;

class AtomicWrite {
public:
    AtomicWrite();

    // A select whose rows (in order) must equal `rows`.
    AtomicWrite &expect(const QString &statement, const QVariantMap &params, QVector<zq::Row> rows,
                        const QString &refusal);
    // A statement that must affect exactly `affects` rows (-1: any number, no guard).
    AtomicWrite &exec(const QString &statement, const QVariantMap &params, qint64 affects = -1,
                      const QString &refusal = {});
    // The change log of `dataSet`; every row must go through. Nothing when the log is empty.
    AtomicWrite &apply(ClientDataSet &dataSet, const QString &refusal = {});

    bool isEmpty() const { return m_unit.steps.isEmpty(); }
    const QString &writeId() const { return m_unit.wid; }

    struct Outcome {
        enum class Status {
            Committed,  // every step written
            Refused,    // a guard did not hold: nothing written
            Failed,     // the server could not run it (a statement failed): nothing written
            Unknown,    // the connection was lost and could not be made again: written or not
        };
        Status status = Status::Failed;
        QString refusal;  // Refused: the refusal text of the guard
        int step = -1;    // Refused: its index
        zq::UnitResult result;
        QString error;  // Failed and Unknown: why
        bool committed() const { return status == Status::Committed; }
        bool refused(const QString &which) const { return status == Status::Refused && refusal == which; }
        // What the refused (or, committed, any) step found or did.
        const zq::UnitStepResult *stepResult(int index) const;
    };

    // Sends the unit (once; a second run sends nothing and answers Failed). After a commit the
    // datasets given to apply() take what the server wrote, as after their own applyUpdates;
    // otherwise they keep their change logs.
    Outcome run(TData &data);

private:
    zq::WriteUnit m_unit;
    struct Applied {
        int step;
        ClientDataSet *dataSet;
        ClientDataSet::PendingChanges pending;
    };
    QVector<Applied> m_applied;
    bool m_sent = false;
};

}  // namespace zq::client
