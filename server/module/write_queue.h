#pragma once
// The writers of one database file, committed in groups: every write of a session (a write
// unit, an apply, an execute, a bill number, a token) is handed to the file's queue, which runs
// it on the file's one writer connection. Whoever finds the queue idle leads: it takes every
// write waiting at that moment, runs them in arrival order in one transaction, each in a
// savepoint of its own (a write that fails is undone alone), and commits them with one sync to
// disk. The writes that came meanwhile wait for the next group, led by the first of them. A write
// returns only after the commit that holds it is on disk, so no session hears "done" for a
// write that a power cut could still take back. Internal to server/module.
#include "common/thread_safety.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace zq::db {
class Connection;
}

namespace zq::module {

class FairLock;

class WriteQueue {
public:
    // Opens the writer connection (the options every connection to the file has).
    using Opener = std::function<std::unique_ptr<zq::db::Connection>(QString *error)>;
    // What the writer connection committed (Connection::takeCommittedChanges), after each commit.
    using Committed = std::function<void(const QHash<QString, QSet<qint64>> &changes)>;
    // One write: runs on the writer connection inside the group's transaction and a savepoint of
    // its own; it reports through what it captures. It may run more than once: when a later write
    // of its group makes the engine roll the whole transaction back, the others run again in a
    // new one, so a write assigns everything it reports each time it runs.
    using Write = std::function<void(zq::db::Connection &writer)>;

    // `turn` is the file's write turn, held while a group runs: writes that need the file alone
    // (compaction, account sets) take it too.
    WriteQueue(std::shared_ptr<FairLock> turn, Opener opener, Committed committed);
    ~WriteQueue();
    WriteQueue(const WriteQueue &) = delete;
    WriteQueue &operator=(const WriteQueue &) = delete;

    // Runs `write` in the next group and returns once that group's commit is on disk: true. False
    // with `error` when the group could not begin or commit, or this write made the engine roll
    // the transaction back: nothing of it stays (its own report may say more). An exception
    // thrown by `write` comes out here, on the caller's thread, after its group ended.
    bool run(const Write &write, QString *error);

    // Writes waiting or running now.
    std::uint64_t queued();
    // Closes the writer connection once the running group ended (the file is about to be
    // compacted or deleted, or no session holds it); the next write opens it again.
    void closeWriter();

    // Groups committed and writes in them since the queue was made.
    struct Counts {
        std::uint64_t groups = 0;
        std::uint64_t writes = 0;
    };
    Counts counts();

private:
    struct Job;
    void lead(std::deque<Job *> batch);

    std::shared_ptr<FairLock> turn_;
    Opener opener_;
    Committed committed_;
    // Used only by the leader, under turn_.
    std::unique_ptr<zq::db::Connection> writer_;

    zq::Mutex mutex_;
    std::deque<Job *> waiting_ ZQ_GUARDED_BY(mutex_);
    std::uint64_t running_ ZQ_GUARDED_BY(mutex_) = 0;
    bool leading_ ZQ_GUARDED_BY(mutex_) = false;
    Counts counts_ ZQ_GUARDED_BY(mutex_);
};

}  // namespace zq::module
