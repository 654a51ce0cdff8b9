#pragma once
// What the window benchmarks measure around the screen: the process's resident memory, when rows
// really reached the screen (a widget's paints); percentiles of the timings come with bench/percentile.h.
#include "bench/percentile.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <algorithm>
#include <vector>

namespace zq::bench {

// VmRSS of this process in KiB; -1 when it cannot be read.
inline qint64 rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Counts the paints of a widget, so the bench knows when rows really reached the screen.
class PaintWatch : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

inline void waitForPaint(PaintWatch &watch)
{
    const int before = watch.paints;
    for (int i = 0; i < 1000 && watch.paints == before; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace zq::bench
