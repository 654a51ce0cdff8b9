#pragma once
// What the sessions of one server share, beyond the settings: per-file write queues, the files
// each session holds open, compactions in progress and the hashing slots. Internal to
// server/module.
#include "common/thread_safety.h"
#include "server/module/events.h"
#include "server/module/session.h"
#include "server/module/write_queue.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zq::module {

// A first-come, first-served lock: writers of one file take turns in the order they asked.
// A plain mutex lets a thread that just released it win again and starve the others.
// What it guards is the file, not data of this process.
class ZQ_CAPABILITY("mutex") FairLock {
public:
    void lock() ZQ_ACQUIRE();
    void unlock() ZQ_RELEASE();
    // Holders and waiters: tickets taken and not yet served.
    std::uint64_t queued();

    class ZQ_SCOPED_CAPABILITY Guard {
    public:
        explicit Guard(FairLock &lock) ZQ_ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
        ~Guard() ZQ_RELEASE() { lock_.unlock(); }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        FairLock &lock_;
    };

private:
    zq::Mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t nextTicket_ ZQ_GUARDED_BY(mutex_) = 0;
    std::uint64_t serving_ ZQ_GUARDED_BY(mutex_) = 0;
};

// Shared by the threads of every session. Set in the constructor and read-only afterwards:
// settings, sodiumReady. Atomic: sessions. Guarded by mutex_: the write locks, the holders, the
// compactions, the bound sessions and the deletions; by hashMutex_: the count of running hashes.
struct ServerState::Impl {
    explicit Impl(ServerSettings s) : settings(std::move(s)) {}

    ServerSettings settings;
    bool sodiumReady = false;
    std::atomic<int> sessions{0};
    // Set by tests before the server serves; read by sessions only.
    std::function<void(const QString &wid)> beforeCommit;

    // The write turn of one database file; lives as long as the server. Held by each group of
    // the file's write queue and by what needs the file alone (compaction, account sets).
    std::shared_ptr<FairLock> writeLock(const QString &path);
    // The write queue of one database file (write_queue.h), made with `opener` on first use;
    // what its writer commits goes to the board's watchers of the file.
    std::shared_ptr<WriteQueue> writeQueue(const QString &path, const WriteQueue::Opener &opener);
    // Closes the writer connection of the file's queue, if it has one, and the file's idle readers
    // (compaction, deletion, the last session let go of the file). Never called with mutex_ held.
    void closeWriter(const QString &path);
    // The idle readers of a file, shared by its sessions' engines (Engine::setReaderPool): one to
    // take (null when none waits), one given back (kept up to a few per file, closed beyond, and
    // while the file is compacted or deleted).
    std::unique_ptr<zq::db::Connection> takeReader(const QString &path);
    void giveReader(const QString &path, std::unique_ptr<zq::db::Connection> reader);

    // A session registers as holder before it opens a file and unregisters after closing it.
    // Registering waits while the file is being compacted.
    void acquireFile(const QString &path, const void *holder);
    void releaseFile(const QString &path, const void *holder);
    // Starts compacting `path` unless a holder other than `self` has it open; holders that
    // arrive meanwhile wait in acquireFile until endCompaction.
    bool beginCompaction(const QString &path, const void *self);
    void endCompaction(const QString &path);
    int holderCount(const QString &path);

    // Sessions bound to an account set (ConnectAct), whether or not they have opened it yet:
    // a set is in use from its binding on. Binding fails while the set is being deleted.
    bool bindAccountSet(const QString &path, const void *session);
    void unbindAccountSet(const QString &path, const void *session);
    // Starts deleting the set of `path` unless a session is bound to it, holds it open or
    // compacts it; bindings that arrive meanwhile fail until endDeletion.
    bool beginDeletion(const QString &path);
    void endDeletion(const QString &path);

    // At most settings.concurrentHashes password hashes or verifications at once: they are
    // reachable before login and each takes tens of megabytes.
    class HashSlot {
    public:
        explicit HashSlot(Impl &state);
        ~HashSlot();
        HashSlot(const HashSlot &) = delete;
        HashSlot &operator=(const HashSlot &) = delete;

    private:
        Impl &state_;
    };

    static QString fileKey(const QString &path);

    // The board's events: the queues of the sessions watching each file, and what a session
    // committed to a file put into every queue of that file (the writer's own watch included:
    // it finds its tiles as it already shows them). Never waits on a reader.
    void watch(const QString &path, const std::shared_ptr<EventQueue> &queue);
    void publish(const QString &path, const QHash<QString, QSet<qint64>> &changes);

private:
    zq::Mutex mutex_;
    std::condition_variable filesChanged_;  // a compaction ended
    QHash<QString, std::shared_ptr<FairLock>> writeLocks_ ZQ_GUARDED_BY(mutex_);
    QHash<QString, std::shared_ptr<WriteQueue>> writeQueues_ ZQ_GUARDED_BY(mutex_);
    std::unordered_map<QString, std::vector<std::unique_ptr<zq::db::Connection>>> readers_ ZQ_GUARDED_BY(mutex_);
    QHash<QString, QSet<const void *>> holders_ ZQ_GUARDED_BY(mutex_);
    QSet<QString> compacting_ ZQ_GUARDED_BY(mutex_);
    QHash<QString, QSet<const void *>> bound_ ZQ_GUARDED_BY(mutex_);
    QSet<QString> deleting_ ZQ_GUARDED_BY(mutex_);

    zq::Mutex eventsMutex_;
    QHash<QString, std::vector<std::weak_ptr<EventQueue>>> watchers_ ZQ_GUARDED_BY(eventsMutex_);

    zq::Mutex hashMutex_;
    std::condition_variable hashFree_;  // a hash ended
    int hashesRunning_ ZQ_GUARDED_BY(hashMutex_) = 0;
};

}  // namespace zq::module
