/*
 * Gives tests a Handler whose methods each append an "op:detail" string to a shared Probe, store
 * their last arguments there under the Probe's mutex, and build their answer from those arguments
 * alone. fakeFactory makes one FakeHandler per accepted module name, and each handler bumps the
 * Probe's created and destroyed counters, so created minus destroyed is the number alive. Each
 * handler keeps a reference to the Probe, which must therefore outlive them all. The "Block"
 * method parks a handler on the Probe's condition variable until openGate, and waitBlocked lets
 * the test wait until enough handlers are parked.
 */
#pragma once
// A handler that stands in for a session: it records what reached it and answers from its
// arguments, so that a test can tell what the wire carried in each direction.
#include "server/net/handler.h"

#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

// Lets gtest print a QString in failure messages as readable text instead of raw bytes, wherever a
// QString is compared with EXPECT_EQ.
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }

namespace zq::net::test {

// What every handler of one factory shares with the test.
struct Probe {
    // Atomic because handlers may be made and destroyed on threads other than the test's, and
    // these counters are touched without the mutex.
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};

    // Guards calls, every last* field, gateOpen and blocked. changed is notified whenever gateOpen
    // or blocked changes.
    std::mutex mutex;
    std::condition_variable changed;
    QStringList calls;  // "op:detail" in the order they arrived
    QString lastModule;
    zq::db::Parameters lastParams;
    QString lastStatement;
    int lastRows = 0;
    ChangePacket lastDelta;
    int lastMaxErrors = 0;
    qint64 lastOffset = 0;
    qint64 lastLength = 0;
    QVariantMap lastKeys;
    QVariantList lastArgs;

    // "Block" waits here until the test opens the gate.
    bool gateOpen = false;
    // Counts calls that have entered Block so far and is never decremented, so after a release it
    // still counts released calls.
    int blocked = 0;

    // Appending under the lock keeps one arrival order when several handlers record at once.
    void record(const QString &call)
    {
        std::lock_guard lock(mutex);
        calls.append(call);
    }
    // Once open the gate stays open, so any later Block call returns at once.
    void openGate()
    {
        std::lock_guard lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
    // The predicate is checked before waiting, so a count already reached returns true at once.
    // The result is false only when 30 seconds pass first.
    bool waitBlocked(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return blocked >= count; });
    }
};

class FakeHandler final : public Handler {
public:
    // Counts the handler as created; the destructor below counts it as destroyed.
    FakeHandler(Probe &probe, QString module) : probe_(probe), module_(std::move(module)) { ++probe_.created; }
    ~FakeHandler() override { ++probe_.destroyed; }

    zq::module::CallOutcome call(const QString &method, const QVariantList &args) override
    {
        probe_.record(QStringLiteral("call:") + method);
        {
            std::lock_guard lock(probe_.mutex);
            probe_.lastArgs = args;
        }
        zq::module::CallOutcome outcome;
        // Only Echo matches in any letter case. Every other name must match exactly, so "module"
        // falls through to the unknown-method branch.
        if (method.compare(QLatin1String("Echo"), Qt::CaseInsensitive) == 0) {
            outcome.value = args;
        } else if (method == QLatin1String("Module")) {
            outcome.value = module_;
        } else if (method == QLatin1String("Nothing")) {
            // A method without a Value.
        } else if (method == QLatin1String("Login")) {
            QVariantMap map;
            map.insert(QStringLiteral("result"), QStringLiteral("ok"));
            map.insert(QStringLiteral("ID"), 1);
            map.insert(QStringLiteral("uName"), QStringLiteral("系统管理员"));
            outcome.value = map;
        } else if (method == QLatin1String("Fail")) {
            outcome.ok = false;
            outcome.error = QStringLiteral("方法失败");
        } else if (method == QLatin1String("Throw")) {
            // Nothing catches this here: the exception leaves call() and reaches whatever invoked
            // the handler.
            throw std::runtime_error("thrown inside the session");
        } else if (method == QLatin1String("Block")) {
            // The wait releases the mutex, so record and openGate can run while this call is
            // parked. The notify comes before the wait so that waitBlocked sees the new count.
            std::unique_lock lock(probe_.mutex);
            ++probe_.blocked;
            probe_.changed.notify_all();
            probe_.changed.wait(lock, [&] { return probe_.gateOpen; });
            outcome.value = QStringLiteral("released");
        } else {
            outcome.ok = false;
            outcome.error = QStringLiteral("unknown method %1").arg(method);
        }
        return outcome;
    }

    zq::providers::FetchOutcome fetch(const QString &provider, const QString &statement,
                                      const zq::db::Parameters &params, int rowCount) override
    {
        probe_.record(QStringLiteral("fetch:") + provider);
        {
            std::lock_guard lock(probe_.mutex);
            probe_.lastParams = params;
            probe_.lastStatement = statement;
            probe_.lastRows = rowCount;
        }
        zq::providers::FetchOutcome outcome;
        // The arguments are recorded before this refusal, so a test can still read what a failed
        // fetch asked for.
        if (provider == QLatin1String("pMissing")) {
            outcome.ok = false;
            outcome.error = QStringLiteral("no provider pMissing");
            return outcome;
        }
        // One row naming what was asked; a finite result of `rowCount` rows otherwise.
        FieldDescription f;
        f.name = QStringLiteral("N");
        f.type = QStringLiteral("Integer");
        outcome.packet.fields.append(f);
        // A negative rowCount gives 3 rows, endOfData set and cursor 0. Otherwise rowCount rows
        // stay open on cursor 5. For example, 2 gives rows 0 and 1 with cursor 5, and -1 gives
        // rows 0, 1 and 2 at the end of the data.
        const int rows = rowCount < 0 ? 3 : rowCount;
        for (int i = 0; i < rows; ++i)
            outcome.packet.rows.append(Row{qint64(i)});
        outcome.packet.endOfData = rowCount < 0;
        outcome.packet.cursor = rowCount < 0 ? 0 : 5;
        return outcome;
    }

