/*
 * Runs callers' writes on the file's one writer connection in commit groups. `run` queues a Job
 * under `mutex_`; the first caller to find no leader leads, takes every waiting job as its batch
 * and calls `lead` outside the mutex. `lead` holds the file's write turn, opens the writer on
 * demand, and runs the batch in one transaction with one savepoint per job. Afterwards the leader
 * marks every member done, wakes them, and hands leadership to the first job that queued
 * meanwhile.
 */
#include "server/module/write_queue.h"

#include "server/db/connection.h"
#include "server/module/state_impl.h"

#include <exception>
#include <vector>

namespace zq::module {

// Lives on its caller's stack for the whole of `run`; other threads reach it only through
// `waiting_` or a batch, and the leader sets `ok`, `error` and `thrown` before it sets `done`.
struct WriteQueue::Job {
    const Write *write = nullptr;
    std::condition_variable wake;
    bool lead = false;  // this job's thread leads the next group
    bool done = false;
    bool ok = false;
    QString error;
    std::exception_ptr thrown;
};

WriteQueue::WriteQueue(std::shared_ptr<FairLock> turn, Opener opener, Committed committed)
    : turn_(std::move(turn)), opener_(std::move(opener)), committed_(std::move(committed))
{}

WriteQueue::~WriteQueue() = default;

bool WriteQueue::run(const Write &write, QString *error)
{
    Job job;
    job.write = &write;
    std::deque<Job *> batch;
    {
        zq::MutexLock guard(mutex_);
        waiting_.push_back(&job);
        if (!leading_) {
            leading_ = true;
            job.lead = true;
        } else {
            // A waiter wakes for one of two reasons: its group finished (`done`), or it was handed
            // leadership.
            guard.wait(job.wake, [&]() ZQ_REQUIRES(mutex_) { return job.done || job.lead; });
        }
        if (!job.done) {
            // Everything waiting now goes into this group, in the order it came.
            batch.swap(waiting_);
            running_ = batch.size();
        }
    }
    if (!job.done) {
        try {
            lead(batch);
        } catch (...) {
            // Nothing of the group is known to be on disk.
            for (Job *member : batch) {
                member->ok = false;
                member->error = QStringLiteral("the write failed inside the server");
            }
            // Only the leader's job carries the exception; it is rethrown below, after the members
            // are woken and leadership is passed on, so no waiter is left blocked.
            job.thrown = std::current_exception();
        }
        zq::MutexLock guard(mutex_);
        ++counts_.groups;
        counts_.writes += batch.size();
        running_ = 0;
        for (Job *member : batch) {
            member->done = true;
            if (member != &job)
                member->wake.notify_one();
        }
        // The first that came meanwhile leads the next group; nobody else wakes.
        if (waiting_.empty()) {
            leading_ = false;
        } else {
            // The woken thread takes `waiting_` as its own batch, which keeps groups in arrival
            // order.
            waiting_.front()->lead = true;
            waiting_.front()->wake.notify_one();
        }
    }
    if (job.thrown)
        std::rethrow_exception(job.thrown);
    if (!job.ok && error)
        *error = job.error;
    return job.ok;
}

void WriteQueue::lead(std::deque<Job *> batch)
{
    FairLock::Guard turn(*turn_);
    auto failAll = [](const std::deque<Job *> &jobs, const QString &why) {
        for (Job *job : jobs) {
            job->ok = false;
            job->error = why;
        }
    };
    if (!writer_) {
        QString error;
        writer_ = opener_(&error);
        if (!writer_) {
            failAll(batch, error);
            return;
        }
    }
    zq::db::Connection &writer = *writer_;
    while (!batch.empty()) {
        zq::db::Transaction group(writer);
        if (!group.active()) {
            failAll(batch, group.error());
            return;
        }
        std::deque<Job *> ran;
        bool lost = false;
        while (!batch.empty()) {
            Job *job = batch.front();
            batch.pop_front();
            {
                // The savepoint: if this write fails, only this write is undone, not the group.
                zq::db::Transaction own(writer);
                if (!own.active()) {
                    job->ok = false;
                    job->error = own.error();
                    continue;
                }
                try {
                    (*job->write)(writer);
                } catch (...) {
                    job->thrown = std::current_exception();
                }
                // A write that threw leaves nothing behind; the savepoint is undone.
                if (!job->thrown && writer.inTransaction())
                    own.commit();
            }
            // With batch A, B, C, suppose C's write makes the engine roll everything back. C
            // fails, A and B go back to the front of the batch, and the outer loop reruns them in
            // a new transaction.
            if (!writer.inTransaction()) {
                // The engine rolled the whole transaction back under this write: it fails, the
                // writes before it in the group run again in a new transaction.
                job->ok = false;
                job->error = QStringLiteral("the write was undone by the database");
                lost = true;
                break;
            }
            ran.push_back(job);
        }
        if (lost) {
            batch.insert(batch.begin(), ran.begin(), ran.end());
            continue;
        }
        // `batch` is empty here, so a failed commit fails exactly the writes that ran.
        if (!group.commit()) {
            failAll(ran, group.error());
            return;
        }
        for (Job *job : ran) {
            job->ok = true;
            job->error.clear();
        }
        // The changes are handed on once per committed group, never for a rolled-back one.
        committed_(writer.takeCommittedChanges());
    }
}

std::uint64_t WriteQueue::queued()
{
    zq::MutexLock guard(mutex_);
    // `running_` is the size of the group being led now; it is zero between groups.
    return waiting_.size() + running_;
}

void WriteQueue::closeWriter()
{
    // Waiting for the turn lets a running group finish before its writer is closed.
    FairLock::Guard turn(*turn_);
    writer_.reset();
}

WriteQueue::Counts WriteQueue::counts()
{
    zq::MutexLock guard(mutex_);
    return counts_;
}

}  // namespace zq::module
