// The business queries over a generated year of a busy restaurant, and the first packet of a
// large result.
//
//   zq_report_bench [LINES] [FIRST]      (defaults 3,000,000 bill lines; a 100,000-row result)
//
// 1. Daily business, settled bills and dish ranking for the whole year, each as the client sends
//    it (the query windows' statements and conditions, through the translator and the Jet
//    functions, on the server's connection) and as written by hand for SQLite, on the same file
//    in the same run: seconds and the ratio. A fiftieth of the settled bills were on credit and
//    settled three days later, so the daily business counts their money on another day. The two
//    sides must give the same rows.
// 2. A result of FIRST rows fetched through an in-process server over loopback in the report's
//    packets of 10,000 rows: the time until the first packet is on the client and until the last,
//    against reading the same rows straight from SQLite, and against the whole result asked for
//    at once (one reply after the last row).
#include "bench/bench_data.h"
#include "client/queries/report_conditions.h"
#include "client/queries/statements.h"
#include "common/client_connection.h"
#include "server/db/connection.h"
#include "tests/support/server_fixture.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Rows = QVector<QStringList>;

QString cellText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
        return QString::number(v.toDouble(), 'f', 4);
    return v.toString();
}

// The statement written for SQLite, run on its own prepared statement.
Rows runNative(sqlite3 *db, const char *sql)
{
    Rows rows;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "by hand: %s\n", sqlite3_errmsg(db));
        return rows;
    }
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                cells << cellText(sqlite3_column_double(statement, c));
                break;
            case SQLITE_NULL:
                cells << cellText(QVariant());
                break;
            default:
                cells << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, c)));
            }
        }
        rows << cells;
    }
    sqlite3_finalize(statement);
    return rows;
}

Rows rowsOf(const zq::db::QueryResult &result)
{
    Rows rows;
    rows.reserve(result.rows.size());
    for (const auto &row : result.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << cellText(v);
        rows << cells;
    }
    return rows;
}

