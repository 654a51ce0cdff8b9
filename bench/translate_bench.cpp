// Translation rate: every statement of the statement catalogue translated once per iteration,
// against the catalogue of a real account-set schema.
#include "schema/schema.h"
#include "server/db/connection.h"
#include "server/sql/translator.h"

#include <benchmark/benchmark.h>

#include "tests/statements/statement_catalog.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

struct Statement {
    QString text;
    const zq::sql::Catalog *catalog;
};

// Each statement is translated against the schema of the database it is sent to.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<zq::db::Connection> account, registry;
    QVector<Statement> statements;
    Fixture()
    {
        QString error;
        const QString accountPath = dir.filePath("account.db"), registryPath = dir.filePath("registry.db");
        zq::schema::createDatabase(accountPath, {zq::schema::accountSql()}, &error);
        zq::schema::createDatabase(registryPath, {zq::schema::registrySql()}, &error);
        account = zq::db::Connection::open(accountPath, {}, &error);
        registry = zq::db::Connection::open(registryPath, {}, &error);
        if (!account || !registry)
            return;
        for (const auto &entry : zq::catalog::loadCatalog(QStringLiteral(ZQ_STATEMENTS_FILE)).entries) {
            const zq::sql::Catalog *catalog = entry.database == "registry" ? &registry->catalog() : &account->catalog();
            statements.push_back({entry.sql, catalog});
            for (const auto &check : entry.checks)
                statements.push_back({check.sql, catalog});
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_TranslateCatalogue(benchmark::State &state)
{
    Fixture &f = fixture();
    if (f.statements.isEmpty()) {
        state.SkipWithError("no schema or no statements");
        return;
    }
    qint64 translated = 0, failed = 0;
    for (auto _ : state) {
        for (const Statement &s : f.statements) {
            const auto r = zq::sql::translateToSqlite(s.text, s.catalog);
            benchmark::DoNotOptimize(r.translation.sql.constData());
            ++translated;
            failed += r.ok ? 0 : 1;
        }
    }
    state.counters["statements"] = f.statements.size();
    state.counters["stmts_per_s"] = benchmark::Counter(double(translated), benchmark::Counter::kIsRate);
    state.counters["failed_per_pass"] = double(failed) / double(state.iterations());
}
BENCHMARK(BM_TranslateCatalogue)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
