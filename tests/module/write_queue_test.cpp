// The write queue of one file: the writes that wait while a group runs are committed together,
// each in a savepoint of its own, a write that fails is undone alone, and a write that makes the
// engine end the whole transaction fails while the rest of its group is written again.
#include "server/db/connection.h"
#include "server/module/state_impl.h"
#include "server/module/write_queue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using zq::module::FairLock;
using zq::module::WriteQueue;

class WriteQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("queue.db"));
        zq::db::OpenOptions options;
        options.create = true;
        QString error;
        reader = zq::db::Connection::open(path, options, &error);
        ASSERT_TRUE(reader) << error.toStdString();
        ASSERT_TRUE(reader->execScript(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, Who TEXT)"), &error));
        reader->watchChanges({QStringLiteral("T")});
        queue = std::make_unique<WriteQueue>(
            std::make_shared<FairLock>(),
            [this](QString *why) {
                std::unique_ptr<zq::db::Connection> writer = zq::db::Connection::open(path, {}, why);
                if (writer)
                    writer->watchChanges({QStringLiteral("T")});
                return writer;
            },
            [this](const QHash<QString, QSet<qint64>> &changes) {
                std::lock_guard lock(publishedMutex);
                published.append(changes.value(QStringLiteral("T")));
            });
    }

    // A write inserting one row of `who`.
    static WriteQueue::Write insert(const QString &who)
    {
        return [who](zq::db::Connection &writer) {
            const auto done = writer.run(QStringLiteral("INSERT INTO T (Who) VALUES (?1)"), {who});
            if (!done.ok)
                throw std::runtime_error(done.error.toStdString());
        };
    }

    QStringList stored()
    {
        const auto rows = reader->run(QStringLiteral("SELECT Who FROM T ORDER BY ID"));
        QStringList names;
        for (const auto &row : rows.rows)
            names.append(row.value(0).toString());
        return names;
    }

    // Runs `first` on a thread of its own and holds it inside its write until `others` more
    // writes wait behind it; then lets it go. Answers what each write's run() answered.
    std::vector<bool> groupBehindHeldWrite(const WriteQueue::Write &first, const std::vector<WriteQueue::Write> &others)
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false;
        bool go = false;
        const WriteQueue::Write held = [&](zq::db::Connection &writer) {
            {
                std::unique_lock lock(mutex);
                inside = true;
                changed.notify_all();
                changed.wait(lock, [&] { return go; });
            }
            first(writer);
        };
        std::vector<bool> answers(others.size() + 1);
        std::vector<std::thread> threads;
        threads.emplace_back([&] { answers[0] = runCatching(held); });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return inside; });
        }
        for (size_t i = 0; i < others.size(); ++i) {
            threads.emplace_back([&, i] { answers[i + 1] = runCatching(others[i]); });
            while (queue->queued() < i + 2)
                std::this_thread::yield();
        }
        {
            std::lock_guard lock(mutex);
            go = true;
        }
        changed.notify_all();
        for (auto &thread : threads)
            thread.join();
        return answers;
    }

    bool runCatching(const WriteQueue::Write &write)
    {
        try {
            QString error;
            return queue->run(write, &error);
        } catch (const std::exception &) {
            ++thrown;
            return false;
        }
    }

    QTemporaryDir folder;
    QString path;
    std::unique_ptr<zq::db::Connection> reader;
    std::unique_ptr<WriteQueue> queue;
    std::mutex publishedMutex;
    QList<QSet<qint64>> published;
    std::atomic<int> thrown{0};
};

TEST_F(WriteQueueTest, WritesThatWaitWhileAGroupRunsAreCommittedTogetherInOrder)
{
    const std::vector<bool> answers =
        groupBehindHeldWrite(insert(QStringLiteral("a")),
                             {insert(QStringLiteral("b")), insert(QStringLiteral("c")), insert(QStringLiteral("d"))});
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true}));
    // The held write's group, then one group for the three that waited behind it.
    EXPECT_EQ(queue->counts().groups, 2u);
    EXPECT_EQ(queue->counts().writes, 4u);
    EXPECT_EQ(stored(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(queue->queued(), 0u);
    // Each commit told the board what it changed: one row, then three.
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[0].size(), 1);
    EXPECT_EQ(published[1].size(), 3);
}

TEST_F(WriteQueueTest, AFailingWriteIsUndoneAloneAndItsCallerHearsOfIt)
{
    // The middle one writes its row and then fails: its row goes, its neighbours' stay.
    const WriteQueue::Write failing = [](zq::db::Connection &writer) {
        writer.run(QStringLiteral("INSERT INTO T (Who) VALUES ('x')"));
        throw std::runtime_error("refused");
    };
    const std::vector<bool> answers = groupBehindHeldWrite(
        insert(QStringLiteral("a")), {insert(QStringLiteral("b")), failing, insert(QStringLiteral("c"))});
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(thrown.load(), 1);
    EXPECT_EQ(stored(), (QStringList{"a", "b", "c"}));
    // The board hears of the rows that stayed only.
    QSet<qint64> rows;
    for (const auto &changes : published)
        rows.unite(changes);
    EXPECT_EQ(rows.size(), 3);
}

TEST_F(WriteQueueTest, AWriteThatEndsTheTransactionFailsAndTheRestOfItsGroupIsWrittenAgain)
{
    std::atomic<int> runsOfB{0};
    const WriteQueue::Write b = [&](zq::db::Connection &writer) {
        ++runsOfB;
        insert(QStringLiteral("b"))(writer);
    };
    // As the engine does when a statement fails badly enough: the whole transaction is gone.
    const WriteQueue::Write ending = [](zq::db::Connection &writer) {
        writer.run(QStringLiteral("INSERT INTO T (Who) VALUES ('x')"));
        writer.run(QStringLiteral("ROLLBACK"));
    };
    const std::vector<bool> answers =
        groupBehindHeldWrite(insert(QStringLiteral("a")), {b, ending, insert(QStringLiteral("c"))});
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(runsOfB.load(), 2);
    EXPECT_EQ(stored(), (QStringList{"a", "b", "c"}));
}

TEST_F(WriteQueueTest, AGroupThatCannotBeginFailsEveryWriteInItAndTheNextGroupWorks)
{
    // Another connection holds the file's write lock: the group cannot begin.
    zq::db::OpenOptions options;
    options.busyTimeoutMs = 0;
    QString error;
    auto other = zq::db::Connection::open(path, options, &error);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->execScript(QStringLiteral("BEGIN IMMEDIATE"), &error));
    // The writer waits for the lock only as long as its busy timeout; keep it short.
    queue = std::make_unique<WriteQueue>(
        std::make_shared<FairLock>(),
        [this](QString *why) {
            zq::db::OpenOptions quick;
            quick.busyTimeoutMs = 10;
            return zq::db::Connection::open(path, quick, why);
        },
        [](const QHash<QString, QSet<qint64>> &) {});
    EXPECT_FALSE(queue->run(insert(QStringLiteral("a")), &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(other->execScript(QStringLiteral("ROLLBACK"), &error));
    EXPECT_TRUE(queue->run(insert(QStringLiteral("b")), &error)) << error.toStdString();
    EXPECT_EQ(stored(), (QStringList{"b"}));
}

}  // namespace