// The fastest of a few runs, in seconds (the first warms the caches and the translation).
template <typename F>
double bestSeconds(F &&run, int times = 3)
{
    run();
    double best = 1e9;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

struct Report {
    const char *name;
    QString client;      // as the query window sends it
    const char *byHand;  // the same question for SQLite
    bool ordered;
};

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zq::bench::DataShape shape;
    shape.billLines = argc > 1 ? std::max(1000, atoi(argv[1])) : 3'000'000;
    const int firstRows = argc > 2 ? std::max(20000, atoi(argv[2])) : 100'000;

    zq::test::ServerFixture fx({.startServer = false});
    if (!fx.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.error()));
        return 1;
    }
    const QString database = fx.accountDatabasePath();
    QString error;
    QElapsedTimer build;
    build.start();
    if (!zq::bench::createBenchDatabase(database, shape, &error)) {
        std::fprintf(stderr, "cannot make the account set: %s\n", qPrintable(error));
        return 1;
    }
    sqlite3 *native = nullptr;
    sqlite3_open_v2(database.toUtf8().constData(), &native, SQLITE_OPEN_READWRITE, nullptr);
    // Bills on credit settled later: the daily business counts their money on the day it came.
    sqlite3_exec(native,
                 "UPDATE CY_KDZB SET S2 = datetime(RQ, '+3 days') WHERE Status = '已结账单' AND rowid % 50 = 0; "
                 "ANALYZE;",
                 nullptr, nullptr, nullptr);
    std::printf("data: %d bill lines in %d bills over 2025 (built in %.1f s)\n", shape.billLines,
                shape.billLines / shape.linesPerBill, build.elapsed() / 1000.0);

    // ---- 1. the three reports for the whole year
    zq::client::ReportFilters year;
    year.from = QDate(2025, 1, 1);
    year.to = QDate(2025, 12, 31);
    const QString dates = zq::client::reportCondition(year, true, {}).text;
    const std::vector<Report> reports = {
        {"daily business", zq::client::queries::kDaily.sql(dates),
         "SELECT RQ, sum(JE), sum(YSJE), sum(GZJE) FROM ("
         "SELECT substr(RQ, 1, 10) AS RQ, JE, CASE WHEN S2 > '' THEN 0 ELSE YSJE END AS YSJE, 0 AS GZJE FROM CY_KDZB "
         "UNION ALL SELECT substr(S2, 1, 10), 0, YSJE, YSJE FROM CY_KDZB WHERE S2 > '') "
         "WHERE RQ BETWEEN '2025-01-01' AND '2025-12-31' GROUP BY RQ ORDER BY RQ",
         true},
        {"settled bills", zq::client::queries::kSettledBills.sql(dates),
         "SELECT VIPName, round(ZK, 2), DJBH, CTBH, JE, YSJE, substr(RQ, 1, 10), Status, BZ FROM CY_KDZB "
         "WHERE Status <> '' AND RQ >= '2025-01-01' AND RQ < '2026-01-01' ORDER BY DJBH",
         true},
        {"dish ranking", zq::client::queries::kRanking.sql(dates, QStringLiteral("sum(JE)")),
         "SELECT c.PM, a.DJ, sum(a.SL), sum(a.DJ * a.SL * a.NSL) AS amount FROM CY_KDZB b "
         "JOIN CY_KD a ON a.DJBH = b.DJBH JOIN HP c ON a.HPID = c.ID JOIN Pub_ItemType d ON c.HPLBID = d.ItemType "
         "WHERE b.RQ >= '2025-01-01' AND b.RQ < '2026-01-01' GROUP BY c.PM, a.DJ ORDER BY amount DESC",
         false},
    };
    auto connection = zq::db::Connection::open(database, {}, &error);
    if (!connection) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
        return 1;
    }
    connection->setStatementTimeLimitMs(0);
    bool same = true;
    std::printf("%-16s %9s %12s %12s %7s\n", "report (a year)", "rows", "client s", "by hand s", "ratio");
    for (const Report &report : reports) {
        const zq::db::QueryResult result = zq::db::runJet(*connection, report.client);
        if (!result.ok) {
            std::printf("%-16s FAILED: %s\n", report.name, qPrintable(result.error));
            same = false;
            continue;
        }
        Rows client = rowsOf(result);
        Rows byHand = runNative(native, report.byHand);
        if (!report.ordered) {
            std::sort(client.begin(), client.end());
            std::sort(byHand.begin(), byHand.end());
        }
        const bool equal = client == byHand;
        same = same && equal;
        const double clientSeconds = bestSeconds([&] { zq::db::runJet(*connection, report.client); });
        const double handSeconds = bestSeconds([&] { runNative(native, report.byHand); });
        std::printf("%-16s %9lld %12.3f %12.3f %7.2f%s\n", report.name, static_cast<long long>(byHand.size()),
                    clientSeconds, handSeconds, clientSeconds / handSeconds, equal ? "" : "  ROWS DIFFER");
    }
    connection.reset();

    // ---- 2. the first packet of a large result, over loopback
    if (!fx.start()) {
        std::fprintf(stderr, "cannot start the server: %s\n", qPrintable(fx.error()));
        return 1;
    }
    auto client = fx.connectLoggedIn(QStringLiteral("001"), QStringLiteral("SYS"), QString(), &error);
    if (!client) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(error));
        return 1;
    }
    const QString large = QStringLiteral("select * from CY_KD where ID <= %1 order by ID").arg(firstRows);
    constexpr int kPacket = 10000;
    std::vector<double> firstMs, lastMs, wholeMs, directFirstMs, directAllMs;
    for (int round = 0; round < 6; ++round) {
        QElapsedTimer t;
        t.start();
        zq::FetchResult packet = client->fetch(QStringLiteral("pQryPub"), large, {}, {}, kPacket);
        const double first = t.nsecsElapsed() / 1e6;
        qint64 rows = packet.packet.rows.size();
        while (packet.ok && !packet.packet.endOfData) {
            packet = client->fetchMore(packet.packet.cursor, kPacket);
            rows += packet.packet.rows.size();
        }
        const double last = t.nsecsElapsed() / 1e6;
        if (!packet.ok || rows != firstRows) {
            std::fprintf(stderr, "the result came wrong: %s (%lld rows)\n", qPrintable(packet.error),
                         static_cast<long long>(rows));
            return 1;
        }
        t.restart();
        const zq::FetchResult whole = client->fetch(QStringLiteral("pQryPub"), large, {}, {}, -1);
        const double wholeTime = t.nsecsElapsed() / 1e6;
        if (!whole.ok || whole.packet.rows.size() != firstRows) {
            std::fprintf(stderr, "the whole result came wrong: %s\n", qPrintable(whole.error));
            return 1;
        }
        // The same rows straight from SQLite: the first packet's worth, then all.
        t.restart();
        sqlite3_stmt *statement = nullptr;
        const QByteArray sql = QStringLiteral("SELECT * FROM CY_KD WHERE ID <= %1 ORDER BY ID").arg(firstRows).toUtf8();
        sqlite3_prepare_v2(native, sql.constData(), -1, &statement, nullptr);
        int stepped = 0;
        double directFirst = 0;
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                sqlite3_column_value(statement, c);
            if (++stepped == kPacket)
                directFirst = t.nsecsElapsed() / 1e6;
        }
        sqlite3_finalize(statement);
        const double directAll = t.nsecsElapsed() / 1e6;
        if (round == 0)
            continue;  // warming
        firstMs.push_back(first);
        lastMs.push_back(last);
        wholeMs.push_back(wholeTime);
        directFirstMs.push_back(directFirst);
        directAllMs.push_back(directAll);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("\nresult of %d rows in packets of %d over loopback (medians of %zu runs)\n", firstRows, kPacket,
                firstMs.size());
    std::printf("  first packet on the client   %8.1f ms   limit: %d rows read from SQLite %7.1f ms   ratio %.1f\n",
                median(firstMs), kPacket, median(directFirstMs), median(firstMs) / median(directFirstMs));
    std::printf("  last packet on the client    %8.1f ms   limit: all rows read from SQLite %7.1f ms   ratio %.1f\n",
                median(lastMs), median(directAllMs), median(lastMs) / median(directAllMs));
    std::printf("  the whole result in one reply %7.1f ms   (what the first screen waited for before)\n",
                median(wholeMs));
    sqlite3_close(native);
    return same ? 0 : 1;
}
