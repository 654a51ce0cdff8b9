#pragma once
// How a master-data write ended, and how its outcome is told to the user: a refused guard by the
// message the caller gives for it, a write the server could not run by its reason, a write whose
// reply was lost by saying that it may or may not have happened.
#include "client/data/atomic_write.h"

#include <QHash>
#include <QString>

namespace zq::client {

class Messages;

enum class WriteResult {
    Done,     // written (or nothing to write)
    Refused,  // a guard did not hold: nothing written, the user was told why
    Failed,   // the server could not write it: nothing written, the user was told the reason
    Unknown,  // the reply was lost: written or not, the user was told to check
};

// Tells the user how the write ended, unless it was committed. `refusals` maps a guard's refusal
// to its message; a refusal not in the map (a row the apply could not write) is told by the
// server's messages for the rows.
WriteResult tellWriteOutcome(Messages &messages, const AtomicWrite::Outcome &outcome,
                             const QHash<QString, QString> &refusals);

}  // namespace zq::client
