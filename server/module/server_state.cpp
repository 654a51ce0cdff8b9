/*
 * Holds the state that every session of a server shares, keyed by each database file's cleaned
 * absolute path. It keeps a ticket lock and a write queue per file, a pool of idle readers, the
 * sessions that hold a file or are bound to one, the files being compacted or deleted, the
 * watchers of committed changes, and a cap on concurrent password hashes. Sessions call
 * acquireFile before opening a file and releaseFile after closing it. Compaction and deletion
 * check these sets before they start, and the last release closes the file's writer and its idle
 * readers.
 */
#include "server/module/state_impl.h"

#include "server/db/connection.h"

#include <QDir>
#include <QFileInfo>

#include <sodium.h>

namespace zq::module {

// A ticket lock: each caller takes the next number and waits until serving_ reaches it, so writers
// get the turn in the order they asked for it.
void FairLock::lock()
{
    zq::MutexLock guard(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    guard.wait(turn_, [&]() ZQ_REQUIRES(mutex_) { return serving_ == ticket; });
}

void FairLock::unlock()
{
    {
        zq::MutexLock guard(mutex_);
        // Each unlock advances serving_ by one, which hands the turn to the next ticket.
        ++serving_;
    }
    // Every waiter checks whether it holds the next ticket.
    turn_.notify_all();
}

// The count of callers that hold the turn or wait for it; 0 when the lock is free.
std::uint64_t FairLock::queued()
{
    zq::MutexLock guard(mutex_);
    return nextTicket_ - serving_;
}

// Relative paths resolve against the current directory and '.' or '..' parts fold away, so two
// spellings of one file share one lock, one queue and one reader pool.
QString ServerState::Impl::fileKey(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

std::shared_ptr<FairLock> ServerState::Impl::writeLock(const QString &path)
{
    const QString key = fileKey(path);
    zq::MutexLock guard(mutex_);
    auto &lock = writeLocks_[key];
    // Made on first use; later callers for the same key get the same lock.
    if (!lock)
        lock = std::make_shared<FairLock>();
    return lock;
}

std::shared_ptr<WriteQueue> ServerState::Impl::writeQueue(const QString &path, const WriteQueue::Opener &opener)
{
    const QString key = fileKey(path);
    // writeLock takes mutex_ itself, so it runs before the guard below.
    std::shared_ptr<FairLock> turn = writeLock(path);
    zq::MutexLock guard(mutex_);
    auto &queue = writeQueues_[key];
    // The new queue reports what its commits changed to the watchers of the file under this same
    // key.
    if (!queue)
        queue = std::make_shared<WriteQueue>(
            std::move(turn), opener,
            [this, key](const QHash<QString, QSet<qint64>> &changes) { publish(key, changes); });
    return queue;
}

// Drops the file's idle readers and lets its write queue close its writer; the queue itself stays
// in the map.
void ServerState::Impl::closeWriter(const QString &path)
{
    const QString key = fileKey(path);
    std::shared_ptr<WriteQueue> queue;
    std::vector<std::unique_ptr<zq::db::Connection>> idle;
    {
        zq::MutexLock guard(mutex_);
        queue = writeQueues_.value(key);
        if (auto found = readers_.find(key); found != readers_.end()) {
            idle = std::move(found->second);
            readers_.erase(found);
        }
    }
    idle.clear();  // closed outside the lock
    if (queue)
        queue->closeWriter();
}

namespace {
// Idle readers kept per file for all its sessions.
constexpr size_t kIdleReadersPerFile = 8;
}  // namespace

std::unique_ptr<zq::db::Connection> ServerState::Impl::takeReader(const QString &path)
{
    const QString key = fileKey(path);
    zq::MutexLock guard(mutex_);
    auto found = readers_.find(key);
    // nullptr when the file has no idle reader.
    if (found == readers_.end() || found->second.empty())
        return nullptr;
    std::unique_ptr<zq::db::Connection> reader = std::move(found->second.back());
    found->second.pop_back();
    return reader;
}

void ServerState::Impl::giveReader(const QString &path, std::unique_ptr<zq::db::Connection> reader)
{
    const QString key = fileKey(path);
    {
        zq::MutexLock guard(mutex_);
        // A reader of a file that is being compacted or deleted is closed rather than kept, and so
        // is one beyond the eight kept per file.
        if (!compacting_.contains(key) && !deleting_.contains(key)) {
            auto &idle = readers_[key];
            if (idle.size() < kIdleReadersPerFile) {
                idle.push_back(std::move(reader));
                return;
            }
        }
    }
    reader.reset();  // closed outside the lock
}

void ServerState::Impl::acquireFile(const QString &path, const void *holder)
{
    const QString key = fileKey(path);
    zq::MutexLock guard(mutex_);
    // Waits out a compaction of the file, so no session opens the file while it is being replaced.
    guard.wait(filesChanged_, [&]() ZQ_REQUIRES(mutex_) { return !compacting_.contains(key); });
    holders_[key].insert(holder);
}

void ServerState::Impl::releaseFile(const QString &path, const void *holder)
{
    const QString key = fileKey(path);
    zq::MutexLock guard(mutex_);
    auto found = holders_.find(key);
    if (found == holders_.end())
        return;
    found->remove(holder);
    if (!found->isEmpty())
        return;
    holders_.erase(found);
    guard.unlock();
    // Nobody holds the file: its writer lets go of it too.
    closeWriter(path);
}

// Starts only when no compaction runs and the only holder, if there is one, is the caller. While
// the key is in compacting_, acquireFile blocks and returned readers are closed.
bool ServerState::Impl::beginCompaction(const QString &path, const void *self)
{
    const QString key = fileKey(path);
    zq::MutexLock guard(mutex_);
    if (compacting_.contains(key))
        return false;
    const QSet<const void *> holders = holders_.value(key);
    for (const void *holder : holders) {
        if (holder != self)
            return false;
    }
    compacting_.insert(key);
    return true;
}

void ServerState::Impl::endCompaction(const QString &path)
{
    const QString key = fileKey(path);
    {
        zq::MutexLock guard(mutex_);
        compacting_.remove(key);
    }
    // Wakes every acquireFile that waits on any file; each waiter then checks its own key again.
    filesChanged_.notify_all();
}

int ServerState::Impl::holderCount(const QString &path)
{
    const QString key = fileKey(path);
    zq::MutexLock guard(mutex_);
    return int(holders_.value(key).size());
}

// Refused while the set is being deleted. A session may be bound and also hold the file, and
// either one blocks deletion.
bool ServerState::Impl::bindAccountSet(const QString &path, const void *session)
{
    const QString key = fileKey(path);
    zq::MutexLock guard(mutex_);
    if (deleting_.contains(key))
        return false;
    bound_[key].insert(session);
    return true;
}

void ServerState::Impl::unbindAccountSet(const QString &path, const void *session)
{
    const QString key = fileKey(path);
    zq::MutexLock guard(mutex_);
    auto found = bound_.find(key);
    if (found == bound_.end())
        return;
    found->remove(session);
    if (found->isEmpty())
        bound_.erase(found);
}

// Only an idle set is deleted: it has no binding, no holder, no compaction and no other deletion
// running.
bool ServerState::Impl::beginDeletion(const QString &path)
{
    const QString key = fileKey(path);
    zq::MutexLock guard(mutex_);
    if (deleting_.contains(key) || compacting_.contains(key) || !bound_.value(key).isEmpty()
        || !holders_.value(key).isEmpty())
        return false;
    deleting_.insert(key);
    return true;
}

void ServerState::Impl::endDeletion(const QString &path)
{
    const QString key = fileKey(path);
    zq::MutexLock guard(mutex_);
    deleting_.remove(key);
}

ServerState::Impl::HashSlot::HashSlot(Impl &state) : state_(state)
{
    // A setting below 1 still allows one hash at a time.
    const int limit = state_.settings.concurrentHashes < 1 ? 1 : state_.settings.concurrentHashes;
    zq::MutexLock guard(state_.hashMutex_);
    guard.wait(state_.hashFree_, [&]() ZQ_REQUIRES(state_.hashMutex_) { return state_.hashesRunning_ < limit; });
    ++state_.hashesRunning_;
}

ServerState::Impl::HashSlot::~HashSlot()
{
    {
        zq::MutexLock guard(state_.hashMutex_);
        --state_.hashesRunning_;
    }
    // Each freed slot wakes one waiter.
    state_.hashFree_.notify_one();
}

ServerState::ServerState(ServerSettings settings) : impl_(std::make_unique<Impl>(std::move(settings)))
{
    // Safe to call from every server of the process; 1 means it already ran.
    impl_->sodiumReady = sodium_init() >= 0;
}

ServerState::~ServerState() = default;

const ServerSettings &ServerState::settings() const { return impl_->settings; }

int ServerState::sessionCount() const { return impl_->sessions.load(); }

void ServerState::Impl::watch(const QString &path, const std::shared_ptr<EventQueue> &queue)
{
    zq::MutexLock lock(eventsMutex_);
    auto &queues = watchers_[fileKey(path)];
    // Queues whose sessions are gone are pruned here and again in publish.
    std::erase_if(queues, [](const std::weak_ptr<EventQueue> &entry) { return entry.expired(); });
    queues.push_back(queue);
}

void ServerState::Impl::publish(const QString &path, const QHash<QString, QSet<qint64>> &changes)
{
    if (changes.isEmpty())
        return;
    // Live queues are collected under eventsMutex_ and filled after that lock is released, so a
    // push never runs under it.
    std::vector<std::shared_ptr<EventQueue>> queues;
    {
        zq::MutexLock lock(eventsMutex_);
        const auto found = watchers_.find(fileKey(path));
        if (found == watchers_.end())
            return;
        std::erase_if(*found, [](const std::weak_ptr<EventQueue> &entry) { return entry.expired(); });
        for (const auto &entry : *found) {
            if (auto queue = entry.lock())
                queues.push_back(std::move(queue));
        }
    }
    for (const auto &queue : queues) {
        // Each queue gets every table that the commit changed.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            queue->push(it.key(), it.value());
    }
}

void ServerState::setBeforeCommitHookForTesting(std::function<void(const QString &wid)> hook)
{
    impl_->beforeCommit = std::move(hook);
}

ServerState::Impl &ServerState::impl() { return *impl_; }

}  // namespace zq::module
