#pragma once
// Events a session is sent unasked. Today one kind: rows of a watched table (the board's
// CY_HouseTable) changed by a write another session committed to the same file. A session that
// asked for them (WatchBoard) has a queue; a session that commits such changes puts the changed
// row identities into every other queue of that file, and the connection's thread sends what a
// queue holds between replies.
//
// A queue is bounded: a session that falls behind gets one "everything changed" for the table
// in place of what it missed (it reads the table again), and the committing session never waits
// for it.
#include "common/thread_safety.h"

#include <QSet>
#include <QString>
#include <QVector>

#include <vector>

namespace zq::module {

struct TableEvent {
    QString table;
    QVector<qint64> rows;     // sorted; empty with `everything`
    bool everything = false;  // read the whole table again
};

class EventQueue {
public:
    // Row identities held at most before the queue gives up on them.
    static constexpr qsizetype kMaxRows = 512;

    EventQueue();
    ~EventQueue();
    EventQueue(const EventQueue &) = delete;
    EventQueue &operator=(const EventQueue &) = delete;

    // Readable while events wait (for poll); take() empties it. -1 when the system gave none, and
    // then the owner looks after every reply.
    int waitFd() const { return fd_; }

    void push(const QString &table, const QSet<qint64> &rows);
    // Everything waiting, oldest first; rows of one table merged.
    std::vector<TableEvent> take();

private:
    int fd_ = -1;
    zq::Mutex mutex_;
    std::vector<TableEvent> pending_ ZQ_GUARDED_BY(mutex_);
    qsizetype rows_ ZQ_GUARDED_BY(mutex_) = 0;
};

}  // namespace zq::module