    zq::providers::FetchOutcome fetchMore(qint64 cursor, int rowCount) override
    {
        probe_.record(QStringLiteral("fetchMore:%1:%2").arg(cursor).arg(rowCount));
        zq::providers::FetchOutcome outcome;
        // Only cursor 5, the one fetch hands out, is known. fetchMore(5, 10) records
        // "fetchMore:5:10" and succeeds with an empty packet.
        if (cursor != 5) {
            outcome.ok = false;
            outcome.error = QStringLiteral("no cursor %1").arg(cursor);
        }
        return outcome;
    }

    // Records any cursor, with no check that it was ever handed out.
    void closeCursor(qint64 cursor) override { probe_.record(QStringLiteral("close:%1").arg(cursor)); }

    zq::providers::ExecuteOutcome execute(const QString &provider, const QString &statement,
                                          const zq::db::Parameters &params, const QString &wid) override
    {
        // The wid is appended only when non-empty: "execute:p:w1" versus "execute:p".
        probe_.record(QStringLiteral("execute:") + provider + (wid.isEmpty() ? QString() : QStringLiteral(":") + wid));
        {
            std::lock_guard lock(probe_.mutex);
            probe_.lastParams = params;
            probe_.lastStatement = statement;
        }
        zq::providers::ExecuteOutcome outcome;
        // A failing statement still gets rowsAffected set below.
        if (statement.startsWith(QLatin1String("bad"))) {
            outcome.ok = false;
            outcome.error = QStringLiteral("syntax error");
        }
        // Encodes the parameter counts: 2 named and 3 positional give 23.
        outcome.rowsAffected = params.named.size() * 10 + params.positional.size();
        return outcome;
    }

    zq::providers::ApplyOutcome apply(const QString &provider, const ChangePacket &delta, int maxErrors,
                                      const QString &wid) override
    {
        probe_.record(QStringLiteral("apply:") + provider + (wid.isEmpty() ? QString() : QStringLiteral(":") + wid));
        {
            std::lock_guard lock(probe_.mutex);
            probe_.lastDelta = delta;
            probe_.lastMaxErrors = maxErrors;
        }
        zq::providers::ApplyOutcome outcome;
        // Echoes each delta row back as server values, indexed by its position, with that row's
        // current values.
        for (int i = 0; i < delta.rows.size(); ++i) {
            ServerValues written;
            written.row = i;
            written.values = delta.rows[i].current;
            outcome.result.serverValues.append(written);
        }
        return outcome;
    }

    zq::module::UnitOutcome unit(const zq::WriteUnit &unit) override
    {
        probe_.record(QStringLiteral("unit:%1:%2").arg(unit.wid).arg(unit.steps.size()));
        zq::module::UnitOutcome outcome;
        // Always commits, with one default step result per step asked.
        outcome.result.committed = true;
        outcome.result.steps.resize(unit.steps.size());
        return outcome;
    }

    zq::providers::BlobOutcome fetchBlob(const QString &provider, const QString &table, const QVariantMap &keys,
                                         const QString &field, qint64 offset, qint64 length) override
    {
        probe_.record(QStringLiteral("fetchBlob:%1:%2:%3").arg(provider, table, field));
        {
            std::lock_guard lock(probe_.mutex);
            probe_.lastKeys = keys;
            probe_.lastOffset = offset;
            probe_.lastLength = length;
        }
        zq::providers::BlobOutcome outcome;
        if (field == QLatin1String("Gone"))
            return outcome;  // the row is gone: Null
        if (field == QLatin1String("Text")) {
            outcome.value = QStringLiteral("备注");
            return outcome;
        }
        // Bytes 0, 1, 2, ... of a blob of 1 MiB, cut as asked.
        const qint64 size = 1 << 20;
        const qint64 from = qMin(offset, size);
        // A negative length means "to the end". Offset 1048570 with length 100 gives from 1048570
        // and count 6; an offset past the end gives 0 bytes.
        const qint64 count = length < 0 ? size - from : qMin(length, size - from);
        QByteArray bytes(count, Qt::Uninitialized);
        for (qint64 i = 0; i < count; ++i)
            bytes[i] = char((from + i) & 0xff);
        outcome.value = bytes;
        return outcome;
    }

private:
    // A reference, so the Probe must outlive this handler.
    Probe &probe_;
    QString module_;
};

// Serves "Lmrs.datas" and "Lmrs.DatasBb" in any letter case, as the server does.
inline HandlerFactory fakeFactory(Probe &probe)
{
    // Captures the probe by reference, so the returned factory must not outlive it. The module is
    // recorded before the check, so refused names show in lastModule too.
    return [&probe](const QString &module, QString *error) -> std::unique_ptr<Handler> {
        {
            std::lock_guard lock(probe.mutex);
            probe.lastModule = module;
        }
        // On refusal error is written without a null check: callers must pass a valid pointer.
        if (module.compare(QLatin1String("Lmrs.datas"), Qt::CaseInsensitive) != 0
            && module.compare(QLatin1String("Lmrs.DatasBb"), Qt::CaseInsensitive) != 0) {
            *error = QStringLiteral("no module %1").arg(module);
            return nullptr;
        }
        // The handler keeps the name as asked, so "Module" returns it in the caller's letter case,
        // e.g. "lmrs.DATAS".
        return std::make_unique<FakeHandler>(probe, module);
    };
}

}  // namespace zq::net::test
