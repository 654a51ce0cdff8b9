// Ten statements of the front desk and its queries, run as the client writes them (the texts of
// the statement catalogue, through the translator and the Jet functions) and as written by hand
// for SQLite, on the same data. Prints the median time of each and the ratio; fails when the two give different rows.
#include "bench/bench_data.h"
#include "server/db/connection.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Pair {
    const char *name;
    const char *jet;
    const char *sqlite;
    // the Jet text and the hand-written SQLite text of one case, which must return the same rows
    // for the case to pass.
    bool ordered;        // the statement asks for an order: compare rows in sequence
    QStringList params;  // bound in order, by name on the Jet side, positionally on the other
};

using Rows = QVector<QStringList>;

// Renders a value as text so that rows from both sides compare as plain string lists. Invalid and
// null values print as "NULL". Doubles print with 9 significant digits ('g'), so a sum stored as
// 0.30000000000000004 on one side and 0.3 on the other both become "0.3".
QString cellText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 9);
    return v.toString();
}

// Converts the server's result, cell by cell, through cellText into the same Rows form that
// NativeQuery::run returns, so the two can be compared with ==.
Rows fromResult(const zq::db::QueryResult &r)
{
    Rows rows;
    rows.reserve(r.rows.size());
    for (const auto &row : r.rows) {
        QStringList cells;
        for (const auto &v : row)
            cells << cellText(v);
        rows << cells;
    }
    return rows;
}

// The hand-written side keeps its prepared statement, as the server keeps the client's, and
// reads rows into the same representation the server uses.
class NativeQuery {
public:
    // The statement is prepared once and reused by every timed run. If preparation fails, stmt_
    // stays null, run returns no rows and error() reports the connection's message.
    NativeQuery(sqlite3 *db, const char *sql) : db_(db) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~NativeQuery() { sqlite3_finalize(stmt_); }
    // Copying is deleted so that exactly one object finalizes the prepared statement.
    NativeQuery(const NativeQuery &) = delete;
    NativeQuery &operator=(const NativeQuery &) = delete;
    QString error() const { return stmt_ ? QString() : QString::fromUtf8(sqlite3_errmsg(db_)); }

