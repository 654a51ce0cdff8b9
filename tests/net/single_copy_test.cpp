// The data folder's lock: held by one holder at a time, naming the holder to the one refused,
// free again when the holder goes; the folder check ignores a lock file left behind.
#include "server/window/settings.h"
#include "server/window/single_copy.h"

#include "schema/schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace zq::serverapp {
namespace {

TEST(DataFolderLock, ASecondHolderIsRefusedAndToldWhoHoldsTheFolder)
{
    QTemporaryDir dir;
    QString error;
    auto first = DataFolderLock::acquire(dir.path(), nullptr, &error);
    ASSERT_TRUE(first) << error.toStdString();
    ASSERT_TRUE(first->setAddress(QStringLiteral("127.0.0.1:2110"), &error)) << error.toStdString();

    // flock() locks belong to the open file, so a second open in this process meets the first.
    RunningCopy holder;
    error.clear();
    EXPECT_FALSE(DataFolderLock::acquire(dir.path(), &holder, &error));
    EXPECT_EQ(holder.pid, qint64(::getpid()));
    EXPECT_EQ(holder.address, QStringLiteral("127.0.0.1:2110"));
    EXPECT_FALSE(holder.program.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("process %1").arg(::getpid()))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("listening on 127.0.0.1:2110"))) << error.toStdString();
    EXPECT_TRUE(error.contains(dir.path())) << error.toStdString();

    // The lock file is private to the server's user.
    const QFile::Permissions mode = QFile(QDir(dir.path()).filePath(lockFileName())).permissions();
    EXPECT_EQ(mode & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    first.reset();
    EXPECT_EQ(DataFolderLock::read(dir.path()).pid, 0);  // emptied, not left naming a gone process
    auto again = DataFolderLock::acquire(dir.path(), &holder, &error);
    EXPECT_TRUE(again) << error.toStdString();
    EXPECT_EQ(DataFolderLock::read(dir.path()).pid, qint64(::getpid()));
}

TEST(DataFolderLock, TwoFoldersAreHeldSideBySide)
{
    QTemporaryDir a;
    QTemporaryDir b;
    QString error;
    auto first = DataFolderLock::acquire(a.path(), nullptr, &error);
    auto second = DataFolderLock::acquire(b.path(), nullptr, &error);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second) << error.toStdString();
}

TEST(DataFolderLock, BeforeTheHolderListensTheRefusalSaysSo)
{
    QTemporaryDir dir;
    QString error;
    auto first = DataFolderLock::acquire(dir.path(), nullptr, &error);
    ASSERT_TRUE(first);
    EXPECT_FALSE(DataFolderLock::acquire(dir.path(), nullptr, &error));
    EXPECT_TRUE(error.contains(QLatin1String("not listening yet"))) << error.toStdString();
}

TEST(DataFolderLock, AFolderThatCannotHoldTheFileIsAnErrorWithoutAHolder)
{
    RunningCopy holder;
    QString error;
    EXPECT_FALSE(DataFolderLock::acquire(QStringLiteral("/nonexistent/zq-lock-test"), &holder, &error));
    EXPECT_EQ(holder.pid, 0);
    EXPECT_TRUE(error.contains(QLatin1String("cannot open the lock file"))) << error.toStdString();
}

TEST(DataFolderLock, AFolderHoldingOnlyALeftLockIsPreparedAsAnEmptyOne)
{
    QTemporaryDir dir;
    QString error;
    {
        auto lock = DataFolderLock::acquire(dir.path(), nullptr, &error);
    }
    ASSERT_TRUE(QFile::exists(QDir(dir.path()).filePath(lockFileName())));
    EXPECT_TRUE(checkDataFolder(dir.path(), &error)) << error.toStdString();
    bool created = false;
    ASSERT_TRUE(ensureDataFolder(dir.path(), &created, &error)) << error.toStdString();
    EXPECT_TRUE(created);
    EXPECT_TRUE(QFile::exists(zq::schema::registryPath(dir.path())));

    // A lock file does not make a folder of someone else's files a data folder.
    QTemporaryDir other;
    {
        auto lock = DataFolderLock::acquire(other.path(), nullptr, &error);
    }
    QFile stray(QDir(other.path()).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    EXPECT_FALSE(checkDataFolder(other.path(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("no ZqSys.db"))) << error.toStdString();
}

}  // namespace
}  // namespace zq::serverapp
