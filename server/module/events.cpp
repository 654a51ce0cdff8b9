/*
 * Keeps one session's unsent table-change events: push merges row identities per table under the
 * mutex and then signals the eventfd, and take drains the eventfd and swaps the whole list out.
 * rows_ counts the identities held across all tables, so the queue stays within kMaxRows.
 */
#include "server/module/events.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace zq::module {

EventQueue::EventQueue() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

EventQueue::~EventQueue()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void EventQueue::push(const QString &table, const QSet<qint64> &rows)
{
    if (rows.isEmpty())
        return;
    {
        zq::MutexLock lock(mutex_);
        auto found = std::find_if(pending_.begin(), pending_.end(),
                                  [&](const TableEvent &event) { return event.table == table; });
        if (found == pending_.end()) {
            pending_.push_back({table, {}, false});
            found = pending_.end() - 1;
        }
        if (!found->everything) {
            QSet<qint64> merged(found->rows.cbegin(), found->rows.cend());
            const qsizetype before = merged.size();
            merged.unite(rows);
            rows_ += merged.size() - before;
            // Example: 500 identities are held, this table had 10 and 20 new ones arrive, so rows_
            // becomes 520. That is over 512, so rows_ drops by the table's 30 to 490 and the table
            // turns to everything.
            if (rows_ > kMaxRows) {
                // Behind: the reader reads the table again instead.
                rows_ -= merged.size();
                found->rows.clear();
                found->everything = true;
            } else {
                found->rows = QVector<qint64>(merged.cbegin(), merged.cend());
                std::sort(found->rows.begin(), found->rows.end());
            }
        }
    }
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {}
    }
}

std::vector<TableEvent> EventQueue::take()
{
    if (fd_ >= 0) {
        std::uint64_t count = 0;
        // The counter is cleared before the swap, so a push that lands after the swap leaves the
        // descriptor readable again.
        while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {}
    }
    zq::MutexLock lock(mutex_);
    std::vector<TableEvent> events;
    events.swap(pending_);
    rows_ = 0;
    return events;
}

}  // namespace zq::module
