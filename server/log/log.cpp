/*
 * Formats Qt log messages as single lines and writes them to stderr and an optional append-only
 * file. A thread-local label set by ThreadContext names the connection in every line that thread
 * logs. Sink::open installs handleMessage as Qt's message handler and publishes its targets in
 * activeSink under sinkMutex. The handler formats each line outside the lock, then writes it while
 * holding the lock, so lines from different threads never interleave. Destroying the active Sink
 * restores the previous handler and closes the file.
 */
#include "server/log/log.h"

#include "common/thread_safety.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zq::log {

namespace {

// Each thread has its own label. ThreadContext saves the old value and restores it, so nested
// contexts unwind in order.
thread_local QString currentContext;

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    }
    // Reached only for a value outside the listed message types.
    return "info";
}

// Control characters as escapes: one message, one line.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// write() may take only part of the buffer, so the loop advances until all bytes are out. An
// interrupted call is retried, and any other error drops the rest of the line.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace

// The previous label is copied before it is overwritten, so the destructor can put it back.
ThreadContext::ThreadContext(const QString &label) : previous_(currentContext) { currentContext = label; }

ThreadContext::~ThreadContext() { currentContext = previous_; }

QString threadContext() { return currentContext; }

QString formatLine(const QDateTime &when, QtMsgType type, const char *category, const QString &context,
                   const QString &message)
{
    QString line = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    line += QLatin1Char(' ');
    line += QString::fromLatin1(levelName(type)).leftJustified(7);
    line += QLatin1Char(' ');
    // A null or empty category is written as "default".
    line += QString::fromLatin1(category && *category ? category : "default").leftJustified(12);
    if (!context.isEmpty()) {
        line += QLatin1Char(' ');
        line += escaped(context);
        line += QLatin1Char(' ');
    }
    line += QLatin1Char(' ');
    line += escaped(message);
    return line;
}

QString clipped(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // The result is longer than maxChars. For example, 500 characters with maxChars 300 give the
    // first 300 followed by "… (500 characters)".
    return text.left(maxChars) + QStringLiteral("… (%1 characters)").arg(text.size());
}

namespace {

// Where the lines of the open sink go.
struct SinkTarget {
    SinkOptions options;
    int fileFd = -1;
    // The handler that was installed before this sink. It is put back when the sink goes.
    QtMessageHandler previous = nullptr;
};

zq::Mutex sinkMutex;
// At most one sink is active at a time. The handler and open/close read and change it only under
// sinkMutex.
SinkTarget *activeSink ZQ_GUARDED_BY(sinkMutex) = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The line is built before the lock is taken, so formatting does not hold up other threads. A
    // message logged when no sink is active still reaches stderr.
    const QString label = threadContext();
    const QByteArray line =
        (formatLine(QDateTime::currentDateTime(), type, context.category, label, message) + QLatin1Char('\n')).toUtf8();
    zq::MutexLock lock(sinkMutex);
    if (!activeSink) {
        writeAll(STDERR_FILENO, line);
        return;
    }
    if (activeSink->options.toStderr)
        writeAll(STDERR_FILENO, line);
    if (activeSink->fileFd >= 0)
        writeAll(activeSink->fileFd, line);
}

}  // namespace

struct Sink::Impl : SinkTarget {};

Sink::Sink() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<Sink> Sink::open(const SinkOptions &options, QString *error)
{
    std::unique_ptr<Sink> sink(new Sink());
    sink->impl_->options = options;
    if (!options.filePath.isEmpty()) {
        const QByteArray path = QFile::encodeName(options.filePath);
        // O_APPEND puts every write at the current end of the file. The 0600 mode applies only
        // when the file is created here.
        sink->impl_->fileFd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (sink->impl_->fileFd < 0) {
            if (error)
                *error = QStringLiteral("cannot open the log file %1: %2")
                             .arg(options.filePath, QString::fromLocal8Bit(std::strerror(errno)));
            return nullptr;
        }
    }
    // The file is opened before the lock is taken. If another sink is already active, the new
    // descriptor is closed and null is returned.
    zq::MutexLock lock(sinkMutex);
    if (activeSink) {
        if (error)
            *error = QStringLiteral("another log sink is open");
        if (sink->impl_->fileFd >= 0)
            ::close(sink->impl_->fileFd);
        sink->impl_->fileFd = -1;
        return nullptr;
    }
    activeSink = sink->impl_.get();
    // activeSink is set before the handler is installed, so the first message the handler receives
    // already finds its targets.
    sink->impl_->previous = qInstallMessageHandler(handleMessage);
    return sink;
}

Sink::~Sink()
{
    zq::MutexLock lock(sinkMutex);
    // A sink that open refused, or that never became active, is destroyed here without touching
    // the handler or another sink's file.
    if (activeSink != impl_.get())
        return;
    qInstallMessageHandler(impl_->previous);
    activeSink = nullptr;
    if (impl_->fileFd >= 0)
        ::close(impl_->fileFd);
    impl_->fileFd = -1;
}

QString Sink::filePath() const { return impl_->options.filePath; }

}  // namespace zq::log
