/*
 * Keeps one server per data folder with an exclusive flock on the folder's lock file, which also
 * tells later servers who holds it. acquire opens or creates the file, takes the lock without
 * waiting, and writes the pid and program path as "key=value" lines; setAddress rewrites the whole
 * text with the listening address added. A server that finds the lock held reads the file
 * (retrying briefly until a pid shows), and refusalText turns that into its message. The
 * destructor empties the file and closes the descriptor, and closing is what releases the lock.
 */
#include "server/window/single_copy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zq::serverapp {

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QByteArray lockText(const RunningCopy &copy)
{
    // One "key=value" line per field. address is left out until it is known, so read gives an
    // empty address before listening.
    QByteArray text = "pid=" + QByteArray::number(copy.pid) + '\n';
    text += "program=" + copy.program.toUtf8() + '\n';
    if (!copy.address.isEmpty())
        text += "address=" + copy.address.toUtf8() + '\n';
    return text;
}

RunningCopy parseLockText(const QByteArray &text)
{
    RunningCopy copy;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Skips lines with no '=' or an empty key, such as the empty piece after the final
        // newline: "pid=42\n" splits into "pid=42" and "".
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        // A value that is not a number gives 0, the same as a missing pid, which acquire treats as
        // not yet written.
        if (key == "pid")
            copy.pid = value.toLongLong();
        else if (key == "program")
            copy.program = QString::fromUtf8(value);
        else if (key == "address")
            copy.address = QString::fromUtf8(value);
    }
    return copy;
}

}  // namespace

QString lockFileName() { return QStringLiteral("ZqServer.lock"); }

QString refusalText(const QString &dataDir, const RunningCopy &holder)
{
    // pid 0 means the holder's id could not be read, so it is named only as another process.
    QString who = holder.pid > 0 ? QStringLiteral("process %1").arg(holder.pid) : QStringLiteral("another process");
    if (!holder.program.isEmpty())
        who += QStringLiteral(" (%1)").arg(holder.program);
    const QString where = holder.address.isEmpty() ? QStringLiteral("not listening yet")
                                                   : QStringLiteral("listening on %1").arg(holder.address);
    return QStringLiteral("the data folder %1 is already served by ZqServer %2, %3. One server serves a data folder; "
                          "end that one first, or name another data folder.")
        .arg(dataDir, who, where);
}

DataFolderLock::DataFolderLock(int fd, QString path) : fd_(fd), path_(std::move(path)) {}

DataFolderLock::~DataFolderLock()
{
    if (fd_ < 0)
        return;
    // Emptied, not removed (see the header); the lock goes with the descriptor.
    if (::ftruncate(fd_, 0) != 0) {}
    ::close(fd_);
}

std::unique_ptr<DataFolderLock> DataFolderLock::acquire(const QString &dataDir, RunningCopy *holder, QString *error)
{
    if (holder)
        *holder = RunningCopy();
    const QString path = QDir(dataDir).filePath(lockFileName());
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps started programs from inheriting the descriptor, which would keep the lock
    // held after this process ends; O_NOFOLLOW refuses a symbolic link as the last component.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot open the lock file %1: %2").arg(path, systemError());
        return nullptr;
    }
    int locked;
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK; only an interrupted call is
    // retried.
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    if (locked != 0) {
        // errno is read before close, which may change it.
        const bool held = errno == EWOULDBLOCK;
        const QString why = systemError();
        ::close(fd);
        if (!held) {
            if (error)
                *error = QStringLiteral("cannot lock %1: %2").arg(path, why);
            return nullptr;
        }
        // The holder writes its id right after taking the lock; give it a moment to do so.
        RunningCopy running = read(dataDir);
        // The holder may have the lock but not yet its text, since write truncates before writing.
        // This waits up to 20 × 10 ms for a pid. If none shows, the refusal still goes out, naming
        // "another process".
        for (int attempt = 0; running.pid == 0 && attempt < 20; ++attempt) {
            QThread::msleep(10);
            running = read(dataDir);
        }
        if (holder)
            *holder = running;
        if (error)
            *error = refusalText(dataDir, running);
        return nullptr;
    }
    std::unique_ptr<DataFolderLock> lock(new DataFolderLock(fd, path));
    lock->self_.pid = ::getpid();
    // applicationFilePath needs an application object; without one the path comes from the
    // /proc/self/exe link.
    lock->self_.program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                       : QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // On failure the new lock is destroyed here, which empties the file and releases the lock
    // again.
    if (!lock->write(lock->self_, error))
        return nullptr;
    return lock;
}

bool DataFolderLock::setAddress(const QString &address, QString *error)
{
    self_.address = address;
    return write(self_, error);
}

bool DataFolderLock::write(const RunningCopy &copy, QString *error)
{
    const QByteArray text = lockText(copy);
    // Truncating first keeps no tail from a longer earlier text. pwrite at offset 0 leaves the
    // descriptor's offset alone. A short write counts as a failure.
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text.constData(), size_t(text.size()), 0) != text.size()) {
        if (error)
            *error = QStringLiteral("cannot write the lock file %1: %2").arg(path_, systemError());
        return false;
    }
    return true;
}

RunningCopy DataFolderLock::read(const QString &dataDir)
{
    QFile file(QDir(dataDir).filePath(lockFileName()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Opens the file on its own, not through a lock's descriptor, so any process can call it. A
    // missing or unreadable file gives an empty RunningCopy. At most 4096 bytes are parsed.
    return parseLockText(file.read(4096));
}

}  // namespace zq::serverapp