    // Rebinds the parameters and steps the statement to the end. Each column is read by its
    // storage type into a QVariant, as the server does, then turned into text by cellText.
    Rows run(const QVector<QVariant> &params)
    {
        Rows rows;
        if (!stmt_)
            return rows;
        // After a previous run has stepped to the end, the statement must be reset before it can
        // step again. This is what lets medianMs call run repeatedly.
        sqlite3_reset(stmt_);
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray u = params[i].toString().toUtf8();
            // Parameters are bound as text at positions i + 1, because SQLite counts from 1; the
            // first value fills ?1 and the second fills ?2. SQLITE_TRANSIENT makes SQLite copy the
            // bytes, which is needed because u is destroyed at the end of each iteration.
            sqlite3_bind_text(stmt_, i + 1, u.constData(), u.size(), SQLITE_TRANSIENT);
        }
        const int columns = sqlite3_column_count(stmt_);
        // Any result other than SQLITE_ROW, whether the statement is done or an error occurred,
        // ends the loop.
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            QVector<QVariant> values(columns);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt_, c)) {
                case SQLITE_INTEGER:
                    values[c] = qint64(sqlite3_column_int64(stmt_, c));
                    break;
                case SQLITE_FLOAT:
                    values[c] = sqlite3_column_double(stmt_, c);
                    break;
                case SQLITE_TEXT:
                    // sqlite3_column_text is called before sqlite3_column_bytes so that the byte
                    // count describes the UTF-8 text that was just fetched.
                    values[c] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt_, c)),
                                                  sqlite3_column_bytes(stmt_, c));
                    break;
                case SQLITE_BLOB:
                    values[c] = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt_, c)),
                                           sqlite3_column_bytes(stmt_, c));
                    break;
                // SQLITE_NULL lands here: the QVariant stays invalid, and cellText prints it as
                // "NULL", the same as a null from the server.
                default:
                    break;
                }
            }
            QStringList cells;
            for (const auto &v : values)
                cells << cellText(v);
            rows << cells;
        }
        return rows;
    }

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// Returns the median time of one call in milliseconds. One untimed call comes first. For an odd
// count the middle run is taken (5 runs gives index 2); for an even count the upper of the two
// middle runs (6 runs gives index 3).
template <typename F>
double medianMs(F &&run)
{
    run();  // warm caches and the translation cache alike
    std::vector<double> times;
    QElapsedTimer total;
    total.start();
    // At least 5 runs are always timed, even for slow statements. After that, timing stops at 200
    // runs or once 1500 ms have passed since the warm-up, whichever comes first.
    while (times.size() < 5 || (times.size() < 200 && total.elapsed() < 1500)) {
        QElapsedTimer t;
        t.start();
        run();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

// Builds the data in a temporary folder and opens it twice: through the server's Connection, and
// read-only for the hand-written side. It finds an open bill, then for each pair compares rows and
// times both sides. It exits with 2 on a setup failure, 1 if any pair failed or differed, and 0
// otherwise.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zq::bench::DataShape shape;
    // The first argument, when given, replaces the default number of bill lines.
    if (argc > 1)
        shape.billLines = QString::fromLocal8Bit(argv[1]).toInt();

    // The temporary folder and the database inside it are removed when dir goes out of scope at
    // the end of main.
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.db");
    QString error;
    QElapsedTimer build;
    build.start();
    if (!zq::bench::createBenchDatabase(path, shape, &error)) {
        std::fprintf(stderr, "cannot create the data: %s\n", qPrintable(error));
        return 2;
    }
    std::printf("data: %d bill lines, %d tables, %d items, %d members (built in %.1f s)\n", shape.billLines,
                shape.rooms * shape.tablesPerRoom, shape.items, shape.members, build.elapsed() / 1000.0);

    auto connection = zq::db::Connection::open(path, {}, &error);
    if (!connection) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
        return 2;
    }
    sqlite3 *native = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &native, SQLITE_OPEN_READONLY, nullptr);

    // An open bill at its table, for the statements of one bill.
    QString openBill, openTable;
    {
        // The open bill is the lowest-numbered one whose Status is empty. Its bill number and
        // table number feed the parameters of the one-bill statements.
        NativeQuery firstOpen(native, "SELECT DJBH, CTBH FROM CY_KDZB WHERE Status = '' ORDER BY DJBH LIMIT 1");
        const Rows r = firstOpen.run({});
        if (r.isEmpty()) {
            std::fprintf(stderr, "no open bill in the data\n");
            return 2;
        }
        openBill = r[0][0];
        openTable = r[0][1];
    }

    // Where the Jet text bounds a formatted day by <= the last day, the hand side compares the
    // full RQ text with < the next day. That way a bill at '2025-03-31 20:15', which sorts after
    // '2025-03-31' as text, still counts.
    const std::vector<Pair> pairs = {
        {"board",
         "select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id order by b.id,a.bh",
         "SELECT a.*, b.MC AS housemc FROM CY_HouseTable a JOIN CY_House b ON a.HouseID = b.ID ORDER BY b.ID, a.BH",
         true,
         {}},
        {"status_counts",
         "select status ,count(*) as SL from CY_HouseTable group  by status",
         "SELECT Status, count(*) AS SL FROM CY_HouseTable GROUP BY Status",
         false,
         {}},
        {"consumption_list",
         "select M.*, H.BH as aBH, H.PM as aPM, H.DW as aDW, H.GG as aGG, H.JJJ from CY_KD M inner join HP H on "
         "M.HPID=H.ID where M.DJBH=:DJBH and M.CTBH=:CTBH",
         "SELECT M.*, H.BH AS aBH, H.PM AS aPM, H.DW AS aDW, H.GG AS aGG, H.JJJ FROM CY_KD M JOIN HP H ON M.HPID = "
         "H.ID "
         "WHERE M.DJBH = ?1 AND M.CTBH = ?2",
         false,
         {"DJBH", "CTBH"}},
        {"checkout_sum",
         "select sum(DJ*SL*NSL) as cYSJE from CY_KD where DJBH=:DJBH group by DJBH",
         "SELECT sum(DJ*SL*NSL) AS cYSJE FROM CY_KD WHERE DJBH = ?1 GROUP BY DJBH",
         false,
         {"DJBH"}},
        {"daily_business",
         "select M.RQ as cRQ, sum(M.JE) as cJE, sum(M.YSJE) as cYSJE from (select Format(Z.RQ,'yyyy-mm-dd') as RQ, "
         "Z.JE, Z.YSJE from CY_KDZB Z) M where 1=1 and M.RQ >=#2025-03-01# and M.RQ <=#2025-03-31# group by M.RQ",
         "SELECT substr(RQ, 1, 10) AS cRQ, sum(JE) AS cJE, sum(YSJE) AS cYSJE FROM CY_KDZB "
         "WHERE RQ >= '2025-03-01' AND RQ < '2025-04-01' GROUP BY substr(RQ, 1, 10)",
         false,
         {}},
        {"checkout_bills",
         "select M.* from (select Z.VIPName, Round(Z.ZK,2) as ZK, Z.DJBH as DH, Z.CTBH, Z.JE as cJE, Z.YSJE as cYSJE, "
         "Format(Z.RQ,'yyyy-mm-dd') as RQ, Z.Status, Z.BZ from CY_KDZB Z where Z.Status<>'') M left outer join VIP V "
         "on M.VIPName=V.VIPName where 1=1 and M.RQ >=#2025-03-01# and M.RQ <=#2025-03-31# order by M.DH",
         "SELECT M.* FROM (SELECT VIPName, round(ZK, 2) AS ZK, DJBH AS DH, CTBH, JE AS cJE, YSJE AS cYSJE, "
         "substr(RQ, 1, 10) AS RQ, Status, BZ FROM CY_KDZB WHERE Status <> '' AND RQ >= '2025-03-01' AND "
         "RQ < '2025-04-01') M LEFT JOIN VIP V ON M.VIPName = V.VIPName ORDER BY M.DH",
         true,
         {}},
        {"dish_ranking",
         "select aPM, DJ, sum(SL) as cSL, sum(JE) as cJE from (select D.*, D.DJ*D.SL*D.NSL as JE, H.BH as aBH, "
         "H.PM as aPM from CY_KD D, (select Z.DJBH, Format(Z.RQ,'yyyy-mm-dd') as RQ from CY_KDZB Z) M, HP H, "
         "Pub_ItemType L where D.DJBH=M.DJBH and D.HPID=H.ID and H.HPLBID=L.ItemType and M.RQ >=#2025-03-01# and "
         "M.RQ <=#2025-03-31# ) X group by aPM, DJ order by sum(JE) desc",
         "SELECT c.PM AS aPM, a.DJ, sum(a.SL) AS cSL, sum(a.DJ * a.SL * a.NSL) AS cJE FROM CY_KDZB b "
         "JOIN CY_KD a ON a.DJBH = b.DJBH JOIN HP c ON a.HPID = c.ID JOIN Pub_ItemType d ON c.HPLBID = d.ItemType "
         "WHERE b.RQ >= '2025-03-01' AND b.RQ < '2025-04-01' GROUP BY c.PM, a.DJ ORDER BY cJE DESC",
         false,
         {}},
        {"credit_bills",
         "select M.* from (select Z.VIPName, Z.DJBH as DH, Z.CTBH, Z.JE as cJE, Round(Z.ZK,2) as ZK, Z.YSJE as cYSJE, "
         "Format(Z.RQ,'yyyy-mm-dd') as RQ, Z.Status, Z.BZ from CY_KDZB Z where Z.Status='挂账账单') M left outer join "
         "VIP V on M.VIPName=V.VIPName where 1=1 and M.RQ >=#2025-01-01# and M.RQ <=#2025-12-31# order by M.DH",
         "SELECT M.* FROM (SELECT VIPName, DJBH AS DH, CTBH, JE AS cJE, round(ZK, 2) AS ZK, YSJE AS cYSJE, "
         "substr(RQ, 1, 10) AS RQ, Status, BZ FROM CY_KDZB WHERE Status = '挂账账单' AND RQ >= '2025-01-01' AND "
         "RQ < '2026-01-01') M LEFT JOIN VIP V ON M.VIPName = V.VIPName ORDER BY M.DH",
         true,
         {}},
        {"item_list",
         "select H.*, L.TypeName as aHPLBMC from HP H Left outer join Pub_ItemType L on H.HPLBID=L.ItemType order by "
         "H.BH",
         "SELECT H.*, L.TypeName AS aHPLBMC FROM HP H LEFT JOIN Pub_ItemType L ON H.HPLBID = L.ItemType ORDER BY H.BH",
         true,
         {}},
        {"next_key",
         "select iif(isnull(max(ID)), 1, max(ID)+1) from CY_KD",
         "SELECT coalesce(max(ID) + 1, 1) FROM CY_KD",
         false,
         {}},
    };

    std::printf("%-18s %8s %12s %12s %8s\n", "statement", "rows", "client ms", "by hand ms", "ratio");
    bool allSame = true;
    // The ratios are multiplied together, and the total's root over the pair count gives the
    // geometric mean. For example, ratios of 2 and 0.5 give a product of 1 and a mean of 1.
    double ratioProduct = 1;
    for (const Pair &p : pairs) {
        zq::db::Parameters jetParams;
        QVector<QVariant> nativeParams;
        for (const QString &name : p.params) {
            // A parameter named CTBH gets the open table; every other parameter gets the open
            // bill. The order of params also gives the positional order, so DJBH and CTBH become
            // ?1 and ?2.
            const QString value = name == "CTBH" ? openTable : openBill;
            jetParams.named.insert(name, value);
            nativeParams << value;
        }
        // The first untimed run checks that the text translates and runs. A failing pair is
        // reported, marks the run as failed, and is neither compared nor timed.
        zq::db::QueryResult translated = zq::db::runJet(*connection, QString::fromUtf8(p.jet), jetParams);
        if (!translated.ok) {
            std::printf("%-18s FAILED: %s\n", p.name, qPrintable(translated.error));
            allSame = false;
            continue;
        }
        Rows viaTranslator = fromResult(translated);
        // Prepared once per pair here, then reused both for the comparison and by every timed run.
        NativeQuery handWritten(native, p.sqlite);
        if (!handWritten.error().isEmpty()) {
            std::printf("%-18s by hand FAILED: %s\n", p.name, qPrintable(handWritten.error()));
            allSame = false;
            continue;
        }
        Rows byHand = handWritten.run(nativeParams);
        // Statements without an order may return rows in any sequence, so both lists are sorted
        // and only their contents are compared.
        if (!p.ordered) {
            std::sort(viaTranslator.begin(), viaTranslator.end());
            std::sort(byHand.begin(), byHand.end());
        }
        // Two lists are equal only when they have the same rows, in the same sequence, with
        // identical cell texts.
        const bool same = viaTranslator == byHand;
        allSame = allSame && same;
        // The timed client call includes building the QString from the UTF-8 text on every run, as
        // well as translating and running it.
        const double client = medianMs([&] { zq::db::runJet(*connection, QString::fromUtf8(p.jet), jetParams); });
        const double hand = medianMs([&] { handWritten.run(nativeParams); });
        ratioProduct *= client / hand;
        std::printf("%-18s %8lld %12.3f %12.3f %8.2f%s\n", p.name, static_cast<long long>(byHand.size()), client, hand,
                    client / hand, same ? "" : "  ROWS DIFFER");
        // When rows differ, the first row of each side is shown to help locate the difference;
        // this is skipped if either side is empty.
        if (!same && !viaTranslator.isEmpty() && !byHand.isEmpty())
            std::printf("    first row: %s | by hand: %s\n", qPrintable(viaTranslator.first().join(',')),
                        qPrintable(byHand.first().join(',')));
    }
    std::printf("geometric mean ratio: %.2f\n", std::pow(ratioProduct, 1.0 / pairs.size()));
    sqlite3_close(native);
    // The exit code is 0 only when every pair ran on both sides and gave the same rows.
    return allSame ? 0 : 1;
}
