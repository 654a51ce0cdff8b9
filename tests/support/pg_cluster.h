#pragma once
// A PostgreSQL cluster of the test program's own, in a temporary folder: initdb and postgres from
// the installed PostgreSQL (/usr/lib/postgresql/<version>/bin, or ZQ_PG_BINDIR), run as the
// `postgres` system user when the tests run as root (PostgreSQL refuses root), on a unix socket in
// that folder and a free TCP port on 127.0.0.1, with fsync off. One cluster serves the whole test
// program; it is stopped and removed when the program ends (and stops by itself should the
// program die: it gets SIGINT when its parent goes).
//
//   zq::test::PgCluster *pg = nullptr;
//   ZQ_REQUIRE_POSTGRES(pg);                      // skips only when PostgreSQL is not installed
//   const QString db = pg->freshDatabase("copy"); // "copy_1", "copy_2", ...
//   auto c = zq::pg::PgConnection::open(pg->connectionString(db), &error);
//
// Test programs that use it run as one ctest test each (add_test, not gtest_discover_tests), so
// the cluster starts once per program rather than once per case.
#include <QString>
#include <memory>

namespace zq::test {

class PgCluster {
public:
    // The program's cluster, started on first use; null when it could not start (startProblem()).
    static PgCluster *shared();
    // Whether initdb and postgres are there at all.
    static bool installed();
    static QString notInstalledMessage();
    static QString startProblem();

    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    // Creates an empty database (UTF-8, C collation and character classes); false with the reason.
    bool createDatabase(const QString &name, QString *error = nullptr);
    // Creates a database under a name no other call of this program used: prefix_1, prefix_2, ...
    // Empty (with *error) when it cannot be created.
    QString freshDatabase(const QString &prefix, QString *error = nullptr);
    bool dropDatabase(const QString &name, QString *error = nullptr);

    // libpq connection string over the unix socket, as the cluster's superuser.
    QString connectionString(const QString &database) const;
    // postgresql://user:password@127.0.0.1:port/database, over TCP with the password.
    QString url(const QString &database) const;
    quint16 port() const;
    QString user() const;
    QString password() const;
    QString socketDirectory() const;

private:
    PgCluster();
    bool start(QString *error);
    void stop();
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace zq::test

// Skips the test when PostgreSQL is not installed; fails it when the cluster cannot start.
#define ZQ_REQUIRE_POSTGRES(cluster)                                                                                   \
    do {                                                                                                               \
        if (!zq::test::PgCluster::installed())                                                                         \
            GTEST_SKIP() << zq::test::PgCluster::notInstalledMessage().toStdString();                                  \
        cluster = zq::test::PgCluster::shared();                                                                       \
        ASSERT_NE(cluster, nullptr) << zq::test::PgCluster::startProblem().toStdString();                              \
    } while (false)
