#pragma once
// One running server per data folder. The server holds an exclusive lock on the file
// "ZqServer.lock" in its data folder for as long as it runs; a second server on the same folder
// finds the lock held and is refused, told which process holds it and where that one listens.
// Servers on different folders never meet. The kernel drops the lock when the process ends,
// however it ends, so a crashed server never blocks the next start.
//
// The file is never removed: removing it while another process has it open would let two
// servers each hold a lock on a different file of the same name.
#include <QString>
#include <memory>

namespace zq::serverapp {

// The name of the lock file inside a data folder.
QString lockFileName();

// What the lock file says about the server that holds it.
struct RunningCopy {
    qint64 pid = 0;
    QString program;  // the program file of that process
    QString address;  // "ADDR:PORT" once it listens; empty before
};

// The text of the refusal a second server gives.
QString refusalText(const QString &dataDir, const RunningCopy &holder);

class DataFolderLock {
public:
    ~DataFolderLock();  // releases the lock and empties the file
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Takes the lock of `dataDir` (which must exist), writing this process's id and program file
    // into it. Null when another holds it (`*holder` says who, `*error` the refusal) or the file
    // cannot be made (`*error` says why; `*holder` stays empty).
    static std::unique_ptr<DataFolderLock> acquire(const QString &dataDir, RunningCopy *holder, QString *error);

    // Adds where this server listens, for the refusal of the next one.
    bool setAddress(const QString &address, QString *error);

    // Reads the lock file of `dataDir` as it is now (for tests and tools; racy by nature).
    static RunningCopy read(const QString &dataDir);

private:
    DataFolderLock(int fd, QString path);
    bool write(const RunningCopy &copy, QString *error);
    int fd_ = -1;
    QString path_;
    RunningCopy self_;
};

}  // namespace zq::serverapp
